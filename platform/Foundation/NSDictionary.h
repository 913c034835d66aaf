/*
 * Declares an immutable dictionary and its mutable subclass over a sorted map whose std::less<>
 * comparator lets string_view keys be looked up without building a std::string. copy and
 * mutableCopy copy the map itself, so the new table shares its objects with the old one but not
 * any later insertions or replacements.
 */
#pragma once

#include "objc/Object.h"
#include "objc/RefPtr.h"

#include <map>
#include <string>

// A dictionary from text keys to objects. Copies are shallow: the entries'
// objects are shared, the table is not.
class NSDictionary : public objc::Object {
public:
    using Entries = std::map<std::string, RefPtr<objc::Object>, std::less<>>;

    static Ref<NSDictionary> create(Entries entries = {})
    {
        return adoptRef(new NSDictionary(std::move(entries)));
    }

    objc::Object* objectForKey(std::string_view key) const;
    // Null both when the key is absent and when its object is not a T, so a caller cannot tell the
    // two cases apart.
    template <typename T> T* objectForKey(std::string_view key) const
    {
        return dynamic_cast<T*>(objectForKey(key));
    }

    const Entries& entries() const { return m_entries; }
    size_t count() const { return m_entries.size(); }

    RefPtr<NSDictionary> copy() const { return create(m_entries); }
    RefPtr<class NSMutableDictionary> mutableCopy() const;

protected:
    explicit NSDictionary(Entries entries)
        : m_entries(std::move(entries))
    {
    }
    Entries m_entries;
};

class NSMutableDictionary final : public NSDictionary {
public:
    static Ref<NSMutableDictionary> create(Entries entries = {})
    {
        return adoptRef(new NSMutableDictionary(std::move(entries)));
    }

    void setObject_forKey(RefPtr<objc::Object> object, std::string key);

private:
    using NSDictionary::NSDictionary;
};
