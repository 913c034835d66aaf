#pragma once

#include "Foundation/ThreadAssertions.h"
#include "objc/RefPtr.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory_resource>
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

    // The instances listening when it is taken, each kept alive while the caller announces to it,
    // whatever starts or stops listening meanwhile. A few are held in place: there is one on almost
    // every event, and the heap is not worth it.
    class Snapshot {
    public:
        Snapshot()
            : m_instances(instances().begin(), instances().end(), &m_storage)
        {
        }
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

        bool empty() const { return m_instances.empty(); }
        size_t size() const { return m_instances.size(); }
        Module* operator[](size_t index) const { return m_instances[index].get(); }
        Module* back() const { return m_instances.back().get(); }

    private:
        alignas(std::max_align_t) std::array<std::byte, 4 * sizeof(RefPtr<Module>)> m_buffer;
        std::pmr::monotonic_buffer_resource m_storage { m_buffer.data(), m_buffer.size() };
        std::pmr::vector<RefPtr<Module>> m_instances;
    };

    static Snapshot now()
    {
        ASSERT_MAIN_THREAD();
        return {};
    }

private:
    // Never destroyed, as every process-wide registry of the platform.
    static std::vector<Module*>& instances()
    {
        static auto* listening = new std::vector<Module*>;
        return *listening;
    }
};
