/*
 * Checks the answers the plug-in base class gives when a subclass supplies only parameter access
 * and names, then the fixed description record. Text results go into buffers whose limits are
 * passed in, so several cases look at where a text is cut.
 */
#include "ab/src/PlugIn.h"
#include "ab/src/PlugInDescription.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace OV::AB;

namespace {

class BasePlugIn final : public PlugIn {
public:
    // The constant lets the display test tell a stored value, shown as 0.250, from one passed in,
    // shown as 0.125.
    float GetParameter(int32_t) override { return 0.25f; }
    void SetParameter(int32_t, float, int32_t) override {}
    void GetParameterName(int32_t index, int32_t capacity, char* text) override
    {
        CopyText(("name " + std::to_string(index)).c_str(), text, capacity);
    }
};

} // namespace

TEST(PlugInBase, Answers)
{
    BasePlugIn plugIn;
    EXPECT_EQ(plugIn.CanDo("sendVstTimeInfo"), 1);
    EXPECT_EQ(plugIn.CanDo("noRealTime"), -1);
    EXPECT_EQ(plugIn.CanDo("midiProgramNames"), 0);
    EXPECT_EQ(plugIn.CanDo("SendVstEvents"), 0);
    EXPECT_EQ(plugIn.GetHostParameterCount(0), 512);
    EXPECT_EQ(plugIn.GetHostParameterCount(1), 0);
    EXPECT_EQ(plugIn.GetValuesPerParameter(), 1);

    char text[32];
    plugIn.GetMidiChannelName(3, text, sizeof text);
    EXPECT_STREQ(text, "MIDI-Chan.  3");
    plugIn.GetParameterDisplay(4, text, sizeof text);
    EXPECT_STREQ(text, "0.250");
    plugIn.GetParameterDisplayForValue(4, 0.125f, text, sizeof text);
    EXPECT_STREQ(text, "0.125");

    PinProperties pin;
    pin.maxLabelLength = 5;
    // The fill leaves no zero byte behind, so the terminator found later must have been written by
    // the call.
    std::memset(pin.label, 'x', sizeof pin.label);
    plugIn.GetInputProperties(0, pin);
    EXPECT_STREQ(pin.label, "Vantr");
    EXPECT_EQ(pin.label[6], '\0');
    EXPECT_EQ(pin.flags, PinActive | PinStereo);

    ParameterProperties properties;
    properties.maxLabelLength = 5;
    plugIn.GetParameterProperties(7, properties);
    // Under the limit of 5, "name 7" comes back as "name", while the pin label above keeps five
    // characters.
    EXPECT_STREQ(properties.label, "name");
    EXPECT_EQ(properties.index, 7);
    EXPECT_EQ(properties.defaultValue, 0.5f);

    // Starting at -1 makes a call that writes nothing fail the checks.
    int32_t parameter = -1;
    int32_t subIndex = -1;
    plugIn.MapHostIndex(9, parameter, subIndex);
    EXPECT_EQ(parameter, 9);
    EXPECT_EQ(subIndex, 0);
    EXPECT_EQ(plugIn.UnmapHostIndex(9), 9);
}

TEST(PlugInBase, ParsesTheLeadingNumberOfATextAsANormalisedValue)
{
    BasePlugIn plugIn;
    struct Case {
        const char* text;
        bool parsed;
        float value;
    };
    // A failed parse leaves the value as it was (-1 here).
    for (Case c : {Case{"abc", false, -1.0f}, Case{" 0.75 dB", true, 0.75f}, Case{"2.5e-1", true, 0.25f},
                   Case{"nan", false, -1.0f}, Case{"inf", false, -1.0f}, Case{"1e99", false, -1.0f},
                   Case{"0x10", true, 0.0f}, Case{"", false, -1.0f}}) {
        // Set afresh for each case, so a failed parse can't inherit the previous result. "0x10"
        // succeeds with 0 because reading stops at the x, while 1e99 is beyond a float's range and
        // is refused.
        float value = -1.0f;
        EXPECT_EQ(plugIn.ParseParameterText(0, c.text, value), c.parsed) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(PlugInDescription, IdentifiesThePlugIn)
{
    const PlugInDescription& description = GetPlugInDescription();
    EXPECT_EQ(description.recordVersion, 0x102u);
    EXPECT_STREQ(description.name, "Vantrel2");
    EXPECT_EQ(description.parameterCount, 512);
    EXPECT_EQ(GetHostAutomationSlotCount(), 512);
    EXPECT_EQ(description.category, 0x800);
    // Compares the bytes as they lie in memory, so the result depends on byte order.
    EXPECT_EQ(std::memcmp(&description.plugInId, "2SvO", 4), 0);
    uint32_t first = 0;
    // Copying the first four bytes avoids reading classId through a pointer of another type.
    std::memcpy(&first, description.classId, 4);
    EXPECT_EQ(GetPlugInSignature(), first);
}
