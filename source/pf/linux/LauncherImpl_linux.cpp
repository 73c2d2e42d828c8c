#include <pf/common/Launcher.h>

#include <lang/log.h>

#include <algorithm>

#include "GLibCalls_linux.h"

namespace pf {

namespace {

const char* const TAG = "Launcher";

// A scheme's handler program; null when none is installed.
GAppInfo* handlerFor(const std::string& scheme) {
    return scheme.empty() ? nullptr : g_app_info_get_default_for_uri_scheme(scheme.c_str());
}

}  // namespace

// The desktop's scheme handlers, through GIO: a handler is started with the
// URL as one argument of its command line, no shell in between.
class Launcher::LauncherImpl : public lang::Object {
public:
    // The scheme of a URL that may be handed to a program, empty otherwise.
    static std::string acceptedScheme(const std::string& url) {
        const bool clean = std::none_of(url.begin(), url.end(), [](char c) {
            return static_cast<unsigned char>(c) <= ' ' || c == '\x7F';
        });
        if (!clean || !g_utf8_validate(url.data(), static_cast<gssize>(url.size()), nullptr))
            return std::string();
        const std::string name = scheme(url);
        // A local file may be a program or a launcher of one.
        return name == "file" ? std::string() : name;
    }
};

Launcher::Launcher() : m_impl(new LauncherImpl()) {}

Launcher::~Launcher() = default;

bool Launcher::openURL(const std::string& url) {
    std::string missing;
    if (!GLibLibrary::get(&missing)) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "Not opened: the desktop's programs cannot be asked (%s)", missing.c_str());
        return false;
    }
    const std::string name = LauncherImpl::acceptedScheme(url);
    if (name.empty()) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING, "%s",
                       "Not opened: the URL has no scheme a program may be asked to open, or "
                       "holds blanks or control characters");
        return false;
    }
    GAppInfo* handler = handlerFor(name);
    if (!handler) {
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::INFO,
                       "Not opened: no program handles URLs of the scheme %s", name.c_str());
        return false;
    }
    GList uris = {const_cast<char*>(url.c_str()), nullptr, nullptr};
    GError* error = nullptr;
    const bool launched = g_app_info_launch_uris(handler, &uris, nullptr, &error);
    if (!launched)
        lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                       "The program %s for URLs of the scheme %s did not start: %s",
                       g_app_info_get_id(handler) ? g_app_info_get_id(handler) : "(unnamed)",
                       name.c_str(), error ? error->message : "unknown error");
    if (error) g_error_free(error);
    g_object_unref(handler);
    return launched;
}

bool Launcher::canOpenProgram(const std::string& url) {
    if (!GLibLibrary::get()) return false;
    GAppInfo* handler = handlerFor(LauncherImpl::acceptedScheme(url));
    if (!handler) return false;
    g_object_unref(handler);
    return true;
}

}  // namespace pf
