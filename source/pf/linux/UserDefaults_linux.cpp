#include <pf/linux/UserDefaults.h>

#include "AppDataFile_linux.h"

#include <lang/log.h>

#include <cjson/cJSON.h>

#include <cctype>
#include <exception>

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

void UserDefaults::readLocked() {
    cJSON_Delete(m_values);
    m_values = cJSON_CreateObject();
    m_unreadable = false;
    std::string text;
    try {
        if (!readAppDataFile(FILE_NAME, &text)) return;
    } catch (const std::exception& e) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR, "%s", e.what());
        m_unreadable = true;
        return;
    }
    cJSON* json = cJSON_ParseWithLength(text.data(), text.size());
    if (!cJSON_IsObject(json)) {
        cJSON_Delete(json);
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::ERROR,
                       "The settings file %s is not a JSON object: the settings are not read, "
                       "and the file is kept as it is",
                       appDataFilePath(FILE_NAME).c_str());
        m_unreadable = true;
        return;
    }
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
}

}  // namespace pf
