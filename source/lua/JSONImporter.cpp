/*
 * Stores the values of a JSON parse into a LuaTable. m_stack holds one State per open object or
 * array, starting with the target, and each visit writes into the table on top. Arrays take keys
 * 1, 2, ... from index, objects use the member name, and a value without a name falls back to the
 * unnamed counter. startObject and startArray store a new child table in the current one and push
 * it. The end calls pop it, but never the target.
 */
#include <lua/JSONImporter.h>

#include <cmath>
#include <limits>

namespace lua {

namespace {

// Narrowed to Lua's float, to the nearest; from halfway past the largest
// float on, a number becomes infinite.
float toFloat(double value) {
    // 0x1.ffffffp127 lies halfway between the largest float and 2^128, the first value that
    // rounding to nearest sends to infinity; anything below it rounds to a finite float.
    const double overflow = 0x1.ffffffp127;
    if (value >= overflow) return std::numeric_limits<float>::infinity();
    if (value <= -overflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

}  // namespace

JSONImporter::JSONImporter(LuaTable& target) {
    // The target takes index -1, so it uses names, with unnamed values numbered from 1.
    m_stack.push_back(State{target, -1, 1});
}

JSONImporter::~JSONImporter() {}

template <class Set>
void JSONImporter::set(const char* name, Set setValue) {
    State& state = m_stack.back();
    // An array ignores names; the post-increment puts its first element at 1.
    if (state.index >= 0)
        setValue(state.table, state.index++);
    else if (name)
        setValue(state.table, name);
    else
        setValue(state.table, state.unnamed++);
}

void JSONImporter::visit(const char* name, const char* value) {
    set(name, [value](LuaTable& table, auto key) { table.setString(key, value); });
}

void JSONImporter::visit(const char* name, double value) {
    set(name, [value](LuaTable& table, auto key) { table.setNumber(key, toFloat(value)); });
}

void JSONImporter::visit(const char* name, bool value) {
    set(name, [value](LuaTable& table, auto key) { table.setBoolean(key, value); });
}

// The visit with no value removes the key; in an array it still uses up an index.
void JSONImporter::visit(const char* name) {
    set(name, [](LuaTable& table, auto key) { table.remove(key); });
}

void JSONImporter::open(const char* name, bool array) {
    // The child is stored before it is pushed, so its key comes from the parent's counters.
    LuaTable child(m_stack.back().table.getState());
    set(name, [&child](LuaTable& table, auto key) { table.setTable(key, child); });
    m_stack.push_back(State{child, array ? 1 : -1, 1});
}

void JSONImporter::startObject(const char* name) {
    open(name, false);
}
void JSONImporter::startArray(const char* name) {
    open(name, true);
}

void JSONImporter::endObject() {
    // The size check keeps the target on the stack even when ends outnumber starts.
    if (m_stack.size() > 1) m_stack.pop_back();
}

void JSONImporter::endArray() {
    if (m_stack.size() > 1) m_stack.pop_back();
}

}  // namespace lua
