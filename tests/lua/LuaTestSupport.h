/*
 * Helpers shared by the Lua tests. run compiles and runs code from a memory stream under a chunk
 * name. failure captures a LuaException's text. written writes a table's text form to a string.
 * read loads text into a table through a stream that reports its name.
 */
#pragma once

#include <lua/LuaState.h>
#include <lua/LuaTable.h>

#include <io/ByteArrayInputStream.h>
#include <io/ByteArrayOutputStream.h>

#include <lua.h>

#include <string>

namespace luatest {

// A memory stream that names itself, as a file stream would.
class NamedInput : public io::ByteArrayInputStream {
public:
    NamedInput(const std::string& text, const std::string& name)
        : io::ByteArrayInputStream(text.data(), static_cast<int>(text.size())), m_name(name) {}
    // This is the name the table reader puts in its messages.
    std::string toString() const override { return m_name; }

private:
    std::string m_name;
};

inline void run(lua::LuaState& state, const std::string& code, const std::string& name = "test.lua",
                lua::LuaTable* environment = nullptr) {
    // A plain stream suffices here because compile takes the chunk name as its own argument.
    io::ByteArrayInputStream in(code.data(), static_cast<int>(code.size()));
    state.compile(in, name, environment);
}

// The text of the LuaException that running the code throws, "" when none.
inline std::string failure(lua::LuaState& state, const std::string& code,
                           const std::string& name = "test.lua") {
    try {
        run(state, code, name);
    } catch (const lua::LuaException& e) {
        // The exception's text is returned as a copy, so it outlives the exception object.
        return e.what();
    }
    return "";
}

inline std::string text(const io::ByteArrayOutputStream& out) {
    // Copies the collected bytes, zero bytes included.
    return std::string(out.data().begin(), out.data().end());
}

inline std::string written(const lua::LuaTable& table) {
    io::ByteArrayOutputStream out;
    table.write(out);
    return text(out);
}

inline void read(lua::LuaTable& table, const std::string& text,
                 const std::string& name = "data.lua") {
    // read takes no name argument, so the name shown in its errors comes from the stream's
    // toString.
    NamedInput in(text, name);
    table.read(in);
}

}  // namespace luatest
