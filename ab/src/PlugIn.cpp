/*
 * Supplies the defaults a concrete plug-in inherits. Capability answers come from a fixed table,
 * pin and count answers from the constant description record. Parameter texts are built from the
 * virtual GetParameter, GetParameterName and GetParameterProperties, so an override of the last
 * one moves the range for display and parsing together. No state is kept here, and the host index
 * mapping is the identity.
 */
#include "ab/src/PlugIn.h"

#include "ab/src/PlugInDescription.h"
#include "gp/src/Text/ClassicLocale.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

namespace OV::AB {

namespace {

struct CapabilityAnswer {
    std::string_view text;
    int32_t answer;
};

constexpr CapabilityAnswer BaseCapabilities[] = {
    {"sendVstEvents", 1},      {"sendVstMidiEvent", 1},    {"sendVstTimeInfo", 1},
    {"receiveVstEvents", 1},   {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1},
    {"offline", -1},           {"noRealTime", -1},         {"midiProgramNames", 0},
    {"conformsToWindowRules", 1},
};

} // namespace

void CopyText(const char* source, char* text, int32_t capacity)
{
    if (text == nullptr || capacity <= 0)
        return;
    // One byte is held back for the terminator: capacity 4 turns "Input" into "Inp". A null source
    // gives n = 0 and so an empty text.
    size_t n = source != nullptr ? std::min(std::strlen(source), size_t(capacity - 1)) : 0;
    // memmove, unlike memcpy, allows source and text to overlap.
    if (n != 0)
        std::memmove(text, source, n);
    text[n] = '\0';
}

int32_t PlugIn::Prepare(void*) { return 1; }

int32_t PlugIn::CanDo(const char* text)
{
    if (text == nullptr)
        return 0;
    // The comparison is by content, exact and case-sensitive. An unlisted text gets the same 0 as
    // an entry listed with 0.
    for (const CapabilityAnswer& entry : BaseCapabilities)
        if (entry.text == text)
            return entry.answer;
    return 0;
}

void PlugIn::GetInputProperties(int32_t, PinProperties& pin)
{
    pin.flags = PinActive | PinStereo;
    // The length stops at 63 of the 64 label bytes, so the last zero set below stays as the
    // terminator; strncpy adds none when the name fills the length. A negative length becomes 0
    // and leaves the label empty.
    int32_t length = std::clamp(pin.maxLabelLength, 0, PinProperties::MaxLabel - 1);
    // The name, cut to the length or padded with zeros up to it.
    std::memset(pin.label, 0, sizeof pin.label);
    std::strncpy(pin.label, GetPlugInDescription().name, size_t(length));
}

// The call is virtual, so overriding the input pins changes the output pins too unless both are
// overridden.
void PlugIn::GetOutputProperties(int32_t index, PinProperties& pin) { GetInputProperties(index, pin); }

int32_t PlugIn::GetValuesPerParameter() { return GetPlugInDescription().thirdCount; }

void PlugIn::GetMidiChannelName(int32_t channel, char* text, int32_t capacity)
{
    if (text != nullptr && capacity > 0)
        std::snprintf(text, size_t(capacity), "MIDI-Chan. %2d", int(channel));
}

int32_t PlugIn::GetHostParameterCount(int32_t flag)
{
    return flag != 0 ? 0 : GetPlugInDescription().parameterCount;
}

void PlugIn::GetParameterProperties(int32_t index, ParameterProperties& properties)
{
    // The capacity is the caller's input and must be saved, because the reset below sets it to 0.
    // Capacity 0 skips the name and fills in just the range and the other defaults, which is how
    // the two text conversions below use this method.
    int32_t capacity = properties.maxLabelLength;
    properties = ParameterProperties();
    properties.maxLabelLength = capacity;
    if (capacity > 0)
        GetParameterName(index, std::min(capacity, ParameterProperties::MaxText), properties.label);
    properties.index = index;
}

void PlugIn::GetParameterDisplay(int32_t index, char* text, int32_t capacity)
{
    if (text == nullptr || capacity <= 0)
        return;
    // snprintf takes its decimal separator from the C locale, so this object has to live until the
    // text is written.
    OV::GP::ScopedClassicLocale classic;
    std::snprintf(text, size_t(capacity), "%1.3f", double(GetParameter(index)));
}

int32_t PlugIn::GetParameterDisplayForValue(int32_t index, float value, char* text, int32_t capacity)
{
    ParameterProperties properties;
    GetParameterProperties(index, properties);
    if (text != nullptr && capacity > 0) {
        OV::GP::ScopedClassicLocale classic;
        // Maps the normalised value linearly onto the range: with -12 to 12, value 0.75 gives -12
        // + 24 * 0.75 = 6, shown as "6.000".
        std::snprintf(text, size_t(capacity), "%1.3f",
                      double(properties.minimum + (properties.maximum - properties.minimum) * value));
    }
    return 0;
}

bool PlugIn::ParseParameterText(int32_t index, const char* text, float& value)
{
    if (text == nullptr)
        return false;
    // Stream extraction in the classic locale: a decimal number after
    // blanks, nothing of the C library's further forms (no "nan", "inf" or
    // hexadecimal), and one out of a float's range fails.
    std::istringstream stream{std::string(text)};
    stream.imbue(std::locale::classic());
    float number = 0.0f;
    if (!(stream >> number))
        return false;
    ParameterProperties properties;
    GetParameterProperties(index, properties);
    // The inverse of GetParameterDisplayForValue: with a range of -12 to 12, "6 dB" is read as 6
    // and gives 18 / 24 = 0.75. The result is not limited to 0 to 1.
    value = (number - properties.minimum) / (properties.maximum - properties.minimum);
    return true;
}

int32_t PlugIn::GetStateSize() { return -1; }

bool PlugIn::GetState(OV::GP::BinaryWriter&) { return false; }

bool PlugIn::SetState(OV::GP::MemoryBinaryReader&) { return false; }

// UnmapHostIndex must stay the inverse of this, so override both together.
void PlugIn::MapHostIndex(int32_t index, int32_t& parameter, int32_t& subIndex)
{
    parameter = index;
    subIndex = 0;
}

int32_t PlugIn::UnmapHostIndex(int32_t index) { return index; }

} // namespace OV::AB
