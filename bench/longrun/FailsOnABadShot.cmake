# The long-run benchmark on shots it cannot play: one that leaves a finger
# down, so that the round after it cannot begin, and one that is no file. Each
# is told, and the status is not 0.
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
file(WRITE "${FOLDER}/held.txt" "20 down 80 200\n24 move 57 204\n")
foreach(shot held.txt missing.txt)
  execute_process(COMMAND "${BENCH}" "${FOLDER}/${shot}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${shot}: the status is 0\n${out}\n${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${shot}")
    message(FATAL_ERROR "${shot}: the shot is not named\n${out}\n${err}")
  endif()
endforeach()
