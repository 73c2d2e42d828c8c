#include "TestServer.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace net::test {

namespace {

// A socket bound to 127.0.0.1 at a port the system picks.
int boundSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

TestServer::TestServer() : TestServer(std::make_unique<httplib::Server>(), false) {}

TestServer::TestServer(std::unique_ptr<httplib::Server> server, bool secure)
    : m_server(std::move(server)), m_secure(secure) {
    // Headers and body go out in separate writes: without this a reused
    // connection waits for the client's delayed acknowledgement.
    m_server->set_tcp_nodelay(true);
    // The client keeps its connections open: an idle one holds stop() up for
    // the keep-alive time, so it is short. It cannot be 0: the server would
    // then drop a new connection whose request has not arrived the moment it
    // looks, answering nothing.
    m_server->set_keep_alive_timeout(1);
}

std::unique_ptr<TestServer> TestServer::withSelfSignedCertificate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (!key || !certificate) throw std::runtime_error("certificate");
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    auto server = std::make_unique<httplib::SSLServer>(certificate, key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!server->is_valid()) throw std::runtime_error("TLS server");
    return std::unique_ptr<TestServer>(new TestServer(std::move(server), true));
}

TestServer::~TestServer() {
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

void TestServer::start() {
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("no free port");
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_ended = true;
    });
    // A stop() before the loop runs would be lost, and the loop never end.
    while (!m_server->is_running() && !m_ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string TestServer::url(const std::string& path) const {
    return (m_secure ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port) + path;
}

SilentListener::SilentListener() : m_socket(boundSocket(m_port)) {
    if (::listen(m_socket, 16) != 0) throw std::runtime_error("listen");
}

SilentListener::~SilentListener() {
    ::close(m_socket);
}

std::string SilentListener::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int closedPort() {
    int port = 0;
    ::close(boundSocket(port));
    return port;
}

}  // namespace net::test
