#include "core/commands/url_launcher.h"

#include <glib.h>

namespace pimblet::commands {

Result<pid_t> launch_url(const std::string& launcher, const std::string& url) {
  gchar* argv[] = {const_cast<gchar*>(launcher.c_str()), const_cast<gchar*>(url.c_str()), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                        G_SPAWN_CHILD_INHERITS_STDIN);
  if (!g_spawn_async(nullptr, argv, nullptr, flags, nullptr, nullptr, &pid, &error)) {
    std::string message = error ? error->message : "the launcher could not be started";
    if (error) g_error_free(error);
    return Result<pid_t>::fail(message);
  }
  g_child_watch_add(
      pid, +[](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return Result<pid_t>::ok(pid);
}

}  // namespace pimblet::commands
