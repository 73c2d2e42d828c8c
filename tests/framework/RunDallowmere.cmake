# Runs the headless program for three frames: it must exit 0 and log exactly
# one line per frame with the fixed step.
execute_process(COMMAND "${PROGRAM}" --frames 3 RESULT_VARIABLE rc OUTPUT_VARIABLE out)
set(expected "[INFO] (dallowmere): frame 1 dt 0.016667
[INFO] (dallowmere): frame 2 dt 0.016667
[INFO] (dallowmere): frame 3 dt 0.016667
")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "unexpected output:\n${out}")
endif()
