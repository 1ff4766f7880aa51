/*
 * Checks how voices and notes leave the engine and what their end does to the counters, events and
 * samples tied to them. Most tests start voices through a helper, set the state that matters by
 * hand and then call FreeVoice, which gives the voice back to its pool and counts down. A note
 * record goes with its last voice once released, and a sample can be purged only when no voice
 * plays it. Others run the fades on a bare voice or through whole blocks, and follow a sample's
 * playback ratio through changes of the engine rate.
 */
#include "tests/engine/EngineFixture.h"

#include "engine/model/Group.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "tests/support/ExternalTools.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(VoiceList, FreeingCountsDownAndTheLastVoiceSignalsNoVoices)
{
    auto engine = MakeEngine();
    // Address 130 is slot 1, program 2 (128 + 2), which is why the counters of slot 1 and of
    // address 130 are checked below.
    Instrument* instrument = AddInstrument(*engine, 130);
    instrument->EnsureGroup();
    Voice* a = StartTestVoice(*engine, 130);
    Voice* b = StartTestVoice(*engine, 130);
    a->group = instrument->GetGroup(0);
    a->group->activeVoiceCount = 1;
    // A wait of 0 only polls: 0 means not signalled, 1 signalled.
    EXPECT_EQ(0, engine->noVoicesEvent.WaitFor(0));
    InstrumentSlot* slot = engine->rack.GetSlot(1);
    EXPECT_EQ(2, slot->voiceCount);

    engine->FreeVoice(*a);
    EXPECT_EQ(1, engine->playedVoices);
    EXPECT_EQ(1, engine->playedVoicesPerSlot[1]);
    EXPECT_EQ(1, engine->playedVoicesPerAddress[130]);
    EXPECT_EQ(0, instrument->GetGroup(0)->activeVoiceCount);
    EXPECT_EQ(0, engine->noVoicesEvent.WaitFor(0));
    // A freed voice may still be read here, as the pool keeps its memory and only marks it free.
    EXPECT_EQ(1, a->poolFree);
    EXPECT_EQ(b, engine->voicePool.GetHead());

    engine->FreeVoice(*b);
    EXPECT_TRUE(engine->voicePool.IsEmpty());
    EXPECT_EQ(0, slot->voiceCount);
    EXPECT_EQ(1, engine->noVoicesEvent.WaitFor(0));
    EXPECT_EQ(1, slot->idleEvent.WaitFor(0));
    // No counter goes below 0.
    Voice* c = StartTestVoice(*engine, 130);
    // Zeroes the counters while a voice still lives, so that freeing it would take each to -1 if
    // the count down did not stop at 0.
    engine->playedVoices = 0;
    engine->playedVoicesPerSlot[1] = 0;
    engine->playedVoicesPerAddress[130] = 0;
    slot->voiceCount = 0;
    engine->FreeVoice(*c);
    EXPECT_EQ(0, engine->playedVoices);
    EXPECT_EQ(0, engine->playedVoicesPerSlot[1]);
    EXPECT_EQ(0, engine->playedVoicesPerAddress[130]);
    EXPECT_EQ(0, slot->voiceCount);
    EXPECT_EQ(0, instrument->slotUseCount);
}

TEST(VoiceList, AVoiceWaitingForStreamingIsFreedLater)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    Voice* voice = StartTestVoice(*engine, 0);
    // While streaming is pending, FreeVoice only raises the streaming request and leaves the voice
    // in the pool. It has to be called again once the mark is gone.
    voice->streamingPending = 1;
    engine->FreeVoice(*voice);
    EXPECT_TRUE(engine->streamingRequest);
    EXPECT_EQ(voice, engine->voicePool.GetHead());
    voice->streamingPending = 0;
    engine->FreeVoice(*voice);
    EXPECT_TRUE(engine->voicePool.IsEmpty());
}

TEST(VoiceList, ThePreviewVoiceEndsThePreviewAndTouchesNoCounter)
{
    auto engine = MakeEngine();
    // Taken straight from the pool, so no counter was raised for this voice; the 3 set below would
    // drop to 2 if freeing it counted down.
    Voice* voice = engine->voicePool.Allocate();
    voice->Reset();
    voice->preview = 1;
    engine->playedVoices = 3;
    engine->FreeVoice(*voice);
    EXPECT_EQ(1, engine->previewState);
    EXPECT_EQ(3, engine->playedVoices);
}

TEST(VoiceList, ANoteIsFreedWithItsLastVoiceOnlyWhenReleased)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    NoteRecord* note = engine->notePool.Allocate();
    note->Reset();
    note->SetFlag(NoteActive, true);
    // Set by hand to match the two voices hooked to the note below; each FreeVoice takes one off.
    note->voiceCount = 2;
    Voice* a = StartTestVoice(*engine, 0);
    Voice* b = StartTestVoice(*engine, 0);
    a->note = b->note = note;
    // A fade of 0 ms is raised to the minimum. Releasing one voice also marks the shared note
    // released, which lets the last FreeVoice below free the record.
    b->Release(0, 0.0f, true);
    EXPECT_EQ(Voice::MinimumFadeMs, b->fadeTimeMs);
    EXPECT_EQ(VoiceFadingOut, b->state);
    EXPECT_TRUE(note->HasFlag(NoteReleased));
    engine->FreeVoice(*a);
    EXPECT_EQ(1, engine->notePool.GetCount());
    engine->FreeVoice(*b);
    EXPECT_TRUE(engine->notePool.IsEmpty());

    // Without the release only a note that is no longer active is freed.
    NoteRecord* other = engine->notePool.Allocate();
    other->Reset();
    other->SetFlag(NoteActive, true);
    engine->ReleaseNoteRecord(*other, false);
    EXPECT_EQ(1, engine->notePool.GetCount());
    other->SetFlag(NoteActive, false);
    // Being inactive is not enough: a pending use keeps the record until it is back at 0.
    other->pendingUses = 1;
    engine->ReleaseNoteRecord(*other, false);
    EXPECT_EQ(1, engine->notePool.GetCount());
    other->pendingUses = 0;
    engine->ReleaseNoteRecord(*other, false);
    EXPECT_TRUE(engine->notePool.IsEmpty());
    // A record already free is left alone.
    engine->ReleaseNoteRecord(*other, false);
    EXPECT_EQ(0, engine->notePool.GetCount());
}

TEST(VoiceList, ReleaseAndFadeInLeaveAFinishedVoiceAlone)
{
    Voice voice;
    voice.Init(3);
    voice.state = VoiceFinished;
    // Both calls ask for a fade, yet a finished voice keeps its state and its gain of 1; a
    // restarted fade-in would have set the gain to 0.
    voice.Release(5, 20.0f, true);
    voice.FadeIn(5, 20.0f, true);
    EXPECT_EQ(VoiceFinished, voice.state);
    EXPECT_EQ(1.0f, voice.fadeGain);
    voice.state = VoicePlaying;
    voice.fadeGain = 0.7f;
    // With false the fade-in goes on from the present gain, 0.7, which avoids a jump; with true,
    // as below, it starts again from 0.
    voice.FadeIn(4, 0.5f, false);
    EXPECT_EQ(VoiceFadingIn, voice.state);
    EXPECT_EQ(0.7f, voice.fadeGain);
    EXPECT_EQ(4, voice.fadeStartOffset);
    voice.FadeIn(4, 5.0f, true);
    EXPECT_EQ(0.0f, voice.fadeGain);
    EXPECT_FALSE(voice.stopAfterFade);
}

TEST(VoiceList, ABlockFadesReleasedVoicesOutAndFreesThem)
{
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    Voice* voice = StartTestVoice(*engine, 0);
    EXPECT_EQ(1, engine->ReleaseActiveVoices(0));
    EXPECT_EQ(0, engine->ReleaseActiveVoices(1));
    // No output has a destination; the fades must advance all the same.
    float* outputs[32] = {};
    // 10 ms at 44.1 kHz: 441 frames.
    engine->ProcessBlock(outputs, 0, 256);
    EXPECT_EQ(voice, engine->voicePool.GetHead());
    engine->ProcessBlock(outputs, 0, 256);
    EXPECT_TRUE(engine->voicePool.IsEmpty());
    EXPECT_EQ(0, engine->rack.GetSlot(0)->voiceCount);
}

} // namespace

namespace {

// A 16-bit mono WAV file of a few frames at the given rate.
std::filesystem::path WriteSmallWav(const std::filesystem::path& folder, uint32_t rate)
{
    std::filesystem::path file = folder / "tone.wav";
    WriteTestWav(file, rate, 1, {0, 1000, -1000, 2000, -2000, 0, 500, -500});
    return file;
}

TEST(VoiceList, SamplesArePlayedAndReleasedThroughTheEnginesPool)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("vantrel-engine-pool-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Path path;
    path.SetFromNativeText(WriteSmallWav(folder, 22050).string().c_str());

    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    instrument->EnsureGroup();
    Sample* sample = engine->samplePool.Acquire(path, 0, 0, false, 0);
    ASSERT_NE(sample, nullptr) << engine->samplePool.lastLoadResult;
    EXPECT_EQ(sample->targetRate, 44100) << "new samples take the engine's rate";
    instrument->GetZone(instrument->AddZone(0))->sample = sample;

    engine->SetSampleRate(48000);
    EXPECT_EQ(engine->samplePool.engineSampleRate, 48000);
    EXPECT_EQ(sample->targetRate, 48000) << "zones pass a new engine rate on to their samples";
    // The file's 22050 Hz against 48000 gives a ratio of 0.459375.
    EXPECT_DOUBLE_EQ(sample->playbackRatio, double(sample->sampleRate) / 48000.0);

    Voice* voice = StartTestVoice(*engine, 0);
    voice->sample = sample;
    // Counts the voice as a player of the sample. FreeVoice takes that count back through the
    // voice's sample pointer, so both must be set.
    ASSERT_TRUE(engine->samplePool.VoiceStarted(sample));
    engine->ReleaseSample(sample, true);
    EXPECT_EQ(engine->samplePool.GetSample(0), sample) << "a sample a voice plays survives the purge";
    engine->FreeVoice(*voice);
    EXPECT_EQ(engine->samplePool.GetPlayCount(0), 0);
    engine->samplePool.PurgeUnused();
    EXPECT_EQ(engine->samplePool.GetSample(0), nullptr);
    // The zone still points to the purged sample, so the pointer is cleared before the engine is
    // torn down.
    instrument->zones[0]->sample = nullptr;
    std::filesystem::remove_all(folder);
}

TEST(VoiceList, TheTuneOfAnSndFileSurvivesEveryRateChange)
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("vantrel-engine-snd-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // 64 mono frames at 32 kHz, tuned up by 12 tenths of a semitone.
    std::string bytes(42, '\0');
    // The header is 42 bytes, zero but for the tune at 20, the frame count at 30 and the rate at
    // 40, low byte first. The 16-bit samples follow.
    bytes[20] = 12;
    bytes[30] = 64;
    bytes[40] = char(32000 & 0xFF);
    bytes[41] = char(32000 >> 8);
    for (int i = 0; i < 64; ++i) {
        bytes.push_back(char(i * 300));
        bytes.push_back(char((i * 300) >> 8));
    }
    // The stream is a temporary, so the file is closed and complete before the pool reads it.
    std::ofstream((folder / "tuned.snd").string(), std::ios::binary) << bytes;
    Path path;
    path.SetFromNativeText((folder / "tuned.snd").string().c_str());
    // An octave has 120 tenths of a semitone, so 12 of them give 2^0.1, about 1.072.
    const double tune = std::pow(2.0, 12 / 120.0);

    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    instrument->EnsureGroup();
    Sample* sample = engine->samplePool.Acquire(path, 0, 0, false, 0);
    ASSERT_NE(sample, nullptr) << engine->samplePool.lastLoadResult;
    // The sample reports 44100 although the header says 32000, so at an engine rate of 44100 the
    // ratio is the tune alone.
    EXPECT_EQ(sample->sampleRate, 44100);
    EXPECT_DOUBLE_EQ(sample->playbackRatio, tune);
    instrument->GetZone(instrument->AddZone(0))->sample = sample;
    // Ends at the starting rate: a tune lost or applied twice on the way would show there. At
    // 48000 the ratio is 0.91875 times the tune.
    for (int32_t rate : {48000, 96000, 44100}) {
        engine->SetSampleRate(rate);
        EXPECT_DOUBLE_EQ(sample->playbackRatio, 44100.0 / rate * tune) << rate;
    }
    instrument->zones[0]->sample = nullptr;
    std::filesystem::remove_all(folder);
}

} // namespace
