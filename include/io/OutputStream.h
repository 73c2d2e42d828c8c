#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <string>

namespace io {

// Abstract byte output. Built over a held stream it passes both operations on;
// leaf streams are built over an empty Ptr and override them.
class OutputStream : public lang::Object {
public:
    explicit OutputStream(lang::Ptr<OutputStream> embedded);
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    ~OutputStream() override;

    // Writes all n bytes or throws io::IOException.
    virtual void write(const void* data, int n);
    virtual std::string toString() const;

private:
    lang::Ptr<OutputStream> m_owned;
};

}  // namespace io
