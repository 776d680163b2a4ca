// Following the StatusNotifier watcher's IsStatusNotifierHostRegistered: read when the watcher
// appears and again at every signal of its own (hosts registered or gone, changed properties).
#include "shell/gtk/backend/tray_host_watch.h"

namespace shell::gtk {

namespace {

constexpr const char* WATCHER_NAME = "org.kde.StatusNotifierWatcher";
constexpr const char* WATCHER_PATH = "/StatusNotifierWatcher";
constexpr const char* WATCHER_INTERFACE = "org.kde.StatusNotifierWatcher";

}  // namespace

TrayHostWatch::TrayHostWatch(std::function<void(bool)> on_change)
    : on_change_(std::move(on_change)) {
    // Never started for us: a watcher that is not running has no host either.
    name_watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, WATCHER_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                   on_appeared, on_vanished, this, nullptr);
}

TrayHostWatch::~TrayHostWatch() {
    g_bus_unwatch_name(name_watch_);
    forget();
}

void TrayHostWatch::on_appeared(GDBusConnection* connection, const gchar*, const gchar* owner,
                                gpointer self) {
    auto* watch = static_cast<TrayHostWatch*>(self);
    watch->forget();
    watch->connection_.reset(G_DBUS_CONNECTION(g_object_ref(connection)));
    watch->owner_ = owner;
    watch->subscription_ = g_dbus_connection_signal_subscribe(
        connection, owner, nullptr, nullptr, WATCHER_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_watcher_signal, watch, nullptr);
    watch->ask();
}

void TrayHostWatch::on_vanished(GDBusConnection*, const gchar*, gpointer self) {
    auto* watch = static_cast<TrayHostWatch*>(self);
    watch->forget();
    watch->set(false);
}

void TrayHostWatch::on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar*, GVariant*, gpointer self) {
    static_cast<TrayHostWatch*>(self)->ask();
}

void TrayHostWatch::ask() {
    if (!connection_)
        return;
    if (pending_)
        g_cancellable_cancel(pending_.get());
    pending_.reset(g_cancellable_new());
    g_dbus_connection_call(
        connection_.get(), owner_.c_str(), WATCHER_PATH, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", WATCHER_INTERFACE, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, pending_.get(), on_answer,
        this);
}

void TrayHostWatch::on_answer(GObject* source, GAsyncResult* result, gpointer self) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    GErrorPtr error(raw);
    // A dropped question's answer: the watch may be gone, so it is not touched.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return;
    auto* watch = static_cast<TrayHostWatch*>(self);
    bool registered = false;
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        registered =
            g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    // A watcher that cannot say has no host that anybody could rely on.
    watch->set(registered);
}

void TrayHostWatch::forget() {
    if (pending_) {
        g_cancellable_cancel(pending_.get());
        pending_.reset();
    }
    if (subscription_ != 0 && connection_)
        g_dbus_connection_signal_unsubscribe(connection_.get(), subscription_);
    subscription_ = 0;
    connection_.reset();
    owner_.clear();
}

void TrayHostWatch::set(bool registered) {
    if (registered == registered_)
        return;
    registered_ = registered;
    if (on_change_)
        on_change_(registered);
}

}  // namespace shell::gtk
