# The font tests: bitmap fonts from files that the font writer makes at build
# time, system fonts through the installed fonts, the label cache, and
# frames read back from the OpenGL ES 1.1 back end.
set(FONT_DATA "${PROJECT_SOURCE_DIR}/tests/data/game/fonts")
set(FONT_RES "${GAME_RES}/fonts")

add_executable(make_font_test_images MakeFontTestImages.cpp)
target_link_libraries(make_font_test_images PRIVATE img io)
add_custom_command(OUTPUT "${FONT_RES}/glyphs.png"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${FONT_RES}"
  COMMAND make_font_test_images "${FONT_RES}"
  DEPENDS make_font_test_images
  COMMENT "Making the font tests' glyph image")

set(FONT_FILES)
# font_file(<description> <output> [options...])
function(font_file description output)
  add_custom_command(OUTPUT "${FONT_RES}/${output}"
    COMMAND font-writer --image-dir "${FONT_RES}" ${ARGN} "${FONT_DATA}/${description}"
      "${FONT_RES}/${output}"
    DEPENDS "${FONT_DATA}/${description}" font-writer "${FONT_RES}/glyphs.png"
    COMMENT "Writing fonts/${output}")
  set(FONT_FILES ${FONT_FILES} "${FONT_RES}/${output}" PARENT_SCOPE)
endfunction()

font_file(ab.json ab.fnt)
font_file(ab.json ab_headerless.fnt --headerless)
font_file(twice.json twice.fnt)
add_custom_target(font_test_bundle DEPENDS ${FONT_FILES})

kb_test(game_font_tests
  SOURCES
    BitmapFontTest.cpp
    FontChunkTest.cpp
    FontGLTest.cpp
    FontLabelPoolTest.cpp
    FontTestSupport.cpp
    FontWriterTest.cpp
    GameTestSupport.cpp
    SystemFontTest.cpp
  DEPS game fontwriter gr_recording_context audio_test_support)
add_dependencies(game_font_tests font_test_bundle)
target_compile_definitions(game_font_tests PRIVATE KB_GAME_BUNDLE="${GAME_BUNDLE}")
