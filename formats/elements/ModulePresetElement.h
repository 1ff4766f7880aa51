#pragma once
// The module preset document: one module of a group, an instrument or an
// output's inserts (an effect, a whole effect chain, an internal modulator,
// an external modulator's table, the playback mode or a script) under a
// V2_Preset element, applied to another module of the same kind by
// XmlPatchLoader::LoadPreset.

#include <cstdint>

class EffectSlot;
class Engine;
class File;
class Path;

enum PresetModuleKind : int32_t {
    PresetInsertEffect = 0,
    PresetSendEffect = 1,
    PresetIntMod = 2,
    PresetModTable = 3,
    PresetPlaybackMode = 4,
    PresetInsertChain = 5,
    PresetSendChain = 6,
    PresetScript = 7,
};

// Addresses from this one on name the output section: 8192 + output.
constexpr int32_t OutputSectionAddress = 8192;

// The effect chain a preset of the kind reads or fills at a place (group
// group, or for a negative group the instrument or, from
// OutputSectionAddress on, that output's inserts), with its slot count; an
// output's slots are listed in outputSlots. Null, count 0, for other kinds
// and for places without such a chain.
EffectSlot** PresetEffectChain(Engine& engine, int32_t address, int32_t group, int32_t kind, int32_t& count,
                               EffectSlot** outputSlots);

// Brings the running objects of a preset's place in line with its records:
// the output section's chains, a group's objects, or an instrument's insert
// and send chains.
void RebuildPresetTarget(Engine& engine, int32_t address, int32_t group);
// Writes the preset text of module index (of the kind) at the address, in
// group group (negative: instrument or output level); answers how many
// module elements it holds (0: nothing to store). Effects go through the
// path mode and base folder; with a copy folder, the impulse file of an
// instrument's or output's convolution is copied there and stored as the
// copy, and a convolution whose file cannot be copied is left out.
int32_t WriteXmlModulePreset(File& file, Engine& engine, int32_t address, int32_t group, int32_t index, int32_t kind,
                             int32_t pathMode, const Path& baseFolder, const Path& copyFolder);
