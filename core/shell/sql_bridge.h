#pragma once
// The pages' one door to SQLite. Each database URL ("sqlite:companion.db") names a file
// in the configuration directory and owns one connection; loading it applies the
// pending migrations of its list. Everything runs synchronously on the caller's thread.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/shell/command_table.h"
#include "core/shell/result.h"

struct sqlite3;

namespace pimblet::shell {

struct Migration {
  int version = 0;
  std::string description;
  std::string sql;
};

// "003_alarms.sql" whose first line is "-- alarms at a time of day" gives version 3 with
// that description; the whole text is the SQL that runs.
Result<Migration> parse_migration_file(const std::string& file_name, const std::string& text);

// Every *.sql file of `dir`, parsed and sorted by version; a repeated version is an error.
Result<std::vector<Migration>> migrations_from_directory(const std::filesystem::path& dir);

// The plain file name a URL points at, or why the URL is refused. Only "sqlite:" and a
// bare file name are accepted, so no URL can reach outside the configuration directory.
Result<std::string> database_file_name(const std::string& url);

// Table in each database recording which migration versions have been applied.
inline constexpr const char* kAppliedMigrationsTable = "_schema_migrations";

class SqlBridge {
 public:
  using MigrationLists = std::map<std::string, std::vector<Migration>>;

  // `config_dir` holds the database files; `migrations` maps a URL to its migrations.
  // A URL without a list can still be loaded; it simply gets no migrations.
  SqlBridge(std::filesystem::path config_dir, MigrationLists migrations);
  ~SqlBridge();
  SqlBridge(const SqlBridge&) = delete;
  SqlBridge& operator=(const SqlBridge&) = delete;

  // Opens (creating if needed) and migrates the database; resolves with the URL.
  // A second load of a loaded URL reuses its connection and applies nothing.
  Result<std::string> load(const std::string& url);

  // One statement per call: SQL after the first statement, other than comments and
  // blanks, is refused rather than silently dropped. `values` is a JSON array (or
  // null) bound to $1..$n; its length must match the highest parameter number used.
  // Resolves with an array of row objects keyed by column name.
  Result<Json> select(const std::string& url, const std::string& query, const Json& values);
  // Resolves with {"rowsAffected": n, "lastInsertId": id}.
  Result<Json> execute(const std::string& url, const std::string& query, const Json& values);
  // Runs `statements` ([{query, values?}], each under the execute rules) in order inside
  // one transaction. Resolves with one execute result per statement; on the first
  // failure everything is rolled back and the error reads "statement <i> of <n>: ...".
  Result<Json> batch(const std::string& url, const Json& statements);

  // Closes one database, or every database when `url` is empty.
  Result<bool> close(const std::optional<std::string>& url);

  bool is_loaded(const std::string& url) const;

 private:
  struct ConnectionCloser {
    void operator()(sqlite3* db) const;
  };
  using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

  Result<sqlite3*> connection(const std::string& url);

  std::filesystem::path config_dir_;
  MigrationLists migrations_;
  std::map<std::string, Connection> connections_;
  mutable std::mutex mutex_;
};

// "sql|load" {db}, "sql|select" {db, query, values?}, "sql|execute" {db, query, values?},
// "sql|batch" {db, statements: [{query, values?}]} and "sql|close" {db?}.
void register_sql_commands(CommandTable& table, std::shared_ptr<SqlBridge> bridge);

}  // namespace pimblet::shell
