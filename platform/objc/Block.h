#pragma once

#include "objc/RefPtr.h"

#include <functional>

namespace objc {

template <typename Signature> class Block;

// A callable object, counted like every other object, so that a completion
// handler keeps its identity while it is passed along: whoever holds on to
// it retains it, whoever only forwards it passes the pointer on.
template <typename R, typename... Args> class Block<R(Args...)> final : public Object {
public:
    static Ref<Block> create(std::function<R(Args...)> function)
    {
        return adoptRef(new Block(std::move(function)));
    }

    R call(Args... args) const { return m_function(std::forward<Args>(args)...); }

private:
    explicit Block(std::function<R(Args...)> function)
        : m_function(std::move(function))
    {
    }
    std::function<R(Args...)> m_function;
};

}
