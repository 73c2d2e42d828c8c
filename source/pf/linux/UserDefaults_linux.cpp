#include <pf/linux/UserDefaults.h>

#include "AppDataFile_linux.h"

#include <lang/log.h>
#include <lang/string.h>

#include <cjson/cJSON.h>

#include <cctype>
#include <cmath>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pf {

namespace {

const char* const TAG = "UserDefaults";

// How the platform reads a text as a boolean.
bool textAsBoolean(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    if (*text == '+' || *text == '-') ++text;
    while (*text == '0') ++text;
    const char c = *text;
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Where a value lies in the file, for messages: the keys down to it joined
// by dots, the places in arrays in brackets.
std::string placeOf(const std::string& parent, const cJSON* item, int index) {
    if (item->string) return parent.empty() ? item->string : parent + "." + item->string;
    return parent + "[" + std::to_string(index) + "]";
}

// What a read makes of the file before it is taken. Of a key an object
// holds more than once the last one counts, as JSON readers take it, and the
// others are dropped, so that a change writes back the value that was read;
// their places go to `repeated`, each once. A number beyond what a double
// holds, which would be written back as null, is not taken: its place goes
// to `outOfRange`.
void tidy(cJSON* node, const std::string& place, std::vector<std::string>& repeated,
          std::vector<std::string>& outOfRange) {
    if (cJSON_IsNumber(node) && !std::isfinite(node->valuedouble)) outOfRange.push_back(place);
    if (cJSON_IsObject(node)) {
        std::unordered_map<std::string, int> left;
        for (const cJSON* member = node->child; member; member = member->next)
            ++left[member->string];
        std::unordered_set<std::string> named;
        for (cJSON* member = node->child; member;) {
            cJSON* next = member->next;
            if (--left[member->string] > 0) {
                if (named.insert(member->string).second)
                    repeated.push_back(placeOf(place, member, 0));
                cJSON_Delete(cJSON_DetachItemViaPointer(node, member));
            }
            member = next;
        }
    }
    int index = 0;
    for (cJSON* item = node->child; item; item = item->next, ++index)
        tidy(item, placeOf(place, item, index), repeated, outOfRange);
}

// Places as a message shows them: quoted, escaped, a few of them.
std::string shownPlaces(const std::vector<std::string>& places) {
    const size_t SHOWN = 3;
    std::string text;
    for (size_t i = 0; i < places.size() && i < SHOWN; ++i)
        text += (i > 0 ? ", \"" : "\"") + lang::string::shown(places[i]) + "\"";
    if (places.size() > SHOWN) text += " and " + std::to_string(places.size() - SHOWN) + " more";
    return text;
}

}  // namespace

const char* const UserDefaults::FILE_NAME = "appsettings.json";

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults;
    return defaults;
}

UserDefaults::UserDefaults() : m_values(cJSON_CreateObject()), m_unreadable(false) {
    synchronize();
}

UserDefaults::~UserDefaults() {
    cJSON_Delete(m_values);
}

void UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(m_mutex);
    readLocked();
}

bool UserDefaults::Stamp::operator==(const Stamp& other) const {
    return path == other.path && exists == other.exists && device == other.device &&
           inode == other.inode && size == other.size && modified == other.modified &&
           changed == other.changed;
}

UserDefaults::Stamp UserDefaults::Stamp::of(const std::string& path, const struct stat* info) {
    Stamp stamp;
    stamp.path = path;
    struct stat st;
    if (!info) {
        if (::stat(path.c_str(), &st) != 0) return stamp;
        info = &st;
    }
    stamp.exists = true;
    stamp.device = info->st_dev;
    stamp.inode = info->st_ino;
    stamp.size = info->st_size;
    stamp.modified = info->st_mtim.tv_sec * 1000000000LL + info->st_mtim.tv_nsec;
    stamp.changed = info->st_ctim.tv_sec * 1000000000LL + info->st_ctim.tv_nsec;
    return stamp;
}

void UserDefaults::readLocked() {
    // Read again only when the file is not the one read last, so that the
    // many reads of a run cost a stat each.
    const std::string path = appDataFilePath(FILE_NAME);
    const Stamp now = Stamp::of(path, nullptr);
    if (m_read && now == m_stamp) return;
    m_read = true;
    m_stamp = now;
    cJSON_Delete(m_values);
    m_values = cJSON_CreateObject();
    m_unreadable = false;
    std::string text;
    struct stat info;
    try {
        if (!readAppDataFile(FILE_NAME, io::SETTINGS_FILE, &text, &info)) return;
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The settings are not read, and the file is kept as it is: %s", e.what());
        m_unreadable = true;
        return;
    }
    m_stamp = Stamp::of(path, &info);
    cJSON* json = cJSON_ParseWithLength(text.data(), text.size());
    if (!cJSON_IsObject(json)) {
        cJSON_Delete(json);
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The settings file %s is not a JSON object: the settings are not read, "
                       "and the file is kept as it is",
                       path.c_str());
        m_unreadable = true;
        return;
    }
    std::vector<std::string> repeated, outOfRange;
    tidy(json, "", repeated, outOfRange);
    if (!outOfRange.empty()) {
        cJSON_Delete(json);
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The settings file %s holds a number out of range at %s: the settings are "
                       "not read, and the file is kept as it is",
                       path.c_str(), shownPlaces(outOfRange).c_str());
        m_unreadable = true;
        return;
    }
    if (!repeated.empty())
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "The settings file %s holds %s more than once: the last one counts, and "
                       "the next change writes only that one",
                       path.c_str(), shownPlaces(repeated).c_str());
    cJSON_Delete(m_values);
    m_values = json;
}

const cJSON* UserDefaults::find(const std::string& key) const {
    return cJSON_GetObjectItemCaseSensitive(m_values, key.c_str());
}

bool UserDefaults::has(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const cJSON* value = find(key);
    return value && !cJSON_IsNull(value);
}

bool UserDefaults::getBoolean(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const cJSON* value = find(key);
    if (cJSON_IsBool(value)) return cJSON_IsTrue(value);
    if (cJSON_IsNumber(value)) return value->valuedouble != 0.;
    if (cJSON_IsString(value)) return textAsBoolean(value->valuestring);
    return false;
}

std::string UserDefaults::getString(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const cJSON* value = find(key);
    return cJSON_IsString(value) ? std::string(value->valuestring) : std::string();
}

double UserDefaults::getNumber(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const cJSON* value = find(key);
    return cJSON_IsNumber(value) ? value->valuedouble : 0.;
}

void UserDefaults::setNumber(const std::string& key, double value) {
    set(key, cJSON_CreateNumber(value));
}

void UserDefaults::setBoolean(const std::string& key, bool value) {
    set(key, cJSON_CreateBool(value));
}

void UserDefaults::set(const std::string& key, cJSON* value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Changes made to the file meanwhile are kept.
    readLocked();
    if (m_unreadable) {
        cJSON_Delete(value);
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The setting %s is not saved: the settings file %s does not read",
                       key.c_str(), appDataFilePath(FILE_NAME).c_str());
        return;
    }
    if (find(key))
        cJSON_ReplaceItemInObjectCaseSensitive(m_values, key.c_str(), value);
    else
        cJSON_AddItemToObject(m_values, key.c_str(), value);
    char* text = cJSON_Print(m_values);
    if (text) writeAppDataFile(FILE_NAME, std::string(text) + "\n");
    cJSON_free(text);
    // The next read takes what the file holds, also when the write failed.
    m_read = false;
}

}  // namespace pf
