# The bitmap font reader over the chunk container.
kb_fuzz(game_font_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/FontChunkFuzz.cpp DEPS game)
