#pragma once
// The preferences the engine core reads through the settings store, with
// their defaults and ranges.

#include <cstdint>

// "masterTempo": beats per minute × 1000, 120000 when not set, held to
// 20000..400000.
int32_t GetMasterTempo();
// "midiOutMode": the three switches of the engine's MIDI output (bit 0
// echoes processed events), 3 when not set.
int32_t GetMidiOutMode();
// "previewVolume": the attenuation of sample previews in hundredths of a
// decibel, 0 when not set.
int32_t GetPreviewVolume();
// "multiProcessorSupport" (on when not set) on a machine with at least two
// processors.
bool UsesMultiProcessorRendering();

// The streaming memory settings.
struct DfdPreferences {
    // "dfdEasyMode": the geometry follows from easyModeMemory.
    bool easyMode;
    // "dfdEasyModeMem", held to 12 MB .. 360 MB.
    int32_t easyModeMemory;
    // "dfdChannelSlotSize" (24576..393216) and "dfdNumChannelSlots"
    // (16..4096) of the expert mode.
    int32_t channelSlotSize;
    int32_t channelSlotCount;
};
DfdPreferences GetDfdPreferences();
