# A second call of scripts/run.sh with nothing changed goes straight to the
# program: the set-up ends at its stamp without a package check, compiler or
# apt, and CMake only builds (which finds nothing to do), never configures.
# Its stdout is the program's alone: the set-up and the build print on stderr.
# The first call makes sure the stamp and the build tree are there.
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/bin")
execute_process(COMMAND "${SOURCE}/scripts/run.sh" --version
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the first call failed (${rc}):\n${out}\n${err}")
endif()

# What must not run says so and fails; CMake says how it was called and goes on.
foreach(tool dpkg-query apt-get sudo gcc g++ ar locale-gen)
  file(WRITE "${FOLDER}/bin/${tool}" "#!/bin/sh\necho \"${tool} $*\" >> '${FOLDER}/calls.txt'\nexit 1\n")
endforeach()
file(WRITE "${FOLDER}/bin/cmake"
  "#!/bin/sh\necho \"cmake $*\" >> '${FOLDER}/calls.txt'\nexec '${CMAKE_COMMAND}' \"$@\"\n")
file(GLOB stubs "${FOLDER}/bin/*")
file(CHMOD ${stubs} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env "PATH=${FOLDER}/bin:$ENV{PATH}"
          "${SOURCE}/scripts/run.sh" --version
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^dallowmere [^\n]+\n$")
  message(FATAL_ERROR "the second call failed (${rc}):\n${out}\n${err}")
endif()
file(READ "${FOLDER}/calls.txt" calls)
if(NOT calls STREQUAL "cmake --build --preset release --target dallowmere\n")
  message(FATAL_ERROR "the second call did more than build:\n${calls}")
endif()
