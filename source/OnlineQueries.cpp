/*
 * Runs each network query on a thread of its own and hands its result back to the main thread. A
 * request method cancels the previous query of its kind, makes a new shared Query box, and start
 * launches a thread whose functor holds its own shared_ptr to the box. On the worker, run prepares
 * the HTTP request and calls the kind's work, which fetches, parses and checks the reply, fills
 * the box's result and sets ready with release order. run sets finished last, whatever happened.
 * The main thread's take methods check ready with acquire order, move the result out and drop
 * their reference, while start and reap remove workers that have finished.
 */
#include "OnlineQueries.h"

#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/Functor.h>
#include <lang/Thread.h>
#include <lang/log.h>
#include <lang/string.h>
#include <net/HttpCancel.h>
#include <net/HttpFileInputStream.h>
#include <net/HttpRequest.h>
#include <util/JSONObject.h>

#include <algorithm>
#include <atomic>
#include <exception>

struct OnlineQueries::Query {
    // Each query gets its own HttpCancel, and run hands the same object to its request, so
    // cancelling the box also cancels that request.
    Query(const char* what, const std::string& address)
        : kind(what), url(address), cancel(std::make_shared<net::HttpCancel>()) {}
    virtual ~Query() = default;

    // The whole work of the thread: nothing escapes it.
    void run();
    // Publishes the result with a release store of `ready` when it has one.
    virtual void work(net::HttpRequest& request) = 0;
    // Does nothing by default; only the installed-apps query overrides it.
    virtual void failed() {}

    const char* const kind;
    const std::string url;
    const std::shared_ptr<net::HttpCancel> cancel;
    // ready is set only by a work that succeeds, while finished is set whenever run ends, so
    // running and reap also count a failed worker as done.
    std::atomic<bool> ready{false};
    std::atomic<bool> finished{false};
};

namespace {

const char* const TAG = "OnlineQueries";
// What of a server's answer a debug line shows.
const size_t SHOWN_RESPONSE = 1024;

lang::Exception malformed() {
    return lang::Exception(lang::Format("Malformed response"));
}

// The body of a successful GET; an error page is no answer.
std::string fetch(net::HttpRequest& request, const std::string& url) {
    net::HttpFileInputStream in(url, request);
    const int status = in.getStatusCode();
    // Any status outside 200 to 299, such as 404 or a 301 redirect, throws.
    if (status < 200 || status > 299)
        throw lang::Exception(lang::Format("{0} answered with the status {1}", url, status));
    // The body is read as the number of bytes available() reports, in a single read; an empty body
    // returns an empty string without reading.
    std::string body(static_cast<size_t>(in.available()), '\0');
    if (!body.empty()) in.read(&body[0], static_cast<int>(body.size()));
    return body;
}

// Parts separated by "&", each a key, "=" and a value. A trailing "&" counts
// as a part, and the number of parts must be a multiple of four. A reply
// without a latest version (only separators, say) tells nothing.
bool readVersionReply(const std::string& reply, OnlineQueries::Version& version) {
    std::vector<std::string> parts;
    // Each "&" ends a part, and the text after the last one is always a part too, so "a&b&" gives
    // "a", "b" and "".
    for (size_t start = 0;;) {
        const size_t end = reply.find('&', start);
        parts.push_back(reply.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts.size() % 4 != 0) return false;
    for (const std::string& part : parts) {
        const size_t equals = part.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = part.substr(0, equals);
        if (key == "latest")
            version.latest = part.substr(equals + 1);
        else if (key == "url")
            version.url = part.substr(equals + 1);
    }
    if (version.latest.empty()) return false;
    // The url is optional, but one that is given must be a web address.
    return version.url.empty() || OnlineQueries::isWebAddress(version.url);
}

// Starts a worker with its own hold on the box it writes into.
struct Runner {
    // The query is taken by value, so the thread keeps the box alive until run returns, even after
    // this object has replaced or dropped it.
    void run(std::shared_ptr<OnlineQueries::Query> query) { query->run(); }
};
// Holds no state; it only gives the Functor an object to call run on.
Runner s_runner;

}  // namespace

void OnlineQueries::Query::run() {
    try {
        net::HttpRequest request;
        // These caps apply to every query; the advertisement query raises the body cap later, for
        // its image.
        request.setTimeout(TIMEOUT);
        request.setMaxBodySize(MAX_REPLY);
        request.setCancel(cancel);
        work(request);
    } catch (const std::exception& e) {
        // A cancelled query was replaced or its game has gone: nobody waits.
        if (!cancel->isCancelled()) {
            lang::log::log(TAG, __FILE__, __func__, __LINE__, lang::log::WARNING,
                           "The %s query of %s failed: %s", kind, url.c_str(), e.what());
            failed();
        }
    } catch (...) {
        // An exception not derived from std::exception is not logged, but it still calls failed.
        if (!cancel->isCancelled()) failed();
    }
    // Stored after any failed(), so a worker counted as finished has nothing left to do.
    finished.store(true, std::memory_order_release);
}

struct OnlineQueries::VersionQuery : Query {
    explicit VersionQuery(const std::string& address) : Query("version", address) {}

    void work(net::HttpRequest& request) override {
        // A malformed reply throws before ready is stored, so takeVersion never returns it.
        if (!readVersionReply(fetch(request, url), result)) throw malformed();
        ready.store(true, std::memory_order_release);
    }

    Version result;
};

struct OnlineQueries::AdvertisementQuery : Query {
    explicit AdvertisementQuery(const std::string& address) : Query("advertisement", address) {}

    void work(net::HttpRequest& request) override {
        lang::Debug::printf("Native: checkMainMenuAdProc()\n");
        const std::string response = fetch(request, url);
        // What a server says reaches the log as text to read.
        lang::Debug::printf("Native: Got main menu ad response: %s\n",
                            lang::string::shown(response, SHOWN_RESPONSE).c_str());
        util::JSONObject description(response.c_str());
        const char* timestamp = description.getString("timestamp");
        if (!timestamp) throw malformed();
        result.timestamp = timestamp;
        lang::Debug::printf("Native: Got main menu ad timestamp: %s\n",
                            lang::string::shown(timestamp).c_str());
        const int count = description.getObject("media").getInt("itemCount", 0);
        lang::Debug::printf("Native: Ad item count: %d\n", count);
        // With no items the work returns without an error and without setting ready, so no failure
        // is logged and takeAdvertisement keeps returning false for this query.
        if (count <= 0) return;

        // Only "item0" is read, however large the count.
        util::JSONObject item = description.getObject("media").getObject("item0");
        const char* link = item.getString("link");
        const char* image = item.getString("image");
        // The link and image must be web addresses; the video is optional and unchecked, and a
        // missing one becomes "".
        if (!link || !isWebAddress(link) || !image || !isWebAddress(image)) throw malformed();
        const char* video = item.getString("video");
        result.link = link;
        result.video = video ? video : "";
        result.imageUrl = image;
        lang::Debug::printf("Native: Got main menu ad image url: %s\n",
                            lang::string::shown(image, SHOWN_RESPONSE).c_str());
        // The cap is raised on the same request before the second fetch, so the image may reach
        // MAX_IMAGE bytes.
        request.setMaxBodySize(MAX_IMAGE);
        const std::string bytes = fetch(request, result.imageUrl);
        result.image.assign(bytes.begin(), bytes.end());
        // The stored vector is one byte longer than the download.
        result.image.push_back(0);
        ready.store(true, std::memory_order_release);
    }

    Advertisement result;
};

struct OnlineQueries::InstalledAppsQuery : Query {
    explicit InstalledAppsQuery(const std::string& address) : Query("installed games", address) {}

    void work(net::HttpRequest& request) override {
        response = fetch(request, url);
        ready.store(true, std::memory_order_release);
    }
    void failed() override { lang::Debug::printf("Failed to load possible installed apps\n"); }

    std::string response;
};

OnlineQueries::OnlineQueries() = default;

OnlineQueries::~OnlineQueries() {
    // Destruction goes through stop, which cancels every worker and drops all three results.
    stop();
}

void OnlineQueries::requestVersion(const std::string& url) {
    // The replaced query is cancelled, and its worker stays in m_workers until it has finished and
    // is reaped.
    if (m_version) m_version->cancel->cancel();
    m_version.reset();
    auto query = std::make_shared<VersionQuery>(url);
    // The query is started before it is stored, so if start throws, m_version stays empty after
    // the reset above.
    start(query);
    m_version = query;
}

void OnlineQueries::requestAdvertisement(const std::string& url) {
    if (m_advertisement) m_advertisement->cancel->cancel();
    m_advertisement.reset();
    auto query = std::make_shared<AdvertisementQuery>(url);
    start(query);
    m_advertisement = query;
}

void OnlineQueries::requestInstalledApps(const std::string& url) {
    if (m_installedApps) m_installedApps->cancel->cancel();
    m_installedApps.reset();
    auto query = std::make_shared<InstalledAppsQuery>(url);
    start(query);
    m_installedApps = query;
}

bool OnlineQueries::advertisementReady() const {
    return m_advertisement && m_advertisement->ready.load(std::memory_order_acquire);
}

bool OnlineQueries::takeVersion(Version& version) {
    if (!m_version || !m_version->ready.load(std::memory_order_acquire)) return false;
    // The result is moved out and the box dropped, so a second call returns false until a new
    // query succeeds.
    version = std::move(m_version->result);
    m_version.reset();
    return true;
}

bool OnlineQueries::takeAdvertisement(Advertisement& advertisement) {
    if (!advertisementReady()) return false;
    advertisement = std::move(m_advertisement->result);
    m_advertisement.reset();
    return true;
}

bool OnlineQueries::takeInstalledApps(std::string& response) {
    if (!m_installedApps || !m_installedApps->ready.load(std::memory_order_acquire)) return false;
    response = std::move(m_installedApps->response);
    m_installedApps.reset();
    return true;
}

int OnlineQueries::running() const {
    // Cancelled workers that have not yet ended are counted too.
    return static_cast<int>(std::count_if(m_workers.begin(), m_workers.end(), [](const Worker& w) {
        return !w.query->finished.load(std::memory_order_acquire);
    }));
}

void OnlineQueries::stop() {
    // Every query is cancelled before any worker is removed, so all threads have their signal
    // before the first is waited for.
    for (Worker& worker : m_workers) worker.query->cancel->cancel();
    // Each thread is joined as its Ptr goes.
    m_workers.clear();
    m_version.reset();
    m_advertisement.reset();
    m_installedApps.reset();
}

void OnlineQueries::start(const std::shared_ptr<Query>& query) {
    // Removing finished workers first keeps m_workers from growing as queries are requested again
    // and again.
    reap();
    Worker worker;
    worker.query = query;
    // The Functor is given the shared_ptr, so the thread's hold on the box does not depend on
    // m_workers.
    worker.thread = new lang::Thread(lang::Functor(&Runner::run, &s_runner, query), true);
    m_workers.push_back(std::move(worker));
}

void OnlineQueries::reap() {
    m_workers.erase(std::remove_if(m_workers.begin(), m_workers.end(),
                                   [](const Worker& w) {
                                       return w.query->finished.load(std::memory_order_acquire);
                                   }),
                    m_workers.end());
}

std::string OnlineQueries::versionUrl(const std::string& server, const std::string& version) {
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    // Letters, digits and "-", "." , "_" and "~" pass, and every other byte becomes "%" and two
    // uppercase hex digits of its high and low half, so "1.0 beta" becomes "1.0%20beta".
    for (unsigned char c : version) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += digits[c >> 4];
            encoded += digits[c & 15];
        }
    }
    std::string base = server;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/drm/checklatest.php?" + "version=" + encoded + "&debugVersion=1.1.0";
}

bool OnlineQueries::isWebAddress(const std::string& text) {
    size_t rest = 0;
    for (const char* scheme : {"http://", "https://"}) {
        const size_t n = std::char_traits<char>::length(scheme);
        if (text.size() > n && std::equal(scheme, scheme + n, text.begin(), [](char a, char b) {
                return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
            }))
            rest = n;
    }
    if (rest == 0 || text[rest] == '/') return false;
    return std::none_of(text.begin(), text.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        // A space, a control character or DEL anywhere refuses the text, while bytes above 0x7f
        // pass.
        return u <= 0x20 || u == 0x7f;
    });
}
