# Helpers that keep each library's and each test's CMake file short.

# kb_library(<name> SOURCES <files...> [DEPS <targets...>])
# An engine library: a static library with the project's include folder,
# also known as kb::<name>.
function(kb_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/include")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  add_library(kb::${name} ALIAS ${name})
endfunction()

# kb_test(<name> SOURCES <files...> [DEPS <targets...>])
# A GoogleTest executable whose cases CTest lists one by one. Tests run in
# their own binary folder and find committed fixtures under KB_TEST_DATA.
function(kb_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KB_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    KB_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # The test framework's headers are most of a test file's compile time;
  # line tables are enough for a failing test's stack trace.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <string> <vector>
    <memory> <functional> <map>)
  target_compile_options(${name} PRIVATE -g1)
  # Compiled a few files at a time: most of a test file's time goes into the
  # headers and templates it shares with its neighbours. A fixture in an
  # anonymous namespace is then in an included file, which GCC would warn of.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KB_TEST_UNITY_BATCH})
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()

# kb_bench(<name> SOURCES <files...> [DEPS <targets...>])
function(kb_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
endfunction()

# kb_fuzz(<name> SOURCES <files...> [DEPS <targets...>])
function(kb_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
