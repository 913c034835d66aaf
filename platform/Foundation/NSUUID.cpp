/*
 * Generates 16 random bytes with libuuid and stores their upper-case text form, 36 characters plus
 * a terminating null.
 */
#include "Foundation/NSUUID.h"

#include <uuid/uuid.h>

RefPtr<NSUUID> NSUUID::UUID()
{
    uuid_t bytes;
    uuid_generate_random(bytes);
    char text[37];
    uuid_unparse_upper(bytes, text);
    return adoptRef(new NSUUID(text));
}
