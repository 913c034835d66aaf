#pragma once

#include "objc/Object.h"

#include <functional>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace objc {

// The selector of an optional protocol method, known by the method's member
// pointer: objc::selector<&Protocol::method>. Each is declared once, beside
// its protocol, with OBJC_SELECTOR; naming a method that has none does not
// compile, so a caller cannot misspell a selector.
template <auto Method> struct SelectorOf;
template <auto Method> inline constexpr std::string_view selector = SelectorOf<Method>::name;

// Whether `object` answers the optional method; nil answers no.
template <auto Method> bool answers(const Object* object)
{
    return object && object->respondsToSelector(selector<Method>);
}

// Sends the optional method to `object` when it answers it. For a method
// with a result: that result, or nothing when it was not sent; for one
// without: whether it was sent.
template <auto Method, typename T, typename... Args> auto sendIfAnswered(T* object, Args&&... args)
{
    using Result = std::invoke_result_t<decltype(Method), T*, Args...>;
    bool answered = answers<Method>(object);
    if constexpr (std::is_void_v<Result>) {
        if (answered)
            std::invoke(Method, object, std::forward<Args>(args)...);
        return answered;
    } else {
        return answered ? std::optional<Result>(std::invoke(Method, object, std::forward<Args>(args)...))
                        : std::nullopt;
    }
}

}

// Declares the selector of Protocol::method, at namespace scope after the protocol.
#define OBJC_SELECTOR(Protocol, method, selectorName)                                                        \
    template <> struct objc::SelectorOf<&Protocol::method> {                                                 \
        static constexpr std::string_view name = selectorName;                                               \
    }
