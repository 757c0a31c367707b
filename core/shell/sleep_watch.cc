#include "core/shell/sleep_watch.h"

#include "core/shell/log.h"

namespace pimblet::shell {

namespace {
constexpr const char* kTarget = "pimblet_lib::sleep";
}

class SleepWatch {
 public:
  explicit SleepWatch(std::function<void()> on_resumed)
      : on_resumed_(std::move(on_resumed)), cancellable_(g_cancellable_new()) {}
  SleepWatch(const SleepWatch&) = delete;
  SleepWatch& operator=(const SleepWatch&) = delete;
  ~SleepWatch() {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (connection_ != nullptr) {
      g_dbus_connection_signal_unsubscribe(connection_, subscription_);
      g_object_unref(connection_);
    }
  }

  GCancellable* cancellable() const { return cancellable_; }
  bool listening() const { return connection_ != nullptr; }

  void adopt(GDBusConnection* connection) {
    connection_ = connection;
    // The sender is logind's well-known name: the bus delivers only what its current
    // owner sends, so no other peer can fake a resume.
    subscription_ = g_dbus_connection_signal_subscribe(
        connection_, kLogindName, kLogindManager, kPrepareForSleep, kLogindPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &SleepWatch::on_signal, this, nullptr);
  }

 private:
  static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    if (!is_resume_signal(parameters)) return;
    log::info(kTarget, "[SLEEP] The system has resumed from sleep");
    static_cast<SleepWatch*>(data)->on_resumed_();
  }

  std::function<void()> on_resumed_;
  GCancellable* cancellable_;
  GDBusConnection* connection_ = nullptr;
  guint subscription_ = 0;
};

bool is_resume_signal(GVariant* parameters) {
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
    return false;
  }
  gboolean sleeping = TRUE;
  g_variant_get(parameters, "(b)", &sleeping);
  return sleeping == FALSE;
}

namespace {

struct Pending {
  std::weak_ptr<SleepWatch> watch;
  bool system_bus;
};

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  GDBusConnection* connection = pending->system_bus
                                    ? g_bus_get_finish(result, &error)
                                    : g_dbus_connection_new_for_address_finish(result, &error);
  if (connection == nullptr) {
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      // Normal in test sessions and containers: the clock-gap check on the page stands in.
      log::info(kTarget, std::string("[SLEEP] No system bus, so no resume signal: ") +
                             (error != nullptr ? error->message : "unknown error"));
    }
    g_clear_error(&error);
    return;
  }
  auto watch = pending->watch.lock();
  if (!watch) {
    g_object_unref(connection);
    return;
  }
  watch->adopt(connection);
}

}  // namespace

std::shared_ptr<SleepWatch> watch_sleep(const std::string& address,
                                        std::function<void()> on_resumed) {
  auto watch = std::make_shared<SleepWatch>(std::move(on_resumed));
  auto* pending = new Pending{watch, address.empty()};
  if (address.empty()) {
    g_bus_get(G_BUS_TYPE_SYSTEM, watch->cancellable(), on_connected, pending);
  } else {
    g_dbus_connection_new_for_address(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, watch->cancellable(), on_connected, pending);
  }
  return watch;
}

bool is_listening(const SleepWatch& watch) { return watch.listening(); }

}  // namespace pimblet::shell
