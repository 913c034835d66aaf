#pragma once

#include "objc/RefPtr.h"

namespace objc {

// The thread's stack of autorelease pools. Push answers a token; pop releases
// every object autoreleased since the matching push.
using AutoreleasePoolToken = size_t;

AutoreleasePoolToken autoreleasePoolPush();
void autoreleasePoolPop(AutoreleasePoolToken);

// Hands one reference to the innermost pool and answers the object, which
// stays alive at least until that pool is popped.
Object* autorelease(RefPtr<Object>);

}
