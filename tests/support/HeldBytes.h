#pragma once
// What the process's allocator holds now, for tests that show how much a
// piece of code keeps allocated.

#include <cstddef>

// Bytes held by the process's allocator now, as the sanitizer's allocator or
// the C library counts them.
std::size_t HeldBytes();
