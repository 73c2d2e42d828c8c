/*
 * Tests the Lua-to-JSON exporter and the JSON-to-Lua importer. Export runs a Lua constructor into
 * global t and traverses that table with a JSONExporter as visitor. Import feeds text through
 * util::traverseJSON into a JSONImporter bound to a target table. The tests check the exact output
 * text, which cJSON must also accept, and failures on cycles and deep nesting. They also check
 * import into a table that already has fields, and a bit-exact float round trip under two locales.
 */
#include "LuaTestSupport.h"

#include <lua/JSONExporter.h>
#include <lua/JSONImporter.h>

#include <util/JSONVisitor.h>

#include <lang/Exception.h>

#include <cJSON.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <limits>
#include <string>

namespace {

using luatest::run;

// The exporter only collects text while traverse visits the table. Exceptions raised during the
// walk are not caught here and reach the test.
std::string exported(const lua::LuaTable& table) {
    lua::JSONExporter exporter;
    table.traverse(exporter);
    return exporter.getJSON();
}

// Each call assigns global t again, so cases that share one state never see an earlier table.
std::string exportedOf(lua::LuaState& state, const std::string& constructor) {
    run(state, "t = " + constructor);
    return exported(state.globals().getTable("t"));
}

// The text parses as JSON.
bool valid(const std::string& json) {
    // cJSON_Parse gives null on any parse failure. After the tree is freed only the pointer value
    // is compared, so the result just says whether a tree was built.
    cJSON* tree = cJSON_Parse(json.c_str());
    cJSON_Delete(tree);
    return tree != nullptr;
}

TEST(JSONExport, ExactOutput) {
    lua::LuaState state;
    struct Case {
        const char* table;
        const char* json;
    };
    const Case cases[] = {
        {"{}", "{}"},
        {"{a = 1}", "{\"a\":1}"},
        {"{10, 20}", "[10,20]"},
        {"{a = {}}", "{\"a\":{}}"},
        {"{list = {1, 2}}", "{\"list\":[1,2]}"},
        {"{{}, {x = true}}", "[{},{\"x\":true}]"},
        // The float with 16 significant digits, never in a shorter form.
        {"{3, 0.1, -2.5, 1234567, 1e20}",
         "[3,0.1000000014901161,-2.5,1234567,1.000000020040877e+20]"},
        {"{1000000, 1500000, 2^31, 1e10, 1e-7}",
         "[1000000,1500000,2147483648,10000000000,1.000000011686097e-07]"},
        {"{1/0, -1/0, 0/0}", "[null,null,null]"},
        {"{s = 'q\"/\\\\\\t\\1\\n\\8\\12\\r'}", "{\"s\":\"q\\\"\\/\\\\\\t\\u0001\\n\\b\\f\\r\"}"},
        {"{['\\195\\169'] = '\\226\\130\\172'}", "{\"\xc3\xa9\":\"\xe2\x82\xac\"}"},
        {"{f = print, n = 1}", "{\"n\":1}"},
        {"{[-3] = 'neg'}", "{\"-3\":\"neg\"}"},
        // Keys and strings whole, a zero byte as any other control byte.
        {"{['a\\0b'] = {['\\0'] = 'c\\0d'}}", "{\"a\\u0000b\":{\"\\u0000\":\"c\\u0000d\"}}"},
    };
    // One state serves every case, and each output must also be valid JSON.
    for (const Case& c : cases) {
        std::string json = exportedOf(state, c.table);
        EXPECT_EQ(json, c.json) << c.table;
        EXPECT_TRUE(valid(json)) << json;
    }
}

TEST(JSONExport, MixedTableIsAnObject) {
    lua::LuaState state;
    // The table has both a sequence part and a string key, so it becomes one object whose
    // positions turn into the keys "1" and "2".
    std::string json = exportedOf(state, "{'x', {y = 1}, a = 2}");
    ASSERT_TRUE(valid(json)) << json;
    cJSON* tree = cJSON_Parse(json.c_str());
    EXPECT_STREQ(cJSON_GetObjectItem(tree, "1")->valuestring, "x");
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(tree, "2"), "y")->valueint, 1);
    EXPECT_EQ(cJSON_GetObjectItem(tree, "a")->valueint, 2);
    cJSON_Delete(tree);
}

TEST(JSONExport, CyclesAndDeepNestingFail) {
    lua::LuaState state;
    // c reaches itself through c.again[1], and d is 1200 tables deep. Both exports must throw, and
    // top() being 0 afterwards shows that the failed walks left nothing on the Lua stack.
    run(state,
        "c = {} c.again = {c}\n"
        "d = {} local x = d for i = 1, 1200 do x[1] = {} x = x[1] end");
    EXPECT_THROW(exported(state.globals().getTable("c")), lua::LuaException);
    EXPECT_THROW(exported(state.globals().getTable("d")), lua::LuaException);
    EXPECT_EQ(state.top(), 0);
}

// The importer writes into target as the traversal reports each value.
void import(lua::LuaTable& target, const char* json) {
    lua::JSONImporter importer(target);
    util::traverseJSON(json, importer);
}

TEST(JSONImport, SetsFields) {
    lua::LuaState state;
    lua::LuaTable t(&state);
    // a is set first so that the text's null can be seen to remove it. kept is absent from the
    // text and must survive.
    t.setNumber("a", 1);
    t.setString("kept", "yes");
    import(t, R"({"a":null,"list":[1,"two",true,null,5],"n":1.5,"o":{"p":2,"q":{"r":[[]]}},)"
              R"("max":3.40282347e38,"big":1e39})");
    EXPECT_TRUE(t.isNil("a"));
    EXPECT_EQ(t.getString("kept"), "yes");
    lua::LuaTable list = t.getTable("list");
    EXPECT_EQ(list.getNumber(1), 1);
    EXPECT_EQ(list.getString(2), "two");
    EXPECT_TRUE(list.getBoolean(3));
    EXPECT_TRUE(list.isNil(4));
    EXPECT_EQ(list.getNumber(5), 5);
    // Compared with 1.5f because imported numbers are floats.
    EXPECT_EQ(t.getNumber("n"), 1.5f);
    EXPECT_EQ(t.getTable("o").getNumber("p"), 2);
    EXPECT_TRUE(t.getTable("o").getTable("q").getTable("r").isTable(1));
    // Narrowed to the nearest float; beyond the float range, infinite.
    EXPECT_EQ(t.getNumber("max"), std::numeric_limits<float>::max());
    EXPECT_EQ(t.getNumber("big"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(state.top(), 0);
}

TEST(JSONImport, RootArrayFillsIndices) {
    lua::LuaState state;
    lua::LuaTable t(&state);
    import(t, R"([7, {"k":"v"}, [1]])");
    EXPECT_EQ(t.getNumber(1), 7);
    EXPECT_EQ(t.getTable(2).getString("k"), "v");
    EXPECT_EQ(t.getTable(3).getNumber(1), 1);
}

TEST(JSONImport, BadTextChangesNothing) {
    lua::LuaState state;
    lua::LuaTable t(&state);
    t.setNumber("a", 1);
    try {
        import(t, R"({"a":2,"b":)");
        FAIL() << "no exception";
    } catch (const lang::Exception& e) {
        EXPECT_STREQ(e.what(), "JSON parsing failed here: ");
    }
    EXPECT_EQ(t.getNumber("a"), 1);
    EXPECT_EQ(t.size(), 1);
}

// Round trips seven floats under the C locale and under a locale whose decimal separator is a
// comma. The values include a denormal (1e-45), the largest float, -0.75 and 2/3. The saved locale
// is set back at the end.
TEST(JSON, RoundTripKeepsEveryFloatInAnyLocale) {
    std::string saved = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        lua::LuaState state;
        run(state,
            "t = {scores = {1234567, 0.1, 16777216, 1e-45, 3.4028235e38, -0.75, 2/3},\n"
            "     name = 'x', deep = {on = true}}");
        const std::string json = exported(state.globals().getTable("t"));
        // The exported text must use the period form whatever the current locale.
        EXPECT_NE(json.find("0.1000000014901161"), std::string::npos) << locale << ": " << json;
        lua::LuaTable back(&state);
        import(back, json.c_str());
        lua::LuaTable a = state.globals().getTable("t").getTable("scores");
        lua::LuaTable b = back.getTable("scores");
        for (int i = 1; i <= 7; ++i) {
            float x = a.getNumber(i), y = b.getNumber(i);
            // memcmp compares the bit patterns, so any difference in the stored bits fails the
            // test.
            EXPECT_EQ(std::memcmp(&x, &y, sizeof(x)), 0)
                << locale << ": " << x << " came back as " << y;
        }
        EXPECT_EQ(back.getString("name"), "x");
        EXPECT_TRUE(back.getTable("deep").getBoolean("on"));
    }
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
