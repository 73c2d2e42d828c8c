#pragma once

#include <lang/Object.h>

#include <lua.h>

#include <string>
#include <vector>

namespace io {
class InputStream;
class OutputStream;
}  // namespace io

namespace lua {

class LuaState;
class LuaTableVisitor;

// Native handle of one Lua table, held as a registry reference: the table lives
// while any handle (or Lua itself) refers to it. Every access is raw, metatables
// are never consulted, and each operation leaves the Lua stack as it found it.
// A handle must be released before its LuaState is destroyed.
class LuaTable : public lang::Object {
public:
    // An empty handle, referring to no table.
    LuaTable();
    // A new empty table; with a null state the handle stays empty.
    explicit LuaTable(LuaState* state);
    LuaTable(const LuaTable& other);
    LuaTable& operator=(const LuaTable& other);
    ~LuaTable() override;

    LuaState* getState() const { return m_state; }
    // The registry reference, -1 when the handle refers to no table.
    int getRef() const { return m_ref; }
    bool isEmpty() const { return m_ref < 0 || !m_state; }

    void setString(int key, const std::string& value);
    void setString(int key, const char* value);
    void setString(const char* key, const std::string& value);
    void setString(const char* key, const char* value);
    void setString(const std::string& key, const std::string& value);

    void setNumber(int key, float value);
    void setNumber(const char* key, float value);
    void setNumber(const std::string& key, float value);

    void setBoolean(int key, bool value);
    void setBoolean(const char* key, bool value);
    void setBoolean(const std::string& key, bool value);

    // An empty handle or a null pointer removes the key.
    void setTable(int key, const LuaTable& value);
    void setTable(const char* key, const LuaTable& value);
    void setTable(const char* key, const LuaTable* value);
    void setTable(const std::string& key, const LuaTable& value);

    void remove(int key);
    void remove(const char* key);
    void remove(const std::string& key);

    // A string up to its first zero byte, a number as its text, else "".
    std::string getString(int key) const;
    std::string getString(const char* key) const;
    std::string getString(const std::string& key) const;

    // A number, or a string that reads as one; else 0.
    float getNumber(int key) const;
    float getNumber(const char* key) const;
    float getNumber(const std::string& key) const;

    // false for nil and false, true for every other value.
    bool getBoolean(int key) const;
    bool getBoolean(const char* key) const;
    bool getBoolean(const std::string& key) const;

    // A new handle to the table found; any other value throws LuaException
    // "Tried to get value {0} from table, but type was {1} instead of {2}".
    LuaTable getTable(int key) const;
    LuaTable getTable(const char* key) const;
    LuaTable getTable(const std::string& key) const;

    bool isNil(int key) const;
    bool isNil(const char* key) const;
    bool isNil(const std::string& key) const;
    // A string or a number.
    bool isString(int key) const;
    bool isString(const char* key) const;
    bool isString(const std::string& key) const;
    // A number or a string that reads as one.
    bool isNumber(int key) const;
    bool isNumber(const char* key) const;
    bool isNumber(const std::string& key) const;
    bool isTable(int key) const;
    bool isTable(const char* key) const;
    bool isTable(const std::string& key) const;
    bool isBoolean(int key) const;
    bool isBoolean(const char* key) const;
    bool isBoolean(const std::string& key) const;

    // Pushes table[name] and leaves it on the stack (the table itself is not
    // left there).
    void pushMember(const char* name) const;

    // Key-value pairs of every kind, counted by iteration.
    int size() const;

    // visitor.start(), the depth-first walk, visitor.end(). The keys "_G" and
    // "this" are passed over; a number key is cut toward zero to an int (a
    // negative one comes by name, as its decimal text); a boolean or table key
    // fails. A table that contains itself, or nesting deeper than MAX_DEPTH,
    // fails with LuaException before the visitor sees that table.
    void traverse(LuaTableVisitor& visitor) const;

    // Writes the table as Lua text that read() turns back into its fields. A
    // whole table is written with indent 0 and inConstructor false. Nothing is
    // written when the table cannot be (a cycle, nesting deeper than the
    // compiler reads back, or a text longer than the reader takes): that
    // fails with LuaException.
    void write(io::OutputStream& out, int indent = 0, bool inConstructor = false) const;
    // The keys of the data that a whole table's write() leaves out, since a
    // statement of its top level assigns names only: number and boolean keys,
    // and strings that are no names. Each as the text writes a key in a
    // table ("[7]", "[\"a b\"]"), in the interpreter's order.
    std::vector<std::string> keysLeftOutAtTheTop() const;
    // Writes the value at a stack position.
    void writeValue(io::OutputStream& out, int stackIndex, int indent) const;
    // Reads the text as data (LuaDataReader): the text sees this table's own
    // fields and each assignment of it sets a field of this table. It reaches
    // neither the globals nor any library, a precompiled chunk is refused, and
    // so is a text over the reader's memory, instruction or time limit, or
    // one that makes data write() cannot write.
    void read(io::InputStream& in);

    enum {
        MAX_DEPTH = 1000,
        // Nesting the compiler reads back (it allows about 200 levels).
        MAX_WRITE_DEPTH = 100,
        // The longest text written: the data reader takes no more.
        MAX_WRITE_SIZE = 16 << 20,
        // The instruction limit of script files run in the game table.
        READ_INSTRUCTION_LIMIT = 100000000
    };

private:
    friend class LuaState;

    // The running interpreter thread; throws for an empty handle.
    lua_State* lua() const;
    // Pushes the table, with room for a few more values.
    void pushSelf(lua_State* lua) const;
    // Drops the registry reference; named apart from lang::Object::release.
    void releaseReference();

    LuaState* m_state;
    int m_ref;
};

}  // namespace lua
