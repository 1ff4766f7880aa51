/*
 * Checks how control values travel between the host's calls, the plug-in's control objects and the
 * engine. Most tests build a KitHost, create a process through it, call the kit's functions as a
 * host would and then read the native object, the engine's change bits or the recorded tokens.
 * Control values are signed 32-bit numbers. Control 0 is the kit's bypass, so control 8 stands for
 * parameter 7.
 */
#include "rtas/NativeControl.h"
#include "tests/rtas/KitHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(Controls, ContinuousValuesSpanTheWholeControlRange)
{
    EXPECT_EQ(KitContinuousToControl(0.0), INT32_MIN);
    EXPECT_EQ(KitContinuousToControl(1.0), INT32_MAX);
    // The exact middle of the range is -0.5, which no integer holds; 0 is the neighbour expected
    // here.
    EXPECT_EQ(KitContinuousToControl(0.5), 0);
    EXPECT_EQ(KitContinuousToControl(-3.0), INT32_MIN);
    // NaN compares false with every bound, so a plain clamp would let it through to an integer
    // conversion that C++ leaves undefined.
    EXPECT_EQ(KitContinuousToControl(NAN), INT32_MIN);
    EXPECT_EQ(KitControlToContinuous(INT32_MIN), 0.0);
    EXPECT_EQ(KitControlToContinuous(INT32_MAX), 1.0);
    // One control step is 1 / (2^32 - 1), about 2.3e-10, so the tolerance allows roughly four
    // steps.
    for (double v : {0.1, 0.25, 0.7, 0.999})
        EXPECT_NEAR(KitControlToContinuous(KitContinuousToControl(v)), v, 1e-9);
    EXPECT_EQ(OV::RTAS::NativeRtasProcess::MapControlValue(INT32_MIN, 2.0f, 6.0f), 2.0);
    EXPECT_EQ(OV::RTAS::NativeRtasProcess::MapControlValue(0, 2.0f, 6.0f), 4.0);
}

TEST(Controls, EveryParameterHasAControlAfterTheKitsOwn)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    // One control of the kit's own plus 512 parameters.
    ASSERT_EQ(host.kit.GetControlCount(process), 513);
    KitControlInfo info{};
    ASSERT_EQ(host.kit.GetControlInfo(process, 0, &info), KitNoError);
    EXPECT_STREQ(info.name, "Master Bypass");
    ASSERT_EQ(host.kit.GetControlInfo(process, 8, &info), KitNoError);
    // An unbound parameter: its long name fits, so the short one is shown.
    EXPECT_STREQ(info.name, "#007");
    EXPECT_EQ(info.stepCount, 128);
    EXPECT_EQ(info.defaultValue, 0);
    EXPECT_EQ(info.value, 0);

    int32_t value = 0;
    struct Typed {
        const char* text;
        int32_t value;
    };
    // Typed numbers from 0 to 1 cover 0 to INT32_MAX, not the whole range: 0.5 gives half of 2^31,
    // 1073741824. Trailing text is ignored, and results outside the range stop at its ends. The
    // "x" case follows one that left 429496729 in value, so its 0 must have been written.
    for (Typed typed : {Typed{"0.5", 1073741824}, Typed{"0.25dB", 536870912}, Typed{"1", INT32_MAX},
                        Typed{"2e-1", 429496729}, Typed{"x", 0}, Typed{"-1", 0}, Typed{"0e999", 0},
                        Typed{"1e999", INT32_MAX}, Typed{".5", 1073741824}}) {
        ASSERT_EQ(host.kit.TextToControlValue(process, 8, typed.text, &value), KitNoError);
        EXPECT_EQ(value, typed.value) << typed.text;
    }
    auto* control = dynamic_cast<OV::RTAS::NativeControl*>(KitHost::Native(process)->GetControl(8));
    ASSERT_NE(control, nullptr);
    for (int32_t key : std::initializer_list<int32_t>{'0', '9', '.', 8, 28, 29})
        EXPECT_TRUE(control->IsKeyValid(key)) << key;
    // The keys are stricter than the parser, which takes the exponent in "2e-1" above.
    for (int32_t key : std::initializer_list<int32_t>{'-', ',', 'e', ' '})
        EXPECT_FALSE(control->IsKeyValid(key)) << key;
    EXPECT_TRUE(control->CanEditText());

    char text[32];
    // Display uses the whole range, where 0 is the middle.
    ASSERT_EQ(host.kit.ControlValueToText(process, 8, 0, text, sizeof text), KitNoError);
    EXPECT_STREQ(text, "0.500");
}

TEST(Controls, HostValuesReachTheEngineAndAreConfirmed)
{
    KitHost host;
    KitProcessHandle* process = host.Create();
    Engine* engine = KitHost::EngineOf(process);
    ASSERT_EQ(host.kit.SetControlValue(process, 8, 1073741824), KitNoError);
    EXPECT_NE(engine->hostParameterChanged[0] & (1u << 7), 0u);
    ASSERT_FALSE(host.tokens.empty());
    const KitHost::Token& token = host.tokens.back();
    ASSERT_EQ(token.bytes.size(), 42u);
    EXPECT_EQ(token.Word(4), KitFourCC("CURV"));
    EXPECT_EQ(token.Word(8), KitFourCC("CAVL"));
    EXPECT_EQ(token.Word(12), KitFourCC("DGDN"));
    EXPECT_EQ(token.Word(16), KitFourCC("Ctrl"));
    EXPECT_EQ(token.Word(0), token.Word(20));
    // The length is stored low byte first and counts the whole token: the value's four bytes start
    // at 38 and end at 42.
    EXPECT_EQ(token.bytes[36] | token.bytes[37] << 8, 42);
    EXPECT_EQ(int32_t(token.Word(38)), 1073741824);

    // The kit's own control never reaches the engine.
    size_t tokens = host.tokens.size();
    // Clears the bit left by control 8, so that a bit found below could only come from the bypass.
    engine->hostParameterChanged[0] = 0;
    ASSERT_EQ(host.kit.SetControlValue(process, 0, INT32_MAX), KitNoError);
    EXPECT_EQ(engine->hostParameterChanged[0], 0u);
    EXPECT_EQ(host.tokens.size(), tokens);
    EXPECT_TRUE(KitHost::Native(process)->GetBypass());

    // A value the plug-in sets goes to the host's control as a token.
    KitHost::Native(process)->GetSynth()->WriteHostControl(8, 0.25f);
    // The 0.25 differs from the value set earlier, and a float holds it exactly, so the
    // comparisons need no tolerance.
    EXPECT_EQ(host.tokens.back().Word(4), KitFourCC("SETV"));
    EXPECT_EQ(int32_t(host.tokens.back().Word(38)), KitContinuousToControl(0.25));
    EXPECT_EQ(KitHost::Native(process)->GetControl(8)->GetValue(), KitContinuousToControl(0.25));
}

TEST(Controls, HighlightsMapBetweenHostAndEditor)
{
    // Each colour has its own state and 0 means off whatever the colour, which lets the loop below
    // map every state back.
    EXPECT_EQ(OV::RTAS::HighlightStateFromHost(true, 0), 3);
    EXPECT_EQ(OV::RTAS::HighlightStateFromHost(true, 1), 4);
    EXPECT_EQ(OV::RTAS::HighlightStateFromHost(true, 2), 2);
    EXPECT_EQ(OV::RTAS::HighlightStateFromHost(true, 3), 1);
    EXPECT_EQ(OV::RTAS::HighlightStateFromHost(false, 1), 0);
    for (int16_t colour = 0; colour < 4; ++colour) {
        bool on = false;
        // Starts outside the colours 0 to 3, so a result that was never written fails.
        int16_t back = -1;
        OV::RTAS::HighlightHostFromState(OV::RTAS::HighlightStateFromHost(true, colour), on, back);
        EXPECT_TRUE(on);
        EXPECT_EQ(back, colour);
    }
    // Without an attached editor the host gets back what it set.
    KitHost host;
    OV::RTAS::NativeRtasProcess* native = KitHost::Native(host.Create());
    native->SetControlHighlightInfo(5, true, 1);
    bool on = false;
    int16_t colour = 0;
    native->GetControlHighlightInfo(5, &on, &colour);
    EXPECT_TRUE(on);
    EXPECT_EQ(colour, 1);
}
