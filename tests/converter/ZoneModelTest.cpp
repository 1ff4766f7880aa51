/*
 * Checks the zone record's rules through its own methods: the values it starts with, how
 * modulation slots fold into fixed fields or the slot list, what the clean-up changes, which
 * envelopes count as empty and what copies leave behind. The tests build zone records on the heap,
 * set fields directly, call a method and read the fields back, so no state passes from one test to
 * the next. The emptiness rule and the clean-up meet in the shape flags: Normalize clears
 * ampEnvUseShape when IsEnvelopeEmpty holds for that envelope.
 */
#include "converter/model/ZoneModel.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace {

// Fills the source side of a slot only. The control fields keep what a default CMod holds, so a
// test that needs a control source sets it on the returned slot.
CMod ZoneModelSlot(int source, int destination, int amount, int amountMin, int amountRange)
{
    CMod slot;
    slot.source = source;
    slot.destination = destination;
    slot.amount = amount;
    slot.amountMin = amountMin;
    slot.amountRange = amountRange;
    return slot;
}

TEST(ZoneModel, FreshRecordHoldsTheDefaults)
{
    auto zone = std::make_unique<CVantrelStruct>();
    const CWAVFileInfo& s = zone->sample;
    // Braces forbid narrowing, so a field changed to a wider or floating type stops the build here
    // instead of being cut quietly to int.
    int values[][2] = {
        {s.lowKey, 0},           {s.highKey, 127},           {s.lowVelocity, 0},        {s.highVelocity, 127},
        {s.rootKey, 60},         {s.sampleRate, 44100},      {s.bitsPerSample, 16},     {s.channels, 1},
        {s.frameSize, 2},        {zone->keyTracking, 1},     {zone->keyTrackingAmount, 100},
        {zone->velocityToVolume, 50}, {zone->ampSustain, 127}, {zone->filterCutoff, 20000},
        {zone->filterPoles, 2},  {zone->filterOn, 0},        {zone->beatsPerBar, 4},    {zone->beatUnit, 4},
        {zone->voiceGroup, -1},  {zone->startControllerHigh, 127}, {zone->modulationCount, 0},
    };
    for (auto& pair : values)
        EXPECT_EQ(pair[0], pair[1]);
    // Exact comparison works because the defaults are stored as they are, not computed; a default
    // reached by arithmetic might need a tolerance.
    float times[][2] = {
        {zone->ampAttack, 0.0f},  {zone->ampHold, 0.0f},   {zone->ampDecay, 0.5f},   {zone->ampRelease, 0.3f},
        {zone->filterRelease, 2.0f}, {zone->lfos[0].frequency, 5.0f}, {zone->lfos[1].frequency, 3.0f},
        {zone->lfos[2].frequency, 3.0f}, {zone->pitchBendDown, 2.0f}, {zone->pitchBendUp, 2.0f},
        {zone->tempo, 120.0f},
    };
    for (auto& pair : times)
        EXPECT_EQ(pair[0], pair[1]);
}

// Storage for a zone record, full of a pattern no initialiser writes, so
// that a member the record's default-initialisation leaves alone shows it.
struct alignas(CVantrelStruct) ZoneModelPatternedStorage {
    explicit ZoneModelPatternedStorage(unsigned char pattern)
    {
        // Volatile, so that the pattern is not taken for a dead store before
        // the record's life begins.
        volatile unsigned char* byte = bytes;
        for (std::size_t i = 0; i < sizeof(bytes); ++i)
            byte[i] = pattern;
    }
    // As the sole member this lies at offset 0, so the alignment of the struct is also that of the
    // bytes. A member placed before it could leave the record misaligned.
    unsigned char bytes[sizeof(CVantrelStruct)];
};

// The record is made default-initialised, cleared once by its members'
// initialisers: it must hold, member by member, what a value-initialised
// one (zeroed whole first) holds, whatever its storage held before.
TEST(ZoneModel, DefaultMadeRecordEqualsAValueInitialisedOne)
{
    const auto zeroedFirst = std::make_unique<CVantrelStruct>();
    // 0x5A and 0xA5 are each other's complement: a bit left alone by the initialisers is set under
    // one and clear under the other, so it cannot match the default under both.
    for (const unsigned char pattern : {0x00, 0x5A, 0xA5}) {
        SCOPED_TRACE(int(pattern));
        const auto storage = std::make_unique<ZoneModelPatternedStorage>(pattern);
        // No parentheses after the type: with them the record would be value-initialised, which
        // may zero it first and hide a member that has no initialiser.
        CVantrelStruct* record = new (storage->bytes) CVantrelStruct;
        EXPECT_TRUE(*record == *zeroedFirst);
        // The members are compared again one at a time so that a failure names the part that
        // differs.
        EXPECT_TRUE(record->sample == zeroedFirst->sample);
        EXPECT_TRUE(record->modulations == zeroedFirst->modulations);
        EXPECT_TRUE(record->envelopes == zeroedFirst->envelopes);
        EXPECT_TRUE(record->lfos == zeroedFirst->lfos);
        // The storage frees only its bytes, so the record's destructor must be called by hand,
        // before the storage goes, to release what its members own.
        record->~CVantrelStruct();
    }
    EXPECT_TRUE(*MakeZoneRecord() == *zeroedFirst);
}

TEST(ZoneModel, AddModulationFoldsStaticAmountsAndEqualSlots)
{
    auto zone = std::make_unique<CVantrelStruct>();
    // Source 1 goes into fixed fields of the zone, chosen by destination: 2 sets velocityToVolume,
    // 1 sets velocityToCutoff. No slot is used up.
    zone->AddModulation(ZoneModelSlot(1, 2, 127, 0, 127));
    EXPECT_EQ(zone->velocityToVolume, 127);
    zone->AddModulation(ZoneModelSlot(1, 1, -64, 0, 127));
    EXPECT_EQ(zone->velocityToCutoff, -64);
    // The bend adds to the default on both sides: 2 + 12 = 14. The next call would make 14 + 24 =
    // 38, and the range stops at 24.
    zone->AddModulation(ZoneModelSlot(4, 4, 12, 0, 24));
    EXPECT_FLOAT_EQ(zone->pitchBendUp, 14.0f);
    EXPECT_FLOAT_EQ(zone->pitchBendDown, 14.0f);
    zone->AddModulation(ZoneModelSlot(4, 4, 24, 0, 24));
    EXPECT_FLOAT_EQ(zone->pitchBendUp, 24.0f);
    EXPECT_EQ(zone->modulationCount, 0);

    // A scale without steps changes nothing rather than dividing by zero.
    zone->AddModulation(ZoneModelSlot(1, 2, 5, 0, 0));
    EXPECT_EQ(zone->velocityToVolume, 127);

    // Ignored: no source, no destination, no amounts.
    zone->AddModulation(ZoneModelSlot(0, 4, 5, 0, 10));
    zone->AddModulation(ZoneModelSlot(7, 0, 5, 0, 10));
    zone->AddModulation(ZoneModelSlot(7, 4, 0, 0, 10));
    EXPECT_EQ(zone->modulationCount, 0);

    // Equal source, destination and control source make one slot whose amounts add up: 60 + 70 =
    // 130, held at 99. The controlled slot below differs in its control source alone, and that is
    // enough for a second entry.
    zone->AddModulation(ZoneModelSlot(7, 4, 60, 0, 100));
    zone->AddModulation(ZoneModelSlot(7, 4, 70, 0, 100));
    ASSERT_EQ(zone->modulationCount, 1);
    EXPECT_EQ(zone->modulations[0].amount, 99);
    CMod controlled = ZoneModelSlot(7, 4, 10, 0, 100);
    controlled.controlSource = 258;
    zone->AddModulation(controlled);
    EXPECT_EQ(zone->modulationCount, 2);
}

TEST(ZoneModel, HundredSlotsHoldAndTheNextDistinctOneIsDropped)
{
    auto zone = std::make_unique<CVantrelStruct>();
    // Sources run from 256 to 356, all distinct. The hundredth, 355, takes index 99; 356 finds the
    // list full and is dropped without an error.
    for (int i = 0; i < 101; ++i)
        zone->AddModulation(ZoneModelSlot(256 + i, 2, 10, 0, 100));
    EXPECT_EQ(zone->modulationCount, 100);
    EXPECT_EQ(zone->modulations[99].source, 355);
    // An equal one still folds in.
    zone->AddModulation(ZoneModelSlot(256, 2, 10, 0, 100));
    EXPECT_EQ(zone->modulations[0].amount, 20);
}

TEST(ZoneModel, NormalizeChecksLoopsRetriggerAndShapes)
{
    // The first four loops start and end on one frame, so they are switched off and their end
    // moves to sampleEnd - 1. An unset sampleEnd comes from the data: 4000 bytes of 16-bit stereo
    // are 1000 frames, giving 999. With 4 bits and no channels a frame counts as one byte, giving
    // 3999; with no data length either, 3000 stands in. The last two loops are real: mode 0
    // becomes 2, mode 6 stays.
    struct Case {
        int loopStart, loopEnd, sampleEnd, dataLength, bits, channels, loopMode;
        int wantSampleEnd, wantLoopEnd, wantMode, wantOn;
    } cases[] = {
        {100, 100, 0, 0, 16, 1, 4, 3000, 2999, 0, 0},
        {100, 100, 500, 0, 16, 1, 4, 500, 499, 0, 0},
        {5, 5, 0, 4000, 16, 2, 0, 999, 998, 0, 0},
        {5, 5, 0, 4000, 4, 0, 0, 3999, 3998, 0, 0},
        {10, 20, 0, 0, 16, 1, 0, 0, 20, 2, 1},
        {10, 20, 0, 0, 16, 1, 6, 0, 20, 6, 1},
    };
    for (const Case& c : cases) {
        auto zone = std::make_unique<CVantrelStruct>();
        CWAVFileInfo& s = zone->sample;
        s.loopCount = 1;
        s.loopStart = c.loopStart;
        s.loopEnd = c.loopEnd;
        s.sampleEnd = c.sampleEnd;
        s.dataLength = c.dataLength;
        s.bitsPerSample = c.bits;
        s.channels = c.channels;
        s.loopMode = c.loopMode;
        zone->Normalize();
        EXPECT_EQ(s.sampleEnd, c.wantSampleEnd) << c.loopStart << " " << c.dataLength;
        EXPECT_EQ(s.loopEnd, c.wantLoopEnd);
        EXPECT_EQ(s.loopMode, c.wantMode);
        EXPECT_EQ(s.loopOn, c.wantOn);
    }

    auto zone = std::make_unique<CVantrelStruct>();
    zone->voiceMode = 2;
    zone->ampEnvUseShape = 1;
    zone->filterEnvUseShape = 1;
    zone->pitchEnvUseShape = 1;
    // A single point is empty; a fresh envelope (no points, last point 0)
    // is kept.
    zone->envelopes[2].pointCount = 1;
    // The point count fits lastPoint here as it does for a real empty envelope, so the level of 64
    // alone keeps this shape in use.
    zone->envelopes[1].pointCount = 2;
    zone->envelopes[1].lastPoint = 1;
    zone->envelopes[1].levels[0] = 64;
    zone->Normalize();
    EXPECT_EQ(zone->filterEnvRetrigger, 0);
    EXPECT_EQ(zone->ampEnvUseShape, 0);
    EXPECT_EQ(zone->filterEnvUseShape, 1);
    EXPECT_EQ(zone->pitchEnvUseShape, 1);
}

TEST(ZoneModel, EnvelopesCountAsEmptyOnlyWithoutLevelsAndTimes)
{
    // Points are (level, time); an envelope is empty when it holds exactly
    // lastPoint + 1 points and none of the first lastPoint has a positive
    // level or time.
    struct Case {
        std::vector<int> levels;
        std::vector<float> times;
        int pointCount, lastPoint;
        bool empty;
    } cases[] = {
        {{0, 0, 0}, {0.0f, 0.0f, 0.0f}, 3, 2, true},
        {{-5, 0}, {0.0f, -1.0f}, 3, 2, true},
        {{0, 1, 0}, {0.0f, 0.0f, 0.0f}, 3, 2, false},
        {{0, 0}, {0.0f, 0.01f}, 3, 2, false},
        // Only the first lastPoint points count.
        {{0, 0, 127}, {0.0f, 0.0f, 2.0f}, 3, 2, true},
        {{0, 0, 0}, {0.0f, 0.0f, 0.0f}, 3, 1, false},
        {{}, {}, 1, 0, true},
    };
    for (const Case& c : cases) {
        auto zone = std::make_unique<CVantrelStruct>();
        CEnv& envelope = zone->envelopes[CVantrelStruct::AmpEnvelope];
        // times is read with the index of levels, so a case must list as many times as levels.
        for (std::size_t i = 0; i < c.levels.size(); ++i) {
            envelope.levels[i] = c.levels[i];
            envelope.times[i] = c.times[i];
        }
        envelope.pointCount = c.pointCount;
        envelope.lastPoint = c.lastPoint;
        EXPECT_EQ(zone->IsEnvelopeEmpty(CVantrelStruct::AmpEnvelope), c.empty) << c.pointCount << " " << c.lastPoint;
        // The clean-up has to agree with IsEnvelopeEmpty: an empty envelope loses its shape flag
        // and any other keeps it.
        zone->ampEnvUseShape = 1;
        zone->Normalize();
        EXPECT_EQ(zone->ampEnvUseShape, c.empty ? 0 : 1);
    }
}

TEST(ZoneModel, CopiesKeepWhatTheirRulesKeep)
{
    auto source = std::make_unique<CVantrelStruct>();
    source->samplePath = u"C:\\a.wav";
    source->sample.rootKey = 48;
    // The container index belongs to the record that holds it: the copy below starts with 3 and
    // must still have 3, not 7, although rootKey beside it is taken over.
    source->sample.containerIndex = 7;
    source->zoneVolume = -3;
    CMod slot = ZoneModelSlot(7, 4, 30, 0, 100);
    slot.controlAmount = 9;
    // The points, x first and then y, are joined by straight lines into the table. Halfway from
    // (0, 0) to (20, 127) lies 63.5, which table[10] holds cut to 63.
    slot.SetPoints({0, 20, 40, 60, 80, 127}, {0, 127, 0, 127, 0, 127}, {});
    source->modulations[0] = slot;
    source->modulationCount = 1;

    auto copy = std::make_unique<CVantrelStruct>();
    copy->sample.containerIndex = 3;
    copy->CopyFrom(*source);
    EXPECT_EQ(copy->samplePath, u"C:\\a.wav");
    EXPECT_EQ(copy->sample.rootKey, 48);
    EXPECT_EQ(copy->sample.containerIndex, 3);
    EXPECT_EQ(copy->zoneVolume, -3);
    ASSERT_EQ(copy->modulationCount, 1);
    EXPECT_EQ(copy->modulations[0].amount, 30);
    EXPECT_EQ(copy->modulations[0].controlAmount, 0);
    // A template copy keeps the control scale the slot had before.
    CMod scaled = slot;
    scaled.controlAmountMin = -64;
    scaled.controlAmountRange = 128;
    CMod target;
    target.controlAmountMin = 1;
    target.controlAmountRange = 10;
    target.controlAmount = 5;
    // The source and the points come from scaled, while the three control values stay 1, 10 and 5.
    target.AssignWithTable(scaled);
    EXPECT_EQ(target.controlAmountMin, 1);
    EXPECT_EQ(target.controlAmountRange, 10);
    EXPECT_EQ(target.controlAmount, 5);
    EXPECT_EQ(target.source, 7);
    EXPECT_EQ(target.pointY, slot.pointY);
    EXPECT_EQ(copy->modulations[0].table, slot.table);
    EXPECT_EQ(slot.table[0], 0);
    EXPECT_EQ(slot.table[20], 127);
    EXPECT_EQ(slot.table[10], 63);
    EXPECT_EQ(slot.table[127], 127);
    EXPECT_EQ(slot.useTable, 1);

    // Sources 3 and 16 are the ones cleared. They are emptied in place and the count stays 3, so
    // slots keep their index and a reader of the list must expect entries without source or
    // destination.
    source->modulations[1] = ZoneModelSlot(3, 2, 1, 0, 10);
    source->modulations[2] = ZoneModelSlot(16, 2, 1, 0, 10);
    source->modulationCount = 3;
    source->DropAftertouchModulations();
    EXPECT_EQ(source->modulationCount, 3);
    EXPECT_EQ(source->modulations[1].source, 0);
    EXPECT_EQ(source->modulations[2].destination, 0);
    EXPECT_EQ(source->modulations[0].source, 7);
}

TEST(ZoneModel, EnvelopePointsComeBackAsTheWriterReadsThem)
{
    CEnv envelope;
    envelope.SetPoints({0, 127, 64, 0}, {0.01f, 0.2f, 0.5f, 0.0f}, 4);
    envelope.lastPoint = envelope.pointCount - 1;
    std::vector<float> times;
    std::vector<int> levels;
    envelope.GetPoints(times, levels);
    EXPECT_EQ(levels, (std::vector<int>{0, 127, 64, 0}));
    EXPECT_EQ(times, (std::vector<float>{0.01f, 0.2f, 0.5f, 0.0f}));

    CEnv single;
    // One point makes no envelope: the call leaves the count at 0 and does not store the level 5.
    single.SetPoints({5}, {1.0f}, 1);
    EXPECT_EQ(single.pointCount, 0);
    EXPECT_EQ(single.levels[0], 0);

    CEnv many;
    // Ten points are cut to the eight an envelope holds. The vectors still carry the four points
    // read above, so a size of 8 also shows that GetPoints replaces their content instead of
    // appending.
    many.SetPoints(std::vector<int>(10, 9), std::vector<float>(10, 1.0f), 10);
    many.GetPoints(times, levels);
    EXPECT_EQ(levels.size(), 8u);
    EXPECT_EQ(levels[7], 9);
}

} // namespace
