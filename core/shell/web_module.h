#pragma once
// The web engine lives in a module of its own (pimblet-web.so, linked against WebKitGTK),
// loaded when the first web view is wanted. The companion alone never maps WebKit: its
// libraries and the ones they pull in (speech synthesis, image codecs) weigh tens of MB in
// every process that loads them. The module calls back into the executable, which exports
// its symbols for it; both sides are built from one tree, so C++ types cross as they are.
#include <gtk/gtk.h>

#include <string>

namespace pimblet::shell {

struct ShellConfig;
struct ViewOptions;

struct WebModule {
  // Set up with the shell's configuration, which outlives the module. With automation on
  // the web context is made at once: WebDriver can only reach one that is already there.
  void (*init)(const ShellConfig* config);
  // A web view for `label` loading `page` from the app scheme (see create_page_view).
  GtkWidget* (*create_page_view)(const std::string& label, const std::string& page,
                                 const ViewOptions& options);
  // Delivers an event to the page in `view`, if it still shows one of ours.
  void (*deliver_event)(GtkWidget* view, const std::string& event, const std::string& payload);
  // The window of `label` is gone: its half-sent messages go with it.
  void (*forget_window)(const std::string& label);
  // No web view is left: the web context goes, and WebKit's processes with it.
  void (*release_context)();
};

inline constexpr const char* kWebModuleFile = "pimblet-web.so";
inline constexpr const char* kWebModuleEntry = "pimblet_web_module";

}  // namespace pimblet::shell

extern "C" {
// The module's one entry point.
const pimblet::shell::WebModule* pimblet_web_module();
}
