// Save files as the game loads them: the save key, the device key, then plain
// text, each read as data, and an unreadable save set aside. An input that
// starts with "save:" or "device:" is enciphered with that key first, so that
// mutations reach the text behind the cipher; any other is the file itself.
#include "FuzzGame.h"

#include "encrypt.h"
#include "uniqueid.h"

#include <io/ByteArrayOutputStream.h>
#include <lang/Exception.h>
#include <lua/LuaTable.h>

#include <lua.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool startsWith(const uint8_t* data, size_t size, const char* prefix) {
    const size_t length = std::strlen(prefix);
    return size >= length && std::memcmp(data, prefix, length) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gamefuzz::Environment& environment = gamefuzz::Environment::get();
    static lang::Ptr<GameLua> s_game = environment.newGame();
    const CipherKeys& keys = environment.keys();

    std::vector<unsigned char> file;
    const std::vector<unsigned char>* key = nullptr;
    const std::vector<unsigned char> deviceKey = CipherKeys::deviceKey(keys.bundle, getUniqueID());
    size_t skip = 0;
    if (startsWith(data, size, "save:")) {
        key = &keys.save;
        skip = 5;
    } else if (startsWith(data, size, "device:")) {
        key = &deviceKey;
        skip = 7;
    }
    file.assign(data + skip, data + size);
    if (key) {
        std::vector<unsigned char> cipherText;
        if (!encrypt(*key, file, cipherText)) std::abort();
        file.swap(cipherText);
    }
    {
        std::ofstream out(environment.appData() + "/fuzz.lua", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
    }

    lua::LuaState& state = environment.lua();
    const int top = state.top();
    lua::LuaTable table = s_game->loadPersistentFile("fuzz.lua");
    if (table.isEmpty()) std::abort();
    // What was read is saved again as the game would.
    try {
        io::ByteArrayOutputStream text;
        table.write(text);
    } catch (const lang::Exception&) {
    }
    if (state.top() != top) std::abort();
    environment.clearFolders();
    lua_gc(state.luaState(), LUA_GCCOLLECT, 0);
    return 0;
}
