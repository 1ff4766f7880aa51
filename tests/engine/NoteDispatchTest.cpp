// Which zones a note starts: its key's list in the key map, the zones'
// velocity ranges, the groups' MIDI channels and the note's group mask, keyless
// notes from scripts; how a note's fade time starts its voices; releases
// before a voice's start; the controller-learn pair and poly pressure; and
// a streamed voice that finds no streaming buffer.
#include "engine/core/ExternalSources.h"
#include "engine/model/GroupSubRecords.h"
#include "tests/engine/SoundingEngine.h"

namespace {

// Each test gets its own engine and one mono sample of 20000 frames at a constant 0.25, since the
// tests look at voices and records, not at the sound. They add zones, take a note from the pool
// and pass it to an event handler or straight to StartVoice.
class NoteDispatch : public ::testing::Test {
protected:
    NoteDispatch() { sample = s.LoadSample(1, 20000, [](int32_t, int32_t) { return 0.25f; }); }

    // Takes a cleared record from the engine's pool and starts nothing by itself. The fresh id is
    // what voices carry as noteId and what derived notes name in parentRef.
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
    // Follows the pool's list from head to tail. New voices join at the tail, so the zones come in
    // the order in which their voices started.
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

// Zones are numbered in the order added. Key 60 lies in zones 0, 1 and 2, but zone 2 asks for
// velocity 110 and the note has 100; zone 3 begins at key 61.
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
    // Group channels count from 1 and note channels from 0, while 0 and -1 let the notes here
    // through. Group channel 3 thus takes the note on channel 2 in the first row and refuses the
    // one on channel 1 in the second. In the last row the channels let both groups sound and the
    // mask decides: a set bit silences its group.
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
        // FreeVoice takes the voice off the list, which ends the loop and leaves the next row with
        // only its own voices.
        while (Voice* v = s.engine->voicePool.GetHead())
            s.engine->FreeVoice(*v);
    }
}

// With key and velocity -1 the note goes to the zones directly instead of through one key's list.
// Both zones cover keys 48 to 50, yet each gives one voice. Zone 0 plays at its root 45; root 70
// lies above zone 1's high key 60, so that voice takes 48.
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

// The sign picks the direction and the size gives the milliseconds: -5 fades in over 5 ms, 5 fades
// out over 5 ms, and 0 starts the voice without a fade.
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

// Event times carry 10 fractional bits, so 500 * 1024 means a delay of 500. A release at 200 comes
// before the voice starts and marks nothing on it; one at 600 sets the pending flag and leaves 600
// as the voice's releaseDelay.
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
    // The same record is sent again, so the note is first put back to having no release.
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
    // The pair holds the number and value of the first controller; the second one, 10 with value
    // 20, does not replace it.
    EXPECT_EQ(7, s.instrument->learnedController[0]);
    EXPECT_EQ(90, s.instrument->learnedController[1]);
    // For poly pressure data1 is the key and data2 the pressure, 127 giving 1.0. Key 60 lies in
    // the first group's zone, 50 to 70, and outside the second's, 80 to 90, whose state stays
    // untouched.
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
    // The map holds only a pointer into this vector, so the vector has to stay alive while a voice
    // owns a buffer. Three entries of 128 + 256 bytes plus 64 make 1216 bytes.
    std::vector<uint8_t> memory(3 * (128 + 256) + 64);
    StreamBufferMap& map = s.engine->streamBuffers;
    map.base = memory.data();
    map.segmentBytes = 256;
    // An odd count makes the second two-channel voice fail halfway: it can take the third buffer
    // but finds no fourth.
    map.capacity = 3;
    s.engine->HandleNoteEvent(Note(60));
    EXPECT_EQ(1, s.engine->playedVoices);
    // Bits 0 and 1 are set, one buffer for each channel of the voice.
    EXPECT_EQ(0x3u, map.taken[0]);
    EXPECT_FALSE(s.engine->TakeDfdVoiceFailure());
    s.engine->HandleNoteEvent(Note(62));
    EXPECT_EQ(1, s.engine->playedVoices) << "one buffer is left for a two-channel voice";
    EXPECT_TRUE(map.overflow);
    EXPECT_TRUE(s.engine->TakeDfdVoiceFailure()) << "the editor hears of the failure";
    EXPECT_FALSE(s.engine->TakeDfdVoiceFailure()) << "once";
    EXPECT_EQ(0x3u, map.taken[0]) << "the buffer the failed voice took went back";
    s.engine->FreeVoice(*s.engine->voicePool.GetHead());
    EXPECT_EQ(0u, map.taken[0]);
    EXPECT_FALSE(map.overflow) << "cleared with the last voice";
    stereo->streamed = 0;
}

TEST_F(NoteDispatch, AVoicePlaysToTheOverrideOrItsGroupsOutputAndItsAuxBus)
{
    // The default outputs: "st. 1", "st. 2", "surr. 5.1", then aux buses 0..3
    // on outputs 3..6; outputs 7 on do not exist.
    s.AddZone(sample, 0, 127, 60);
    s.instrument->sendLatency = 100;
    // An override of -1 leaves the choice to the group, where 64 + n means aux bus n: 64 + 2 is
    // bus 2 on output 3 + 2 = 5. Overrides are shifted by one, so 3 means output 2 and 65 means
    // bus 0 on output 3, while 0 gives -1, no direct output. An output that does not exist, such
    // as 8, falls back to 0.
    struct Case {
        int32_t outputOverride, groupOutput, output;
    } cases[] = {
        {-1, 1, 1},  {-1, 64 + 2, 5}, {-1, 8, 0},  {-1, 64 + 9, 0},
        {0, 1, -1},  {3, 1, 2},       {65, 1, 3},  {8, 1, 0},
        // Aux bus 4 has no output: the bus number itself is taken.
        {64 + 1 + 4, 1, 4},
    };
    for (const Case& c : cases) {
        s.group->outputMask = c.groupOutput;
        NoteRecord& note = Note(60);
        note.outputOverride = c.outputOverride;
        note.time = 10 * 1024;
        s.engine->StartVoice(0, 0, note, -1, -1);
        Voice& voice = *s.engine->voicePool.GetTail();
        EXPECT_EQ(c.output, voice.outputOverride) << c.outputOverride << "/" << c.groupOutput;
        // The 10 is the note's own time and the 100 is sendLatency. With -1 the voice does not go
        // straight into an output, so it gets no extra wait.
        EXPECT_EQ(c.output >= 0 ? 110 : 10, voice.startDelay)
            << "a voice straight into an output waits for the instrument's sends";
        s.engine->FreeVoice(voice);
    }
}

// A negative sampleEnd counts back from the end of the sample: 20000 - 2000 is 18000, so 17999 is
// the last frame a voice may start on. The offset is added to sampleStart and then limited: 100 +
// 17899 just fits, 50000 is cut to 17999, and -50 may go in front of the zone's start, to 50.
TEST_F(NoteDispatch, AStartOffsetMovesTheStartWithinTheSampleForThatVoiceOnly)
{
    Zone* zone = s.AddZone(sample, 0, 127, 60);
    zone->sampleStart = 100;
    zone->sampleEnd = -2000;
    struct Case {
        int32_t offset, position;
    } cases[] = {{0, 100}, {500, 600}, {-50, 50}, {17898, 17998}, {17899, 17999}, {50000, 17999}};
    for (const Case& c : cases) {
        NoteRecord& note = Note(60);
        note.startOffset = c.offset;
        s.engine->StartVoice(0, 0, note, -1, -1);
        Voice& voice = *s.engine->voicePool.GetTail();
        EXPECT_EQ(c.position, voice.position) << c.offset;
        EXPECT_EQ(100, zone->sampleStart) << "the zone keeps its own start";
        s.engine->FreeVoice(voice);
    }
}

// Volume and tune multiply the values of a plain note, so that note is started first as the
// baseline. Pan is added to the zone's 0.5 and limited to -1 to 1: 0.5 + 0.75 gives 1.0, and 0.5 -
// 2.0 gives -1.0.
TEST_F(NoteDispatch, TheNotesVolumeTuneAndPanScaleItsVoices)
{
    s.AddZone(sample, 0, 127, 60)->zonePan = 0.5f;
    auto start = [&](float volume, float tune, float pan) {
        NoteRecord& note = Note(60);
        note.volume = volume;
        note.tune = tune;
        note.pan = pan;
        s.engine->StartVoice(0, 0, note, -1, -1);
        return s.engine->voicePool.GetTail();
    };
    const Voice* plain = start(1.0f, 1.0f, 0.0f);
    const float volume = plain->volume, tune = plain->tuneFactor, pan = plain->pan;
    ASSERT_FLOAT_EQ(0.5f, pan);
    struct Case {
        float volume, tune, pan, expectedPan;
    } cases[] = {{0.5f, 2.0f, 0.25f, 0.75f}, {2.0f, 0.5f, 0.75f, 1.0f}, {1.0f, 1.0f, -2.0f, -1.0f}};
    for (const Case& c : cases) {
        const Voice* voice = start(c.volume, c.tune, c.pan);
        EXPECT_FLOAT_EQ(volume * c.volume, voice->volume) << c.volume;
        EXPECT_EQ(voice->volume, voice->currentVolume) << "the voice starts at its gain";
        EXPECT_FLOAT_EQ(tune * c.tune, voice->tuneFactor) << c.tune;
        EXPECT_FLOAT_EQ(c.expectedPan, voice->pan) << c.pan;
    }
}

TEST_F(NoteDispatch, KeyVelocityAndReleaseTriggerSourcesTakeTheVoicesValues)
{
    s.AddZone(sample, 0, 127, 60);
    // Without a table, key position is the distance from key 60 in octaves: 72 gives 1, and an
    // override of 48 replaces the note's key and gives -1. Velocity is divided by 127. The release
    // counter falls from 1 to 0 over span milliseconds, so 250 of 1000 leaves 0.75, 1500 stops at
    // 0, and a span of 0 stays at 1.
    struct Case {
        uint8_t source;
        bool table;
        int32_t key, velocity, keyOverride, span;
        float elapsed, value;
    } cases[] = {
        {ExtModSourceKeyPos, false, 72, 100, -1, 0, 0.0f, 1.0f},
        {ExtModSourceKeyPos, false, 72, 100, 48, 0, 0.0f, -1.0f},
        {ExtModSourceKeyPos, true, 72, 100, -1, 0, 0.0f, 72.0f},
        {ExtModSourceVelocity, false, 60, 64, -1, 0, 0.0f, 64.0f / 127.0f},
        {ExtModSourceVelocity, true, 60, 127, -1, 0, 0.0f, 127.0f},
        {ExtModSourceRlsTrigCounter, false, 60, 100, -1, 0, 400.0f, 1.0f},
        {ExtModSourceRlsTrigCounter, false, 60, 100, -1, 1000, 250.0f, 0.75f},
        {ExtModSourceRlsTrigCounter, false, 60, 100, -1, 1000, 1500.0f, 0.0f},
        // 0.667 of 128 points: 85.376 between points 85 and 86.
        {ExtModSourceRlsTrigCounter, true, 60, 100, -1, 1000, 333.0f, 85.376f},
        // The last point has no next one to lean towards.
        {ExtModSourceRlsTrigCounter, true, 60, 100, -1, 1000, 0.0f, 127.0f},
    };
    ExtMod& source = *ProvideExtMod(s.group->extMods[0]);
    for (const Case& c : cases) {
        source.Reset();
        source.source = c.source;
        source.active = 1;
        source.useModTable = c.table ? 1 : 0;
        // Each point holds its own index, so the value read back tells which point was looked up
        // and how far it leaned towards the next.
        for (int32_t i = 0; i < ExtMod::TablePointCount; ++i)
            source.modTable[i] = float(i);
        s.group->releaseTrigger = 1;
        s.group->rlsTrigCounter = c.span;
        s.engine->keyElapsedMs[c.key] = c.elapsed;
        // Cleared before each start, so the 1 checked below can only come from this voice.
        s.group->modulationState[0].changed = 0;
        NoteRecord& note = Note(c.key, c.velocity);
        s.engine->StartVoice(0, 0, note, c.keyOverride, -1);
        EXPECT_NEAR(c.value, s.group->modulationState[0].value, 1e-4f)
            << int(c.source) << " key " << c.key << " span " << c.span << " elapsed " << c.elapsed;
        EXPECT_EQ(1, s.group->modulationState[0].changed);
        s.engine->FreeVoice(*s.engine->voicePool.GetTail());
    }
    // Without the group's release trigger its counter source is left alone.
    source.Reset();
    source.source = ExtModSourceRlsTrigCounter;
    source.active = 1;
    s.group->releaseTrigger = 0;
    s.group->modulationState[0].changed = 0;
    s.engine->StartVoice(0, 0, Note(60), -1, -1);
    EXPECT_EQ(0, s.group->modulationState[0].changed);
}

TEST_F(NoteDispatch, ControllersReachTheSourcesOfTheGroupsOnTheirChannel)
{
    int32_t second = s.instrument->AddGroup(0);
    s.AddZone(sample, 0, 127, 60, 0);
    s.AddZone(sample, 0, 127, 60, second);
    s.engine->rack.midiChannel[0] = 0;
    // Pitch bend joins two 7-bit halves with data2 on top: 96 * 128 + 64 is 12352, and 12352 -
    // 8192 leaves 4160 of 8192. Channel pressure carries its value in data1, a controller in
    // data2. With cc64Mode 1, controller 64 still marks its source as changed but gives it 0
    // instead of 1.
    struct Case {
        uint8_t source, controller;
        bool table;
        int16_t type, data1, data2, cc64Mode;
        float value;
    } cases[] = {
        // Pitch bend 96 × 128 + 64: index 96, fraction 64 / 16384.
        {ExtModSourcePitchBend, 0, false, EventPitchBend, 64, 96, 0, 4160.0f / 8192.0f},
        {ExtModSourcePitchBend, 0, true, EventPitchBend, 64, 96, 0, 96.0f + 64.0f / 16384.0f},
        {ExtModSourcePitchBend, 0, false, EventPitchBend, 0, 0, 0, -1.0f},
        {ExtModSourceMonoAfterTouch, 0, false, EventChannelPressure, 100, 0, 0, 100.0f / 127.0f},
        {ExtModSourceMidiCC, 7, false, EventController, 7, 127, 0, 1.0f},
        {ExtModSourceMidiCC, 7, true, EventController, 7, 30, 0, 30.0f},
        {ExtModSourceMidiCC, 64, false, EventController, 64, 127, 0, 1.0f},
        {ExtModSourceMidiCC, 64, false, EventController, 64, 127, 1, 0.0f},
    };
    for (const Case& c : cases) {
        // Both groups get the same source and table, so only their channels can make their results
        // differ.
        for (Group* group : s.instrument->groups) {
            ExtMod& source = *ProvideExtMod(group->extMods[0]);
            source.Reset();
            source.source = c.source;
            source.ccNumber = c.controller;
            source.active = 1;
            source.useModTable = c.table ? 1 : 0;
            for (int32_t i = 0; i < ExtMod::TablePointCount; ++i)
                source.modTable[i] = float(i);
            group->modulationState[0] = StaticModulation();
        }
        // The second group listens on channel 3 only.
        s.instrument->GetGroup(second)->midiChannel = 3;
        s.instrument->cc64Mode = c.cc64Mode;
        ControllerRecord& record = *s.engine->controllerPool.Allocate();
        record.Reset();
        record.type = c.type;
        record.data1 = c.data1;
        record.data2 = c.data2;
        // Event channels count from 0, so 1 does not match the second group's 3, which stands for
        // event channel 2.
        record.channel = 1;
        record.address = 0;
        s.engine->HandleControllerEvent(record);
        EXPECT_NEAR(c.value, s.group->modulationState[0].value, 1e-5f) << c.type << " " << c.data1;
        EXPECT_EQ(1, s.group->modulationState[0].changed);
        EXPECT_EQ(0, s.instrument->GetGroup(second)->modulationState[0].changed) << "a group on another channel";
        s.engine->controllerPool.Release(&record);
    }
    // Another controller's source is not touched.
    ExtMod& source = *s.group->extMods[0];
    source.source = ExtModSourceMidiCC;
    source.ccNumber = 8;
    s.group->modulationState[0] = StaticModulation();
    ControllerRecord& record = *s.engine->controllerPool.Allocate();
    record.Reset();
    record.type = EventController;
    record.data1 = 7;
    record.data2 = 100;
    record.channel = 1;
    record.address = 0;
    s.engine->HandleControllerEvent(record);
    EXPECT_EQ(0, s.group->modulationState[0].changed);
}

// A note goes down with the played one only if it names that note's id in parentRef, has
// NoteEndsWithFollowed set and holds no release yet. The five notes cover the played note, one
// that meets all of this, one already released, one without a parent and one without the flag.
TEST_F(NoteDispatch, AReleaseReachesTheNotesDerivedFromTheReleasedOne)
{
    s.AddZone(sample, 0, 127, 60);
    NoteRecord& played = Note(60);
    s.engine->HandleNoteEvent(played);
    NoteRecord& derived = Note(64);
    derived.parentRef = played.id;
    derived.SetFlag(NoteEndsWithFollowed, true);
    s.engine->HandleNoteEvent(derived);
    NoteRecord& releasedBefore = Note(67);
    releasedBefore.parentRef = played.id;
    releasedBefore.SetFlag(NoteEndsWithFollowed, true);
    s.engine->HandleNoteEvent(releasedBefore);
    ReleaseRecord& earlier = *s.engine->releasePool.Allocate();
    earlier.Reset();
    earlier.note = &releasedBefore;
    earlier.time = 5 * 1024;
    // Set by hand without handling the event, so the note counts as released while its voice has
    // no release pending.
    releasedBefore.release = &earlier;
    NoteRecord& unrelated = Note(72);
    s.engine->HandleNoteEvent(unrelated);
    // Follows the played note but ends on its own.
    NoteRecord& following = Note(74);
    following.parentRef = played.id;
    s.engine->HandleNoteEvent(following);

    ReleaseRecord& release = *s.engine->releasePool.Allocate();
    release.Reset();
    release.note = &played;
    release.time = 300 * 1024;
    release.releaseVelocity = 90;
    s.engine->HandleReleaseEvent(release);
    for (NoteRecord* note : {&played, &derived}) {
        EXPECT_EQ(&release, note->release) << note->key;
        EXPECT_FALSE(note->HasFlag(NoteActive)) << note->key;
        EXPECT_EQ(300 * 1024, note->time) << note->key;
    }
    EXPECT_EQ(&earlier, releasedBefore.release) << "a derived note already released keeps its release";
    EXPECT_EQ(nullptr, unrelated.release);
    EXPECT_EQ(nullptr, following.release) << "a note that only follows is not ended with it";
    for (const Voice* voice = s.engine->voicePool.GetHead(); voice != nullptr; voice = voice->next) {
        // Voices point back to their note by id. The check covers the whole pool, so a release
        // that spread to the wrong voice would show as well.
        bool releasedNow = voice->noteId == played.id || voice->noteId == derived.id;
        EXPECT_EQ(releasedNow ? 1 : 0, voice->releaseDelayPending) << voice->key;
        if (releasedNow) {
            EXPECT_EQ(300, voice->releaseDelay);
            EXPECT_EQ(90, voice->releaseVelocity);
        }
    }
}

// With ignoringScript set, a release reaches neither the voice nor the note's release pointer. The
// handler still sets NoteReleaseCallbacksStarted, and scriptSlot ends up at the slot that ignored
// the note.
TEST_F(NoteDispatch, AnIgnoredReleaseLeavesTheVoicesSoundingAndTheNoteOpen)
{
    s.AddZone(sample, 0, 127, 60);
    NoteRecord& note = Note(60);
    s.engine->HandleNoteEvent(note);
    ASSERT_EQ(1, note.voiceCount);
    // A script of slot 0 ignored the note's release.
    note.ignoringScript = 0;
    ReleaseRecord& release = *s.engine->releasePool.Allocate();
    release.Reset();
    release.note = &note;
    s.engine->HandleReleaseEvent(release);
    EXPECT_TRUE(note.HasFlag(NoteReleased)) << "a later release reaches the note again";
    EXPECT_EQ(nullptr, note.release);
    EXPECT_TRUE(note.HasFlag(NoteReleaseCallbacksStarted));
    EXPECT_EQ(0, note.scriptSlot);
    EXPECT_EQ(0, s.engine->voicePool.GetHead()->releaseDelayPending);

    // Skipped callbacks leave an ignored note's flags as they were.
    NoteRecord& other = Note(62);
    s.engine->HandleNoteEvent(other);
    other.ignoringScript = 0;
    ReleaseRecord& skipping = *s.engine->releasePool.Allocate();
    skipping.Reset();
    skipping.note = &other;
    // This path differs from the one above in that the release is stored on the note and
    // NoteReleased stays unset, though the voice keeps sounding here too.
    skipping.skipCallbacks = 1;
    s.engine->HandleReleaseEvent(skipping);
    EXPECT_FALSE(other.HasFlag(NoteReleased));
    EXPECT_EQ(&skipping, other.release);
    EXPECT_EQ(0, s.engine->voicePool.GetTail()->releaseDelayPending);
}

} // namespace
