#pragma once

struct cJSON;

namespace util {

// Read-only access to the members of a parsed JSON object. Text that does not
// parse, or holds more than white space after the value, gives a null object;
// lookups never throw. Member names are compared without regard to ASCII
// case, and the first match wins.
class JSONObject {
public:
    // Parses the text and owns the tree; null text gives a null object.
    explicit JSONObject(const char* text);
    JSONObject(JSONObject&& other) noexcept;
    JSONObject& operator=(JSONObject&& other) noexcept;
    JSONObject(const JSONObject&) = delete;
    JSONObject& operator=(const JSONObject&) = delete;
    ~JSONObject();

    bool isNull() const { return m_node == nullptr; }

    // The member's integer value (cJSON's, so 3.9 gives 3) when it is a number,
    // else fallback.
    int getInt(const char* name, int fallback) const;
    // The member's text when it is a string, else null. The text belongs to
    // the tree: it is valid while the owning object lives.
    const char* getString(const char* name) const;
    // A view of the member (null when there is none); the view is valid while
    // the owning object lives.
    JSONObject getObject(const char* name) const;

private:
    JSONObject(cJSON* node, bool owns) : m_owns(owns), m_node(node) {}
    const cJSON* member(const char* name) const;

    bool m_owns;
    cJSON* m_node;
};

}  // namespace util
