/*
 * Forwards each public call to the owned Impl: get runs a request with an empty body and isGet
 * set, and the setters only store values that the next request reads.
 */
#include "linux/HttpRequestImpl_linux.h"

namespace net {

HttpRequest::HttpRequest() : m_impl(new Impl) {}

HttpRequest::~HttpRequest() = default;

HttpResponse HttpRequest::get(const std::string& url) {
    return m_impl->executeRequest(url, std::string(), true);
}

void HttpRequest::setTimeout(float milliseconds) {
    m_impl->timeout = milliseconds;
}

void HttpRequest::setMaxBodySize(size_t bytes) {
    m_impl->maxBodySize = bytes;
}

void HttpRequest::setCancel(std::shared_ptr<HttpCancel> cancel) {
    m_impl->cancel = std::move(cancel);
}

}  // namespace net
