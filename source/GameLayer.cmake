# The physics settings the game layer owns: the translation cap that the
# Box2D island solver reads. Linked after Box2D wherever Box2D is used.
add_library(physics_settings STATIC ${CMAKE_CURRENT_LIST_DIR}/MaxTranslation.cpp)
target_include_directories(physics_settings PRIVATE "${KB_DEPS_DIR}/include")
set_property(TARGET kb_box2d APPEND PROPERTY INTERFACE_LINK_LIBRARIES physics_settings)

# The data files' cipher and keys, the device identifier and the read chain
# of the bundle's Lua files; shared by the game layer and the packer.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
kb_library(gamedata
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/BundleLuaFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CipherKeys.cpp
    ${CMAKE_CURRENT_LIST_DIR}/encrypt.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uniqueid.cpp
  DEPS io util lang OpenSSL::Crypto)
target_include_directories(gamedata PUBLIC ${CMAKE_CURRENT_LIST_DIR})

# The game layer: the game class, the game object and its physics world.
kb_library(gamelayer
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DallowmereKova.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameAppirater.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DynamicHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameCenter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLua.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaBodies.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaClipText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaContacts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaDrawing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaDynamicHandler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaFiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaGameCenter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaJoints.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaNatives.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaOnline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaPlatform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaParticles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaPurchases.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaQueries.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaSaves.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaStep.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaUtilities.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GameLuaThemes.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MaskedImage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OnlineQueries.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Particles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/QueryCallback.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RayCastCallback.cpp
  DEPS gamedata game flurry framework gr img net lua_bridge lua_webview pf util io lang
       kb::box2d)
target_include_directories(gamelayer PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The prefix of the purchase item ids.
set(KB_APP_IDENTIFIER "com.wexholt.dallowmerekova" CACHE STRING
    "The application's reverse-domain identifier")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/GameLuaPurchases.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS KB_APP_IDENTIFIER="${KB_APP_IDENTIFIER}")
