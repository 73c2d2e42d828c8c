#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct cJSON;

namespace reswriter {

// A JSON description of a resource file. Every failure throws
// std::runtime_error "<file>: <where>: <problem>".
class Description {
public:
    // One value and where it sits ("sprites[2].width").
    class Value {
    public:
        Value(const Description* description, const cJSON* node, std::string where);

        bool has(const char* name) const;
        Value member(const char* name) const;
        // The members of an object, in their order.
        std::vector<std::pair<std::string, Value>> members() const;
        std::vector<Value> items() const;
        std::string text() const;
        int integer(int min, int max) const;
        bool boolean() const;
        const std::string& where() const { return m_where; }
        [[noreturn]] void fail(const std::string& problem) const;

    private:
        // Where the member of that name sits.
        std::string whereOf(const char* name) const;

        const Description* m_description;
        const cJSON* m_node;
        std::string m_where;
    };

    explicit Description(const std::string& path);
    ~Description();
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;

    Value root() const;
    const std::string& path() const { return m_path; }
    // The folder of the description file, "" or ending in '/'.
    std::string folder() const;

private:
    std::string m_path;
    cJSON* m_root;
};

}  // namespace reswriter
