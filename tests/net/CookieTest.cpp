// The process-wide cookie store and the cookie lines of a response. Each test
// keeps its cookies under its own path, since the store outlives the tests.

#include "TestServer.h"

#include "linux/CookieLines_linux.h"

#include <net/HttpRequest.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using net::HttpRequest;
using net::test::TestServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// Splits on every tab and keeps the empty fields between adjacent tabs, so "a\t\tb" gives {"a",
// "", "b"} and a line without a tab gives one field. At the last field find returns npos, and
// substr(start, npos - start) takes the rest of the line.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> result;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        result.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return result;
        start = tab + 1;
    }
}

// One server serves the whole suite, and every route is registered before start().
class CookieTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestServer;
        httplib::Server& routes = server->server();
        // Of these five cookies, the response lists three. secure is left out because the URL is
        // plain http. elsewhere is left out because /jar-other is not a path prefix of /jar/set.
        routes.Get("/jar/set", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=s1; Path=/jar");
            res.set_header("Set-Cookie", "expiring=e1; Path=/jar; Max-Age=3600");
            res.set_header("Set-Cookie", "secure=x1; Path=/jar; Secure");
            res.set_header("Set-Cookie", "hidden=h1; Path=/jar; HttpOnly");
            res.set_header("Set-Cookie", "elsewhere=o1; Path=/jar-other");
            res.set_content("set", "text/plain");
        });
        // Both echo routes return the Cookie header the client sent, so a test can see which
        // stored cookies went with the request.
        routes.Get("/jar-other", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        routes.Get("/jar/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        // /threads/N sets tN=N under its own path /threads/N and echoes what was sent. A thread's
        // first request carries nothing, and every later one carries only that thread's cookie.
        routes.Get(R"(/threads/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            const std::string n = req.matches[1];
            res.set_header("Set-Cookie", "t" + n + "=" + n + "; Path=/threads/" + n);
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        server->start();
    }
    // Deleting the server stops it and joins its thread before the next suite runs.
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    static TestServer* server;
};

TestServer* CookieTest::server = nullptr;

TEST_F(CookieTest, LinesHoldTheCookiesForTheUrlInTheirForm) {
    // Taken before the request, so an expiry from Max-Age=3600 must fall between before+3600 and
    // the time after the answer plus 3600.
    const long long before = std::time(nullptr);
    const net::HttpResponse response = HttpRequest().get(server->url("/jar/set"));
    ASSERT_EQ(response.cookies.size(), 3u);
    std::vector<std::string> expiring;
    std::vector<std::string> others;
    for (const std::string& line : response.cookies)
        (fields(line)[5] == "expiring" ? expiring : others).push_back(line);
    // Session cookies have an empty expiry field, not the 0 that curl writes.
    EXPECT_THAT(others, UnorderedElementsAre("127.0.0.1\tTRUE\t/jar\tFALSE\t\tsession\ts1",
                                             "127.0.0.1\tTRUE\t/jar\tFALSE\t\thidden\th1"));
    ASSERT_EQ(expiring.size(), 1u);
    const std::vector<std::string> parts = fields(expiring[0]);
    ASSERT_EQ(parts.size(), 7u);
    EXPECT_THAT(std::vector<std::string>(parts.begin(), parts.begin() + 4),
                ElementsAre("127.0.0.1", "TRUE", "/jar", "FALSE"));
    const long long expiry = std::atoll(parts[4].c_str());
    EXPECT_GE(expiry, before + 3600);
    EXPECT_LE(expiry, std::time(nullptr) + 3600);
    // The expiry must be written as the plain decimal of the number, for example "1700003600",
    // with no padding or sign.
    EXPECT_EQ(parts[4], std::to_string(expiry));
    EXPECT_EQ(parts[6], "e1");

    // Kept for the next requests, whichever request object makes them (curl
    // counts 127.0.0.1 as secure, so it sends the Secure cookie as well).
    const std::string sent = HttpRequest().get(server->url("/jar/echo")).body;
    EXPECT_THAT(sent, ::testing::HasSubstr("session=s1"));
    EXPECT_THAT(sent, ::testing::HasSubstr("expiring=e1"));
    // elsewhere stays behind because its path /jar-other does not cover /jar/echo.
    EXPECT_THAT(sent, Not(::testing::HasSubstr("elsewhere=o1")));
    const net::HttpResponse other = HttpRequest().get(server->url("/jar-other"));
    // Only elsewhere is sent here: the cookie path /jar matches /jar/... but not /jar-other.
    EXPECT_EQ(other.body, "elsewhere=o1");
    // The store holds the /jar cookies too, yet the lines list only the cookies for this URL.
    EXPECT_THAT(other.cookies, ElementsAre("127.0.0.1\tTRUE\t/jar-other\tFALSE\t\telsewhere\to1"));
}

// Eight threads each make twenty requests to their own path through separate request objects. On
// round 0 the cookie does not exist yet, so the echoed body is empty.
TEST_F(CookieTest, ThreadsShareOneStore) {
    const int threads = 8;
    const int rounds = 20;
    std::vector<std::thread> workers;
    std::vector<int> wrong(threads, 0);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &wrong] {
            const std::string n = std::to_string(t);
            for (int round = 0; round < rounds; ++round) {
                const net::HttpResponse response = HttpRequest().get(server->url("/threads/" + n));
                const std::string expected = round == 0 ? "" : "t" + n + "=" + n;
                // Exactly one line is expected, although the shared store holds every thread's
                // cookie, because each cookie sits under another thread's path.
                if (response.body != expected || response.cookies.size() != 1) ++wrong[t];
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    // Each thread writes only its own slot of wrong, and comparing the whole vector shows which
    // thread saw a wrong answer.
    EXPECT_EQ(wrong, std::vector<int>(threads, 0));
}

// A URL, one line in curl's form, and the expected line in the response's form.
struct FilterCase {
    const char* url;
    const char* curlLine;
    const char* line;  // nullptr: left out
};

// curl's list holds every cookie of the store in its own form: the tail-match
// flag second, 0 for a session cookie, "#HttpOnly_" before the domain.
TEST(CookieLines, FilterAndReformatCurlsList) {
    // A fixed now makes the expiry cases exact: 1700000001 is kept, while an expiry equal to now
    // or earlier is dropped.
    const long long now = 1700000000;
    // Host matching ignores case. A host-only cookie does not reach subdomains. A leading-dot
    // domain covers itself and its subdomains but not ba.example. Paths match by whole segments,
    // so /p covers /p/q but not /pq. A URL without a path counts as "/". Secure cookies go only to
    // https. A line with fewer than seven fields is dropped, while an extra tab is kept inside the
    // value. An unparsable URL yields nothing. Every kept line has TRUE second.
    const FilterCase cases[] = {
        {"http://a.example/x", "a.example\tFALSE\t/\tFALSE\t0\tn\tv",
         "a.example\tTRUE\t/\tFALSE\t\tn\tv"},
        {"http://A.Example/x", "a.example\tFALSE\t/\tFALSE\t0\tn\tv",
         "a.example\tTRUE\t/\tFALSE\t\tn\tv"},
        {"http://b.a.example/", "a.example\tFALSE\t/\tFALSE\t0\tn\tv", nullptr},
        {"http://b.a.example/", ".a.example\tTRUE\t/\tFALSE\t0\tn\tv",
         ".a.example\tTRUE\t/\tFALSE\t\tn\tv"},
        {"http://a.example/", ".a.example\tTRUE\t/\tFALSE\t0\tn\tv",
         ".a.example\tTRUE\t/\tFALSE\t\tn\tv"},
        {"http://ba.example/", ".a.example\tTRUE\t/\tFALSE\t0\tn\tv", nullptr},
        {"http://other.example/", "a.example\tFALSE\t/\tFALSE\t0\tn\tv", nullptr},
        {"http://a.example/p", "a.example\tFALSE\t/p\tFALSE\t0\tn\tv",
         "a.example\tTRUE\t/p\tFALSE\t\tn\tv"},
        {"http://a.example/p/q", "a.example\tFALSE\t/p\tFALSE\t0\tn\tv",
         "a.example\tTRUE\t/p\tFALSE\t\tn\tv"},
        {"http://a.example/pq", "a.example\tFALSE\t/p\tFALSE\t0\tn\tv", nullptr},
        {"http://a.example/", "a.example\tFALSE\t/p\tFALSE\t0\tn\tv", nullptr},
        {"http://a.example", "a.example\tFALSE\t/\tFALSE\t0\tn\tv",
         "a.example\tTRUE\t/\tFALSE\t\tn\tv"},
        {"http://a.example/", "a.example\tFALSE\t/\tTRUE\t0\tn\tv", nullptr},
        {"https://a.example/", "a.example\tFALSE\t/\tTRUE\t0\tn\tv",
         "a.example\tTRUE\t/\tTRUE\t\tn\tv"},
        {"http://a.example/", "a.example\tFALSE\t/\tFALSE\t1700000001\tn\tv",
         "a.example\tTRUE\t/\tFALSE\t1700000001\tn\tv"},
        {"http://a.example/", "a.example\tFALSE\t/\tFALSE\t1700000000\tn\tv", nullptr},
        {"http://a.example/", "a.example\tFALSE\t/\tFALSE\t1600000000\tn\tv", nullptr},
        {"http://a.example/", "#HttpOnly_a.example\tFALSE\t/\tFALSE\t0\tn\tv",
         "a.example\tTRUE\t/\tFALSE\t\tn\tv"},
        {"http://a.example/", "a.example\tFALSE\t/\tFALSE\t0\tn\t",
         "a.example\tTRUE\t/\tFALSE\t\tn\t"},
        {"http://a.example/", "a.example\tFALSE\t/\tFALSE\t0\tn\tv\twith tab",
         "a.example\tTRUE\t/\tFALSE\t\tn\tv\twith tab"},
        {"http://a.example/", "a.example\tFALSE\t/\tFALSE", nullptr},
        {"not a url", "a.example\tFALSE\t/\tFALSE\t0\tn\tv", nullptr},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " / " + c.curlLine);
        // Takes curl's list, the URL and the current time in seconds, and returns the lines that
        // apply.
        const std::vector<std::string> lines = net::cookieLinesFor({c.curlLine}, c.url, now);
        if (c.line)
            EXPECT_THAT(lines, ElementsAre(c.line));
        else
            EXPECT_THAT(lines, IsEmpty());
    }
}

}  // namespace
