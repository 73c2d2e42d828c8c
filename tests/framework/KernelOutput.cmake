# An output on a file of the kernel is refused before the run: exit status 2,
# the option and the file named with why, and no line of a run.
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(
  COMMAND "${PROGRAM}" --headless --frames 3 --save "${FOLDER}/save" --summary /proc/version
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
set(refusal "--summary \"/proc/version\" cannot be written: it is a file of the kernel (procfs), not an output")
string(FIND "${err}" "${refusal}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "no refusal of /proc/version:\n${err}")
endif()
if(NOT out STREQUAL "" OR err MATCHES "\\[(INFO|WARNING|ERROR)\\]" OR EXISTS "${FOLDER}/save")
  message(FATAL_ERROR "the run began:\n${out}\n${err}")
endif()
