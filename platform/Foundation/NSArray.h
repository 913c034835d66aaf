/*
 * Holds a fixed list of reference-counted objects: create takes the vector by value and moves it
 * in, and the list is only read afterwards, through objects or count.
 */
#pragma once

#include "objc/Object.h"
#include "objc/RefPtr.h"

#include <vector>

// An immutable ordered list of objects.
class NSArray final : public objc::Object {
public:
    static Ref<NSArray> create(std::vector<RefPtr<objc::Object>> objects)
    {
        return adoptRef(new NSArray(std::move(objects)));
    }

    const std::vector<RefPtr<objc::Object>>& objects() const { return m_objects; }
    size_t count() const { return m_objects.size(); }

private:
    explicit NSArray(std::vector<RefPtr<objc::Object>> objects)
        : m_objects(std::move(objects))
    {
    }
    std::vector<RefPtr<objc::Object>> m_objects;
};
