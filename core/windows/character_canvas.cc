#include "core/windows/character_canvas.h"

#include <gtk/gtk.h>

#include <cmath>
#include <memory>

#include "core/app/identity.h"
#include "core/shell/draw_list.h"
#include "core/shell/frame_cache.h"
#include "core/shell/log.h"
#include "core/shell/startup_trace.h"
#include "core/shell/web_shell.h"

namespace pimblet::windows {

namespace {

constexpr const char* kCanvasKey = "pimblet-character-canvas";

struct Canvas {
  GtkWidget* widget = nullptr;
  std::vector<shell::CharacterDraw> characters;
  // What each entry drew last: it stands in while its next frame is still being read.
  std::vector<std::shared_ptr<const shell::FrameImage>> shown;
  std::unique_ptr<shell::FrameCache> frames;
};

std::vector<std::filesystem::path>& asset_roots() {
  static std::vector<std::filesystem::path> roots;
  return roots;
}

Canvas* canvas_of(GtkWindow* window) {
  return static_cast<Canvas*>(g_object_get_data(G_OBJECT(window), kCanvasKey));
}

void paint_character(cairo_t* cr, const shell::CharacterDraw& d, const shell::FrameImage& image) {
  cairo_save(cr);
  if (d.clip) {
    cairo_rectangle(cr, d.x, d.y, d.width, d.height);
    cairo_clip(cr);
  }
  // The shift and tilt turn the picture about the box's bottom centre; the flip is the
  // picture's own, inside that.
  cairo_translate(cr, d.x + d.width / 2 + d.offset * d.width, d.y + d.height);
  cairo_rotate(cr, d.tilt * G_PI / 180);
  cairo_translate(cr, -d.width / 2, -d.height);
  if (d.mirrored) {
    cairo_translate(cr, d.width, 0);
    cairo_scale(cr, -1, 1);
  }
  // The image has the box's size in device pixels: at an integer offset this is a copy.
  cairo_scale(cr, d.width / image.width, d.height / image.height);
  cairo_set_source_surface(cr, image.surface.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr, d.opacity);
  cairo_restore(cr);
}

// Before the window's children draw: nothing of an earlier paint may survive where this
// one draws nothing.
gboolean clear(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

// After the web view has drawn: it copies its whole surface in (bubble and transparent
// space alike), so the characters go in beneath what it drew, main character first so it
// stays above a partner.
gboolean paint(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* canvas = static_cast<Canvas*>(data);
  int scale = gtk_widget_get_scale_factor(widget);
  canvas->shown.resize(canvas->characters.size());
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
  for (std::size_t i = canvas->characters.size(); i-- > 0;) {
    const auto& d = canvas->characters[i];
    int w = std::max(1, static_cast<int>(std::lround(d.width * scale)));
    int h = std::max(1, static_cast<int>(std::lround(d.height * scale)));
    auto image = canvas->frames->get(d.frame, w, h);
    if (image) {
      canvas->shown[i] = image;
    } else if (canvas->frames->failed(d.frame)) {
      canvas->shown[i].reset();
    }
    if (canvas->shown[i]) {
      paint_character(cr, d, *canvas->shown[i]);
      shell::startup_trace::mark("first-frame-painted");
    }
  }
  cairo_restore(cr);
  return FALSE;
}

}  // namespace

void attach_character_canvas(GtkWindow* window) {
  auto* canvas = new Canvas;
  canvas->widget = GTK_WIDGET(window);
  shell::FrameCache::Hooks hooks;
  hooks.load = shell::FrameCache::background_loader(asset_roots());
  hooks.warn = [](const std::string& message) {
    log::warn(identity::kWindowsTarget, "[WINDOW] " + message);
  };
  hooks.ready = [widget = canvas->widget]() { gtk_widget_queue_draw(widget); };
  canvas->frames = std::make_unique<shell::FrameCache>(asset_roots(), std::move(hooks));
  g_object_set_data_full(
      G_OBJECT(window), kCanvasKey, canvas, +[](gpointer p) { delete static_cast<Canvas*>(p); });
  g_signal_connect(window, "draw", G_CALLBACK(clear), nullptr);
  g_signal_connect_after(window, "draw", G_CALLBACK(paint), canvas);
}

void register_drawing_commands(shell::CommandTable& table,
                               std::vector<std::filesystem::path> roots) {
  asset_roots() = std::move(roots);
  table.add("window|draw_characters", shell::draw_characters_args(),
            [](const shell::CallContext& ctx, const shell::Json& args) -> Result<shell::Json> {
              if (ctx.window_label != identity::kCompanionLabel) {
                return Result<shell::Json>::fail("Only the companion window draws characters");
              }
              GtkWindow* window = shell::find_window(ctx.window_label);
              Canvas* canvas = window ? canvas_of(window) : nullptr;
              if (canvas == nullptr)
                return Result<shell::Json>::fail("the companion window is gone");
              auto list = shell::parse_draw_list(args);
              if (!list) return Result<shell::Json>::fail(list.error());
              shell::startup_trace::mark("first-draw-list");
              canvas->characters = std::move(list.value());
              gtk_widget_queue_draw(canvas->widget);
              return Result<shell::Json>::ok(nullptr);
            });
}

}  // namespace pimblet::windows
