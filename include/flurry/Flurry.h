#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <map>
#include <string>

namespace flurry {

// The game's analytics: a session started with the application's key and
// named events with string parameters. Only the platform part talks to the
// client. On Linux the client is our own: every event goes to the log (tag
// "Flurry", DEBUG) and, when an events file is named, is appended to it as
// one JSON line. The application's key is never logged or written. Nothing
// is reported and nothing is thrown: delivery is the client's business.
class Flurry : public lang::Object {
public:
    class Impl;

    // eventFile: the app-data name of the JSON-lines file of the events;
    // empty: the log only.
    explicit Flurry(const std::string& eventFile = std::string());
    ~Flurry() override;

    void startSession(const std::string& key);
    // Does nothing on this platform.
    void endSession();
    void logEvent(const std::string& name);
    void logEvent(const std::string& name, const std::string& key, const std::string& value);
    // The client receives the parameters in name order.
    void logEvent(const std::string& name, const std::map<std::string, std::string>& parameters);

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace flurry
