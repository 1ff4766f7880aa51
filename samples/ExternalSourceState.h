#pragma once
// The running state of one external-modulation slot of a group. The
// modulation code fills it when it rebuilds the group's running objects;
// the group only constructs the 32 records and destroys them with itself.

#include <cstdint>
#include <memory>

struct ExternalSourceState {
    static constexpr int TablePointCount = 128;

    // The record's own copy of its slot's modulation table; none when the
    // slot uses no table.
    std::unique_ptr<float[]> tableCopy;
    // The source's value: set when a note starts or is released (key,
    // velocity, release velocity, release trigger counter) and when a
    // controller event reaches the group; updated marks a new value.
    float value = 0.0f;
    uint8_t updated = 0;
};
