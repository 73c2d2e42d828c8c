#pragma once

#include <net/HttpResponse.h>

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <cstddef>
#include <memory>
#include <string>

namespace net {

class HttpCancel;

// Blocking HTTP GETs (http and https only, redirects followed, certificates
// checked) on the caller's thread; any thread may make requests, each its own
// HttpRequest. Cookies are kept in one store for the whole process.
class HttpRequest : public lang::Object {
public:
    class Impl;

    HttpRequest();
    ~HttpRequest() override;

    // Any HTTP status is a response, error pages included. Throws
    // HttpRequestException when no status arrives: no connection, time-out,
    // cancelled, body too large, or a transfer cut short.
    HttpResponse get(const std::string& url);

    // How long a transfer may stay without receiving anything, in
    // milliseconds; 0 (the default) means 60000.
    void setTimeout(float milliseconds);
    // The largest body accepted, in bytes (32 MiB by default).
    void setMaxBodySize(size_t bytes);
    // A switch that another thread may throw to end this request's transfers
    // at once; empty (the default) for none.
    void setCancel(std::shared_ptr<HttpCancel> cancel);

private:
    lang::Ptr<Impl> m_impl;
};

}  // namespace net
