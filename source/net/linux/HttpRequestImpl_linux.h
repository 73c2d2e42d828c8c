#pragma once

#include <net/HttpCancel.h>
#include <net/HttpRequest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace net {

// A request over libcurl, run on the caller's thread.
class HttpRequest::Impl : public lang::Object {
public:
    static constexpr float DEFAULT_TIMEOUT = 60000.0f;
    static constexpr size_t DEFAULT_MAX_BODY_SIZE = size_t(32) << 20;

    Impl() = default;
    ~Impl() override;

    // The transfer, then the callbacks that are set: headerCallback per
    // header line until one returns another length (the lines are dropped
    // afterwards), progressCallback once, dataCallback once with the body
    // (which is dropped afterwards).
    HttpResponse executeRequest(const std::string& url, const std::string& body, bool isGet);
    // A POST of body unless isGet. Throws HttpRequestException when the
    // response has no status.
    HttpResponse executeRequestSynchronously(const std::string& url, const std::string& body,
                                             bool isGet);

    // Milliseconds without receiving anything before the transfer fails; 0
    // or less means DEFAULT_TIMEOUT.
    float timeout = 0;
    // Added to the request in name order.
    std::map<std::string, std::string> headers;
    std::map<std::string, std::string> cookies;
    std::function<void(double, double, double, double)> progressCallback;
    std::function<size_t(const char*, size_t)> dataCallback;
    std::function<size_t(const char*, size_t)> headerCallback;

    size_t maxBodySize = DEFAULT_MAX_BODY_SIZE;
    std::shared_ptr<HttpCancel> cancel;

private:
    // Fills response; returns why no status arrived, or nothing.
    std::string perform(const std::string& url, const std::string& body, bool isGet,
                        HttpResponse& response) const;
};

}  // namespace net
