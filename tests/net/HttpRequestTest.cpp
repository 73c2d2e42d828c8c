// Requests against a real server on 127.0.0.1: responses, redirects, bodies
// and every way a transfer can fail.

#include "TestServer.h"

#include <net/HttpCancel.h>
#include <net/HttpRequest.h>
#include <net/HttpRequestException.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using net::HttpRequest;
using net::HttpRequestException;
using net::test::TestServer;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The explicit length keeps the embedded '\0' and the 0xff byte. Without it the string would end
// at the NUL, after "alpha".
const std::string BINARY("alpha\0beta\xff", 11);

// One server serves the whole suite, and every route is registered before start().
class HttpRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestServer;
        httplib::Server& routes = server->server();
        // The chain runs /hop/1 (302) to /hop/2 (301) to /final. Only the first hop sends X-Hop,
        // so a leftover header from an earlier hop would show.
        routes.Get("/hop/1", [](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", "/hop/2");
            res.set_header("X-Hop", "1");
            res.set_content("first hop", "text/plain");
        });
        routes.Get("/hop/2", [](const httplib::Request&, httplib::Response& res) {
            res.status = 301;
            res.set_header("Location", "/final");
            res.set_content("second hop", "text/plain");
        });
        routes.Get("/final", [](const httplib::Request&, httplib::Response& res) {
            // The two spaces inside the value must come through as sent.
            res.set_header("X-Spaced", "a  b");
            res.set_content("final body", "text/plain");
        });
        // This route redirects to itself, so only the client's redirect limit ends it.
        routes.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/loop");
        });
        routes.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            // The redirect target is a file URL, which must be refused like a direct one.
            res.set_redirect("file:///etc/hostname");
        });
        routes.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<p>no such page</p>", "text/html");
        });
        routes.Get("/binary", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(BINARY, "application/octet-stream");
        });
        // Chunks of BINARY, then "end".
        routes.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            // The offset counts the bytes written so far. The 11 bytes go out in pieces at offsets
            // 0, 3, 6 and 9, the last piece being 2 bytes. "end" is written at offset 11, and the
            // body ends at offset 14.
            res.set_chunked_content_provider(
                "application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                    const size_t size = BINARY.size();
                    if (offset < size)
                        sink.write(BINARY.data() + offset, std::min<size_t>(3, size - offset));
                    else if (offset == size)
                        sink.write("end", 3);
                    else
                        sink.done();
                    return true;
                });
        });
        // 2000 bytes, with a length or chunked.
        routes.Get("/sized", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(2000, 'x'), "text/plain");
        });
        routes.Get("/sized-chunked", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("text/plain",
                                             [](size_t offset, httplib::DataSink& sink) {
                                                 // Each call writes 500 bytes, at offsets 0, 500,
                                                 // 1000 and 1500, and the body ends at 2000.
                                                 if (offset >= 2000) {
                                                     sink.done();
                                                 } else {
                                                     const std::string part(500, 'x');
                                                     sink.write(part.data(), part.size());
                                                 }
                                                 return true;
                                             });
        });
        // Ten chunks 100 ms apart: slow, never idle for long.
        routes.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider(
                "text/plain", [](size_t offset, httplib::DataSink& sink) {
                    // Each call writes one byte after 100 ms, so ten calls take about a second,
                    // with no gap close to the time-outs used below.
                    if (offset >= 10) {
                        sink.done();
                    } else {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        sink.write("t", 1);
                    }
                    return true;
                });
        });
        server->start();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Returns the exception text, or "no failure" when the get succeeds, so the tests compare
    // plain strings.
    static std::string failureOf(HttpRequest& request, const std::string& url) {
        try {
            request.get(url);
        } catch (const HttpRequestException& e) {
            return e.what();
        }
        return "no failure";
    }
    // Uses a new request with default settings.
    static std::string failureOf(const std::string& url) {
        HttpRequest request;
        return failureOf(request, url);
    }

    static TestServer* server;
};

TestServer* HttpRequestTest::server = nullptr;

TEST_F(HttpRequestTest, RedirectsGiveTheFinalUrlHeadersAndBodyOnly) {
    const net::HttpResponse response = HttpRequest().get(server->url("/hop/1"));
    EXPECT_EQ(response.statusCode, 200);
    // url is the address after the last redirect, not the one requested.
    EXPECT_EQ(response.url, server->url("/final"));
    EXPECT_EQ(response.body, "final body");
    EXPECT_THAT(response.headers, Contains("X-Spaced:a  b"));
    // Header lines are stored as "Name:value", with no space after the colon and no CR, as the
    // loop below checks.
    EXPECT_THAT(response.headers, Contains("Content-Length:10"));
    for (const std::string& line : response.headers) {
        EXPECT_THAT(line, Not(StartsWith("X-Hop"))) << "a header of an earlier hop";
        EXPECT_THAT(line, Not(HasSubstr(": "))) << line;
        EXPECT_THAT(line, Not(HasSubstr("\r"))) << line;
    }
}

TEST_F(HttpRequestTest, AnErrorStatusIsAResponseWithItsPage) {
    const net::HttpResponse response = HttpRequest().get(server->url("/missing"));
    EXPECT_EQ(response.statusCode, 404);
    EXPECT_EQ(response.body, "<p>no such page</p>");
}

TEST_F(HttpRequestTest, BodiesKeepEveryByteWithALengthOrChunked) {
    EXPECT_EQ(HttpRequest().get(server->url("/binary")).body, BINARY);
    const net::HttpResponse chunked = HttpRequest().get(server->url("/chunked"));
    // The Transfer-Encoding header shows this body really came chunked.
    EXPECT_THAT(chunked.headers, Contains("Transfer-Encoding:chunked"));
    EXPECT_EQ(chunked.body, BINARY + "end");
}

TEST_F(HttpRequestTest, BodiesAboveTheLimitFailWhateverTheirForm) {
    // The limit is inclusive: 2000 passes and 1999 fails, whether the size was announced by
    // Content-Length or only found while reading chunks.
    for (const char* path : {"/sized", "/sized-chunked"}) {
        SCOPED_TRACE(path);
        HttpRequest exact;
        exact.setMaxBodySize(2000);
        EXPECT_EQ(exact.get(server->url(path)).body.size(), 2000u);
        HttpRequest small;
        small.setMaxBodySize(1999);
        EXPECT_EQ(failureOf(small, server->url(path)),
                  "The response of " + server->url(path) + " is larger than 1999 bytes");
    }
}

// The text quotes the URL: it must come out as it stands, not as a pattern.
TEST_F(HttpRequestTest, FailureTextsKeepBracesAndBackslashes) {
    // The URL holds {0} and a backslash, which must appear unchanged in the text.
    const std::string url = server->url("/sized?q={0}\\n");
    HttpRequest request;
    request.setMaxBodySize(10);
    EXPECT_EQ(failureOf(request, url), "The response of " + url + " is larger than 10 bytes");
}

TEST_F(HttpRequestTest, OnlyHttpAndHttpsAreFetchedAlsoThroughRedirects) {
    // The scheme is checked for the URL given and for each redirect target.
    EXPECT_THAT(failureOf("file:///etc/hostname"), HasSubstr("\"file\" not supported"));
    EXPECT_THAT(failureOf("ftp://127.0.0.1/"), HasSubstr("\"ftp\" not supported"));
    EXPECT_THAT(failureOf(server->url("/to-file")), HasSubstr("\"file\" not supported"));
}

TEST_F(HttpRequestTest, ARedirectLoopEnds) {
    // The message gives the limit of 20 redirects.
    EXPECT_EQ(failureOf(server->url("/loop")), "Maximum (20) redirects followed");
}

TEST_F(HttpRequestTest, AClosedPortFailsWithCurlsText) {
    const std::string port = std::to_string(net::test::closedPort());
    const std::string text = failureOf("http://127.0.0.1:" + port + "/");
    // "after " is followed by an elapsed time, which is not checked.
    EXPECT_THAT(text, StartsWith("Failed to connect to 127.0.0.1 port " + port + " after "));
    EXPECT_THAT(text, HasSubstr("Couldn't connect to server"));
}

TEST_F(HttpRequestTest, ASilentServerTimesOut) {
    // The system completes the connection but nothing answers, so the time-out alone ends the
    // request.
    net::test::SilentListener silent;
    HttpRequest request;
    request.setTimeout(300);
    // Nothing was ever received, so the text reports 0 bytes.
    EXPECT_THAT(failureOf(request, silent.url("/")),
                ::testing::MatchesRegex("Operation timed out after [0-9]+ milliseconds with 0 "
                                        "bytes received"));
}

// The time-out is for silence, not for the whole transfer.
TEST_F(HttpRequestTest, ASlowButLiveBodyIsNotCutOff) {
    HttpRequest request;
    // The whole transfer takes about a second, longer than 600 ms, but no gap comes near it.
    request.setTimeout(600);
    EXPECT_EQ(request.get(server->url("/trickle")).body, "tttttttttt");
}

TEST_F(HttpRequestTest, CancellingEndsAWaitingRequestAndEveryLaterOne) {
    net::test::SilentListener silent;
    // Shared with the other thread, which must be able to cancel while get() blocks.
    auto cancel = std::make_shared<net::HttpCancel>();
    HttpRequest request;
    request.setCancel(cancel);
    // Cancels after 100 ms while the request waits on the silent listener.
    std::thread other([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel->cancel();
    });
    // With the default time-out, only the cancel can end this soon.
    EXPECT_EQ(failureOf(request, silent.url("/")), "Request cancelled");
    other.join();
    // The cancel stays set once made.
    EXPECT_TRUE(cancel->isCancelled());
    // The same request now fails at once, even against a working server.
    EXPECT_EQ(failureOf(request, server->url("/final")), "Request cancelled");
}

TEST_F(HttpRequestTest, CertificatesAreChecked) {
    // The client is not told to trust this self-signed certificate, so verification fails.
    std::unique_ptr<TestServer> secure = TestServer::withSelfSignedCertificate();
    secure->server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("secret", "text/plain");
    });
    secure->start();
    EXPECT_THAT(failureOf(secure->url("/")), HasSubstr("SSL certificate problem"));
}

}  // namespace
