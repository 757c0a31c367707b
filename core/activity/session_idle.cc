#include "core/activity/session_idle.h"

#include <utility>
#include <vector>

#include "core/shell/log.h"

namespace pimblet::activity {

namespace {

constexpr const char* kLogTarget = "pimblet_lib::activity";
constexpr int kCallTimeoutMs = 1000;  // a hung service must not hold presence for long

struct ServiceAddress {
  const char* name;
  const char* path;
  const char* interface;
  const char* method;
};

ServiceAddress address_of(IdleService service) {
  if (service == IdleService::MutterIdleMonitor) {
    return {"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
            "org.gnome.Mutter.IdleMonitor", "GetIdletime"};
  }
  return {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
          "org.freedesktop.ScreenSaver", "GetSessionIdleTime"};
}

}  // namespace

const char* idle_service_name(IdleService service) { return address_of(service).name; }

std::optional<std::uint64_t> idle_reply_ms(IdleService service, GVariant* reply) {
  if (reply == nullptr) return std::nullopt;
  if (service == IdleService::MutterIdleMonitor &&
      g_variant_is_of_type(reply, G_VARIANT_TYPE("(t)"))) {
    guint64 ms = 0;
    g_variant_get(reply, "(t)", &ms);
    return ms;
  }
  if (service == IdleService::ScreenSaver && g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)"))) {
    guint32 ms = 0;
    g_variant_get(reply, "(u)", &ms);
    return ms;
  }
  return std::nullopt;
}

struct SessionIdleReader::Shared {
  GDBusConnection* bus = nullptr;
  GCancellable* cancellable = nullptr;
  std::optional<IdleService> last;  // the service that answered last; asked first
  bool told_none = false;           // "no service answers" is logged once per run of it
};

namespace {

struct Attempt {
  std::weak_ptr<SessionIdleReader::Shared> shared;
  std::vector<IdleService> remaining;
  SessionIdleCallback done;
};

void ask_next(Attempt* attempt);

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* attempt = static_cast<Attempt*>(data);
  IdleService service = attempt->remaining.front();
  attempt->remaining.erase(attempt->remaining.begin());
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  std::optional<std::uint64_t> ms = idle_reply_ms(service, reply);
  if (reply != nullptr) g_variant_unref(reply);
  auto shared = attempt->shared.lock();
  if (cancelled || !shared) {
    delete attempt;  // the reader is gone; nobody waits for the answer
    return;
  }
  if (!ms) {
    ask_next(attempt);
    return;
  }
  if (shared->last != service) {
    pimblet::log::info(
        kLogTarget, std::string("[APP] Input idle time comes from ") + idle_service_name(service));
  }
  shared->last = service;
  shared->told_none = false;
  auto done = std::move(attempt->done);
  delete attempt;
  done({ms, service});
}

void ask_next(Attempt* attempt) {
  auto shared = attempt->shared.lock();
  if (!shared || attempt->remaining.empty()) {
    if (shared && !shared->told_none) {
      shared->told_none = true;
      shared->last.reset();
      pimblet::log::info(kLogTarget, "[APP] No session service reports input idle time");
    }
    auto done = std::move(attempt->done);
    delete attempt;
    if (shared) done({});
    return;
  }
  ServiceAddress to = address_of(attempt->remaining.front());
  // NO_AUTO_START: asking must never start a desktop's service.
  g_dbus_connection_call(shared->bus, to.name, to.path, to.interface, to.method, nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, shared->cancellable,
                         on_reply, attempt);
}

}  // namespace

SessionIdleReader::SessionIdleReader(GDBusConnection* bus) : shared_(std::make_shared<Shared>()) {
  shared_->bus = bus != nullptr ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr;
  shared_->cancellable = g_cancellable_new();
}

SessionIdleReader::~SessionIdleReader() {
  g_cancellable_cancel(shared_->cancellable);
  g_object_unref(shared_->cancellable);
  if (shared_->bus != nullptr) g_object_unref(shared_->bus);
}

void SessionIdleReader::read(SessionIdleCallback done) {
  if (shared_->bus == nullptr) {
    done({});
    return;
  }
  std::vector<IdleService> order = {IdleService::MutterIdleMonitor, IdleService::ScreenSaver};
  if (shared_->last == IdleService::ScreenSaver) std::swap(order[0], order[1]);
  ask_next(new Attempt{shared_, std::move(order), std::move(done)});
}

}  // namespace pimblet::activity
