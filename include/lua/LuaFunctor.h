#pragma once

#include <cstring>

namespace lua {

// Keeps a parameter out of template argument deduction.
template <class T>
struct NonDeduced {
    using Type = T;
};

// A member function bound to its object, in three machine words: the object
// pointer and the two words of the member pointer (the platform's layout, which
// also carries the this-adjustment and the virtual flag). It travels in a
// bound closure's payload and is called through the class it was made with.
struct LuaFunctor {
    void* object = nullptr;
    void* member[2] = {nullptr, nullptr};

    LuaFunctor() = default;

    // The object is kept as the C* of the member's class (a derived object is
    // converted first), so the dispatcher can turn it back into exactly that.
    template <class C, class M>
    LuaFunctor(typename NonDeduced<C>::Type* obj, M C::*method) : object(obj) {
        static_assert(sizeof(method) <= sizeof(member), "member pointer does not fit");
        std::memcpy(member, &method, sizeof(method));
    }

    template <class Method>
    Method method() const {
        Method m;
        std::memcpy(&m, member, sizeof(m));
        return m;
    }
};

}  // namespace lua
