#pragma once
// Whether the desktop's Do Not Disturb is on, followed live. On GNOME it is the
// `show-banners` key of org.gnome.desktop.notifications (off = Do Not Disturb); elsewhere
// the notification server's `Inhibited` property, where the server offers one (KDE Plasma
// and others). Reminders wait while it is on.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace pimblet::activity {

struct DndWatchConfig {
  std::string bus_address;                       // empty: the session bus
  std::string current_desktop;                   // XDG_CURRENT_DESKTOP, read by the caller
  GSettingsBackend* settings_backend = nullptr;  // null: the user's own settings
};

class DndWatch;

// Starts watching; `on_change` runs on the main loop whenever the state flips. Without
// either source the state stays off and one line is logged.
std::unique_ptr<DndWatch> watch_do_not_disturb(const DndWatchConfig& config,
                                               std::function<void(bool)> on_change);
bool do_not_disturb(const DndWatch& watch);

// True when the GNOME key is the source for `current_desktop` (a colon-separated list).
bool desktop_is_gnome(const std::string& current_desktop);

class DndWatch {
 public:
  ~DndWatch();
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace pimblet::activity
