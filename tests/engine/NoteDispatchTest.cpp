// Which zones a note starts: its key's list in the key map, the zones'
// velocity ranges, the groups' MIDI channels and the note's group mask, keyless
// notes from scripts; how a note's fade time starts its voices; releases
// before a voice's start; the controller-learn pair and poly pressure; and
// a streamed voice that finds no streaming buffer.
#include "engine/ExternalSources.h"
#include "tests/engine/SoundingEngine.h"

namespace {

class NoteDispatch : public ::testing::Test {
protected:
    NoteDispatch() { sample = s.LoadSample(1, 20000, [](int32_t, int32_t) { return 0.25f; }); }

    NoteRecord& Note(int32_t key, int32_t velocity = 100, int32_t channel = 0)
    {
        NoteRecord& note = *s.engine->notePool.Allocate();
        note.Reset();
        note.key = int16_t(key);
        note.velocity = int16_t(velocity);
        note.channel = int16_t(channel);
        note.address = 0;
        note.id = s.engine->NewEventId();
        return note;
    }
    std::vector<int32_t> SoundingZones() const
    {
        std::vector<int32_t> zones;
        for (const Voice* v = s.engine->voicePool.GetHead(); v != nullptr; v = v->next)
            zones.push_back(v->zoneIndex);
        return zones;
    }

    SoundingEngine s;
    Sample* sample = nullptr;
};

TEST_F(NoteDispatch, AKeyStartsTheZonesOfItsListWithinTheirVelocities)
{
    s.AddZone(sample, 60, 60, 60);
    s.AddZone(sample, 55, 65, 60);
    s.AddZone(sample, 60, 60, 60)->lowVelocity = 110;
    s.AddZone(sample, 61, 70, 60);
    s.engine->HandleNoteEvent(Note(60));
    EXPECT_EQ((std::vector<int32_t>{0, 1}), SoundingZones());

    NoteRecord& unmapped = Note(90);
    unmapped.SetFlag(NoteReleased, true);
    s.engine->HandleNoteEvent(unmapped);
    EXPECT_EQ(2u, SoundingZones().size());
    EXPECT_FALSE(unmapped.HasFlag(NoteActive)) << "a note with no zones is deactivated";
}

TEST_F(NoteDispatch, GroupChannelsAndTheGroupMaskDecideWhichGroupsSound)
{
    int32_t second = s.instrument->AddGroup(0);
    s.AddZone(sample, 0, 127, 60, 0);
    s.AddZone(sample, 0, 127, 60, second);
    s.engine->rack.midiChannel[0] = 0;
    struct Case {
        int16_t channel0, channel1;
        int32_t noteChannel;
        bool mask1;
        std::vector<int32_t> zones;
    };
    const Case cases[] = {{3, 0, 2, false, {0, 1}}, {3, 0, 1, false, {1}}, {-1, 2, 1, false, {0, 1}},
                          {0, 0, 5, true, {0}}};
    for (const Case& c : cases) {
        s.group->midiChannel = c.channel0;
        s.instrument->GetGroup(second)->midiChannel = c.channel1;
        NoteRecord& note = Note(60, 100, c.noteChannel);
        note.scriptSlot = 0;
        if (c.mask1)
            note.groupMask[0] = 1u << second;
        s.engine->HandleNoteEvent(note);
        EXPECT_EQ(c.zones, SoundingZones()) << c.channel0 << "/" << c.channel1 << " on channel " << c.noteChannel;
        while (Voice* v = s.engine->voicePool.GetHead())
            s.engine->FreeVoice(*v);
    }
}

TEST_F(NoteDispatch, AKeylessNoteStartsEveryZoneOnceAtItsRootKey)
{
    s.AddZone(sample, 40, 50, 45);
    s.AddZone(sample, 48, 60, 70);
    NoteRecord& note = Note(-1, -1);
    s.engine->HandleNoteEvent(note);
    std::vector<int32_t> keys;
    for (const Voice* v = s.engine->voicePool.GetHead(); v != nullptr; v = v->next)
        keys.push_back(v->key);
    EXPECT_EQ((std::vector<int32_t>{45, 48}), keys) << "a root key outside the range gives the low key";
    EXPECT_EQ(-1, note.key) << "the note keeps its own key";
}

TEST_F(NoteDispatch, TheFadeTimeOfANoteFadesItsVoicesInOrOut)
{
    s.AddZone(sample, 0, 127, 60);
    for (float fade : {-5.0f, 5.0f, 0.0f}) {
        NoteRecord& note = Note(60);
        note.fadeTime = fade;
        s.engine->HandleNoteEvent(note);
        Voice& voice = *s.engine->voicePool.GetTail();
        EXPECT_EQ(fade < 0 ? VoiceFadingIn : fade > 0 ? VoiceFadingOut : VoicePlaying, voice.state);
        if (fade < 0) {
            EXPECT_EQ(0.0f, voice.fadeGain) << "a fade-in starts silent";
        }
        if (fade != 0) {
            EXPECT_EQ(5.0f, voice.fadeTimeMs);
        }
    }
}

TEST_F(NoteDispatch, AReleaseBeforeAVoiceStartsLeavesItPlaying)
{
    s.AddZone(sample, 0, 127, 60);
    NoteRecord& note = Note(60);
    note.time = 500 * 1024;
    s.engine->HandleNoteEvent(note);
    ReleaseRecord& release = *s.engine->releasePool.Allocate();
    release.Reset();
    release.note = &note;
    release.time = 200 * 1024;
    s.engine->HandleReleaseEvent(release);
    EXPECT_EQ(0, s.engine->voicePool.GetHead()->releaseDelayPending);
    release.time = 600 * 1024;
    note.release = nullptr;
    s.engine->HandleReleaseEvent(release);
    EXPECT_EQ(1, s.engine->voicePool.GetHead()->releaseDelayPending);
    EXPECT_EQ(600, s.engine->voicePool.GetHead()->releaseDelay);
}

TEST_F(NoteDispatch, ControllerLearnAndPolyPressureReachTheirGroups)
{
    int32_t second = s.instrument->AddGroup(0);
    s.AddZone(sample, 50, 70, 60, 0);
    s.AddZone(sample, 80, 90, 85, second);
    for (Group* group : s.instrument->groups) {
        ExtMod*& source = group->extMods[0];
        source = NewModelObject<ExtMod>();
        source->Reset();
        source->source = ExtModSourcePolyAfterTouch;
        source->active = 1;
    }
    auto controller = [&](int16_t type, int16_t data1, int16_t data2) {
        ControllerRecord& record = *s.engine->controllerPool.Allocate();
        record.Reset();
        record.type = type;
        record.data1 = data1;
        record.data2 = data2;
        record.channel = 0;
        record.address = 0;
        s.engine->HandleControllerEvent(record);
    };
    controller(EventController, 7, 90);
    controller(EventController, 10, 20);
    EXPECT_EQ(7, s.instrument->learnedController[0]);
    EXPECT_EQ(90, s.instrument->learnedController[1]);
    controller(EventPolyPressure, 60, 127);
    EXPECT_EQ(1.0f, s.group->modulationState[0].value);
    EXPECT_EQ(StaticModulation().value, s.instrument->GetGroup(second)->modulationState[0].value);
    EXPECT_EQ(0, s.instrument->GetGroup(second)->modulationState[0].changed);
}

TEST_F(NoteDispatch, AStreamedVoiceWithoutABufferDoesNotStartAndReturnsWhatItTook)
{
    Sample* stereo = s.LoadSample(2, 1000, [](int32_t, int32_t) { return 0.25f; });
    stereo->streamed = 1;
    s.AddZone(stereo, 0, 127, 60);
    std::vector<uint8_t> memory(3 * (128 + 256) + 64);
    StreamBufferMap& map = s.engine->streamBuffers;
    map.base = memory.data();
    map.segmentBytes = 256;
    map.capacity = 3;
    s.engine->HandleNoteEvent(Note(60));
    EXPECT_EQ(1, s.engine->playedVoices);
    EXPECT_EQ(0x3u, map.taken[0]);
    s.engine->HandleNoteEvent(Note(62));
    EXPECT_EQ(1, s.engine->playedVoices) << "one buffer is left for a two-channel voice";
    EXPECT_TRUE(map.overflow);
    EXPECT_EQ(0x3u, map.taken[0]) << "the buffer the failed voice took went back";
    s.engine->FreeVoice(*s.engine->voicePool.GetHead());
    EXPECT_EQ(0u, map.taken[0]);
    EXPECT_FALSE(map.overflow) << "cleared with the last voice";
    stereo->streamed = 0;
}

} // namespace
