/*
 * Records named start-up marks with wall-clock times when tracing is switched on from the
 * environment. Each name is kept once, and marks are held until debug logging is on.
 */
#include "core/shell/startup_trace.h"

#include <glib.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/shell/log.h"

namespace pimblet::shell::startup_trace {

namespace {

bool g_enabled = false;

}  // namespace

bool init_from_environment() {
  const char* value = g_getenv("PIMBLET_STARTUP_TRACE");
  // An empty value or "0" leaves tracing off; any other value, such as "1", turns it on.
  g_enabled = value != nullptr && *value != '\0' && std::string_view(value) != "0";
  return g_enabled;
}

bool enabled() { return g_enabled; }

void mark(std::string_view name) {
  if (!g_enabled) return;
  // Marks come from the main loop only. Those made before the log opens wait for it.
  static std::set<std::string, std::less<>> seen;
  static std::vector<std::pair<std::string, double>> waiting;
  if (seen.contains(name)) return;
  seen.emplace(name);
  // g_get_real_time gives microseconds, so dividing by 1000 yields milliseconds with a fraction,
  // printed to one decimal.
  waiting.emplace_back(name, static_cast<double>(g_get_real_time()) / 1000.0);
  if (!log::enabled(log::Level::Debug)) return;
  for (const auto& [what, at] : waiting) {
    char when[32];
    std::snprintf(when, sizeof when, "%.1f", at);
    log::debug("pimblet_lib", "[APP] startup mark " + what + " at " + when);
  }
  waiting.clear();
}

}  // namespace pimblet::shell::startup_trace
