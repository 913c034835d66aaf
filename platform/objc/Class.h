#pragma once

#include "objc/RefPtr.h"
#include "objc/Selector.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace objc {

// A class of the object model, known by name at run time. It can make an
// instance of itself, and it knows which optional protocol methods its
// instances answer: that list is worked out from the methods the class
// declares (see OBJC_OPTIONAL_METHOD), so it cannot drift from them.
class Class {
public:
    using Factory = std::function<RefPtr<Object>()>;

    Class(std::string name, Factory, std::vector<std::string_view> selectors);

    const std::string& name() const { return m_name; }
    bool instancesRespondToSelector(std::string_view selector) const
    {
        return std::ranges::find(m_selectors, selector) != m_selectors.end();
    }
    // A new instance made with the class's plain initialiser; nil when it has none.
    RefPtr<Object> createInstance() const { return m_factory ? m_factory() : nullptr; }

    static const Class* named(std::string_view name);

private:
    std::string m_name;
    Factory m_factory;
    std::vector<std::string_view> m_selectors;
};

// Defines and registers the class T under `name`. Each protocol P that T
// adopts contributes the optional methods T declares, through
// P::collectAnsweredSelectors<T>(list).
template <typename T, typename... Protocols> const Class& registerClass(std::string_view name)
{
    Class::Factory factory;
    if constexpr (std::is_default_constructible_v<T>)
        factory = [] { return RefPtr<Object>(adoptRef(new T)); };
    std::vector<std::string_view> selectors;
    (Protocols::template collectAnsweredSelectors<T>(selectors), ...);
    return *new Class(std::string(name), std::move(factory), std::move(selectors));
}

}

// Inside a protocol's collectAnsweredSelectors<T>, defined after the
// protocol's OBJC_SELECTOR declarations: T answers the method's selector when
// T (or a class between T and the protocol) declares `method` itself.
#define OBJC_OPTIONAL_METHOD(Protocol, method)                                                               \
    if constexpr (!std::is_same_v<decltype(&T::method), decltype(&Protocol::method)>)                        \
    selectors.push_back(objc::selector<&Protocol::method>)

// In a class body: the class object and the instance's link to it.
#define OBJC_CLASS(ClassName)                                                                                \
public:                                                                                                      \
    static const objc::Class& staticClass();                                                                 \
    const objc::Class& isa() const override                                                                  \
    {                                                                                                        \
        return staticClass();                                                                                \
    }

// In the class's source file: registers the class when the program is loaded,
// as the target's runtime registers the classes of an image.
#define OBJC_DEFINE_CLASS(ClassName, ...)                                                                    \
    const objc::Class& ClassName::staticClass()                                                              \
    {                                                                                                        \
        static const objc::Class& theClass                                                                   \
            = objc::registerClass<ClassName __VA_OPT__(, ) __VA_ARGS__>(#ClassName);                         \
        return theClass;                                                                                     \
    }                                                                                                        \
    [[maybe_unused]] static const objc::Class& s_##ClassName##Registration = ClassName::staticClass();
