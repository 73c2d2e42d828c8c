#include <pf/linux/NotificationCenter.h>

#include "AppDataFile_linux.h"

#include <io/detail.h>
#include <lang/System.h>
#include <lang/log.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>

namespace pf {

namespace {

const char* const TAG = "LocalNotifications";

NotificationCenter* s_current = nullptr;

cJSON* toJSON(const ScheduledNotification& notification) {
    cJSON* json = cJSON_CreateObject();
    cJSON_AddNumberToObject(json, "fireDate", static_cast<double>(notification.fireDate));
    cJSON_AddStringToObject(json, "alertBody", notification.alertBody.c_str());
    cJSON_AddStringToObject(json, "soundName", notification.soundName.c_str());
    cJSON_AddNumberToObject(json, "applicationIconBadgeNumber",
                            notification.applicationIconBadgeNumber);
    cJSON* userInfo = cJSON_AddObjectToObject(json, "userInfo");
    for (const auto& entry : notification.userInfo)
        cJSON_AddStringToObject(userInfo, entry.first.c_str(), entry.second.c_str());
    return json;
}

std::string text(const cJSON* json, const char* name) {
    const cJSON* value = cJSON_GetObjectItemCaseSensitive(json, name);
    return cJSON_IsString(value) ? std::string(value->valuestring) : std::string();
}

// False for an entry that is not a notification.
bool fromJSON(const cJSON* json, ScheduledNotification* notification) {
    const cJSON* fireDate = cJSON_GetObjectItemCaseSensitive(json, "fireDate");
    if (!cJSON_IsNumber(fireDate)) return false;
    notification->fireDate = static_cast<int64_t>(fireDate->valuedouble);
    notification->alertBody = text(json, "alertBody");
    notification->soundName = text(json, "soundName");
    const cJSON* badge = cJSON_GetObjectItemCaseSensitive(json, "applicationIconBadgeNumber");
    notification->applicationIconBadgeNumber = cJSON_IsNumber(badge) ? badge->valueint : 0;
    const cJSON* userInfo = cJSON_GetObjectItemCaseSensitive(json, "userInfo");
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, userInfo) {
        if (cJSON_IsString(entry)) notification->userInfo[entry->string] = entry->valuestring;
    }
    return true;
}

}  // namespace

const char* const ScheduledNotification::SOUND_DEFAULT = "default";
const char* const NotificationCenter::FILE_NAME = "localnotifications.json";

NotificationCenter::NotificationCenter(Clock clock, NotificationPresenter* presenter)
    : m_clock(std::move(clock)), m_presenter(presenter) {}

NotificationCenter& NotificationCenter::current() {
    static NotificationCenter own;
    return s_current ? *s_current : own;
}

void NotificationCenter::setCurrent(NotificationCenter* center) {
    s_current = center;
}

int64_t NotificationCenter::now() const {
    return m_clock ? m_clock() : lang::System::currentTimeMillis();
}

const std::vector<ScheduledNotification>& NotificationCenter::scheduledNotifications() {
    load();
    return m_scheduled;
}

void NotificationCenter::schedule(const ScheduledNotification& notification) {
    load();
    m_scheduled.push_back(notification);
    findNextFireDate();
    save();
}

void NotificationCenter::cancel(size_t index) {
    load();
    if (index >= m_scheduled.size()) return;
    m_scheduled.erase(m_scheduled.begin() + static_cast<std::ptrdiff_t>(index));
    findNextFireDate();
    save();
}

void NotificationCenter::cancelAll() {
    load();
    if (m_scheduled.empty()) return;
    m_scheduled.clear();
    findNextFireDate();
    save();
}

std::vector<ScheduledNotification> NotificationCenter::takeDue() {
    load();
    std::vector<ScheduledNotification> due;
    if (m_scheduled.empty()) return due;
    const int64_t time = now();
    // Most calls come from the main loop's every turn and end here.
    if (time < m_nextFireDate) return due;
    auto firesLater = [time](const ScheduledNotification& n) { return n.fireDate > time; };
    auto split = std::stable_partition(m_scheduled.begin(), m_scheduled.end(), firesLater);
    due.assign(split, m_scheduled.end());
    m_scheduled.erase(split, m_scheduled.end());
    std::stable_sort(due.begin(), due.end(),
                     [](const ScheduledNotification& a, const ScheduledNotification& b) {
                         return a.fireDate < b.fireDate;
                     });
    findNextFireDate();
    save();
    NotificationPresenter* presenter = m_presenter ? m_presenter : desktopNotificationPresenter();
    for (const ScheduledNotification& notification : due) presenter->present(notification);
    return due;
}

void NotificationCenter::findNextFireDate() {
    m_nextFireDate = std::numeric_limits<int64_t>::max();
    for (const ScheduledNotification& notification : m_scheduled)
        m_nextFireDate = std::min(m_nextFireDate, notification.fireDate);
}

void NotificationCenter::load() {
    const std::string folder = io::detail::appdataPath();
    if (m_loaded && folder == m_loadedFrom) return;
    m_loaded = true;
    m_loadedFrom = folder;
    m_scheduled.clear();
    std::string content;
    cJSON* json = nullptr;
    try {
        if (readAppDataFile(FILE_NAME, &content)) {
            json = cJSON_ParseWithLength(content.data(), content.size());
            if (!cJSON_IsArray(cJSON_GetObjectItemCaseSensitive(json, "notifications"))) {
                // Kept for whoever wants to look: a new schedule takes its place.
                const std::string path = appDataFilePath(FILE_NAME);
                const std::string aside = path + ".unreadable";
                std::rename(path.c_str(), aside.c_str());
                lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR,
                               "The pending notifications in %s do not read and are dropped; "
                               "the file was moved to %s",
                               path.c_str(), aside.c_str());
            }
        }
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR, "%s", e.what());
    }
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, cJSON_GetObjectItemCaseSensitive(json, "notifications")) {
        ScheduledNotification notification;
        if (fromJSON(entry, &notification)) m_scheduled.push_back(notification);
    }
    cJSON_Delete(json);
    findNextFireDate();
}

void NotificationCenter::save() {
    cJSON* json = cJSON_CreateObject();
    cJSON* list = cJSON_AddArrayToObject(json, "notifications");
    for (const ScheduledNotification& notification : m_scheduled)
        cJSON_AddItemToArray(list, toJSON(notification));
    char* printed = cJSON_Print(json);
    if (printed) writeAppDataFile(FILE_NAME, std::string(printed) + "\n");
    cJSON_free(printed);
    cJSON_Delete(json);
}

}  // namespace pf
