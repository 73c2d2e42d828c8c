# Bitmap and system fonts and the label cache. System fonts are drawn with
# FreeType and found through fontconfig, both loaded with the first system
# font: only their headers are compiled against.
pkg_check_modules(KB_FONTS REQUIRED IMPORTED_TARGET freetype2 fontconfig)

target_sources(game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BitmapFont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FontChunk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LabelPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemFont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/FontLibrary_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/SystemFontNames_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/SystemFont_linux.cpp)
target_include_directories(game PRIVATE ${KB_FONTS_INCLUDE_DIRS})
target_compile_options(game PRIVATE ${KB_FONTS_CFLAGS_OTHER})
