#pragma once
// What the sizing of the voice module heap reads of the rack. The Engine
// answers it from its slots, their instruments and their groups; instrument
// addresses are slot × 128 + program.

#include <cstdint>

class VoiceModuleDemand {
public:
    static constexpr int32_t RackSlots = 64;
    static constexpr int32_t InsertSlots = 8;

    // 0 empty, 1 single-program slot, 2 multi-program bank.
    virtual int32_t GetSlotState(int32_t slot) const = 0;
    virtual int32_t GetSlotVoiceLimit(int32_t slot) const = 0;
    // The slot's list of used program numbers, in list order.
    virtual int32_t GetUsedProgramCount(int32_t slot) const = 0;
    virtual int32_t GetUsedProgram(int32_t slot, int32_t i) const = 0;
    // 0 when no instrument is at the address.
    virtual int32_t GetGroupCount(int32_t address) const = 0;
    // The sum, over the group's occupied module slots, of module size + 16.
    virtual int32_t GetGroupModuleMemory(int32_t address, int32_t group) const = 0;
    // The per-voice memory of the surround panner that the group's insert
    // slot holds, or −1 when the slot holds none or another module.
    virtual int32_t GetInsertPannerMemory(int32_t address, int32_t group, int32_t insertSlot) const = 0;
    // The voice limit of the instrument's voice group 0; 0 when no
    // instrument is at the address.
    virtual int32_t GetInstrumentVoiceLimit(int32_t address) const = 0;
    // The voices the engine's pool holds: no slot plays more at once,
    // whatever its limit says.
    virtual int32_t GetVoicePoolSize() const = 0;

protected:
    ~VoiceModuleDemand() = default;
};
