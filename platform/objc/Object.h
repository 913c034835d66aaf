#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace objc {

class Class;
class WeakReference;

// The root of every platform object. Reference counted like the target's
// objects: a new object starts with one reference, owned by whoever made it
// (see adoptRef), and is destroyed when the last reference is released.
// Classes that adopt protocols inherit it virtually, so a protocol pointer
// and a class pointer share one count.
//
// An object that lives as long as the process keeps the reference it started
// with for ever and is never destroyed, so nothing it owns is torn down while
// other threads may still reach it at exit. One that always exists is made on
// first use, `static auto& object = *new T;`, and its accessor answers T&;
// one made on request (the application, the configured library) is held in
// a file's `static T*`, and its accessor answers nil until then.
class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    void ref() const;
    void deref() const;
    uint32_t retainCount() const { return m_refCount.load(std::memory_order_acquire); }

    virtual const Class& isa() const;
    bool respondsToSelector(std::string_view selector) const;

    // The shared block through which zeroing weak references find this object.
    WeakReference& weakReference() const;

    // How many platform objects are alive in the process; tests use it to
    // prove that a path gave up every reference it took.
    static size_t liveCountForTesting();

protected:
    Object();
    virtual ~Object();

private:
    friend class WeakReference;
    bool tryRef() const;

    mutable std::atomic<uint32_t> m_refCount { 1 };
    mutable std::atomic<WeakReference*> m_weakReference { nullptr };
};

}
