#pragma once

#include <net/HttpResponse.h>

#include <io/ByteArrayInputStream.h>
#include <io/InputStream.h>

#include <string>

namespace net {

class HttpRequest;

// A web resource read like a file: the whole body is fetched by the
// constructor and kept in memory, so reading never touches the network. An
// HTTP error status is no failure: the server's page becomes the content.
class HttpFileInputStream : public io::InputStream {
public:
    // Throws HttpRequestException when the transfer fails.
    explicit HttpFileInputStream(const std::string& url);
    // The same through a request whose time-out, size limit or cancel switch
    // the caller has set.
    HttpFileInputStream(const std::string& url, HttpRequest& request);
    ~HttpFileInputStream() override;

    int read(void* buffer, int size) override;
    int skip(int count) override;
    bool seek(int offset, SeekMode mode) override;
    int available() const override;
    // The URL given to the constructor.
    std::string toString() const override;

    // The HTTP status of the response.
    int getStatusCode() const { return m_statusCode; }

private:
    HttpFileInputStream(const std::string& url, const HttpResponse& response);

    io::ByteArrayInputStream m_data;
    std::string m_url;
    int m_statusCode;
};

}  // namespace net
