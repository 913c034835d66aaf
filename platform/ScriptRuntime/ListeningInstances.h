#pragma once

#include "Foundation/ThreadAssertions.h"
#include "objc/RefPtr.h"

#include <algorithm>
#include <vector>

// The instances of one module class that listen now: how the class-level
// operations, which the app delegate calls, reach them with their news.
// Nothing is kept for an instance that starts listening later. Main thread only.
template <typename Module> class ListeningInstances {
public:
    static void add(Module& module)
    {
        ASSERT_MAIN_THREAD();
        if (std::ranges::find(instances(), &module) == instances().end())
            instances().push_back(&module);
    }
    static void remove(Module& module)
    {
        ASSERT_MAIN_THREAD();
        std::erase(instances(), &module);
    }

    // The listening instances, each kept alive while the caller announces to it.
    static std::vector<RefPtr<Module>> now()
    {
        ASSERT_MAIN_THREAD();
        return { instances().begin(), instances().end() };
    }

private:
    // Never destroyed, as every process-wide registry of the platform.
    static std::vector<Module*>& instances()
    {
        static auto* listening = new std::vector<Module*>;
        return *listening;
    }
};
