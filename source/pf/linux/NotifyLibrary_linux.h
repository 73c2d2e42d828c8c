#pragma once

// libnotify's functions, from the library loaded with the first notification
// shown: a run that shows none never loads it. NotifyCalls_linux.h routes
// libnotify's names to them.

#include <libnotify/notify.h>

#include <string>

#define KB_NOTIFY_FUNCTIONS(F)      \
    F(notify_get_server_caps)       \
    F(notify_init)                  \
    F(notify_notification_new)      \
    F(notify_notification_set_hint) \
    F(notify_notification_show)

namespace pf {

struct NotifyLibrary {
#define KB_MEMBER(name) decltype(&::name) name = nullptr;
    KB_NOTIFY_FUNCTIONS(KB_MEMBER)
#undef KB_MEMBER

    // The library, loaded on the first call; null, with the reason in why,
    // when it or one of its functions is missing.
    static const NotifyLibrary* get(std::string* why = nullptr);
};

}  // namespace pf
