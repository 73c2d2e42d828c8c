#pragma once

#include <flurry/Flurry.h>

#include <cstdio>
#include <map>
#include <string>

namespace flurry {

// The Linux analytics client: the log, and an optional JSON-lines file in the
// app-data folder, opened on the first line and appended to, a line at a time.
class Flurry::Impl : public lang::Object {
public:
    explicit Impl(const std::string& eventFile);
    ~Impl() override;

    // Nothing is uploaded on this platform; kept for the file's session line.
    void setSecureTransportEnabled(bool enabled) { m_secure = enabled; }
    void startSession(const std::string& key);
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters);

private:
    void writeLine(const std::string& json);

    std::string m_eventFile;
    std::FILE* m_file = nullptr;
    bool m_fileFailed = false;
    bool m_secure = false;
};

}  // namespace flurry
