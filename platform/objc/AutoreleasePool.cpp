/*
 * Implements per-thread autorelease pools as one flat list of objects plus a nesting depth. A push
 * token is the list's length at push time, and pop releases objects back down to that length.
 */
#include "objc/AutoreleasePool.h"

#include "objc/Exception.h"

#include <vector>

namespace objc {

struct PoolStack {
    std::vector<Object*> objects;
    size_t depth { 0 };

    // Objects still listed when the thread ends are released then.
    ~PoolStack()
    {
        for (auto* object : objects)
            object->deref();
    }
};

static thread_local PoolStack t_pools;

AutoreleasePoolToken autoreleasePoolPush()
{
    ++t_pools.depth;
    return t_pools.objects.size();
}

void autoreleasePoolPop(AutoreleasePoolToken token)
{
    // Raises if no pool is open or if the token lies past the list's end, as when an outer pool
    // was popped before this one.
    if (!t_pools.depth || token > t_pools.objects.size())
        NSException::raise("NSInternalInconsistencyException", "autorelease pool popped out of order");
    --t_pools.depth;
    // Releasing may autorelease more objects; they belong to this pool too.
    while (t_pools.objects.size() > token) {
        auto* object = t_pools.objects.back();
        t_pools.objects.pop_back();
        object->deref();
    }
}

Object* autorelease(RefPtr<Object> object)
{
    if (!t_pools.depth)
        NSException::raise("NSInternalInconsistencyException", "autorelease called with no pool in place");
    auto* raw = object.leakRef();
    if (raw)
        t_pools.objects.push_back(raw);
    return raw;
}

}
