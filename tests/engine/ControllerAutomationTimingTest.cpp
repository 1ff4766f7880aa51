// A MIDI controller bound to a parameter that a voice reads when it starts,
// followed in the same chunk by a note: the note starts with the value the
// controller set, as a note in the next chunk would.
#include "engine/model/AutObj.h"
#include "tests/engine/SoundingEngine.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

constexpr int32_t Controller = 20;
constexpr int32_t ControllerValue = 40;
constexpr int32_t NoteFrame = 16;
constexpr int32_t Frames = 1024;

float GroupVolume(float position)
{
    return float(ConvertParameterValue(138, ValueForm::Normalized, ValueForm::Native, position, nullptr));
}

// A rig playing a constant stereo sample on every key, warmed by one block
// so that its thread is the audio thread.
void Prepare(SoundingEngine& rig)
{
    rig.AddZone(rig.LoadSample(2, 8 * Frames, [](int32_t, int32_t) { return 0.5f; }), 0, 127, 60);
    rig.Play({}, 64);
}

TEST(ControllerAutomationTiming, ANoteLaterInTheChunkStartsWithTheControllersGroupVolume)
{
    // The same note with the group at unity: the level every frame of the
    // automated render is compared against.
    SoundingEngine unity;
    Prepare(unity);
    const StereoOut reference = unity.Play({NoteOn(NoteFrame, 60)}, Frames);

    SoundingEngine rig;
    Prepare(rig);
    rig.engine->AddAutomationObject(0, 0, -1, false, 138, AutObjAddressMidiController, Controller);
    const StereoOut out =
        rig.Play({{0, 0xB0, uint8_t(Controller), uint8_t(ControllerValue)}, NoteOn(NoteFrame, 60)}, Frames);

    const float gain = GroupVolume(float(ControllerValue) / 127.0f);
    ASSERT_LT(gain, 0.5f) << "the controller's value must change the level";
    EXPECT_FLOAT_EQ(rig.group->volume, gain);
    int32_t sounding = 0;
    for (int32_t f = 0; f < Frames; ++f) {
        for (const auto& [got, unit] : {std::pair{out.left[size_t(f)], reference.left[size_t(f)]},
                                        std::pair{out.right[size_t(f)], reference.right[size_t(f)]}}) {
            ASSERT_NEAR(got, gain * unit, 1e-6f + 1e-5f * std::fabs(unit)) << "frame " << f;
            sounding += std::fabs(unit) > 1e-3f;
        }
    }
    EXPECT_GT(sounding, Frames);
}

} // namespace
