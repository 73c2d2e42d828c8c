#include <util/JSONObject.h>

#include <cJSON.h>

#include <utility>

namespace util {

JSONObject::JSONObject(const char* text) : m_owns(true), m_node(nullptr) {
    if (!text) return;
    // The parse end is asked for so that the library's shared error pointer is
    // not what tells failure (parsing may run on worker threads). Text after
    // the value, white space aside, fails the parse.
    const char* end = nullptr;
    m_node = cJSON_ParseWithOpts(text, &end, 1);
}

JSONObject::JSONObject(JSONObject&& other) noexcept : m_owns(other.m_owns), m_node(other.m_node) {
    other.m_owns = false;
    other.m_node = nullptr;
}

JSONObject& JSONObject::operator=(JSONObject&& other) noexcept {
    if (this != &other) {
        if (m_owns) cJSON_Delete(m_node);
        m_owns = std::exchange(other.m_owns, false);
        m_node = std::exchange(other.m_node, nullptr);
    }
    return *this;
}

JSONObject::~JSONObject() {
    if (m_owns) cJSON_Delete(m_node);
}

const cJSON* JSONObject::member(const char* name) const {
    if (!m_node || !name) return nullptr;
    return cJSON_GetObjectItem(m_node, name);
}

int JSONObject::getInt(const char* name, int fallback) const {
    const cJSON* item = member(name);
    return item && cJSON_IsNumber(item) ? item->valueint : fallback;
}

const char* JSONObject::getString(const char* name) const {
    const cJSON* item = member(name);
    return item && cJSON_IsString(item) ? item->valuestring : nullptr;
}

JSONObject JSONObject::getObject(const char* name) const {
    return JSONObject(const_cast<cJSON*>(member(name)), false);
}

}  // namespace util
