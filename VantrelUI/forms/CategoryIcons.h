#pragma once
// The 58 category icons, which are also the content libraries' icons: the
// instrument header shows an instrument's category by one, the browser's
// information box a library's patch.

#include <cstdint>

constexpr int32_t CategoryIconCount = 58;

// The picture of a category icon index 0..57; 0 (no picture) outside.
int32_t CategoryIconPicture(int32_t index);
