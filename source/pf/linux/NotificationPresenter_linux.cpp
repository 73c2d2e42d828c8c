#include <pf/linux/NotificationCenter.h>

#include <lang/log.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GLibCalls_linux.h"
#include "NotifyCalls_linux.h"

namespace pf {

namespace {

const char* const TAG = "LocalNotifications";
// The freedesktop sound theme's name for a new message.
const char* const MESSAGE_SOUND = "message-new-instant";

// Only a bus that is there: asking GLib for one without it would start a
// helper program to find one.
bool sessionBusExists() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat st;
    return stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Shows notifications through the session's notification server.
class DesktopPresenter : public NotificationPresenter {
public:
    void present(const ScheduledNotification& notification) override {
        if (!start()) return;
        const std::string body =
            m_markup ? escaped(notification.alertBody) : notification.alertBody;
        NotifyNotification* shown =
            notify_notification_new(program_invocation_short_name, body.c_str(), nullptr);
        if (notification.soundName.empty())
            notify_notification_set_hint(shown, "suppress-sound", g_variant_new_boolean(TRUE));
        else
            notify_notification_set_hint(shown, "sound-name", g_variant_new_string(MESSAGE_SOUND));
        GError* error = nullptr;
        if (!notify_notification_show(shown, &error))
            lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                           "A notification could not be shown on the desktop: %s",
                           error ? error->message : "unknown error");
        if (error) g_error_free(error);
        g_object_unref(shown);
    }

private:
    static std::string escaped(const std::string& text) {
        char* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
        std::string result = escaped;
        g_free(escaped);
        return result;
    }

    bool start() {
        if (m_started) return m_bus != nullptr;
        // A session may begin later: its bus is looked for again each time.
        if (!sessionBusExists()) {
            if (!m_toldNoBus)
                lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::INFO, "%s",
                               "There is no session bus: notifications are not shown on the "
                               "desktop");
            m_toldNoBus = true;
            return false;
        }
        m_started = true;
        std::string missing;
        if (!NotifyLibrary::get(&missing) || !GLibLibrary::get(&missing)) {
            lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                           "Notifications are not shown on the desktop: %s", missing.c_str());
            return false;
        }
        GError* error = nullptr;
        m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!m_bus) {
            lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                           "The session bus cannot be reached, notifications are not shown on "
                           "the desktop: %s",
                           error ? error->message : "unknown error");
            if (error) g_error_free(error);
            return false;
        }
        // The game goes on when the desktop's bus goes away.
        g_dbus_connection_set_exit_on_close(m_bus, FALSE);
        notify_init(program_invocation_short_name);
        // Servers that read markup would read the script's text as markup.
        GList* caps = notify_get_server_caps();
        for (GList* cap = caps; cap; cap = cap->next)
            if (std::strcmp(static_cast<const char*>(cap->data), "body-markup") == 0)
                m_markup = true;
        g_list_free_full(caps, g_free);
        return true;
    }

    bool m_started = false;
    bool m_toldNoBus = false;
    bool m_markup = false;
    // Held for the process's life: the connection libnotify shares.
    GDBusConnection* m_bus = nullptr;
};

}  // namespace

NotificationPresenter* desktopNotificationPresenter() {
    static DesktopPresenter presenter;
    return &presenter;
}

}  // namespace pf
