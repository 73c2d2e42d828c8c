/*
 * Wraps a Lua table as a handle that holds a registry reference within one LuaState. Copying a
 * handle takes a new reference, and destroying it releases that reference. Each get and set pushes
 * the table from the registry and does a raw access. traverse walks the pairs depth first and
 * feeds each value to a visitor. write renders the pairs as Lua source text into a string, then
 * writes that text to the stream in one piece. Both walks keep a path of the tables above the
 * current one, which rejects cycles and limits depth, and write also caps the length of the text.
 */
#include <lua/LuaDataReader.h>
#include <lua/LuaKeywordChecker.h>
#include <lua/LuaStackRestore.h>
#include <lua/LuaState.h>
#include <lua/LuaTable.h>
#include <lua/LuaTableVisitor.h>

#include <io/InputStream.h>
#include <io/OutputStream.h>

#include "NumberText.h"
#include "TableText.h"

#include <lauxlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace lua {

namespace {

// Tables on the way from the root to the one being walked.
using Path = std::vector<const void*>;

// C-string keys end at their first zero byte; the std::string overload below pushes the full
// length, zero bytes included.
void pushKey(lua_State* lua, const char* key) {
    lua_pushstring(lua, key);
}
void pushKey(lua_State* lua, const std::string& key) {
    lua_pushlstring(lua, key.data(), key.size());
}

// Leave table[key] on top; the table is on top before.
void getField(lua_State* lua, int key) {
    lua_rawgeti(lua, -1, key);
}
template <class Key>
void getField(lua_State* lua, const Key& key) {
    pushKey(lua, key);
    // After the key is pushed, the table sits at -2; rawget replaces the key with the value and
    // never consults __index.
    lua_rawget(lua, -2);
}

// table[key] = what push leaves; the table is on top before.
template <class Push>
void setField(lua_State* lua, int key, Push push) {
    push(lua);
    // rawseti pops the value and leaves the table on top, as it was.
    lua_rawseti(lua, -2, key);
}
template <class Key, class Push>
void setField(lua_State* lua, const Key& key, Push push) {
    pushKey(lua, key);
    push(lua);
    // With key and value pushed, the table is at -3; rawset pops both without calling __newindex.
    lua_rawset(lua, -3);
}

// Makes any key type printable in tableValue's error message.
lang::Formattable keyArgument(int key) {
    return lang::Formattable(key);
}
lang::Formattable keyArgument(const char* key) {
    return lang::Formattable(key);
}
lang::Formattable keyArgument(const std::string& key) {
    return lang::Formattable(key);
}

// Toward zero, saturated at the ends of the int range.
int toIndex(lua_Number n) {
    // Clamps before casting because converting a double outside int range to int is undefined.
    // Examples: 2.9 gives 2, -2.5 gives -2, and 1e12 gives INT_MAX.
    if (n >= static_cast<lua_Number>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (n <= static_cast<lua_Number>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(n);
}

void checkRoom(lua_State* lua, int slots) {
    // Throws rather than letting later pushes run past the room the interpreter has.
    if (!lua_checkstack(lua, slots))
        throw LuaException(lang::Format("Lua stack overflow: no room for {0} more values", slots));
}

// Checked before a nested table is entered, so nothing of it is reported.
void checkNesting(lua_State* lua, int index, const Path& path, int maxDepth,
                  const lang::Formattable& key) {
    // Only ancestors are in the path, so a table shared by two siblings is allowed and visited
    // twice. The depth counts the top table: with maxDepth 2, the root and its children pass, and
    // a grandchild throws.
    const void* table = lua_topointer(lua, index);
    if (std::find(path.begin(), path.end(), table) != path.end())
        throw LuaException(lang::Format("Lua table contains itself under the key {0}", key));
    if (static_cast<int>(path.size()) >= maxDepth)
        throw LuaException(lang::Format("Lua table is nested deeper than {0} levels", maxDepth));
}

// The key of the pair being walked, for messages.
lang::Formattable currentKey(lua_State* lua, int keyIndex) {
    // Number keys print as doubles; a key of any other type, such as a table, is shown by its type
    // name.
    switch (lua_type(lua, keyIndex)) {
        case LUA_TSTRING:
            return lang::Formattable(lua_tostring(lua, keyIndex));
        case LUA_TNUMBER:
            return lang::Formattable(lua_tonumber(lua, keyIndex));
        case LUA_TBOOLEAN:
            return lang::Formattable(lua_toboolean(lua, keyIndex) ? "true" : "false");
        default:
            return lang::Formattable(luaL_typename(lua, keyIndex));
    }
}

// The string at index, whole.
std::string_view stringAt(lua_State* lua, int index) {
    // The view points into the interpreter's string, so it is valid only while that value stays on
    // the stack.
    size_t length = 0;
    const char* text = lua_tolstring(lua, index, &length);
    return std::string_view(text, length);
}

// The links of bound objects (their globals and their own table), which are
// not data.
bool isLink(std::string_view key) {
    // These keys are skipped by traverse, write and keysLeftOutAtTheTop, whatever value they hold.
    return key == "_G" || key == "this";
}

void traverseRecursively(lua_State* lua, LuaTableVisitor& visitor, Path& path) {
    path.push_back(lua_topointer(lua, -1));
    checkRoom(lua, 4);
    // Taken as an absolute index because the pushes below shift every relative one.
    const int table = lua_gettop(lua);
    lua_pushnil(lua);
    // lua_next pops the key and pushes the next key and value. Popping only the value at the end
    // of each pass leaves the key for the next call.
    while (lua_next(lua, table)) {
        const int keyIndex = table + 1;
        std::string negativeKey;
        std::string_view name;
        bool named = false;
        int index = 0;
        if (lua_type(lua, keyIndex) == LUA_TSTRING) {
            // stringAt is used only on keys that are already strings; converting a number key in
            // place would break lua_next.
            name = stringAt(lua, keyIndex);
            named = true;
            if (isLink(name)) {
                lua_pop(lua, 1);
                continue;
            }
        } else {
            // A key that is neither string nor number, for example a boolean, makes checkType
            // throw and ends the whole walk.
            LuaState::checkType(lua, keyIndex, LuaState::NUMBER);
            // Fractional keys are truncated, so key 2.5 is visited as index 2. Key -0.5 becomes 0
            // and stays an index, not a name.
            index = toIndex(lua_tonumber(lua, keyIndex));
            // A negative key has no place in an index walk; it comes by name
            // as its decimal text, so every by-name visit has a name.
            if (index < 0) {
                negativeKey = std::to_string(index);
                name = negativeKey;
                named = true;
            }
        }
        // Functions, userdata and threads are passed over without a visit.
        switch (lua_type(lua, -1)) {
            case LUA_TBOOLEAN: {
                bool value = lua_toboolean(lua, -1) != 0;
                named ? visitor.visit(name, value) : visitor.visit(index, value);
                break;
            }
            case LUA_TNUMBER: {
                double value = lua_tonumber(lua, -1);
                named ? visitor.visit(name, value) : visitor.visit(index, value);
                break;
            }
            case LUA_TSTRING: {
                std::string_view value = stringAt(lua, -1);
                named ? visitor.visit(name, value) : visitor.visit(index, value);
                break;
            }
            case LUA_TTABLE:
                // Checked before openTable, so the visitor never sees part of a rejected table.
                checkNesting(lua, -1, path, LuaTable::MAX_DEPTH, currentKey(lua, keyIndex));
                named ? visitor.openTable(name) : visitor.openTable(index);
                traverseRecursively(lua, visitor, path);
                visitor.closeTable();
                break;
            default:
                break;
        }
        lua_pop(lua, 1);
    }
    path.pop_back();
}

// --- table text ---

void writeIndent(std::string& out, int indent) {
    // A negative indent writes nothing.
    out.append(static_cast<size_t>(std::max(indent, 0)), ' ');
}

// Escapes only backslash, quote, newline, carriage return and zero; every other byte is copied
// raw. For example, a"b becomes "a\"b".
void writeString(std::string& out, const char* text, size_t length) {
    out += '"';
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            // Three digits, so a digit that follows is not taken into it.
            case '\0':
                out += "\\000";
                break;
            default:
                out += c;
        }
    }
    out += '"';
}

// Checked as the text grows: tables shared many times over would make it
// grow without end.
void checkLength(const std::string& out) {
    // Runs after each pair, so a single large value is caught only once it has been appended.
    if (out.size() > LuaTable::MAX_WRITE_SIZE)
        throw LuaException(
            lang::Format("Lua table text is longer than {0} bytes", int(LuaTable::MAX_WRITE_SIZE)));
}

void writeNumber(std::string& out, lua_Number value) {
    // Expressions the compiler reads back as the same values; the words that
    // printf writes would read as nil.
    if (std::isnan(value)) {
        out += "0/0";
    } else if (std::isinf(value)) {
        out += value > 0 ? "1/0" : "-1/0";
    } else {
        char text[NUMBER_TEXT_SIZE];
        out.append(text, static_cast<size_t>(formatNumber(value, text)));
    }
}

// Declared ahead because writeValueText and writePairs call each other for nested tables.
void writePairs(lua_State* lua, std::string& out, int indent, bool inConstructor, Path& path);

void writeValueText(lua_State* lua, int index, int indent, std::string& out, Path& path) {
    // nil, functions and other types write nothing; pair writers filter them out first with
    // isData.
    switch (lua_type(lua, index)) {
        case LUA_TBOOLEAN:
            out += lua_toboolean(lua, index) ? "true" : "false";
            break;
        case LUA_TNUMBER:
            writeNumber(out, lua_tonumber(lua, index));
            break;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(lua, index, &length);
            writeString(out, text, length);
            break;
        }
        case LUA_TTABLE:
            // Nested pairs are indented four more and end in commas. The closing brace goes at the
            // parent's indent, so an empty table comes out as an opening brace, an empty line and
            // a closing brace.
            out += "{\n";
            checkRoom(lua, 1);
            // writePairs works on the table on top, so a copy is pushed and popped after.
            lua_pushvalue(lua, index);
            writePairs(lua, out, indent + 4, true, path);
            lua_pop(lua, 1);
            writeIndent(out, indent);
            out += "}";
            break;
        default:
            break;
    }
}

bool isWritableKey(int type) {
    return type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING;
}

// Tables may be values but never keys.
bool isWritableValue(int type) {
    return type == LUA_TBOOLEAN || type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TTABLE;
}

// Whether the pair at the key and value indices is data the text holds: not
// a function or the like, nor a link.
bool isData(lua_State* lua, int key, int value) {
    const int keyType = lua_type(lua, key);
    return isWritableKey(keyType) && isWritableValue(lua_type(lua, value)) &&
           !(keyType == LUA_TSTRING && isLink(stringAt(lua, key)));
}

bool isName(lua_State* lua, int key) {
    return lua_type(lua, key) == LUA_TSTRING &&
           LuaKeywordChecker::isValidKeyName(stringAt(lua, key));
}

// Writes the pairs of the table on top of the stack.
void writePairs(lua_State* lua, std::string& out, int indent, bool inConstructor, Path& path) {
    // Same path rule as traverseRecursively.
    path.push_back(lua_topointer(lua, -1));
    checkRoom(lua, 4);
    const int table = lua_gettop(lua);
    const int key = table + 1;
    const int value = table + 2;
    // Pairs are written as a bare list while keys come 1, 2, 3 in lua_next order. The first key
    // that breaks the run switches to key = value for the rest. If lua_next yields 2 before 1,
    // both come out as [2] = and [1] =.
    bool inArray = true;
    bool nothingWritten = true;
    lua_Number lastIndex = 0;
    lua_pushnil(lua);
    while (lua_next(lua, table)) {
        const int keyType = lua_type(lua, key);
        const int valueType = lua_type(lua, value);
        // A name is written bare only when the whole key, zero bytes
        // included, is one; any other key in brackets, as a value is written.
        const bool bare = isName(lua, key);
        // Outside a constructor, the text is plain assignments, so only bare-name keys fit.
        // Numbered and bracketed keys are dropped there, and keysLeftOutAtTheTop lists them.
        const bool skip = !isData(lua, key, value) || (!inConstructor && !bare);
        // Only pairs that will be written are checked for cycles and depth.
        if (!skip && valueType == LUA_TTABLE)
            checkNesting(lua, value, path, LuaTable::MAX_WRITE_DEPTH, currentKey(lua, key));
        if (skip) {
            lua_pop(lua, 1);
            continue;
        }
        // Key 1.0 continues a list that starts empty; key 1.5 ends it.
        if (inArray && keyType == LUA_TNUMBER && lua_tonumber(lua, key) == lastIndex + 1) {
            // Only the first list item is indented; the rest follow on the same line.
            if (nothingWritten && indent > 0) writeIndent(out, indent);
            writeValueText(lua, value, indent, out, path);
            out += ",";
            lastIndex += 1;
            nothingWritten = false;
            lua_pop(lua, 1);
            checkLength(out);
            continue;
        }
        // Ends the list line before the first key = value pair.
        if (inArray && !nothingWritten) out += "\n";
        inArray = false;
        writeIndent(out, indent);
        if (bare) {
            out += stringAt(lua, key);
        } else {
            out += "[";
            // The key is written as its value text: [3], [true], or ["a b"].
            writeValueText(lua, key, indent, out, path);
            out += "]";
        }
        out += " = ";
        writeValueText(lua, value, indent, out, path);
        // At the top level, pairs read as statements, for example x = 5 with no comma.
        if (inConstructor) out += ",";
        out += "\n";
        nothingWritten = false;
        lua_pop(lua, 1);
        checkLength(out);
    }
    // A table that was all list, or empty, still ends its line.
    if (inArray) out += "\n";
    path.pop_back();
}

}  // namespace

// Each call starts a fresh path; the final check also covers the newline added after the last
// pair.
void writeTableText(lua_State* lua, std::string& out, int indent, bool inConstructor) {
    Path path;
    writePairs(lua, out, indent, inConstructor, path);
    checkLength(out);
}

// A reference of -1 means no table, and releaseReference skips it.
LuaTable::LuaTable() : m_state(nullptr), m_ref(-1) {}

// A null state leaves the handle empty. Otherwise a new empty table is anchored in the registry,
// so collection keeps it alive while the handle holds it.
LuaTable::LuaTable(LuaState* state) : m_state(state), m_ref(-1) {
    if (!state) return;
    lua_State* L = state->luaState();
    lua_createtable(L, 0, 0);
    m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Both handles refer to the same table, so edits through one show in the other, and each releases
// its own reference.
LuaTable::LuaTable(const LuaTable& other) : lang::Object(), m_state(other.m_state), m_ref(-1) {
    if (other.isEmpty()) return;
    lua_State* L = m_state->luaState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, other.m_ref);
    m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

LuaTable& LuaTable::operator=(const LuaTable& other) {
    // The new reference is taken before the old one goes, so assigning a
    // handle to itself keeps the table.
    int ref = -1;
    if (!other.isEmpty()) {
        lua_State* L = other.m_state->luaState();
        lua_rawgeti(L, LUA_REGISTRYINDEX, other.m_ref);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    releaseReference();
    m_state = other.m_state;
    m_ref = ref;
    return *this;
}

LuaTable::~LuaTable() {
    releaseReference();
}

// Needs the state still open; after the call m_ref is -1, so a second release does nothing.
void LuaTable::releaseReference() {
    if (m_state && m_ref >= 0) luaL_unref(m_state->luaState(), LUA_REGISTRYINDEX, m_ref);
    m_ref = -1;
}

// Throws for an empty handle instead of reaching through a null state.
lua_State* LuaTable::lua() const {
    if (isEmpty()) throw LuaException(lang::Format("Lua table handle refers to no table"));
    return m_state->luaState();
}

// Does not check for emptiness; callers go through lua() or threadOf first. It reserves room for
// the caller's own pushes as well.
void LuaTable::pushSelf(lua_State* L) const {
    checkRoom(L, 4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_ref);
}

namespace {

// The same check as lua(), for the helpers outside the class.
lua_State* threadOf(const LuaTable& table) {
    if (table.isEmpty()) throw LuaException(lang::Format("Lua table handle refers to no table"));
    return table.getState()->luaState();
}

// table[key] = what push leaves on the stack.
template <class Key, class Push>
void setValue(const LuaTable& table, const Key& key, Push push) {
    lua_State* L = threadOf(table);
    LuaStackRestore restore(L);
    checkRoom(L, 4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, table.getRef());
    setField(L, key, push);
}

// read(L) with table[key] on top of the stack.
template <class Key, class Read>
auto getValue(const LuaTable& table, const Key& key, Read read) {
    lua_State* L = threadOf(table);
    LuaStackRestore restore(L);
    checkRoom(L, 4);
    lua_rawgeti(L, LUA_REGISTRYINDEX, table.getRef());
    // read runs while the value is still on the stack, so tableValue can take a reference to it.
    getField(L, key);
    return read(L);
}

auto pushingString(const std::string& value) {
    // Captures the string by reference; setValue calls the lambda right away, before the argument
    // goes out of scope.
    return [&value](lua_State* L) { LuaState::pushString(L, value); };
}
auto pushingString(const char* value) {
    return [value](lua_State* L) { lua_pushstring(L, value); };
}
// Numbers pass through float both ways, so about seven significant digits survive; 16777217 reads
// back as 16777216.
auto pushingNumber(float value) {
    return [value](lua_State* L) { lua_pushnumber(L, value); };
}
auto pushingBoolean(bool value) {
    return [value](lua_State* L) { lua_pushboolean(L, value); };
}
// A null or empty handle pushes nil, so setTable with one removes the key.
auto pushingTable(const LuaTable* value) {
    return [value](lua_State* L) { LuaState::pushTable(L, value); };
}
void pushingNil(lua_State* L) {
    lua_pushnil(L);
}

std::string stringValue(lua_State* L) {
    int type = lua_type(L, -1);
    // Numbers read as their text, and any other type reads as an empty string. The const char*
    // copy stops at the first zero byte.
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return std::string();
    return std::string(lua_tostring(L, -1));
}
float numberValue(lua_State* L) {
    // Non-numeric values read as 0; numeric strings such as "12" read as 12.
    return lua_tonumber(L, -1);
}
bool booleanValue(lua_State* L) {
    // Only nil and false read as false; 0 and "" read as true.
    return lua_toboolean(L, -1) != 0;
}
bool isNilValue(lua_State* L) {
    return lua_isnil(L, -1);
}
bool isStringValue(lua_State* L) {
    // True for numbers as well, while isNumberValue is true for numeric strings.
    return lua_isstring(L, -1) != 0;
}
bool isNumberValue(lua_State* L) {
    return lua_isnumber(L, -1) != 0;
}
bool isTableValue(lua_State* L) {
    return lua_istable(L, -1);
}
bool isBooleanValue(lua_State* L) {
    return lua_isboolean(L, -1);
}

template <class Key>
LuaTable tableValue(const LuaTable& table, const Key& key) {
    return getValue(table, key, [&](lua_State* L) {
        // A missing key or a non-table value throws rather than returning an empty handle. toTable
        // then takes a new reference to the value on top.
        if (!lua_istable(L, -1))
            throw LuaException(lang::Format(
                "Tried to get value {0} from table, but type was {1} instead of {2}",
                keyArgument(key), LuaState::toString(static_cast<LuaState::Type>(lua_type(L, -1))),
                LuaState::toString(LuaState::TABLE)));
        return table.getState()->toTable(-1);
    });
}

}  // namespace

void LuaTable::setString(int key, const std::string& value) {
    setValue(*this, key, pushingString(value));
}
void LuaTable::setString(int key, const char* value) {
    setValue(*this, key, pushingString(value));
}
void LuaTable::setString(const char* key, const std::string& value) {
    setValue(*this, key, pushingString(value));
}
void LuaTable::setString(const char* key, const char* value) {
    setValue(*this, key, pushingString(value));
}
void LuaTable::setString(const std::string& key, const std::string& value) {
    setValue(*this, key, pushingString(value));
}
void LuaTable::setNumber(int key, float value) {
    setValue(*this, key, pushingNumber(value));
}
void LuaTable::setNumber(const char* key, float value) {
    setValue(*this, key, pushingNumber(value));
}
void LuaTable::setNumber(const std::string& key, float value) {
    setValue(*this, key, pushingNumber(value));
}
void LuaTable::setBoolean(int key, bool value) {
    setValue(*this, key, pushingBoolean(value));
}
void LuaTable::setBoolean(const char* key, bool value) {
    setValue(*this, key, pushingBoolean(value));
}
void LuaTable::setBoolean(const std::string& key, bool value) {
    setValue(*this, key, pushingBoolean(value));
}
void LuaTable::setTable(int key, const LuaTable& value) {
    // Stores the same table, not a copy, so later edits show through both keys.
    setValue(*this, key, pushingTable(&value));
}
void LuaTable::setTable(const char* key, const LuaTable& value) {
    setValue(*this, key, pushingTable(&value));
}
void LuaTable::setTable(const char* key, const LuaTable* value) {
    setValue(*this, key, pushingTable(value));
}
void LuaTable::setTable(const std::string& key, const LuaTable& value) {
    setValue(*this, key, pushingTable(&value));
}
void LuaTable::remove(int key) {
    // Assigning nil removes the key.
    setValue(*this, key, pushingNil);
}
void LuaTable::remove(const char* key) {
    setValue(*this, key, pushingNil);
}
void LuaTable::remove(const std::string& key) {
    setValue(*this, key, pushingNil);
}

std::string LuaTable::getString(int key) const {
    // A missing key and an empty string both give ""; isNil tells them apart.
    return getValue(*this, key, stringValue);
}
std::string LuaTable::getString(const char* key) const {
    return getValue(*this, key, stringValue);
}
std::string LuaTable::getString(const std::string& key) const {
    return getValue(*this, key, stringValue);
}
float LuaTable::getNumber(int key) const {
    return getValue(*this, key, numberValue);
}
float LuaTable::getNumber(const char* key) const {
    return getValue(*this, key, numberValue);
}
float LuaTable::getNumber(const std::string& key) const {
    return getValue(*this, key, numberValue);
}
bool LuaTable::getBoolean(int key) const {
    return getValue(*this, key, booleanValue);
}
bool LuaTable::getBoolean(const char* key) const {
    return getValue(*this, key, booleanValue);
}
bool LuaTable::getBoolean(const std::string& key) const {
    return getValue(*this, key, booleanValue);
}
LuaTable LuaTable::getTable(int key) const {
    return tableValue(*this, key);
}
LuaTable LuaTable::getTable(const char* key) const {
    return tableValue(*this, key);
}
LuaTable LuaTable::getTable(const std::string& key) const {
    return tableValue(*this, key);
}
bool LuaTable::isNil(int key) const {
    return getValue(*this, key, isNilValue);
}
bool LuaTable::isNil(const char* key) const {
    return getValue(*this, key, isNilValue);
}
bool LuaTable::isNil(const std::string& key) const {
    return getValue(*this, key, isNilValue);
}
bool LuaTable::isString(int key) const {
    return getValue(*this, key, isStringValue);
}
bool LuaTable::isString(const char* key) const {
    return getValue(*this, key, isStringValue);
}
bool LuaTable::isString(const std::string& key) const {
    return getValue(*this, key, isStringValue);
}
bool LuaTable::isNumber(int key) const {
    return getValue(*this, key, isNumberValue);
}
bool LuaTable::isNumber(const char* key) const {
    return getValue(*this, key, isNumberValue);
}
bool LuaTable::isNumber(const std::string& key) const {
    return getValue(*this, key, isNumberValue);
}
bool LuaTable::isTable(int key) const {
    return getValue(*this, key, isTableValue);
}
bool LuaTable::isTable(const char* key) const {
    return getValue(*this, key, isTableValue);
}
bool LuaTable::isTable(const std::string& key) const {
    return getValue(*this, key, isTableValue);
}
bool LuaTable::isBoolean(int key) const {
    return getValue(*this, key, isBooleanValue);
}
bool LuaTable::isBoolean(const char* key) const {
    return getValue(*this, key, isBooleanValue);
}
bool LuaTable::isBoolean(const std::string& key) const {
    return getValue(*this, key, isBooleanValue);
}

void LuaTable::pushMember(const char* name) const {
    // Leaves table[name] on top, one value more than before, for the caller to use and pop. The
    // lookup is raw.
    lua_State* L = lua();
    pushSelf(L);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

int LuaTable::size() const {
    lua_State* L = lua();
    LuaStackRestore restore(L);
    pushSelf(L);
    // Counts every pair, links and functions included, not the list length; a table holding 1, 2
    // and x = 3 gives 3.
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        ++count;
        lua_pop(L, 1);
    }
    return count;
}

void LuaTable::traverse(LuaTableVisitor& visitor) const {
    lua_State* L = lua();
    LuaStackRestore restore(L);
    pushSelf(L);
    Path path;
    // end is not reached if the walk throws.
    visitor.start();
    traverseRecursively(L, visitor, path);
    visitor.end();
}

void LuaTable::write(io::OutputStream& out, int indent, bool inConstructor) const {
    std::string text;
    {
        // The text is built inside this scope so the stack is back in place before the stream is
        // touched.
        lua_State* L = lua();
        LuaStackRestore restore(L);
        pushSelf(L);
        writeTableText(L, text, indent, inConstructor);
    }
    // All or nothing: a table that cannot be written leaves the stream as it
    // was.
    out.write(text.data(), static_cast<int>(text.size()));
}

// Lists the data keys at the top level that write skips outside a constructor, as bracketed text
// such as [1] or ["a b"].
std::vector<std::string> LuaTable::keysLeftOutAtTheTop() const {
    lua_State* L = lua();
    LuaStackRestore restore(L);
    pushSelf(L);
    checkRoom(L, 4);
    const int table = lua_gettop(L);
    std::vector<std::string> keys;
    Path path;
    lua_pushnil(L);
    while (lua_next(L, table)) {
        if (isData(L, table + 1, table + 2) && !isName(L, table + 1)) {
            std::string key = "[";
            writeValueText(L, table + 1, 0, key, path);
            keys.push_back(key + "]");
        }
        lua_pop(L, 1);
    }
    return keys;
}

void LuaTable::writeValue(io::OutputStream& out, int stackIndex, int indent) const {
    std::string text;
    {
        lua_State* L = lua();
        LuaStackRestore restore(L);
        // Relative indices become absolute, and pseudo-indices such as the registry stay as they
        // are; with 5 values on the stack, -1 becomes 5.
        int index = stackIndex < 0 && stackIndex > LUA_REGISTRYINDEX
                        ? lua_gettop(L) + stackIndex + 1
                        : stackIndex;
        Path path;
        if (lua_istable(L, index))
            checkNesting(L, index, path, MAX_WRITE_DEPTH, lang::Formattable(stackIndex));
        writeValueText(L, index, indent, text, path);
    }
    out.write(text.data(), static_cast<int>(text.size()));
}

void LuaTable::read(io::InputStream& in) {
    // Called only to throw for an empty handle before anything is read.
    lua();
    LuaDataReader::read(in, in.toString(), *this);
}

}  // namespace lua
