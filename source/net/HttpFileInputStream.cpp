/*
 * An input stream over an HTTP response body. Two constructors fetch the URL, with a fresh
 * HttpRequest or the caller's, and pass the response to the third, which keeps the body, the URL
 * and the status code. Reading, skipping, seeking and available all delegate to m_data, and
 * toString gives the URL.
 */
#include <net/HttpFileInputStream.h>

#include <net/HttpRequest.h>
#include <net/HttpRequestException.h>

#include <climits>

namespace net {

namespace {

// The stream counts in int: a larger body (only with a raised size limit)
// would be cut.
int bodySize(const HttpResponse& response) {
    // Throws HttpRequestException for a body over INT_MAX bytes.
    if (response.body.size() > size_t(INT_MAX))
        throw HttpRequestException(
            lang::Format("The response of {0} is too large for a stream", response.url));
    return static_cast<int>(response.body.size());
}

}  // namespace

HttpFileInputStream::HttpFileInputStream(const std::string& url)
    : HttpFileInputStream(url, HttpRequest().get(url)) {}

HttpFileInputStream::HttpFileInputStream(const std::string& url, HttpRequest& request)
    : HttpFileInputStream(url, request.get(url)) {}

// The base stream gets an empty pointer: all data comes from m_data.
HttpFileInputStream::HttpFileInputStream(const std::string& url, const HttpResponse& response)
    : io::InputStream(lang::Ptr<io::InputStream>()),
      m_data(response.body.data(), bodySize(response)),
      m_url(url),
      m_statusCode(response.statusCode) {}

HttpFileInputStream::~HttpFileInputStream() = default;

int HttpFileInputStream::read(void* buffer, int size) {
    return m_data.read(buffer, size);
}

int HttpFileInputStream::skip(int count) {
    return m_data.skip(count);
}

bool HttpFileInputStream::seek(int offset, SeekMode mode) {
    return m_data.seek(offset, mode);
}

int HttpFileInputStream::available() const {
    return m_data.available();
}

// The stream describes itself by its URL.
std::string HttpFileInputStream::toString() const {
    return m_url;
}

}  // namespace net
