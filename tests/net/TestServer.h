#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace net::test {

// An HTTP (or, with a certificate, HTTPS) server on 127.0.0.1 at a free port,
// serving the routes registered on server() on its own threads from start()
// until destruction.
class TestServer {
public:
    TestServer();
    // A self-signed certificate for 127.0.0.1, made afresh.
    static std::unique_ptr<TestServer> withSelfSignedCertificate();
    ~TestServer();

    httplib::Server& server() { return *m_server; }
    void start();
    // "http://127.0.0.1:<port>" (or https) followed by path.
    std::string url(const std::string& path) const;

private:
    explicit TestServer(std::unique_ptr<httplib::Server> server, bool secure);

    std::unique_ptr<httplib::Server> m_server;
    bool m_secure;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_ended{false};
};

// A socket that listens on 127.0.0.1 and never answers: the system completes
// the connection, nobody reads the request.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    std::string url(const std::string& path) const;

private:
    int m_socket;
    int m_port;
};

// A port on 127.0.0.1 where nothing listens.
int closedPort();

}  // namespace net::test
