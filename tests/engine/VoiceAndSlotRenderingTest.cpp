// Where a block's voices and slots sound: a voice with its own output
// renders straight into it, a slot feeds the first output of each aux bus
// it sends to, a slot whose instruments produced nothing is silent; when a
// delayed note-off ends a voice (its loops, its volume envelope), and how
// the sample preview starts.
#include "tests/engine/SoundingEngine.h"

namespace {

constexpr float Level = 0.25f;
constexpr float AuxThreshold = 1.52587890625e-5f;

// Every host channel of one block, with the events at their frames.
std::vector<std::vector<float>> RenderAllChannels(SoundingEngine& s, const std::vector<MidiEvent>& events,
                                                  int32_t frames)
{
    std::vector<std::vector<float>> host(Engine::HostOutputCount, std::vector<float>(size_t(frames), -7.0f));
    float* pointers[Engine::HostOutputCount];
    for (int32_t h = 0; h < Engine::HostOutputCount; ++h)
        pointers[h] = host[size_t(h)].data();
    int32_t order = 0;
    for (const MidiEvent& e : events)
        s.engine->ReceiveMidiEvent(e.status, e.data1, e.data2, 0, e.frame * 1024 + order++);
    s.engine->DispatchDueInputEvents(frames);
    s.engine->ProcessEvents(frames);
    s.engine->ProcessBlock(pointers, 0, frames);
    return host;
}

TEST(VoiceAndSlotRendering, AVoiceWithItsOwnOutputNeverReachesItsInstrument)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(1, 20000, [](int32_t, int32_t) { return Level; }), 0, 127, 60);
    // The group plays on output 1 ("st. 2", engine and host channels 2
    // and 3); the slot stays on output 0.
    s.group->outputMask = 1;
    auto host = RenderAllChannels(s, {NoteOn(0, 60)}, 256);
    ASSERT_EQ(1, s.engine->voicePool.GetCount());
    EXPECT_EQ(1, s.engine->voicePool.GetHead()->outputOverride);
    EXPECT_EQ(Level, host[2][100]);
    EXPECT_EQ(Level, host[3][100]);
    EXPECT_EQ(std::vector<float>(256, 0.0f), host[0]) << "the slot's output hears nothing";
    EXPECT_EQ(std::vector<float>(256, 0.0f), host[1]);
    EXPECT_EQ(0, s.instrument->slotUseCount) << "only voices that play through the instrument use it";
}

TEST(VoiceAndSlotRendering, AuxSendsFromTheThresholdUpToTheFirstOutputOfTheirBus)
{
    struct Row {
        const char* name;
        float level;
        bool heard;
    };
    const Row rows[] = {
        {"the threshold itself is sent", AuxThreshold, true},
        {"below the threshold nothing", AuxThreshold * 0.99f, false},
        {"a full send", 0.5f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SoundingEngine s;
        s.AddZone(s.LoadSample(1, 20000, [](int32_t, int32_t) { return Level; }), 0, 127, 60);
        // Aux bus 1 is output 4 ("aux 2", host channels 12 and 13); output
        // 5 ("aux 3", 14 and 15) is moved onto bus 1 as well.
        s.engine->rack.outputs[5].auxIdx = 1;
        s.engine->rack.auxSendLevel[0][1] = row.level;
        auto host = RenderAllChannels(s, {NoteOn(0, 60)}, 256);
        EXPECT_EQ(Level, host[0][100]) << "the slot's own output";
        EXPECT_EQ(row.heard ? Level * row.level : 0.0f, host[12][100]);
        EXPECT_EQ(row.heard ? Level * row.level : 0.0f, host[13][100]);
        EXPECT_EQ(std::vector<float>(256, 0.0f), host[14]) << "only the first output of the bus";
        EXPECT_EQ(std::vector<float>(256, 0.0f), host[10]) << "aux 1 is another bus";
    }
}

TEST(VoiceAndSlotRendering, ASlotWhoseInstrumentsProducedNothingIsSilentAndUnmixed)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(1, 20000, [](int32_t, int32_t) { return Level; }), 0, 127, 60);
    InstrumentSlot& slot = *s.engine->rack.GetSlot(0);
    slot.silent = false;
    slot.renderedThisBlock = true;
    s.engine->eventBlockLength = 64;
    s.engine->RenderInstruments(-1);
    EXPECT_TRUE(slot.silent);
    EXPECT_FALSE(slot.renderedThisBlock);
    EXPECT_FALSE(s.engine->rack.IsOutputFilled(0, 0));
    EXPECT_EQ(0, s.engine->rack.outputSignal[0]);
}

// Each block visits every slot that holds a program, the first and last of
// each half of the rack's 64 among them: an instrument alone in its slot,
// listening on the channel of the note, sounds at its level.
TEST(VoiceAndSlotRendering, AnInstrumentSoundsInEverySlotOfTheRack)
{
    for (int32_t index : {1, 31, 32, 33, 62, 63}) {
        SoundingEngine s;
        Instrument& instrument = *AddInstrument(*s.engine, index * InstrumentRack::ProgramCount);
        instrument.volume = 1.0f;
        instrument.pan = 0.0f;
        s.engine->rack.GetSlot(index)->SetOutput(0, true);
        instrument.EnsureGroup();
        Group& group = *instrument.GetGroup(0);
        group.volume = 1.0f;
        group.channelCount = 2;
        group.ResetOutputRouting();
        s.instrument = &instrument;
        s.group = &group;
        s.AddZone(s.LoadSample(1, 20000, [](int32_t, int32_t) { return Level; }), 0, 127, 60);
        s.engine->rack.midiChannel[0] = 16;
        s.engine->rack.midiChannel[index] = 1;
        auto host = RenderAllChannels(s, {NoteOn(0, 60)}, 256);
        ASSERT_EQ(1, s.engine->voicePool.GetCount()) << "slot " << index;
        EXPECT_EQ(Level, host[0][100]) << "slot " << index;
        EXPECT_EQ(Level, host[1][100]) << "slot " << index;
    }
}

struct ReleaseRow {
    const char* name;
    std::function<void(SoundingEngine&, Zone&)> setUp;
    // Right after the note-off: still playing, or fading out over 10 ms.
    bool playsOn;
};

TEST(VoiceAndSlotRendering, ADelayedNoteOffReleasesAVoiceUnlessItsLoopsOrEnvelopesEndIt)
{
    auto volumeEnvelope = [](SoundingEngine& s, int16_t target, bool bypass) {
        IntMod& envelope = s.AddVolumeEnvelope(0, 0);
        envelope.envelope.sustain = 1.0f;
        envelope.envelope.release = 50.0f;
        envelope.targets[0].target = target;
        envelope.bypass = bypass ? 1 : 0;
        s.RebuildModulators();
    };
    const ReleaseRow rows[] = {
        {"no loop", [](SoundingEngine&, Zone&) {}, false},
        {"a one-shot first loop plays on",
         [](SoundingEngine&, Zone& z) { SoundingEngine::SetLoop(z, 0, 100, 100, SampleLoopOneShot); }, true},
        {"an endless until-end loop is released",
         [](SoundingEngine&, Zone& z) { SoundingEngine::SetLoop(z, 0, 100, 100, SampleLoopUntilEnd, 0); }, false},
        {"a counted until-end loop is passed over to a one-shot",
         [](SoundingEngine&, Zone& z) {
             SoundingEngine::SetLoop(z, 0, 100, 100, SampleLoopUntilEnd, 2);
             SoundingEngine::SetLoop(z, 1, 400, 100, SampleLoopOneShot);
         },
         true},
        {"an until-release loop is passed over to an endless until-end loop",
         [](SoundingEngine&, Zone& z) {
             SoundingEngine::SetLoop(z, 0, 100, 100, SampleLoopUntilRelease);
             SoundingEngine::SetLoop(z, 1, 400, 100, SampleLoopUntilEnd, 0);
             SoundingEngine::SetLoop(z, 2, 800, 100, SampleLoopOneShot);
         },
         false},
        {"a volume envelope ends the voice itself",
         [&](SoundingEngine& s, Zone&) { volumeEnvelope(s, 2, false); }, true},
        {"an envelope on the pitch does not",
         [&](SoundingEngine& s, Zone&) { volumeEnvelope(s, 6, false); }, false},
        {"nor does a bypassed volume envelope",
         [&](SoundingEngine& s, Zone&) { volumeEnvelope(s, 2, true); }, false},
    };
    for (const ReleaseRow& row : rows) {
        SCOPED_TRACE(row.name);
        SoundingEngine s;
        Zone* zone = s.AddZone(s.LoadSample(1, 40000, [](int32_t, int32_t) { return Level; }), 0, 127, 60);
        row.setUp(s, *zone);
        s.Play({NoteOn(0, 60), NoteOff(600, 60)}, 1024);
        ASSERT_EQ(1, s.engine->voicePool.GetCount());
        const Voice& voice = *s.engine->voicePool.GetHead();
        EXPECT_EQ(0, voice.keyHeld) << "the note-off reached the voice";
        if (row.playsOn) {
            EXPECT_EQ(VoicePlaying, voice.state);
        } else {
            EXPECT_EQ(VoiceFadingOut, voice.state);
            EXPECT_EQ(10.0f, voice.fadeTimeMs);
        }
    }
}

TEST(VoiceAndSlotRendering, OnlyTheEndOfAVolumeEnvelopeEndsItsVoice)
{
    // A DBD envelope runs out 30 ms after the note-on, with the key still
    // down and the sample far from its end: on the volume it ends the voice
    // (silent by then), on the pitch the voice sounds on.
    for (int16_t target : {int16_t(2), int16_t(6)}) {
        SoundingEngine s;
        s.AddZone(s.LoadSample(1, 40000, [](int32_t, int32_t) { return Level; }), 0, 127, 60);
        IntMod& envelope = s.AddVolumeEnvelope(0, 2);
        envelope.envelope.decay1 = 10.0f;
        envelope.envelope.decay2 = 20.0f;
        envelope.targets[0].target = target;
        s.RebuildModulators();
        s.Play({NoteOn(0, 60)}, 1024);
        EXPECT_EQ(1, s.engine->voicePool.GetCount());
        StereoOut out = s.Play({}, 2048);
        if (target == 2) {
            EXPECT_TRUE(s.engine->voicePool.IsEmpty()) << "the volume envelope's end freed the voice";
        } else {
            ASSERT_EQ(1, s.engine->voicePool.GetCount());
            EXPECT_EQ(VoicePlaying, s.engine->voicePool.GetHead()->state);
            EXPECT_NE(0.0f, out.left.back()) << "the note goes on sounding";
        }
    }
}

TEST(VoiceAndSlotRendering, APreviewThatCannotSoundDoesNotStart)
{
    SoundingEngine s;
    Sample* sample = s.LoadSample(1, 4000, [](int32_t, int32_t) { return Level; });
    s.engine->preview.sample = sample;

    // Every voice taken: the preview has ended, so that EndPreview may give
    // back a sample it acquired.
    std::vector<Voice*> taken;
    while (Voice* voice = s.engine->voicePool.Allocate())
        taken.push_back(voice);
    ASSERT_FALSE(taken.empty());
    s.engine->previewState = 3;
    s.engine->ServicePreviewVoice();
    EXPECT_EQ(1, s.engine->previewState);
    for (Voice* voice : taken)
        s.engine->voicePool.Release(voice);

    // No output to play on: it ends at once and takes no voice.
    s.engine->preview.output = -1;
    s.engine->previewState = 3;
    s.engine->ServicePreviewVoice();
    EXPECT_EQ(1, s.engine->previewState);
    EXPECT_TRUE(s.engine->voicePool.IsEmpty());
}

} // namespace
