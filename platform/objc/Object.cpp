/*
 * Implements the root object's atomic reference count, a process-wide live-object count, the root
 * class, and the lazily created weak-reference block that WeakPtr uses. Destruction clears that
 * block, so later weak loads answer nil.
 */
#include "objc/Object.h"

#include "objc/Class.h"
#include "objc/WeakPtr.h"

namespace objc {

static std::atomic<size_t> s_liveCount { 0 };

Object::Object()
{
    s_liveCount.fetch_add(1, std::memory_order_relaxed);
}

Object::~Object()
{
    if (auto* block = m_weakReference.load(std::memory_order_acquire)) {
        block->clear();
        block->deref();
    }
    s_liveCount.fetch_sub(1, std::memory_order_relaxed);
}

size_t Object::liveCountForTesting()
{
    return s_liveCount.load(std::memory_order_relaxed);
}

void Object::ref() const
{
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void Object::deref() const
{
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Increments only from a nonzero count, so a weak load cannot revive an object whose last
// reference is being dropped. A failed exchange reloads count and the loop retries.
bool Object::tryRef() const
{
    auto count = m_refCount.load(std::memory_order_relaxed);
    while (count) {
        if (m_refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

const Class& Object::isa() const
{
    static const Class& rootClass = registerClass<Object>("NSObject");
    return rootClass;
}

bool Object::respondsToSelector(std::string_view selector) const
{
    return isa().instancesRespondToSelector(selector);
}

WeakReference& Object::weakReference() const
{
    if (auto* block = m_weakReference.load(std::memory_order_acquire))
        return *block;
    auto* fresh = new WeakReference(this);
    WeakReference* expected = nullptr;
    // If two threads race here, the loser releases its own block and both get the one that was
    // installed.
    if (m_weakReference.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel))
        return *fresh;
    fresh->deref();
    return *expected;
}

RefPtr<Object> WeakReference::load()
{
    std::scoped_lock locker(m_lock);
    if (!m_target || !m_target->tryRef())
        return nullptr;
    return adoptRef(const_cast<Object*>(m_target));
}

void WeakReference::clear()
{
    std::scoped_lock locker(m_lock);
    m_target = nullptr;
}

}
