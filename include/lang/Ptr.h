/*
 * Intrusive reference counting over lang::Object: each Ptr holding an object adds one to its count
 * and releases one when it lets go, so the last Ptr deletes it. Copies and raw-pointer assignments
 * add the new reference first, moves hand the pointer over without touching the count, and
 * comparisons go by address.
 */
#pragma once

#include <lang/Object.h>

#include <cstddef>

namespace lang {

namespace detail {
// Reports dereferencing an empty Ptr and aborts.
[[noreturn]] void ptrAssertionFailed();
}  // namespace detail

// Owning pointer to a counted object (T derives from lang::Object).
template <class T>
class Ptr {
public:
    Ptr() : m_ptr(nullptr) {}
    Ptr(std::nullptr_t) : m_ptr(nullptr) {}
    // A new object starts at count 0, so the first Ptr makes it 1 and that Ptr's destruction
    // deletes it.
    Ptr(T* p) : m_ptr(p) {
        if (m_ptr) m_ptr->addReference();
    }
    Ptr(const Ptr& other) : Ptr(other.m_ptr) {}
    // Goes through U* to T*, so it compiles only where U* converts implicitly, such as derived to
    // base.
    template <class U>
    Ptr(const Ptr<U>& other) : Ptr(other.ptr()) {}
    // Takes over the reference without counting; other is left empty.
    Ptr(Ptr&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }

    ~Ptr() {
        if (m_ptr) m_ptr->release();
    }

    // Adds the new reference before dropping the old one, so assigning the
    // object already held keeps it alive.
    Ptr& operator=(T* p) {
        if (p) p->addReference();
        T* old = m_ptr;
        m_ptr = p;
        if (old) old->release();
        return *this;
    }
    Ptr& operator=(const Ptr& other) { return *this = other.m_ptr; }
    template <class U>
    Ptr& operator=(const Ptr<U>& other) {
        return *this = other.ptr();
    }
    Ptr& operator=(Ptr&& other) noexcept {
        // Without this check a self-move would release the one reference it holds and keep a
        // dangling pointer.
        if (this != &other) {
            T* old = m_ptr;
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
            if (old) old->release();
        }
        return *this;
    }

    // The cast picks the T* assignment; the release may delete the object.
    void reset() { *this = static_cast<T*>(nullptr); }

    // An empty Ptr aborts through ptrAssertionFailed rather than returning null; ptr() tests
    // without that.
    T* operator->() const {
        if (!m_ptr) detail::ptrAssertionFailed();
        return m_ptr;
    }
    T& operator*() const { return *operator->(); }
    T* ptr() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr;
};

template <class T, class U>
bool operator==(const Ptr<T>& a, const Ptr<U>& b) {
    return a.ptr() == b.ptr();
}
template <class T, class U>
bool operator!=(const Ptr<T>& a, const Ptr<U>& b) {
    return a.ptr() != b.ptr();
}
template <class T, class U>
bool operator==(const Ptr<T>& a, const U* b) {
    return a.ptr() == b;
}
template <class T, class U>
bool operator!=(const Ptr<T>& a, const U* b) {
    return a.ptr() != b;
}
template <class T, class U>
bool operator==(const U* a, const Ptr<T>& b) {
    return a == b.ptr();
}
template <class T, class U>
bool operator!=(const U* a, const Ptr<T>& b) {
    return a != b.ptr();
}
template <class T>
bool operator==(const Ptr<T>& a, std::nullptr_t) {
    return !a.ptr();
}
template <class T>
bool operator!=(const Ptr<T>& a, std::nullptr_t) {
    return a.ptr() != nullptr;
}
template <class T>
bool operator==(std::nullptr_t, const Ptr<T>& b) {
    return !b.ptr();
}
template <class T>
bool operator!=(std::nullptr_t, const Ptr<T>& b) {
    return b.ptr() != nullptr;
}
// Ordering by address, for sorted containers.
template <class T, class U>
bool operator<(const Ptr<T>& a, const Ptr<U>& b) {
    return a.ptr() < b.ptr();
}

}  // namespace lang
