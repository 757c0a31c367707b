#pragma once
// Hears logind say the machine has woken from suspend, so the companion can catch up at
// once instead of waiting for its next timer. Display-free: GIO and D-Bus only.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace pimblet::shell {

inline constexpr const char* kLogindName = "org.freedesktop.login1";
inline constexpr const char* kLogindPath = "/org/freedesktop/login1";
inline constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
inline constexpr const char* kPrepareForSleep = "PrepareForSleep";

// True for the parameters of a PrepareForSleep that announces the wake-up: `(false)`.
// `(true)` (going to sleep) and anything of another shape are not.
bool is_resume_signal(GVariant* parameters);

class SleepWatch;

// Connects in the background (start-up never waits for the bus) and calls `on_resumed`
// on the main context after each resume. An empty `address` means the system bus (GIO
// honours DBUS_SYSTEM_BUS_ADDRESS). Without a bus it logs one info line and does
// nothing more. Dropping the handle stops listening.
std::shared_ptr<SleepWatch> watch_sleep(const std::string& address,
                                        std::function<void()> on_resumed);

// Whether the watch has subscribed on a bus (for tests; false while still connecting).
bool is_listening(const SleepWatch& watch);

}  // namespace pimblet::shell
