// A page's SQL reaches its own database and nothing else, and each web view has its own
// connection: against real SQLite files through the bridge.
#include "core/shell/sql_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/shell/sql_bridge.h"
#include "tests/core/test_dir.h"

namespace fs = std::filesystem;
using pimblet::shell::CallContext;
using pimblet::shell::Json;
using pimblet::shell::Migration;
using pimblet::shell::SqlBridge;

namespace {

const std::string kUrl = "sqlite:companion.db";

std::vector<Migration> schema_migrations() {
  auto list = pimblet::shell::migrations_from_directory(PIMBLET_SCHEMA_DIR);
  EXPECT_TRUE(list) << list.error();
  return list ? list.value() : std::vector<Migration>{};
}

template <class T>
T must(pimblet::Result<T> r) {
  EXPECT_TRUE(r) << r.error();
  if (!r) throw std::runtime_error(r.error());
  return std::move(r.value());
}

class SqlGuardTest : public ::testing::Test {
 protected:
  fs::path config() const { return dir_.path() / "config"; }
  fs::path outside(const std::string& name) const { return dir_.path() / name; }
  pimblet::testing::TempDir dir_;
};

}  // namespace

TEST_F(SqlGuardTest, PagesCannotReachBeyondTheirDatabaseOrChangeItsSafetySettings) {
  SqlBridge bridge(config(), {{kUrl, schema_migrations()}});
  must(bridge.load(kUrl));
  const std::string own_only = " is not allowed: pages may only use their own database";
  const std::string use_batch =
      " is not allowed: pages write several statements atomically with sql|batch";
  const std::string read_only =
      " is not allowed: pages may only read the pragmas table_info, table_xinfo, index_list, "
      "index_info, foreign_key_list, journal_mode, foreign_keys, user_version, application_id";
  const std::string other = outside("other.db").string();
  const std::string copy = outside("copy.db").string();

  struct Case {
    std::string query;
    Json values;
    std::string error;
  } cases[] = {
      {"ATTACH $1 AS other", Json::array({other}), "ATTACH" + own_only},
      {"ATTACH 'file:" + other + "?mode=rwc' AS other", Json::array(), "ATTACH" + own_only},
      {"ATTACH '' AS scratch", Json::array(), "ATTACH" + own_only},
      {"DETACH other", Json::array(), "DETACH" + own_only},
      {"VACUUM INTO $1", Json::array({copy}), "VACUUM INTO" + own_only},
      {"VACUUM main INTO 'file:" + copy + "'", Json::array(), "VACUUM INTO" + own_only},
      {"VACUUM", Json::array(), "VACUUM is not allowed: pages may not rebuild the database"},
      {"PRAGMA writable_schema = ON", Json::array(), "PRAGMA writable_schema = ON" + read_only},
      {"PRAGMA writable_schema", Json::array(), "PRAGMA writable_schema" + read_only},
      {"PRAGMA journal_mode = OFF", Json::array(), "PRAGMA journal_mode = OFF" + read_only},
      {"PRAGMA main.journal_mode = DELETE", Json::array(),
       "PRAGMA journal_mode = DELETE" + read_only},
      {"pragma Foreign_Keys = off", Json::array(), "PRAGMA foreign_keys = off" + read_only},
      {"PRAGMA user_version = 9", Json::array(), "PRAGMA user_version = 9" + read_only},
      {"PRAGMA trusted_schema = 1", Json::array(), "PRAGMA trusted_schema = 1" + read_only},
      {"BEGIN", Json::array(), "BEGIN" + use_batch},
      {"BEGIN IMMEDIATE", Json::array(), "BEGIN" + use_batch},
      {"COMMIT", Json::array(), "COMMIT" + use_batch},
      {"END", Json::array(), "COMMIT" + use_batch},
      {"ROLLBACK", Json::array(), "ROLLBACK" + use_batch},
      {"SAVEPOINT s", Json::array(), "SAVEPOINT" + use_batch},
      {"RELEASE s", Json::array(), "RELEASE" + use_batch},
      {"ROLLBACK TO s", Json::array(), "ROLLBACK TO" + use_batch},
      {"SELECT load_extension($1)", Json::array({outside("x.so").string()}),
       "load_extension is not allowed: pages cannot load code into the database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto executed = bridge.execute(kUrl, c.query, c.values);
    ASSERT_FALSE(executed);
    EXPECT_EQ(executed.error(), c.error);
    auto selected = bridge.select(kUrl, c.query, c.values);
    ASSERT_FALSE(selected);
    EXPECT_EQ(selected.error(), c.error);
  }
  // Inside a batch too, and the batch's earlier statement is undone with it.
  auto batch = bridge.batch(
      kUrl,
      Json::array({{{"query", "INSERT INTO settings VALUES ('k', '1')"}}, {{"query", "COMMIT"}}}));
  ASSERT_FALSE(batch);
  EXPECT_EQ(batch.error(), "statement 2 of 2: COMMIT" + use_batch);

  // Nothing was created outside, and the settings that keep the file sound still hold.
  EXPECT_FALSE(fs::exists(other));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(must(bridge.select(kUrl, "SELECT count(*) AS n FROM settings", {})),
            Json::parse(R"([{"n": 0}])"));
  struct Read {
    std::string query;
    Json rows;
  } reads[] = {
      {"PRAGMA journal_mode", Json::parse(R"([{"journal_mode": "wal"}])")},
      {"PRAGMA foreign_keys", Json::parse(R"([{"foreign_keys": 1}])")},
      {"PRAGMA user_version", Json::parse(R"([{"user_version": 0}])")},
      {"PRAGMA application_id",
       Json::array({{{"application_id", pimblet::shell::kDatabaseApplicationId}}})},
      {"SELECT name FROM pragma_table_info('settings')",
       Json::parse(R"([{"name": "key"}, {"name": "value"}])")},
      {"PRAGMA index_list(activity_history)", Json::parse(R"([{"seq": 0, "name": "idx_activity_at",
          "unique": 0, "origin": "c", "partial": 0}])")},
      {"SELECT \"table\" FROM pragma_foreign_key_list('character_preferences')",
       Json::parse(R"([{"table": "characters"}])")},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.query);
    EXPECT_EQ(must(bridge.select(kUrl, r.query, Json::array())), r.rows);
  }
  // A refusal leaves no reason behind for the next, unrelated error.
  auto syntax = bridge.execute(kUrl, "SELEKT 1", Json::array());
  ASSERT_FALSE(syntax);
  EXPECT_EQ(syntax.error(), "near \"SELEKT\": syntax error");
}

TEST_F(SqlGuardTest, ConfigurationFolderNamedLikeAUriIsAPlainFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_.path());
  const std::string folder = "file:cfg?mode=memory&vfs=unix-none #1";
  std::vector<std::string> errors;
  // Twice: the second start finds the file and reads it before opening it.
  for (int start = 0; start < 2; ++start) {
    SqlBridge bridge(folder, {{kUrl, schema_migrations()}});
    auto loaded = bridge.load(kUrl);
    if (!loaded) errors.push_back(loaded.error());
    if (loaded) bridge.execute(kUrl, "INSERT INTO settings VALUES ($1, 'x')", {start});
  }
  fs::current_path(before);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir_.path() / folder), {}).size(), 1u);
  SqlBridge bridge(dir_.path() / folder, {{kUrl, schema_migrations()}});
  must(bridge.load(kUrl));
  EXPECT_EQ(must(bridge.select(kUrl, "SELECT key FROM settings ORDER BY key", {})),
            Json::parse(R"([{"key": "0"}, {"key": "1"}])"));
}

TEST_F(SqlGuardTest, EachViewHasItsOwnConnection) {
  SqlBridge bridge(config(), {{kUrl, schema_migrations()}});
  const CallContext companion{"companion"}, settings{"settings"};
  must(bridge.load(companion, kUrl));
  must(bridge.load(settings, kUrl));
  const std::string upsert =
      "INSERT INTO settings (key, value) VALUES ($1, $2) "
      "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
  auto keys = [&](const CallContext& view) {
    return must(bridge.select(view, kUrl, "SELECT key, value FROM settings ORDER BY key", {}));
  };

  // The settings page's acknowledged write survives the companion's failed batch, which
  // leaves nothing of its own: the third of four statements fails.
  must(bridge.execute(settings, kUrl, upsert, {"theme", "dark"}));
  auto failed = bridge.batch(
      companion, kUrl,
      Json::array(
          {{{"query", upsert}, {"values", {"a", "1"}}},
           {{"query", upsert}, {"values", {"theme", "light"}}},
           {{"query", "INSERT INTO settings (key, value) VALUES ($1, NULL)"}, {"values", {"b"}}},
           {{"query", upsert}, {"values", {"c", "3"}}}}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "statement 3 of 4: NOT NULL constraint failed: settings.value");
  const Json expected = Json::parse(R"([{"key": "theme", "value": "dark"}])");
  EXPECT_EQ(keys(settings), expected);
  EXPECT_EQ(keys(companion), expected);

  // Connection state is the view's own: a temporary table is invisible to the other.
  must(bridge.execute(companion, kUrl, "CREATE TEMP TABLE scratch (x)", {}));
  auto unseen = bridge.select(settings, kUrl, "SELECT * FROM scratch", {});
  ASSERT_FALSE(unseen);
  EXPECT_EQ(unseen.error(), "no such table: scratch");

  // Closing is the caller's alone.
  EXPECT_TRUE(must(bridge.close(companion, kUrl)));
  EXPECT_FALSE(bridge.is_loaded(companion, kUrl));
  EXPECT_EQ(bridge.select(companion, kUrl, "SELECT 1", {}).error(),
            "database sqlite:companion.db is not loaded");
  must(bridge.execute(settings, kUrl, upsert, {"after", "close"}));
  EXPECT_TRUE(must(bridge.close(settings, std::nullopt)));
  EXPECT_FALSE(bridge.is_loaded(settings, kUrl));
  must(bridge.load(companion, kUrl));
  EXPECT_EQ(keys(companion), Json::parse(R"([{"key": "after", "value": "close"},
                                             {"key": "theme", "value": "dark"}])"));
  // The file was migrated once, by the first load.
  EXPECT_EQ(
      must(bridge.select(companion, kUrl, "SELECT count(*) AS n FROM _schema_migrations", {})),
      Json::parse(R"([{"n": 6}])"));
}

TEST_F(SqlGuardTest, CommandsActOnTheCallingWindowsConnection) {
  pimblet::shell::CommandTable table;
  pimblet::shell::register_sql_commands(
      table, std::make_shared<SqlBridge>(config(),
                                         SqlBridge::MigrationLists{{kUrl, schema_migrations()}}));
  pimblet::shell::Permissions permissions{
      {"sql|load", "sql|select", "sql|execute", "sql|batch", "sql|close", "sql|notices"}};
  struct Captured : pimblet::shell::Reply {
    std::optional<Json> value;
    std::optional<std::string> error;
    void on_resolve(Json v) override { value = std::move(v); }
    void on_reject(std::string e) override { error = std::move(e); }
  };
  auto call = [&](const std::string& window, const std::string& name, const Json& args) {
    auto reply = std::make_shared<Captured>();
    pimblet::shell::dispatch(table, permissions, {window}, name, args, reply);
    return reply;
  };
  EXPECT_EQ(call("companion", "sql|load", {{"db", kUrl}})->value, Json(kUrl));
  EXPECT_EQ(*call("settings", "sql|select", {{"db", kUrl}, {"query", "SELECT 1"}})->error,
            "database sqlite:companion.db is not loaded");
  EXPECT_EQ(call("settings", "sql|load", {{"db", kUrl}})->value, Json(kUrl));
  EXPECT_EQ(call("companion", "sql|close", Json::object())->value, Json(true));
  EXPECT_EQ(call("settings", "sql|select", {{"db", kUrl}, {"query", "SELECT 1 AS one"}})->value,
            Json::parse(R"([{"one": 1}])"));
  EXPECT_EQ(call("settings", "sql|notices", Json::object())->value, Json::array());
}
