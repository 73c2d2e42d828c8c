/*
 * Tests the intrusive reference count that lang::Object carries and lang::Ptr keeps. Each Ptr
 * holding an object adds one to its count(), and dropping a hold subtracts one; the object is
 * deleted when its last holder lets go. Counted records each deletion in an int owned by the test,
 * so a test can assert exactly when a deletion happened. m_next lets one object own another.
 * Copying or assigning an Object carries its value, but the target keeps its own count.
 */
#include <lang/Object.h>
#include <lang/Ptr.h>

#include <gtest/gtest.h>

namespace {

// Counts its deletions into a counter owned by the test.
class Counted : public lang::Object {
public:
    // The counter must outlive the object, because the destructor writes through it.
    explicit Counted(int* deleted, int value = 0) : m_deleted(deleted), m_value(value) {}
    ~Counted() override { ++*m_deleted; }

    int* m_deleted;
    int m_value;
    lang::Ptr<Counted> m_next;
};

class Derived : public Counted {
public:
    using Counted::Counted;
};

TEST(Ptr, CountFollowsOwners) {
    int deleted = 0;
    Counted* object = new Counted(&deleted);
    // A newly created object starts at zero; only Ptr holders count.
    EXPECT_EQ(object->count(), 0);
    {
        lang::Ptr<Counted> first(object);
        EXPECT_EQ(object->count(), 1);
        {
            lang::Ptr<Counted> second = first;
            EXPECT_EQ(object->count(), 2);
            // Moving hands over the hold without touching the count and leaves the source empty.
            lang::Ptr<Counted> moved = std::move(second);
            EXPECT_EQ(object->count(), 2);
            EXPECT_FALSE(second);
        }
        EXPECT_EQ(object->count(), 1);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);

    lang::Ptr<Counted> p = new Counted(&deleted);
    p.reset();
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(p);
}

TEST(Object, CopyAndAssignmentLeaveTheCountAlone) {
    int deleted = 0;
    lang::Ptr<Counted> a = new Counted(&deleted, 1);
    lang::Ptr<Counted> a2 = a;
    lang::Ptr<Counted> b = new Counted(&deleted, 2);

    // The copy is a new object that no Ptr holds, so it starts at zero even though its source
    // counts 2.
    Counted copy(*a);  // a is held twice
    EXPECT_EQ(copy.count(), 0);
    EXPECT_EQ(copy.m_value, 1);

    *b = *a;  // a default assignment would give b the count 2 while one Ptr holds it
    EXPECT_EQ(b->count(), 1);
    EXPECT_EQ(a->count(), 2);
    EXPECT_EQ(b->m_value, 1);

    // b's object goes at once, but a's object lives on until a2, its second holder, lets go,
    // taking deleted from 1 to 2.
    b = nullptr;
    EXPECT_EQ(deleted, 1);
    a = nullptr;
    EXPECT_EQ(deleted, 1);
    a2 = nullptr;
    EXPECT_EQ(deleted, 2);
}

TEST(Ptr, AssigningTheHeldObjectKeepsItAlive) {
    int deleted = 0;
    lang::Ptr<Counted> p = new Counted(&deleted);
    Counted* raw = p.ptr();
    p = raw;
    EXPECT_EQ(deleted, 0);
    p = p;
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(raw->count(), 1);

    // The new object is held before the old one goes, even when the old one
    // is its only owner.
    p->m_next = new Counted(&deleted);
    Counted* next = p->m_next.ptr();
    // Deleting the old object releases m_next, so next survives only because p already holds it:
    // deleted becomes 1 and next's count ends at 1.
    p = p->m_next.ptr();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(p.ptr(), next);
    EXPECT_EQ(next->count(), 1);
}

TEST(Ptr, ComparesAndConverts) {
    int deleted = 0;
    Counted* raw = new Derived(&deleted);
    lang::Ptr<Derived> d(static_cast<Derived*>(raw));
    // Converting Ptr<Derived> to Ptr<Counted> shares the one count, so the object is now held
    // twice.
    lang::Ptr<Counted> base = d;
    lang::Ptr<Counted> other = new Counted(&deleted);
    lang::Ptr<Counted> empty;

    EXPECT_EQ(raw->count(), 2);
    EXPECT_TRUE(base == d);
    EXPECT_TRUE(base == raw);
    EXPECT_TRUE(raw == base);
    EXPECT_TRUE(base != other);
    EXPECT_TRUE(other != raw);
    EXPECT_TRUE(empty == nullptr);
    EXPECT_TRUE(nullptr != base);
    EXPECT_FALSE(empty);
    EXPECT_TRUE(bool(base));
    EXPECT_EQ(&*base, raw);

    // other drops its own object, so deleted becomes 1, and becomes the third holder of the
    // Derived object.
    other = d;
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(raw->count(), 3);
}

TEST(PtrDeathTest, EmptyArrowAborts) {
    lang::Ptr<Counted> empty;
    EXPECT_DEATH((void)empty->m_value, "m_ptr.*operator->.*include/lang/Ptr, line 138");
}

}  // namespace
