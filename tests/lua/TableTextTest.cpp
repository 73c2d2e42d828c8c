/*
 * Tests the text form that LuaTable writes and reads back. The cases cover exact layout, which
 * top-level keys are written, string and zero-byte escapes, and bit-exact float round trips, also
 * under a decimal-comma locale. Reading runs without access to the globals and is refused on bad
 * text. There are limits on instruction count, nesting depth, cycles and output size, and hostile
 * bytes are quoted in error messages. textOf and readsBackEqual build global t from a Lua
 * constructor, then either compare its written text or read it back and compare it with a
 * recursive Lua equality check.
 */
#include "../HostileText.h"
#include "LuaTestSupport.h"

#include <lua/LuaKeywordChecker.h>
#include <lua/LuaObject.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using luatest::read;
using luatest::run;
using luatest::written;

// The text written for the global table made by the Lua constructor.
std::string textOf(lua::LuaState& state, const std::string& constructor) {
    // Runs the constructor as a global assignment, so every case reuses the same state.
    run(state, "t = " + constructor);
    return written(state.globals().getTable("t"));
}

// Traced rules: a top-level entry is "name = value" on its own line. A nested table opens with
// "{", indents by four spaces, and puts its sequence from 1 on one comma-ended line. Each other
// key gets its own line, in brackets unless it is a plain name. [4] after a gap and a lone [7] are
// bracketed, and an empty table is "{\n\n}".
TEST(TableText, ExactOutput) {
    lua::LuaState state;
    struct Case {
        const char* table;
        const char* text;
    };
    const Case cases[] = {
        {"{score = 1200}", "score = 1200\n"},
        {"{list = {10, 20, 30}}", "list = {\n    10,20,30,\n}\n"},
        {"{t = {1, 2, x = 5}}", "t = {\n    1,2,\n    x = 5,\n}\n"},
        {"{t = {[3] = 7}}", "t = {\n    [3] = 7,\n}\n"},
        {"{t = {}}", "t = {\n\n}\n"},
        {"{}", "\n"},
        {"{t = {1, 2, [4] = 'd'}}", "t = {\n    1,2,\n    [4] = \"d\",\n}\n"},
        {"{t = {['end'] = 1}}", "t = {\n    [\"end\"] = 1,\n}\n"},
        {"{t = {[true] = 1}}", "t = {\n    [true] = 1,\n}\n"},
        {"{t = {[1.5] = 1}}", "t = {\n    [1.5] = 1,\n}\n"},
        {"{t = {['a b'] = 1}}", "t = {\n    [\"a b\"] = 1,\n}\n"},
        {"{t = {[''] = 1}}", "t = {\n    [\"\"] = 1,\n}\n"},
        {"{t = {[7] = 1}}", "t = {\n    [7] = 1,\n}\n"},
        {"{a = {b = {1}}}", "a = {\n    b = {\n        1,\n    },\n}\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(state, c.table), c.text) << c.table;
    // Several keys come in the interpreter's order; each line is as the rule says.
    std::string text = textOf(state, "{n = 0.5, m = -2, k = 1.5e6, z = 3}");
    for (const char* line : {"n = 0.5\n", "m = -2\n", "k = 1.5e+06\n", "z = 3\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The total length rules out any fifth line besides the four found.
    EXPECT_EQ(text.size(), std::strlen("n = 0.5\nm = -2\nk = 1.5e+06\nz = 3\n"));
}

TEST(TableText, TopLevelWritesOnlyNames) {
    lua::LuaState state;
    // At the top level, keywords, non-names, numbers, booleans and the empty key are all dropped;
    // only ok survives.
    EXPECT_EQ(textOf(state, "{['end'] = 1, ['a b'] = 2, [7] = 3, [''] = 4, [true] = 5, ok = 6}"),
              "ok = 6\n");
    // Functions, userdata, coroutines and table keys give no line at all.
    EXPECT_EQ(textOf(state,
                     "{f = print, u = io.stdout, [{}] = 1, co = coroutine.create(function() end)}"),
              "\n");
    lua::LuaObject object(&state);
    object.setNumber("v", 1);
    EXPECT_EQ(written(object), "v = 1\n");
    // The data left out is named, as a key in a table is written; what is no
    // data is not.
    run(state,
        "t = {['end'] = 1, ['a b'] = 2, [7] = 3, [''] = 4, [true] = 5, [1.5] = {}, ['\\0'] = 'z',"
        "     ok = 6, f = print, _G = 1, this = 2, [{}] = 1}");
    // Data keys left out are listed in their bracketed key form, with a zero byte shown as \000.
    // f, the table key, and _G and this (though they hold numbers) are not in the list.
    std::vector<std::string> keys = state.globals().getTable("t").keysLeftOutAtTheTop();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"[\"\"]", "[\"\\000\"]", "[\"a b\"]", "[\"end\"]",
                                              "[1.5]", "[7]", "[true]"}));
    EXPECT_TRUE(lua::LuaTable(&state).keysLeftOutAtTheTop().empty());
}

// A valid key name starts with a letter or underscore and goes on with letters, digits or
// underscores. It must not be a keyword: "endx" passes while "end" does not, and non-ASCII bytes
// are refused.
TEST(TableText, KeywordChecker) {
    for (const char* name : {"a", "_x", "A9_", "endx", "_G"})
        EXPECT_TRUE(lua::LuaKeywordChecker::isValidKeyName(name)) << name;
    for (const char* name : {"", "9a", "a b", "end", "while", "nil", "a-b", "\xc3\xa9"})
        EXPECT_FALSE(lua::LuaKeywordChecker::isValidKeyName(name)) << name;
}

TEST(TableText, StringsReadBackEqual) {
    lua::LuaState state;
    lua::LuaTable t(&state);
    // 18 bytes, holding a quote, a backslash, a newline, a carriage return, a zero byte followed
    // by the digit 1, a control byte and UTF-8 bytes.
    const std::string tricky = std::string(
        "q\"b\\n\nr\rz\0"
        "1tail\x01\xc3\xa9",
        18);
    t.setString("s", tricky);
    std::string text = written(t);
    // The zero byte is written as \000 with three digits, so the following "1" cannot join the
    // escape. Byte 0x01 and the UTF-8 bytes are written raw.
    EXPECT_EQ(text, std::string("s = \"q\\\"b\\\\n\\nr\\rz\\0001tail\x01\xc3\xa9\"\n"));
    lua::LuaTable back(&state);
    read(back, text);
    lua_State* L = state.luaState();
    back.pushMember("s");
    size_t size = 0;
    // lua_tolstring with a size sees the bytes past the zero byte, which getString would cut.
    const char* bytes = lua_tolstring(L, -1, &size);
    EXPECT_EQ(std::string(bytes, size), tricky);
    state.pop(1);
}

// Every float must come back as the same number (the save file's high
// scores, timestamps and positions), also with a decimal-comma locale; bit
// for bit but for the sign of zero, which the compiler folds into 0.
void expectNumbersReadBack(lua::LuaState& state) {
    // These include 2^24, the smallest subnormal, the smallest normal, the largest float, a value
    // with no short decimal form, and both infinities.
    const float values[] = {0.0f,
                            -0.0f,
                            3,
                            0.5f,
                            -2,
                            0.1f,
                            1234567,
                            16777216,
                            1.7e9f,
                            123456.789f,
                            1e-45f,
                            1.17549435e-38f,
                            3.4028235e38f,
                            -7.25e-5f,
                            2.0f / 3.0f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    lua::LuaTable t(&state);
    lua::LuaTable list(&state);
    int i = 1;
    for (float v : values) {
        t.setNumber("v" + std::to_string(i), v);
        list.setNumber(i++, v);
    }
    t.setNumber("nan", std::numeric_limits<float>::quiet_NaN());
    t.setTable("list", list);
    lua::LuaTable back(&state);
    read(back, written(t));
    lua::LuaTable backList = back.getTable("list");
    i = 1;
    for (float v : values) {
        float a = back.getNumber("v" + std::to_string(i));
        float b = backList.getNumber(i++);
        // Zeros are compared by value, since -0.0 may come back as 0. All other values are
        // compared by their bits.
        EXPECT_TRUE(v == 0 ? a == 0 : std::memcmp(&a, &v, sizeof(v)) == 0)
            << v << " came back as " << a;
        EXPECT_TRUE(v == 0 ? b == 0 : std::memcmp(&b, &v, sizeof(v)) == 0)
            << v << " came back as " << b;
    }
    // NaN never equals itself, so it is checked with isnan.
    EXPECT_TRUE(std::isnan(back.getNumber("nan")));
}

TEST(TableText, NumbersReadBackExactly) {
    lua::LuaState state;
    expectNumbersReadBack(state);
    EXPECT_EQ(textOf(state, "{a = 1234567}"), "a = 1234567\n");
    EXPECT_EQ(textOf(state, "{a = 0.1}"), "a = 0.1\n");
    // Lua has no infinity literal, so infinity is written as the expression 1/0.
    EXPECT_EQ(textOf(state, "{a = 1/0}"), "a = 1/0\n");
}

struct LocaleGuard {
    // The current locale's name is copied into a string, because later setlocale calls may
    // overwrite the returned text.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    // Restores the locale when the test ends, also on an early return from a failed ASSERT.
    ~LocaleGuard() { std::setlocale(LC_ALL, saved.c_str()); }
};

TEST(TableText, NumbersIgnoreTheLocale) {
    LocaleGuard guard;
    // First the whole locale is switched, then only the numeric category.
    for (int category : {LC_ALL, LC_NUMERIC}) {
        ASSERT_NE(std::setlocale(category, "de_DE.UTF-8"), nullptr)
            << "de_DE.UTF-8 is not generated";
        // A fresh state is made after the switch, so the state is created under the comma locale.
        lua::LuaState state;
        EXPECT_EQ(textOf(state, "{a = {0.5, -2.25}}"), "a = {\n    0.5,-2.25,\n}\n");
        expectNumbersReadBack(state);
        // The locale is back to "C" before the next round switches again.
        std::setlocale(LC_ALL, "C");
    }
}

TEST(TableText, ReadSetsFieldsOnly) {
    lua::LuaState state;
    lua::LuaTable t(&state);
    t.setNumber("kept", 1);
    // Covers a comment, semicolons, a long string, and a nested table mixing a list with a named
    // field.
    read(t, "-- a comment\nx = 1; y = [[long\nstring]] z = {1, 2; n = 'a'}\n");
    EXPECT_EQ(t.getNumber("kept"), 1);
    EXPECT_EQ(t.getNumber("x"), 1);
    EXPECT_EQ(t.getString("y"), "long\nstring");
    EXPECT_EQ(t.getTable("z").getString("n"), "a");
    EXPECT_EQ(state.top(), 0);
}

// Read code sees no globals, so print, os and _G all read as nil.
TEST(TableText, ReadCannotReachTheGlobals) {
    lua::LuaState state;
    lua::LuaTable t(&state);
    read(t, "p = print o = os g = _G");
    EXPECT_TRUE(t.isNil("p"));
    EXPECT_TRUE(t.isNil("o"));
    EXPECT_TRUE(t.isNil("g"));
    try {
        read(t, "a = 1\nos.exit(1)\nb = 2", "settings.lua");
        FAIL() << "no exception";
    } catch (const lua::LuaException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "[string \"settings.lua\"]:2: attempt to index global 'os' (a nil value)\n"
                  "Call stack:\nsettings.lua(2)\n(end)\n");
    }
    // What ran before the error stays set.
    EXPECT_EQ(t.getNumber("a"), 1);
    EXPECT_TRUE(t.isNil("b"));
    EXPECT_EQ(state.top(), 0);
}

// The cases are a syntax error, a precompiled chunk, a leading byte-order mark, and an endless
// loop cut off after 10,000,000 instructions.
TEST(TableText, ReadRefusesBadText) {
    lua::LuaState state;
    lua::LuaTable t(&state);
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"x = = 1",
         "Error while compiling Lua: [string \"save.lua\"]:1: unexpected symbol near '='"},
        {"\x1bLua binary",
         "Error while compiling Lua: save.lua: precompiled chunks are not accepted"},
        // Lua text holds no byte-order mark; the one a file starts with is named.
        {"\xEF\xBB\xBFx = 1",
         "Error while compiling Lua: [string \"save.lua\"]:1: unexpected symbol near '\\xef'"},
        {"x = 1 while true do end",
         "save.lua: the data did not end within 10000000 instructions (at line 1) and was "
         "refused"},
    };
    for (const Case& c : cases) {
        try {
            read(t, c.text, "save.lua");
            ADD_FAILURE() << c.message;
        } catch (const lua::LuaException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Every refusal leaves the stack balanced.
        EXPECT_EQ(state.top(), 0);
    }
    // The limit belongs to that run only: scripts may loop as long as they like.
    run(state, "n = 0 for i = 1, 3000000 do n = n + 1 end");
    // The 3,000,000-iteration loop runs to the end under run, so the reader's instruction limit
    // does not remain on the state.
    EXPECT_EQ(state.globals().getNumber("n"), 3000000);
}

// The token a syntax error is near and the name a type error is about are
// the file's: quoted as text to read, in the table reader's messages and in
// those of the game's interpreter, which runs table files too. The rest of
// the message keeps its line ends.
TEST(TableText, WordsOfTheTextAreShownInItsErrors) {
    // Each hostile word is placed in an unterminated string and in a key indexed through nil. The
    // messages from read and from run via failure must both pass showsOnlyText.
    lua::LuaState state;
    // Within the reader's limit on processor time, also under the sanitizers.
    for (const hostile::Word& word : hostile::words(1 << 20)) {
        SCOPED_TRACE(word.what);
        // The count that showsOnlyText is given along with the word; for the token case it is
        // raised by one unless it is 0.
        const size_t told = hostile::told(word);
        const struct {
            const char* what;
            std::string text;
            size_t told;
            const char* message;
        } cases[] = {
            // The token holds the opening quote.
            {"a token", "x = 1\ny = \"" + word.text + "\n", told ? told + 1 : 0,
             "Error while compiling Lua: [string \"save.lua\"]:2: unfinished string near '\""},
            {"a name", "t = {}\nx = t[\"" + word.text + "\"].y\n", told,
             "[string \"save.lua\"]:2: attempt to index field '"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            lua::LuaTable t(&state);
            std::string message = "accepted";
            try {
                read(t, c.text, "save.lua");
            } catch (const lua::LuaException& e) {
                message = e.what();
            }
            // A carriage return ends the string, and a NUL byte the message.
            if (c.text.find_first_of(std::string("\r\0", 2)) == std::string::npos) {
                // The message must begin with the expected prefix, checked with rfind at position
                // 0.
                EXPECT_EQ(message.rfind(c.message, 0), 0u) << lang::string::shown(message, 400);
            }
            EXPECT_TRUE(hostile::showsOnlyText(message, c.told));
            const std::string ran = luatest::failure(state, c.text, "save.lua");
            EXPECT_TRUE(hostile::showsOnlyText(ran, c.told));
        }
    }
    lua::LuaTable t(&state);
    try {
        // The key holds ESC and BEL bytes. The message shows them as \x1b and \x07 text, not as
        // raw bytes.
        read(t, "t = {}\nx = t['\\27]0;PWNED\\7'].y", "save.lua");
        ADD_FAILURE();
    } catch (const lua::LuaException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "[string \"save.lua\"]:2: attempt to index field '\\x1b]0;PWNED\\x07' (a nil "
                  "value)\nCall stack:\nsave.lua(2)\n(end)\n");
    }
    // A script's own message is its own.
    EXPECT_EQ(luatest::failure(state, "error('line\\nline\\27')"),
              "line\nline\x1b\nCall stack:\ntest.lua(1)\n(end)\n");
}

// A cycle, 300 levels against the 100-level limit, and a table shared at each of 60 levels all
// fail to write. The shared table's text doubles per level, so it passes the 16777216-byte limit.
TEST(TableText, CyclesDeepNestingAndEndlessTextWriteNothing) {
    lua::LuaState state;
    run(state,
        "cyclic = {a = {}} cyclic.a.back = cyclic\n"
        "deep = {} local c = deep for i = 1, 300 do c.x = {} c = c.x end\n"
        "limit = {} c = limit for i = 1, 99 do c.x = {} c = c.x end\n"
        // Shared at every level: the text doubles with each.
        "shared = {'some text'} for i = 1, 60 do shared = {a = shared, b = shared} end");
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"cyclic", "Lua table contains itself under the key back"},
        {"deep", "Lua table is nested deeper than 100 levels"},
        {"shared", "Lua table text is longer than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        io::ByteArrayOutputStream out;
        try {
            state.globals().getTable(c.name).write(out);
            ADD_FAILURE() << "written";
        } catch (const lua::LuaException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The stream stays empty, so a refused table leaves no partial text behind.
        EXPECT_TRUE(out.data().empty());
        EXPECT_EQ(state.top(), 0);
    }
    // The deepest table that is written reads back.
    lua::LuaTable back(&state);
    // The 99 tables nested under limit are written and read back, and the loop then walks down all
    // 99 of them.
    read(back, written(state.globals().getTable("limit")));
    lua::LuaTable c = back;
    for (int i = 0; i < 99; ++i) c = c.getTable("x");
    EXPECT_EQ(c.size(), 0);
}

// Whether the table the constructor makes, written and read again, is an
// equal table.
bool readsBackEqual(lua::LuaState& state, const std::string& constructor) {
    // same compares types, then plain values with ==, then table keys in both directions,
    // recursing into values.
    run(state, "t = " + constructor +
                   "\n"
                   "function same(a, b)\n"
                   "  if type(a) ~= type(b) then return false end\n"
                   "  if type(a) ~= 'table' then return a == b end\n"
                   "  for k, v in pairs(a) do if not same(v, b[k]) then return false end end\n"
                   "  for k in pairs(b) do if a[k] == nil then return false end end\n"
                   "  return true\n"
                   "end");
    lua::LuaTable back(&state);
    read(back, written(state.globals().getTable("t")));
    // back becomes a global so that the Lua-side comparison can reach it.
    state.globals().setTable("back", back);
    run(state, "equal = same(t, back)");
    return state.globals().getBoolean("equal");
}

TEST(TableText, RoundTripOfAMixedTable) {
    lua::LuaState state;
    // Mixes strings, numbers, both booleans, a list with a gap at [10], a keyword key, a spaced
    // key and a float key.
    EXPECT_TRUE(readsBackEqual(
        state,
        "{name = 'pilot', best = 98765, sound = true, music = false,\n"
        " levels = {{stars = 3, time = 12.5}, {stars = 0}, [10] = {locked = true}},\n"
        " words = {['end'] = 'x', ['two words'] = 2, [2.5] = 'half'}}"));
}

TEST(TableText, KeysWithZeroBytesReadBackAsThemselves) {
    lua::LuaState state;
    // The key in brackets, with the escapes values get.
    EXPECT_EQ(textOf(state, "{t = {['NJ\\0\\0\\0cxx'] = 1}}"),
              "t = {\n    [\"NJ\\000\\000\\000cxx\"] = 1,\n}\n");
    // At the top level such a key is no name: it is left out, not written as
    // the name before its zero byte.
    EXPECT_EQ(textOf(state, "{['NJ\\0x'] = 1, NJ = 2}"), "NJ = 2\n");
    // Keys that equal a plain name, _G, this or a keyword up to their zero byte must still come
    // back as distinct keys.
    EXPECT_TRUE(readsBackEqual(
        state,
        "{NJ = 5, data = {\n"
        "  ['NJ\\0\\0\\0cxx'] = 1, ['NJ\\0\\0\\0cyy'] = 2, NJ = 3,\n"
        "  ['_G\\0'] = 'no link', ['this\\0x'] = true, ['\\0'] = 'zero', ['end\\0'] = 'e',\n"
        "  ['a\\0b'] = {['c\\0d'] = 'e\\0f', c = 'plain', ['\\0'] = {1, 2, ['\\0\\0'] = 3}},\n"
        "  [5] = {['x\\0'] = 'v\\0w'}}}"));
}

TEST(TableText, WriteValue) {
    lua::LuaState state;
    lua::LuaTable t(&state);
    state.pushString("a\"b");
    state.pushNumber(2.5f);
    io::ByteArrayOutputStream out;
    // Writes the value at the given stack index, so 1 is the string and -1 the number.
    t.writeValue(out, 1, 0);
    t.writeValue(out, -1, 0);
    EXPECT_EQ(luatest::text(out), "\"a\\\"b\"2.5");
    // Both values stay on the stack, because writeValue only reads them.
    EXPECT_EQ(state.top(), 2);
}

}  // namespace
