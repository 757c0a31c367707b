#include "core/shell/sql_bridge.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <system_error>

namespace pimblet::shell {

namespace fs = std::filesystem;

namespace {

constexpr int kBusyTimeoutMs = 5000;
constexpr std::string_view kUrlScheme = "sqlite:";

struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::string trim(std::string_view text) {
  const char* blanks = " \t\r\n\v\f";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

// Rows can hold text that is not valid UTF-8; the JSON writer would refuse the whole
// reply, so bad bytes become U+FFFD instead.
std::string valid_utf8(const unsigned char* p, std::size_t n) {
  std::string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = p[i];
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, min = 0x10000;
    }
    bool ok = len > 0 && i + len <= n;
    std::uint32_t cp = ok ? (c & (0xFF >> (len + 1))) : 0;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (ok) {
      out.append(reinterpret_cast<const char*>(p + i), len);
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

Status exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return Status::fail(sqlite3_errmsg(db));
  }
  return ok_status();
}

// Prepares exactly one statement. Anything after it that SQLite would run is refused:
// silently dropping it would hide a page bug, running it would break the contract.
Result<Statement> prepare_one(sqlite3* db, const std::string& query) {
  if (query.find('\0') != std::string::npos) {
    return Result<Statement>::fail("the query contains a NUL character");
  }
  if (query.size() >= static_cast<std::size_t>(INT_MAX)) {
    return Result<Statement>::fail("the query is too long");
  }
  const char* end = query.data() + query.size();
  const char* tail = nullptr;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, query.data(), static_cast<int>(query.size()), &raw, &tail) !=
      SQLITE_OK) {
    return Result<Statement>::fail(sqlite3_errmsg(db));
  }
  Statement stmt(raw);
  if (!stmt) return Result<Statement>::fail("the query holds no SQL statement");
  if (tail != nullptr && tail < end) {
    sqlite3_stmt* extra = nullptr;
    int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &extra, nullptr);
    Statement extra_stmt(extra);
    if (rc != SQLITE_OK || extra_stmt) {
      return Result<Statement>::fail("only one SQL statement per call is allowed");
    }
  }
  return Result<Statement>::ok(std::move(stmt));
}

Status bind_one(sqlite3_stmt* stmt, int index, std::size_t number, const Json& value) {
  const std::string label = "parameter $" + std::to_string(number);
  int rc = SQLITE_OK;
  switch (value.type()) {
    case Json::value_t::null:
      rc = sqlite3_bind_null(stmt, index);
      break;
    case Json::value_t::boolean:
      rc = sqlite3_bind_int(stmt, index, value.get<bool>() ? 1 : 0);
      break;
    case Json::value_t::number_integer:
      rc = sqlite3_bind_int64(stmt, index, value.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned: {
      auto u = value.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return Status::fail(label + ": " + value.dump() + " does not fit a 64-bit integer");
      }
      rc = sqlite3_bind_int64(stmt, index, static_cast<std::int64_t>(u));
      break;
    }
    case Json::value_t::number_float:
      rc = sqlite3_bind_double(stmt, index, value.get<double>());
      break;
    case Json::value_t::string: {
      const auto& s = value.get_ref<const std::string&>();
      rc = sqlite3_bind_text64(stmt, index, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    default:
      return Status::fail(label + ": cannot bind " + std::string(value.type_name()) +
                          "; pass null, a boolean, a number or a string");
  }
  if (rc != SQLITE_OK) {
    return Status::fail(label + ": " + sqlite3_errmsg(sqlite3_db_handle(stmt)));
  }
  return ok_status();
}

// The pages number parameters $1..$n. SQLite treats "$1" as a name and numbers names by
// first appearance, so each parameter is mapped back to the number written in the SQL.
Status bind_values(sqlite3_stmt* stmt, const Json& values) {
  static const Json kNone = Json::array();
  const Json& list = values.is_null() ? kNone : values;
  if (!list.is_array()) return Status::fail("values must be an array");
  const int count = sqlite3_bind_parameter_count(stmt);
  std::size_t highest = 0;
  for (int index = 1; index <= count; ++index) {
    const char* name = sqlite3_bind_parameter_name(stmt, index);
    std::size_t number = static_cast<std::size_t>(index);  // a bare "?"
    if (name != nullptr) {
      std::string_view digits(name + 1);
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      bool numbered = (name[0] == '$' || name[0] == '?') && !digits.empty() && ec == std::errc() &&
                      ptr == digits.data() + digits.size();
      if (!numbered) {
        return Status::fail("parameter " + std::string(name) +
                            " is not positional; number parameters $1, $2, ...");
      }
      if (number == 0) return Status::fail("parameter $0 does not exist; numbering starts at $1");
    }
    if (number > list.size()) {
      return Status::fail("parameter $" + std::to_string(number) + " has no value (" +
                          std::to_string(list.size()) + " given)");
    }
    if (auto bound = bind_one(stmt, index, number, list[number - 1]); !bound) return bound;
    highest = std::max(highest, number);
  }
  if (list.size() > highest) {
    return Status::fail(std::to_string(list.size()) + " values given but the statement " +
                        (highest == 0 ? std::string("takes no parameters")
                                      : "uses parameters up to $" + std::to_string(highest)));
  }
  return ok_status();
}

Json column_value(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
      return Json(static_cast<std::int64_t>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
      return Json(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
      const unsigned char* text = sqlite3_column_text(stmt, column);
      int size = sqlite3_column_bytes(stmt, column);
      return Json(valid_utf8(text, static_cast<std::size_t>(size)));
    }
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
      int size = sqlite3_column_bytes(stmt, column);
      Json out = Json::array();
      for (int i = 0; i < size; ++i) out.push_back(static_cast<int>(bytes[i]));
      return out;
    }
    default:
      return Json(nullptr);
  }
}

std::string not_loaded(const std::string& url) { return "database " + url + " is not loaded"; }

std::string describe(const Migration& m) {
  return "migration " + std::to_string(m.version) + " (" + m.description + ")";
}

Status ensure_applied_table(sqlite3* db) {
  return exec(db,
              "CREATE TABLE IF NOT EXISTS _schema_migrations (version INTEGER PRIMARY KEY, "
              "description TEXT NOT NULL, applied_at INTEGER NOT NULL)");
}

Result<std::set<int>> applied_versions(sqlite3* db) {
  auto stmt = prepare_one(db, "SELECT version FROM _schema_migrations");
  if (!stmt) return Result<std::set<int>>::fail(stmt.error());
  std::set<int> versions;
  int rc;
  while ((rc = sqlite3_step(stmt.value().get())) == SQLITE_ROW) {
    versions.insert(sqlite3_column_int(stmt.value().get(), 0));
  }
  if (rc != SQLITE_DONE) return Result<std::set<int>>::fail(sqlite3_errmsg(db));
  return Result<std::set<int>>::ok(std::move(versions));
}

// The migration and the record of it commit together or not at all.
Status apply_migration(sqlite3* db, const Migration& m) {
  if (auto begun = exec(db, "BEGIN IMMEDIATE"); !begun) return begun;
  auto fail = [db](std::string message) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return Status::fail(std::move(message));
  };
  if (auto ran = exec(db, m.sql.c_str()); !ran) return fail(ran.error());
  auto record = prepare_one(
      db, "INSERT INTO _schema_migrations (version, description, applied_at) VALUES (?1, ?2, ?3)");
  if (!record) return fail(record.error());
  sqlite3_stmt* stmt = record.value().get();
  sqlite3_bind_int(stmt, 1, m.version);
  sqlite3_bind_text(stmt, 2, m.description.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(stmt, 3, static_cast<sqlite3_int64>(std::time(nullptr)));
  if (sqlite3_step(stmt) != SQLITE_DONE) return fail(sqlite3_errmsg(db));
  record.value().reset();
  if (auto committed = exec(db, "COMMIT"); !committed) return fail(committed.error());
  return ok_status();
}

}  // namespace

Result<Migration> parse_migration_file(const std::string& file_name, const std::string& text) {
  using R = Result<Migration>;
  const std::string suffix = ".sql";
  std::size_t digits = 0;
  while (digits < file_name.size() && file_name[digits] >= '0' && file_name[digits] <= '9') {
    ++digits;
  }
  bool shaped = digits > 0 && digits <= 9 && file_name.size() > digits + 1 + suffix.size() &&
                file_name[digits] == '_' &&
                file_name.compare(file_name.size() - suffix.size(), suffix.size(), suffix) == 0;
  if (!shaped) {
    return R::fail("migration file name \"" + file_name +
                   "\" is not <version>_<name>.sql (for example 003_alarms.sql)");
  }
  Migration m;
  m.version = std::stoi(file_name.substr(0, digits));
  if (m.version < 1) return R::fail("migration file " + file_name + ": versions start at 1");

  std::string_view body(text);
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  std::string_view first_line = body.substr(0, body.find('\n'));
  if (first_line.substr(0, 2) != "--" || trim(first_line.substr(2)).empty()) {
    return R::fail("migration file " + file_name + ": the first line must be \"-- <description>\"");
  }
  m.description = trim(first_line.substr(2));
  std::string_view rest = first_line.size() < body.size() ? body.substr(first_line.size()) : "";
  if (is_blank(rest)) return R::fail("migration file " + file_name + " holds no SQL");
  m.sql = std::string(body);
  return R::ok(std::move(m));
}

Result<std::vector<Migration>> migrations_from_directory(const fs::path& dir) {
  using R = Result<std::vector<Migration>>;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return R::fail("cannot list migrations in " + dir.string() + ": " + ec.message());
  std::vector<Migration> list;
  for (const auto& entry : it) {
    if (entry.path().extension() != ".sql" || !entry.is_regular_file(ec)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) return R::fail("cannot read " + entry.path().string());
    auto parsed = parse_migration_file(entry.path().filename().string(), text.str());
    if (!parsed) return R::fail(parsed.error());
    list.push_back(std::move(parsed.value()));
  }
  std::sort(list.begin(), list.end(),
            [](const Migration& a, const Migration& b) { return a.version < b.version; });
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (list[i].version == list[i - 1].version) {
      return R::fail("two migration files share version " + std::to_string(list[i].version));
    }
  }
  return R::ok(std::move(list));
}

Result<std::string> database_file_name(const std::string& url) {
  using R = Result<std::string>;
  if (url.compare(0, kUrlScheme.size(), kUrlScheme) != 0) {
    return R::fail("database URL \"" + url + "\" is not supported; use sqlite:<file name>");
  }
  std::string name = url.substr(kUrlScheme.size());
  if (name.empty()) return R::fail("database URL \"" + url + "\" names no file");
  if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos ||
      name.find("..") != std::string::npos || name == ".") {
    return R::fail("database URL \"" + url +
                   "\" must name a plain file in the configuration directory");
  }
  return R::ok(std::move(name));
}

void SqlBridge::ConnectionCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

SqlBridge::SqlBridge(fs::path config_dir, MigrationLists migrations)
    : config_dir_(std::move(config_dir)), migrations_(std::move(migrations)) {
  for (auto& [_, list] : migrations_) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Migration& a, const Migration& b) { return a.version < b.version; });
  }
}

SqlBridge::~SqlBridge() = default;

Result<std::string> SqlBridge::load(const std::string& url) {
  using R = Result<std::string>;
  auto name = database_file_name(url);
  if (!name) return R::fail(name.error());
  const std::string& file = name.value();

  std::lock_guard lock(mutex_);
  if (connections_.count(url)) return R::ok(url);

  static const std::vector<Migration> kNoMigrations;
  auto found = migrations_.find(url);
  const auto& migrations = found == migrations_.end() ? kNoMigrations : found->second;
  for (std::size_t i = 1; i < migrations.size(); ++i) {
    if (migrations[i].version == migrations[i - 1].version) {
      return R::fail("the migrations of " + url + " repeat version " +
                     std::to_string(migrations[i].version));
    }
  }

  std::error_code ec;
  fs::create_directories(config_dir_, ec);
  if (ec) return R::fail("could not create " + config_dir_.string() + ": " + ec.message());

  const fs::path path = config_dir_ / file;
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) {
    return R::fail("could not open " + file + ": " +
                   (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  }
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  // Read the schema before anything writes: a file that is not a database fails here,
  // with its bytes untouched, instead of being turned into one.
  if (auto probe = exec(db.get(), "SELECT count(*) FROM sqlite_schema"); !probe) {
    int code = sqlite3_errcode(db.get());
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
      return R::fail(file + " is not a usable SQLite database: " + probe.error());
    }
    return R::fail("could not open " + file + ": " + probe.error());
  }
  // Readers never wait for the writer under WAL; the other page may hold the lock
  // briefly, hence the busy timeout. The schema declares cascades, so honour them.
  for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA foreign_keys = ON"}) {
    if (auto set = exec(db.get(), pragma); !set) {
      return R::fail("could not open " + file + ": " + set.error());
    }
  }
  if (auto made = ensure_applied_table(db.get()); !made) {
    return R::fail("could not record migrations in " + file + ": " + made.error());
  }
  auto applied = applied_versions(db.get());
  if (!applied) return R::fail("could not read the migrations of " + file + ": " + applied.error());

  for (const auto& m : migrations) {
    if (applied.value().count(m.version)) continue;
    if (auto done = apply_migration(db.get(), m); !done) {
      return R::fail(describe(m) + " failed: " + done.error());
    }
  }
  connections_.emplace(url, std::move(db));
  return R::ok(url);
}

namespace {

// One statement, its parameters bound: what select and execute both start from.
Result<Statement> prepare_bound(sqlite3* db, const std::string& query, const Json& values) {
  auto stmt = prepare_one(db, query);
  if (!stmt) return stmt;
  if (auto bound = bind_values(stmt.value().get(), values); !bound) {
    return Result<Statement>::fail(bound.error());
  }
  return stmt;
}

// Runs one statement to its end; resolves with {"rowsAffected", "lastInsertId"}.
Result<Json> run_statement(sqlite3* db, const std::string& query, const Json& values) {
  auto stmt = prepare_bound(db, query, values);
  if (!stmt) return Result<Json>::fail(stmt.error());
  sqlite3_stmt* s = stmt.value().get();

  const sqlite3_int64 before = sqlite3_total_changes64(db);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return Result<Json>::fail(sqlite3_errmsg(db));
  // sqlite3_changes keeps the count of the last INSERT/UPDATE/DELETE; a statement that
  // changed nothing (CREATE, a no-op) must not report that older count.
  const bool changed = sqlite3_total_changes64(db) != before;
  Json out = Json::object();
  out["rowsAffected"] = changed ? static_cast<std::int64_t>(sqlite3_changes64(db)) : 0;
  out["lastInsertId"] = static_cast<std::int64_t>(sqlite3_last_insert_rowid(db));
  return Result<Json>::ok(std::move(out));
}

}  // namespace

Result<sqlite3*> SqlBridge::connection(const std::string& url) {
  auto it = connections_.find(url);
  if (it == connections_.end()) return Result<sqlite3*>::fail(not_loaded(url));
  return Result<sqlite3*>::ok(it->second.get());
}

Result<Json> SqlBridge::select(const std::string& url, const std::string& query,
                               const Json& values) {
  std::lock_guard lock(mutex_);
  auto db = connection(url);
  if (!db) return Result<Json>::fail(db.error());
  auto stmt = prepare_bound(db.value(), query, values);
  if (!stmt) return Result<Json>::fail(stmt.error());
  sqlite3_stmt* s = stmt.value().get();

  Json rows = Json::array();
  const int columns = sqlite3_column_count(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    Json row = Json::object();
    for (int c = 0; c < columns; ++c) {
      const char* column = sqlite3_column_name(s, c);
      std::string key = column ? valid_utf8(reinterpret_cast<const unsigned char*>(column),
                                            std::char_traits<char>::length(column))
                               : std::to_string(c);
      row[key] = column_value(s, c);
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return Result<Json>::fail(sqlite3_errmsg(db.value()));
  return Result<Json>::ok(std::move(rows));
}

Result<Json> SqlBridge::execute(const std::string& url, const std::string& query,
                                const Json& values) {
  std::lock_guard lock(mutex_);
  auto db = connection(url);
  if (!db) return Result<Json>::fail(db.error());
  return run_statement(db.value(), query, values);
}

Result<Json> SqlBridge::batch(const std::string& url, const Json& statements) {
  using R = Result<Json>;
  std::lock_guard lock(mutex_);
  auto found = connection(url);
  if (!found) return R::fail(found.error());
  sqlite3* db = found.value();
  if (!statements.is_array()) return R::fail("statements must be an array");
  const std::string of_n = " of " + std::to_string(statements.size()) + ": ";
  // Shapes are checked before the transaction starts, so a malformed list never writes.
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const Json& s = statements[i];
    auto query = s.is_object() ? s.find("query") : s.end();
    bool shaped = s.is_object() && query != s.end() && query->is_string();
    for (auto it = shaped ? s.begin() : s.end(); shaped && it != s.end(); ++it) {
      shaped = it.key() == "query" || it.key() == "values";
    }
    if (!shaped) {
      return R::fail("statement " + std::to_string(i + 1) + of_n +
                     "expected an object {query: string, values?: array}");
    }
  }
  Json results = Json::array();
  if (statements.empty()) return R::ok(std::move(results));

  if (auto begun = exec(db, "BEGIN IMMEDIATE"); !begun) {
    return R::fail("could not start the batch: " + begun.error());
  }
  auto roll_back = [db] {
    // A failed statement may already have ended the transaction (ON CONFLICT ROLLBACK).
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  };
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const Json& s = statements[i];
    auto values = s.find("values");
    auto ran = run_statement(db, s["query"].get<std::string>(),
                             values == s.end() ? Json(nullptr) : *values);
    if (!ran) {
      roll_back();
      return R::fail("statement " + std::to_string(i + 1) + of_n + ran.error());
    }
    results.push_back(std::move(ran.value()));
  }
  if (auto committed = exec(db, "COMMIT"); !committed) {
    roll_back();
    return R::fail("could not commit the batch: " + committed.error());
  }
  return R::ok(std::move(results));
}

Result<bool> SqlBridge::close(const std::optional<std::string>& url) {
  std::lock_guard lock(mutex_);
  if (!url) {
    connections_.clear();
    return Result<bool>::ok(true);
  }
  // Closing a database that is not open is not an error: there is nothing to undo.
  return Result<bool>::ok(connections_.erase(*url) > 0);
}

bool SqlBridge::is_loaded(const std::string& url) const {
  std::lock_guard lock(mutex_);
  return connections_.count(url) > 0;
}

void register_sql_commands(CommandTable& table, std::shared_ptr<SqlBridge> bridge) {
  table.add("sql|load", {{"db", ArgType::String}},
            [bridge](const CallContext&, const Json& args) -> Result<Json> {
              auto loaded = bridge->load(args.at("db").get<std::string>());
              if (!loaded) return Result<Json>::fail(loaded.error());
              return Result<Json>::ok(Json(loaded.value()));
            });
  const std::vector<ArgSpec> statement_args = {
      {"db", ArgType::String}, {"query", ArgType::String}, {"values", ArgType::Array, true}};
  auto values_of = [](const Json& args) {
    auto it = args.find("values");
    return it == args.end() ? Json::array() : *it;
  };
  table.add("sql|select", statement_args,
            [bridge, values_of](const CallContext&, const Json& args) {
              return bridge->select(args.at("db").get<std::string>(),
                                    args.at("query").get<std::string>(), values_of(args));
            });
  table.add("sql|execute", statement_args,
            [bridge, values_of](const CallContext&, const Json& args) {
              return bridge->execute(args.at("db").get<std::string>(),
                                     args.at("query").get<std::string>(), values_of(args));
            });
  table.add("sql|batch", {{"db", ArgType::String}, {"statements", ArgType::Array}},
            [bridge](const CallContext&, const Json& args) {
              return bridge->batch(args.at("db").get<std::string>(), args.at("statements"));
            });
  table.add("sql|close", {{"db", ArgType::String, true}},
            [bridge](const CallContext&, const Json& args) -> Result<Json> {
              std::optional<std::string> url;
              if (auto it = args.find("db"); it != args.end() && it->is_string()) {
                url = it->get<std::string>();
              }
              auto closed = bridge->close(url);
              if (!closed) return Result<Json>::fail(closed.error());
              return Result<Json>::ok(Json(closed.value()));
            });
}

}  // namespace pimblet::shell
