/*
 * Turns frame URLs into decoded, scaled cairo surfaces and keeps them in a cache bounded by bytes.
 * get resolves a URL to a FrameSource, records its pack and has start hand the source to the
 * hooks' loader. The loader's callback reaches finish, which drops answers for a size no longer
 * wanted, checks the file's size against the first frame stored for the same pack, and then either
 * stores the image or refuses the entry for good. set_image keeps bytes_ equal to the pixel bytes
 * held, trim evicts the least recently asked-for images, and alive_ turns callbacks that arrive
 * after the cache is gone into no-ops.
 */
#include "core/shell/frame_cache.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstring>
#include <optional>

#include "core/shell/app_bundle.h"
#include "core/shell/asset_scope.h"

namespace pimblet::shell {

namespace {

// The cairo surface is destroyed when the last shared_ptr copy goes.
std::shared_ptr<cairo_surface_t> own(cairo_surface_t* surface) {
  return {surface, cairo_surface_destroy};
}

// GdkPixbuf keeps straight alpha in RGBA byte order; cairo wants premultiplied native
// 32-bit ARGB.
std::shared_ptr<cairo_surface_t> to_surface(GdkPixbuf* pixbuf) {
  int w = gdk_pixbuf_get_width(pixbuf);
  int h = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  int in_stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* in = gdk_pixbuf_read_pixels(pixbuf);
  // Creation can fail, for example for lack of memory; the nullptr returned then becomes
  // decode_frame's out-of-memory message.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  // Cairo must be flushed before its pixel data is written directly.
  cairo_surface_flush(surface);
  unsigned char* out = cairo_image_surface_get_data(surface);
  int out_stride = cairo_image_surface_get_stride(surface);
  // Each side is addressed by its own stride, since either may pad its rows.
  for (int y = 0; y < h; ++y) {
    const guchar* src = in + static_cast<std::size_t>(y) * in_stride;
    auto* dst = reinterpret_cast<uint32_t*>(out + static_cast<std::size_t>(y) * out_stride);
    for (int x = 0; x < w; ++x, src += channels) {
      // An image without alpha counts as opaque, and then premultiply gives back each channel
      // unchanged: (200*255+127)/255 = 200.
      uint32_t a = alpha ? src[3] : 255;
      // Rounds to nearest: c=200, a=128 gives (25600+127)/255 = 100.
      auto premultiply = [a](uint32_t c) { return (c * a + 127) / 255; };
      // One native 32-bit word per pixel: alpha in the top byte, then red, green and blue from
      // src[0..2]; src moves by 3 or 4 bytes per pixel depending on channels.
      dst[x] = (a << 24) | (premultiply(src[0]) << 16) | (premultiply(src[1]) << 8) |
               premultiply(src[2]);
    }
  }
  // Tells cairo its data changed behind its back.
  cairo_surface_mark_dirty(surface);
  return own(surface);
}

// For messages, such as "640x480".
std::string size_text(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace

namespace {

// GdkPixbuf hands out what a PNG file holds so far: a file cut short decodes to a picture
// with its lower part blank. A complete PNG ends with its IEND chunk.
bool png_ends_early(std::string_view bytes) {
  constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  // Data that is not a PNG is never judged here, so other formats pass.
  if (bytes.substr(0, kSignature.size()) != kSignature) return false;
  std::size_t at = kSignature.size();
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes plus its
  // length; the first IHDR of length 13 moves at from 8 to 33.
  while (bytes.size() - at >= 12) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    // Big-endian length, held in 64 bits so adding 12 to it cannot wrap.
    std::uint64_t length =
        (std::uint64_t{byte(0)} << 24) | (byte(1) << 16) | (byte(2) << 8) | std::uint64_t{byte(3)};
    // A chunk claiming more data than the file still holds means the file was cut.
    if (length > bytes.size() - at - 12) return true;
    if (bytes.substr(at + 4, 4) == "IEND") return false;
    at += 12 + length;
  }
  // The bytes ran out, or fewer than 12 were left, before an IEND chunk was seen.
  return true;
}

// Filled by on_size_prepared from the image's header during the write.
struct SizeCheck {
  int width = 0, height = 0;
  bool too_large = false;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  check->width = width;
  check->height = height;
  // Either side over the limit refuses the image, whatever the other side is.
  if (width > kMaxFrameSide || height > kMaxFrameSide) {
    check->too_large = true;
    // A zero size makes the image module stop before it allocates the pixels.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

// The whole image, decoded at its own size; a new reference.
Result<GdkPixbuf*> decode_pixbuf(std::string_view bytes) {
  using Out = Result<GdkPixbuf*>;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  SizeCheck check;
  // Connected before the first write, so the header's size reaches check.
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
  GError* error = nullptr;
  bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                         bytes.size(), &error) != FALSE;
  // Closing is needed even after a failed write; its own error then says nothing new.
  bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr) != FALSE;
  // The loader's pixbuf belongs to the loader; the extra reference keeps it past the loader's
  // unref below.
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) g_object_ref(pixbuf);
  // Copied before the error is freed.
  std::string why = error ? error->message : "no image in the file";
  if (error) g_error_free(error);
  g_object_unref(loader);
  // Checked first, so an oversized image gets the size message rather than whatever the halted
  // decode reported.
  if (check.too_large) {
    if (pixbuf) g_object_unref(pixbuf);
    return Out::fail("the image is " + size_text(check.width, check.height) + " px; at most " +
                     std::to_string(kMaxFrameSide) + " px on a side can be drawn");
  }
  // Checked even when a pixbuf came back, since a truncated PNG still decodes to a partial
  // picture.
  if (png_ends_early(bytes)) {
    if (pixbuf) g_object_unref(pixbuf);
    return Out::fail("not a readable image (the PNG file ends early)");
  }
  if (pixbuf == nullptr) return Out::fail("not a readable image (" + why + ")");
  return Out::ok(pixbuf);
}

}  // namespace

// A 300x400 file asked for at 600x800 is scaled once to a 600x800 surface, while source_width and
// source_height keep 300x400 for the pack check.
Result<FrameImage> decode_frame(std::string_view bytes, int pixel_width, int pixel_height) {
  using Out = Result<FrameImage>;
  // A zero or negative size is refused before any decoding.
  if (pixel_width < 1 || pixel_height < 1) return Out::fail("nothing to draw at size 0");
  auto decoded = decode_pixbuf(bytes);
  if (!decoded) return Out::fail(decoded.error());
  GdkPixbuf* pixbuf = decoded.value();
  FrameImage image;
  image.source_width = gdk_pixbuf_get_width(pixbuf);
  image.source_height = gdk_pixbuf_get_height(pixbuf);
  GdkPixbuf* scaled = nullptr;
  if (image.source_width != pixel_width || image.source_height != pixel_height) {
    // Once per frame and size, so the best filter is affordable.
    scaled = gdk_pixbuf_scale_simple(pixbuf, pixel_width, pixel_height, GDK_INTERP_HYPER);
  }
  // When the sizes already match, the decoded pixbuf is converted as it is.
  image.surface = to_surface(scaled ? scaled : pixbuf);
  if (scaled) g_object_unref(scaled);
  g_object_unref(pixbuf);
  if (!image.surface)
    return Out::fail("out of memory for a " + size_text(pixel_width, pixel_height) + " frame");
  image.width = pixel_width;
  image.height = pixel_height;
  return Out::ok(std::move(image));
}

// Goes through decode_pixbuf, so the side limit and the truncated-PNG check apply here as they do
// for drawing.
Result<ImageSize> probe_image(std::string_view bytes) {
  auto decoded = decode_pixbuf(bytes);
  if (!decoded) return Result<ImageSize>::fail(decoded.error());
  ImageSize size{gdk_pixbuf_get_width(decoded.value()), gdk_pixbuf_get_height(decoded.value())};
  g_object_unref(decoded.value());
  return Result<ImageSize>::ok(size);
}

namespace {

// The frame's file: from the bundle in memory, or from the avatar folders on disk.
Result<std::string> read_frame_bytes(const FrameSource& source,
                                     const std::vector<std::filesystem::path>& roots) {
  // Bundle bytes are copied into the string before the GBytes reference is dropped.
  if (source.origin == FrameOrigin::App) {
    GBytes* bytes = lookup_app_file(source.path);
    if (bytes == nullptr) return Result<std::string>::fail("no such file in the application");
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string out(data, size);
    g_bytes_unref(bytes);
    return Result<std::string>::ok(std::move(out));
  }
  AssetBytes file = read_asset(source.path, roots);
  // Only status 200 counts as read; any other status fails with the asset scope's message or a
  // plain one.
  if (file.status != 200) {
    return Result<std::string>::fail(file.error.empty() ? "cannot be read" : file.error);
  }
  return Result<std::string>::ok(std::move(file.bytes));
}

}  // namespace

Result<FrameImage> load_frame(const FrameSource& source,
                              const std::vector<std::filesystem::path>& roots, int pixel_width,
                              int pixel_height) {
  auto bytes = read_frame_bytes(source, roots);
  if (!bytes) return Result<FrameImage>::fail(bytes.error());
  return decode_frame(bytes.value(), pixel_width, pixel_height);
}

Result<ImageSize> probe_frame(const FrameSource& source,
                              const std::vector<std::filesystem::path>& roots) {
  auto bytes = read_frame_bytes(source, roots);
  if (!bytes) return Result<ImageSize>::fail(bytes.error());
  return probe_image(bytes.value());
}

// --- the cache ------------------------------------------------------------------------

FrameCache::FrameCache(std::vector<std::filesystem::path> roots, Hooks hooks)
    : roots_(std::move(roots)), hooks_(std::move(hooks)) {}

namespace {

// Carries the inputs to the worker thread and the result back; result stays empty if the worker
// never filled it.
struct BackgroundLoad {
  FrameSource source;
  std::vector<std::filesystem::path> roots;
  int width, height;
  FrameCache::Loaded done;
  std::optional<Result<FrameImage>> result;
};

}  // namespace

FrameCache::Loader FrameCache::background_loader(std::vector<std::filesystem::path> roots) {
  return [roots = std::move(roots)](const FrameSource& source, int w, int h, Loaded done) {
    // Here done runs before the loader returns, so finish sees loading_now_ still set and does not
    // call the ready hook.
    if (source.origin == FrameOrigin::App) {
      // The bundle is in memory: nothing to wait for.
      done(load_frame(source, roots, w, h));
      return;
    }
    // Owned through a raw pointer until the completion callback wraps it in a unique_ptr; the task
    // data gets no destroy function, so the task never frees it.
    auto* job = new BackgroundLoad{source, roots, w, h, std::move(done), std::nullopt};
    GTask* task = g_task_new(
        nullptr, nullptr,
        +[](GObject*, GAsyncResult*, gpointer data) {
          // Back on the main loop.
          std::unique_ptr<BackgroundLoad> job(static_cast<BackgroundLoad*>(data));
          job->done(job->result ? std::move(*job->result)
                                : Result<FrameImage>::fail("the frame was not loaded"));
        },
        job);
    g_task_set_task_data(task, job, nullptr);
    g_task_run_in_thread(
        task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
          auto* job = static_cast<BackgroundLoad*>(data);
          job->result = load_frame(job->source, job->roots, job->width, job->height);
          // The boolean only marks completion; the frame travels back in job->result.
          g_task_return_boolean(t, TRUE);
        });
    // Drops this function's reference only; the task is kept alive while it runs in the thread.
    g_object_unref(task);
  };
}

std::shared_ptr<const FrameImage> FrameCache::get(const std::string& url, int pixel_width,
                                                  int pixel_height) {
  auto [it, added] = entries_.try_emplace(url);
  Entry& entry = it->second;
  // Every call stamps the entry with a rising counter, which trim uses as least-recently-asked-for
  // order.
  entry.used = ++uses_;
  if (added) {
    auto source = resolve_frame_url(url, roots_);
    if (!source) {
      entry.pack = url.substr(0, url.rfind('/'));
      refuse(entry, source.error());
      return nullptr;
    }
    entry.pack = source.value().pack;
    start(url, entry, source.value(), pixel_width, pixel_height);
  } else if (!entry.failed && entry.want_width == 0 &&
             (!entry.image || entry.image->width != pixel_width ||
              entry.image->height != pixel_height)) {
    auto source = resolve_frame_url(url, roots_);
    // Resolution failing here just skips the reload.
    if (source) start(url, entry, source.value(), pixel_width, pixel_height);
  }
  if (entry.failed) return nullptr;
  // May be the frame at an older size, nullptr while the first load is pending, or a bundle frame
  // stored synchronously during start.
  return entry.image;
}

bool FrameCache::failed(const std::string& url) const {
  auto it = entries_.find(url);
  return it != entries_.end() && it->second.failed;
}

void FrameCache::start(const std::string& url, Entry& entry, const FrameSource& source, int w,
                       int h) {
  // Set before calling the loader, so a synchronous callback's finish finds the size it expects.
  entry.want_width = w;
  entry.want_height = h;
  // The callback holds only a weak reference; once the cache and alive_ are gone, it returns
  // without touching this.
  std::weak_ptr<bool> alive = alive_;
  loading_now_ = true;
  hooks_.load(source, w, h, [this, alive, url, w, h](Result<FrameImage> result) {
    if (alive.expired()) return;
    finish(url, w, h, std::move(result));
  });
  loading_now_ = false;
}

void FrameCache::finish(const std::string& url, int w, int h, Result<FrameImage> result) {
  auto it = entries_.find(url);
  if (it == entries_.end()) return;
  Entry& entry = it->second;
  // Also discards an answer for an entry that was refused meanwhile, since its wanted size is then
  // 0.
  if (entry.want_width != w || entry.want_height != h) return;  // a newer size is on its way
  entry.want_width = entry.want_height = 0;
  if (!result) {
    refuse(entry, "frame " + url + " " + result.error());
    return;
  }
  FrameImage& image = result.value();
  // The first frame stored for a pack fixes the pack's file size: after a 512x512 frame, a 512x500
  // one is refused as "is 512x500 but the pack's frames are 512x512".
  auto [known, first] =
      pack_sizes_.try_emplace(entry.pack, PackSize{image.source_width, image.source_height});
  if (!first &&
      (known->second.width != image.source_width || known->second.height != image.source_height)) {
    refuse(entry, "frame " + url + " is " + size_text(image.source_width, image.source_height) +
                      " but the pack's frames are " +
                      size_text(known->second.width, known->second.height));
    return;
  }
  set_image(entry, std::make_shared<const FrameImage>(std::move(image)));
  // The frame just stored is kept out of eviction, so it can be drawn at least once.
  trim(url);
  // A frame loaded while it is being asked for is drawn by that very paint.
  if (!loading_now_ && hooks_.ready) hooks_.ready();
}

void FrameCache::refuse(Entry& entry, const std::string& why) {
  // Sticky: get never restarts a refused entry, and it returns nullptr from then on.
  entry.failed = true;
  entry.want_width = entry.want_height = 0;
  set_image(entry, nullptr);
  // The set makes the warning once per pack, however many of its frames fail.
  if (warned_packs_.insert(entry.pack).second && hooks_.warn) {
    hooks_.warn("Some frames of " + entry.pack + " cannot be drawn and are left out: " + why);
  }
}

void FrameCache::set_image(Entry& entry, std::shared_ptr<const FrameImage> image) {
  auto bytes_of = [](const FrameImage* i) {
    // Counts width*height*4 without stride padding; a 256x256 frame counts 262144 bytes.
    return i ? static_cast<std::size_t>(i->width) * static_cast<std::size_t>(i->height) * 4 : 0;
  };
  bytes_ -= bytes_of(entry.image.get());
  bytes_ += bytes_of(image.get());
  entry.image = std::move(image);
}

void FrameCache::trim(const std::string& keep) {
  // Each pass scans all entries for the oldest droppable image.
  while (bytes_ > hooks_.limit_bytes) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      // Frames on their way and refused ones hold no pixels worth dropping.
      if (it->first == keep || !it->second.image || it->second.want_width != 0) continue;
      if (oldest == entries_.end() || it->second.used < oldest->second.used) oldest = it;
    }
    // Nothing left to drop, for example when the kept frame alone exceeds the limit.
    if (oldest == entries_.end()) return;
    set_image(oldest->second, nullptr);
    // Evicted entries are erased entirely, so the next get resolves and loads afresh; refused
    // entries hold no image and stay, keeping their failure known.
    entries_.erase(oldest);
  }
}

}  // namespace pimblet::shell
