/*
 * Holds the factories that modules join with and builds one instance of each for a bridge; the map
 * and its mutex are heap objects that are never freed.
 */
#include "ScriptRuntime/ScriptModuleRegistry.h"

#include <cassert>
#include <map>
#include <mutex>
#include <string>

// Never destroyed: a module may join, and a bridge be made, while the program loads or ends.
static std::mutex& registryLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

static std::map<std::string, ScriptModuleRegistry::Factory, std::less<>>& factories()
{
    static auto* modules = new std::map<std::string, ScriptModuleRegistry::Factory, std::less<>>;
    return *modules;
}

bool ScriptModuleRegistry::join(std::string_view name, Factory factory)
{
    std::scoped_lock locker(registryLock());
    // On a duplicate name, emplace keeps the first factory, and without asserts join answers
    // false.
    bool joined = factories().emplace(name, std::move(factory)).second;
    assert(joined && "two modules joined the registry under one name");
    return joined;
}

std::vector<RefPtr<ScriptModule>> ScriptModuleRegistry::createModules()
{
    auto joined = [] {
        std::scoped_lock locker(registryLock());
        // The map is copied under the lock so that the factories run outside it, where one may
        // call join.
        return factories();
    }();
    std::vector<RefPtr<ScriptModule>> modules;
    for (const auto& [name, factory] : joined) {
        modules.push_back(factory());
        assert(modules.back()->name() == name && "a module joins under the name it answers");
    }
    return modules;
}
