// One voice rendered by hand through the render entry: the start delay, the
// voices with nothing to render, the path a voice takes and the modulation
// that path takes, the amplifier's group and voice ramps, the pan law, pan
// ramp and pan modulation and the routing codes of the output stage, and
// the first writer's duty to leave every destination defined.
#include "tests/engine/SoundingEngine.h"
#include "tests/voice/SliceTestSupport.h"
#include "engine/model/GroupSettings.h"
#include "engine/model/GroupSubRecords.h"
#include "voice/RenderVoice.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float Stale = -7.0f;

class VoiceRender : public ::testing::Test {
protected:
    VoiceRender()
    {
        mono = s.LoadSample(1, 4000, [](int32_t, int32_t) { return 0.5f; });
        stereo = s.LoadSample(2, 4000, [](int32_t, int32_t c) { return c == 0 ? 0.25f : 0.125f; });
        s.AddZone(mono, 0, 127, 60);
    }

    // A voice of the zone as the voice start leaves it, for the
    // destination channel count.
    Voice& Start(Sample* sample, int32_t channels = 2)
    {
        s.instrument->GetZone(0)->sample = sample;
        s.engine->StartVoice(0, 0, *Note(), -1, -1);
        Voice& voice = *s.engine->voicePool.GetTail();
        voice.channelCount = int16_t(channels);
        return voice;
    }
    NoteRecord* Note()
    {
        NoteRecord* note = s.engine->notePool.Allocate();
        note->Reset();
        note->key = 60;
        note->velocity = 100;
        note->address = 0;
        return note;
    }
    // Renders the voice into fresh destinations holding stale values.
    std::vector<std::vector<float>> Render(Voice& voice, int32_t frames, bool first = true, int32_t channels = 2)
    {
        std::vector<std::vector<float>> out(size_t(channels), std::vector<float>(size_t(frames), Stale));
        std::vector<float*> pointers;
        for (auto& channel : out)
            pointers.push_back(channel.data());
        RenderVoice(*s.engine, 0, s.engine->framePosition, pointers.data(), voice, frames, first, false);
        return out;
    }

    SoundingEngine s;
    Sample* mono = nullptr;
    Sample* stereo = nullptr;
};

TEST_F(VoiceRender, AStartDelayBeyondTheBlockRendersNothingButLeavesTheDestinationsDefined)
{
    Voice& voice = Start(mono);
    voice.startDelay = 300;
    auto out = Render(voice, 256);
    EXPECT_EQ(44, voice.startDelay);
    EXPECT_EQ(0.0, voice.renderTime);
    for (const auto& channel : out)
        EXPECT_EQ(std::vector<float>(256, 0.0f), channel);
    out = Render(voice, 256);
    EXPECT_EQ(0, voice.startDelay);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(i < 44 ? 0.0f : 0.5f, out[0][size_t(i)]) << i;
}

// A start delay of exactly one block ends with the block and nothing is
// rendered; the render time of a voice that rendered nothing is 0.0 even
// while the voices are measured.
TEST_F(VoiceRender, AStartDelayOfOneBlockEndsWithItAndIsNotMeasured)
{
    Voice& voice = Start(mono);
    voice.startDelay = 256;
    voice.renderTime = 7.0;
    std::vector<float> left(256, Stale), right(256, Stale);
    float* out[2] = {left.data(), right.data()};
    RenderVoice(*s.engine, 0, 0, out, voice, 256, false, true);
    EXPECT_EQ(0, voice.startDelay);
    EXPECT_EQ(0.0, voice.renderTime);
    EXPECT_EQ(std::vector<float>(256, Stale), left) << "a later writer adds nothing";
    RenderVoice(*s.engine, 0, 0, out, voice, 256, true, true);
    EXPECT_EQ(0.5f, left[0]);
    EXPECT_GT(voice.renderTime, 0.0) << "a rendered block is measured";
}

// A voice marks the sample it plays once it leaves its start delay, also
// when the sample's data is not loaded.
TEST_F(VoiceRender, AVoiceMarksItsSampleAsPlayedOnceItsStartDelayIsOver)
{
    for (bool loaded : {true, false}) {
        SCOPED_TRACE(loaded ? "loaded" : "header only");
        Voice& voice = Start(mono);
        mono->playedMark = 0;
        mono->headerOnly = loaded ? 0 : 1;
        voice.startDelay = 100;
        Render(voice, 64);
        EXPECT_EQ(0, mono->playedMark) << "still in its start delay";
        Render(voice, 64);
        EXPECT_EQ(1, mono->playedMark);
        mono->headerOnly = 0;
        s.engine->FreeVoice(voice);
    }
}

// The measured render times: the first as measured, then a quarter of the
// way to each new one; 1e-28 keeps a measured time off 0.0.
TEST(RenderTime, KeepsThreeQuartersOfTheLastTimeAndAQuarterOfTheNew)
{
    EXPECT_EQ(100.0, SmoothRenderTime(0.0, 100.0));
    EXPECT_EQ(125.0 + double(1e-28f), SmoothRenderTime(100.0, 200.0));
    EXPECT_EQ(100.0 + double(1e-28f), SmoothRenderTime(100.0, 100.0));
    EXPECT_NE(0.0, SmoothRenderTime(1e-30, 0.0));
}

TEST_F(VoiceRender, AVoiceWithoutDataIsSilentAndEndsOnlyInAReleaseTriggerGroupOrWhenFading)
{
    for (int32_t variant = 0; variant < 3; ++variant) {
        Voice& voice = Start(mono);
        mono->headerOnly = 1;
        s.group->releaseTrigger = variant == 1;
        if (variant == 2)
            voice.Release(0, 10.0f, true);
        s.engine->changeMask[0] = 0;
        auto out = Render(voice, 128);
        mono->headerOnly = 0;
        EXPECT_EQ(std::vector<float>(128, 0.0f), out[1]);
        EXPECT_EQ(variant == 0 ? VoicePlaying : VoiceFinished, voice.state) << variant;
        EXPECT_EQ(1u, s.engine->changeMask[0]) << "slot 0 plays samples that are not loaded";
        voice.instrumentAddress = -1;
        s.engine->changeMask[0] = 0;
        Render(voice, 16);
        EXPECT_EQ(0u, s.engine->changeMask[0]);
        s.engine->FreeVoice(voice);
    }
}

TEST_F(VoiceRender, ASampleOfNoFormatRendersSilenceForAFirstWriterAndNothingOtherwise)
{
    Voice& voice = Start(mono);
    int32_t format = mono->format;
    mono->format = 0;
    EXPECT_EQ(std::vector<float>(64, 0.0f), Render(voice, 64, true)[0]);
    EXPECT_EQ(std::vector<float>(64, Stale), Render(voice, 64, false)[0]);
    mono->format = format;
}

TEST_F(VoiceRender, AMonoVoiceIsCentredOnAStereoDestinationAndPannedByTheBalanceLaw)
{
    Voice& voice = Start(mono);
    auto out = Render(voice, 32);
    EXPECT_EQ(std::vector<float>(32, 0.5f), out[0]);
    EXPECT_EQ(out[0], out[1]);
    voice.pan = 1.0f;
    out = Render(voice, 32);
    EXPECT_EQ(std::vector<float>(32, 0.0f), out[0]) << "pan +1 silences the left channel";
    EXPECT_EQ(std::vector<float>(32, 0.5f), out[1]);
    voice.pan = -0.5f;
    out = Render(voice, 32);
    EXPECT_EQ(std::vector<float>(32, 0.5f), out[0]);
    EXPECT_EQ(std::vector<float>(32, 0.25f), out[1]);
}

// A mono voice whose channels no meter shows mixes in one pass per
// destination; a voice in the editor's focus goes through the copy, the
// balance and the mix. Both give the same floats, for any pan (near 1
// included), routing cell pattern, first writer or not.
TEST_F(VoiceRender, AMonoVoiceMixesTheSameFloatsWhetherOrNotItsChannelsAreShown)
{
    Sample* noise = s.LoadSample(1, 4000, [](int32_t f, int32_t) { return float((f * 7919) % 2001 - 1000) / 1001.0f; });
    OutputRoutingMatrix& matrix = *s.group->GetOutputRouting(2);
    const int32_t patterns[][4] = {{4, 0, 0, 4}, {4, 4, 0, 0}, {0, 4, 4, 0}, {4, 0, 4, 4}, {0, 0, 0, 4}};
    for (float pan : {0.0f, 0.3f, -0.7f, 1e-6f, -4e-6f, 1.0f, -1.0f})
        for (const auto& cells : patterns)
            for (bool first : {true, false}) {
                for (int32_t c = 0; c < 4; ++c)
                    matrix.SetLevel(c / 2, c % 2, cells[c]);
                Voice& shown = Start(noise);
                Voice& hidden = Start(noise);
                shown.pan = hidden.pan = pan;
                s.engine->rack.editedAddress = shown.instrumentAddress;
                s.instrument->activeGroupIdx = shown.groupIndex;
                s.instrument->upDownMixOpenGroup = true;
                ASSERT_TRUE(s.engine->IsVoiceInFocus(shown));
                auto a = Render(shown, 300, first);
                s.engine->rack.editedAddress = -1;
                auto b = Render(hidden, 300, first);
                for (size_t d = 0; d < 2; ++d)
                    ASSERT_EQ(0, std::memcmp(a[d].data(), b[d].data(), a[d].size() * sizeof(float)))
                        << "pan " << pan << " cells " << cells[0] << cells[1] << cells[2] << cells[3] << " first "
                        << first << " destination " << d;
                s.engine->FreeVoice(shown);
                s.engine->FreeVoice(hidden);
            }
}

TEST_F(VoiceRender, TheGroupVolumeRampsFromItsBlockStartAndAVoiceJoinsItWhereItStands)
{
    Voice& first = Start(mono);
    Voice& late = Start(mono);
    late.startDelay = 100;
    s.group->volume = 0.0f;
    auto a = Render(first, 256);
    auto b = Render(late, 256);
    float g = 1.0f;
    for (int32_t i = 0; i < 256; ++i) {
        ASSERT_EQ(0.5f * g, a[0][size_t(i)]) << i;
        ASSERT_EQ(i < 100 ? 0.0f : 0.5f * g, b[0][size_t(i)]) << i;
        g = g + 1e-28f + (0.0f - g) / 1800.0f;
    }
    EXPECT_EQ(1.0f, s.group->startVolume) << "the block's start stays until the block is committed";
    s.engine->CommitGroupRamps(256);
    EXPECT_EQ(g, s.group->startVolume);

    // A change below 0.1 % is applied at once, without a ramp.
    s.group->volume = 1.0005f;
    s.group->startVolume = 1.0f;
    a = Render(first, 8);
    EXPECT_EQ(0.5f * 1.0005f, a[0][0]);
    EXPECT_EQ(0.5f * 1.0005f, a[0][7]);
}

TEST_F(VoiceRender, TheRoutingSumsSourcesIntoADestinationAndAFirstWriterZeroesTheRest)
{
    Voice& voice = Start(stereo);
    OutputRoutingMatrix& matrix = *s.group->GetOutputRouting(2);
    matrix.Clear();
    matrix.SetLevel(0, 0, 4);
    matrix.SetLevel(1, 0, 4);
    auto out = Render(voice, 16);
    EXPECT_EQ(std::vector<float>(16, 0.375f), out[0]);
    EXPECT_EQ(std::vector<float>(16, 0.0f), out[1]);
    matrix.SetLevel(1, 0, 0);
    matrix.SetLevel(1, 1, 1);
    out = Render(voice, 16);
    EXPECT_EQ(0.25f, out[0][0]);
    EXPECT_EQ(0.125f * 0.015625f, out[1][0]) << "code 1 is −36 dB, exactly 1/64";
}

TEST_F(VoiceRender, AMonoVoiceIsRoutedAsTwoSourcesOnADestinationOfAnotherWidth)
{
    // Four destination channels: source 0 at −12 dB into channel 0, source
    // 1 (the mono channel again) at 0 dB into channel 2.
    s.instrument->channelCount = 4;
    OutputRoutingMatrix& matrix = *s.group->GetOutputRouting(4);
    matrix.Clear();
    matrix.SetLevel(0, 0, 3);
    matrix.SetLevel(1, 2, 4);
    Voice& voice = Start(mono, 4);
    auto out = Render(voice, 16, true, 4);
    EXPECT_EQ(std::vector<float>(16, 0.125f), out[0]);
    EXPECT_EQ(std::vector<float>(16, 0.0f), out[1]);
    EXPECT_EQ(std::vector<float>(16, 0.5f), out[2]);
    EXPECT_EQ(std::vector<float>(16, 0.0f), out[3]);
}

// Each routing code mixes at its gain: 0 nothing, 1 … 6 the powers of two
// 1/64, 1/16, 1/4, 1, 2 and 4 (−36 … +12 dB). A code outside them leaves
// a stereo destination's cell as it was: the diagonal passes, the rest
// mixes nothing.
TEST_F(VoiceRender, EveryRoutingCodeMixesAtItsGain)
{
    const float gains[] = {0.0f, 0.015625f, 0.0625f, 0.25f, 1.0f, 2.0f, 4.0f};
    for (int32_t code = 0; code < 16; ++code) {
        Voice& voice = Start(stereo);
        OutputRoutingMatrix& matrix = *s.group->GetOutputRouting(2);
        matrix.Clear();
        matrix.SetLevel(0, 1, code);
        matrix.SetLevel(1, 1, code);
        const auto out = Render(voice, 8);
        const bool known = code <= 6;
        EXPECT_EQ(std::vector<float>(8, 0.0f), out[0]) << code;
        EXPECT_EQ(std::vector<float>(8, known ? (0.25f + 0.125f) * gains[code] : 0.125f), out[1]) << code;
    }
}

// Every routing code's gain on the stereo and the general path: a mono
// voice of 0.5 through cell (0, 0) alone. A code above 6 leaves the stereo
// path's identity cell and silences a cell of the general path.
TEST_F(VoiceRender, RoutingCodesGiveTheirGains)
{
    const float gains[] = {0.0f, 0.015625f, 0.0625f, 0.25f, 1.0f, 2.0f, 4.0f};
    for (int32_t channels : {2, 6})
        for (int32_t code = 0; code <= 7; ++code) {
            SCOPED_TRACE(testing::Message() << channels << " channels, code " << code);
            // The instrument's output has the voice's channels.
            s.instrument->channelCount = channels;
            OutputRoutingMatrix& matrix = *s.group->GetOutputRouting(channels);
            matrix.Clear();
            matrix.SetLevel(0, 0, code);
            Voice& voice = Start(mono, channels);
            auto out = Render(voice, 16, true, channels);
            const float gain = code <= 6 ? gains[code] : channels == 2 ? 1.0f : 0.0f;
            EXPECT_EQ(std::vector<float>(16, 0.5f * gain), out[0]);
            for (int32_t d = 1; d < channels; ++d)
                EXPECT_EQ(std::vector<float>(16, 0.0f), out[size_t(d)]) << "destination " << d;
            s.engine->FreeVoice(voice);
        }
    // Code 4 from source 0 to destinations 0 and 1 of six: those two are
    // written, the other four zeroed by the first writer.
    s.instrument->channelCount = 6;
    OutputRoutingMatrix& six = *s.group->GetOutputRouting(6);
    six.Clear();
    six.SetLevel(0, 0, 4);
    six.SetLevel(0, 1, 4);
    auto out = Render(Start(stereo, 6), 16, true, 6);
    EXPECT_EQ(std::vector<float>(16, 0.25f), out[0]);
    EXPECT_EQ(std::vector<float>(16, 0.25f), out[1]);
    for (size_t d = 2; d < 6; ++d)
        EXPECT_EQ(std::vector<float>(16, 0.0f), out[d]) << d;
}

// A note volume change ramps from the value the last block reached, and
// the next block goes on from where this one ends.
TEST_F(VoiceRender, TheNoteVolumeRampsOnAcrossBlocks)
{
    Voice& voice = Start(mono);
    voice.volume = 0.5f;
    voice.currentVolume = 1.0f;
    float g = 1.0f;
    for (int32_t block = 0; block < 2; ++block) {
        const auto out = Render(voice, 256);
        for (int32_t i = 0; i < 256; ++i) {
            ASSERT_EQ(0.5f * g, out[0][size_t(i)]) << block << " " << i;
            g = g + 1e-28f + (0.5f - g) / 1800.0f;
        }
        EXPECT_EQ(g, voice.currentVolume);
    }
}

// A group pan moving from 0 to 1 pans every voice of the block along the
// smoothed curve from the block's start; the group keeps that start until
// the engine commits the block.
TEST_F(VoiceRender, TheGroupPanRampsAlongTheSmoothedCurve)
{
    Voice& voice = Start(mono);
    s.group->pan = 1.0f;
    s.group->startPan = 0.0f;
    auto out = Render(voice, 512);
    float q = 0.0f;
    for (int32_t i = 0; i < 512; ++i) {
        ASSERT_EQ(0.5f * (1.0f - std::min(std::max(q, 0.0f), 1.0f)), out[0][size_t(i)]) << i;
        ASSERT_EQ(0.5f, out[1][size_t(i)]) << i;
        q = q + 1e-28f + (1.0f - q) / 1800.0f;
    }
    EXPECT_EQ(0.0f, s.group->startPan);
    s.engine->CommitGroupRamps(512);
    EXPECT_EQ(q, s.group->startPan);
}

// Pan modulation adds to the group's and the voice's pan: an LFO on the
// pan moves the voice, and a group pan acts as the same voice pan would.
TEST_F(VoiceRender, PanModulationAddsToTheGroupAndVoicePans)
{
    IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
    lfo.kind = IntModLfo;
    lfo.lfo.type = 1;
    lfo.frequency = 40.0f;
    lfo.targets[0] = {3, -1, 0.5f};
    lfo.targetCount = 1;
    s.RebuildModulators();
    s.group->pan = s.group->startPan = -0.25f;
    Voice& byGroup = Start(mono);
    ASSERT_EQ(1, byGroup.modulatorCount);
    const float pan = byGroup.pan;
    const auto a = Render(byGroup, 1024);
    s.group->pan = s.group->startPan = 0.0f;
    Voice& byVoice = Start(mono);
    byVoice.pan = pan - 0.25f;
    const auto b = Render(byVoice, 1024);
    EXPECT_EQ(a, b);
    bool moved = false;
    for (size_t i = 1; i < 1024; ++i)
        moved = moved || a[0][i] != a[0][0] || a[1][i] != a[1][0];
    EXPECT_TRUE(moved) << "the LFO moves the pan";
}

// A tone-machine voice of a plain-playback note, and a tone-machine voice
// whose sample has no grain marks, play through the sampler path: the
// stored frames.
TEST_F(VoiceRender, VoicesWithoutTheirSourcesPathPlayTheSampledFrames)
{
    Sample* noise = s.LoadSample(1, 8820, [](int32_t f, int32_t) { return float((f * 7919) % 2001 - 1000) / 2002.0f; });
    s.instrument->GetZone(0)->sample = noise;
    std::vector<int32_t> marks;
    for (int32_t f = 0; f <= 8820; f += 441)
        marks.push_back(f);
    SetBoundaries(noise->grains, marks, 8820);
    s.group->playbackMode.type = PlaybackToneMachine;
    s.RebuildModulators();
    const auto stored = [](int32_t f) { return float((f * 7919) % 2001 - 1000) / 2002.0f; };
    for (int32_t variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant == 0 ? "tone machine" : variant == 1 ? "plain playback" : "no marks");
        if (variant == 2)
            noise->grains.markers.Free();
        Voice& voice = Start(noise);
        ASSERT_NE(nullptr, voice.playCursor);
        voice.plainPlayback = variant == 1;
        const auto out = Render(voice, 256);
        bool plain = true;
        for (int32_t i = 0; i < 256; ++i)
            plain = plain && out[0][size_t(i)] == stored(i);
        EXPECT_EQ(variant != 0, plain);
        s.engine->FreeVoice(voice);
    }
}

// The modulation a path takes: a time-machine voice ignores loop-start
// and loop-length modulators, a sampler voice (its sample without grain
// marks) the grain-size and grain-speed ones; each hears the other's.
StereoOut PlayWithModulator(bool marks, int16_t tag)
{
    SoundingEngine s;
    Sample* noise = s.LoadSample(1, 20000, [](int32_t f, int32_t) {
        return float((f * 7919) % 2001 - 1000) / 2002.0f;
    });
    Zone& zone = *s.AddZone(noise, 0, 127, 60);
    SoundingEngine::SetLoop(zone, 0, 2000, 3000);
    if (marks) {
        std::vector<int32_t> points;
        for (int32_t f = 0; f <= 20000; f += 500)
            points.push_back(f);
        SetBoundaries(noise->grains, points, 20000);
    }
    s.group->playbackMode.type = PlaybackTimeMachine;
    if (tag != 0) {
        IntMod& lfo = *ProvideIntMod(s.group->intMods[0]);
        lfo.kind = IntModLfo;
        lfo.lfo.type = 1;
        lfo.frequency = 5.0f;
        lfo.targets[0] = {tag, -1, 0.5f};
        lfo.targetCount = 1;
    }
    s.RebuildModulators();
    return s.Play({NoteOn(0, 60)}, 16384);
}

TEST(VoiceRenderPaths, EachPathTakesOnlyItsOwnModulation)
{
    for (bool marks : {true, false}) {
        SCOPED_TRACE(marks ? "time machine" : "sampler path");
        const std::vector<float> plain = PlayWithModulator(marks, 0).left;
        for (int16_t tag : {7, 8, 11, 12}) {
            const bool own = marks == (tag > 8);
            const std::vector<float> modulated = PlayWithModulator(marks, tag).left;
            EXPECT_EQ(own, modulated != plain) << "tag " << tag;
        }
    }
}

TEST_F(VoiceRender, ASecondVoiceAddsToTheFirst)
{
    Voice& a = Start(mono);
    Voice& b = Start(mono);
    std::vector<float> left(64, Stale), right(64, Stale);
    float* out[2] = {left.data(), right.data()};
    RenderVoice(*s.engine, 0, 0, out, a, 64, true, false);
    RenderVoice(*s.engine, 0, 0, out, b, 64, false, false);
    EXPECT_EQ(std::vector<float>(64, 1.0f), left);
}

TEST_F(VoiceRender, AnUnroutedVoiceSumsItsChannelsOnFewerDestinations)
{
    Voice& voice = Start(stereo, 1);
    voice.instrumentAddress = -1;
    auto out = Render(voice, 16, true, 1);
    EXPECT_EQ(std::vector<float>(16, 0.375f), out[0]) << "both sources reach the one destination";
}

TEST_F(VoiceRender, AFadingVoiceMultipliesItsEnvelopeByTheVolumeModulation)
{
    IntMod& envelope = s.AddVolumeEnvelope(0, 2);
    envelope.envelope.dbd_break = 1.0f / 3.0f;
    envelope.envelope.decay1 = 1000.0f;
    envelope.envelope.decay2 = 1000.0f;
    s.RebuildModulators();
    Voice& voice = Start(mono);
    voice.fadeGain = 0.5f;
    voice.FadeIn(0, 1000.0f, false);
    auto out = Render(voice, 4);
    // The envelope's gain holds the voice's gain: it is not applied twice.
    EXPECT_EQ(0.5f * 0.5f, out[0][0]);
}

TEST_F(VoiceRender, APreviewVoiceTakesThePreviewVolumeAndNeitherModulatorsNorGroup)
{
    s.engine->EngineBase::SetPreviewVolume(0.25f);
    s.engine->preview.sample = mono;
    s.engine->preview.output = 0;
    s.engine->previewState = 3;
    s.engine->ServicePreviewVoice();
    ASSERT_EQ(2, s.engine->previewState);
    Voice& voice = *s.engine->voicePool.GetTail();
    EXPECT_EQ(1, voice.preview);
    voice.channelCount = 2;
    auto out = Render(voice, 8);
    EXPECT_EQ(std::vector<float>(8, 0.125f), out[0]);
    EXPECT_EQ(out[0], out[1]);
    s.engine->previewState = 4;
    s.engine->ServicePreviewVoice();
    EXPECT_EQ(VoiceFadingOut, voice.state);
    s.Play({}, 2048);
    EXPECT_EQ(1, s.engine->previewState) << "the freed preview voice ended the preview";
}

} // namespace
