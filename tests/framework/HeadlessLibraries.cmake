# A headless run that shows no page, plays no video, asks nothing of the
# network and shows no notification loads neither SDL nor what SDL alone
# brings (sound servers, window decorations), nor WebKit, GTK, GStreamer,
# libcurl or libnotify, nor GLib, which only URLs, pages, videos and
# notifications need; one that draws no system font loads neither
# fontconfig nor FreeType, and one without ETC1 textures no ETC1 decoder: each
# is loaded when first wanted. The GL driver's own
# dependencies do not count (ICU, which the program loads with the first
# price, comes with its compiler). Sound goes to OpenAL's null device, as in
# every headless run of the scripts; the user's key file is the run's own.
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=files ALSOFT_DRIVERS=null
          "XDG_CONFIG_HOME=${FOLDER}/config"
          "${PROGRAM}" --headless --frames 1 --save "${FOLDER}/save"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${out}\n${err}")
endif()
if(NOT err MATCHES "file=libEGL")
  message(FATAL_ERROR "the loader's list of files is missing:\n${err}")
endif()
set(loaded_when_wanted libSDL2 libpulse libdecor libcurl libnotify libETC1)
# Sanitizer builds link WebKit, and GLib, GStreamer and GTK's fonts with it,
# for the sake of LeakSanitizer.
if(NOT SANITIZED)
  list(APPEND loaded_when_wanted libwebkit2gtk libgtk-3 libXcursor libgstreamer libfontconfig
       libfreetype libglib-2.0 libgobject-2.0 libgio-2.0)
endif()
foreach(library ${loaded_when_wanted})
  if(err MATCHES "file=${library}")
    message(FATAL_ERROR "a headless run loaded ${library}")
  endif()
endforeach()
