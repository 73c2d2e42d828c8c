/*
 * Forwards the analytics calls to the platform's Impl, which is built with secure transport
 * switched on. Ending a session does nothing, and both short logEvent forms become the map form.
 */
#include "linux/FlurryImpl_linux.h"

namespace flurry {

Flurry::Flurry(const std::string& eventFile) : m_impl(new Impl(eventFile)) {
    m_impl->setSecureTransportEnabled(true);
}

Flurry::~Flurry() = default;

void Flurry::startSession(const std::string& key) {
    m_impl->startSession(key);
}

void Flurry::endSession() {}

void Flurry::logEvent(const std::string& name) {
    logEvent(name, std::map<std::string, std::string>());
}

void Flurry::logEvent(const std::string& name, const std::string& key, const std::string& value) {
    logEvent(name, std::map<std::string, std::string>{{key, value}});
}

void Flurry::logEvent(const std::string& name,
                      const std::map<std::string, std::string>& parameters) {
    m_impl->logEvent(name, parameters);
}

}  // namespace flurry
