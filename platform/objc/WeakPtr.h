#pragma once

#include "objc/RefPtr.h"

#include <mutex>

namespace objc {

// The block that outlives its object so that weak references can learn the
// object is gone. It is cleared when the object starts to die; a load either
// retains the object or answers nil, never a dying object.
class WeakReference {
public:
    explicit WeakReference(const Object* target)
        : m_target(target)
    {
    }

    void ref() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void deref()
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    RefPtr<Object> load();
    void clear();

private:
    std::atomic<uint32_t> m_refCount { 1 };
    std::mutex m_lock;
    const Object* m_target;
};

// A zeroing weak reference: does not keep its object alive and answers nil
// once the object has been destroyed.
template <typename T> class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(T* object) { *this = object; }
    WeakPtr(const WeakPtr& other) { *this = other; }
    ~WeakPtr() { reset(); }

    WeakPtr& operator=(T* object)
    {
        reset();
        if (object) {
            m_block = &object->weakReference();
            m_block->ref();
        }
        return *this;
    }
    WeakPtr& operator=(const WeakPtr& other)
    {
        if (this != &other) {
            reset();
            if ((m_block = other.m_block))
                m_block->ref();
        }
        return *this;
    }

    RefPtr<T> get() const
    {
        if (!m_block)
            return nullptr;
        auto object = m_block->load();
        return dynamicDowncast<T>(object);
    }

private:
    void reset()
    {
        if (m_block)
            std::exchange(m_block, nullptr)->deref();
    }

    WeakReference* m_block { nullptr };
};

}

using objc::WeakPtr;
