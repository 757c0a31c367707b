#pragma once
// Start-up timing marks for bench/startup.mjs. With PIMBLET_STARTUP_TRACE set the log
// takes debug lines, and each named mark is logged once as
// "[APP] startup mark <name> at <ms since the epoch>"; the page logs its own marks the
// same way, so one clock orders both. Unset, a mark costs one flag test.
#include <string_view>

namespace pimblet::shell::startup_trace {

// Reads the variable; call once before the log opens.
bool init_from_environment();
bool enabled();
void mark(std::string_view name);

}  // namespace pimblet::shell::startup_trace
