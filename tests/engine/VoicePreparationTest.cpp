// What a voice takes from its zone and group before it sounds: the
// start-time values of the external sources (volume, pan, tune, start and
// loop offsets), the direction with its play bounds, the start position
// with its offset and snapping, the first loop, and the loop offsets with
// and without snapping to zero crossings.
#include "engine/model/GroupSubRecords.h"
#include "tests/engine/SoundingEngine.h"

#include <cmath>

namespace {

// With 1000 frames an offset given in sample lengths reads directly as thousandths: 0.25 moves the
// start by 250 frames, and the last playable frame is 999.
constexpr int32_t ShortFrames = 1000;
constexpr int32_t SinePeriod = 64;
// Long enough that an offset of 0.1 is 2000 frames and still leaves a loop near frame 1000 well
// inside the sample.
constexpr int32_t SineFrames = 20000;

// A voice of zone 0 at address 0 prepared by hand, as the note start
// prepares it (key 60, no note record).
Voice& PrepareZoneVoice(SoundingEngine& s)
{
    // The voice stays in the engine's pool; callers get a reference and must not use it after
    // their SoundingEngine is gone. Group and zone settings have to be made before this helper
    // runs, since the voice takes its values here.
    Voice* voice = s.engine->voicePool.Allocate();
    voice->Reset();
    voice->key = 60;
    voice->instrumentAddress = 0;
    voice->groupIndex = 0;
    voice->instrument = s.instrument;
    voice->group = s.group;
    voice->zone = s.instrument->GetZone(0);
    // A failed preparation is reported but does not stop the test, so the voice is returned either
    // way and the caller's own expectations run on it.
    EXPECT_TRUE(s.engine->PrepareVoice(*voice, 0, 0));
    return *voice;
}

// External source i of the group: a source kind acting on one target with
// intensity k, amount a as the note start left it, with or without a table.
void AddStartSource(SoundingEngine& s, int32_t i, uint8_t kind, int16_t target, float a, float k, bool table)
{
    ExtMod& source = *ProvideExtMod(s.group->extMods[i]);
    source.active = 1;
    source.source = kind;
    source.useModTable = table ? 1 : 0;
    source.targets[0] = {target, -1, k};
    source.targetCount = 1;
    // The amount lives in the group's modulation state, not in the source, and is matched by
    // index: slot i here has to be the slot i of extMods filled above.
    s.group->modulationState[i].value = a;
}

struct SourceRow {
    const char* name;
    uint8_t kind;
    int16_t target;
    float a, k;
    bool table;
    // The group's play-position base for target 70, and the zone's pan.
    float startBase;
    float zonePan;
    // The values expected in the voice after preparation; 1, 0, 1 and position 0 mean that the
    // source left everything alone.
    float volume, pan, tune;
    int32_t position;
};

TEST(VoicePreparation, StartTimeSourcesMoveVolumePanTuneAndStart)
{
    const uint8_t velocity = ExtModSourceVelocity, controller = ExtModSourceMidiCC;
    // Tune without a table is the exponential's series to the sixth power.
    const float series = 1.9999833f;
    // The expected volume is the cube of the f named in a row: a = 0.5, k = 0.6 gives f = 0.8 and
    // 0.512. For the start, the base maps to q = (0.5 + 1) / 2 = 0.75. A move toward the end adds
    // (1 - q) a k: 0.75 + 0.25 * 0.25 = 0.8125, back on the -1..1 scale 0.625, frame 625. A move
    // toward the start adds q a k: 0.75 - 0.75 * 0.25 = 0.5625, giving 0.125, frame 125.
    const SourceRow rows[] = {
        {"no source", velocity, 0, 0.5f, 0.6f, false, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0},
        {"volume, a >= 0: f = 1 - (1 - k) a", velocity, 2, 0.5f, 0.6f, false, 0.0f, 0.0f, 0.512f, 0.0f, 1.0f, 0},
        {"volume, a < 0: f = 1 + a k", ExtModSourceKeyPos, 2, -0.5f, 0.6f, false, 0.0f, 0.0f, 0.343f, 0.0f, 1.0f, 0},
        {"volume, table: f = a k + 1", velocity, 2, 0.5f, 0.6f, true, 0.0f, 0.0f, 2.197f, 0.0f, 1.0f, 0},
        {"volume, table: f not below 0", velocity, 2, -2.0f, 1.0f, true, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0},
        {"pan up", velocity, 3, 0.5f, 0.6f, false, 0.0f, 0.0f, 1.0f, 0.3f, 1.0f, 0},
        {"pan down", ExtModSourceKeyPos, 3, -0.5f, 0.6f, false, 0.0f, 0.0f, 1.0f, -0.3f, 1.0f, 0},
        {"pan, table: held to -1..1 before the zone's pan", velocity, 3, 2.0f, 1.0f, true, 0.0f, -0.9f, 1.0f, 0.1f,
         1.0f, 0},
        {"tune, series", velocity, 6, 1.0f, 1.0f, false, 0.0f, 0.0f, 1.0f, 0.0f, series, 0},
        {"tune, table: a power of two", velocity, 6, 1.0f, 1.0f, true, 0.0f, 0.0f, 1.0f, 0.0f, 2.0f, 0},
        {"tune, a tiny exponent is none", velocity, 6, 1e-5f, 1.0f, false, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0},
        // A base of 0.5 is q = 0.75 on the 0..1 scale of the sources.
        {"start, a >= 0 toward the end", velocity, 70, 0.5f, 0.5f, false, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 625},
        {"start, a < 0 toward the start", ExtModSourceKeyPos, 70, -0.5f, 0.5f, false, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 125},
        {"start, no table: the sign of a decides", velocity, 70, 0.5f, -0.5f, false, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 375},
        {"start, table: the sign of k a decides", velocity, 70, 0.5f, -0.5f, true, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 125},
        {"start, table: held to the sample", velocity, 70, 2.0f, 1.0f, true, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 999},
        {"start, any source kind", controller, 70, 0.5f, 0.5f, false, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f, 625},
        {"volume, no controller at note start", controller, 2, 0.5f, 0.6f, false, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0},
    };
    for (const SourceRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new engine for each row, so that no source or group setting carries over to the next
        // one.
        SoundingEngine s;
        s.AddZone(s.LoadSample(1, ShortFrames, [](int32_t, int32_t) { return 0.25f; }), 0, 127, 60);
        s.group->playPosOffset.offset = row.startBase;
        s.instrument->GetZone(0)->zonePan = row.zonePan;
        AddStartSource(s, 0, row.kind, row.target, row.a, row.k, row.table);
        Voice& voice = PrepareZoneVoice(s);
        EXPECT_NEAR(row.volume, voice.volume, 1e-5f);
        EXPECT_NEAR(row.pan, voice.pan, 1e-6f);
        // The tolerance has to stay this small. The series and the exact power of two differ by
        // only 1.7e-5, and the tiny exponent of 1e-5, if it were applied, would give a factor of
        // about 1.000007 instead of 1.
        EXPECT_NEAR(row.tune, voice.tuneFactor, 1e-6f);
        EXPECT_EQ(row.position, voice.position);
    }
}

TEST(VoicePreparation, TheEditorSeesOnlyTheValuesASourceMoved)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(1, ShortFrames, [](int32_t, int32_t) { return 0.25f; }), 0, 127, 60);
    // Points the monitor at the same instrument address and group that PrepareZoneVoice gives the
    // voice.
    s.engine->focusMonitor.instrumentAddress = 0;
    s.engine->focusMonitor.groupIndex = 0;
    // Chosen so that the sum passes the limit: the source gives 0.5 * 0.6 = 0.3, and 0.3 + 0.9 =
    // 1.2 is held to 1. The monitor and the voice must therefore show different numbers.
    s.instrument->GetZone(0)->zonePan = 0.9f;
    AddStartSource(s, 0, ExtModSourceVelocity, 3, 0.5f, 0.6f, false);
    Voice& voice = PrepareZoneVoice(s);
    const FocusMonitor& monitor = s.engine->focusMonitor;
    EXPECT_EQ(1, monitor.pan.valid);
    EXPECT_NEAR(0.3f, monitor.pan.value, 1e-6f) << "the source's value, before the zone's pan";
    EXPECT_EQ(0, monitor.volume.valid);
    EXPECT_EQ(0, monitor.pitch.valid);
    EXPECT_EQ(1.0f, voice.pan) << "the zone's pan added, held to 1";
}

struct BoundsRow {
    const char* name;
    bool reverse;
    int32_t playbackMode;
    // The end is zero or negative and counts back from the sample's end: -200 on 1000 frames ends
    // playback at frame 800.
    int32_t sampleStart, sampleEnd;
    float startBase;
    // In reverse, positions count from the sample's end, so the bounds change places and sign:
    // start 100 and end -200 become a start bound of 200 and an end bound of -100.
    int32_t direction, position, startBound, endBound;
};

TEST(VoicePreparation, DirectionBoundsAndStartPosition)
{
    // The bounds may reach the full length, 1000, while a position stops at the last frame, 999.
    // An offset is added to the start bound of the play direction: 100 + 0.25 * 1000 = 350,
    // forward and reverse alike.
    const BoundsRow rows[] = {
        {"forward", false, 0, 100, -200, 0.0f, 1, 100, 100, -200},
        {"reverse counts from the end", true, 0, 100, -200, 0.0f, -1, 200, 200, -100},
        {"reverse only in the sampler mode", true, 2, 100, -200, 0.0f, 1, 100, 100, -200},
        {"bounds held to the sample", false, 0, 1500, -1200, 0.0f, 1, 999, 1000, -1000},
        {"reverse bounds held to the sample", true, 0, 1500, -1200, 0.0f, -1, 999, 1000, -1000},
        {"start offset in sample lengths", false, 0, 100, 0, 0.25f, 1, 350, 100, 0},
        {"start offset held to the last frame", false, 0, 100, 0, 2.0f, 1, 999, 100, 0},
        {"start offset held to the first frame", false, 0, 100, 0, -0.5f, 1, 0, 100, 0},
        {"reverse start offset from the reversed start", true, 0, 0, -100, 0.25f, -1, 350, 100, 0},
    };
    for (const BoundsRow& row : rows) {
        SCOPED_TRACE(row.name);
        SoundingEngine s;
        Zone* zone = s.AddZone(s.LoadSample(1, ShortFrames, [](int32_t, int32_t) { return 0.25f; }), 0, 127, 60);
        zone->sampleStart = row.sampleStart;
        zone->sampleEnd = row.sampleEnd;
        s.group->reverse = row.reverse ? 1 : 0;
        s.group->playbackMode.type = row.playbackMode;
        s.group->playPosOffset.offset = row.startBase;
        Voice& voice = PrepareZoneVoice(s);
        EXPECT_EQ(row.direction, voice.direction);
        EXPECT_EQ(row.position, voice.position);
        EXPECT_EQ(row.startBound, voice.startBound);
        EXPECT_EQ(row.endBound, voice.endBound);
    }
}

// The same zone and offset on a loaded, unstreamed sample would start at 100 + 250 = 350. None of
// these cases adds the 250: a purged sample starts at 0, or at its stream start if it is streamed,
// and a streamed one that is not purged starts at the zone's start.
TEST(VoicePreparation, PurgedAndStreamedSamplesStartWithoutTheOffset)
{
    struct Case {
        bool purged, streamed;
        int32_t position;
    };
    for (const Case& c : {Case{true, false, 0}, Case{true, true, 40}, Case{false, true, 100}}) {
        SoundingEngine s;
        Sample* sample = s.LoadSample(1, ShortFrames, [](int32_t, int32_t) { return 0.25f; });
        s.AddZone(sample, 0, 127, 60)->sampleStart = 100;
        s.group->playPosOffset.offset = 0.25f;
        sample->headerOnly = c.purged ? 1 : 0;
        sample->streamed = c.streamed ? 1 : 0;
        // Differs from 0 and from the zone's start of 100, so the position tells which of the
        // three was used.
        sample->streamStart = 40;
        Voice& voice = PrepareZoneVoice(s);
        // The sample's data was loaded all along and the flags only mattered during the
        // preparation; they are put back before the engine is torn down.
        sample->headerOnly = 0;
        sample->streamed = 0;
        EXPECT_EQ(c.position, voice.position) << "purged " << c.purged << " streamed " << c.streamed;
    }
}

// A sine whose rising zero crossings fall on every 64th frame.
Sample* LoadSine(SoundingEngine& s)
{
    // The half frame in the phase keeps every sample off zero: frame 63 is just below it and frame
    // 64 just above, so the crossing belongs clearly to frame 64. Falling crossings lie halfway
    // between, at 32, 96 and so on.
    return s.LoadSample(1, SineFrames, [](int32_t f, int32_t) {
        return 0.5f * float(std::sin(2.0 * 3.14159265358979323846 * (f + 0.5) / SinePeriod));
    });
}

// Forward, the falling crossing at 992 is only 8 frames from 1000, yet 1024 is expected: just the
// rising crossings count.
TEST(VoicePreparation, TheStartSnapsToTheNearestCrossingInPlayDirection)
{
    for (bool reverse : {false, true}) {
        SoundingEngine s;
        Zone* zone = s.AddZone(LoadSine(s), 0, 127, 60);
        // Forward from 1000; reverse from frame 20000 - 1000 = 19000.
        zone->sampleStart = reverse ? 0 : 1000;
        // Playing backwards, the zone's end is where the voice starts, so the 1000 frames are cut
        // from that side.
        zone->sampleEnd = reverse ? -1000 : 0;
        s.group->reverse = reverse ? 1 : 0;
        s.group->playPosOffset.snapToZero = 1;
        // Comes after the direction and the snap flag are set and before the voice is prepared;
        // keep this order when adding settings.
        s.instrument->PrepareGroupOffsets();
        Voice& voice = PrepareZoneVoice(s);
        // 1024 lies 24 frames from 1000, 960 40; 19008 lies 8 frames from
        // 19000, 18944 56.
        EXPECT_EQ(reverse ? SineFrames - 19008 : 1024, voice.position) << "reverse " << reverse;
    }
}

struct LoopRow {
    const char* name;
    bool reverse;
    bool snap;
    // Both are fractions of the whole sample, not of the loop: 0.1 is 2000 frames and 0.05 is
    // 1000.
    float startBase, lengthBase;
    // A velocity source on the loop start (7) or length (8), or none (0),
    // at amount 0.5.
    int16_t sourceTarget;
    float k;
    // Expected in play direction: in reverse the loop's end at 2040 becomes its start, 20000 -
    // 2040 = 17960. A source adds a * k sample lengths, so 0.5 * 0.5 on the length gives 1040 +
    // 5000 = 6040.
    int32_t loopStart, loopLength;
};

TEST(VoicePreparation, LoopOffsetsAndSnapping)
{
    // Loop 0 from 1000 for 1040 frames of the 20000-frame sine.
    const LoopRow rows[] = {
        {"as stored", false, false, 0.0f, 0.0f, 0, 0.0f, 1000, 1040},
        {"moved by the offsets", false, false, 0.1f, 0.05f, 0, 0.0f, 3000, 2040},
        {"moved back to the sample start", false, false, -0.1f, 0.0f, 0, 0.0f, 0, 1040},
        {"shortened to four frames", false, false, 0.0f, -0.1f, 0, 0.0f, 1000, 4},
        {"start moved by a source", false, false, 0.0f, 0.0f, 7, 1.0f, 11000, 1040},
        {"length moved by a source", false, false, 0.0f, 0.0f, 8, 0.5f, 1000, 6040},
        {"reverse, mirrored", true, false, 0.0f, 0.0f, 0, 0.0f, 17960, 1040},
        {"snapped: the end laid from the snapped start", false, true, 0.0f, 0.0f, 0, 0.0f, 1024, 1088},
        {"snapped after the offsets", false, true, 0.1f, 0.05f, 0, 0.0f, 3008, 2048},
        {"reverse, snapped in play direction", true, true, 0.0f, 0.0f, 0, 0.0f, 17952, 1088},
    };
    for (const LoopRow& row : rows) {
        SCOPED_TRACE(row.name);
        SoundingEngine s;
        Zone* zone = s.AddZone(LoadSine(s), 0, 127, 60);
        SoundingEngine::SetLoop(*zone, 0, 1000, 1040);
        s.group->reverse = row.reverse ? 1 : 0;
        // With snapping, the start 1000 goes to 1024 and the end is laid at 1024 + 1040 = 2064.
        // The expected length of 1088 puts it on 2112, the next crossing in play direction,
        // although 2048 is nearer. In reverse the loop starts at frame 2048, is laid to 1008 and
        // ends on 960.
        s.group->loopOffset.snapToZero = row.snap ? 1 : 0;
        s.group->loopOffset.offsetLoopStart = row.startBase;
        s.group->loopOffset.offsetLoopLength = row.lengthBase;
        if (row.sourceTarget != 0)
            AddStartSource(s, 0, ExtModSourceVelocity, row.sourceTarget, 0.5f, row.k, false);
        // Runs after the loop, the offsets and the snap flag are in place, as the voice prepared
        // next is expected to reflect them.
        s.instrument->PrepareGroupOffsets();
        Voice& voice = PrepareZoneVoice(s);
        EXPECT_EQ(0, voice.currentLoop);
        EXPECT_EQ(row.loopStart, voice.loopStart);
        EXPECT_EQ(row.loopLength, voice.loopLength);
    }
}

// The zone plays frames 100 to 800. Forward, a loop starting at 800 is already too late. In
// reverse the playback end lies at 1000 - 100 = 900, so loop 1, mirrored to 100, qualifies even
// though playback begins at 200; a start before the playback start rules a loop out only in the
// streamed case.
TEST(VoicePreparation, TheFirstLoopIsTheFirstThatStartsBeforeThePlaybackEnd)
{
    struct Case {
        const char* name;
        bool reverse, streamed;
        int32_t current;
    };
    // Loop 0 is off; loop 1 starts at 800, on the playback end, but,
    // mirrored, at 1000 - 900 = 100; loop 2 is a one-shot at 300; for a
    // streamed voice loop 0 loops from 50, before its start at 100.
    const Case cases[] = {
        {"forward", false, false, 2},
        {"reverse", true, false, 1},
        {"streamed", false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundingEngine s;
        Sample* sample = s.LoadSample(1, ShortFrames, [](int32_t, int32_t) { return 0.25f; });
        Zone* zone = s.AddZone(sample, 0, 127, 60);
        zone->sampleStart = 100;
        zone->sampleEnd = -200;
        SoundingEngine::SetLoop(*zone, 1, 800, 100);
        // Without streaming, loops 2 and 3 are identical one-shots at 300, so forward the test
        // also shows that the lower index wins. With streaming, slot 2 is filled here because the
        // next call takes slot 0.
        SoundingEngine::SetLoop(*zone, c.streamed ? 2 : 3, 300, 100, SampleLoopOneShot);
        SoundingEngine::SetLoop(*zone, c.streamed ? 0 : 2, c.streamed ? 50 : 300, 100,
                                c.streamed ? SampleLoopUntilEnd : SampleLoopOneShot);
        s.group->reverse = c.reverse ? 1 : 0;
        sample->streamed = c.streamed ? 1 : 0;
        Voice& voice = PrepareZoneVoice(s);
        sample->streamed = 0;
        EXPECT_EQ(c.current, voice.currentLoop);
    }
}

TEST(VoicePreparation, OnlyALoopThatLoopsClearsThePassMarkers)
{
    for (uint8_t first : {SampleLoopOneShot, SampleLoopUntilEnd, SampleLoopUntilRelease}) {
        SoundingEngine s;
        Zone* zone = s.AddZone(s.LoadSample(1, ShortFrames, [](int32_t, int32_t) { return 0.25f; }), 0, 127, 60);
        SoundingEngine::SetLoop(*zone, 0, 100, 100, first);
        SoundingEngine::SetLoop(*zone, 1, 400, 100);
        // The marker is set on the second loop, not on the one the voice starts with, so clearing
        // it shows that the preparation reaches past the current loop.
        zone->loops[1].changed = 1;
        Voice& voice = PrepareZoneVoice(s);
        EXPECT_EQ(0, voice.currentLoop);
        EXPECT_EQ(first == SampleLoopOneShot ? 1 : 0, zone->loops[1].changed) << "mode " << int(first);
    }
}

} // namespace
