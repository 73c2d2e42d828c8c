#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace pftest {

// The desktop's notification server, as far as showing goes: it owns the
// server's name on a bus, answers its capabilities and records every
// notification it is asked to show. It serves from a thread of its own, so a
// caller may wait for its answers.
class FakeNotificationServer {
public:
    struct Notification {
        std::string appName;
        std::string summary;
        std::string body;
        // Each value as GVariant text.
        std::map<std::string, std::string> hints;
    };

    // Returns once the server's name is owned; ready() tells whether it is.
    FakeNotificationServer(const std::string& busAddress, std::vector<std::string> capabilities);
    ~FakeNotificationServer();
    FakeNotificationServer(const FakeNotificationServer&) = delete;
    FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

    bool ready() const { return m_ready; }
    std::vector<Notification> notifications() const;

private:
    struct Methods;
    void serve(const std::string& address);

    std::vector<std::string> m_capabilities;
    mutable std::mutex m_mutex;
    std::vector<Notification> m_notifications;
    GMainContext* m_context;
    GMainLoop* m_loop;
    bool m_ready = false;
    std::thread m_thread;
};

}  // namespace pftest
