// A voice whose rate is not a number plays its frames at step 1, as at a
// rate within the tolerance of 1, on the paths of the modes that play
// through a source object: no body could step by such a rate, and a held
// step of 0 would leave the voice standing on one frame.

#include "tests/voice/SliceTestSupport.h"
#include "voice/TimeMachine2Cursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Frame f of the 4000-frame ramp holds f.
template <typename Cursor>
void FillUndefinedStepRamp(SourceVoice<Int16Samples, Cursor>& v)
{
    for (int32_t f = 0; f < 4000; ++f)
        v.data.SetInt16(0, f, int16_t(f));
}

// Three slices of the ramp at speed 1, and the step the voice took.
std::vector<float> RenderUndefinedStepSlices(float pitchFactor, float& step)
{
    SourceVoice<Int16Samples, SliceCursor> v(1, 4000);
    FillUndefinedStepRamp(v);
    SetBoundaries(v.slices, {0, 1000, 2000, 3000, 4000}, 4000);
    PlaceSliceCursor(v.cursor, v.slices, 1.0);
    v.Begin();
    const std::vector<float> out = v.Render(3000, 128, pitchFactor)[0];
    step = v.voice.effectiveStep;
    return out;
}

// The ramp through time machine 2 at speed 1, and the step the voice took.
std::vector<float> RenderUndefinedStepGrains(float pitchFactor, float& step)
{
    SourceVoice<Int16Samples, TimeMachine2Cursor> v(1, 4000);
    std::vector<float> scratch[SourceCursor::ScratchBuffers];
    for (int32_t b = 0; b < SourceCursor::ScratchBuffers; ++b) {
        scratch[b].assign(SourceCursor::ScratchFloats, 1e30f);
        v.cursor.scratch[b] = scratch[b].data();
    }
    FillUndefinedStepRamp(v);
    v.cursor.classId = SourceCursorClassId(5, false);
    v.cursor.SetSampleRate(44100.0f);
    v.cursor.sliceSource = &v.slices;
    SetBoundaries(v.slices, {0, 700, 1500, 2600, 4000}, 4000);
    v.cursor.SetRateBase(1.0);
    v.cursor.SetPosition(0.0);
    v.Begin();
    const std::vector<float> out = v.Render(3000, 128, pitchFactor)[0];
    step = v.voice.effectiveStep;
    return out;
}

TEST(UndefinedStep, SlicesAndGrainsOfARateThatIsNotANumberAreCopied)
{
    for (auto render : {&RenderUndefinedStepSlices, &RenderUndefinedStepGrains}) {
        float unityStep = 0.0f, undefinedStep = 0.0f;
        const std::vector<float> unity = render(1.0f, unityStep);
        const std::vector<float> undefined = render(std::nanf(""), undefinedStep);
        EXPECT_EQ(undefined, unity);
        EXPECT_EQ(undefinedStep, 1.0f);
        EXPECT_EQ(unityStep, 1.0f);
    }
}

} // namespace
