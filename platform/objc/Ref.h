#pragma once

#include "objc/Object.h"

#include <type_traits>
#include <utility>

namespace objc {

// A strong handle that is never null: what a `create()` answers, so callers
// need no check. Retains what it holds and releases it when it lets go.
template <typename T> class Ref {
public:
    Ref(T& object)
        : m_ptr(&object)
    {
        m_ptr->ref();
    }
    Ref(const Ref& other)
        : Ref(*other.m_ptr)
    {
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
        : Ref(other.get())
    {
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> Ref(Ref<U>&& other)
    noexcept
        : m_ptr(&other.leakRef())
    {
    }
    Ref(Ref&& other) noexcept
        : m_ptr(&other.leakRef())
    {
    }
    ~Ref()
    {
        if (m_ptr)
            m_ptr->deref();
    }

    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    T& get() const { return *m_ptr; }
    T* ptr() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    operator T&() const { return *m_ptr; }

    // Hands the held reference to the caller; only a moved-from Ref is left.
    [[nodiscard]] T& leakRef() { return *std::exchange(m_ptr, nullptr); }

private:
    template <typename U> friend Ref<U> adoptRef(U*);
    struct Adopt { };
    Ref(T* object, Adopt)
        : m_ptr(object)
    {
    }

    T* m_ptr;
};

// Takes over the reference that a new object starts with.
template <typename T> Ref<T> adoptRef(T* object)
{
    return Ref<T>(object, typename Ref<T>::Adopt {});
}

}

using objc::adoptRef;
using objc::Ref;
