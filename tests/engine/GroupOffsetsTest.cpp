/*
 * Checks that switching zero snapping for a group's play position or loop offset stores the flag
 * and finds the sample's crossings when they are needed. One group and one sample pass through a
 * table of steps, so each step starts from the flags the earlier ones left. The markers are read
 * afterwards.
 */
#include "engine/model/Group.h"
#include "engine/kernels/ModelAllocation.h"
#include "samples/core/Sample.h"
#include "samples/core/SampleLoadResult.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct GroupDeleter {
    void operator()(Group* g) const { DeleteModelObject(g); }
};

// A float sample rising through zero at frames 2 and 5.
void MakeCrossingSample(Sample& sample)
{
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(sample.AllocateData(SampleFormatFloat, 1, 6), SampleLoadOk);
    const float values[] = {0.3f, -0.2f, 0.1f, 0.2f, -0.4f, 0.0f};
    for (int32_t i = 0; i < 6; ++i)
        sample.SetSampleValue(i, 0, values[i]);
}

TEST(GroupOffsets, SnappingFollowsTheSamplesZeroCrossings)
{
    std::unique_ptr<Group, GroupDeleter> group(NewModelObject<Group>());
    ASSERT_NE(group, nullptr);
    Sample sample;
    MakeCrossingSample(sample);
    Sample noData;

    struct Step {
        const char* what;
        bool loop, enable;
        Sample* sample;
        uint8_t expected;
    };
    const Step steps[] = {
        {"on with crossings", false, true, &sample, 1},
        {"on without a sample changes nothing", false, true, nullptr, 1},
        {"on for a sample without data goes off", false, true, &noData, 0},
        {"off", false, false, &sample, 0},
        {"loop offset on", true, true, &sample, 1},
        {"loop offset off without a sample", true, false, nullptr, 0},
    };
    // The order counts: the second step expects 1 because the first one set it.
    for (const Step& step : steps) {
        if (step.loop)
            group->PrepareLoopOffset(step.enable, step.sample);
        else
            group->PreparePlayPosOffset(step.enable, step.sample);
        EXPECT_EQ(step.loop ? group->loopOffset.snapToZero : group->playPosOffset.snapToZero, step.expected)
            << step.what;
    }
    ASSERT_TRUE(sample.zeroCrossings.markers.Exists());
    EXPECT_EQ(sample.zeroCrossings.markers.GetCount(), 4);
    // Marker 1 is the rise from -0.2 to 0.1 and marker 2 the rise from -0.4 to 0.0, so reaching
    // zero counts as crossing.
    EXPECT_EQ(sample.zeroCrossings.markers.GetPosition(1), 2);
    EXPECT_EQ(sample.zeroCrossings.markers.GetPosition(2), 5);

    // Existing crossings are kept, not recomputed.
    sample.zeroCrossings.markers.SetSlicePosition(1, 3);
    // Finding the crossings again would put marker 1 back from 3 to 2.
    group->PreparePlayPosOffset(true, &sample);
    EXPECT_EQ(sample.zeroCrossings.markers.GetPosition(1), 3);
}

} // namespace
