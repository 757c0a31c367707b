#include "core/migration/carry_over.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/shell/log.h"

namespace fs = std::filesystem;
using pimblet::migration::carry_over_legacy_data;
using pimblet::migration::CarryOverPaths;

namespace {

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every regular file under `root`, relative path → contents.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    auto rel = fs::relative(entry.path(), root).string();
    out[rel] = entry.is_regular_file() ? read_bytes(entry.path()) : "<dir>";
  }
  return out;
}

// Temporary XDG_CONFIG_HOME and XDG_DATA_HOME, with the log file opened at Info inside.
class CarryOverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "pimblet-carry-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    pimblet::log::init(root_ / "logs", pimblet::log::Level::Info);
  }
  void TearDown() override {
    pimblet::log::shutdown();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path config_home() const { return root_ / "config"; }
  fs::path data_home() const { return root_ / "data"; }
  fs::path app_data() const { return data_home() / "com.pimblet.app"; }
  fs::path database_dir() const { return config_home() / "com.pimblet.app"; }
  fs::path legacy_db_dir(const std::string& id) const { return config_home() / id; }
  fs::path legacy_data_dir(const std::string& id) const { return data_home() / id; }
  fs::path marker() const { return app_data() / ".migrated"; }
  CarryOverPaths paths() const { return {app_data(), database_dir()}; }

  std::vector<std::string> log_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(read_bytes(root_ / "logs" / "Pimblet.log"));
    for (std::string line; std::getline(in, line);) {
      // Drop the "[date][time]" prefix; the rest is fixed text.
      auto third = line.find("][", line.find("][") + 2);
      lines.push_back(third == std::string::npos ? line : line.substr(third + 1));
    }
    return lines;
  }

  fs::path root_;
};

}  // namespace

TEST_F(CarryOverTest, FreshInstallWritesTheMarkerAndNeverLooksAgain) {
  carry_over_legacy_data(paths());
  EXPECT_TRUE(fs::is_regular_file(marker()));
  EXPECT_EQ(fs::file_size(marker()), 0u);
  EXPECT_FALSE(fs::exists(database_dir()));
  EXPECT_TRUE(log_lines().empty());

  // A legacy database appearing later is ignored: the marker ends the carry-over for good.
  write_bytes(legacy_db_dir("com.pimbleto.app") / "companion.db", "late");
  carry_over_legacy_data(paths());
  EXPECT_FALSE(fs::exists(database_dir() / "companion.db"));
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(CarryOverTest, MissingDataDirectoryIsLoggedAndNothingIsDone) {
  write_bytes(legacy_db_dir("com.pimbleto.app") / "companion.db", "db");
  carry_over_legacy_data({std::nullopt, database_dir()});
  EXPECT_FALSE(fs::exists(database_dir()));
  EXPECT_FALSE(fs::exists(app_data()));
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "[pimblet_lib::migration][WARN] [MIGRATE] No app data directory; "
                             "skipping legacy carry-over"}));
}

TEST_F(CarryOverTest, CarriesTheFilesPresentAndCountsThem) {
  struct Case {
    std::vector<std::string> files;
  } cases[] = {
      {{"companion.db"}},
      {{"companion.db", "companion.db-wal"}},
      {{"companion.db", "companion.db-wal", "companion.db-shm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.size());
    TearDown();
    SetUp();
    const fs::path legacy = legacy_db_dir("com.pimblett.app");
    for (const auto& name : c.files) write_bytes(legacy / name, "bytes of " + name);
    const auto legacy_before = snapshot(legacy);

    carry_over_legacy_data(paths());

    for (const auto& name : {"companion.db", "companion.db-wal", "companion.db-shm"}) {
      SCOPED_TRACE(name);
      bool carried = std::find(c.files.begin(), c.files.end(), name) != c.files.end();
      ASSERT_EQ(fs::exists(database_dir() / name), carried);
      if (carried) EXPECT_EQ(read_bytes(database_dir() / name), "bytes of " + std::string(name));
    }
    EXPECT_EQ(snapshot(database_dir()).size(), c.files.size());  // no staging leftovers
    EXPECT_EQ(snapshot(legacy), legacy_before);
    EXPECT_TRUE(fs::exists(marker()));
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{"[pimblet_lib::migration][INFO] [MIGRATE] Carried " +
                                        std::to_string(c.files.size()) + " file(s) over from " +
                                        legacy.string()}));
  }
}

TEST_F(CarryOverTest, OnlyTheFirstLegacyIdentifierHoldingADatabaseIsUsed) {
  // The first identifier exists but has no database, so it does not count.
  write_bytes(legacy_data_dir("com.pimbleto.app") / "avatars" / "a.png", "first");
  write_bytes(legacy_db_dir("com.pimblett.app") / "companion.db", "second");
  write_bytes(legacy_data_dir("com.pimblett.app") / "avatars" / "b.png", "second avatar");
  write_bytes(legacy_db_dir("com.didudurorizerore.app") / "companion.db", "third");
  write_bytes(legacy_db_dir("com.didudurorizerore.app") / "companion.db-wal", "third wal");

  carry_over_legacy_data(paths());

  EXPECT_EQ(read_bytes(database_dir() / "companion.db"), "second");
  EXPECT_FALSE(fs::exists(database_dir() / "companion.db-wal"));
  EXPECT_EQ(snapshot(app_data() / "avatars"),
            (std::map<std::string, std::string>{{"b.png", "second avatar"}}));
}

TEST_F(CarryOverTest, ExistingDatabaseIsLeftAloneAndTheMarkerWritten) {
  write_bytes(database_dir() / "companion.db", "current");
  write_bytes(legacy_db_dir("com.pimbleto.app") / "companion.db", "legacy");
  write_bytes(legacy_data_dir("com.pimbleto.app") / "avatars" / "a.png", "legacy avatar");

  carry_over_legacy_data(paths());

  EXPECT_EQ(read_bytes(database_dir() / "companion.db"), "current");
  EXPECT_FALSE(fs::exists(app_data() / "avatars"));
  EXPECT_TRUE(fs::exists(marker()));
  EXPECT_EQ(log_lines(),
            (std::vector<std::string>{"[pimblet_lib::migration][INFO] [MIGRATE] A database already "
                                      "exists; leaving the legacy one alone"}));
}

TEST_F(CarryOverTest, FailedCopyLeavesNoDatabaseFileAndNoMarker) {
  const fs::path legacy = legacy_db_dir("com.pimbleto.app");
  write_bytes(legacy / "companion.db", "legacy db");
  // A folder where the file should be: reading it as a file fails.
  fs::create_directories(legacy / "companion.db-wal");
  write_bytes(legacy_data_dir("com.pimbleto.app") / "avatars" / "a.png", "avatar");
  // Stale copies from an earlier interrupted attempt must go too.
  write_bytes(database_dir() / "companion.db-shm", "stale");
  const auto legacy_before = snapshot(legacy);

  carry_over_legacy_data(paths());

  EXPECT_TRUE(snapshot(database_dir()).empty());
  EXPECT_FALSE(fs::exists(marker()));
  EXPECT_FALSE(fs::exists(app_data() / "avatars"));
  EXPECT_EQ(snapshot(legacy), legacy_before);
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[pimblet_lib::migration][ERROR] [MIGRATE] Could not copy "
                           "companion.db-wal: ",
                           0),
            0u)
      << lines[0];

  // Once the legacy folder is readable, the next start completes the carry-over.
  fs::remove(legacy / "companion.db-wal");
  carry_over_legacy_data(paths());
  EXPECT_EQ(read_bytes(database_dir() / "companion.db"), "legacy db");
  EXPECT_TRUE(fs::exists(marker()));
}

TEST_F(CarryOverTest, UncreatableDatabaseDirectoryLeavesNoMarker) {
  write_bytes(legacy_db_dir("com.pimbleto.app") / "companion.db", "legacy db");
  // database_dir's parent exists, but database_dir itself is blocked by a file.
  write_bytes(database_dir(), "in the way");
  carry_over_legacy_data(paths());
  EXPECT_FALSE(fs::exists(marker()));
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[pimblet_lib::migration][ERROR] [MIGRATE] Could not create " +
                               database_dir().string() + ": ",
                           0),
            0u)
      << lines[0];
}

TEST_F(CarryOverTest, AvatarsAreCopiedRecursivelyIntoTheDataDirectory) {
  const std::string id = "com.didudurorizerore.app";
  write_bytes(legacy_db_dir(id) / "companion.db", "db");
  const fs::path avatars = legacy_data_dir(id) / "avatars";
  write_bytes(avatars / "index.json", "[]");
  write_bytes(avatars / "fox" / "still.png", "fox still");
  write_bytes(avatars / "fox" / "poses" / "wave.png", "fox wave");
  fs::create_directories(avatars / "empty");
  // An avatar already present under the same name is replaced; others are kept.
  write_bytes(app_data() / "avatars" / "index.json", "old");
  write_bytes(app_data() / "avatars" / "mine.png", "mine");
  const auto legacy_before = snapshot(legacy_data_dir(id));

  carry_over_legacy_data(paths());

  EXPECT_EQ(snapshot(app_data() / "avatars"), (std::map<std::string, std::string>{
                                                  {"empty", "<dir>"},
                                                  {"fox", "<dir>"},
                                                  {"fox/poses", "<dir>"},
                                                  {"fox/poses/wave.png", "fox wave"},
                                                  {"fox/still.png", "fox still"},
                                                  {"index.json", "[]"},
                                                  {"mine.png", "mine"},
                                              }));
  EXPECT_EQ(snapshot(legacy_data_dir(id)), legacy_before);
  EXPECT_TRUE(fs::exists(marker()));
  // Avatar files are not part of the count.
  EXPECT_EQ(log_lines().back(),
            "[pimblet_lib::migration][INFO] [MIGRATE] Carried 1 file(s) "
            "over from " +
                legacy_db_dir(id).string());
}
