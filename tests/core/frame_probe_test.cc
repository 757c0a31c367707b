// Probing frames before a pack is used: the size of each one that decodes, the reason for
// each one that does not, decoded on a worker as the drawing decodes them.
#include "core/shell/frame_probe.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <fstream>

#include "core/shell/frame_cache.h"
#include "core/shell/permissions.h"
#include "loopback_http.h"
#include "test_dir.h"
#include "tests/core/test_support.h"

namespace pimblet::shell {
namespace {

namespace fs = std::filesystem;

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string chunk(std::string_view type, std::string_view data) {
  std::string body = std::string(type) + std::string(data);
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc32(body));
}

// A valid PNG header claiming 100000 x 100000 RGBA pixels, in a few dozen bytes.
std::string huge_png() {
  std::string ihdr = be32(100000) + be32(100000) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
         chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + chunk("IEND", "");
}

// A 64 px square of noise (so its pixel data is long enough to cut), as PNG bytes.
std::string noisy_png() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
  std::uint32_t seed = 7;
  for (int i = 0; i < 64 * 64; ++i) {
    seed = seed * 1664525u + 1013904223u;
    data[i] = 0xFF000000u | (seed >> 8);
  }
  cairo_surface_mark_dirty(s);
  std::string out;
  cairo_surface_write_to_png_stream(
      s,
      +[](void* closure, const unsigned char* bytes, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

class FrameProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(avatars / "cat");
    std::string png = noisy_png();
    std::ofstream(avatars / "cat" / "good.png", std::ios::binary) << png;
    std::ofstream(avatars / "cat" / "cut.png", std::ios::binary) << png.substr(0, png.size() / 2);
    std::ofstream(avatars / "cat" / "huge.png", std::ios::binary) << huge_png();
    std::ofstream(dir.path() / "outside.png", std::ios::binary) << png;
    register_frame_probe_command(table, {avatars});
    permissions = page_permissions(table.names());
  }

  std::string url(const fs::path& file) const { return "asset://localhost" + file.string(); }

  std::shared_ptr<testing::CapturedReply> probe(const Json& urls) {
    auto reply = std::make_shared<testing::CapturedReply>();
    dispatch(table, permissions, {"companion"}, "probe_frames", Json{{"urls", urls}}, reply);
    EXPECT_TRUE(testing::spin_until([&] { return reply->settled(); }));
    return reply;
  }

  pimblet::testing::TempDir dir;
  fs::path avatars = dir.path() / "avatars";
  CommandTable table;
  Permissions permissions;
};

TEST_F(FrameProbe, SaysWhichFramesDecodeAndHowLarge) {
  const std::string builtin = "pimblet://localhost/characters/ombrin/idle/001.png";
  auto reply =
      probe(Json::array({url(avatars / "cat" / "good.png"), builtin,
                         url(avatars / "cat" / "cut.png"), url(avatars / "cat" / "huge.png"),
                         url(dir.path() / "outside.png"), "file:///etc/hostname"}));
  ASSERT_TRUE(reply->value) << reply->error.value_or("");
  const Json& out = *reply->value;
  ASSERT_EQ(out.size(), 6u) << out.dump();

  EXPECT_EQ(out[0].dump(), Json({{"url", url(avatars / "cat" / "good.png")},
                                 {"ok", true},
                                 {"width", 64},
                                 {"height", 64},
                                 {"error", nullptr}})
                               .dump());
  EXPECT_EQ(out[1]["width"], 256) << out[1].dump();
  EXPECT_TRUE(out[1]["ok"].get<bool>());

  struct Refused {
    std::size_t index;
    const char* says;
  };
  for (auto [index, says] :
       {Refused{2, "the PNG file ends early"},
        Refused{3, "the image is 100000x100000 px; at most 8192 px"}, Refused{4, "outside"},
        Refused{5, "must begin with pimblet://localhost/ or asset://"}}) {
    const Json& entry = out[index];
    EXPECT_FALSE(entry["ok"].get<bool>()) << entry.dump();
    EXPECT_TRUE(entry["width"].is_null() && entry["height"].is_null()) << entry.dump();
    EXPECT_NE(entry["error"].get<std::string>().find(says), std::string::npos) << entry.dump();
  }
}

TEST_F(FrameProbe, TheDrawingDecoderRefusesTheSameImages) {
  std::string png = noisy_png();
  EXPECT_TRUE(decode_frame(png, 32, 32));
  auto cut = decode_frame(png.substr(0, png.size() - 20), 32, 32);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), "not a readable image (the PNG file ends early)");
  auto huge = decode_frame(huge_png(), 32, 32);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "the image is 100000x100000 px; at most 8192 px on a side can be drawn");
}

TEST_F(FrameProbe, RefusesALongListOrAnEntryThatIsNoString) {
  auto many = probe(Json(std::vector<std::string>(kMaxProbedFrames + 1, url(avatars / "a.png"))));
  EXPECT_EQ(many->error, "probe_frames takes at most 1024 URLs at once, got 1025");
  auto mixed = probe(Json::array({url(avatars / "cat" / "good.png"), 7}));
  EXPECT_EQ(mixed->error, "probe_frames: urls[1] must be a string");
}

}  // namespace
}  // namespace pimblet::shell
