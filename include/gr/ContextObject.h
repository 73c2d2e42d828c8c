#pragma once

#include <lang/Object.h>
#include <lang/Ptr.h>

namespace gr {

// Base of everything a context creates.
class ContextObject : public lang::Object {
public:
    enum ClassId : int {
        CLASSID_PRIMITIVE = 0,
        CLASSID_SHADER = 1,
        CLASSID_TEXTURE = 2,
        CLASSID_IMAGE = 4
    };

    enum LockType : int {
        LOCK_READ = 1,
        LOCK_WRITE = 2,
        LOCK_READWRITE = 3,
        // With a write lock of a primitive: leave the indices out of the upload.
        LOCK_SKIP_INDICES = 4
    };

    // Keeps an object locked for a scope, holding a reference to it.
    class Lock {
    public:
        Lock(ContextObject* object, LockType type);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        lang::Ptr<ContextObject> m_object;
    };

    explicit ContextObject(ClassId classId) : m_classId(classId) {}

    ClassId classId() const { return m_classId; }

    virtual void lock(LockType type);
    virtual void unlock();
    virtual int locked() const;

private:
    ClassId m_classId;
};

}  // namespace gr
