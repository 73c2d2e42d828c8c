#pragma once

#include <lang/Exception.h>

namespace lua {

// Every failure of the Lua bridge: script errors with their call stack,
// compile errors, and wrongly typed values.
class LuaException : public lang::Exception {
public:
    LuaException() = default;
    LuaException(const lang::Format& message) : lang::Exception(message) {}
};

}  // namespace lua
