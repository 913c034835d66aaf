#pragma once

#include "objc/Ref.h"

#include <type_traits>
#include <utility>

namespace objc {

// A strong, nullable handle: retains what it holds and releases it when it
// lets go, on every path, exceptions included.
template <typename T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) { }
    RefPtr(T* object)
        : m_ptr(object)
    {
        if (m_ptr)
            m_ptr->ref();
    }
    RefPtr(const RefPtr& other)
        : RefPtr(other.m_ptr)
    {
    }
    RefPtr(RefPtr&& other) noexcept
        : m_ptr(std::exchange(other.m_ptr, nullptr))
    {
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> RefPtr(const Ref<U>& other)
        : RefPtr(other.ptr())
    {
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> RefPtr(Ref<U>&& other)
    noexcept
        : m_ptr(&other.leakRef())
    {
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> RefPtr(const RefPtr<U>& other)
        : RefPtr(other.get())
    {
    }
    template <typename U>
    requires std::is_convertible_v<U*, T*> RefPtr(RefPtr<U>&& other)
    noexcept
        : m_ptr(other.leakRef())
    {
    }
    ~RefPtr()
    {
        if (m_ptr)
            m_ptr->deref();
    }

    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr; }

    // Hands the held reference to the caller, who must release it.
    [[nodiscard]] T* leakRef() { return std::exchange(m_ptr, nullptr); }

    friend bool operator==(const RefPtr& a, const RefPtr& b) { return a.m_ptr == b.m_ptr; }
    friend bool operator==(const RefPtr& a, std::nullptr_t) { return !a.m_ptr; }

private:
    T* m_ptr { nullptr };
};

// A checked cast between classes of the object model (virtual bases rule out static_cast).
template <typename T, typename U> RefPtr<T> dynamicDowncast(const RefPtr<U>& object)
{
    return RefPtr<T>(dynamic_cast<T*>(object.get()));
}

template <typename T, typename U> T* dynamicDowncast(U* object)
{
    return dynamic_cast<T*>(object);
}

}

using objc::dynamicDowncast;
using objc::RefPtr;
