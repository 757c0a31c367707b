// The login entry: what it starts, and that enabling and disabling leave the folder tidy.
#include "core/shell/autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "test_dir.h"
#include "tests/core/test_support.h"

namespace pimblet::shell {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) { return testing::read_file(file); }

TEST(Autostart, TheEntryStartsTheRunningExecutableEvenAfterAnUpgradeReplacedIt) {
  struct Case {
    std::string link_target;
    std::string executable;
  };
  for (const auto& c : std::vector<Case>{
           {"/usr/bin/pimblet", "/usr/bin/pimblet"},
           {"/usr/bin/pimblet (deleted)", "/usr/bin/pimblet"},
           {"/home/me/my (deleted) build/pimblet", "/home/me/my (deleted) build/pimblet"},
       }) {
    EXPECT_EQ(executable_from_proc_link(c.link_target), fs::path(c.executable)) << c.link_target;
  }
}

TEST(Autostart, EnableWritesAQuotedEntryAndDisableRemovesIt) {
  pimblet::testing::TempDir dir;
  AutostartEntry entry{dir.path() / "autostart" / "pimblet.desktop",
                       "/opt/my apps/pimblet \"1\"/pimblet"};
  ASSERT_TRUE(autostart_is_enabled(entry).value() == false);
  ASSERT_TRUE(autostart_enable(entry));
  EXPECT_TRUE(autostart_is_enabled(entry).value());
  std::string text = read(entry.file);
  EXPECT_NE(text.find("\nExec=\"/opt/my apps/pimblet \\\\\"1\\\\\"/pimblet\"\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\nIcon=com.pimblet.app\n"), std::string::npos) << text;
  EXPECT_EQ(std::distance(fs::directory_iterator(entry.file.parent_path()), {}), 1)
      << "no staging file is left beside the entry";
  ASSERT_TRUE(autostart_disable(entry));
  EXPECT_FALSE(autostart_is_enabled(entry).value());
}

}  // namespace
}  // namespace pimblet::shell
