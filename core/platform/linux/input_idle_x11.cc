#include "core/platform/linux/input_idle_x11.h"

#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>

namespace pimblet::platform {

namespace {

// Asked once per process: the server's extensions do not change while we are connected.
struct ScreenSaverProbe {
  bool checked = false;
  XScreenSaverInfo* info = nullptr;  // null when the extension is missing
};

ScreenSaverProbe& probe() {
  static ScreenSaverProbe p;
  return p;
}

}  // namespace

std::optional<std::uint64_t> x11_input_idle_ms() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  auto& p = probe();
  if (!p.checked) {
    p.checked = true;
    int event_base = 0;
    int error_base = 0;
    if (XScreenSaverQueryExtension(xdisplay, &event_base, &error_base)) {
      p.info = XScreenSaverAllocInfo();
    }
  }
  if (p.info == nullptr) return std::nullopt;
  gdk_x11_display_error_trap_push(display);
  int ok = XScreenSaverQueryInfo(xdisplay, DefaultRootWindow(xdisplay), p.info);
  if (gdk_x11_display_error_trap_pop(display) != 0 || ok == 0) return std::nullopt;
  return static_cast<std::uint64_t>(p.info->idle);
}

}  // namespace pimblet::platform
