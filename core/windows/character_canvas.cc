#include "core/windows/character_canvas.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/app/identity.h"
#include "core/shell/bubble_layout.h"
#include "core/shell/draw_list.h"
#include "core/shell/frame_cache.h"
#include "core/shell/frame_probe.h"
#include "core/shell/input_shape.h"
#include "core/shell/log.h"
#include "core/shell/startup_trace.h"
#include "core/shell/web_shell.h"
#include "core/windows/bubble_accessible.h"

namespace pimblet::windows {

namespace {

constexpr const char* kCanvasKey = "pimblet-character-canvas";

// A list laid out for a bigger window must wait for it, or the window would show it at
// the wrong place for a frame; past this, the window manager has refused and it shows anyway.
constexpr gint64 kSizeWaitUs = 300'000;

struct Canvas {
  GtkWidget* widget = nullptr;
  shell::DrawRequest drawn;                   // what paints show
  std::optional<shell::DrawRequest> waiting;  // sent for a size the window has not reached yet
  gint64 waiting_since = 0;
  // What each entry drew last: it stands in while its next frame is still being read.
  std::vector<std::shared_ptr<const shell::FrameImage>> shown;
  std::unique_ptr<shell::FrameCache> frames;
  // Where the shown bubble's buttons are, while it has any; and the one held down.
  std::optional<shell::BubbleLayout> buttons;
  std::string pressed;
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

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

// The bubble's look: a white card at the bottom of its area, padded, with a faint border
// and a soft shadow; below it three dots trailing down to the speaker's head; under the
// text, when it has actions, a row of small buttons.
constexpr struct {
  double size, below;  // diameter; the lower edge's distance below the body
} kDots[] = {{10, 14}, {7, 26}, {5, 36}};
constexpr double kButtonRadius = 6, kButtonFontPx = 12;

void set_border_colour(cairo_t* cr) {
  cairo_set_source_rgba(cr, 22 / 255.0, 33 / 255.0, 43 / 255.0, 0.18);
}

void set_text_colour(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0x16 / 255.0, 0x21 / 255.0, 0x2b / 255.0);
}

PangoFontDescription* ui_font(GtkWidget* widget, double px) {
  gchar* name = nullptr;
  g_object_get(gtk_widget_get_settings(widget), "gtk-font-name", &name, nullptr);
  PangoFontDescription* font = pango_font_description_from_string(name ? name : "Sans");
  g_free(name);
  pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
  return font;
}

struct PangoLayoutUnref {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, PangoLayoutUnref>;

LayoutPtr text_layout(GtkWidget* widget, const std::string& text, double px) {
  LayoutPtr layout(gtk_widget_create_pango_layout(widget, text.c_str()));
  PangoFontDescription* font = ui_font(widget, px);
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  return layout;
}

// The bubble's text as it wraps (at most three lines), its buttons' labels, and where
// everything goes. Measured with the widget's own Pango context, by the paint and for the
// input shape alike.
struct MeasuredBubble {
  LayoutPtr text;
  std::vector<LayoutPtr> labels;
  shell::BubbleLayout layout;
};

MeasuredBubble measure_bubble(GtkWidget* widget, const shell::BubbleDraw& b) {
  MeasuredBubble m;
  m.text = text_layout(widget, b.text, shell::kBubbleFontPx);
  pango_layout_set_width(m.text.get(), static_cast<int>(shell::bubble_text_width(b) * PANGO_SCALE));
  pango_layout_set_wrap(m.text.get(), PANGO_WRAP_WORD_CHAR);
  pango_layout_set_ellipsize(m.text.get(), PANGO_ELLIPSIZE_END);
  pango_layout_set_height(m.text.get(), -3);
  std::vector<double> widths;
  for (const auto& action : b.actions) {
    m.labels.push_back(text_layout(widget, action.label, kButtonFontPx));
    PangoRectangle logical;
    pango_layout_get_pixel_extents(m.labels.back().get(), nullptr, &logical);
    widths.push_back(logical.width);
  }
  m.layout = shell::layout_bubble(b, pango_layout_get_line_count(m.text.get()), widths);
  return m;
}

void paint_button(cairo_t* cr, const shell::BoxF& box, PangoLayout* label, bool pressed) {
  constexpr double kBorder = shell::kBubbleBorder;
  rounded_rect(cr, box.x, box.y, box.width, box.height, kButtonRadius);
  if (pressed) {
    cairo_set_source_rgb(cr, 0xd3 / 255.0, 0xdc / 255.0, 0xe6 / 255.0);
  } else {
    cairo_set_source_rgb(cr, 0xee / 255.0, 0xf2 / 255.0, 0xf6 / 255.0);
  }
  cairo_fill(cr);
  rounded_rect(cr, box.x + kBorder / 2, box.y + kBorder / 2, box.width - kBorder,
               box.height - kBorder, kButtonRadius - kBorder / 2);
  cairo_set_line_width(cr, kBorder);
  set_border_colour(cr);
  cairo_stroke(cr);
  // A label wider than its button (a squeezed row) is cut at the button's edge.
  PangoRectangle logical;
  pango_layout_get_pixel_extents(label, nullptr, &logical);
  cairo_save(cr);
  cairo_rectangle(cr, box.x, box.y, box.width, box.height);
  cairo_clip(cr);
  set_text_colour(cr);
  cairo_move_to(cr, box.x + (box.width - logical.width) / 2 - logical.x,
                box.y + (box.height - logical.height) / 2 - logical.y);
  pango_cairo_show_layout(cr, label);
  cairo_restore(cr);
}

void paint_bubble(cairo_t* cr, GtkWidget* widget, const shell::BubbleDraw& b,
                  const std::string& pressed) {
  MeasuredBubble m = measure_bubble(widget, b);
  const shell::BoxF& body = m.layout.body;
  constexpr double kBorder = shell::kBubbleBorder, kRadius = shell::kBubbleRadius;

  // The shadow (4 px down, blurred over some 14 px): translucent rounded rects growing
  // outward, denser near the card.
  constexpr int kSteps = 8;
  for (int i = 0; i < kSteps; ++i) {
    double grow = -7 + 2 * i;
    rounded_rect(cr, body.x - grow, body.y + 4 - grow, body.width + 2 * grow,
                 body.height + 2 * grow, kRadius + std::max(0.0, grow));
    cairo_set_source_rgba(cr, 0, 0, 0, 0.2 / kSteps);
    cairo_fill(cr);
  }
  rounded_rect(cr, body.x, body.y, body.width, body.height, kRadius);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  rounded_rect(cr, body.x + kBorder / 2, body.y + kBorder / 2, body.width - kBorder,
               body.height - kBorder, kRadius - kBorder / 2);
  cairo_set_line_width(cr, kBorder);
  set_border_colour(cr);
  cairo_stroke(cr);

  const double body_bottom = body.y + body.height;
  for (const auto& dot : kDots) {
    double r = dot.size / 2;
    double cy = body_bottom + dot.below - r;
    cairo_new_path(cr);
    cairo_arc(cr, b.tail_x, cy, r, 0, 2 * G_PI);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_arc(cr, b.tail_x, cy, r - kBorder / 2, 0, 2 * G_PI);
    set_border_colour(cr);
    cairo_stroke(cr);
  }

  // Each line at its own 1.35 em slot, text centred in it as the page's line box did.
  set_text_colour(cr);
  const double slot = m.layout.line_slot;
  PangoLayoutIter* iter = pango_layout_get_iter(m.text.get());
  int line_no = 0;
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    PangoRectangle logical;
    pango_layout_line_get_pixel_extents(line, nullptr, &logical);
    double top = m.layout.text_top + line_no * slot + (slot - logical.height) / 2;
    cairo_move_to(cr, b.x + kBorder + shell::kBubblePadX + logical.x, top - logical.y);
    pango_cairo_show_layout_line(cr, line);
    ++line_no;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);

  for (std::size_t i = 0; i < m.layout.buttons.size() && i < m.labels.size(); ++i) {
    paint_button(cr, m.layout.buttons[i], m.labels[i].get(), b.actions[i].id == pressed);
  }
}

// The input shape of a list that has become the one shown: the hitbox, and the buttons
// of its bubble, which are remembered for the pointer.
void take_input_shape(Canvas* canvas) {
  canvas->buttons.reset();
  std::vector<shell::HitboxDraw> buttons;
  if (canvas->drawn.bubble && !canvas->drawn.bubble->actions.empty()) {
    canvas->buttons = measure_bubble(canvas->widget, *canvas->drawn.bubble).layout;
    for (const auto& box : canvas->buttons->buttons) {
      buttons.push_back({box.x, box.y, box.width, box.height});
    }
  }
  if (canvas->drawn.hitbox_given || !buttons.empty()) {
    shell::set_input_hitbox(GTK_WINDOW(canvas->widget), canvas->drawn.hitbox, std::move(buttons));
  }
}

bool fits(const shell::DrawRequest& list, GtkWidget* widget) {
  return !list.window_width || (*list.window_width == gtk_widget_get_allocated_width(widget) &&
                                *list.window_height == gtk_widget_get_allocated_height(widget));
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

// After anything the window's children drew: the characters and the bubble go in beneath
// it, main character first so it stays above a partner.
gboolean paint(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* canvas = static_cast<Canvas*>(data);
  if (canvas->waiting && (fits(*canvas->waiting, widget) ||
                          g_get_monotonic_time() - canvas->waiting_since >= kSizeWaitUs)) {
    canvas->drawn = std::move(*canvas->waiting);
    canvas->waiting.reset();
    // The pointer finds the character (and the bubble's buttons) where this list puts them.
    take_input_shape(canvas);
  }
  // The window has left the size the shown list was made for: nothing, rather than the
  // characters at the wrong place, until the new list's size is reached.
  if (!fits(canvas->drawn, widget)) return FALSE;
  int scale = gtk_widget_get_scale_factor(widget);
  const auto& characters = canvas->drawn.characters;
  canvas->shown.resize(characters.size());
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
  // Beneath the page but above the characters: drawn whole in a group, then put in under.
  if (canvas->drawn.bubble) {
    cairo_push_group(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    paint_bubble(cr, widget, *canvas->drawn.bubble, canvas->pressed);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
    cairo_paint(cr);
  }
  for (std::size_t i = characters.size(); i-- > 0;) {
    const auto& d = characters[i];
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

std::optional<std::string> bubble_action_at(GtkWindow* window, double x, double y) {
  Canvas* canvas = window ? canvas_of(window) : nullptr;
  if (canvas == nullptr || !canvas->buttons || !canvas->drawn.bubble) return std::nullopt;
  return shell::action_at(*canvas->drawn.bubble, *canvas->buttons, x, y);
}

void show_bubble_action_pressed(GtkWindow* window, const std::string& id) {
  Canvas* canvas = window ? canvas_of(window) : nullptr;
  if (canvas == nullptr || canvas->pressed == id) return;
  canvas->pressed = id;
  gtk_widget_queue_draw(canvas->widget);
}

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
  asset_roots() = roots;
  shell::register_frame_probe_command(table, std::move(roots));
  table.add("window|draw_characters", shell::draw_characters_args(),
            [](const shell::CallContext& ctx, const shell::Json& args) -> Result<shell::Json> {
              if (ctx.window_label != identity::kCompanionLabel) {
                return Result<shell::Json>::fail("Only the companion window draws characters");
              }
              GtkWindow* window = shell::find_window(ctx.window_label);
              Canvas* canvas = window ? canvas_of(window) : nullptr;
              if (canvas == nullptr)
                return Result<shell::Json>::fail("the companion window is gone");
              auto list = shell::parse_draw_request(args);
              if (!list) return Result<shell::Json>::fail(list.error());
              shell::startup_trace::mark("first-draw-list");
              set_accessible_bubble_actions(window, list.value().bubble
                                                        ? list.value().bubble->actions
                                                        : std::vector<shell::BubbleAction>{});
              set_accessible_bubble_text(window,
                                         list.value().bubble ? list.value().bubble->text : "");
              if (!canvas->waiting) canvas->waiting_since = g_get_monotonic_time();
              canvas->waiting = std::move(list.value());
              if (!fits(*canvas->waiting, canvas->widget)) {
                // Shown at the latest when the wait runs out, should no resize come.
                g_timeout_add_full(
                    G_PRIORITY_DEFAULT, kSizeWaitUs / 1000 + 1,
                    +[](gpointer w) -> gboolean {
                      gtk_widget_queue_draw(GTK_WIDGET(w));
                      return G_SOURCE_REMOVE;
                    },
                    g_object_ref(canvas->widget), g_object_unref);
              }
              gtk_widget_queue_draw(canvas->widget);
              return Result<shell::Json>::ok(nullptr);
            });
}

}  // namespace pimblet::windows
