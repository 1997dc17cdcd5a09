// A stand-in for the freedesktop settings portal on a private session bus,
// for the window's end-to-end theme test:
//   stub-portal <color-scheme>
// owns org.freedesktop.portal.Desktop and answers Settings.Read and ReadOne
// of org.freedesktop.appearance color-scheme with the given number; prints
// "ready" once the name is owned and serves until killed.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kInterface[] =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "</interface></node>";

guint32 scheme = 0;

void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
          GDBusMethodInvocation* invocation, gpointer) {
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  g_variant_get(parameters, "(&s&s)", &ns, &key);
  if (std::strcmp(ns, "org.freedesktop.appearance") != 0 || std::strcmp(key, "color-scheme") != 0) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = g_variant_new_uint32(scheme);
  // Read wraps the value in one more variant than ReadOne does.
  if (std::strcmp(method, "Read") == 0) value = g_variant_new_variant(value);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

const GDBusInterfaceVTable kVtable = {call, nullptr, nullptr, {}};

void bus_acquired(GDBusConnection* bus, const gchar*, gpointer info) {
  GError* error = nullptr;
  g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                    static_cast<GDBusNodeInfo*>(info)->interfaces[0], &kVtable, nullptr, nullptr,
                                    &error);
  if (error != nullptr) {
    std::fprintf(stderr, "stub-portal: %s\n", error->message);
    std::exit(1);
  }
}

void name_acquired(GDBusConnection*, const gchar*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void name_lost(GDBusConnection*, const gchar*, gpointer) {
  std::fprintf(stderr, "stub-portal: the name could not be owned\n");
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: stub-portal <color-scheme>\n");
    return 2;
  }
  scheme = static_cast<guint32>(std::strtoul(argv[1], nullptr, 10));
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, bus_acquired,
                 name_acquired, name_lost, info, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}
