# Runs the program headless for three frames with a screenshot: it must exit
# 0, say where the screenshot went, and the built-in application must have
# saved its frame count when it was deleted.
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(
  COMMAND "${PROGRAM}" --headless --frames 3 --screenshot "${FOLDER}/shot.png"
          --save "${FOLDER}/save"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
if(NOT out MATCHES "Screenshot of frame 3 written to ${FOLDER}/shot.png")
  message(FATAL_ERROR "no screenshot line:\n${out}")
endif()
if(NOT EXISTS "${FOLDER}/shot.png")
  message(FATAL_ERROR "no screenshot")
endif()
file(READ "${FOLDER}/save/builtin.txt" saved)
if(NOT saved STREQUAL "frames 3\n")
  message(FATAL_ERROR "unexpected save: ${saved}")
endif()
