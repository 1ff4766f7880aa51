// Notes start and end on their own frame whatever the block size, their
// release fades out and frees the voice.
#include "VantrelUI/base/Preferences.h"
#include "dsp/src/SimdFlag.h"
#include "tests/engine/SoundingEngine.h"

#include <cmath>

namespace {

constexpr float Dc = 0.5f;

// The first frame from `from` on whose value differs from the frame before.
int32_t FirstChange(const std::vector<float>& x, int32_t from)
{
    for (int32_t i = std::max(from, 1); i < int32_t(x.size()); ++i)
        if (x[size_t(i)] != x[size_t(i) - 1])
            return i;
    return -1;
}

TEST(NoteTiming, NotesStartAndReleaseOnTheirFrameInEveryBlockSize)
{
    const std::vector<std::vector<int32_t>> blockings = {{1024}, {64}, {1}, {37, 512, 3, 1000, 255}, {191, 192}};
    struct Note {
        int32_t on, off;
    };
    for (Note note : {Note{0, 300}, Note{63, 64}, Note{1023, 2049}, Note{1500, 1500}, Note{777, 3000}}) {
        for (const auto& blocks : blockings) {
            SoundingEngine s;
            s.AddZone(s.LoadSample(1, 20000, [](int32_t, int32_t) { return Dc; }), 0, 127, 60);
            StereoOut out = s.Play({NoteOn(note.on, 60), NoteOff(note.off, 60)}, 5000, blocks);
            SCOPED_TRACE(testing::Message() << "note " << note.on << ".." << note.off << ", first block "
                                            << blocks[0]);
            for (int32_t i = 0; i < note.on; ++i)
                ASSERT_EQ(0.0f, out.left[size_t(i)]) << "frame " << i;
            EXPECT_EQ(Dc, out.left[size_t(note.on)]);
            EXPECT_EQ(out.left, out.right) << "a centred mono voice reaches both channels alike";
            // The release fade begins at the note-off: the frame of the
            // note-off still has the full level, the next one less.
            EXPECT_EQ(note.off + 1, FirstChange(out.left, note.on + 1));
            EXPECT_EQ(0.0f, out.left.back()) << "a 10 ms fade ends long before";
            EXPECT_EQ(0, s.engine->playedVoices);
            EXPECT_TRUE(s.engine->voicePool.IsEmpty());
            EXPECT_EQ(0, s.instrument->activeVoiceCount);
            EXPECT_EQ(0, s.engine->rack.GetSlot(0)->voiceCount);
        }
    }
}

TEST(NoteTiming, TheReleaseFadeFallsLinearlyOverTenMilliseconds)
{
    SoundingEngine s(48000);
    s.AddZone(s.LoadSample(1, 20000, [](int32_t, int32_t) { return Dc; }), 0, 127, 60);
    StereoOut out = s.Play({NoteOn(0, 60), NoteOff(1000, 60)}, 3000);
    const int32_t length = 480;
    // The gain steps by a single-precision increment per frame: the line
    // holds within one rounding (2^-24) per step taken.
    for (int32_t i = 0; i < length; ++i)
        EXPECT_NEAR(Dc * (1.0 - double(i) / double(length - 1)), out.left[size_t(1000 + i)],
                    1e-7 + double(i) * std::exp2(-24.0))
            << i;
    EXPECT_EQ(0.0f, out.left[1000 + length]);
    EXPECT_TRUE(s.engine->voicePool.IsEmpty());
}

// On one thread, with the plain and the four-wide kernel paths: the render
// helper splits the voices between the two passes by their measured render
// times, so which voices are summed together first (and so the last bit of
// the mix) changes from run to run.
TEST(NoteTiming, OneSignalStoredInThreeFormatsSoundsTheSame)
{
    const bool savedSse = SseAvailable;
    for (bool sse : {false, true}) {
        SseAvailable = sse;
        std::vector<float> reference;
        for (int32_t bits : {16, 24, 32}) {
            const bool savedSplit = GetPreferences().multiProcessorInEffect;
            GetPreferences().multiProcessorInEffect = false;
            SoundingEngine s;
            GetPreferences().multiProcessorInEffect = savedSplit;
            // A saw of exact 16-bit steps, in stereo, looped.
            Sample* saw = s.LoadStoredSample(2, 4410, bits, [](int32_t f, int32_t c) {
                return int16_t((f * 37 + c * 1000) % 2000 - 1000);
            });
            Zone* zone = s.AddZone(saw, 0, 127, 60);
            SoundingEngine::SetLoop(*zone, 0, 1000, 2000);
            StereoOut out = s.Play({NoteOn(10, 60), NoteOn(500, 67), NoteOn(900, 48), NoteOff(7000, 60)}, 9000,
                                   {100, 1024, 7});
            out.left.insert(out.left.end(), out.right.begin(), out.right.end());
            if (bits == 16)
                reference = out.left;
            else
                EXPECT_EQ(reference, out.left) << bits << "-bit data, four-wide paths " << sse;
        }
        EXPECT_GT(*std::max_element(reference.begin(), reference.end()), 0.02f);
    }
    SseAvailable = savedSse;
}

} // namespace
