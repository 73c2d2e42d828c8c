/*
 * Loads a JSON file with cJSON and hands out checked views of its values. Description owns the
 * parsed tree and frees it when destroyed; each Value borrows a node of that tree together with a
 * path such as "sprites[2].width", so no Value may outlive its Description. Accessors check the
 * JSON type and range and, on a mismatch, throw a runtime_error made of the file path, the Value's
 * path and the problem, so callers can read fields without checks of their own.
 */
#include "Description.h"

#include <cjson/cJSON.h>
#include <lang/string.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace reswriter {

// An unreadable file throws before parsing; a parse error throws with the text around the error
// position.
Description::Description(const std::string& path) : m_path(path), m_root(nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot be read");
    std::stringstream stream;
    stream << in.rdbuf();
    // The error position points into the text.
    const std::string text = stream.str();
    m_root = cJSON_Parse(text.c_str());
    if (!m_root) {
        const char* at = cJSON_GetErrorPtr();
        throw std::runtime_error(path + ": not valid JSON" +
                                 (at ? " near: " + lang::string::shown(at, 40) : ""));
    }
}

Description::~Description() {
    cJSON_Delete(m_root);
}

Description::Value Description::root() const {
    return Value(this, m_root, "(top)");
}

std::string Description::folder() const {
    const size_t slash = m_path.rfind('/');
    return slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
}

Description::Value::Value(const Description* description, const cJSON* node, std::string where)
    : m_description(description), m_node(node), m_where(std::move(where)) {}

void Description::Value::fail(const std::string& problem) const {
    throw std::runtime_error(m_description->path() + ": " + m_where + ": " + problem);
}

// At the top the path is the name alone; below it names are joined with a dot, as in
// "sprites[2].width".
std::string Description::Value::whereOf(const char* name) const {
    // A name of the file, shown as a message may quote it.
    const std::string shown = lang::string::shown(name);
    return m_where == "(top)" ? shown : m_where + "." + shown;
}

// Unlike member, a non-object answers false instead of throwing, so optional fields can be probed
// first.
bool Description::Value::has(const char* name) const {
    return cJSON_IsObject(m_node) && cJSON_GetObjectItemCaseSensitive(m_node, name);
}

Description::Value Description::Value::member(const char* name) const {
    if (!cJSON_IsObject(m_node)) fail("expected an object");
    const cJSON* child = cJSON_GetObjectItemCaseSensitive(m_node, name);
    const std::string where = whereOf(name);
    if (!child) Value(m_description, nullptr, where).fail("missing");
    return Value(m_description, child, where);
}

std::vector<std::pair<std::string, Description::Value>> Description::Value::members() const {
    if (!cJSON_IsObject(m_node)) fail("expected an object");
    std::vector<std::pair<std::string, Value>> result;
    for (const cJSON* child = m_node->child; child; child = child->next)
        result.emplace_back(child->string, Value(m_description, child, whereOf(child->string)));
    return result;
}

std::vector<Description::Value> Description::Value::items() const {
    if (!cJSON_IsArray(m_node)) fail("expected an array");
    std::vector<Value> result;
    int index = 0;
    for (const cJSON* child = m_node->child; child; child = child->next)
        result.emplace_back(m_description, child, m_where + "[" + std::to_string(index++) + "]");
    return result;
}

std::string Description::Value::text() const {
    if (!cJSON_IsString(m_node)) fail("expected a string");
    return m_node->valuestring;
}

int Description::Value::integer(int min, int max) const {
    if (!cJSON_IsNumber(m_node)) fail("expected a number");
    const double value = m_node->valuedouble;
    // Fractions and out-of-range numbers both fail: with 0 to 32767, 3.5 and 40000 throw, while
    // 12.0 gives 12.
    if (value != std::floor(value) || value < min || value > max)
        fail("expected a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
             ", not " + std::to_string(value));
    return static_cast<int>(value);
}

bool Description::Value::boolean() const {
    if (!cJSON_IsBool(m_node)) fail("expected true or false");
    return cJSON_IsTrue(m_node);
}

}  // namespace reswriter
