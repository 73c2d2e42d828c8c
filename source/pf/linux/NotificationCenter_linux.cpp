/*
 * Keeps the pending notifications in memory and in a JSON file in the app data folder, as an
 * object with a notifications list. Each public call that touches the list first loads the file,
 * once per folder. Each change then recomputes the earliest fire date and writes the whole list
 * back. takeDue removes the notifications whose date has passed, sorts them by date and hands them
 * to the presenter given to the constructor, or else to the desktop one. current() gives the
 * center set by setCurrent, and otherwise one kept for the process.
 */
#include <pf/linux/NotificationCenter.h>

#include "AppDataFile_linux.h"

#include <io/detail.h>
#include <lang/System.h>
#include <lang/log.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <limits>

namespace pf {

namespace {

const char* const TAG = "LocalNotifications";

// Set by setCurrent and not owned; null makes current() fall back to its own center.
NotificationCenter* s_current = nullptr;

cJSON* toJSON(const ScheduledNotification& notification) {
    cJSON* json = cJSON_CreateObject();
    // Stored as a JSON number, which is exact for fire dates up to 2^53.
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

// Fire dates are milliseconds since the epoch; past 2^53 a double no longer
// holds every millisecond, and the cast to int64_t would be undefined long
// before the range of a double ends.
const double MAX_FIRE_DATE = 9007199254740992.;

// The entry as a notification; else what is wrong with it.
const char* fromJSON(const cJSON* json, ScheduledNotification* notification) {
    // On failure the notification may be partly filled, and load then drops it.
    if (!cJSON_IsObject(json)) return "it is not an object";
    const cJSON* fireDate = cJSON_GetObjectItemCaseSensitive(json, "fireDate");
    // The negated comparisons also reject NaN, which fails every comparison.
    if (!cJSON_IsNumber(fireDate) || !(fireDate->valuedouble >= 0.) ||
        !(fireDate->valuedouble <= MAX_FIRE_DATE))
        return "its fireDate is missing or not a number of milliseconds from 0 to 2^53";
    // Fractional milliseconds are cut toward zero, so 1500.9 reads as 1500.
    notification->fireDate = static_cast<int64_t>(fireDate->valuedouble);
    const cJSON* alertBody = cJSON_GetObjectItemCaseSensitive(json, "alertBody");
    if (!cJSON_IsString(alertBody)) return "its alertBody is missing or not a text";
    notification->alertBody = alertBody->valuestring;
    const cJSON* soundName = cJSON_GetObjectItemCaseSensitive(json, "soundName");
    if (!cJSON_IsString(soundName)) return "its soundName is missing or not a text";
    notification->soundName = soundName->valuestring;
    const cJSON* badge = cJSON_GetObjectItemCaseSensitive(json, "applicationIconBadgeNumber");
    // The badge is checked against the int range before the cast, which would be undefined outside
    // it; NaN fails here too.
    if (!cJSON_IsNumber(badge) || !(badge->valuedouble >= INT_MIN) ||
        !(badge->valuedouble <= INT_MAX))
        return "its applicationIconBadgeNumber is missing or not a number of the int range";
    notification->applicationIconBadgeNumber = static_cast<int>(badge->valuedouble);
    const cJSON* userInfo = cJSON_GetObjectItemCaseSensitive(json, "userInfo");
    if (!cJSON_IsObject(userInfo)) return "its userInfo is missing or not an object";
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, userInfo) {
        if (!entry->string || !cJSON_IsString(entry))
            return "its userInfo holds a value that is not a text";
        // A key given twice keeps its last value.
        notification->userInfo[entry->string] = entry->valuestring;
    }
    return nullptr;
}

}  // namespace

const char* const ScheduledNotification::SOUND_DEFAULT = "default";
const char* const NotificationCenter::FILE_NAME = "localnotifications.json";

NotificationCenter::NotificationCenter(Clock clock, NotificationPresenter* presenter)
    : m_clock(std::move(clock)), m_presenter(presenter) {}

NotificationCenter& NotificationCenter::current() {
    // Built on first use and kept for the process's life.
    static NotificationCenter own;
    return s_current ? *s_current : own;
}

void NotificationCenter::setCurrent(NotificationCenter* center) {
    s_current = center;
}

int64_t NotificationCenter::now() const {
    // With no clock, the system's wall time in milliseconds is used.
    return m_clock ? m_clock() : lang::System::currentTimeMillis();
}

// The reference holds until the next call that changes or reloads the list.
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
    // An index past the end changes nothing and writes nothing.
    if (index >= m_scheduled.size()) return;
    m_scheduled.erase(m_scheduled.begin() + static_cast<std::ptrdiff_t>(index));
    findNextFireDate();
    save();
}

void NotificationCenter::cancelAll() {
    load();
    // An empty list is not written again.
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
    // The partition keeps the later notifications in front, in their order, and the due ones
    // (fireDate at most now) end up from split on. With now 1000 and dates 500, 1500 and 800, the
    // 1500 stays while 500 and 800 are due.
    auto split = std::stable_partition(m_scheduled.begin(), m_scheduled.end(), firesLater);
    due.assign(split, m_scheduled.end());
    m_scheduled.erase(split, m_scheduled.end());
    std::stable_sort(due.begin(), due.end(),
                     [](const ScheduledNotification& a, const ScheduledNotification& b) {
                         return a.fireDate < b.fireDate;
                     });
    findNextFireDate();
    // The shortened list is written before anything is shown, so a due notification is gone from
    // the file whatever the presenter does.
    save();
    NotificationPresenter* presenter = m_presenter ? m_presenter : desktopNotificationPresenter();
    for (const ScheduledNotification& notification : due) presenter->present(notification);
    return due;
}

void NotificationCenter::findNextFireDate() {
    // With nothing pending the largest value stays, so no time reaches it.
    m_nextFireDate = std::numeric_limits<int64_t>::max();
    for (const ScheduledNotification& notification : m_scheduled)
        m_nextFireDate = std::min(m_nextFireDate, notification.fireDate);
}

void NotificationCenter::load() {
    const std::string folder = io::detail::appdataPath();
    // The list is read once per app data folder, and a new folder reads its own file.
    if (m_loaded && folder == m_loadedFrom) return;
    m_loaded = true;
    m_loadedFrom = folder;
    m_scheduled.clear();
    // Nothing in this file may stop the game: whatever does not read is
    // dropped with a word, and a file that does not read at all is kept
    // aside for whoever wants to look, while a new schedule takes its place.
    const std::string path = appDataFilePath(FILE_NAME);
    cJSON* json = nullptr;
    try {
        std::string content;
        // Only content reported by readAppDataFile is parsed; otherwise the schedule starts empty.
        if (readAppDataFile(FILE_NAME, io::NOTIFICATIONS_FILE, &content)) {
            // A text that does not parse gives null, which has no notifications list and so is
            // kept aside below.
            json = cJSON_ParseWithLength(content.data(), content.size());
            const cJSON* list = cJSON_GetObjectItemCaseSensitive(json, "notifications");
            if (!cJSON_IsArray(list)) {
                lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR,
                               "The pending notifications in %s do not read and are dropped: "
                               "it is not a JSON object with a \"notifications\" list",
                               path.c_str());
                io::detail::keepAside(path, "notifications file");
                // A null list makes the loop below run zero times.
                list = nullptr;
            }
            // Dropped entries are counted too, so the logged number is the entry's place in the
            // file.
            int index = 0;
            const cJSON* entry = nullptr;
            cJSON_ArrayForEach(entry, list) {
                ScheduledNotification notification;
                if (const char* problem = fromJSON(entry, &notification))
                    lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                                   "The notification %d of %s is dropped: %s", index, path.c_str(),
                                   problem);
                else
                    m_scheduled.push_back(notification);
                ++index;
            }
        }
    } catch (const std::exception& e) {
        // Entries read before the failure go too, and the schedule starts empty.
        m_scheduled.clear();
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The pending notifications in %s do not read and are dropped: %s",
                       path.c_str(), e.what());
        io::detail::keepAside(path, "notifications file");
    }
    // cJSON_Delete does nothing on null, which is what json holds when nothing was read.
    cJSON_Delete(json);
    findNextFireDate();
}

void NotificationCenter::save() {
    cJSON* json = cJSON_CreateObject();
    cJSON* list = cJSON_AddArrayToObject(json, "notifications");
    for (const ScheduledNotification& notification : m_scheduled)
        cJSON_AddItemToArray(list, toJSON(notification));
    // cJSON_Print gives null when it cannot allocate, and then the file is left as it was.
    char* printed = cJSON_Print(json);
    if (printed) writeAppDataFile(FILE_NAME, std::string(printed) + "\n");
    cJSON_free(printed);
    cJSON_Delete(json);
}

}  // namespace pf
