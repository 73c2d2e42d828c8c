# Dependencies: the three built from Debian's source packages by
# scripts/setup.sh, and the system packages found through pkg-config.

function(kb_source_dependency name lib include_dir)
  set(path "${KB_DEPS_DIR}/lib/${lib}")
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${path} is missing: run scripts/setup.sh first")
  endif()
  add_library(${name} STATIC IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    IMPORTED_LOCATION "${path}"
    INTERFACE_INCLUDE_DIRECTORIES "${include_dir}")
endfunction()

# Lua 5.1, compiled as C++ with float numbers: include <lua.h> directly, never
# through an extern "C" block.
kb_source_dependency(kb_lua liblua.a "${KB_DEPS_DIR}/include/lua")
add_library(kb::lua ALIAS kb_lua)
# Its own headers for the layout of tables and strings: linked privately by
# the one bridge file that needs them.
add_library(kb_lua_internal INTERFACE)
target_include_directories(kb_lua_internal INTERFACE "${KB_DEPS_DIR}/include/lua-internal")
add_library(kb::lua_internal ALIAS kb_lua_internal)

# Box2D 2.4.1 with the game's settings. Its island solver reads the
# translation cap from two variables defined by the game layer.
kb_source_dependency(kb_box2d libbox2d.a "${KB_DEPS_DIR}/include")
add_library(kb::box2d ALIAS kb_box2d)

# Stock Box2D 2.4.1 (its own settings, -O2) in the namespace b2stock, for the
# benchmarks' reference: include <box2d_stock.h>.
kb_source_dependency(kb_box2d_stock libbox2d_stock.a "${KB_DEPS_DIR}/include/box2d_stock")
add_library(kb::box2d_stock ALIAS kb_box2d_stock)

# The LZMA SDK's 7z decoder.
kb_source_dependency(kb_lzmasdk liblzmasdk.a "${KB_DEPS_DIR}/include/lzma")
add_library(kb::lzmasdk ALIAS kb_lzmasdk)

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(GTest)
find_package(benchmark)
