#pragma once
// Our thin web-view shell: a registry of windows by label, events delivered to every page
// and to the companion's script host, and web views from the web engine module (one web
// context with the app scheme for the embedded pages and the asset scheme for user avatar
// files, each view wired to the command channel; see web_module.h).
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/shell/command_table.h"
#include "core/shell/move_watch.h"

namespace pimblet::shell {

inline constexpr const char* kAppOrigin = "pimblet://localhost";
// connect-src: the settings page reads an avatar's thumbnail to offer it as a download.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' asset: asset://localhost data: blob:; "
    "connect-src 'self' asset://localhost; style-src 'self' 'unsafe-inline'";

struct ShellConfig {
  bool automation = false;  // test-only: lets WebKitWebDriver drive the views
  std::vector<std::filesystem::path> asset_roots;
  const CommandTable* commands = nullptr;
  const Permissions* permissions = nullptr;
  // Answers WebDriver's request for a browsing context (automation only).
  std::function<GtkWidget*()> automation_view;
};

struct ViewOptions {
  bool transparent = false;
  bool autoplay = false;  // reminder sounds play without a user gesture
};

void init_web_shell(ShellConfig config);

// A web view for `label` loading `page` (e.g. "index.html") from the app scheme. When its
// web process dies the page is loaded again, a few times a minute at most. Null, with the
// reason in `error`, when the web engine cannot be loaded.
GtkWidget* create_page_view(const std::string& label, const std::string& page,
                            const ViewOptions& options, std::string* error);

// Windows are looked up by label; an entry disappears when its window is destroyed.
void register_window(const std::string& label, GtkWindow* window, GtkWidget* view);
GtkWindow* find_window(const std::string& label);
GtkWidget* find_view(const std::string& label);

// Sends `window:moved` {x, y} (physical, outer position) to the page of `label` whenever
// its window turns up somewhere it was not asked to go.
void report_foreign_moves(const std::string& label);
// Records where a page asked its window to go (physical pixels, as the window can stand).
void note_move_request(GtkWindow* window, WindowPoint physical);

// Delivers an event to every live page, or only to the window `target`.
void emit_event(const std::string& event, const Json& payload,
                const std::optional<std::string>& target = std::nullopt);

// The decoded PNG of the window icon, or the reason it could not be read.
GdkPixbuf* load_window_icon(std::string* error);

}  // namespace pimblet::shell
