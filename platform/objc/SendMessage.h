#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace objc {

// Sends a message as the device does: a message to nil does nothing and
// answers a zero value. For a step that must run whatever an earlier platform
// call answered, nil included, without testing that answer.
template <typename Receiver, typename Method, typename... Arguments>
auto sendMessage(Receiver* receiver, Method method, Arguments&&... arguments)
{
    using Result = std::invoke_result_t<Method, Receiver*, Arguments...>;
    if (!receiver)
        return Result();
    return std::invoke(method, receiver, std::forward<Arguments>(arguments)...);
}

}

using objc::sendMessage;
