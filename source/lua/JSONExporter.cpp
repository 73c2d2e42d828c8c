/*
 * Builds JSON text from a walk over a Lua table. start() pushes a root State, each visit adds to
 * the State on top of m_stack, openTable and closeTable push and pop a State for a nested table,
 * and end() turns the root into m_json. Each State gathers its values twice, as array elements and
 * as keyed members. close picks the array only while no named value has been met.
 */
#include <lua/JSONExporter.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace lua {

namespace {

// Every byte, a zero byte included.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Bytes of 128 and up fall to the default case and are copied unchanged.
        switch (byte) {
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            // The slash is escaped too, which JSON permits.
            case '/':
                out += "\\/";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (byte < 32) {
                    char escape[8];
                    std::snprintf(escape, sizeof(escape), "\\u%04x", byte);
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string numberText(double value) {
    // The float widened and written with 16 significant digits, as "%.16g"
    // writes it (0.1 as 0.1000000014901161, 1e10 as 10000000000), which reads
    // back as the same float; to_chars writes it the same in every locale.
    // JSON has no words for infinity and NaN.
    const float f = static_cast<float>(value);
    // NaN, and values whose float is infinite, are written as null.
    if (!std::isfinite(f)) return "null";
    char text[32];
    // 32 chars leave room for the longest 16-digit general form, such as -1.401298464324817e-45.
    const auto written = std::to_chars(text, text + sizeof(text), static_cast<double>(f),
                                       std::chars_format::general, 16);
    return std::string(text, written.ptr);
}

}  // namespace

JSONExporter::JSONExporter() {}

void JSONExporter::addNamed(std::string_view name, const std::string& value) {
    State& table = m_stack.back();
    // Members are comma-joined as they arrive, with the key quoted like any string.
    if (!table.members.empty()) table.members += ",";
    table.members += quoted(name) + ":" + value;
    table.hasNamed = true;
}

void JSONExporter::addIndexed(const std::string& value) {
    State& table = m_stack.back();
    // indexed counts every indexed value, even those after a name, so it gives the position used
    // as the key.
    ++table.indexed;
    // After a name the array form is ruled out, so elements stops growing. Visiting "a", "b", then
    // x=true gives members "1":"a","2":"b","x":true, and close writes those.
    if (!table.hasNamed) {
        if (!table.elements.empty()) table.elements += ",";
        table.elements += value;
    }
    // In a table that turns out to have names too, indexed values keep their
    // place in the walk as their key ("1", "2", ...), as the array form would.
    if (!table.members.empty()) table.members += ",";
    table.members += quoted(std::to_string(table.indexed)) + ":" + value;
}

std::string JSONExporter::close(const State& table) const {
    if (table.hasNamed) return "{" + table.members + "}";
    // A table with no values at all is written as an empty object.
    if (table.indexed > 0) return "[" + table.elements + "]";
    return "{}";
}

void JSONExporter::visit(std::string_view name, std::string_view value) {
    addNamed(name, quoted(value));
}
void JSONExporter::visit(std::string_view name, double value) {
    addNamed(name, numberText(value));
}
void JSONExporter::visit(std::string_view name, bool value) {
    addNamed(name, value ? "true" : "false");
}
// The overloads taking only a key add nothing, not even the key.
void JSONExporter::visit(std::string_view) {}
void JSONExporter::visit(int, std::string_view value) {
    addIndexed(quoted(value));
}
void JSONExporter::visit(int, double value) {
    addIndexed(numberText(value));
}
void JSONExporter::visit(int, bool value) {
    addIndexed(value ? "true" : "false");
}
void JSONExporter::visit(int) {}

// A named table keeps its key so that closeTable can add its text under it in the parent.
void JSONExporter::openTable(std::string_view name) {
    State table;
    table.named = true;
    table.name = name;
    m_stack.push_back(std::move(table));
}

void JSONExporter::openTable(int) {
    m_stack.emplace_back();
}

void JSONExporter::closeTable() {
    // The State is moved out before popping, so close and the add into the parent see the parent
    // on top.
    State table = std::move(m_stack.back());
    m_stack.pop_back();
    std::string text = close(table);
    if (table.named)
        addNamed(table.name, text);
    else
        addIndexed(text);
}

// Clears the last result. The root State is unnamed and is closed by end(), not by closeTable.
void JSONExporter::start() {
    m_json.clear();
    m_stack.clear();
    m_stack.emplace_back();
}

void JSONExporter::end() {
    // back() is the root only when every openTable has been matched by a closeTable.
    m_json = close(m_stack.back());
    m_stack.clear();
}

}  // namespace lua
