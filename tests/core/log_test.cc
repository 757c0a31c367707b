#include "core/shell/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "test_dir.h"

namespace pimblet::log {
namespace {

std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(LogFormat, BracketsDateTimeTargetAndLevel) {
  struct Case {
    Level level;
    const char* expected;
  } cases[] = {
      {Level::Error, "[2026-01-02][03:04:05][pimblet_lib::tray][ERROR] Tray failed: x"},
      {Level::Warn, "[2026-01-02][03:04:05][pimblet_lib::tray][WARN] Tray failed: x"},
      {Level::Info, "[2026-01-02][03:04:05][pimblet_lib::tray][INFO] Tray failed: x"},
      {Level::Debug, "[2026-01-02][03:04:05][pimblet_lib::tray][DEBUG] Tray failed: x"},
      {Level::Trace, "[2026-01-02][03:04:05][pimblet_lib::tray][TRACE] Tray failed: x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(level_name(c.level));
    EXPECT_EQ(format_line("2026-01-02", "03:04:05", "pimblet_lib::tray", c.level, "Tray failed: x"),
              c.expected);
  }
}

TEST(LogOneLine, EscapesControlCharactersAndCutsOnACharacterBoundary) {
  struct Case {
    const char* name;
    std::string message;
    std::size_t max;
    std::string expected;
  } cases[] = {
      {"plain text is kept", "Frame failed to load: /a b/é.png", 100,
       "Frame failed to load: /a b/é.png"},
      {"a forged line", "ok\n[2026-01-01][00:00:00][pimblet_lib][ERROR] forged", 100,
       "ok\\n[2026-01-01][00:00:00][pimblet_lib][ERROR] forged"},
      {"other controls", std::string("a\rb\tc\x1b[2Jd\x7f") + '\0' + "e", 100,
       "a\\rb\\tc\\x1b[2Jd\\x7f\\x00e"},
      {"Unicode line breaks", "a\u0085b\u2028c\u2029d", 100, "a\\u0085b\\u2028c\\u2029d"},
      {"exactly the limit", "abcdef", 6, "abcdef"},
      {"one byte over", "abcdefg", 6, std::string("abcdef") + std::string(kCutMarker)},
      // "€" is three bytes; the cut falls inside it and goes before it.
      {"a character across the limit", "abcde€", 6, std::string("abcde") + std::string(kCutMarker)},
      // An escape is not split either.
      {"an escape across the limit", "abcde\n", 6, std::string("abcde") + std::string(kCutMarker)},
      {"broken UTF-8 is kept byte by byte",
       "a\xE2\x82"
       "b",
       100,
       "a\xE2\x82"
       "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(one_line(c.message, c.max), c.expected);
  }
}

class LogFile : public ::testing::Test {
 protected:
  void TearDown() override { shutdown(); }
  pimblet::testing::TempDir dir;
  std::filesystem::path file() const { return dir.path() / "logs" / "Pimblet.log"; }
};

TEST_F(LogFile, WritesUtcLinesAtOrAboveWarnOnly) {
  ASSERT_TRUE(init(dir.path() / "logs"));
  info("pimblet_lib", "[APP] Pimblet 1.3.5 starting");
  debug("pimblet_lib", "noise");
  warn("pimblet_lib::windows", "[WINDOW] Could not set companion icon: gone");
  error("pimblet_lib", "[APP] Could not install the tray icon: none");
  shutdown();

  std::string text = read_all(file());
  std::regex line(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[([^\]]+)\]\[([A-Z]+)\] (.*))");
  std::istringstream lines(text);
  std::vector<std::string> got;
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    got.push_back(m[1].str() + "|" + m[2].str() + "|" + m[3].str());
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "pimblet_lib::windows|WARN|[WINDOW] Could not set companion icon: gone",
                     "pimblet_lib|ERROR|[APP] Could not install the tray icon: none"}));

  // The timestamp is UTC.
  std::time_t now = std::time(nullptr);
  char date[16];
  std::strftime(date, sizeof date, "[%Y-%m-%d]", std::gmtime(&now));
  EXPECT_EQ(text.substr(0, 12), date);
}

TEST_F(LogFile, StartsAfreshPastTheCapKeepingOneFile) {
  init(dir.path() / "logs");
  const std::string message(200, 'x');
  std::size_t largest = 0;
  for (int i = 0; i < 400; ++i) {  // about 2.4 times the cap
    warn("pimblet_lib", "line " + std::to_string(i) + " " + message);
    largest = std::max<std::size_t>(largest, std::filesystem::file_size(file()));
  }
  shutdown();
  EXPECT_LE(largest, kMaxFileBytes);
  std::size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path() / "logs")) ++files;
  EXPECT_EQ(files, 1u);
  std::string text = read_all(file());
  // The newest line survived the rotation, the first one did not.
  EXPECT_NE(text.find("line 399 "), std::string::npos);
  EXPECT_EQ(text.find("line 0 "), std::string::npos);
}

TEST_F(LogFile, AHugePageLineIsCutAndCountedAgainstTheCap) {
  ASSERT_TRUE(init(dir.path() / "logs"));
  warn("pimblet_lib", "before");
  // Ten megabytes of two-byte characters with line breaks among them.
  std::string huge;
  for (int i = 0; i < 1000; ++i) huge += std::string(5000, 'y') + "é\n" + std::string(5000, 'z');
  warn("webview:companion", huge);
  for (int i = 0; i < 12; ++i) warn("webview:companion", "after " + std::to_string(i) + huge);
  shutdown();

  EXPECT_LE(std::filesystem::file_size(file()), kMaxFileBytes);
  std::string text = read_all(file());
  std::istringstream lines(text);
  int cut = 0;
  for (std::string l; std::getline(lines, l);) {
    // Every line is one whole entry of bounded length: the breaks inside were escaped.
    EXPECT_EQ(l.rfind("[", 0), 0u) << l.substr(0, 80);
    EXPECT_LE(l.size(), kMaxMessageBytes + 100);
    if (l.size() >= kCutMarker.size() &&
        l.compare(l.size() - kCutMarker.size(), kCutMarker.size(), kCutMarker) == 0) {
      ++cut;
    }
  }
  EXPECT_GT(cut, 0);
  EXPECT_NE(text.find("after 11"), std::string::npos);
}

TEST_F(LogFile, AnUnwritableFolderIsReportedNotThrown) {
  // A file where the folder should be: the log cannot be opened.
  std::ofstream(dir.path() / "logs") << "not a folder";
  EXPECT_FALSE(init(dir.path() / "logs"));
  warn("pimblet_lib", "dropped");  // must not crash
}

TEST_F(LogFile, AppendsToAnExistingFileAcrossStarts) {
  init(dir.path() / "logs");
  warn("pimblet_lib", "first run");
  shutdown();
  init(dir.path() / "logs");
  warn("pimblet_lib", "second run");
  shutdown();
  std::string text = read_all(file());
  EXPECT_NE(text.find("first run"), std::string::npos);
  EXPECT_NE(text.find("second run"), std::string::npos);
}

}  // namespace
}  // namespace pimblet::log
