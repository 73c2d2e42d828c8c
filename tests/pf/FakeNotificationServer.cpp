/*
 * Serves the desktop notification interface on a D-Bus bus from a thread of its own. The
 * constructor starts the thread and blocks until it reports. The thread connects to the given bus
 * address, registers the object described by INTERFACE_XML with Methods::call as handler, asks the
 * bus for the notification name, and reports through a promise whether both worked. It then runs
 * its private main loop until the destructor queues a quit on that loop's context. Methods::call
 * runs on that thread and appends each Notify request to a list under the mutex, and
 * notifications() copies that list out for the test's thread.
 */
#include "FakeNotificationServer.h"

#include <gio/gio.h>

#include <cstring>
#include <future>

namespace pftest {

namespace {

// Introspection data for the four methods and their argument signatures; Methods::call unpacks
// Notify's arguments in exactly this order.
const char* const INTERFACE_XML =
    "<node>"
    " <interface name='org.freedesktop.Notifications'>"
    "  <method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "  <method name='GetServerInformation'>"
    "   <arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "   <arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "  </method>"
    "  <method name='Notify'>"
    "   <arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "   <arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "   <arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "   <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "   <arg type='u' direction='out'/>"
    "  </method>"
    "  <method name='CloseNotification'><arg type='u' direction='in'/></method>"
    " </interface>"
    "</node>";

}  // namespace

struct FakeNotificationServer::Methods {
    // GDBus calls this for every method call on the registered object, on the server thread,
    // because m_context was that thread's default at registration; data is the server passed to
    // register_object.
    static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
        auto* server = static_cast<FakeNotificationServer*>(data);
        if (std::strcmp(method, "GetCapabilities") == 0) {
            GVariantBuilder names;
            g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
            // Read without the lock: the list is set before the thread starts and nothing changes
            // it afterwards.
            for (const std::string& name : server->m_capabilities)
                g_variant_builder_add(&names, "s", name.c_str());
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &names));
        } else if (std::strcmp(method, "GetServerInformation") == 0) {
            // Fixed texts, enough for a client that asks who the server is.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(ssss)", "fake", "tests", "1.0", "1.2"));
        } else if (std::strcmp(method, "Notify") == 0) {
            const gchar *appName, *icon, *summary, *body;
            guint32 replaces;
            gint32 timeout;
            GVariant* actions;
            GVariant* hints;
            // The &s strings borrow from parameters and are copied into std::string when the
            // Notification is built; @as and @a{sv} return new references, which is why both are
            // released below.
            g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &appName, &replaces, &icon, &summary,
                          &body, &actions, &hints, &timeout);
            Notification notification{appName, summary, body, {}};
            GVariantIter iter;
            g_variant_iter_init(&iter, hints);
            const gchar* key;
            GVariant* value;
            // Each value comes back with its own reference and is released after printing; the key
            // is borrowed from hints.
            while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
                // Printed without type annotations, which is the form tests compare the hints
                // against.
                gchar* text = g_variant_print(value, FALSE);
                notification.hints[key] = text;
                g_free(text);
                g_variant_unref(value);
            }
            g_variant_unref(actions);
            g_variant_unref(hints);
            guint32 id;
            {
                // Locked because notifications() may copy the list from the test's thread at the
                // same time.
                std::lock_guard<std::mutex> lock(server->m_mutex);
                server->m_notifications.push_back(notification);
                // The id is the list's length after the append, so the first notification gets 1
                // and the second gets 2.
                id = static_cast<guint32>(server->m_notifications.size());
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
        } else {
            // Any other method, here only CloseNotification, gets an empty reply.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }
};

FakeNotificationServer::FakeNotificationServer(const std::string& busAddress,
                                               std::vector<std::string> capabilities)
    : m_capabilities(std::move(capabilities)),
      m_context(g_main_context_new()),
      m_loop(g_main_loop_new(m_context, FALSE)) {
    // The promise carries whether the name was owned; the constructor waits on its future.
    std::promise<bool> started;
    std::future<bool> serving = started.get_future();
    // Capturing started by reference holds because the thread sets it before the constructor can
    // return from serving.get(), and never touches it again.
    m_thread = std::thread([this, busAddress, &started] {
        // Being the thread default, m_context is where the synchronous connection and the
        // registered object dispatch, and only this thread's loop iterates it.
        g_main_context_push_thread_default(m_context);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            busAddress.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(INTERFACE_XML, nullptr);
        guint object = 0;
        bool owned = false;
        if (bus && node) {
            // Static so the table outlives the registration; the two null entries mean the object
            // has no properties.
            static const GDBusInterfaceVTable methods = {&Methods::call, nullptr, nullptr, {}};
            object = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                                       node->interfaces[0], &methods, this, nullptr,
                                                       nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply) {
                guint32 result = 0;
                g_variant_get(reply, "(u)", &result);
                // Owned only when registration returned a nonzero id and the bus answered 1; any
                // other answer, or no reply at all, leaves ready() false.
                owned = object != 0 && result == 1;
                g_variant_unref(reply);
            }
        }
        started.set_value(owned);
        // Without the name the loop never runs, and the thread goes straight on to clean up and
        // end.
        if (owned) g_main_loop_run(m_loop);
        // Teardown undoes the setup in reverse order, skipping whatever was never made.
        if (object) g_dbus_connection_unregister_object(bus, object);
        if (node) g_dbus_node_info_unref(node);
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_context_pop_thread_default(m_context);
    });
    m_ready = serving.get();
}

// The quit runs as an idle source inside the loop on the server thread. If the loop never ran, the
// thread has already ended and join returns at once.
FakeNotificationServer::~FakeNotificationServer() {
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return gboolean(G_SOURCE_REMOVE);
        },
        m_loop, nullptr);
    g_source_attach(quit, m_context);
    // After attaching, the context holds its own reference to the source.
    g_source_unref(quit);
    // Joined before the loop and context are released, since the thread uses both until it ends.
    m_thread.join();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

// A copy taken under the lock, so the caller's snapshot cannot change while it is read.
std::vector<FakeNotificationServer::Notification> FakeNotificationServer::notifications() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_notifications;
}

}  // namespace pftest
