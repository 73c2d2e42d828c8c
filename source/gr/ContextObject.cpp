/*
 * Lock locks a non-null object for its scope; the base lock and unlock do nothing, and locked
 * reports LOCK_READWRITE.
 */
#include <gr/ContextObject.h>

namespace gr {

ContextObject::Lock::Lock(ContextObject* object, LockType type) : m_object(object) {
    if (m_object) m_object->lock(type);
}

ContextObject::Lock::~Lock() {
    if (m_object) m_object->unlock();
}

void ContextObject::lock(LockType) {}

void ContextObject::unlock() {}

int ContextObject::locked() const {
    return LOCK_READWRITE;
}

}  // namespace gr
