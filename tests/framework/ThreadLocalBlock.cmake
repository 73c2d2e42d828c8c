# The sanitizer build of the program run by hand, without the test runs'
# ASAN_OPTIONS and LSAN_OPTIONS, with a library's dynamic thread-local block
# where AddressSanitizer misreads it: the exit-time leak check still ends
# clean, and the program's output is whole.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=LSAN_OPTIONS "LD_PRELOAD=${PLACER}"
          # The preloaded library comes before the sanitizer's; without
          # quarantine a freed chunk is the next one given.
          ASAN_OPTIONS=verify_asan_link_order=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0
          "${PROGRAM}" --version
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT err MATCHES "placing: the thread-local block is at 0x[0-9a-f]*\n")
  message(FATAL_ERROR "the block was not put where it is misread:\n${err}")
endif()
if(err MATCHES "Sanitizer|Tracer")
  message(FATAL_ERROR "the leak check failed (exit code ${rc}):\n${err}")
endif()
if(NOT rc EQUAL 0 OR NOT out MATCHES "^dallowmere [0-9]")
  message(FATAL_ERROR "exit code ${rc}, output:\n${out}\n${err}")
endif()
