#pragma once

#include "Foundation/NSDictionary.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct NSNotification {
    std::string_view name;
    objc::Object* object;
    NSDictionary* userInfo;
};

// The process's announcements: observers are called synchronously, on the
// posting thread, in the order they were added.
class NSNotificationCenter final : public objc::Object {
public:
    using Observer = std::function<void(const NSNotification&)>;

    static NSNotificationCenter& defaultCenter();

    // Answers a token; the observer stays until the token is passed to removeObserver.
    RefPtr<objc::Object> addObserverForName(std::string name, Observer);
    void removeObserver(objc::Object* token);
    void postNotificationName(
        std::string_view name, objc::Object* object = nullptr, NSDictionary* userInfo = nullptr);

private:
    NSNotificationCenter() = default;

    struct Registration {
        std::string name;
        RefPtr<objc::Object> token;
        std::shared_ptr<Observer> observer;
    };
    std::mutex m_lock;
    std::vector<Registration> m_registrations;
};
