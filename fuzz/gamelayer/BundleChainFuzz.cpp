// A Lua file of the bundle through the whole read chain: cipher text, a 7z
// archive, entry 0 read as data. An input that starts like a 7z archive is
// enciphered with the bundle key first, so that mutations reach the archive
// and the text inside; any other input is taken as the cipher text itself.
// Anything but a lang::Exception is a fault.
#include "FuzzGame.h"

#include "BundleLuaFile.h"
#include "encrypt.h"

#include <lang/Exception.h>
#include <lua/LuaDataReader.h>
#include <lua/LuaTable.h>

#include <lua.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const unsigned char SIGNATURE[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gamefuzz::Environment& environment = gamefuzz::Environment::get();
    const std::vector<unsigned char>& key = environment.keys().bundle;
    std::vector<unsigned char> file(data, data + size);
    if (size >= sizeof(SIGNATURE) && std::memcmp(data, SIGNATURE, sizeof(SIGNATURE)) == 0) {
        std::vector<unsigned char> cipherText;
        if (!encrypt(key, file, cipherText)) std::abort();
        file.swap(cipherText);
    }
    lua::LuaState& state = environment.lua();
    const int top = state.top();
    try {
        lang::Ptr<io::ZipEntryInputStream> entry =
            BundleLuaFile::firstEntry(BundleLuaFile::decipher(file, key, "fuzz.lua"), "fuzz.lua");
        lua::LuaDataReader::Limits limits = lua::LuaDataReader::DEFAULT_LIMITS;
        limits.instructions = 200000;
        lua::LuaTable table(&state);
        lua::LuaDataReader::read(*entry, "fuzz.lua", table, limits);
    } catch (const lang::Exception&) {
    }
    if (state.top() != top) std::abort();
    lua_gc(state.luaState(), LUA_GCCOLLECT, 0);
    return 0;
}
