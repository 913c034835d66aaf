#pragma once

#include <cstdint>

// Heap allocations made so far by the whole program, counted by the
// program's own global operator new. Linking this file's source into a
// program replaces the operators for all of it.
uint64_t heapAllocationCount();
