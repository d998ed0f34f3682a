// Counts every allocation through the global operator new of the program it is
// linked into.
#pragma once

#include <cstdint>

std::uint64_t AllocationCount();
// Those made by the calling thread alone.
std::uint64_t ThisThreadAllocationCount();
