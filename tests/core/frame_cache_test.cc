#include "core/shell/frame_cache.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>

#include "test_dir.h"

namespace pimblet::shell {
namespace {

namespace fs = std::filesystem;

// A square PNG in one colour, written with cairo.
void write_png(const fs::path& file, int size, double r, double g, double b, double a = 1) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, r, g, b, a);
  cairo_paint(cr);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(s, file.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
}

uint32_t pixel(const FrameImage& image, int x, int y) {
  cairo_surface_flush(image.surface.get());
  const unsigned char* data = cairo_image_surface_get_data(image.surface.get());
  int stride = cairo_image_surface_get_stride(image.surface.get());
  return reinterpret_cast<const uint32_t*>(data + y * stride)[x];
}

std::string url_of(const fs::path& file) { return "asset://localhost" + file.string() + "?v=1"; }

class FrameCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    avatars = dir.path() / "avatars";
    fs::create_directories(avatars / "cat");
    write_png(avatars / "cat" / "idle.png", 16, 1, 0, 0);
    write_png(avatars / "cat" / "walk.png", 16, 0, 0, 1, 0.5);
    write_png(avatars / "cat" / "big.png", 32, 0, 1, 0);
    std::ofstream(avatars / "cat" / "corrupt.png") << "\x89PNG\r\n\x1a\n but no more";
    std::ofstream(avatars / "cat" / "notes.png") << "just some text";
    write_png(dir.path() / "outside.png", 16, 1, 1, 1);
    fs::create_symlink(dir.path() / "outside.png", avatars / "cat" / "link.png");
  }

  FrameCache::Hooks hooks(FrameCache::Loader loader) {
    FrameCache::Hooks h;
    h.load = std::move(loader);
    h.warn = [this](const std::string& m) { warnings.push_back(m); };
    h.ready = [this] { ++ready; };
    return h;
  }

  FrameCache::Loader direct() {
    return [roots = roots()](const FrameSource& s, int w, int h, FrameCache::Loaded done) {
      done(load_frame(s, roots, w, h));
    };
  }

  std::vector<fs::path> roots() const { return {avatars}; }

  testing::TempDir dir;
  fs::path avatars;
  std::vector<std::string> warnings;
  int ready = 0;
};

TEST_F(FrameCacheTest, DecodesOnceAtTheDrawnSize) {
  FrameCache cache(roots(), hooks(direct()));
  auto idle = cache.get(url_of(avatars / "cat" / "idle.png"), 8, 8);
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->width, 8);
  EXPECT_EQ(idle->source_width, 16);
  EXPECT_EQ(pixel(*idle, 3, 3), 0xFFFF0000u);
  // Premultiplied: half-transparent blue.
  auto walk = cache.get(url_of(avatars / "cat" / "walk.png"), 16, 16);
  ASSERT_TRUE(walk);
  EXPECT_EQ(pixel(*walk, 0, 0), 0x80000080u);
  // The same frame and size again is the same image; a new size is made once more.
  EXPECT_EQ(cache.get(url_of(avatars / "cat" / "idle.png"), 8, 8), idle);
  auto twice = cache.get(url_of(avatars / "cat" / "idle.png"), 16, 16);
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->width, 16);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(FrameCacheTest, DropsTheLeastRecentlyDrawnFramesBeyondItsLimit) {
  write_png(avatars / "cat" / "sit.png", 16, 0, 1, 1);
  const std::size_t limit = 2 * 16 * 16 * 4;  // room for two 16 px frames
  auto h = hooks(direct());
  h.limit_bytes = limit;
  FrameCache cache(roots(), std::move(h));
  const auto idle = url_of(avatars / "cat" / "idle.png");
  const auto walk = url_of(avatars / "cat" / "walk.png");
  const auto sit = url_of(avatars / "cat" / "sit.png");
  auto first = cache.get(idle, 16, 16);
  ASSERT_TRUE(cache.get(walk, 16, 16));
  ASSERT_TRUE(cache.get(idle, 16, 16));  // idle is now the more recent of the two
  ASSERT_TRUE(cache.get(sit, 16, 16));
  EXPECT_EQ(cache.bytes(), limit);
  EXPECT_EQ(cache.size(), 2u);
  // idle stayed; walk went and is decoded afresh when drawn again.
  EXPECT_EQ(cache.get(idle, 16, 16), first);
  ASSERT_TRUE(cache.get(walk, 16, 16));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_LE(cache.bytes(), limit);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(FrameCacheTest, LeavesOutWhatCannotBeDrawnWithOneWarningPerPack) {
  FrameCache cache(roots(), hooks(direct()));
  ASSERT_TRUE(cache.get(url_of(avatars / "cat" / "idle.png"), 16, 16));
  for (const char* name : {"big.png", "corrupt.png", "notes.png", "missing.png", "link.png"}) {
    std::string url = url_of(avatars / "cat" / name);
    EXPECT_FALSE(cache.get(url, 16, 16)) << name;
    EXPECT_TRUE(cache.failed(url)) << name;
    // Asked again (every paint asks), it stays refused without another word.
    EXPECT_FALSE(cache.get(url, 16, 16)) << name;
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find((avatars / "cat").string()), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("is 32x32 but the pack's frames are 16x16"), std::string::npos)
      << warnings[0];
  // The pack's good frames still draw.
  EXPECT_TRUE(cache.get(url_of(avatars / "cat" / "walk.png"), 16, 16));

  // Outside the avatar folders, and not a frame URL at all: refused, one warning each.
  EXPECT_FALSE(cache.get(url_of(dir.path() / "outside.png"), 16, 16));
  EXPECT_FALSE(cache.get("file:///etc/hostname", 16, 16));
  EXPECT_FALSE(cache.get("pimblet://localhost/characters/none/idle.png", 16, 16));
  EXPECT_EQ(warnings.size(), 4u);
}

TEST_F(FrameCacheTest, ReadsUserFilesOffTheMainLoopAndAsksForARepaint) {
  FrameCache cache(roots(), hooks(FrameCache::background_loader(roots())));
  std::string idle = url_of(avatars / "cat" / "idle.png");
  std::string corrupt = url_of(avatars / "cat" / "corrupt.png");
  EXPECT_FALSE(cache.get(idle, 16, 16));  // not read yet
  EXPECT_FALSE(cache.get(corrupt, 16, 16));
  EXPECT_FALSE(cache.failed(corrupt));
  for (int i = 0; i < 500 && (ready == 0 || !cache.failed(corrupt)); ++i) {
    g_main_context_iteration(nullptr, TRUE);
  }
  EXPECT_EQ(ready, 1);
  EXPECT_TRUE(cache.get(idle, 16, 16));
  EXPECT_TRUE(cache.failed(corrupt));
  EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace pimblet::shell
