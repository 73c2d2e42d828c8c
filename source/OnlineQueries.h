#pragma once

#include <lang/Ptr.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lang {
class Thread;
}

// The game's network queries, each on an engine thread of its own, so that
// neither the frame loop nor a later query waits for the network. A worker
// writes only into the result box it shares with this object, and publishes
// the result by a release store of the box's flag; the main thread takes the
// result after an acquire load of that flag, so it sees it whole. A new query
// of a kind replaces the one before, which is cancelled: its result would
// never be taken. Destruction cancels every query still running and joins its
// thread, which then ends at once.
//
// What a server sends is data: replies are capped in size, and a `url` or
// `link` that is not an http or https address makes its reply malformed.
class OnlineQueries {
public:
    struct Version {
        std::string latest;
        std::string url;
    };

    struct Advertisement {
        std::string timestamp;
        std::string link;
        std::string video;
        // The address the image came from, and its bytes followed by a zero.
        std::string imageUrl;
        std::vector<uint8_t> image;
    };

    // The largest reply taken, and the largest image.
    static constexpr size_t MAX_REPLY = 64 * 1024;
    static constexpr size_t MAX_IMAGE = 8 * 1024 * 1024;
    // A request gives up after this many milliseconds without data.
    static constexpr float TIMEOUT = 10000.f;

    // The box a worker shares; only the workers and this object see inside.
    struct Query;

    OnlineQueries();
    ~OnlineQueries();
    OnlineQueries(const OnlineQueries&) = delete;
    OnlineQueries& operator=(const OnlineQueries&) = delete;

    // Main thread. Each starts a worker; lang::Exception when no thread can
    // be made.
    void requestVersion(const std::string& url);
    void requestAdvertisement(const std::string& url);
    void requestInstalledApps(const std::string& url);

    // Main thread: a published result, once.
    bool advertisementReady() const;
    bool takeVersion(Version& version);
    bool takeAdvertisement(Advertisement& advertisement);
    bool takeInstalledApps(std::string& response);

    // The workers that have not finished.
    int running() const;
    // Cancels every query and waits for the threads.
    void stop();

    // The address of the version query: the server, the path and the
    // version text, percent-encoded.
    static std::string versionUrl(const std::string& server, const std::string& version);
    // An absolute http or https address without blanks or control characters.
    static bool isWebAddress(const std::string& text);

private:
    struct Worker {
        lang::Ptr<lang::Thread> thread;
        std::shared_ptr<Query> query;
    };
    struct VersionQuery;
    struct AdvertisementQuery;
    struct InstalledAppsQuery;

    void start(const std::shared_ptr<Query>& query);
    // Joins the threads whose work is over.
    void reap();

    std::shared_ptr<VersionQuery> m_version;
    std::shared_ptr<AdvertisementQuery> m_advertisement;
    std::shared_ptr<InstalledAppsQuery> m_installedApps;
    std::vector<Worker> m_workers;
};
