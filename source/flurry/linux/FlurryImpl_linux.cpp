/*
 * Writes analytics sessions and events as one-line JSON objects, and also logs each event. When an
 * events file is named, every line is appended to that file under the app-data folder. The
 * constructor refuses names that climb out of that folder, and writeLine opens the file on its
 * first line and puts the time first. A refused name or any open or write failure sets
 * m_fileFailed, which ends file output for the rest of the object's life.
 */
#include "FlurryImpl_linux.h"

#include <io/PathName.h>
#include <io/detail.h>
#include <lang/System.h>
#include <lang/log.h>

#include <cjson/cJSON.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace flurry {

namespace {

const char* const TAG = "Flurry";

// Accepts exactly 20 characters, each an upper-case ASCII letter or a digit; a key with a
// lower-case letter or only 19 characters fails.
bool isWellFormedKey(const std::string& key) {
    return key.size() == 20 && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

// Names leading outside the app-data folder are refused.
bool staysInside(const std::string& name) {
    // Walks the name one '/'-separated part at a time, and only a part that is exactly ".." fails.
    // So "logs/../x" is refused, while "logs/..x" and "a//b" pass.
    if (name.empty() || name[0] == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

std::string print(cJSON* json) {
    char* text = cJSON_PrintUnformatted(json);
    // A failed print gives an empty object rather than a null pointer, so writeLine still gets an
    // object to splice.
    std::string result = text ? text : "{}";
    cJSON_free(text);
    return result;
}

}  // namespace

Flurry::Impl::Impl(const std::string& eventFile) : m_eventFile(eventFile) {
    if (!m_eventFile.empty() && !staysInside(m_eventFile)) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "The analytics events file %s leads outside the app-data folder: events "
                       "go to the log only",
                       m_eventFile.c_str());
        m_fileFailed = true;
    }
}

Flurry::Impl::~Impl() {
    // m_file is open only from the first successful open until a failure, so it may be null here.
    if (m_file) std::fclose(m_file);
}

void Flurry::Impl::startSession(const std::string& key) {
    // The key identifies the application to the service: it stays out of the
    // log and the file.
    // Without a key no service is reached, and the events go to the log and
    // the events file as always: worth a line, not a warning.
    if (key.empty())
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::INFO, "%s",
                       "Analytics session started without an application key");
    else if (!isWellFormedKey(key))
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING, "%s",
                       "The analytics key is not 20 upper-case letters and digits");
    lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::DEBUG, "%s",
                   "Analytics session started");
    cJSON* json = cJSON_CreateObject();
    cJSON_AddStringToObject(json, "session", "start");
    cJSON_AddBoolToObject(json, "secure", m_secure);
    writeLine(print(json));
    cJSON_Delete(json);
}

void Flurry::Impl::logEvent(const std::string& name,
                            const std::map<std::string, std::string>& parameters) {
    cJSON* json = cJSON_CreateObject();
    cJSON_AddStringToObject(json, "event", name.c_str());
    // Always a dictionary, empty or not.
    cJSON* dictionary = cJSON_AddObjectToObject(json, "parameters");
    // The map holds each key once, so each parameter appears once, in key order.
    for (const auto& parameter : parameters)
        cJSON_AddStringToObject(dictionary, parameter.first.c_str(), parameter.second.c_str());
    const std::string line = print(json);
    cJSON_Delete(json);
    lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::DEBUG, "Event %s", line.c_str());
    writeLine(line);
}

void Flurry::Impl::writeLine(const std::string& json) {
    // With no file named, or after a failure, nothing is written.
    if (m_eventFile.empty() || m_fileFailed) return;
    if (!m_file) {
        // The name is taken relative to the app-data folder; mode "a" keeps earlier lines and
        // writes at the end.
        const std::string path = io::PathName(io::detail::appdataPath(), m_eventFile).path();
        m_file = std::fopen(path.c_str(), "a");
        if (!m_file) {
            const int error = errno;
            lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                           "Cannot open the analytics events file %s (%s): events go to the log "
                           "only",
                           path.c_str(), std::strerror(error));
            m_fileFailed = true;
            return;
        }
    }
    // The time first, so that every line of the file reads on its own.
    const std::string line = "{\"time\":" + std::to_string(lang::System::currentTimeMillis()) +
                             (json.size() > 2 ? "," : "") + json.substr(1) + "\n";
    // Each line is flushed whole; nothing waits on the disk.
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() ||
        std::fflush(m_file) != 0) {
        const int error = errno;
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "Cannot write the analytics events file %s (%s): events go to the log only",
                       m_eventFile.c_str(), std::strerror(error));
        // Closing here and setting m_fileFailed stops any later line from reopening the file.
        std::fclose(m_file);
        m_file = nullptr;
        m_fileFailed = true;
    }
}

}  // namespace flurry
