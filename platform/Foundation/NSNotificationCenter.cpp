/*
 * Keeps a locked list of name, token and observer registrations. Posting copies the matching
 * observers while holding the lock and calls them after releasing it, so an observer may add or
 * remove registrations, or post again, without deadlocking. An observer removed during a post may
 * still be called once by that post, because the shared_ptr in the snapshot keeps it alive.
 */
#include "Foundation/NSNotificationCenter.h"

namespace {
// An empty object whose only role is a unique address that identifies one registration.
class ObserverToken final : public objc::Object { };
}

NSNotificationCenter& NSNotificationCenter::defaultCenter()
{
    // Allocated once and never destroyed, so a post made while the process exits does not reach a
    // destroyed center.
    static auto& center = *new NSNotificationCenter;
    return center;
}

RefPtr<objc::Object> NSNotificationCenter::addObserverForName(std::string name, Observer observer)
{
    auto token = adoptRef<objc::Object>(new ObserverToken);
    std::scoped_lock locker(m_lock);
    m_registrations.push_back({ std::move(name), token, std::make_shared<Observer>(std::move(observer)) });
    return token;
}

void NSNotificationCenter::removeObserver(objc::Object* token)
{
    std::scoped_lock locker(m_lock);
    // Removes every registration holding this token; an unknown or null token removes nothing.
    std::erase_if(
        m_registrations, [token](const auto& registration) { return registration.token.get() == token; });
}

void NSNotificationCenter::postNotificationName(
    std::string_view name, objc::Object* object, NSDictionary* userInfo)
{
    std::vector<std::shared_ptr<Observer>> observers;
    {
        std::scoped_lock locker(m_lock);
        for (const auto& registration : m_registrations) {
            if (registration.name == name)
                observers.push_back(registration.observer);
        }
    }
    // The notification only borrows name, object and userInfo, which live no longer than the
    // caller's own arguments.
    NSNotification notification { name, object, userInfo };
    for (const auto& observer : observers)
        (*observer)(notification);
}
