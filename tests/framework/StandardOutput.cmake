# Runs the program headless with each of its outputs on its own standard
# output, named /dev/stdout and "-": what the output receives must be that
# output's bytes alone, and the console must go to standard error.
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
# Each output, and the hex digits its file begins with: the summary's text,
# a WAV file, a PNG file.
set(options --summary --record-audio --screenshot)
set(magics 6672616d65733a2033 52494646 89504e47)
foreach(name /dev/stdout -)
  foreach(option magic IN ZIP_LISTS options magics)
    set(data "${FOLDER}/${option}.out")
    execute_process(
      COMMAND "${PROGRAM}" --headless --frames 3 --save "${FOLDER}/save" ${option} ${name}
      WORKING_DIRECTORY "${FOLDER}" RESULT_VARIABLE rc OUTPUT_FILE "${data}" ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${option} ${name}: exit code ${rc}\n${err}")
    endif()
    file(READ "${data}" start LIMIT 16 HEX)
    string(LENGTH "${magic}" length)
    string(SUBSTRING "${start}" 0 ${length} start)
    if(NOT start STREQUAL magic)
      message(FATAL_ERROR "${option} ${name}: the output begins with ${start}, not ${magic}")
    endif()
    file(STRINGS "${data}" lines REGEX "\\[INFO\\]")
    if(lines)
      message(FATAL_ERROR "${option} ${name}: console lines in the output:\n${lines}")
    endif()
    if(NOT err MATCHES "\\[INFO\\] \\(Shell\\): The run ends: the 3 frames asked for were played")
      message(FATAL_ERROR "${option} ${name}: no console on standard error:\n${err}")
    endif()
  endforeach()
  # The summary holds its own lines and nothing more.
  file(READ "${FOLDER}/--summary.out" summary)
  if(NOT summary MATCHES "^frames: 3\n.*exit status: 0\n$")
    message(FATAL_ERROR "${name}: the summary holds more than itself:\n${summary}")
  endif()
endforeach()
# "-" is no file of that name where the program ran.
if(EXISTS "${FOLDER}/-")
  message(FATAL_ERROR "an output was written to a file named -")
endif()
