#include "core/activity/dnd_watch.h"

#include <gio/gio.h>

#include <sstream>
#include <utility>

#include "core/shell/log.h"

namespace pimblet::activity {

namespace {

constexpr const char* kLogTarget = "pimblet_lib::activity";
constexpr const char* kGnomeSchema = "org.gnome.desktop.notifications";
constexpr const char* kGnomeKey = "show-banners";
constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";

bool gnome_key_available() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source != nullptr ? g_settings_schema_source_lookup(source, kGnomeSchema, TRUE) : nullptr;
  if (schema == nullptr) return false;
  bool has_key = g_settings_schema_has_key(schema, kGnomeKey);
  g_settings_schema_unref(schema);
  return has_key;
}

}  // namespace

struct DndWatch::State {
  std::function<void(bool)> on_change;
  bool on = false;
  GSettings* settings = nullptr;
  GDBusConnection* bus = nullptr;
  guint name_watch = 0;
  guint signal = 0;
  GCancellable* cancellable = nullptr;
  bool told_unsupported = false;
  bool seen_server = false;

  void set(bool value) {
    if (value == on) return;
    on = value;
    if (on_change) on_change(on);
  }
};

namespace {

void read_inhibited(DndWatch::State* state, GVariant* value) {
  if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    state->set(g_variant_get_boolean(value) != FALSE);
  }
}

void on_inhibited_read(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;
  }
  auto* state = static_cast<DndWatch::State*>(data);
  if (reply == nullptr) {
    if (!state->told_unsupported) {
      state->told_unsupported = true;
      pimblet::log::info(kLogTarget,
                         "[APP] The notification server offers no Do Not Disturb state; "
                         "reminders do not follow it");
    }
    g_clear_error(&error);
    return;
  }
  GVariant* boxed = nullptr;
  g_variant_get(reply, "(v)", &boxed);
  read_inhibited(state, boxed);
  g_variant_unref(boxed);
  g_variant_unref(reply);
}

void on_properties_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* parameters, gpointer data) {
  auto* state = static_cast<DndWatch::State*>(data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  const gchar* interface = nullptr;
  GVariant* changed = nullptr;
  g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
  if (g_strcmp0(interface, kServerName) == 0) {
    GVariant* value = g_variant_lookup_value(changed, "Inhibited", G_VARIANT_TYPE_BOOLEAN);
    read_inhibited(state, value);
    if (value != nullptr) g_variant_unref(value);
  }
  g_variant_unref(changed);
}

void on_server_appeared(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer data) {
  auto* state = static_cast<DndWatch::State*>(data);
  state->seen_server = true;
  // Signals from this owner only: nobody else may switch reminders off.
  if (state->signal != 0) g_dbus_connection_signal_unsubscribe(bus, state->signal);
  state->signal = g_dbus_connection_signal_subscribe(
      bus, owner, "org.freedesktop.DBus.Properties", "PropertiesChanged", kServerPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_properties_changed, state, nullptr);
  g_dbus_connection_call(bus, owner, kServerPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kServerName, "Inhibited"), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, state->cancellable,
                         on_inhibited_read, state);
}

void on_server_vanished(GDBusConnection* bus, const gchar*, gpointer data) {
  auto* state = static_cast<DndWatch::State*>(data);
  if (state->signal != 0 && bus != nullptr) {
    g_dbus_connection_signal_unsubscribe(bus, state->signal);
    state->signal = 0;
  }
  if (!state->seen_server) {
    // Called once at start when nobody owns the name; the watch stays for a later server.
    state->seen_server = true;
    pimblet::log::info(kLogTarget,
                       "[APP] No notification server on the session bus; Do Not Disturb is "
                       "followed once one starts");
  } else if (state->on) {
    pimblet::log::warn(kLogTarget,
                       "[APP] The notification server left while Do Not Disturb was on; "
                       "reminders go on");
  }
  state->set(false);
}

void on_banners_changed(GSettings* settings, const gchar*, gpointer data) {
  static_cast<DndWatch::State*>(data)->set(!g_settings_get_boolean(settings, kGnomeKey));
}

}  // namespace

bool desktop_is_gnome(const std::string& current_desktop) {
  std::stringstream names(current_desktop);
  for (std::string name; std::getline(names, name, ':');) {
    if (name == "GNOME" || name == "GNOME-Classic" || name == "GNOME-Flashback") return true;
  }
  return false;
}

DndWatch::~DndWatch() {
  if (!state) return;
  g_cancellable_cancel(state->cancellable);
  g_object_unref(state->cancellable);
  if (state->settings != nullptr) {
    g_signal_handlers_disconnect_by_data(state->settings, state.get());
    g_object_unref(state->settings);
  }
  if (state->name_watch != 0) g_bus_unwatch_name(state->name_watch);
  if (state->bus != nullptr) {
    if (state->signal != 0) g_dbus_connection_signal_unsubscribe(state->bus, state->signal);
    g_object_unref(state->bus);
  }
}

std::unique_ptr<DndWatch> watch_do_not_disturb(const DndWatchConfig& config,
                                               std::function<void(bool)> on_change) {
  auto watch = std::make_unique<DndWatch>();
  watch->state = std::make_unique<DndWatch::State>();
  DndWatch::State* state = watch->state.get();
  state->cancellable = g_cancellable_new();
  if (desktop_is_gnome(config.current_desktop) && gnome_key_available()) {
    state->settings = config.settings_backend != nullptr
                          ? g_settings_new_with_backend(kGnomeSchema, config.settings_backend)
                          : g_settings_new(kGnomeSchema);
    state->on = !g_settings_get_boolean(state->settings, kGnomeKey);
    g_signal_connect(state->settings, "changed::show-banners", G_CALLBACK(on_banners_changed),
                     state);
    state->on_change = std::move(on_change);
    return watch;
  }
  GError* error = nullptr;
  if (config.bus_address.empty()) {
    state->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  } else {
    state->bus = g_dbus_connection_new_for_address_sync(
        config.bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  if (state->bus == nullptr) {
    pimblet::log::warn(kLogTarget,
                       std::string("[APP] Do Not Disturb cannot be followed without the session "
                                   "bus: ") +
                           (error != nullptr ? error->message : "no bus"));
    g_clear_error(&error);
    return watch;
  }
  g_dbus_connection_set_exit_on_close(state->bus, FALSE);
  state->name_watch =
      g_bus_watch_name_on_connection(state->bus, kServerName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                     on_server_appeared, on_server_vanished, state, nullptr);
  state->on_change = std::move(on_change);
  return watch;
}

bool do_not_disturb(const DndWatch& watch) { return watch.state && watch.state->on; }

}  // namespace pimblet::activity
