// JSON from a server, imported into a table and exported again; the export
// must be valid JSON.
#include "FuzzSupport.h"

#include <lua/JSONExporter.h>
#include <lua/JSONImporter.h>
#include <lua/LuaTable.h>

#include <util/JSONVisitor.h>

#include <lang/Exception.h>

#include <cJSON.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua::LuaState& state = luafuzz::state();
    const int top = state.top();
    // c_str hands traverseJSON a NUL-terminated copy, so input with an embedded NUL is read only
    // up to it.
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        lua::LuaTable table(&state);
        {
            lua::JSONImporter importer(table);
            util::traverseJSON(text.c_str(), importer);
        }
        lua::JSONExporter exporter;
        table.traverse(exporter);
        cJSON* tree = cJSON_Parse(exporter.getJSON().c_str());
        // cJSON_Parse gives null for text it cannot parse. An export that is not valid JSON then
        // aborts, and the fuzzer records that as a crash.
        if (!tree) std::abort();
        cJSON_Delete(tree);
    } catch (const lang::Exception&) {
    }
    if (state.top() != top) std::abort();
    // The state is shared by every input, so a full collection each time keeps one input's garbage
    // from piling up for the next.
    lua_gc(state.luaState(), LUA_GCCOLLECT, 0);
    return 0;
}
