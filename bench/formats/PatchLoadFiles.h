// Files the patch-load benchmarks write before they load: native paths and
// short mono 16-bit WAV files whose frames the caller gives.
#pragma once

#include "gp/src/Paths/Path.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

inline Path NativePath(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

// A mono 16-bit WAV file at 44.1 kHz of `frames` frames, frame n being frame(n).
template <typename FrameOf>
void WriteMonoWav(const std::string& path, int frames, FrameOf frame)
{
    std::string bytes(44 + 2 * std::size_t(frames), '\0');
    auto put = [&](int at, uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes[std::size_t(at + i)] = char(value >> (8 * i));
    };
    std::memcpy(bytes.data(), "RIFF", 4);
    put(4, uint32_t(bytes.size() - 8), 4);
    std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, 1, 2);
    put(24, 44100, 4);
    put(28, 88200, 4);
    put(32, 2, 2);
    put(34, 16, 2);
    std::memcpy(bytes.data() + 36, "data", 4);
    put(40, uint32_t(2 * frames), 4);
    for (int n = 0; n < frames; ++n)
        put(44 + 2 * n, uint32_t(uint16_t(frame(n))), 2);
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}
