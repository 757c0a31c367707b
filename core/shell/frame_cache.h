#pragma once
// Decoded character frames for the core's drawing, ready to paint at the size they are
// drawn in device pixels. Built-in frames come from the page bundle (in memory); user
// frames from the avatar folders through the asset scope, read and decoded off the main
// loop. A frame that cannot be drawn (missing, not an image, outside the scope, or a
// size unlike the rest of its pack) is never drawn, and each pack is warned about once.
#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/shell/draw_list.h"
#include "core/shell/result.h"

namespace pimblet::shell {

// Larger images are refused from their header, before any pixel memory is taken: a
// 100000 px square PNG of a few hundred bytes would otherwise ask for 40 GB.
inline constexpr int kMaxFrameSide = 8192;

struct FrameImage {
  std::shared_ptr<cairo_surface_t> surface;  // ARGB32, premultiplied
  int width = 0, height = 0;                 // of the surface, in device pixels
  int source_width = 0, source_height = 0;   // of the file
};

struct ImageSize {
  int width = 0, height = 0;
};

// Decodes an image file (any format GdkPixbuf reads) and scales it once to
// pixel_width x pixel_height. Refuses images over kMaxFrameSide on a side and PNG files
// that end before their last chunk.
Result<FrameImage> decode_frame(std::string_view bytes, int pixel_width, int pixel_height);

// Decodes the whole image as decode_frame does, and only says how large it is.
Result<ImageSize> probe_image(std::string_view bytes);

// Reads the frame's bytes (bundle lookup or asset scope) and decodes it. Blocks on the
// disk for user files.
Result<FrameImage> load_frame(const FrameSource& source,
                              const std::vector<std::filesystem::path>& roots, int pixel_width,
                              int pixel_height);

// Reads the frame's bytes as load_frame does and checks that they decode.
Result<ImageSize> probe_frame(const FrameSource& source,
                              const std::vector<std::filesystem::path>& roots);

class FrameCache {
 public:
  using Loaded = std::function<void(Result<FrameImage>)>;
  // Loads one frame and calls `done` on the main loop, at once or later.
  using Loader =
      std::function<void(const FrameSource&, int pixel_width, int pixel_height, Loaded done)>;

  struct Hooks {
    Loader load;
    std::function<void(const std::string&)> warn;
    // A frame finished loading and can be drawn now.
    std::function<void()> ready;
    // Decoded frames beyond this many bytes are dropped, least recently drawn first (a whole
    // pack at scale 2 would otherwise stay in memory for good); they are decoded again when
    // next drawn, which costs well under a millisecond for a built-in frame.
    std::size_t limit_bytes = std::size_t{16} << 20;
  };

  FrameCache(std::vector<std::filesystem::path> roots, Hooks hooks);

  // The loader the program uses: bundle frames at once, user files on a worker thread.
  static Loader background_loader(std::vector<std::filesystem::path> roots);

  // The frame at that size when it is decoded. While a new size is being made the frame
  // at its previous size stands in. Starts a load the first time; nullptr while nothing
  // is ready or when the frame cannot be drawn.
  std::shared_ptr<const FrameImage> get(const std::string& url, int pixel_width, int pixel_height);

  bool failed(const std::string& url) const;
  std::size_t size() const { return entries_.size(); }
  // Bytes of decoded frames held.
  std::size_t bytes() const { return bytes_; }

 private:
  struct Entry {
    std::string pack;
    std::shared_ptr<const FrameImage> image;
    int want_width = 0, want_height = 0;  // the size being loaded, 0 when none
    bool failed = false;
    std::uint64_t used = 0;  // when it was last asked for
  };
  struct PackSize {
    int width, height;
  };

  void start(const std::string& url, Entry& entry, const FrameSource& source, int w, int h);
  void finish(const std::string& url, int w, int h, Result<FrameImage> result);
  void refuse(Entry& entry, const std::string& why);
  void set_image(Entry& entry, std::shared_ptr<const FrameImage> image);
  void trim(const std::string& keep);

  std::vector<std::filesystem::path> roots_;
  Hooks hooks_;
  std::map<std::string, Entry> entries_;
  std::map<std::string, PackSize> pack_sizes_;
  std::set<std::string> warned_packs_;
  bool loading_now_ = false;
  std::uint64_t uses_ = 0;
  std::size_t bytes_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pimblet::shell
