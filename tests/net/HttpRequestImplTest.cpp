// The request's own settings, which the public interface leaves at their
// defaults: request headers and cookies, a POST body, and the callbacks run
// after the transfer.

#include "TestServer.h"

#include "linux/HttpRequestImpl_linux.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using net::test::TestServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A fresh server for each test, set up in SetUp.
class HttpRequestImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The GET echo joins the X-A and X-B headers and the Cookie header with '|'. It also sends
        // two X- headers for the callback test to stop on.
        m_server.server().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-First", "1");
            res.set_header("X-Second", "2");
            res.set_content(req.get_header_value("X-A") + "|" + req.get_header_value("X-B") + "|" +
                                req.get_header_value("Cookie"),
                            "text/plain");
        });
        // The POST echo returns the method and the body, to show which method executeRequest
        // chose.
        m_server.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.body, "text/plain");
        });
        m_server.start();
    }

    TestServer m_server;
};

TEST_F(HttpRequestImplTest, SendsItsHeadersCookiesAndBody) {
    net::HttpRequest::Impl impl;
    impl.headers = {{"X-B", "b"}, {"X-A", "a"}};
    impl.cookies = {{"two", "2"}, {"one", "1"}};
    // The third argument true gives a GET with no body. Cookies go out as one header in name
    // order, "one=1; two=2", although two was given first.
    EXPECT_EQ(impl.executeRequest(m_server.url("/echo"), "", true).body, "a|b|one=1; two=2");
    // false with a body gives a POST carrying that body.
    EXPECT_EQ(impl.executeRequest(m_server.url("/echo"), "payload", false).body, "POST:payload");
}

TEST_F(HttpRequestImplTest, CallbacksSeeTheResponseAndTakeItsParts) {
    net::HttpRequest::Impl impl;
    std::vector<std::string> seen;
    impl.headerCallback = [&seen](const char* line, size_t length) {
        seen.emplace_back(line, length);
        // Stops after the first X- header.
        return seen.back().compare(0, 2, "X-") == 0 ? 0 : length;
    };
    std::vector<double> progress;
    // Only the last call's four values are kept.
    impl.progressCallback = [&progress](double a, double b, double c, double d) {
        progress = {a, b, c, d};
    };
    std::string data;
    impl.dataCallback = [&data](const char* bytes, size_t length) {
        data.assign(bytes, length);
        return length;
    };

    // With the callbacks set, the response keeps its status but not its headers or body, which go
    // to the callbacks instead.
    const net::HttpResponse response = impl.executeRequest(m_server.url("/echo"), "", true);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_THAT(response.headers, IsEmpty());
    EXPECT_THAT(response.body, IsEmpty());
    // None of X-A, X-B or Cookie was set here, so the echo is just the two separators.
    EXPECT_EQ(data, "||");
    // The last progress call sees the two body bytes in both of the first values, and zero in the
    // other two since a GET sends nothing.
    EXPECT_THAT(progress, ElementsAre(2.0, 2.0, 0.0, 0.0));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "X-First:1");
    // Every earlier line lacks the X- prefix, so X-First is the first X- header and X-Second never
    // reaches the callback.
    for (size_t i = 0; i + 1 < seen.size(); ++i) EXPECT_NE(seen[i].compare(0, 2, "X-"), 0);
}

}  // namespace
