// Which voices a started voice silences: the stealing modes of a limit,
// prefer-released, exclusion groups, the voice-group, instrument, bank and
// multi limits; and the gains of the key and velocity cross-fades.
#include "engine/model/VoiceGroup.h"
#include "tests/engine/SoundingEngine.h"

#include <map>

namespace {

// Serves as both the fade time set in a limit and the one expected back. 100 ms is thousands of
// frames at usual rates, so a voice stolen at the last note is still fading, and still in the
// pool, when the rows look 64 frames later.
constexpr float LimitFadeMs = 100.0f;

// The keys of the voices still playing, and for the voices the limits
// released, their fade times.
struct Outcome {
    std::vector<int32_t> playing;
    // Keyed by key, so two released voices of one key would fall together; the rows therefore play
    // each key once.
    std::map<int32_t, float> released;
};

// Sorts the voices left in the pool by state alone: one that is neither playing nor fading in
// counts as released, whatever ended it. A voice already freed shows up in neither list.
Outcome Inspect(const Engine& engine)
{
    Outcome outcome;
    for (const Voice* v = engine.voicePool.GetHead(); v != nullptr; v = v->next) {
        if (v->state == VoicePlaying || v->state == VoiceFadingIn)
            outcome.playing.push_back(v->key);
        else
            outcome.released[v->key] = v->fadeTimeMs;
    }
    return outcome;
}

// The test's own group settings: voice group vg of the instrument with a
// limit and a mode, fading its stolen voices out over 100 ms.
VoiceGroup& LimitGroup(SoundingEngine& s, int32_t vg, int32_t max, int16_t mode, bool preferReleased = false)
{
    VoiceGroup& record = *s.instrument->GetVoiceGroup(vg);
    record.maxNumVoices = max;
    record.mode = mode;
    record.preferReleased = preferReleased;
    record.msFadeTime = int32_t(LimitFadeMs);
    // Moves the fixture's group into the voice group just set up, otherwise its notes would not
    // count towards this limit. With several calls the last one decides where the group stays.
    s.group->voiceGroup = vg;
    return record;
}

// One case: setUp runs once the zone for keys 0 to 71 exists, then the events play. They must be
// in frame order, as the last one sets the length of the run. The order of the expected keys does
// not matter.
struct Row {
    const char* name;
    std::function<void(SoundingEngine&)> setUp;
    std::vector<MidiEvent> events;
    std::vector<int32_t> playing;
    std::vector<int32_t> released;
};

TEST(VoiceLimits, StealingModesExclusionGroupsAndLimits)
{
    const std::vector<Row> rows = {
        {"voice group of one, kill oldest",
         [](SoundingEngine& s) { LimitGroup(s, 1, 1, VoiceKillOldest); },
         {NoteOn(0, 60), NoteOn(10, 62)},
         {62},
         {60}},
        {"kill oldest",
         [](SoundingEngine& s) { LimitGroup(s, 1, 2, VoiceKillOldest); },
         {NoteOn(0, 64), NoteOn(10, 60), NoteOn(20, 67)},
         {60, 67},
         {64}},
        // Voices started in one block are all of age 0: notes in blocks of
        // their own tell the oldest from the newest.
        {"kill oldest takes the voice that rendered the most blocks",
         [](SoundingEngine& s) { LimitGroup(s, 1, 2, VoiceKillOldest); },
         {NoteOn(0, 64), NoteOn(1100, 60), NoteOn(2200, 67)},
         {60, 67},
         {64}},
        {"kill newest spares the voice just started",
         [](SoundingEngine& s) { LimitGroup(s, 1, 2, VoiceKillNewest); },
         {NoteOn(0, 64), NoteOn(1100, 60), NoteOn(2200, 67)},
         {64, 67},
         {60}},
        {"kill highest",
         [](SoundingEngine& s) { LimitGroup(s, 1, 2, VoiceKillHighest); },
         {NoteOn(0, 64), NoteOn(10, 70), NoteOn(20, 60)},
         {64, 60},
         {70}},
        {"kill lowest",
         [](SoundingEngine& s) { LimitGroup(s, 1, 2, VoiceKillLowest); },
         {NoteOn(0, 64), NoteOn(10, 52), NoteOn(20, 60)},
         {64, 60},
         {52}},
        {"kill any takes the first of equal priority",
         [](SoundingEngine& s) { LimitGroup(s, 1, 2, VoiceKillAny); },
         {NoteOn(0, 64), NoteOn(10, 52), NoteOn(20, 60)},
         {52, 60},
         {64}},
        {"prefer released takes a voice whose key is up",
         [](SoundingEngine& s) {
             // Kill newest alone would take key 60, as the next row shows; preferring released
             // voices turns the choice to 64, whose key went up at frame 1500. Full sustain and
             // the long release keep 64 sounding until the note at 2200. Had it ended before, the
             // limit of 2 would not be reached and nothing would be stolen.
             LimitGroup(s, 1, 2, VoiceKillNewest, true);
             IntMod& envelope = s.AddVolumeEnvelope(0, 0);
             envelope.envelope.sustain = 1.0f;
             envelope.envelope.release = 5000.0f;
             s.RebuildModulators();
         },
         {NoteOn(0, 64), NoteOn(1100, 60), NoteOff(1500, 64), NoteOn(2200, 67)},
         {60, 67},
         {64}},
        {"without prefer released the key state does not count",
         [](SoundingEngine& s) {
             // Same notes and envelope as above, so only the flag differs. Key 64 still counts as
             // playing after its note-off, and the newest of the two older voices, 60, goes.
             LimitGroup(s, 1, 2, VoiceKillNewest, false);
             IntMod& envelope = s.AddVolumeEnvelope(0, 0);
             envelope.envelope.sustain = 1.0f;
             envelope.envelope.release = 5000.0f;
             s.RebuildModulators();
         },
         {NoteOn(0, 64), NoteOn(1100, 60), NoteOff(1500, 64), NoteOn(2200, 67)},
         {64, 67},
         {60}},
        {"exclusion group silences the other voice group",
         [](SoundingEngine& s) {
             // The order of the two calls matters: the second puts the fixture's group back into
             // voice group 1. The limits of 8 are out of reach with three notes, so only the
             // shared exclusion group 5 can silence anything.
             LimitGroup(s, 2, 8, VoiceKillOldest).exclusionGroup = 5;
             LimitGroup(s, 1, 8, VoiceKillOldest).exclusionGroup = 5;
             // The second group takes keys 72 to 83, just above the first zone's 0 to 71, so key
             // 72 starts a voice in voice group 2 alone and cuts both voices of group 1.
             int32_t g = s.instrument->AddGroup(0);
             s.instrument->GetGroup(g)->voiceGroup = 2;
             s.AddZone(s.instrument->GetZone(0)->sample, 72, 83, 72, g);
         },
         {NoteOn(0, 60), NoteOn(10, 62), NoteOn(20, 72)},
         {72},
         {60, 62}},
        {"the same voice group is not excluded",
         [](SoundingEngine& s) { LimitGroup(s, 1, 8, VoiceKillOldest).exclusionGroup = 5; },
         {NoteOn(0, 60), NoteOn(10, 62)},
         {60, 62},
         {}},
        {"instrument limit of a single program",
         [](SoundingEngine& s) {
             // Voice group 0 holds the limit of the whole instrument. Its mode is left as it
             // comes, and the expected result is that the oldest voice goes.
             VoiceGroup& whole = *s.instrument->GetVoiceGroup(0);
             whole.maxNumVoices = 2;
             whole.msFadeTime = int32_t(LimitFadeMs);
         },
         {NoteOn(0, 60), NoteOn(10, 62), NoteOn(20, 64)},
         {62, 64},
         {60}},
        {"multi limit",
         [](SoundingEngine& s) {
             s.engine->rack.multiVoiceGroup.maxNumVoices = 2;
             s.engine->rack.multiVoiceGroup.msFadeTime = int32_t(LimitFadeMs);
         },
         {NoteOn(0, 60), NoteOn(10, 62), NoteOn(20, 64)},
         {62, 64},
         {60}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SoundingEngine s;
        // 20000 frames outlast the longest row, 2200 + 64 frames, even for keys transposed up from
        // root 60, so no voice leaves the pool by running out.
        s.AddZone(s.LoadSample(1, 20000, [](int32_t, int32_t) { return 0.25f; }), 0, 71, 60);
        row.setUp(s);
        s.Play(row.events, row.events.back().frame + 64);
        Outcome outcome = Inspect(*s.engine);
        std::sort(outcome.playing.begin(), outcome.playing.end());
        std::vector<int32_t> playing = row.playing;
        std::sort(playing.begin(), playing.end());
        EXPECT_EQ(playing, outcome.playing);
        // Comparing the counts as well catches a voice released beyond those the row names.
        EXPECT_EQ(row.released.size(), outcome.released.size());
        for (int32_t key : row.released) {
            // Must stop the test here: the lookup below would insert a missing key with a fade
            // time of 0.
            ASSERT_TRUE(outcome.released.count(key)) << "key " << key;
            EXPECT_EQ(LimitFadeMs, outcome.released[key]) << "the limit's fade time";
        }
    }
}

TEST(VoiceLimits, BankLimitIsTheSlotsOwn)
{
    SoundingEngine s;
    s.engine->rack.ActivateSlot(1);
    InstrumentSlot& bank = *s.engine->rack.GetSlot(1);
    // Address 128 is slot 1, program 0, at 128 programs a slot.
    Instrument* second = AddInstrument(*s.engine, 128);
    ASSERT_EQ(SlotMultiProgram, bank.state);
    bank.SetOutput(0, true);
    bank.polyphony.maxNumVoices = 1;
    bank.polyphony.msFadeTime = int32_t(LimitFadeMs);
    // Channels are stored counting from 1: 2 matches the status 0x91 below, a note-on whose low
    // nibble 1 means the second channel.
    s.engine->rack.midiChannel[1] = 2;
    second->EnsureGroup();
    int32_t zone = second->AddZone(0);
    second->GetZone(zone)->sample = s.LoadSample(1, 20000, [](int32_t, int32_t) { return 0.25f; });
    second->GetZone(zone)->lowKey = 0;
    second->GetZone(zone)->highKey = 127;
    second->GetZone(zone)->highVelocity = 127;
    // The zone's ranges were written directly, so the key map has to be rebuilt before a note can
    // find the zone.
    second->RebuildKeyMap();
    s.Play({{0, 0x91, 60, 100}, {10, 0x91, 62, 100}}, 100);
    Outcome outcome = Inspect(*s.engine);
    EXPECT_EQ(std::vector<int32_t>{62}, outcome.playing);
    EXPECT_EQ(1u, outcome.released.count(60));
}

TEST(VoiceLimits, KeyAndVelocityCrossFades)
{
    // Expected gain inside a fade of width w is (distance from the range's edge + 1) / (w + 1).
    // Low 0, width 10: value 0 gives 1/11, value 9 gives 10/11 and value 10 is past the fade. High
    // 126, width 4: value 123 gives (3 + 1) / 5. Where both fades overlap the gains multiply, as
    // for 62 in 60 to 64.
    struct Fade {
        int32_t low, high, lowWidth, highWidth, value;
        float gain;
    };
    // On the velocity axis everything lies one higher: a note-on of
    // velocity 0 is a note-off.
    const Fade fades[] = {
        {0, 127, 10, 0, 0, 1.0f / 11.0f},  {0, 126, 10, 0, 9, 10.0f / 11.0f}, {0, 126, 10, 0, 10, 1.0f},
        {0, 126, 0, 4, 126, 1.0f / 5.0f}, {0, 126, 0, 4, 123, 4.0f / 5.0f},  {0, 126, 0, 0, 0, 1.0f},
        {60, 64, 3, 3, 62, 3.0f / 4.0f * 3.0f / 4.0f}};
    for (bool velocityAxis : {false, true}) {
        for (const Fade& fade : fades) {
            SoundingEngine s;
            Zone* zone = s.AddZone(s.LoadSample(1, 20000, [](int32_t, int32_t) { return 1.0f; }), 0, 127, 64);
            int32_t key = 64, velocity = 100;
            if (velocityAxis) {
                // Range and played value move up together, so the distances and gains stay those
                // of the key axis: value 9 becomes velocity 10 in a range from 1, still 10/11.
                zone->lowVelocity = int16_t(fade.low + 1);
                zone->highVelocity = int16_t(fade.high + 1);
                zone->fadeLowVelo = int16_t(fade.lowWidth);
                zone->fadeHighVelo = int16_t(fade.highWidth);
                velocity = fade.value + 1;
            } else {
                zone->lowKey = int16_t(fade.low);
                zone->highKey = int16_t(fade.high);
                zone->fadeLowKey = int16_t(fade.lowWidth);
                zone->fadeHighKey = int16_t(fade.highWidth);
                // The root follows the played key, so the sample is not transposed.
                zone->rootKey = int16_t(fade.value);
                key = fade.value;
            }
            s.instrument->RebuildKeyMap();
            StereoOut out = s.Play({NoteOn(0, key, velocity)}, 64);
            SCOPED_TRACE(testing::Message() << (velocityAxis ? "velocity " : "key ") << fade.value);
            // The sample is a constant 1, so the first output frame is the cross-fade gain itself.
            EXPECT_FLOAT_EQ(fade.gain, out.left[0]);
        }
    }
}

} // namespace
