#include "SoundLibraryMessages.h"

#include <lang/SharedLibrary.h>
#include <lang/log.h>

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace audio {

namespace {

decltype(&snd_strerror) s_errorText = nullptr;

__attribute__((__format__(__printf__, 5, 6))) void logAlsaMessage(const char* file, int line,
                                                                  const char* function, int error,
                                                                  const char* format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string text = std::string("libasound ") + (file ? file : "") + ":" + std::to_string(line) +
                       " (" + (function ? function : "") + "): " + message;
    if (error && s_errorText) text += std::string(": ") + s_errorText(error);
    lang::log::log("Audio", __FILE__, __func__, __LINE__, lang::log::DEBUG, "%s", text.c_str());
}

// Whether OpenAL may try its ALSA back end: a run on the null device alone
// need not load libasound.
bool alsaMayBeUsed() {
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    if (!drivers || !*drivers) return true;
    const std::string list = drivers;
    // A list that ends in a comma goes on with the other back ends.
    return list.find("alsa") != std::string::npos || list.back() == ',';
}

}  // namespace

void quietSoundLibraries() {
    static const bool quiet = [] {
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        if (alsaMayBeUsed()) {
            // Opened for the process: the handler must outlast every device.
            static lang::SharedLibrary alsa("libasound", {"libasound.so.2"});
            decltype(&snd_lib_error_set_handler) setHandler = nullptr;
            alsa.resolve(s_errorText, "snd_strerror");
            alsa.resolve(setHandler, "snd_lib_error_set_handler");
            if (setHandler) setHandler(logAlsaMessage);
        }
        return true;
    }();
    (void)quiet;
}

}  // namespace audio
