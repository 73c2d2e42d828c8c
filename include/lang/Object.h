#pragma once

namespace lang {

// Root of the counted objects. The count starts at 0: a new object belongs to
// nobody until the first Ptr takes it. Counting is plain (no atomics), so an
// object is shared through Ptr within one thread only.
class Object {
public:
    Object() : m_count(0) {}
    // The count belongs to the object, never to its value: copies start at 0
    // and assignment leaves both counts alone.
    Object(const Object&) : m_count(0) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();

    void addReference() { ++m_count; }

    // Drops one reference; the last one deletes the object.
    void release() {
        if (--m_count == 0) delete this;
    }

    int count() const { return m_count; }

private:
    int m_count;
};

}  // namespace lang
