// A StatusNotifier watcher with a host of its own on the session bus, as a desktop's panel
// provides. It prints "watcher" once it holds the name, and for each item that registers,
// once it has read the item's id as a host does, "item <sender> <path> <id>": by then the
// item's program has had the watcher's answer to its registration. With --no-host it starts
// as a watcher that no host has registered with (IsStatusNotifierHostRegistered false), until
// SIGUSR1 registers one. Ends on SIGTERM.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Introspection data for the watcher; it is parsed once the bus connection exists, and its first
// interface is the one registered.
constexpr const char* INTERFACE_XML = R"(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" name="service" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" name="service" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s" name="service"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s" name="service"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>)";

// State shared by every callback through its user-data pointer, living on main's stack for the
// whole loop. host answers IsStatusNotifierHostRegistered, items keeps each registration in
// arrival order with duplicates kept, and connection stays null until the bus is acquired.
struct Watcher {
    bool host = true;
    std::vector<std::string> items;
    GMainLoop* loop = nullptr;
    GDBusConnection* connection = nullptr;
};

// What to print for one pending Id read; allocated per item registration and freed by on_item_id.
struct ItemRead {
    std::string sender;
    std::string path;
};

// Finishes the Get of the item's Id. id stays ? when the call failed or the value is not a string,
// and the line is printed either way, so each item registration yields one item line.
void on_item_id(GObject* source, GAsyncResult* result, gpointer data) {
    auto* item = static_cast<ItemRead*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    std::string id = "?";
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
            id = g_variant_get_string(value, nullptr);
        g_variant_unref(value);
        g_variant_unref(reply);
    } else {
        g_error_free(error);
    }
    std::printf("item %s %s %s\n", item->sender.c_str(), item->path.c_str(), id.c_str());
    std::fflush(stdout);
    delete item;
}

// Both methods carry one string, read without copying. Only item registration has an effect; a
// host registration is answered but leaves host as it was.
void on_method(GDBusConnection* connection, const gchar* sender, const gchar* path,
               const gchar* interface, const gchar* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data) {
    auto* watcher = static_cast<Watcher*>(data);
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
        // An item names its object path; the sender is its bus name.
        std::string item = std::string(sender) + (service[0] == '/' ? service : "");
        watcher->items.push_back(item);
        // The reply goes out before the Id is read, so the item's program has its answer by the
        // time the item line is printed.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        g_dbus_connection_emit_signal(connection, nullptr, path, interface,
                                      "StatusNotifierItemRegistered",
                                      g_variant_new("(s)", item.c_str()), nullptr);
        // The Id is read from the sender at the path it named, with a ten-second timeout, as a
        // host would do.
        g_dbus_connection_call(connection, sender, service, "org.freedesktop.DBus.Properties",
                               "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Id"),
                               G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                               on_item_id, new ItemRead{sender, service});
    } else {
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

// Any property other than the two named ones is answered with the item list, an array of strings
// in registration order.
GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* property, GError**, gpointer data) {
    auto* watcher = static_cast<Watcher*>(data);
    if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0)
        return g_variant_new_boolean(watcher->host);
    if (std::strcmp(property, "ProtocolVersion") == 0)
        return g_variant_new_int32(0);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const std::string& item : watcher->items)
        g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
}

// Method and property handlers only; nothing here handles property writes.
const GDBusInterfaceVTable VTABLE = {on_method, on_property, nullptr, {}};

// Called once the connection exists and before the name is acquired, so the object is in place by
// the time clients see the name. Failing to parse or to register ends the program.
void on_bus(GDBusConnection* connection, const gchar*, gpointer data) {
    static_cast<Watcher*>(data)->connection = connection;
    GError* error = nullptr;
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(INTERFACE_XML, &error);
    if (!info ||
        g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", info->interfaces[0],
                                          &VTABLE, data, nullptr, &error) == 0) {
        std::fprintf(stderr, "cannot serve the watcher: %s\n", error ? error->message : "?");
        std::exit(1);
    }
    g_dbus_node_info_unref(info);
}

// Printed once the name is held; the test waits for this line before starting items.
void on_name(GDBusConnection*, const gchar*, gpointer) {
    std::printf("watcher\n");
    std::fflush(stdout);
}

// Also the outcome when no session bus connection can be made; either way the program exits with
// 1.
void on_name_lost(GDBusConnection*, const gchar*, gpointer) {
    std::fprintf(stderr, "the watcher's name is taken\n");
    std::exit(1);
}

// SIGUSR1 handler: registers a host once, and only when none is registered and the bus is
// connected; a signal before the connection or after the first registration does nothing. The
// source stays installed for later signals.
gboolean on_host(gpointer data) {
    auto* watcher = static_cast<Watcher*>(data);
    if (!watcher->host && watcher->connection) {
        watcher->host = true;
        g_dbus_connection_emit_signal(watcher->connection, nullptr, "/StatusNotifierWatcher",
                                      "org.kde.StatusNotifierWatcher",
                                      "StatusNotifierHostRegistered", nullptr, nullptr);
    }
    return G_SOURCE_CONTINUE;
}

// SIGTERM stops the loop and removes its own source; main then gives up the name and frees the
// loop.
gboolean on_term(gpointer data) {
    g_main_loop_quit(static_cast<Watcher*>(data)->loop);
    return G_SOURCE_REMOVE;
}

}  // namespace

// Signal sources are added before the name is requested, so a signal that arrives early is still
// handled once the loop runs. Arguments other than --no-host are ignored.
int main(int argc, char** argv) {
    Watcher watcher;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-host") == 0)
            watcher.host = false;
    }
    watcher.loop = g_main_loop_new(nullptr, FALSE);
    g_unix_signal_add(SIGTERM, on_term, &watcher);
    g_unix_signal_add(SIGUSR1, on_host, &watcher);
    guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher",
                                 G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name, on_name_lost,
                                 &watcher, nullptr);
    g_main_loop_run(watcher.loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(watcher.loop);
    return 0;
}
