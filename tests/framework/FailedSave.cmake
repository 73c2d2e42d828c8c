# Runs the program headless where its final save cannot be written (a folder
# stands where the file should go): the run must say so and exit 1.
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/save/builtin.txt")
execute_process(
  COMMAND "${PROGRAM}" --headless --frames 2 --save "${FOLDER}/save"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "exit code ${rc}, not 1\n${out}\n${err}")
endif()
if(NOT out MATCHES "The save failed: Failed to save ${FOLDER}/save/builtin.txt")
  message(FATAL_ERROR "no failed save line:\n${out}")
endif()
if(NOT out MATCHES "The final save failed")
  message(FATAL_ERROR "no final save line:\n${out}")
endif()
file(GLOB left "${FOLDER}/save/builtin.txt.tmp*")
if(left)
  message(FATAL_ERROR "temporaries left: ${left}")
endif()
