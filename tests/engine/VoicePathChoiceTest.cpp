// The path the root renderer takes for a voice of a group whose playback
// mode plays through a source object: the source object while the marks it
// walks exist, else the standard path, which plays the sample straight
// through (a plain-playback note, a preview voice, marks not made yet); and
// the modulation targets each path renders.
#include "engine/model/EngineBase.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/GroupSubRecords.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/voice/SliceTestSupport.h"
#include "voice/RenderVoice.h"

#include <gtest/gtest.h>

namespace {

constexpr float PathSentinel = -3.0f;

class VoicePathChoice : public ::testing::Test {
protected:
    // Zone 0 plays a sample of 4000 frames.
    VoicePathChoice()
    {
        sample = s.LoadSample(1, 4000, [](int32_t, int32_t) { return 0.5f; });
        zone = s.AddZone(sample, 0, 127, 60);
    }

    // The group stretches the sample to half speed in the mode; the marks
    // of every mode (the sample's grains and onsets, the zone's slices) are
    // made, or none.
    void SetMode(int32_t mode, bool marks = true)
    {
        for (SliceSet* set : {&sample->grains, &sample->slices, &zone->slices}) {
            if (marks)
                SetBoundaries(*set, {0, 1000, 2000, 3000, 4000}, 4000);
            else
                set->markers.Free();
        }
        s.group->playbackMode.type = mode;
        s.group->playbackMode.speed = 0.5f;
        s.RebuildModulators();
    }

    Voice& Start(bool plainNote = false)
    {
        NoteRecord& note = s.NewNote();
        note.SetFlag(NoteVoiceFlag, plainNote);
        Voice& voice = s.StartVoiceOf(note);
        voice.channelCount = 2;
        return voice;
    }

    // Renders frames in blocks of 256 through the render entry; answers
    // the left destination.
    std::vector<float> Render(Voice& voice, int32_t frames)
    {
        std::vector<float> left(static_cast<size_t>(frames), 0.0f), right(static_cast<size_t>(frames), 0.0f);
        for (int32_t done = 0; done < frames; done += 256) {
            float* out[2] = {left.data() + done, right.data() + done};
            RenderVoice(*s.engine, 0, 0, out, voice, std::min(256, frames - done), true, false);
        }
        return left;
    }

    SoundingEngine s;
    Sample* sample = nullptr;
    Zone* zone = nullptr;
};

TEST_F(VoicePathChoice, AVoiceThatCannotPlayThroughItsSourceObjectPlaysTheSampleStraightThrough)
{
    const struct {
        const char* what;
        int32_t mode;
        bool plainNote, preview, marksDropped, stretched;
    } cases[] = {
        {"time machine", PlaybackTimeMachine, false, false, false, true},
        {"time machine 2", PlaybackTimeMachine2, false, false, false, true},
        {"slice machine", PlaybackSliceMachine, false, false, false, true},
        {"plain-playback note", PlaybackTimeMachine, true, false, false, false},
        {"plain-playback note, slices", PlaybackSliceMachine, true, false, false, false},
        {"preview voice", PlaybackTimeMachine, false, true, false, false},
        {"marks not made yet", PlaybackTimeMachine, false, false, true, false},
        {"slices not made yet", PlaybackSliceMachine, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetMode(c.mode, !c.marksDropped);
        Voice& voice = Start(c.plainNote);
        ASSERT_NE(nullptr, voice.playCursor);
        voice.preview = c.preview;
        const std::vector<float> out = Render(voice, 7168);
        EXPECT_NE(0.0f, out[100]);
        // At half speed the sample sounds past its own length: the last
        // slice, or a grain of the last quarter.
        EXPECT_EQ(c.stretched, out[6500] != 0.0f);
        if (!c.stretched) {
            EXPECT_EQ(VoiceFinished, voice.state) << "the sample ran out at its own length";
        }
        s.engine->FreeVoice(voice);
    }
}

TEST_F(VoicePathChoice, TheSlicePathRendersThePitchModulationAlone)
{
    // A sine LFO on the loop start and on the loop length: the standard
    // path renders them into control buffers 1 and 2 (one value per 32
    // frames), the slice path neither.
    for (int32_t mode : {int32_t(PlaybackSampler), int32_t(PlaybackSliceMachine)}) {
        SCOPED_TRACE(mode);
        IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
        lfo.kind = IntModLfo;
        lfo.frequency = 5.0f;
        lfo.targets[0] = {7, -1, 0.5f};
        lfo.targets[1] = {8, -1, 0.5f};
        lfo.targetCount = 2;
        SetMode(mode);
        Voice& voice = Start();
        for (int32_t k : {1, 2})
            std::fill_n(s.engine->GetControlBuffer(0, k), 256, PathSentinel);
        Render(voice, 256);
        for (int32_t k : {1, 2})
            EXPECT_EQ(mode == PlaybackSampler, s.engine->GetControlBuffer(0, k)[0] != PathSentinel) << k;
        s.engine->FreeVoice(voice);
    }
}

} // namespace
