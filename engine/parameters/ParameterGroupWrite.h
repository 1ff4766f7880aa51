#pragma once
// The group half of a parameter write: the groups it reaches, the module of
// each that the id belongs to, the id's case in each, and the rebuild after
// it.

#include <bit>
#include <cstdint>

class EffectSlot;
class Engine;
class ExtMod;
class Group;
class Instrument;
class IntMod;

// What a case of the group half is handed for one group g: the module the
// frame resolved in it (insert slot, internal or external modulator), the
// value word as the caller passed it (tags already in native form), and the
// flags it leaves.
struct GroupWrite {
    Engine* engine = nullptr;
    Instrument* instrument = nullptr;
    int32_t address = 0;
    // g and its index in the instrument.
    Group* group = nullptr;
    int32_t groupIndex = 0;
    // The group the call names; its modules are the pattern of the others'.
    const Group* given = nullptr;
    int32_t id = 0;
    float value = 0.0f;
    int32_t subIndex = 0;
    int32_t thirdIndex = 0;
    EffectSlot* insertSlot = nullptr;
    IntMod* intMod = nullptr;
    ExtMod* extMod = nullptr;
    // Set before the case runs; false when its condition failed, so that g
    // is not rebuilt.
    bool changed = true;
    // The engine's active-modules flag is to be updated once g is rebuilt,
    // so that it tells what g runs after the write.
    bool updateModulesFlag = false;
    // Acted on once after the last group.
    bool* reloadSamples = nullptr;
    bool* recompile = nullptr;

    // The value word read as an integer property: whole, its low 16 bits,
    // its low byte.
    int32_t Int() const { return std::bit_cast<int32_t>(value); }
    int16_t Int16() const { return int16_t(Int()); }
    uint8_t Byte() const { return uint8_t(Int()); }
};

// Writes id into group groupIndex of the instrument (with singleGroup), or
// into every group selected for editing, the given group last so that the
// other groups' modules are matched against it as it was before the call.
// Insert-effect ids reach a group whose slot subIndex holds an effect of the
// given group's class there; modulator ids a group whose slot subIndex is
// active and that holds a modulator like the given group's. The caller
// keeps groupIndex below the group count. Sets recompile for the
// start-criteria ids and where a case asks for it, reloadSamples where a
// case asks for it.
void WriteGroupParameter(Engine& engine, int32_t address, Instrument& instrument, int32_t id, float value,
                         int32_t subIndex, int32_t groupIndex, int32_t thirdIndex, bool singleGroup,
                         bool& reloadSamples, bool& recompile);
