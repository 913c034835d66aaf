/*
 * Lookup, mutable copying and insertion for the dictionaries; lookup answers a borrowed pointer,
 * or null for a missing key.
 */
#include "Foundation/NSDictionary.h"

#include "objc/Exception.h"

objc::Object* NSDictionary::objectForKey(std::string_view key) const
{
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second.get();
}

RefPtr<NSMutableDictionary> NSDictionary::mutableCopy() const
{
    return NSMutableDictionary::create(m_entries);
}

void NSMutableDictionary::setObject_forKey(RefPtr<objc::Object> object, std::string key)
{
    // A nil object raises NSInvalidArgumentException naming the key, so this method never stores a
    // null entry.
    if (!object)
        NSException::raise("NSInvalidArgumentException", "object cannot be nil (key: " + key + ")");
    // An existing key is overwritten, not duplicated.
    m_entries.insert_or_assign(std::move(key), std::move(object));
}
