// The dynamic asset handler, made once on the scripts' request.

#include "GameLua.h"

#include "DynamicHandler.h"

#include <lang/Exception.h>
#include <lua/LuaException.h>

void GameLua::createDynamicHandler(std::string name) {
    if (m_dynamicHandler)
        throw lang::Exception(lang::Format("Dynamic asset handler already initialized"));
    // The handler's table must not replace a native or a field of the game.
    if (!isNil(name))
        throw lua::LuaException(lang::Format(
            "createDynamicHandler: \"{0}\" is already a field of the game table", name));
    m_dynamicHandler = new DynamicHandler(getState(), *m_resources, getString("imagePath"));
    setTable(name, *m_dynamicHandler);
}
