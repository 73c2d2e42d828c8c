# The game's program copied alone into a folder, without its data folder:
# the start fails once, naming the data folder it looked for and --data,
# before the key file or a script is missed, with the key file beside it
# or given.
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}/alone")
file(COPY "${PROGRAM}" DESTINATION "${FOLDER}/alone")
get_filename_component(name "${PROGRAM}" NAME)
file(WRITE "${FOLDER}/keys.txt" "")
foreach(keys "" "--key-file;${FOLDER}/keys.txt")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ALSOFT_DRIVERS=null "XDG_CONFIG_HOME=${FOLDER}/config"
            "${FOLDER}/alone/${name}" --headless --frames 3 --save "${FOLDER}/save" ${keys}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "${keys}: exit code ${rc}, not 1\n${out}\n${err}")
  endif()
  string(CONCAT expected "[ERROR] (Shell): Start-up failed: There is no data folder beside the "
         "program: expected ${FOLDER}/alone/data_iphone; give the game's data folder with "
         "--data DIR\n")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${keys}: the data folder is not named:\n${out}")
  endif()
  string(REGEX MATCHALL "\\[ERROR\\]" errors "${out}${err}")
  list(LENGTH errors count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${keys}: ${count} errors, not one:\n${out}\n${err}")
  endif()
  if(EXISTS "${FOLDER}/config")
    message(FATAL_ERROR "${keys}: a key file was made for a program without its data")
  endif()
endforeach()
