#pragma once
// The host-neutral view of a plug-in: capability questions by name, pin
// descriptions, host-parameter names, values and display texts, and the
// plug-in state as a block of bytes. Host parameter indexes stand for
// themselves (the host-parameter table of other hosts is never switched on).

#include <cstdint>

namespace OV::GP {
class BinaryWriter;
class MemoryBinaryReader;
} // namespace OV::GP

namespace OV::AB {

enum PinFlag : uint32_t {
    PinActive = 0x1,
    PinStereo = 0x2,
};

// Filled by the pin operations; the caller sets the maximum label length
// (at most MaxLabel - 1).
struct PinProperties {
    static constexpr int32_t MaxLabel = 64;
    int32_t maxLabelLength = MaxLabel - 1;
    char label[MaxLabel] = {};
    uint32_t flags = 0;
};

// The properties of one host parameter; the caller sets the label capacity.
struct ParameterProperties {
    static constexpr int32_t MaxText = 128;
    int32_t maxLabelLength = 0;
    char label[MaxText] = {};
    // The unit label shown after the value.
    char secondText[MaxText] = {};
    int32_t kind = 1;
    // 0: the parameter declares no steps.
    int32_t stepCount = 0;
    int32_t index = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float defaultValue = 0.5f;
    // The second and third flag words the host adapter passes on.
    int32_t integerProperty = 0;
    int32_t booleanProperty = 0;
};

class PlugIn {
public:
    PlugIn() = default;
    PlugIn(const PlugIn&) = delete;
    PlugIn& operator=(const PlugIn&) = delete;
    virtual ~PlugIn() = default;

    // Answers 1.
    virtual int32_t Prepare(void* context);
    // 1 can, -1 cannot, 0 does not know.
    virtual int32_t CanDo(const char* text);
    virtual void GetInputProperties(int32_t index, PinProperties& pin);
    virtual void GetOutputProperties(int32_t index, PinProperties& pin);
    virtual int32_t GetValuesPerParameter();
    // "MIDI-Chan. %2d"; capacity includes the terminator.
    virtual void GetMidiChannelName(int32_t channel, char* text, int32_t capacity);
    // 0 with a non-zero flag, else the module's host-parameter count.
    virtual int32_t GetHostParameterCount(int32_t flag);
    virtual void GetParameterProperties(int32_t index, ParameterProperties& properties);
    virtual void GetParameterDisplay(int32_t index, char* text, int32_t capacity);
    virtual int32_t GetParameterDisplayForValue(int32_t index, float value, char* text, int32_t capacity);
    // The number a text starts with, as a normalised value; false (value
    // unchanged) when it starts with none.
    virtual bool ParseParameterText(int32_t index, const char* text, float& value);
    virtual float GetParameter(int32_t index) = 0;
    virtual void SetParameter(int32_t index, float value, int32_t subIndex) = 0;
    virtual void GetParameterName(int32_t index, int32_t capacity, char* text) = 0;
    // The bytes GetState would write; -1 without a state.
    virtual int32_t GetStateSize();
    virtual bool GetState(OV::GP::BinaryWriter& writer);
    virtual bool SetState(OV::GP::MemoryBinaryReader& reader);
    virtual void MapHostIndex(int32_t index, int32_t& parameter, int32_t& subIndex);
    virtual int32_t UnmapHostIndex(int32_t index);
};

// Copies at most capacity - 1 characters and a terminator.
void CopyText(const char* source, char* text, int32_t capacity);

} // namespace OV::AB
