// Which database files the SQL bridge treats as ours, against real SQLite files: a file
// that is not ours is never written, only moved aside whole; a newer one is left alone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "core/migration/carry_over.h"
#include "core/shell/log.h"
#include "core/shell/sql_bridge.h"
#include "tests/core/test_dir.h"

namespace fs = std::filesystem;
using pimblet::shell::CallContext;
using pimblet::shell::Json;
using pimblet::shell::kDatabaseApplicationId;
using pimblet::shell::Migration;
using pimblet::shell::SqlBridge;
using pimblet::shell::SqlNotice;

namespace {

// The URL every bridge here is given migrations for; it names the companion.db file inside
// whichever config folder a test passes in.
const std::string kUrl = "sqlite:companion.db";
// 2026-12-14 10:45:00 UTC
const auto kWhen = std::chrono::system_clock::from_time_t(1797245100);
// The stamp expected in a set-aside file's name. Every bridge here is built with a clock that
// always returns kWhen, so each name is predictable, and one test relies on this to force several
// set-asides within the same second.
const std::string kStamp = "20261214T104500Z";

// Loads the real schema folder. On failure it records a test failure and returns an empty list, so
// later steps fail on their expectations instead of crashing.
std::vector<Migration> schema_migrations() {
  auto list = pimblet::shell::migrations_from_directory(PIMBLET_SCHEMA_DIR);
  EXPECT_TRUE(list) << list.error();
  return list ? list.value() : std::vector<Migration>{};
}

// Reads a whole file as raw bytes. A missing file yields an empty string, which the byte
// comparisons below then report as a mismatch.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the parent folders first and truncates, so the file holds exactly these bytes even when
// a database was there before.
void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file of a folder, name → bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // directory_iterator does not recurse, so only the folder's own entries are compared. The map
  // keeps them sorted by name, so two snapshots compare equal regardless of listing order.
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    out[entry.path().filename().string()] = read_bytes(entry.path());
  }
  return out;
}

// Plain SQLite, the way another program (or an earlier installation) writes its file.
// The connection is closed afterwards, which folds a WAL back into the file.
void with_sqlite(const fs::path& file, const std::string& sql) {
  fs::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  char* error = nullptr;
  // An SQL error fails the test, but the connection is still closed below, so the file keeps
  // whatever the statements managed to write.
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

std::string migration_sql(std::size_t count) {
  std::string sql;
  auto list = schema_migrations();
  // Joins the SQL of the first count schema migrations with no record table, so the file gets our
  // tables but no list of versions. A count past the end of the list yields all of it.
  for (std::size_t i = 0; i < count && i < list.size(); ++i) sql += list[i].sql + "\n";
  return sql;
}

// The statements an earlier version of the bridge ran on any file it opened.
std::string old_bridge_migrations() {
  // The tables of versions 1 to 4, plus a _schema_migrations record that lists exactly those four
  // versions with a placeholder description and time.
  std::string sql = migration_sql(4) +
                    "CREATE TABLE _schema_migrations (version INTEGER PRIMARY KEY, "
                    "description TEXT NOT NULL, applied_at INTEGER NOT NULL);";
  for (int v = 1; v <= 4; ++v) {
    sql += "INSERT INTO _schema_migrations VALUES (" + std::to_string(v) + ", 'd', 0);";
  }
  return sql;
}

// Unwraps a Result. On error it records the message as a failure and throws, which ends the
// current test instead of reading an empty value.
template <class T>
T must(pimblet::Result<T> r) {
  EXPECT_TRUE(r) << r.error();
  if (!r) throw std::runtime_error(r.error());
  return std::move(r.value());
}

class SqlBridgeFilesTest : public ::testing::Test {
 protected:
  // Each test logs into its own temporary folder at Info level, so migrate_lines only sees lines
  // written during that test.
  void SetUp() override { pimblet::log::init(dir_.path() / "logs", pimblet::log::Level::Info); }
  void TearDown() override { pimblet::log::shutdown(); }

  std::unique_ptr<SqlBridge> bridge(const fs::path& config,
                                    std::vector<Migration> list = schema_migrations()) {
    // The clock callback always returns kWhen, which fixes the stamp in every set-aside name.
    return std::make_unique<SqlBridge>(config, SqlBridge::MigrationLists{{kUrl, std::move(list)}},
                                       [] { return kWhen; });
  }

  // The log's [MIGRATE] lines without their date and time.
  std::vector<std::string> migrate_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(read_bytes(dir_.path() / "logs" / "Pimblet.log"));
    for (std::string line; std::getline(in, line);) {
      // Log lines start with two bracketed fields before the target, and third is the position of
      // the second "][". So substr(third + 1) starts at the third field:
      // "[a][b][pimblet_lib::migration][ERROR] ..." becomes "[pimblet_lib::migration][ERROR] ...".
      auto third = line.find("][", line.find("][") + 2);
      if (line.find("[MIGRATE]") != std::string::npos) lines.push_back(line.substr(third + 1));
    }
    return lines;
  }

  pimblet::testing::TempDir dir_;
};

// Runs a query on kUrl with no parameters and returns the rows as a JSON array of objects keyed by
// column name.
Json rows(SqlBridge& bridge, const std::string& query) {
  return must(bridge.select(kUrl, query, Json::array()));
}

// The versions in the database's own _schema_migrations table, in ascending order; a complete
// database here yields 1 through 6.
std::vector<int> applied_versions(SqlBridge& bridge) {
  std::vector<int> out;
  for (const auto& row : rows(bridge, "SELECT version FROM _schema_migrations ORDER BY version")) {
    out.push_back(row["version"].get<int>());
  }
  return out;
}

}  // namespace

TEST_F(SqlBridgeFilesTest, FileThatIsNotOursIsMovedAsideUnchangedAndANewOneStarted) {
  const std::string foreign_reminders =
      "CREATE TABLE reminders (id INTEGER PRIMARY KEY, due TEXT NOT NULL, note TEXT);"
      "INSERT INTO reminders (due, note) VALUES ('2026-12-24', 'presents');";
  // Filler that is the same on every run: byte i is (i * 131 + 7) truncated to char. The first
  // byte is therefore 7, so the file cannot begin with SQLite's header.
  std::string random(4096, '\0');
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(i * 131 + 7);
  const std::string not_ours = "belongs to another program, so Pimblet did not change it";
  const std::string unreadable = "is not a database Pimblet can read";
  const std::string damaged = "is damaged and could not be read";

  // make builds the file at the given path. log_reason is the text expected after "companion.db "
  // in the log line, and user_reason is the text expected after the path in the notice.
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    std::string log_reason;
    std::string user_reason;
  } cases[] = {
      {"another program's reminders table",
       [&](const fs::path& f) { with_sqlite(f, foreign_reminders); },
       "belongs to another program: table reminders has other columns", not_ours},
      {"only tables of another program",
       [](const fs::path& f) {
         with_sqlite(f,
                     "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"
                     "CREATE TABLE tags (name TEXT); INSERT INTO notes (body) VALUES ('x');");
       },
       "belongs to another program: it holds tables Pimblet did not create (notes, tags)",
       not_ours},
      {"another program's application id on tables like ours",
       [](const fs::path& f) {
         // The same tables as ours under a header application id of 1234, which the log prints in
         // hex as 0x4d2.
         with_sqlite(f, "PRAGMA application_id = 1234;" + migration_sql(4));
       },
       "belongs to another program: its header names another program (application id 0x4d2)",
       not_ours},
      {"our record beside another program's table (an earlier bridge migrated it)",
       [&](const fs::path& f) { with_sqlite(f, foreign_reminders + old_bridge_migrations()); },
       "belongs to another program: table reminders has other columns", not_ours},
      {"a table named like our record, holding another program's versions",
       [](const fs::path& f) {
         // A table with our record's name but text columns and a text version, so the table name
         // alone must not make a file ours.
         with_sqlite(f,
                     "CREATE TABLE _schema_migrations (version TEXT, description TEXT, "
                     "applied_at TEXT);"
                     "INSERT INTO _schema_migrations VALUES ('v1.2', 'first', 'today');");
       },
       "belongs to another program: table _schema_migrations holds versions that are not ours",
       not_ours},
      {"another program's database in WAL mode with rows only in the WAL",
       [&](const fs::path& f) {
         // Copied while the writer is open, so the rows exist only in the -wal file.
         const fs::path elsewhere = f.parent_path().parent_path() / "writer" / "theirs.db";
         // The writer's database sits outside the config folder, so copying it in creates a fresh
         // companion.db and companion.db-wal pair.
         fs::create_directories(elsewhere.parent_path());
         sqlite3* db = nullptr;
         sqlite3_open_v2(elsewhere.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                         nullptr);
         // wal_autocheckpoint = 0 keeps SQLite from folding the WAL into the main file, so the
         // reminders table and its row exist only in the -wal copy.
         sqlite3_exec(
             db,
             ("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;" + foreign_reminders)
                 .c_str(),
             nullptr, nullptr, nullptr);
         fs::copy_file(elsewhere, f);
         fs::copy_file(fs::path(elsewhere.string() + "-wal"), f.string() + "-wal");
         // The close comes after both copies, so its final checkpoint changes only the writer's
         // own file.
         sqlite3_close(db);
         // The copied WAL must hold data, or this case would not test rows that exist only there.
         ASSERT_GT(fs::file_size(f.string() + "-wal"), 0u);
       },
       "belongs to another program: table reminders has other columns", not_ours},
      {"a text file", [](const fs::path& f) { write_bytes(f, "a shopping list\nmilk\n"); },
       "is not an SQLite database", unreadable},
      {"random bytes", [&](const fs::path& f) { write_bytes(f, random); },
       "is not an SQLite database", unreadable},
      {"an SQLite header followed by garbage",
       [](const fs::path& f) {
         // SQLite's 16-byte header string followed by 600 bytes of 0xff: the file looks like
         // SQLite but cannot be read as a database.
         write_bytes(f, std::string("SQLite format 3\0", 16) + std::string(600, '\xff'));
       },
       "is damaged: file is not a database", damaged},
      {"our database with a broken header (page size 7)",
       [](const fs::path& f) {
         with_sqlite(f, migration_sql(4));
         std::string bytes = read_bytes(f);
         // In the SQLite file format, bytes 16 and 17 hold the page size in big-endian order.
         // Setting them to 0 and 7 gives a page size of 7, which is not a valid size, so SQLite
         // refuses the file.
         bytes[16] = 0, bytes[17] = 7;
         write_bytes(f, bytes);
       },
       "is damaged: file is not a database", damaged},
      {"our database with a garbled schema page",
       [](const fs::path& f) {
         with_sqlite(f, migration_sql(4));
         std::string bytes = read_bytes(f);
         // Keeps the 100-byte file header and the first bytes of page 1 intact, and overwrites the
         // rest of that page, where the schema table's entries are stored.
         for (std::size_t i = 108; i < 4096; ++i) bytes[i] = static_cast<char>(i * 7);
         write_bytes(f, bytes);
       },
       "is damaged: malformed database schema (", damaged},
  };
  // Each case gets its own caseN/config folder, so files set aside in earlier cases cannot satisfy
  // the checks of later ones.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path config = dir_.path() / ("case" + std::to_string(++n)) / "config";
    const fs::path file = config / "companion.db";
    fs::create_directories(config);
    c.make(file);
    // Captured before the bridge runs, so the set-aside copy can be compared byte for byte with
    // what was there.
    const std::string original = read_bytes(file);
    const bool had_wal = fs::exists(file.string() + "-wal");
    const std::string original_wal = had_wal ? read_bytes(file.string() + "-wal") : "";

    auto b = bridge(config);
    // load still returns the URL after the file was moved aside, because a new database is started
    // in its place.
    ASSERT_EQ(must(b->load(kUrl)), kUrl);

    // The expected name is the file name, ".unusable-" and the stamp from kWhen, in the same
    // folder.
    const fs::path moved = config / ("companion.db.unusable-" + kStamp);
    EXPECT_EQ(read_bytes(moved), original);
    // The WAL must move with the main file: in the WAL case it holds the only copy of the other
    // program's rows.
    EXPECT_EQ(fs::exists(moved.string() + "-wal"), had_wal);
    if (had_wal) EXPECT_EQ(read_bytes(moved.string() + "-wal"), original_wal);

    // The new database is ours, complete and usable.
    EXPECT_EQ(applied_versions(*b), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rows(*b, "PRAGMA application_id"),
              Json::array({{{"application_id", kDatabaseApplicationId}}}));
    // Writing and then reading a row proves the new file can be used, not just that it exists.
    must(b->execute(kUrl, "INSERT INTO settings (key, value) VALUES ('k', '1')", Json::array()));
    EXPECT_EQ(rows(*b, "SELECT value FROM settings"), Json::array({{{"value", "1"}}}));

    // One error line: the reason, then where the file went.
    ASSERT_FALSE(migrate_lines().empty());
    // back() is the newest [MIGRATE] line, the one written for this case.
    const std::string line = migrate_lines().back();
    EXPECT_TRUE(
        line.starts_with("[pimblet_lib::migration][ERROR] [MIGRATE] companion.db " + c.log_reason))
        << line;
    EXPECT_TRUE(
        line.ends_with("; moved it aside to " + moved.string() + " and started a new database"))
        << line;
    // Exactly one notice per case, naming the database URL.
    const auto notices = b->notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].db, kUrl);
    // The notice gives the full path, the plain-language reason and the set-aside path; cases with
    // the same kind of problem share one user_reason.
    EXPECT_EQ(notices[0].message, file.string() + " " + c.user_reason +
                                      ". It was moved, unchanged, to " + moved.string() +
                                      ", and Pimblet started a new, empty database.");

    // The other page loads the new database: nothing more is moved or reported.
    const auto lines = migrate_lines().size();
    // A second page loading the same URL must reuse the new database, not check it again and move
    // it aside again.
    must(b->load(CallContext{"settings"}, kUrl));
    EXPECT_EQ(migrate_lines().size(), lines);
    EXPECT_EQ(b->notices().size(), 1u);
    std::size_t aside = 0;
    for (const auto& entry : fs::directory_iterator(config)) {
      const std::string name = entry.path().filename().string();
      // -shm files are not counted, so the expected total is the main file plus its WAL when there
      // was one.
      aside += name.find(".unusable-") != std::string::npos && !name.ends_with("-shm");
    }
    EXPECT_EQ(aside, had_wal ? 2u : 1u);
  }
}

TEST_F(SqlBridgeFilesTest, NothingIsReplacedWhenAnEarlierFileWasSetAsideInTheSameSecond) {
  const fs::path config = dir_.path() / "config";
  const fs::path file = config / "companion.db";
  // Each round writes a new unreadable file over whatever the last round left, loads it with the
  // same fixed stamp, then closes all connections.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    write_bytes(file, "not a database, round " + std::to_string(round));
    auto b = bridge(config);
    must(b->load(kUrl));
    // Every database is closed before the next round, so the file can be overwritten and opened
    // again.
    must(b->close(std::nullopt));
  }
  const std::string base = "companion.db.unusable-" + kStamp;
  EXPECT_EQ(read_bytes(config / base), "not a database, round 1");
  // A name already taken in the same second gets a -2, then a -3 suffix rather than being
  // overwritten, so round 1's bytes survive.
  EXPECT_EQ(read_bytes(config / (base + "-2")), "not a database, round 2");
  EXPECT_EQ(read_bytes(config / (base + "-3")), "not a database, round 3");
}

TEST_F(SqlBridgeFilesTest, NewerDatabaseIsLeftUntouchedAndTheLoadRefused) {
  const fs::path config = dir_.path() / "config";
  const fs::path file = config / "companion.db";
  {
    // Builds a complete version-6 database with one settings row; this bridge goes out of scope
    // before the cases run.
    auto b = bridge(config);
    must(b->load(kUrl));
    must(b->execute(kUrl, "INSERT INTO settings (key, value) VALUES ('kept', '1')", Json::array()));
  }
  struct Case {
    std::string name;
    std::string sql;  // run on the version-6 file first
    std::vector<Migration> known;
    std::string versions;
  } cases[] = {
      {"a version recorded beyond ours",
       "INSERT INTO _schema_migrations VALUES (7, 'from a later release', 0);"
       "CREATE TABLE later (x);",
       schema_migrations(), "database version 7; this version knows up to 6"},
      {"an older program opening today's file",
       "",
       {schema_migrations()[0], schema_migrations()[1]},
       "database version 7; this version knows up to 2"},
  };
  // The cases share one file and run in order: the second finds the version 7 record the first one
  // added, and opens it knowing only two migrations.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Changed with plain SQLite, not through the bridge, so the bridge under test sees the file as
    // another release would leave it.
    if (!c.sql.empty()) with_sqlite(file, c.sql);
    // Taken after the setup SQL, so any change the bridge then makes, to the main file or to a
    // side file, shows up in the comparison.
    const auto before = snapshot(config);
    const auto lines_before = migrate_lines().size();
    const std::string message =
        file.string() + " was saved by a newer version of Pimblet (" + c.versions +
        "). Pimblet left it untouched and cannot load or save settings, reminders and alarms "
        "until the newer version runs again.";

    auto b = bridge(config, c.known);
    // Three loads from two pages: each must fail with the same message and leave the URL unloaded.
    for (const char* view : {"companion", "settings", "companion"}) {
      auto loaded = b->load(CallContext{view}, kUrl);
      ASSERT_FALSE(loaded);
      EXPECT_EQ(loaded.error(), message);
      EXPECT_FALSE(b->is_loaded(CallContext{view}, kUrl));
    }
    EXPECT_EQ(snapshot(config), before);
    // One log line and one notice however often the pages retry.
    const auto lines = migrate_lines();
    ASSERT_EQ(lines.size(), lines_before + 1);
    // rfind(text, 0) == 0 is a prefix test: the line must start with this text, and whatever
    // follows "the " is not checked.
    EXPECT_EQ(lines.back().rfind("[pimblet_lib::migration][ERROR] [MIGRATE] companion.db has "
                                 "database version 7, newer than the ",
                                 0),
              0u)
        << lines.back();
    const auto notices = b->notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, message);
  }
}

TEST_F(SqlBridgeFilesTest, OwnOlderAndCarriedOverDatabasesAreMigratedWithTheirRows) {
  const std::string reminder =
      "INSERT INTO reminders (id, kind, title, message, interval_minutes, animation, "
      "next_trigger) VALUES ('stand', 'stand', 'Stand', 'Stand up', 60, 'happy', 17);";
  struct Case {
    std::string name;
    std::size_t steps;  // migrations the file already has
    bool carried;       // an earlier installation's file, with its own record of versions
  } cases[] = {
      {"ours at version 1, made before the application id", 1, false},
      {"ours at version 3, made before the application id", 3, false},
      {"carried over at version 1", 1, true},
      {"carried over at version 2", 2, true},
      {"carried over at version 3", 3, true},
      {"ours at version 4", 4, false},
      {"carried over at version 4", 4, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_.path() / ("case" + std::to_string(++n));
    const fs::path config = root / "config" / "com.pimblet.app";
    // The file gets the tables of the first steps versions plus one reminder row, written with
    // columns that version 1 already has.
    std::string sql = migration_sql(c.steps) + reminder;
    // A carried file gets an empty _earlier_migrations table and no _schema_migrations; an own
    // file gets our record listing versions 1 to steps.
    if (c.carried) {
      sql +=
          "CREATE TABLE _earlier_migrations (version INTEGER PRIMARY KEY, description TEXT, "
          "installed_on TEXT);";
    } else {
      sql +=
          "CREATE TABLE _schema_migrations (version INTEGER PRIMARY KEY, description TEXT NOT "
          "NULL, applied_at INTEGER NOT NULL);";
      for (std::size_t v = 1; v <= c.steps; ++v) {
        sql += "INSERT INTO _schema_migrations VALUES (" + std::to_string(v) + ", 'd', 0);";
      }
    }
    fs::path legacy;
    if (c.carried) {
      legacy = root / "config" / "com.pimbleto.app";
      with_sqlite(legacy / "companion.db", sql);
      // Copies the earlier installation's data into config; the assertion below checks that
      // companion.db arrived before the bridge opens it.
      pimblet::migration::carry_over_legacy_data({root / "data" / "com.pimblet.app", config});
      ASSERT_TRUE(fs::exists(config / "companion.db"));
    } else {
      with_sqlite(config / "companion.db", sql);
    }
    // The earlier folder is snapshotted only in carried cases, so it can be shown unchanged after
    // the migration.
    const auto legacy_before = c.carried ? snapshot(legacy) : decltype(snapshot(legacy)){};

    auto b = bridge(config);
    must(b->load(kUrl));
    EXPECT_EQ(applied_versions(*b), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rows(*b, "PRAGMA application_id"),
              Json::array({{{"application_id", kDatabaseApplicationId}}}));
    // The reminder written before migrating survives with the later columns filled in: avatar_id
    // null and natural_break_minutes 5 for kind stand.
    EXPECT_EQ(rows(*b, "SELECT id, avatar_id, natural_break_minutes FROM reminders"),
              Json::parse(R"([{"id": "stand", "avatar_id": null, "natural_break_minutes": 5}])"));
    // animation is the last column of alarms, which shows that version 4 was applied.
    EXPECT_EQ(rows(*b, "SELECT name FROM pragma_table_info('alarms')").back()["name"], "animation");
    if (c.carried) {
      // Versions the earlier installation applied are recorded under our descriptions.
      EXPECT_EQ(
          rows(*b, "SELECT description FROM _schema_migrations WHERE version = 1"),
          Json::parse(
              R"([{"description": "settings, reminders, characters and activity history"}])"));
      EXPECT_EQ(snapshot(legacy), legacy_before);
    }
    EXPECT_TRUE(b->notices().empty());
    // None of these files counts as unusable, so nothing may be moved aside.
    EXPECT_FALSE(fs::exists(config / ("companion.db.unusable-" + kStamp)));
  }
  // Earlier lines may exist, but the last one must not be an error.
  EXPECT_TRUE(migrate_lines().empty() ||
              migrate_lines().back().find("[ERROR]") == std::string::npos);
}

TEST_F(SqlBridgeFilesTest, EmptyFilesAreOursToCreate) {
  // Three ways a folder can hold nothing of anyone's: no file, a zero-length file, and an SQLite
  // file whose schema is empty after a table was created and then dropped.
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"no file", [](const fs::path&) {}},
      {"a zero-length file", [](const fs::path& f) { write_bytes(f, ""); }},
      {"a database without any table",
       [](const fs::path& f) { with_sqlite(f, "CREATE TABLE gone (x); DROP TABLE gone;"); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path config = dir_.path() / ("case" + std::to_string(++n));
    fs::create_directories(config);
    c.make(config / "companion.db");
    auto b = bridge(config);
    must(b->load(kUrl));
    EXPECT_EQ(applied_versions(*b), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rows(*b, "PRAGMA application_id"),
              Json::array({{{"application_id", kDatabaseApplicationId}}}));
    EXPECT_TRUE(b->notices().empty());
    auto names = snapshot(config);
    // No name in the folder may contain ".unusable-", so nothing was set aside.
    for (const auto& [name, _] : names) EXPECT_EQ(name.find(".unusable-"), std::string::npos);
  }
  // No case may write a single [MIGRATE] line.
  EXPECT_TRUE(migrate_lines().empty());
}

TEST_F(SqlBridgeFilesTest, SomethingThatIsNotAFileIsNeitherOpenedNorMoved) {
  const fs::path config = dir_.path() / "config";
  // A directory in place of companion.db.
  fs::create_directories(config / "companion.db");
  auto b = bridge(config);
  auto loaded = b->load(kUrl);
  ASSERT_FALSE(loaded);
  // The refusal names the file and the reason; the directory stays in place and no notice is
  // raised.
  EXPECT_EQ(loaded.error(), "could not open companion.db: it is not a regular file");
  EXPECT_TRUE(fs::is_directory(config / "companion.db"));
  EXPECT_TRUE(b->notices().empty());
}
