#pragma once

#include <cstddef>
#include <string>

namespace io {
class InputStream;
}

namespace lua {

class LuaTable;

// Reads Lua text that is data, not code: save files and table files. The text
// runs in an interpreter of its own that opens no library, so it reaches no
// function but those it defines itself (strings have no methods there), under
// a memory cap and limits on its instructions and its processor time; read
// for a run of the game's interpreter that has an instruction limit, what the
// text executes counts against that limit too. Its globals start as a copy of
// the target table's data, so that it reads the table's own fields. What it
// assigns to them is then copied into the target table in the game's
// interpreter: booleans, numbers, strings and tables under boolean, number or
// string keys, with shared tables kept shared and the target's own tables
// updated in place; functions and other values are left out. Data that
// LuaTable::write could not write back (a table that contains itself, nesting
// deeper than LuaTable::MAX_WRITE_DEPTH levels, a text longer than
// LuaTable::MAX_WRITE_SIZE bytes) is refused, so that what reads can be saved
// again.
class LuaDataReader {
public:
    struct Limits {
        // The interpreter may take this many bytes per byte of text, and at
        // least memoryFloor bytes.
        size_t memoryPerByte;
        size_t memoryFloor;
        // Longer texts are refused unread.
        size_t maxTextSize;
        // Lua instructions, counted in steps of a thousand.
        int instructions;
        // Processor time of the reading thread, parsing included.
        int milliseconds;
    };

    // 64 bytes per byte of text, at least 16 MB; texts up to 16 MB (so the
    // cap is at most 1 GB); 10 million instructions; one second.
    static const Limits DEFAULT_LIMITS;

    // The memory cap for a text of that many bytes (unknown when negative).
    static size_t memoryCap(long long textSize, const Limits& limits);

    // Runs the stream's text as the chunk `name` and sets what it assigned in
    // target; fields the text does not assign stay, and data fields it set to
    // nil go. The links "_G" and "this" of a bound object's table are not
    // copied in. Throws LuaException: "Error while compiling Lua: {0}" for
    // text that does not compile or is precompiled, "{0}{1}" (message, call
    // stack) for a runtime error, after which what the text had assigned is
    // still set, and a refusal naming the file for a text or a run over a
    // limit, or data that cannot be written back, which sets nothing.
    static void read(io::InputStream& in, const std::string& name, LuaTable& target,
                     const Limits& limits = DEFAULT_LIMITS);
};

}  // namespace lua
