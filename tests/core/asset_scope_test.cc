#include "core/shell/asset_scope.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "test_dir.h"

namespace pimblet::shell {
namespace {

namespace fs = std::filesystem;

class AssetScope : public ::testing::Test {
 protected:
  void SetUp() override {
    data = dir.path() / "com.pimblet.app";
    fs::create_directories(data / "avatars" / "user-a");
    fs::create_directories(data / "avatar-poses" / "ombrin");
    write(data / "avatars" / "user-a" / "idle.png", "PNGDATA");
    write(data / "avatar-poses" / "ombrin" / "sit-01.png", "POSE");
    write(data / "ai-secrets.json", "{\"secret\":1}");
    write(dir.path() / "outside.txt", "OUTSIDE");
    fs::create_symlink(dir.path() / "outside.txt", data / "avatars" / "user-a" / "link.png");
    fs::create_symlink(data / "ai-secrets.json", data / "avatars" / "secrets.png");
    fs::create_directory_symlink(dir.path(), data / "avatars" / "escape");
    roots = {data / "avatars", data / "avatar-poses"};
  }

  static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

  std::string read_served(const std::string& encoded) {
    AssetFile f = open_asset(encoded, roots);
    if (f.status != 200) return "status " + std::to_string(f.status);
    std::string out(static_cast<size_t>(f.size), '\0');
    EXPECT_EQ(read(f.fd, out.data(), out.size()), static_cast<ssize_t>(out.size()));
    close(f.fd);
    return out;
  }

  pimblet::testing::TempDir dir;
  fs::path data;
  std::vector<fs::path> roots;
};

TEST_F(AssetScope, ServesRegularFilesInsideEitherRoot) {
  EXPECT_EQ(read_served((data / "avatars/user-a/idle.png").string()), "PNGDATA");
  EXPECT_EQ(read_served((data / "avatar-poses/ombrin/sit-01.png").string()), "POSE");
  // Percent-encoded ordinary characters decode normally.
  std::string encoded = (data / "avatars/user-a/").string() + "%69dle.png";
  EXPECT_EQ(read_served(encoded), "PNGDATA");
}

TEST_F(AssetScope, RefusesEverythingOutsideTheScope) {
  const std::string avatars = (data / "avatars").string();
  // `outside`: refused for where it is, not for what the file is.
  struct Case {
    std::string path;
    int status;
    bool outside;
  } cases[] = {
      {avatars + "/../ai-secrets.json", 403, true},  // literal traversal
      {avatars + "/user-a/%2E%2E/%2E%2E/ai-secrets.json", 403,
       true},                                              // encoded dots decode to ".."
      {avatars + "%2F..%2F..%2Foutside.txt", 403, true},   // encoded slash
      {avatars + "/user-a%5C..%5Cidle.png", 403, true},    // encoded backslash
      {avatars + "/user-a/idle.png%00.txt", 403, true},    // encoded NUL
      {avatars + "/user-a/idle.png%zz", 403, true},        // malformed escape
      {avatars + "/user-a/link.png", 403, true},           // symlink leading out
      {avatars + "/secrets.png", 403, true},               // symlink to a sibling file
      {avatars + "/escape/outside.txt", 403, true},        // symlinked folder out
      {(data / "ai-secrets.json").string(), 403, true},    // beside the roots
      {(dir.path() / "outside.txt").string(), 403, true},  // elsewhere entirely
      {avatars + "x/file.png", 403, true},                 // a root's name as a prefix
      {avatars, 403, true},                                // the root itself
      {avatars + "/user-a", 403, false},                   // a folder
      {avatars + "/user-a//idle.png", 403, true},          // empty segment
      {"relative/idle.png", 403, true},
      {avatars + "/user-a/missing.png", 404, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    AssetFile f = open_asset(c.path, roots);
    EXPECT_EQ(f.status, c.status) << f.error;
    EXPECT_EQ(f.outside, c.outside) << f.error;
    EXPECT_EQ(f.fd, -1);
  }
}

TEST_F(AssetScope, ReadsWholeFilesAndRefusesTheRest) {
  std::string frame(300000, '\x89');
  write(data / "avatars" / "user-a" / "walk-01.png", frame);
  AssetBytes ok = read_asset((data / "avatars/user-a/walk-01.png").string(), roots);
  EXPECT_EQ(ok.status, 200) << ok.error;
  EXPECT_EQ(ok.bytes, frame);
  AssetBytes refused = read_asset((data / "ai-secrets.json").string(), roots);
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(refused.bytes.empty());
}

TEST_F(AssetScope, AFifoNamedLikeAFrameIsRefusedWithoutWaitingForAWriter) {
  fs::path fifo = data / "avatars" / "user-a" / "idle-02.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::promise<AssetFile> opened;
  auto result = opened.get_future();
  std::thread opener([&] { opened.set_value(open_asset(fifo.string(), roots)); });
  if (result.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
    // Stuck in open(): a writer releases it so the suite ends, and the test fails.
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    opener.join();
    if (writer >= 0) close(writer);
    FAIL() << "opening a FIFO in the avatars folder waited for a writer";
  }
  opener.join();
  AssetFile f = result.get();
  EXPECT_EQ(f.status, 403);
  EXPECT_EQ(f.error, "not a regular file");
  EXPECT_FALSE(f.outside);
  EXPECT_EQ(f.fd, -1);
}

TEST(AssetDecode, RefusesEncodedSeparatorsAndNul) {
  EXPECT_EQ(decode_asset_path("/a%20b/c%2dd"), "/a b/c-d");
  for (const char* bad : {"/a%2Fb", "/a%2fb", "/a%5cb", "/a%00", "/a%2", "/a%g0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(decode_asset_path(bad).has_value());
  }
}

}  // namespace
}  // namespace pimblet::shell
