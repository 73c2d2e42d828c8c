#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <string>

namespace io {

// Abstract byte input. Built over another stream it passes every operation on:
// a borrowed stream (the caller keeps it alive) or a held one. Leaf streams are
// built over an empty Ptr and override every operation.
class InputStream : public lang::Object {
public:
    // The values of the C library's seek origins.
    enum SeekMode { SEEKMODE_BEGIN = 0, SEEKMODE_CURRENT = 1, SEEKMODE_END = 2 };

    explicit InputStream(InputStream& embedded);
    explicit InputStream(lang::Ptr<InputStream> embedded);
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    ~InputStream() override;

    // Bytes read; fewer than n only at the end of the data.
    virtual int read(void* buffer, int n);
    // Bytes skipped.
    virtual int skip(int n);
    virtual bool seek(int offset, SeekMode mode);
    // Bytes left; negative when the stream cannot tell.
    virtual int available() const;
    // The stream's name for messages, as a rule its path.
    virtual std::string toString() const;

    // The borrowed stream if there is one, else the held one (may be null).
    InputStream* getEmbeddedStream() const;

private:
    InputStream& embedded() const;

    lang::Ptr<InputStream> m_owned;
    InputStream* m_embedded;
};

}  // namespace io
