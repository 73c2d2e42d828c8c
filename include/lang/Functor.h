#pragma once

#include <type_traits>
#include <utility>

namespace lang {

// Calls a member function without arguments. Works with raw pointers and
// anything else that has operator*.
template <class Method, class T>
decltype(auto) callFunc(Method method, T object) {
    return ((*object).*method)();
}

// Calls a member function with one argument. A by-value parameter receives a
// fresh copy of arg, a reference parameter receives arg itself.
template <class Method, class T, class A>
decltype(auto) callFunc(Method method, T object, A&& arg) {
    return ((*object).*method)(std::forward<A>(arg));
}

// A bound call that can copy itself.
class FuncBase {
public:
    virtual void operator()() = 0;
    virtual FuncBase* clone() const = 0;
    virtual ~FuncBase() = default;
};

// Member call without argument; the object is not owned.
template <class R, class Method, class T>
class Func1 : public FuncBase {
public:
    Func1(Method method, T object) : m_method(method), m_object(object) {}
    void operator()() override { callFunc(m_method, m_object); }
    FuncBase* clone() const override { return new Func1(*this); }

private:
    Method m_method;
    T m_object;
};

// Member call with one argument stored by value; the object is not owned.
template <class R, class Method, class T, class A>
class Func2 : public FuncBase {
public:
    Func2(Method method, T object, const A& arg) : m_method(method), m_object(object), m_arg(arg) {}
    void operator()() override { callFunc(m_method, m_object, m_arg); }
    FuncBase* clone() const override { return new Func2(*this); }

private:
    Method m_method;
    T m_object;
    A m_arg;
};

// Owns exactly one bound call. The argument of the one-argument form is kept
// as the parameter's value type (a string for a const std::string& parameter).
class Functor {
public:
    template <class R, class C, class O>
    Functor(R (C::*method)(), O* object) : m_func(new Func1<R, R (C::*)(), O*>(method, object)) {}
    template <class R, class C, class O>
    Functor(R (C::*method)() const, O* object)
        : m_func(new Func1<R, R (C::*)() const, O*>(method, object)) {}
    template <class R, class C, class O, class P>
    Functor(R (C::*method)(P), O* object, const std::decay_t<P>& arg)
        : m_func(new Func2<R, R (C::*)(P), O*, std::decay_t<P>>(method, object, arg)) {}
    template <class R, class C, class O, class P>
    Functor(R (C::*method)(P) const, O* object, const std::decay_t<P>& arg)
        : m_func(new Func2<R, R (C::*)(P) const, O*, std::decay_t<P>>(method, object, arg)) {}

    Functor(const Functor& other) : m_func(other.m_func->clone()) {}
    Functor& operator=(const Functor& other) {
        if (this != &other) {
            FuncBase* copy = other.m_func->clone();
            delete m_func;
            m_func = copy;
        }
        return *this;
    }
    ~Functor() { delete m_func; }

    void operator()() const { (*m_func)(); }
    const FuncBase& func() const { return *m_func; }

private:
    FuncBase* m_func;
};

}  // namespace lang
