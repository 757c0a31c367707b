/*
 * Exercises SqlBridge against real SQLite files in a fresh temporary folder per test, and the
 * parsing of numbered migration files. parse_migration_file and migrations_from_directory turn
 * <version>_<name>.sql files into Migration values in version order. A bridge is built with one
 * such list per database URL, and load opens the file in the config folder and applies each
 * version not yet in _schema_migrations. After load, select, execute and batch run single
 * statements whose positional $N parameters are bound from a JSON array, and close ends one
 * connection or all of them. One test drives the same calls through a command table, passing JSON
 * arguments and receiving either a value or an error in a Reply.
 */
#include "core/shell/sql_bridge.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using pimblet::shell::CallContext;
using pimblet::shell::Json;
using pimblet::shell::Migration;
using pimblet::shell::SqlBridge;

namespace {

// The only URL the fixture gives migrations for: sqlite: followed by a bare file name inside the
// config folder.
const std::string kUrl = "sqlite:companion.db";

// A temporary folder owned by one test: created under a unique name on construction, and removed
// with everything in it on destruction.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "pimblet-sql-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer in place and creates the folder, so the
    // pattern must be a writable string.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Loads the real schema folder; a failure is recorded and an empty list is returned.
std::vector<Migration> schema_migrations() {
  auto list = pimblet::shell::migrations_from_directory(PIMBLET_SCHEMA_DIR);
  EXPECT_TRUE(list) << list.error();
  return list ? list.value() : std::vector<Migration>{};
}

std::vector<Migration> first(std::size_t n) {
  auto all = schema_migrations();
  // Keeps the first n migrations in version order, so first(2) gives versions 1 and 2. std::min
  // makes an n past the end keep all of them.
  all.resize(std::min(n, all.size()));
  return all;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Fails the test with the bridge's message instead of crashing on an empty Result.
template <class T>
T must(pimblet::Result<T> r) {
  EXPECT_TRUE(r) << r.error();
  if (!r) throw std::runtime_error(r.error());
  return std::move(r.value());
}

// values defaults to an empty array, for queries that take no parameters.
Json rows(SqlBridge& bridge, const std::string& query, const Json& values = Json::array()) {
  return must(bridge.select(kUrl, query, values));
}

std::vector<int> applied_versions(SqlBridge& bridge) {
  std::vector<int> out;
  for (const auto& row : rows(bridge, "SELECT version FROM _schema_migrations ORDER BY version")) {
    out.push_back(row["version"].get<int>());
  }
  return out;
}

std::vector<std::string> columns_of(SqlBridge& bridge, const std::string& table) {
  std::vector<std::string> out;
  for (const auto& row :
       rows(bridge, "SELECT name FROM pragma_table_info($1)", Json::array({table}))) {
    out.push_back(row["name"].get<std::string>());
  }
  return out;
}

class SqlBridgeTest : public ::testing::Test {
 protected:
  // This folder is not created by the fixture. The URL test relies on that: a refused URL must
  // leave the folder absent.
  fs::path config_dir() const { return dir_.path() / "config" / "com.pimblet.app"; }
  SqlBridge bridge_with(std::vector<Migration> migrations) {
    // Each call builds a new bridge over the same folder, so a later bridge in the same test sees
    // what an earlier one wrote.
    return SqlBridge(config_dir(), {{kUrl, std::move(migrations)}});
  }
  TempDir dir_;
};

}  // namespace

// Covers a zero-padded version, a description padded with spaces and ended by CRLF, and a UTF-8
// byte-order mark before the comment. Each must give the trimmed description.
TEST(SqlBridgeMigrationFiles, ParsesVersionAndDescriptionFromNameAndFirstLine) {
  struct Case {
    std::string name, text;
    int version;
    std::string description, statements;
  } cases[] = {
      {"003_alarms.sql", "-- alarms at a time of day\nCREATE TABLE a (x);\n", 3,
       "alarms at a time of day", "CREATE TABLE a (x);"},
      {"12_x.sql", "--   padded  \r\nSELECT 1;", 12, "padded", "SELECT 1;"},
      {"001_initial.sql", "\xEF\xBB\xBF-- with a byte-order mark\nSELECT 2;", 1,
       "with a byte-order mark", "SELECT 2;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = pimblet::shell::parse_migration_file(c.name, c.text);
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m.value().version, c.version);
    EXPECT_EQ(m.value().description, c.description);
    // The description line stays in the SQL as a comment; the statements follow it.
    EXPECT_EQ(m.value().sql.rfind("--", 0), 0u);
    EXPECT_NE(m.value().sql.find(c.statements), std::string::npos);
  }
}

// Each file must be refused with a message that contains the expected part. The first six cases
// fail on the name alone, including a thirteen-digit version whose value would be 1; the rest fail
// on their content.
TEST(SqlBridgeMigrationFiles, RefusesBadNamesAndMissingDescriptions) {
  struct Case {
    std::string name, text, expected;
  } cases[] = {
      {"alarms.sql", "-- d\nSELECT 1;", "is not <version>_<name>.sql"},
      {"_3_alarms.sql", "-- d\nSELECT 1;", "is not <version>_<name>.sql"},
      {"003alarms.sql", "-- d\nSELECT 1;", "is not <version>_<name>.sql"},
      {"003_alarms.txt", "-- d\nSELECT 1;", "is not <version>_<name>.sql"},
      {"003_.sql", "-- d\nSELECT 1;", "is not <version>_<name>.sql"},
      {"0000000000001_x.sql", "-- d\nSELECT 1;", "is not <version>_<name>.sql"},
      {"000_zero.sql", "-- d\nSELECT 1;", "versions start at 1"},
      {"003_alarms.sql", "CREATE TABLE a (x);", "first line must be"},
      {"003_alarms.sql", "--   \nCREATE TABLE a (x);", "first line must be"},
      {"003_alarms.sql", "-- only a description\n  \n", "holds no SQL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.text);
    auto m = pimblet::shell::parse_migration_file(c.name, c.text);
    ASSERT_FALSE(m);
    EXPECT_NE(m.error().find(c.expected), std::string::npos) << m.error();
  }
}

// Pins the shipped schema folder: six files numbered 1 to 6 with no gaps and these exact
// descriptions. Adding a migration file means extending this list.
TEST(SqlBridgeMigrationFiles, SchemaDirectoryHoldsVersionsOneToSixInOrder) {
  auto list = schema_migrations();
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "settings, reminders, characters and activity history"},
      {2, "per-reminder avatar"},
      {3, "alarms at a time of day"},
      {4, "per-alarm animation pose"},
      {5, "minutes away that count as a reminder done"},
      {6, "a record of how each reminder and alarm ended"}};
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].version, expected[i].first);
    EXPECT_EQ(list[i].description, expected[i].second);
  }
}

TEST(SqlBridgeMigrationFiles, DirectoryWithRepeatedVersionIsRefused) {
  TempDir dir;
  // 001 and 01 both parse to version 1, so the folder is refused even though the file names
  // differ.
  std::ofstream(dir.path() / "001_a.sql") << "-- a\nSELECT 1;";
  std::ofstream(dir.path() / "01_b.sql") << "-- b\nSELECT 1;";
  auto list = pimblet::shell::migrations_from_directory(dir.path());
  ASSERT_FALSE(list);
  EXPECT_NE(list.error().find("share version 1"), std::string::npos) << list.error();
}

TEST_F(SqlBridgeTest, UnsafeOrForeignUrlsAreRefused) {
  auto bridge = bridge_with(schema_migrations());
  // Covers parent and absolute paths, other schemes, an empty name, subfolders, a backslash, "."
  // and "..", an embedded NUL (kept by the length-12 std::string constructor), an upper-case
  // scheme and a missing scheme.
  const std::string cases[] = {
      "sqlite:../x.db", "sqlite:/etc/x.db", "postgres:x",
      "sqlite:",        "sqlite:sub/x.db",  "sqlite:a\\b.db",
      "sqlite:..",      "sqlite:.",         std::string("sqlite:x\0.db", 12),
      "SQLITE:x.db",    "companion.db"};
  for (const auto& url : cases) {
    SCOPED_TRACE(url);
    auto loaded = bridge.load(url);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find("database URL"), std::string::npos) << loaded.error();
    // A refused URL must not count as loaded afterwards.
    EXPECT_FALSE(bridge.is_loaded(url));
  }
  // Nothing was created anywhere: not the config folder, not a file beside it.
  EXPECT_FALSE(fs::exists(config_dir()));
  EXPECT_FALSE(fs::exists(dir_.path() / "config" / "x.db"));
}

TEST_F(SqlBridgeTest, OnlyTheKnownDatabasesLoadAndNeverTheLiveOnesSideFiles) {
  auto bridge = bridge_with(schema_migrations());
  // The companion page loads first, so a live connection with a WAL exists before the other page
  // asks for the side files.
  must(bridge.load(CallContext{"companion"}, kUrl));
  // Left in the WAL (no checkpoint yet): what a set-aside WAL would take with it.
  must(bridge.execute(CallContext{"companion"}, kUrl,
                      "INSERT INTO settings (key, value) VALUES ('kept', '1')", Json::array()));
  // Lists the names in the config folder; comparing the list before and after the refused loads
  // shows nothing was created, moved or removed.
  const auto files_before = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(config_dir()))
      names.insert(entry.path().filename().string());
    return names;
  };
  const std::set<std::string> before = files_before();
  // The WAL must hold data, so a load that moved or replaced it would lose the kept row.
  ASSERT_TRUE(before.count("companion.db-wal"));
  ASSERT_GT(fs::file_size(config_dir() / "companion.db-wal"), 0u);

  // -wal, -shm and -journal names are refused as side files even for a database that is not known;
  // a set-aside name is refused as an unknown database.
  struct Case {
    std::string url, says;
  } cases[] = {
      {"sqlite:companion.db-wal", "names one of SQLite's -wal files, not a database"},
      {"sqlite:companion.db-shm", "names one of SQLite's -shm files, not a database"},
      {"sqlite:companion.db-journal", "names one of SQLite's -journal files, not a database"},
      {"sqlite:other.db-wal", "names one of SQLite's -wal files"},
      {"sqlite:other.db", "\"sqlite:other.db\" is not one of Pimblet's databases"},
      {"sqlite:companion.db.unusable-20261214T104500Z", "is not one of Pimblet's databases"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto loaded = bridge.load(CallContext{"settings"}, c.url);
    ASSERT_FALSE(loaded);
    EXPECT_NE(loaded.error().find(c.says), std::string::npos) << loaded.error();
    EXPECT_FALSE(bridge.is_loaded(CallContext{"settings"}, c.url));
  }
  EXPECT_EQ(files_before(), before);
  EXPECT_EQ(bridge.notices().size(), 0u);
  // Both pages still read and write the live database, and what it held is there.
  must(bridge.load(CallContext{"settings"}, kUrl));
  // The row written only to the WAL is still read back through the second page.
  EXPECT_EQ(must(bridge.select(CallContext{"settings"}, kUrl,
                               "SELECT value FROM settings WHERE key = 'kept'", Json::array())),
            Json::parse(R"([{"value": "1"}])"));
  must(bridge.execute(CallContext{"companion"}, kUrl,
                      "UPDATE settings SET value = '2' WHERE key = 'kept'", Json::array()));
}

TEST_F(SqlBridgeTest, FreshLoadCreatesEveryTableIndexAndAddedColumn) {
  auto bridge = bridge_with(schema_migrations());
  // load returns the URL it loaded.
  ASSERT_EQ(must(bridge.load(kUrl)), kUrl);
  EXPECT_TRUE(fs::is_regular_file(config_dir() / "companion.db"));

  // Filtering out sqlite_% drops SQLite's internal objects, leaving only what the migrations and
  // the bridge's record table created.
  Json objects = rows(bridge,
                      "SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' "
                      "ORDER BY type, name");
  Json expected = Json::parse(R"([
    {"type": "index", "name": "idx_activity_at"},
    {"type": "index", "name": "idx_break_records_at"},
    {"type": "table", "name": "_schema_migrations"},
    {"type": "table", "name": "activity_history"},
    {"type": "table", "name": "alarms"},
    {"type": "table", "name": "break_records"},
    {"type": "table", "name": "character_preferences"},
    {"type": "table", "name": "characters"},
    {"type": "table", "name": "reminders"},
    {"type": "table", "name": "settings"}])");
  EXPECT_EQ(objects, expected);

  // Columns appear in CREATE TABLE order followed by ALTER TABLE additions, so the last entries
  // show which later migrations ran.
  EXPECT_EQ(columns_of(bridge, "reminders"),
            (std::vector<std::string>{"id", "kind", "title", "message", "enabled",
                                      "interval_minutes", "animation", "follow_up_animation",
                                      "bubble_seconds", "sound", "last_triggered", "next_trigger",
                                      "sort_order", "avatar_id", "natural_break_minutes"}));
  EXPECT_EQ(columns_of(bridge, "alarms"),
            (std::vector<std::string>{"id", "label", "message", "enabled", "at_minutes",
                                      "repeat_daily", "lead_minutes", "avatar_id", "next_trigger",
                                      "lead_done", "last_triggered", "sort_order", "animation"}));
  EXPECT_EQ(columns_of(bridge, "break_records"),
            (std::vector<std::string>{"id", "at", "kind", "item_id", "title", "outcome"}));
  EXPECT_EQ(rows(bridge, "SELECT tbl_name FROM sqlite_schema WHERE name = 'idx_activity_at'"),
            Json::parse(R"([{"tbl_name": "activity_history"}])"));
  EXPECT_EQ(rows(bridge, "SELECT name FROM pragma_index_info('idx_break_records_at')"),
            Json::parse(R"([{"name": "at"}])"));

  // ORDER BY 1 sorts by version, so index 2 is version 3.
  Json applied = rows(bridge, "SELECT version, description FROM _schema_migrations ORDER BY 1");
  ASSERT_EQ(applied.size(), 6u);
  EXPECT_EQ(applied[2], Json::parse(R"({"version": 3, "description": "alarms at a time of day"})"));
  // The bridge is expected to open its connection with a WAL journal and with foreign keys on.
  EXPECT_EQ(rows(bridge, "PRAGMA journal_mode"), Json::parse(R"([{"journal_mode": "wal"}])"));
  EXPECT_EQ(rows(bridge, "PRAGMA foreign_keys"), Json::parse(R"([{"foreign_keys": 1}])"));
}

TEST_F(SqlBridgeTest, VersionOneDatabaseMigratesToTheLatestAndKeepsItsReminders) {
  {
    // A bridge that knows only version 1 creates the old layout; it is closed before the next
    // bridge opens the same file.
    auto v1 = bridge_with(first(1));
    must(v1.load(kUrl));
    EXPECT_EQ(applied_versions(v1), (std::vector<int>{1}));
    for (const char* kind : {"water", "eyes", "stand", "stretch", "focus", "custom"}) {
      // Six reminders, one per kind, each with the same values bound as $1 to $7.
      must(v1.execute(
          kUrl,
          "INSERT INTO reminders (id, kind, title, message, interval_minutes, "
          "animation, next_trigger) VALUES ($1, $2, $3, $4, $5, $6, $7)",
          {std::string("r-") + kind, kind, "Drink", "Have some water", 45, "wave", 1700000000000}));
    }
    // At version 1, sort_order is the last column, because avatar_id has not been added yet.
    EXPECT_EQ(columns_of(v1, "reminders").back(), "sort_order");
    must(v1.close(std::nullopt));
  }
  auto bridge = bridge_with(schema_migrations());
  must(bridge.load(kUrl));
  // The new bridge applies versions 2 to 6 on top of the recorded 1.
  EXPECT_EQ(applied_versions(bridge), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(rows(bridge,
                 "SELECT id, avatar_id, interval_minutes, next_trigger FROM reminders "
                 "WHERE id = 'r-water'"),
            Json::parse(R"([{"id": "r-water", "avatar_id": null, "interval_minutes": 45.0,
                             "next_trigger": 1700000000000}])"));
  EXPECT_EQ(columns_of(bridge, "alarms").back(), "animation");
  // Existing reminders get their kind's minutes away that count as done.
  EXPECT_EQ(rows(bridge, "SELECT kind, natural_break_minutes AS m FROM reminders ORDER BY id"),
            Json::parse(R"([{"kind": "custom", "m": 0}, {"kind": "eyes", "m": 1},
                            {"kind": "focus", "m": 0}, {"kind": "stand", "m": 5},
                            {"kind": "stretch", "m": 5}, {"kind": "water", "m": 0}])"));
}

TEST_F(SqlBridgeTest, LoadingAgainAppliesNothingTwice) {
  // Holds the record the first bridge wrote, to compare with what the second bridge sees.
  Json first_record;
  {
    auto bridge = bridge_with(schema_migrations());
    must(bridge.load(kUrl));
    first_record = rows(bridge, "SELECT * FROM _schema_migrations ORDER BY version");
    // The same URL again on a live bridge reuses the connection.
    EXPECT_EQ(must(bridge.load(kUrl)), kUrl);
    must(bridge.execute(kUrl, "INSERT INTO settings (key, value) VALUES ($1, $2)", {"k", "1"}));
  }
  // A new bridge (the next start) finds every version recorded.
  auto bridge = bridge_with(schema_migrations());
  ASSERT_EQ(must(bridge.load(kUrl)), kUrl);
  // Identical rows, applied_at included, so no version was applied a second time.
  EXPECT_EQ(rows(bridge, "SELECT * FROM _schema_migrations ORDER BY version"), first_record);
  EXPECT_EQ(first_record.size(), 6u);
  EXPECT_EQ(rows(bridge, "SELECT value FROM settings WHERE key = $1", Json::array({"k"})),
            Json::parse(R"([{"value": "1"}])"));
}

TEST_F(SqlBridgeTest, FailingMigrationRollsBackAndLeavesTheLastGoodVersion) {
  // broken[2] is version 3.
  auto broken = schema_migrations();
  ASSERT_EQ(broken.size(), 6u);
  // The first statement would succeed; the whole migration must still vanish.
  broken[2].sql =
      "-- alarms at a time of day\nCREATE TABLE alarms (id TEXT);\n"
      "INSERT INTO no_such_table VALUES (1);\n";
  {
    auto bridge = bridge_with(broken);
    auto loaded = bridge.load(kUrl);
    ASSERT_FALSE(loaded);
    // The error gives the version, its description and SQLite's message.
    EXPECT_EQ(loaded.error(),
              "migration 3 (alarms at a time of day) failed: no such table: no_such_table");
    EXPECT_FALSE(bridge.is_loaded(kUrl));
    // After a failed load, queries on the URL are refused like those on any unloaded database.
    auto refused = bridge.select(kUrl, "SELECT 1", Json::array());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "database sqlite:companion.db is not loaded");
  }
  // Opened with only the good versions, the database is at 2 with no trace of 3.
  auto v2 = bridge_with(first(2));
  must(v2.load(kUrl));
  EXPECT_EQ(applied_versions(v2), (std::vector<int>{1, 2}));
  EXPECT_EQ(rows(v2, "SELECT count(*) AS n FROM sqlite_schema WHERE name = 'alarms'"),
            Json::parse(R"([{"n": 0}])"));
  // avatar_id, added in version 2, is the last column of reminders.
  EXPECT_EQ(columns_of(v2, "reminders").back(), "avatar_id");
  must(v2.close(std::nullopt));

  // The fixed list then completes the upgrade.
  auto fixed = bridge_with(schema_migrations());
  must(fixed.load(kUrl));
  EXPECT_EQ(applied_versions(fixed), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(SqlBridgeTest, EveryJsonTypeBindsAndReadsBackWithSqliteTypes) {
  // No migrations here. The test table's column has no declared type, so each value keeps the
  // storage class it was bound with.
  auto bridge = bridge_with({});
  must(bridge.load(kUrl));
  must(bridge.execute(kUrl, "CREATE TABLE t (v)", {}));
  // Booleans come back as the integers 1 and 0. -9007199254740993 is -(2^53 + 1), which no double
  // can hold exactly, so reading back the same value shows it was bound as a 64-bit integer.
  struct Case {
    Json in;
    Json out;
    std::string type;
  } cases[] = {
      {nullptr, nullptr, "null"},
      {true, 1, "integer"},
      {false, 0, "integer"},
      {42, 42, "integer"},
      {-9007199254740993LL, -9007199254740993LL, "integer"},
      {2.5, 2.5, "real"},
      {"héllo ✓", "héllo ✓", "text"},
      {"", "", "text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.dump());
    // The table is emptied before each case, so the single row read back belongs to this case.
    must(bridge.execute(kUrl, "DELETE FROM t", {}));
    Json result = must(bridge.execute(kUrl, "INSERT INTO t (v) VALUES ($1)", Json::array({c.in})));
    EXPECT_EQ(result["rowsAffected"], 1);
    Json back = rows(bridge, "SELECT v, typeof(v) AS type FROM t");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]["v"], c.out);
    EXPECT_EQ(back[0]["type"], c.type);
    // The same value binds in a WHERE clause and finds its row.
    EXPECT_EQ(
        rows(bridge, "SELECT count(*) AS n FROM t WHERE v IS $1", Json::array({c.in}))[0]["n"], 1);
  }
  // A blob reads back as an array of its byte values: x'00ff10' gives 0, 255 and 16.
  EXPECT_EQ(rows(bridge, "SELECT x'00ff10' AS b")[0]["b"], Json::parse("[0, 255, 16]"));

  // Each bad values array is tried against one statement that uses $1 and $2, which covers too few
  // values, too many values and values that cannot be bound.
  struct Bad {
    Json values;
    std::string expected;
  } bad[] = {
      {Json::array({1, Json::object({{"a", 1}})}), "parameter $2: cannot bind object"},
      {Json::array({Json::array({1}), 2}), "parameter $1: cannot bind array"},
      {Json::array({1}), "parameter $2 has no value (1 given)"},
      {Json::array({1, 2, 3}), "3 values given but the statement uses parameters up to $2"},
      {Json::object(), "values must be an array"},
  };
  must(bridge.execute(kUrl, "DELETE FROM t", {}));
  for (const auto& b : bad) {
    SCOPED_TRACE(b.values.dump());
    auto r = bridge.execute(kUrl, "INSERT INTO t (v) VALUES ($1 || $2)", b.values);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(b.expected), std::string::npos) << r.error();
  }
  // Every bad binding was refused before any row was written.
  EXPECT_EQ(rows(bridge, "SELECT count(*) AS n FROM t")[0]["n"], 0);
}

TEST_F(SqlBridgeTest, ParametersFollowTheirNumbersNotTheirOrder) {
  auto bridge = bridge_with({});
  must(bridge.load(kUrl));
  // $2 binds the second array element wherever it appears, so it can be used twice and ahead of
  // $1.
  EXPECT_EQ(rows(bridge, "SELECT $2 AS second, $1 AS first, $2 AS again", {"a", "b"}),
            Json::parse(R"([{"second": "b", "first": "a", "again": "b"}])"));
  // A named parameter has no slot in a positional array, so it is refused.
  auto named = bridge.select(kUrl, "SELECT :name", Json::array({"a"}));
  ASSERT_FALSE(named);
  EXPECT_NE(named.error().find("parameter :name is not positional"), std::string::npos);
}

TEST_F(SqlBridgeTest, ExecuteReportsRowsAffectedAndLastInsertId) {
  auto bridge = bridge_with(schema_migrations());
  must(bridge.load(kUrl));
  // lastInsertId is the new row's rowid: 1, then 2, on a table that starts empty.
  EXPECT_EQ(must(bridge.execute(kUrl, "INSERT INTO activity_history (at, kind) VALUES ($1, $2)",
                                {10, "walk"})),
            Json::parse(R"({"rowsAffected": 1, "lastInsertId": 1})"));
  EXPECT_EQ(must(bridge.execute(kUrl, "INSERT INTO activity_history (at, kind) VALUES ($1, $2)",
                                {11, "sit"})),
            Json::parse(R"({"rowsAffected": 1, "lastInsertId": 2})"));
  // The UPDATE touches both rows, so rowsAffected is 2.
  EXPECT_EQ(must(bridge.execute(kUrl, "UPDATE activity_history SET detail = $1",
                                Json::array({"d"})))["rowsAffected"],
            2);
  // A statement that changes no row reports 0, not the previous statement's count.
  EXPECT_EQ(must(bridge.execute(kUrl, "CREATE TABLE extra (x)", {}))["rowsAffected"], 0);
  // The settings upsert the pages use, twice: one row, latest value.
  const std::string upsert =
      "INSERT INTO settings (key, value) VALUES ($1, $2)\n"
      "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
  must(bridge.execute(kUrl, upsert, {"settings", "{\"a\":1}"}));
  must(bridge.execute(kUrl, upsert, {"settings", "{\"a\":2}"}));
  // After two upserts on the same key, the table holds one row with the second value.
  EXPECT_EQ(rows(bridge, "SELECT key, value FROM settings"),
            Json::parse(R"([{"key": "settings", "value": "{\"a\":2}"}])"));
}

TEST_F(SqlBridgeTest, StatementErrorsRejectWithSqliteMessageAndChangeNothing) {
  auto bridge = bridge_with({});
  must(bridge.load(kUrl));
  // The UNIQUE NOT NULL column gives the constraint errors the cases need.
  must(bridge.execute(kUrl, "CREATE TABLE t (id INTEGER PRIMARY KEY, u INTEGER UNIQUE NOT NULL)",
                      {}));
  must(bridge.execute(kUrl, "INSERT INTO t (u) VALUES (1), (2)", {}));
  const Json before = rows(bridge, "SELECT * FROM t ORDER BY id");

  // Each message must equal SQLite's text exactly, except the bridge's own messages for several
  // statements and for no statement. In the UPDATE case, setting both rows to 7 makes the second
  // row collide.
  struct Case {
    std::string query;
    Json values;
    std::string message;
  } cases[] = {
      {"INSERT INTO t (u) VALUS (3)", Json::array(), "near \"VALUS\": syntax error"},
      {"SELEC * FROM t", Json::array(), "near \"SELEC\": syntax error"},
      {"INSERT INTO missing (u) VALUES ($1)", Json::array({1}), "no such table: missing"},
      // The first two rows are valid; the statement as a whole must still not land.
      {"INSERT INTO t (u) VALUES (10), (11), ($1)", Json::array({1}),
       "UNIQUE constraint failed: t.u"},
      {"UPDATE t SET u = $1", Json::array({7}), "UNIQUE constraint failed: t.u"},
      {"INSERT INTO t (u) VALUES ($1)", Json::array({nullptr}), "NOT NULL constraint failed: t.u"},
      {"INSERT INTO t (u) VALUES (5); DELETE FROM t", Json::array(),
       "only one SQL statement per call is allowed"},
      {"   -- nothing but a comment\n", Json::array(), "the query holds no SQL statement"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto executed = bridge.execute(kUrl, c.query, c.values);
    ASSERT_FALSE(executed);
    EXPECT_EQ(executed.error(), c.message);
    // Checked after each case, so a statement that wrote some rows before failing would be caught.
    EXPECT_EQ(rows(bridge, "SELECT * FROM t ORDER BY id"), before);
  }
  auto selected = bridge.select(kUrl, "SELECT * FROM t WHERE", Json::array());
  ASSERT_FALSE(selected);
  // An unfinished statement is refused by select with SQLite's own message.
  EXPECT_EQ(selected.error(), "incomplete input");

  // A trailing semicolon and comment are not a second statement.
  EXPECT_EQ(rows(bridge, "SELECT count(*) AS n FROM t;  -- done\n"), Json::parse(R"([{"n": 2}])"));
}

TEST_F(SqlBridgeTest, UnloadedOrClosedDatabaseIsRefused) {
  // Two known URLs. other.db has an empty migration list, so loading it only creates the file.
  SqlBridge bridge(config_dir(), {{kUrl, schema_migrations()}, {"sqlite:other.db", {}}});
  auto select = bridge.select("sqlite:x.db", "SELECT 1", Json::array());
  ASSERT_FALSE(select);
  EXPECT_EQ(select.error(), "database sqlite:x.db is not loaded");
  auto execute = bridge.execute("sqlite:x.db", "SELECT 1", Json::array());
  ASSERT_FALSE(execute);
  EXPECT_EQ(execute.error(), "database sqlite:x.db is not loaded");

  must(bridge.load(kUrl));
  must(bridge.load("sqlite:other.db"));
  EXPECT_TRUE(fs::exists(config_dir() / "other.db"));
  // close(url) returns true when it closed an open connection, and false when that URL had none.
  EXPECT_EQ(must(bridge.close(kUrl)), true);
  EXPECT_EQ(must(bridge.close(kUrl)), false);
  EXPECT_FALSE(bridge.select(kUrl, "SELECT 1", Json::array()));
  // Closing one URL leaves the other one usable.
  EXPECT_TRUE(bridge.select("sqlite:other.db", "SELECT 1", Json::array()));
  // std::nullopt closes every open database; it returns true here because other.db was open.
  EXPECT_EQ(must(bridge.close(std::nullopt)), true);
  EXPECT_FALSE(bridge.is_loaded("sqlite:other.db"));
}

namespace {

// Records whichever callback dispatch calls, so a test reads value for a resolved call and error
// for a rejected one.
struct CapturedReply : pimblet::shell::Reply {
  std::optional<Json> value;
  std::optional<std::string> error;
  void on_resolve(Json v) override { value = std::move(v); }
  void on_reject(std::string e) override { error = std::move(e); }
};

}  // namespace

TEST_F(SqlBridgeTest, CommandsRouteThroughTheCommandTable) {
  pimblet::shell::CommandTable table;
  pimblet::shell::register_sql_commands(
      table, std::make_shared<SqlBridge>(config_dir(),
                                         SqlBridge::MigrationLists{{kUrl, schema_migrations()}}));
  pimblet::shell::Permissions permissions{
      {"sql|load", "sql|select", "sql|execute", "sql|batch", "sql|close"}};
  auto call = [&](const std::string& name, const Json& args) {
    auto reply = std::make_shared<CapturedReply>();
    // Every call is made as the settings page.
    pimblet::shell::dispatch(table, permissions, {"settings"}, name, args, reply);
    return reply;
  };

  EXPECT_EQ(call("sql|load", {{"db", kUrl}})->value, Json(kUrl));
  EXPECT_EQ(call("sql|execute", {{"db", kUrl},
                                 {"query", "INSERT INTO settings (key, value) VALUES ($1, $2)"},
                                 {"values", {"k", "v"}}})
                ->value,
            Json::parse(R"({"rowsAffected": 1, "lastInsertId": 1})"));
  // values may be left out when the statement takes none.
  EXPECT_EQ(call("sql|select", {{"db", kUrl}, {"query", "SELECT key, value FROM settings"}})->value,
            Json::parse(R"([{"key": "k", "value": "v"}])"));

  // Argument errors arrive through on_reject, just like errors from the bridge.
  auto missing_query = call("sql|select", {{"db", kUrl}});
  ASSERT_TRUE(missing_query->error);
  EXPECT_NE(missing_query->error->find("missing required key query"), std::string::npos);
  auto values_not_array =
      call("sql|execute", {{"db", kUrl}, {"query", "SELECT $1"}, {"values", "x"}});
  ASSERT_TRUE(values_not_array->error);
  EXPECT_NE(values_not_array->error->find("expected an array"), std::string::npos);
  auto bad_url = call("sql|load", {{"db", "sqlite:../escape.db"}});
  ASSERT_TRUE(bad_url->error);
  EXPECT_NE(bad_url->error->find("plain file"), std::string::npos);

  // The DELETE reports lastInsertId 1 because that is still the connection's last inserted rowid
  // from the earlier insert; the insert after it also gets rowid 1 in the emptied table.
  EXPECT_EQ(call("sql|batch", {{"db", kUrl},
                               {"statements",
                                {{{"query", "DELETE FROM settings"}},
                                 {{"query", "INSERT INTO settings (key, value) VALUES ($1, $2)"},
                                  {"values", {"k2", "v2"}}}}}})
                ->value,
            Json::parse(R"([{"rowsAffected": 1, "lastInsertId": 1},
                            {"rowsAffected": 1, "lastInsertId": 1}])"));
  auto statements_not_array = call("sql|batch", {{"db", kUrl}, {"statements", "DELETE"}});
  ASSERT_TRUE(statements_not_array->error);
  EXPECT_NE(statements_not_array->error->find("expected an array"), std::string::npos);

  EXPECT_EQ(call("sql|close", {{"db", kUrl}})->value, Json(true));
  EXPECT_EQ(*call("sql|select", {{"db", kUrl}, {"query", "SELECT 1"}})->error,
            "database sqlite:companion.db is not loaded");
  // With no db key, the call still resolves with true, even though kUrl was already closed.
  EXPECT_EQ(call("sql|close", Json::object())->value, Json(true));
}

TEST_F(SqlBridgeTest, BatchCommitsAllStatementsOrNone) {
  auto bridge = bridge_with(schema_migrations());
  must(bridge.load(kUrl));
  const std::string insert = "INSERT INTO settings (key, value) VALUES ($1, $2)";
  // An empty batch runs nothing and returns an empty array.
  EXPECT_EQ(must(bridge.batch(kUrl, Json::array())), Json::array());
  // Results come back one per statement, in order. The UPDATE changes both rows and leaves
  // lastInsertId at 2 from the previous insert.
  EXPECT_EQ(
      must(bridge.batch(
          kUrl, Json::array({{{"query", insert}, {"values", {"a", "1"}}},
                             {{"query", "INSERT INTO settings VALUES ('b', '2')"}},
                             {{"query", "UPDATE settings SET value = $1"}, {"values", {"3"}}}}))),
      Json::parse(R"([{"rowsAffected": 1, "lastInsertId": 1},
                            {"rowsAffected": 1, "lastInsertId": 2},
                            {"rowsAffected": 2, "lastInsertId": 2}])"));
  // Every failing case below must leave exactly these rows.
  const Json before = rows(bridge, "SELECT key, value FROM settings ORDER BY key");

  // INSERT OR ROLLBACK makes SQLite end the transaction itself on the conflict. The expected error
  // and the unchanged rows are the same as for the other failures.
  struct Case {
    Json statements;
    std::string error;
  } cases[] = {
      // Statements 1 and 2 succeed and must vanish with the failure of statement 3.
      {Json::array({{{"query", insert}, {"values", {"c", "1"}}},
                    {{"query", "DELETE FROM settings WHERE key = $1"}, {"values", {"a"}}},
                    {{"query", insert}, {"values", {"b", "dup"}}},
                    {{"query", insert}, {"values", {"d", "1"}}}}),
       "statement 3 of 4: UNIQUE constraint failed: settings.key"},
      {Json::array(
           {{{"query", insert}, {"values", {"c", "1"}}},
            {{"query", "INSERT OR ROLLBACK INTO settings (key, value) VALUES ('a', 'x')"}}}),
       "statement 2 of 2: UNIQUE constraint failed: settings.key"},
      {Json::array(
           {{{"query", insert}, {"values", {"c", "1"}}}, {{"query", insert}, {"values", {"d"}}}}),
       "statement 2 of 2: parameter $2 has no value (1 given)"},
      {Json::array({{{"query", insert}, {"values", {"c", "1"}}}, {{"query", "SELEKT 1"}}}),
       "statement 2 of 2: near \"SELEKT\": syntax error"},
      {Json::array(
           {{{"query", insert}, {"values", {"c", "1"}}}, {{"query", "SELECT 1; SELECT 2"}}}),
       "statement 2 of 2: only one SQL statement per call is allowed"},
      // Malformed entries are refused before anything runs.
      {Json::array({{{"query", insert}, {"values", {"c", "1"}}}, "DELETE FROM settings"}),
       "statement 2 of 2: expected an object {query: string, values?: array}"},
      {Json::array(
           {{{"query", insert}, {"values", {"c", "1"}}}, {{"sql", "DELETE FROM settings"}}}),
       "statement 2 of 2: expected an object {query: string, values?: array}"},
      {Json::array({{{"query", insert}, {"values", {"c", "1"}}, {"extra", 1}}}),
       "statement 1 of 1: expected an object {query: string, values?: array}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements.dump());
    auto r = bridge.batch(kUrl, c.statements);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    // Checked after each case, so any statement of a failed batch that landed would show up here.
    EXPECT_EQ(rows(bridge, "SELECT key, value FROM settings ORDER BY key"), before);
  }
  // No transaction is left open: a plain write afterwards lands and stays.
  must(bridge.execute(kUrl, insert, {"e", "5"}));
  // Closing and reopening with a new bridge shows that the write after the failed batches was
  // committed to the file.
  must(bridge.close(std::nullopt));
  auto reopened = bridge_with(schema_migrations());
  must(reopened.load(kUrl));
  // a and b come from the first batch and e from the final write; c, d and dup from the failed
  // batches are absent.
  EXPECT_EQ(rows(reopened, "SELECT key FROM settings ORDER BY key"),
            Json::parse(R"([{"key": "a"}, {"key": "b"}, {"key": "e"}])"));
}
