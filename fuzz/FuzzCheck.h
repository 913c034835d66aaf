#pragma once

#include <cstdio>
#include <cstdlib>

// Ends the run when a promise of the code under test is broken; libFuzzer
// then keeps the input that broke it, as it does for a crash.
inline void fuzzCheck(bool holds, const char* promise)
{
    if (holds)
        return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}
