// A desktop keyring that answers on the session bus but keeps nothing: the
// smallest Secret Service that libsecret talks to. "locked" answers a store
// as a locked keyring does (org.freedesktop.Secret.Error.IsLocked) and finds
// a locked item for every lookup, which it will not unlock; "refusing"
// denies a store (org.freedesktop.DBus.Error.AccessDenied) and finds nothing. Prints "ready" once it owns org.freedesktop.secrets, and
// runs until it is ended.
//   usage: fake_secret_service locked|refusing

#include <cstdio>
#include <cstring>
#include <gio/gio.h>
#include <initializer_list>

namespace {

const char* const kIntrospection = R"(
<node>
  <interface name='org.freedesktop.Secret.Service'>
    <method name='OpenSession'>
      <arg type='s' direction='in'/><arg type='v' direction='in'/>
      <arg type='v' direction='out'/><arg type='o' direction='out'/>
    </method>
    <method name='ReadAlias'>
      <arg type='s' direction='in'/><arg type='o' direction='out'/>
    </method>
    <method name='SearchItems'>
      <arg type='a{ss}' direction='in'/><arg type='ao' direction='out'/><arg type='ao' direction='out'/>
    </method>
    <method name='Unlock'>
      <arg type='ao' direction='in'/><arg type='ao' direction='out'/><arg type='o' direction='out'/>
    </method>
  </interface>

  <interface name='org.freedesktop.Secret.Collection'>
    <method name='CreateItem'>
      <arg type='a{sv}' direction='in'/><arg type='(oayays)' direction='in'/><arg type='b' direction='in'/>
      <arg type='o' direction='out'/><arg type='o' direction='out'/>
    </method>
  </interface>
</node>)";

const char* const kCollection = "/org/freedesktop/secrets/collection/login";

struct Service
{
    bool locked = true;
    GDBusNodeInfo* info = nullptr;
    GMainLoop* loop = nullptr;
};

void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    const auto* service = static_cast<const Service*>(data);
    if (std::strcmp(method, "OpenSession") == 0) {
        const gchar* algorithm = nullptr;
        g_variant_get(parameters, "(&sv)", &algorithm, nullptr);
        if (std::strcmp(algorithm, "plain") != 0) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.NotSupported", "only plain sessions here");
            return;
        }
        g_dbus_method_invocation_return_value(invocation,
            g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/1"));
    } else if (std::strcmp(method, "ReadAlias") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kCollection));
    } else if (std::strcmp(method, "SearchItems") == 0) {
        // A locked keyring holds an item for every key, which it cannot give.
        GVariant* item = g_variant_new_object_path("/org/freedesktop/secrets/collection/login/1");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ao@ao)",
            g_variant_new_array(G_VARIANT_TYPE_OBJECT_PATH, nullptr, 0),
            g_variant_new_array(G_VARIANT_TYPE_OBJECT_PATH, service->locked ? &item : nullptr,
                service->locked ? 1 : 0)));
        if (!service->locked) {
            g_variant_unref(g_variant_ref_sink(item));
        }
    } else if (std::strcmp(method, "Unlock") == 0) {
        // A keyring that cannot ask its user to unlock it (no desktop to show
        // a prompt on). A prompt that is then dismissed would be the other
        // way, but libsecret 0.20 never ends a store after that.
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.IsLocked",
            "The keyring is locked and cannot be unlocked without its user");
    } else if (service->locked) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.Secret.Error.IsLocked", "Cannot create an item in a locked collection");
    } else {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.AccessDenied", "The keyring's owner refused access");
    }
}

void onNameAcquired(GDBusConnection*, const gchar*, gpointer)
{
    std::puts("ready");
    std::fflush(stdout);
}

void onNameLost(GDBusConnection*, const gchar*, gpointer data)
{
    g_main_loop_quit(static_cast<Service*>(data)->loop);
}

void onBusAcquired(GDBusConnection* bus, const gchar*, gpointer data)
{
    GDBusNodeInfo* info = static_cast<Service*>(data)->info;
    static const GDBusInterfaceVTable vtable = { onCall, nullptr, nullptr, {} };
    const auto serve = [&](const char* path, const char* interface) {
        g_dbus_connection_register_object(bus, path, g_dbus_node_info_lookup_interface(info, interface), &vtable,
            data, nullptr, nullptr);
    };
    serve("/org/freedesktop/secrets", "org.freedesktop.Secret.Service");
    serve(kCollection, "org.freedesktop.Secret.Collection");
    serve("/org/freedesktop/secrets/aliases/default", "org.freedesktop.Secret.Collection");

}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || (std::strcmp(argv[1], "locked") != 0 && std::strcmp(argv[1], "refusing") != 0)) {
        std::fputs("usage: fake_secret_service locked|refusing\n", stderr);
        return 2;
    }
    Service service;
    service.locked = std::strcmp(argv[1], "locked") == 0;
    service.info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    service.loop = g_main_loop_new(nullptr, FALSE);
    const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.secrets",
        G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, onBusAcquired, onNameAcquired, onNameLost, &service, nullptr);
    g_main_loop_run(service.loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(service.loop);
    g_dbus_node_info_unref(service.info);
    return 1; // only ends early when the name could not be had
}
