// A group's up/down mix as the editor writes and reads it: the default
// routings, the table the instrument's channel count (or its panner's
// sources) selects, one cell per write, and the gains the codes render at.
// The meter reads take the held peaks: 0.5 reads 1 - 1/9, a second read 0.
#include "effects/base/ModuleClassId.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "tests/engine/SoundingEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace group_routing_meters {

constexpr int32_t Address = 3 * 128 + 1;

// A group of the channel count with its default routing, in an instrument
// of the output channel count.
Group& RoutedGroup(Engine& engine, int32_t groupChannels, int32_t outputChannels)
{
    Instrument* instrument = AddInstrument(engine, Address);
    instrument->EnsureGroup();
    instrument->SetChannelCount(outputChannels);
    Group& group = *instrument->GetGroup(0);
    group.channelCount = groupChannels;
    group.ResetChannelRouting();
    return group;
}

// The routing grid of the instrument's current table: row o lists the code
// of each group channel 0 .. columns - 1.
std::vector<std::vector<int32_t>> Grid(Engine& engine, int32_t rows, int32_t columns)
{
    std::vector<std::vector<int32_t>> grid(static_cast<size_t>(rows));
    for (auto& row : grid)
        row.resize(size_t(columns));
    for (int32_t o = 0; o < rows; ++o)
        for (int32_t c = 0; c < columns; ++c)
            grid[size_t(o)][size_t(c)] = engine.GetGroupOutputRouting(Address, 0, c, o);
    return grid;
}

// Raises the meter's held peak to the value, as two blocks of the audio
// thread do (the peak trails its input by a block).
void Raise(PeakMeter& meter, float peak)
{
    std::vector<float> block(64, 0.0f);
    block[10] = -peak;
    meter.Process(block.data(), 64, 0, 1.0f, true);
    std::fill(block.begin(), block.end(), 0.0f);
    meter.Process(block.data(), 64, 0, 1.0f, true);
}


TEST(GroupRouting, DefaultsRouteEachOutputChannelTheGroupChannelItCycles)
{
    struct Case {
        int32_t groupChannels, outputChannels;
        std::vector<std::vector<int32_t>> grid;
    };
    const std::vector<Case> cases = {
        {2, 2, {{4, 0}, {0, 4}}},
        {2, 6, {{4, 0}, {0, 4}, {4, 0}, {0, 4}, {4, 0}, {0, 4}}},
        {6, 2, {{4, 0, 0, 0, 0, 0}, {0, 4, 0, 0, 0, 0}}},
        {1, 2, {{4}, {4}}},
    };
    for (const Case& c : cases) {
        auto engine = MakeEngine();
        RoutedGroup(*engine, c.groupChannels, c.outputChannels);
        EXPECT_EQ(Grid(*engine, c.outputChannels, c.groupChannels), c.grid)
            << c.groupChannels << " group channels, " << c.outputChannels << " outputs";
    }
}

TEST(GroupRouting, EachChannelCountKeepsItsOwnTableAndAWriteTouchesOneCell)
{
    auto engine = MakeEngine();
    Group& group = RoutedGroup(*engine, 2, 2);
    Instrument& instrument = *engine->rack.GetInstrument(Address);
    engine->SetGroupOutputRouting(Address, 0, 0, 1, 3);
    instrument.SetChannelCount(6);
    EXPECT_EQ(engine->GetGroupOutputRouting(Address, 0, 0, 1), 0) << "the 6-channel table is another";
    engine->SetGroupOutputRouting(Address, 0, 1, 5, 6);
    instrument.SetChannelCount(2);
    EXPECT_EQ(Grid(*engine, 2, 2), (std::vector<std::vector<int32_t>>{{4, 0}, {3, 4}}));
    instrument.SetChannelCount(6);
    EXPECT_EQ(engine->GetGroupOutputRouting(Address, 0, 1, 5), 6);

    // Cells 4 and 5 share byte 2 of a row: 4 the low, 5 the high four bits.
    instrument.SetChannelCount(2);
    auto& table = static_cast<RoutingMatrix<2>&>(*group.GetOutputRouting(2));
    engine->SetGroupOutputRouting(Address, 0, 4, 1, 5);
    engine->SetGroupOutputRouting(Address, 0, 5, 1, 3);
    EXPECT_EQ(table.rows[1].bytes[2], 0x35);
    EXPECT_EQ(table.rows[0].bytes[2], 0x00);

    // Outside the table, and without channels, nothing is read or written.
    EXPECT_EQ(engine->GetGroupOutputRouting(Address, 0, 16, 0), 0);
    EXPECT_EQ(engine->GetGroupOutputRouting(Address, 0, 0, 2), 0);
    EXPECT_EQ(engine->GetGroupOutputRouting(Address, 1, 0, 0), 0) << "no group 1";
    engine->SetGroupOutputRouting(Address, 0, 0, 2, 6);
    instrument.SetChannelCount(0);
    EXPECT_EQ(engine->GetGroupOutputRouting(Address, 0, 0, 0), 0);
    engine->SetGroupOutputRouting(Address, 0, 0, 0, 6);
    instrument.SetChannelCount(2);
    EXPECT_EQ(Grid(*engine, 2, 2), (std::vector<std::vector<int32_t>>{{4, 0}, {3, 4}}));
}

TEST(GroupRouting, AnInstrumentPannerOfFourSourcesSelectsTheFourChannelTable)
{
    SoundingEngine s;
    EffectSlot* record = ProvideEffectSlot(s.instrument->insertEffects[0]);
    record->effectType = EffectSurroundPanner;
    record->surroundPanner.numSrc = 4;
    record->surroundPanner.numSpk = 2;
    s.instrument->RebuildInsertEffects(true);
    ASSERT_EQ(s.instrument->channelCount, 2);
    s.group->GetOutputRouting(4)->Clear();
    s.group->GetOutputRouting(2)->Clear();
    s.engine->SetGroupOutputRouting(0, 0, 1, 3, 5);
    EXPECT_EQ(s.group->GetOutputRouting(4)->GetLevel(1, 3), 5);
    EXPECT_EQ(s.engine->GetGroupOutputRouting(0, 0, 1, 3), 5);
    EXPECT_EQ(s.group->GetOutputRouting(2)->GetLevel(1, 1), 0);
}

// Group channel 0 of a stereo sample (channel 1 silent) routed to output
// channel 1 alone: each code renders the unity render times its gain.
TEST(GroupRouting, CodesOneToSixRenderAtTheirGains)
{
    const float gains[] = {0.0f, 1.0f / 64.0f, 1.0f / 16.0f, 0.25f, 1.0f, 2.0f, 4.0f};
    SoundingEngine s;
    s.AddZone(s.LoadSample(2, 8000, [](int32_t f, int32_t c) { return c == 0 ? 0.2f * std::sin(0.01f * f) : 0.0f; }),
              0, 127, 60);
    auto render = [&](int32_t code) {
        s.group->GetOutputRouting(2)->Clear();
        s.engine->SetGroupOutputRouting(0, 0, 0, 1, code);
        return s.Play({NoteOn(0, 60), NoteOff(3000, 60)}, 4096);
    };
    const StereoOut unity = render(4);
    double energy = 0.0;
    for (float v : unity.right)
        energy += double(v) * v;
    ASSERT_GT(energy, 1.0) << "the note sounds on output channel 1";
    for (int32_t code = 0; code <= 6; ++code) {
        const StereoOut out = render(code);
        double worst = 0.0, left = 0.0;
        for (size_t n = 0; n < out.right.size(); ++n) {
            worst = std::max(worst, std::fabs(double(out.right[n]) - double(unity.right[n]) * gains[code]));
            left = std::max(left, std::fabs(double(out.left[n])));
        }
        EXPECT_LT(worst, 1e-6) << "code " << code;
        EXPECT_EQ(left, 0.0) << "code " << code << ": output channel 0 gets nothing";
    }
}

// A panner after the amplifier widens a stereo voice to its speakers; the
// channels beyond the first two reach the stereo output by their own cells
// of the routing: a cell (s, d) adds channel s into destination d alone, at
// its code's gain, and the other destination is left as it was.
TEST(GroupRouting, ChannelsAPannerAfterTheAmplifierAddsMixByTheirCells)
{
    SoundingEngine s;
    s.AddZone(s.LoadSample(2, 8000,
                           [](int32_t f, int32_t ch) { return (0.2f + 0.1f * ch) * std::sin(0.01f * f * (ch + 1)); }),
              0, 127, 60);
    s.group->fxIdxAmpSplitPoint = 0;
    EffectSlot& record = *ProvideEffectSlot(s.group->insertFx[0]);
    record.effectType = EffectSurroundPanner;
    record.surroundPanner.numSrc = 2;
    s.group->RebuildDspObjects(true);
    const int32_t speakers = std::min(record.surroundPanner.numSpk, RoutingColumnCount);
    ASSERT_GT(speakers, 2);
    struct Cell {
        int32_t source, destination, code;
    };
    auto play = [&](const std::vector<Cell>& cells) {
        s.group->ResetOutputRouting();
        for (const Cell& cell : cells)
            s.engine->SetGroupOutputRouting(0, 0, cell.source, cell.destination, cell.code);
        return s.Play({NoteOn(0, 60), NoteOff(3000, 60)}, 4096);
    };
    auto added = [](const std::vector<float>& with, const std::vector<float>& without) {
        std::vector<double> difference(with.size());
        for (size_t n = 0; n < with.size(); ++n)
            difference[n] = double(with[n]) - double(without[n]);
        return difference;
    };
    auto near = [](const std::vector<double>& a, const std::vector<double>& b, double gain) {
        double worst = 0.0;
        for (size_t n = 0; n < a.size(); ++n)
            worst = std::max(worst, std::fabs(a[n] - gain * b[n]));
        return worst;
    };
    const StereoOut base = play({});
    bool heard = false;
    for (int32_t source = 2; source < speakers; ++source) {
        const StereoOut left = play({{source, 0, RoutingLevelUnity}}), right = play({{source, 1, RoutingLevelUnity}});
        const StereoOut louder = play({{source, 0, 5}});
        EXPECT_EQ(left.right, base.right) << "source " << source << " into the left leaves the right";
        EXPECT_EQ(right.left, base.left) << "source " << source << " into the right leaves the left";
        EXPECT_EQ(louder.right, base.right) << "source " << source;
        const std::vector<double> channel = added(left.left, base.left);
        EXPECT_LT(near(added(right.right, base.right), channel, 1.0), 1e-6) << "source " << source;
        EXPECT_LT(near(added(louder.left, base.left), channel, 2.0), 1e-6) << "source " << source << " at +6 dB";
        heard = heard || std::any_of(channel.begin(), channel.end(), [](double v) { return v != 0.0; });
    }
    EXPECT_TRUE(heard) << "the panner's further channels carry the note";
}

// An editor's write between two blocks reaches the voice's next block: the
// blocks before mix by the cells as they stood, the block after by the new
// ones, exactly as a voice that had the new cells from its start mixes it.
// Stereo and mono voices (two sources reading one channel), on cells of
// whole gains (the mono voice's one-pass mix) and of scaled ones.
TEST(GroupRouting, AWriteBetweenTwoBlocksReachesTheNextBlock)
{
    constexpr int32_t Block = 64;
    struct Cell {
        int32_t source, destination, code;
    };
    struct Case {
        int32_t channels;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {2, {{0, 0, 0}, {1, 0, 4}, {0, 1, 4}, {1, 1, 0}}},
        {2, {{0, 0, 5}, {1, 0, 3}, {1, 1, 2}}},
        {1, {{0, 0, 0}, {0, 1, 4}, {1, 1, 0}}},
        {1, {{0, 0, 6}, {1, 0, 1}, {1, 1, 3}}},
    };
    // Two blocks, the cells written (when asked) before the first or after
    // the second, and a third block.
    auto play = [&](const Case& c, bool before, bool after) {
        SoundingEngine s;
        s.AddZone(s.LoadSample(c.channels, 8000,
                               [](int32_t f, int32_t ch) { return (0.2f + 0.1f * ch) * std::sin(0.01f * f * (ch + 1)); }),
                  0, 127, 60);
        auto write = [&] {
            for (const Cell& cell : c.cells)
                s.engine->SetGroupOutputRouting(0, 0, cell.source, cell.destination, cell.code);
        };
        if (before)
            write();
        StereoOut out = s.Play({NoteOn(0, 60)}, 2 * Block, {Block});
        if (after)
            write();
        const StereoOut last = s.Play({}, Block, {Block});
        out.left.insert(out.left.end(), last.left.begin(), last.left.end());
        out.right.insert(out.right.end(), last.right.begin(), last.right.end());
        return out;
    };
    auto part = [](const std::vector<float>& channel, int32_t from, int32_t to) {
        return std::vector<float>(channel.begin() + from, channel.begin() + to);
    };
    for (const Case& c : cases) {
        const StereoOut old = play(c, false, false), changed = play(c, false, true), fresh = play(c, true, true);
        const std::vector<float>* outputs[][3] = {{&old.left, &changed.left, &fresh.left},
                                                  {&old.right, &changed.right, &fresh.right}};
        bool differs = false;
        for (auto& output : outputs) {
            EXPECT_EQ(part(*output[1], 0, 2 * Block), part(*output[0], 0, 2 * Block))
                << c.channels << " channels: the blocks before the write";
            EXPECT_EQ(part(*output[1], 2 * Block, 3 * Block), part(*output[2], 2 * Block, 3 * Block))
                << c.channels << " channels: the block after it";
            differs = differs || part(*output[0], 2 * Block, 3 * Block) != part(*output[2], 2 * Block, 3 * Block);
        }
        EXPECT_TRUE(differs) << c.channels << " channels: the new cells mix otherwise";
    }
}

TEST(MeterReads, AHeldPeakReadsItsLevelOnceAndFullScaleReadsTenNinths)
{
    // The display level's logarithm is a short series: within 2e-4 of the
    // exact 1 - 1/9. Every meter display of the module shows full scale,
    // and anything above it, at 1 + 1/9.
    struct Case {
        float peak, level, within;
    };
    const Case cases[] = {
        {0.5f, 1.0f - 1.0f / 9.0f, 2e-4f},
        {1.0f, 1.0f + 1.0f / 9.0f, 0.0f},
        {2.0f, 1.0f + 1.0f / 9.0f, 0.0f},
    };
    auto engine = MakeEngine();
    PeakMeter& meter = engine->rack.meters[5];
    for (const Case& c : cases) {
        Raise(meter, c.peak);
        EXPECT_NEAR(engine->ReadOutputLevel(5), c.level, c.within) << "peak " << c.peak;
        EXPECT_EQ(engine->ReadOutputLevel(5), 0.0f) << "peak " << c.peak << ": the first read took it";
    }
    Raise(meter, 1.0f / 1024.0f);
    EXPECT_EQ(engine->ReadOutputLevel(5), 0.0f) << "below 2^-9 reads 0";
    EXPECT_EQ(engine->ReadOutputLevel(64), 0.0f);
    EXPECT_EQ(engine->ReadOutputLevel(-1), 0.0f);
}

TEST(MeterReads, EachBankReadsItsOwnMetersAndWritesOnlyItsCount)
{
    auto engine = MakeEngine();
    struct Bank {
        const char* name;
        int32_t (Engine::*read)(float*);
        std::function<PeakMeter&(int32_t)> meter;
        int32_t count;
    };
    Engine& e = *engine;
    const std::vector<Bank> banks = {
        {"active group", &Engine::ReadActiveGroupLevels, [&](int32_t i) -> PeakMeter& { return e.GetVoiceMeter(i); }, 16},
        {"surround", &Engine::ReadSurroundMeters, [&](int32_t i) -> PeakMeter& { return e.GetPannerMeter(i); }, 16},
        {"surround 2", &Engine::ReadSurroundMeters2, [&](int32_t i) -> PeakMeter& { return e.GetFurtherMeter(i); }, 16},
        {"send", &Engine::ReadSendMeters, [&](int32_t i) -> PeakMeter& { return e.GetSendMeter(i); }, 8},
        {"send 2", &Engine::ReadSendMeters2, [&](int32_t i) -> PeakMeter& { return e.meterHistories[i]; }, 8},
    };
    for (const Bank& bank : banks) {
        for (int32_t i = 0; i < bank.count; ++i)
            Raise(bank.meter(i), std::ldexp(1.0f, -(i % 9)));
        std::vector<float> levels(17, -7.0f);
        EXPECT_EQ((e.*bank.read)(levels.data()), 0);
        for (int32_t i = 0; i < bank.count; ++i)
            EXPECT_NEAR(levels[size_t(i)], PeakMeter::DisplayLevel(std::ldexp(1.0f, -(i % 9))), 1e-6f)
                << bank.name << " " << i;
        EXPECT_EQ(levels[size_t(bank.count)], -7.0f) << bank.name << ": nothing past its meters";
        (e.*bank.read)(levels.data());
        for (int32_t i = 0; i < bank.count; ++i)
            EXPECT_EQ(levels[size_t(i)], 0.0f) << bank.name << " " << i << " read again";
    }
}

TEST(MeterReads, ASlotReadsOneLevelPerChannelOfItsOutput)
{
    auto engine = MakeEngine();
    engine->rack.SetDefaultOutputs();
    AddInstrument(*engine, 4 * 128)->EnsureGroup();
    InstrumentSlot& slot = *engine->rack.GetSlot(4);
    slot.SetOutput(2, true);
    ASSERT_EQ(slot.GetOutputChannelCount(), 6);
    for (int32_t i = 0; i < InstrumentSlot::MeterCount; ++i) {
        Raise(slot.meters[i], 0.5f);
        slot.displayLevels[i] = -7.0f;
    }
    EXPECT_EQ(engine->ReadSlotLevels(4), 0);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_NEAR(slot.displayLevels[i], PeakMeter::DisplayLevel(0.5f), 1e-6f) << i;
    EXPECT_EQ(slot.displayLevels[6], -7.0f);
    EXPECT_EQ(slot.meters[6].TakeLevel(), PeakMeter::DisplayLevel(0.5f)) << "a meter past the output is not taken";
    EXPECT_EQ(engine->ReadSlotLevels(64), 0);
    EXPECT_EQ(engine->ReadSlotLevels(-1), 0);
}

} // namespace group_routing_meters
