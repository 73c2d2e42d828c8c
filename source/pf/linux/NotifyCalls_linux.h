#pragma once

// From here on libnotify's names call the functions of the loaded library; only valid once
// NotifyLibrary::get() has succeeded. Include last.

#include "NotifyLibrary_linux.h"

#define notify_get_server_caps (::pf::NotifyLibrary::get()->notify_get_server_caps)
#define notify_init (::pf::NotifyLibrary::get()->notify_init)
#define notify_notification_new (::pf::NotifyLibrary::get()->notify_notification_new)
#define notify_notification_set_hint (::pf::NotifyLibrary::get()->notify_notification_set_hint)
#define notify_notification_show (::pf::NotifyLibrary::get()->notify_notification_show)
