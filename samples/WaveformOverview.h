#pragma once
// A sample's waveform overview: its entries (per 128-frame block and channel
// a minimum and a maximum) and whether they were loaded with the sample.

#include "gp/src/Common/RecordArray.h"

#include <cstdint>

struct WaveformOverview {
    // Empties the overview.
    void Clear()
    {
        entries.Clear();
        loaded = false;
    }

    RecordArray<uint32_t> entries;
    bool loaded = false;
};
