// A web resource read through the stream interface.

#include "TestServer.h"

#include <net/HttpFileInputStream.h>
#include <net/HttpRequest.h>
#include <net/HttpRequestException.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using net::HttpFileInputStream;
using net::test::TestServer;

// A 404 is read as data: the stream reports the status and serves the ten bytes of the error page.
TEST(HttpFileInputStream, ReadsTheErrorPageOfA404) {
    TestServer server;
    server.server().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("0123456789", "text/plain");
    });
    server.start();

    HttpFileInputStream stream(server.url("/gone"));
    EXPECT_EQ(stream.toString(), server.url("/gone"));
    EXPECT_EQ(stream.getStatusCode(), 404);
    // available() counts the unread bytes. After reading 4 and skipping 2, 4 of the 10 remain.
    EXPECT_EQ(stream.available(), 10);
    char buffer[16] = {};
    EXPECT_EQ(stream.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(stream.skip(2), 2);
    EXPECT_EQ(stream.available(), 4);
    EXPECT_EQ(stream.read(buffer, 16), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // At the end, read returns 0.
    EXPECT_EQ(stream.read(buffer, 16), 0);
    // Three back from the end is offset 7, so the last three bytes are read again.
    EXPECT_TRUE(stream.seek(-3, io::InputStream::SEEKMODE_END));
    EXPECT_EQ(stream.read(buffer, 16), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");

    // Through a request of the caller's, with its limit.
    net::HttpRequest request;
    request.setMaxBodySize(5);
    // The ten-byte page is over the limit of 5, so the constructor throws; the body is fetched
    // while the stream is built.
    EXPECT_THROW(HttpFileInputStream(server.url("/gone"), request), net::HttpRequestException);
}

TEST(HttpFileInputStream, AFailedTransferEscapesTheConstructor) {
    // closedPort gives a loopback port with no listener, so the connection fails.
    const std::string url = "http://127.0.0.1:" + std::to_string(net::test::closedPort()) + "/";
    EXPECT_THROW(HttpFileInputStream stream(url), net::HttpRequestException);
}

}  // namespace
