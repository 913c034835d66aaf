#include "objc/Class.h"

#include <map>
#include <mutex>

namespace objc {

// Never destroyed, as the classes themselves are not: a class may be looked
// up by name on another thread while the process exits.
static std::mutex& registryLock()
{
    static auto& lock = *new std::mutex;
    return lock;
}

static std::map<std::string, const Class*, std::less<>>& registry()
{
    static auto& classes = *new std::map<std::string, const Class*, std::less<>>;
    return classes;
}

Class::Class(std::string name, Factory factory, std::vector<std::string_view> selectors)
    : m_name(std::move(name))
    , m_factory(std::move(factory))
    , m_selectors(std::move(selectors))
{
    std::scoped_lock locker(registryLock());
    registry().emplace(m_name, this);
}

const Class* Class::named(std::string_view name)
{
    std::scoped_lock locker(registryLock());
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second;
}

}
