#include "core/shell/permissions.h"

namespace pimblet::shell {

Permissions page_permissions(const std::vector<std::string>& application_commands) {
  Permissions p;
  p.allowed = {
      // window reads
      "window|outer_position", "window|inner_position", "window|outer_size", "window|inner_size",
      "window|scale_factor", "window|is_visible", "window|is_focused", "window|is_minimized",
      "window|title",
      // window changes beyond the defaults
      "window|show", "window|hide", "window|unminimize", "window|set_focus", "window|set_focusable",
      "window|set_always_on_top", "window|set_ignore_cursor_events", "window|set_position",
      "window|set_size", "window|set_resizable", "window|draw_characters",
      // monitors and cursor
      "monitor|available", "monitor|primary", "monitor|cursor_position", "monitor|watch_cursor",
      "monitor|watch_fullscreen",
      // events
      "event|emit", "event|emit_to",
      // SQL bridge
      "sql|load", "sql|select", "sql|execute", "sql|batch", "sql|close", "sql|notices",
      // logging and autostart
      "log|log", "autostart|is_enabled", "autostart|enable", "autostart|disable"};
  for (const auto& name : application_commands) p.allowed.insert(name);
  return p;
}

}  // namespace pimblet::shell
