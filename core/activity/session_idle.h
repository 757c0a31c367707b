#pragma once
// The session's input idle time from a desktop service on the session bus, for sessions
// whose X server cannot say (XWayland has no input idle time): GNOME's Mutter idle
// monitor first, then the org.freedesktop.ScreenSaver interface of KDE and others.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pimblet::activity {

enum class IdleService { MutterIdleMonitor, ScreenSaver };

// The service's name in log lines.
const char* idle_service_name(IdleService service);

struct SessionIdle {
  std::optional<std::uint64_t> ms;  // nothing when no service answered
  std::optional<IdleService> service;
};
using SessionIdleCallback = std::function<void(SessionIdle)>;

// Asks the services in order on `bus`, starting with the one that answered last, and calls
// `done` on the main loop with the first answer. No service running: `done` gets nothing,
// at the cost of one refused call each (the bus answers at once for a name nobody owns).
class SessionIdleReader {
 public:
  explicit SessionIdleReader(GDBusConnection* bus);
  ~SessionIdleReader();
  SessionIdleReader(const SessionIdleReader&) = delete;
  SessionIdleReader& operator=(const SessionIdleReader&) = delete;

  void read(SessionIdleCallback done);

  struct Shared;  // outlives the reader while a call is under way

 private:
  std::shared_ptr<Shared> shared_;
};

// How each service's answer reads as milliseconds: Mutter answers `(t)` milliseconds;
// ScreenSaver answers `(u)`, which KDE fills with milliseconds (the interface's old draft
// said seconds, but the desktops that offer it on Wayland answer milliseconds).
std::optional<std::uint64_t> idle_reply_ms(IdleService service, GVariant* reply);

}  // namespace pimblet::activity
