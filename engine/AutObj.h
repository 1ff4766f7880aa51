#pragma once
// An automation object: binds a MIDI controller or a host parameter to one
// parameter of one object of the multi (a rack slot, an instrument, a group
// or one of their modules). Held back to back in record arrays of the rack
// slot, the instrument and the group.

#include <cstdint>

class EngineServices;

enum AutObjAddressMode : uint8_t {
    AutObjAddressUnknown = 0,
    AutObjAddressMidiController = 1,
    AutObjAddressHostParameter = 2,
};

// Host parameter numbers end below this; shifted numbers that reach it are
// held there.
constexpr int32_t HostParameterLimit = 512;

class AutObj {
public:
    AutObj() {}

    bool touched = false;
    uint8_t adressMode = AutObjAddressUnknown;
    bool softTakeOver = false;
    bool programSendFXIsInInsertChain = false;
    // MIDI controller number (0..127) or host parameter number.
    uint16_t adress = 0;
    int32_t parTag = 0;
    int32_t instrumentAddress = -1;
    int32_t groupIdx = -1;
    int32_t objIdx = -1;
    EngineServices* engine = nullptr;
    float rangeFrom = 0.0f;
    float rangeTo = 1.0f;
    float currentValue = 0.0f;
    uint8_t takeOverState;
    uint16_t version;

    bool IsHostParameter() const { return adressMode == AutObjAddressHostParameter; }
    // Takes a controller or host value (0..1) as the binding's current
    // normalised value.
    void SetValue(float value) { currentValue = value; }
    // A value of 0 or more becomes the current value; a negative one keeps
    // the value known (reading the target's value belongs to the engine
    // parameters). Soft take-over starts again either way.
    void SetCurrentValue(float value)
    {
        if (value >= 0.0f)
            currentValue = value;
        takeOverState = 0;
    }
    // The number plus d taken as an unsigned 16-bit value, held at the limit.
    void ShiftHostParameter(int32_t d)
    {
        uint16_t shifted = uint16_t(adress + d);
        adress = shifted < HostParameterLimit ? shifted : uint16_t(HostParameterLimit);
    }
};
