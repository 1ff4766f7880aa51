// The loop window under loop modulation: offsets from the entries, the
// start, end and window refreshes with their clamps in both directions,
// snapping to zero crossings, the windows of every tick against a python
// model of the three rules, and the kernel moving the window every 32
// frames of a block.

#include "tests/support/Commands.h"
#include "tests/voice/KernelFixture.h"
#include "voice/LoopWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>

namespace {

TEST(LoopWindow, EntriesBecomeWholeFrameOffsets)
{
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float entry;
        int32_t frames;
        int32_t offset;
    } cases[] = {
        {0.5f, 44100, 22050}, {-0.00001f, 44100, 0}, {-0.7f / 44100.0f, 44100, 0},
        {NaN, 44100, std::numeric_limits<int32_t>::min()},
        {1e30f, 44100, std::numeric_limits<int32_t>::max()},
        {-1e30f, 44100, std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoopModOffset(c.entry, c.frames), c.offset) << c.entry;
}

// The three rules as the model states them: the record's bounds (the start
// held to 0 … N − 5, the length to what follows it less one frame, at least
// 4; backward the record's end mirrored), offsets as single-precision
// products truncated and saturated (NaN the most negative), the start held
// for a length of 4 … N − 1, ends held to 0 … N − 1, and the searches on
// frame positions with their hints; a snapped window stays while the
// offsets that placed it come again. Prints start, length and both hints
// after every tick.
const char* const WindowModelScript = R"(
import numpy as np

def find(pos, p, h, mode):
    n = len(pos)
    h = max(min(h, n - 1), 0)
    if p == pos[h]:
        return h
    i = h
    if p > pos[h]:
        while i + 1 < n and pos[i] < p:
            i += 1
        if i == 0:
            return 0
        lo, hi = i - 1, i
        tie = hi
    else:
        while i - 1 >= 0 and pos[i] > p:
            i -= 1
        if i + 1 >= n:
            return i
        lo, hi = i, i + 1
        tie = lo
    if mode == 1:
        return hi
    if mode == 2:
        return lo
    below, above = p - pos[lo], pos[hi] - p
    return lo if below < above else hi if above < below else tie

def offset(v, n):
    with np.errstate(all='ignore'):
        x = np.float32(v) * np.float32(n)
    if np.isnan(x) or x <= -2147483648.0:
        return -2**31
    if x >= 2147483648.0:
        return 2**31 - 1
    return int(x)

for line in DATA.split('\n'):
    if not line:
        continue
    head, cross, starts, lengths = line.split('|')
    n, d, kind, snap, rs, rl, start, length, sh, eh = map(int, head.split())
    pos = [int(t) for t in cross.split()]
    starts = [float(t) for t in starts.split()]
    lengths = [float(t) for t in lengths.split()]
    s0 = 0 if rs < 0 else max(n - 5, 0) if rs >= n - 4 else rs
    l0 = max(0 if rl < 0 else min(rl, n - s0), 4)
    base = s0 if d > 0 else n - s0 - l0
    snaps = snap and len(pos) > 0
    hints = [sh, eh]

    def snapped(x, which, mode):
        if d < 0 and mode != 0:
            mode = 3 - mode
        i = find(pos, n - x if d < 0 else x, hints[which], mode)
        hints[which] = i
        c = min(max(pos[i], 0), n)
        return n - c if d < 0 else c

    def place_start(off, held):
        s = base + off
        if s < 0:
            s = 0
        elif s >= n - held:
            s = max(n - held - 1, 0)
        return snapped(s, 0, 0) if snaps else s

    def held(l):
        return min(max(l, 4), max(n - 1, 4))

    def end_from(s, off):
        return min(max(s + l0 + off, 0), n - 1)

    def set_window(s, e):
        global start, length
        if snaps:
            e = snapped(e, 1, 1)
        start, length = s, max(e - s, 4)

    # A snapped window the same offsets placed stays while they hold.
    placed = None
    for v, w in zip(starts, lengths):
        offsets = (offset(v, n) if kind != 2 else 0, offset(w, n) if kind != 1 else 0)
        if snaps and placed == (offsets, start, length):
            print(start, length, hints[0], hints[1])
            continue
        if kind == 1:
            h = held(length)
            s = place_start(offset(v, n), h)
            set_window(s, s + h)
        elif kind == 2:
            set_window(start, end_from(start, offset(w, n)))
        else:
            off = offset(w, n)
            s = place_start(offset(v, n), held(l0 + off))
            set_window(s, end_from(s, off))
        if snaps:
            placed = (offsets, start, length)
        print(start, length, hints[0], hints[1])
)";

// Random records, windows, directions, crossing lists (none, empty, one
// entry, many), hints and entries (NaN, infinite, huge, tiny; in some
// scenarios held for every tick): the window and hints after every tick of
// each kind of refresh equal the model's, and
// the ticks of a stretch refreshed in one call leave the window of the
// stretch's last tick.
TEST(LoopWindow, WindowsAtEveryTickEqualAModelOfTheThreeRules)
{
    constexpr int32_t Ticks = 20;
    std::minstd_rand random(23);
    auto between = [&](int32_t low, int32_t high) { return low + int32_t(random() % uint32_t(high - low + 1)); };
    auto entry = [&](int32_t n) {
        switch (between(0, 9)) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return between(0, 1) ? 1e30f : -std::numeric_limits<float>::infinity();
        case 2:
            return float(between(-3, 3)) * 0.7f / float(n);
        case 3:
        case 4:
            return float(between(-1200, 1200)) / 1000.0f;
        default:
            return float(between(-300, 300)) / float(n);
        }
    };
    std::ostringstream data;
    std::vector<std::vector<int32_t>> windows;
    std::vector<std::vector<int32_t>> lastOfStretch;
    for (int32_t scenario = 0; scenario < 60; ++scenario) {
        const int32_t sizes[] = {5, 6, 9, 64, 1000, between(5, 20000)};
        const int32_t n = sizes[between(0, 5)];
        KernelSample<FloatSamples> sample(1, n);
        LoopTable table;
        table.Set(0, SampleLoopUntilEnd, between(-50, n + 50), between(0, 3) ? between(-50, n + 50) : between(0, 6));
        const int32_t direction = between(0, 1) ? 1 : -1;
        Voice voice;
        StartVoice(voice, sample.sample, table, 0, 0, direction);
        if (between(0, 3) == 0)
            voice.loopLength = between(-5, n + 5);
        if (between(0, 3) == 0)
            voice.loopStart = between(0, n);
        // Ascending crossings from 0 to N, one somewhere, or none at all.
        SliceList crossings;
        const int32_t listKind = between(0, 3);
        std::vector<int32_t> positions;
        if (listKind == 0 || listKind == 1) {
            positions = {0, n};
            for (int32_t k = between(0, 30); k > 0; --k)
                positions.push_back(between(0, n));
            std::sort(positions.begin(), positions.end());
        } else if (listKind == 2) {
            positions = {between(0, n)};
        }
        if (listKind != 3) {
            crossings.Reset(int32_t(positions.size()), n);
            for (size_t k = 0; k < positions.size(); ++k)
                crossings.SetSlicePosition(int32_t(k), positions[k]);
        }
        voice.zeroCrossings = listKind == 3 && between(0, 1) ? nullptr : &crossings;
        voice.loopSnapToZero = uint8_t(between(0, 2) != 0);
        voice.startCrossingHint = between(-2, int32_t(positions.size()) + 2);
        voice.endCrossingHint = between(-2, int32_t(positions.size()) + 2);
        std::vector<float> starts(Ticks), lengths(Ticks);
        for (int32_t j = 0; j < Ticks; ++j) {
            starts[size_t(j)] = entry(n);
            lengths[size_t(j)] = entry(n);
        }
        // Some modulations hold still.
        if (between(0, 2) == 0) {
            starts.assign(Ticks, starts[0]);
            lengths.assign(Ticks, lengths[0]);
        }
        const int32_t kind = 1 + scenario % 3;
        // The model's list is the one the voice searches, if any.
        const bool listed = voice.zeroCrossings != nullptr;
        data << n << ' ' << direction << ' ' << kind << ' ' << int32_t(voice.loopSnapToZero && listed) << ' '
             << table[0].loopStart << ' ' << table[0].loopLength << ' ' << voice.loopStart << ' ' << voice.loopLength
             << ' ' << voice.startCrossingHint << ' ' << voice.endCrossingHint << " |";
        for (int32_t p : positions)
            if (listed)
                data << ' ' << p;
        data << " |" << std::setprecision(9);
        for (float v : starts)
            data << ' ' << v;
        data << " |";
        for (float v : lengths)
            data << ' ' << v;
        data << '\n';

        using Refresh = void (*)(Voice&, const float*, const float*, int32_t, int32_t);
        const Refresh refresh = kind == 1   ? &RefreshLoop<LoopMod::Start>
                                : kind == 2 ? &RefreshLoop<LoopMod::Length>
                                            : &RefreshLoop<LoopMod::Window>;
        Voice stretch = voice;
        for (int32_t j = 0; j < Ticks; ++j) {
            refresh(voice, starts.data(), lengths.data(), j, j + 1);
            windows.push_back({voice.loopStart, voice.loopLength, voice.startCrossingHint, voice.endCrossingHint});
        }
        refresh(stretch, starts.data(), lengths.data(), 0, Ticks);
        lastOfStretch.push_back({stretch.loopStart, stretch.loopLength, stretch.startCrossingHint,
                                 stretch.endCrossingHint});
    }
    std::istringstream model(RunPython("DATA = '''" + data.str() + "'''\n" + WindowModelScript));
    for (size_t i = 0; i < windows.size(); ++i) {
        std::vector<int32_t> expected(4);
        model >> expected[0] >> expected[1] >> expected[2] >> expected[3];
        ASSERT_TRUE(model) << "the model printed too little";
        EXPECT_EQ(windows[i], expected) << "scenario " << i / Ticks << " tick " << i % Ticks;
        if (i % Ticks == Ticks - 1) {
            EXPECT_EQ(lastOfStretch[i / Ticks], expected) << "scenario " << i / Ticks << " in one call";
        }
    }
}

struct WindowVoice : ::testing::Test {
    static constexpr int32_t N = 10000;
    WindowVoice() : data(1, N) {}
    void Start(int32_t direction, int32_t loopStart, int32_t loopLength)
    {
        table.Set(0, SampleLoopUntilEnd, loopStart, loopLength);
        StartVoice(voice, data.sample, table, 0, 0, direction);
    }
    void Crossings(std::initializer_list<int32_t> positions)
    {
        crossings.Reset(int32_t(positions.size()), N);
        int32_t k = 0;
        for (int32_t p : positions)
            crossings.SetSlicePosition(k++, p);
        voice.zeroCrossings = &crossings;
        voice.loopSnapToZero = 1;
    }
    KernelSample<FloatSamples> data;
    LoopTable table;
    SliceList crossings;
    Voice voice;
};

TEST_F(WindowVoice, StartRefreshesMoveTheWindowAndKeepItsLength)
{
    const struct {
        int32_t direction, loopStart, loopLength, offset;
        int32_t start, length;
    } cases[] = {
        {1, 1000, 500, 0, 1000, 500},
        {1, 1000, 500, 250, 1250, 500},
        // Held so that the window ends on the last frame, or at frame 0.
        {1, 1000, 500, 9000, N - 501, 500},
        {1, 1000, 500, -5000, 0, 500},
        {1, 1000, 500, std::numeric_limits<int32_t>::min(), 0, 500},
        // Backward the record's end is the start: 10000 − 1500.
        {-1, 1000, 500, 0, 8500, 500},
        // A positive offset moves a backward window towards frame 0.
        {-1, 1000, 500, 300, 8800, 500},
    };
    for (const auto& c : cases) {
        Start(c.direction, c.loopStart, c.loopLength);
        RefreshLoopStart(voice, c.offset);
        EXPECT_EQ(voice.loopStart, c.start) << c.direction << " " << c.offset;
        EXPECT_EQ(voice.loopLength, c.length) << c.direction << " " << c.offset;
    }
}

TEST_F(WindowVoice, EndAndWindowRefreshesTakeTheRecordsLength)
{
    const struct {
        bool window;
        int32_t direction, startOffset, lengthOffset;
        int32_t start, length;
    } cases[] = {
        {false, 1, 0, 200, 1000, 700},
        {false, 1, 0, -5000, 1000, 4},
        {false, 1, 0, 50000, 1000, N - 1 - 1000},
        {false, -1, 0, 200, 8500, 700},
        // Both ends from the same entry; the start held for the length asked.
        {true, 1, 100, 200, 1100, 700},
        {true, 1, 9000, 200, N - 701, 700},
        {true, -1, -100, -400, 8400, 100},
    };
    for (const auto& c : cases) {
        Start(c.direction, 1000, 500);
        if (c.window)
            RefreshLoopWindow(voice, c.startOffset, c.lengthOffset);
        else
            RefreshLoopEnd(voice, c.lengthOffset);
        EXPECT_EQ(voice.loopStart, c.start) << c.window << " " << c.direction << " " << c.lengthOffset;
        EXPECT_EQ(voice.loopLength, c.length) << c.window << " " << c.direction << " " << c.lengthOffset;
    }
}

TEST_F(WindowVoice, SnappingTakesTheNearestStartAndAnOutwardEnd)
{
    // Crossings at 0, 1000, 1600 and N; a start of 1290 is nearer 1000, the
    // end 1500 goes out to 1600; the same entry again keeps the window.
    Start(1, 1000, 500);
    Crossings({0, 1000, 1600, N});
    for (int32_t tick = 0; tick < 2; ++tick) {
        RefreshLoopStart(voice, 290);
        EXPECT_EQ(voice.loopStart, 1000) << tick;
        EXPECT_EQ(voice.loopLength, 600) << tick;
    }
    // Backward the searches take frame positions: a start at mirrored 8790
    // (frame 1210) snaps to frame 1000, the end at mirrored 9290 (frame
    // 710) out to frame 0.
    Start(-1, 1000, 500);
    Crossings({0, 1000, 1600, N});
    RefreshLoopStart(voice, 290);
    EXPECT_EQ(voice.loopStart, 9000);
    EXPECT_EQ(voice.loopLength, 1000);
    // An empty list snaps nothing.
    Start(1, 1000, 500);
    Crossings({});
    RefreshLoopStart(voice, 290);
    EXPECT_EQ(voice.loopStart, 1290);
    EXPECT_EQ(voice.loopLength, 500);
}

// Worked cases of the three rules, one refresh each from a voice whose
// window was set up from its record (or set as given), with the entries as
// offsets. Hints −1 leave them unchecked.
TEST(LoopWindow, WorkedCasesOfTheThreeRules)
{
    const int32_t Kept = -1;
    const std::vector<int32_t> none;
    const std::vector<int32_t> wide = {0, 812, 1650, 3990, 4104, 10000};
    const std::vector<int32_t> thin = {0, 1000, 1600, 10000};
    const std::vector<int32_t> small = {0, 250, 420, 700};
    const struct {
        const char* what;
        LoopMod kind;
        int32_t direction, n, recordStart, recordLength;
        // Kept: as the record places it.
        int32_t windowStart, windowLength;
        float startEntry, lengthEntry;
        std::vector<int32_t> crossings;
        int32_t startHint, endHint;
        int32_t start, length, startHintAfter, endHintAfter;
    } cases[] = {
        // The start rule: the record's start plus the offset, the length
        // kept; held so that the window ends at N − 1 at the latest.
        {"start 0 drops a voice start offset", LoopMod::Start, 1, 10000, 1000, 500, 1300, 650, 0.0f, 0.0f, none, 0,
         0, 1000, 650, Kept, Kept},
        {"start pushed past the end", LoopMod::Start, 1, 10000, 1000, 500, Kept, Kept, 0.875f, 0.0f, none, 0, 0,
         9499, 500, Kept, Kept},
        {"start pushed before 0", LoopMod::Start, 1, 10000, 1000, 500, Kept, Kept, -0.5f, 0.0f, none, 0, 0, 0, 500,
         Kept, Kept},
        {"start 0 backward is the record's end", LoopMod::Start, -1, 10000, 1000, 500, Kept, Kept, 0.0f, 0.0f, none,
         0, 0, 8500, 500, Kept, Kept},
        {"start on a small sample", LoopMod::Start, 1, 1000, 300, 200, Kept, Kept, 0.1f, 0.0f, none, 0, 0, 400, 200,
         Kept, Kept},
        {"start held at F - L - 1", LoopMod::Start, 1, 1000, 300, 200, Kept, Kept, 0.9f, 0.0f, none, 0, 0, 799, 200,
         Kept, Kept},
        {"start at exactly F - L", LoopMod::Start, 1, 1000, 300, 200, Kept, Kept, 0.5f, 0.0f, none, 0, 0, 799, 200,
         Kept, Kept},
        {"start backward moves towards frame 0", LoopMod::Start, -1, 1000, 300, 200, Kept, Kept, 0.1f, 0.0f, none, 0,
         0, 600, 200, Kept, Kept},
        // Snapped: the start to the nearest crossing, the end outward.
        {"start snapped", LoopMod::Start, 1, 1000, 300, 200, Kept, Kept, 0.1f, 0.0f, small, 0, 0, 420, 280, 2, 3},
        {"start snapped backward", LoopMod::Start, -1, 1000, 300, 200, Kept, Kept, 0.1f, 0.0f, small, 0, 0, 580, 420,
         2, 0},
        {"start snapped again stays", LoopMod::Start, 1, 10000, 1000, 500, 1000, 600, 0.029f, 0.0f, thin, 1, 2, 1000,
         600, 1, 2},
        {"start tie from below goes up", LoopMod::Start, 1, 10000, 1000, 500, Kept, Kept, 0.03f, 0.0f, thin, 0, 3,
         1600, 8400, 2, 3},
        {"start tie from above goes down", LoopMod::Start, 1, 10000, 1000, 500, Kept, Kept, 0.03f, 0.0f, thin, 3, 3,
         1000, 600, 1, 2},
        {"start nearer N than the last crossing", LoopMod::Start, 1, 10000, 1000, 500, Kept, Kept, 0.8f, 0.0f,
         {0, 2000, 10000}, 0, 0, 10000, 4, 2, 2},
        // The length rule: the start kept, the end at the start plus the
        // record's length plus the offset, held to 0 … N − 1.
        {"length longer", LoopMod::Length, 1, 10000, 1000, 2000, Kept, Kept, 0.0f, 0.125f, none, 0, 0, 1000, 3250,
         Kept, Kept},
        {"length 0 does not accumulate", LoopMod::Length, 1, 10000, 1000, 2000, 1000, 777, 0.0f, 0.0f, none, 0, 0,
         1000, 2000, Kept, Kept},
        {"length below the start", LoopMod::Length, 1, 10000, 1000, 2000, Kept, Kept, 0.0f, -0.25f, none, 0, 0, 1000,
         4, Kept, Kept},
        {"length past the end", LoopMod::Length, 1, 10000, 1000, 2000, Kept, Kept, 0.0f, 0.75f, none, 0, 0, 1000,
         8999, Kept, Kept},
        {"length end before 0", LoopMod::Length, 1, 10000, 1000, 2000, Kept, Kept, 0.0f, -0.5f, none, 0, 0, 1000, 4,
         Kept, Kept},
        {"length truncated", LoopMod::Length, 1, 10000, 1000, 2000, Kept, Kept, 0.0f, 0.09375f, none, 0, 0, 1000,
         2937, Kept, Kept},
        {"length truncated toward 0", LoopMod::Length, 1, 10000, 1000, 2000, Kept, Kept, 0.0f, -0.0001220703125f,
         none, 0, 0, 1000, 1999, Kept, Kept},
        {"length of a record reaching the end", LoopMod::Length, 1, 10000, 1000, 9500, Kept, Kept, 0.0f, 0.125f, none,
         0, 0, 1000, 8999, Kept, Kept},
        {"length of a negative record", LoopMod::Length, 1, 10000, 1000, -5, Kept, Kept, 0.0f, 0.0f, none, 0, 0,
         1000, 4, Kept, Kept},
        {"length backward", LoopMod::Length, -1, 10000, 1000, 2000, Kept, Kept, 0.0f, 0.125f, none, 0, 0, 7000, 2999,
         Kept, Kept},
        {"length backward shorter", LoopMod::Length, -1, 10000, 1000, 2000, Kept, Kept, 0.0f, 0.0625f, none, 0, 0,
         7000, 2625, Kept, Kept},
        {"length backward of a loop at frame 0", LoopMod::Length, -1, 1000, 0, 500, Kept, Kept, 0.0f, 0.0f, none, 0,
         0, 500, 499, Kept, Kept},
        {"length snapped", LoopMod::Length, 1, 10000, 1000, 2000, Kept, Kept, 0.0f, 0.09375f, wide, 0, 0, 1000, 2990,
         0, 3},
        {"length snapped to N", LoopMod::Length, 1, 10000, 1000, 2000, Kept, Kept, 0.0f, 0.125f, wide, 0, 0, 1000,
         9000, 0, 5},
        {"length snapped backward", LoopMod::Length, -1, 10000, 1000, 2000, Kept, Kept, 0.0f, 0.0625f, wide, 0, 0,
         7000, 3000, 0, 0},
        {"length snapped past the last crossing", LoopMod::Length, 1, 1000, 300, 200, Kept, Kept, 0.0f, 0.4f, small,
         0, 0, 300, 400, 0, 3},
        {"length on a crossing, hint below", LoopMod::Length, 1, 1000, 300, 200, Kept, Kept, 0.0f, -0.08f, small, 0,
         2, 300, 120, 0, 2},
        {"length on a crossing, hint above", LoopMod::Length, 1, 1000, 300, 200, Kept, Kept, 0.0f, -0.08f, small, 0,
         3, 300, 400, 0, 3},
        {"length snapped backward to frame 0", LoopMod::Length, -1, 1000, 300, 200, Kept, Kept, 0.0f, 0.1f, small, 0,
         3, 500, 500, 0, 0},
        // Both ends: the start as the start rule places it, the end from
        // that start as the length rule places it.
        {"window 0", LoopMod::Window, 1, 10000, 1000, 2000, 3000, 500, 0.0f, 0.0f, none, 0, 0, 1000, 2000, Kept,
         Kept},
        {"window moved and longer", LoopMod::Window, 1, 10000, 1000, 2000, Kept, Kept, 0.125f, 0.0625f, none, 0, 0,
         2250, 2625, Kept, Kept},
        {"window start before 0", LoopMod::Window, 1, 10000, 1000, 2000, Kept, Kept, -0.25f, 0.0625f, none, 0, 0, 0,
         2625, Kept, Kept},
        {"window end before its start", LoopMod::Window, 1, 10000, 1000, 2000, Kept, Kept, 0.0f, -0.25f, none, 0, 0,
         1000, 4, Kept, Kept},
        {"window backward", LoopMod::Window, -1, 10000, 1000, 2000, Kept, Kept, 0.0625f, 0.0f, none, 0, 0, 7625,
         2000, Kept, Kept},
        {"window snapped", LoopMod::Window, 1, 10000, 1000, 2000, Kept, Kept, 0.0625f, 0.0f, wide, 0, 0, 1650, 2340,
         2, 3},
        {"window snapped backward", LoopMod::Window, -1, 10000, 1000, 2000, Kept, Kept, 0.0f, 0.0f, wide, 0, 0, 6010,
         2340, 3, 2},
        // The start is held for the length the entries ask for, whatever
        // length the window had: the window sits against the last frame
        // with that length, and the same entries place the same window
        // again.
        {"window pushed past the end", LoopMod::Window, 1, 10000, 1000, 2000, Kept, Kept, 0.875f, 0.0625f, none, 0,
         0, 7374, 2625, Kept, Kept},
        {"window after a long one", LoopMod::Window, 1, 10000, 1000, 2000, 1000, 8500, 0.125f, 0.0f, none, 0, 0, 2250,
         2000, Kept, Kept},
        {"window backward pushed past the end", LoopMod::Window, -1, 10000, 1000, 2000, Kept, Kept, 0.0625f, 0.0625f,
         none, 0, 0, 7374, 2625, Kept, Kept},
    };
    for (const auto& c : cases) {
        KernelSample<FloatSamples> data(1, c.n);
        LoopTable table;
        table.Set(0, SampleLoopUntilEnd, c.recordStart, c.recordLength);
        Voice voice;
        StartVoice(voice, data.sample, table, 0, 0, c.direction);
        if (c.windowStart != Kept) {
            voice.loopStart = c.windowStart;
            voice.loopLength = c.windowLength;
        }
        SliceList crossings;
        if (!c.crossings.empty()) {
            crossings.Reset(int32_t(c.crossings.size()), c.n);
            for (size_t k = 0; k < c.crossings.size(); ++k)
                crossings.SetSlicePosition(int32_t(k), c.crossings[k]);
            voice.zeroCrossings = &crossings;
            voice.loopSnapToZero = 1;
        }
        voice.startCrossingHint = c.startHint;
        voice.endCrossingHint = c.endHint;
        for (int32_t tick = 0; tick < 2; ++tick) {
            switch (c.kind) {
            case LoopMod::Start:
                RefreshLoop<LoopMod::Start>(voice, &c.startEntry, &c.lengthEntry, 0, 1);
                break;
            case LoopMod::Length:
                RefreshLoop<LoopMod::Length>(voice, &c.startEntry, &c.lengthEntry, 0, 1);
                break;
            default:
                RefreshLoop<LoopMod::Window>(voice, &c.startEntry, &c.lengthEntry, 0, 1);
            }
            // A second tick with the same entry keeps the window, also
            // where a search of the snapped start would come from the other
            // side of a tie, or from the length the first tick left.
            EXPECT_EQ(voice.loopStart, c.start) << c.what << " tick " << tick;
            EXPECT_EQ(voice.loopLength, c.length) << c.what << " tick " << tick;
            if (c.startHintAfter != Kept) {
                EXPECT_EQ(voice.startCrossingHint, c.startHintAfter) << c.what << " tick " << tick;
            }
            if (c.endHintAfter != Kept) {
                EXPECT_EQ(voice.endCrossingHint, c.endHintAfter) << c.what << " tick " << tick;
            }
        }
    }
}

// An alternating loop turns the voice round while the modulation holds: a
// symmetric record and a window that mirrors onto itself look alike in both
// directions, but the crossings do not, so the turned voice snaps afresh.
// Forward the start 400 − 50 snaps to 340 and the end 540 out to 660;
// backward 350 is frame 650, nearest 660 (mirrored 340), and the end 540 is
// frame 460, out to 420 (mirrored 580).
TEST(LoopWindow, AVoiceTurnedRoundSnapsItsWindowAgain)
{
    constexpr int32_t N = 1000;
    KernelSample<FloatSamples> data(1, N);
    LoopTable table;
    table.Set(0, SampleLoopUntilEnd, 400, 200);
    Voice voice;
    StartVoice(voice, data.sample, table, 0, 0, 1);
    SliceList crossings;
    const int32_t positions[] = {0, 340, 420, 660, N};
    crossings.Reset(int32_t(std::size(positions)), N);
    for (size_t k = 0; k < std::size(positions); ++k)
        crossings.SetSlicePosition(int32_t(k), positions[k]);
    voice.zeroCrossings = &crossings;
    voice.loopSnapToZero = 1;
    const float startEntry = -0.05f, lengthEntry = 0.0f;
    RefreshLoop<LoopMod::Window>(voice, &startEntry, &lengthEntry, 0, 1);
    ASSERT_EQ(voice.loopStart, 340);
    ASSERT_EQ(voice.loopLength, 320);
    ASSERT_EQ(voice.BoundsOf(voice.CurrentLoopRecord()).start, 400);

    // Turned round as the loop end turns it: the window mirrored in place.
    voice.MirrorDirection();
    voice.loopStart = N - (voice.loopStart + voice.loopLength);
    ASSERT_EQ(voice.BoundsOf(voice.CurrentLoopRecord()).start, 400);
    RefreshLoop<LoopMod::Window>(voice, &startEntry, &lengthEntry, 0, 1);
    EXPECT_EQ(voice.loopStart, 340);
    EXPECT_EQ(voice.loopLength, 240);
    EXPECT_EQ(voice.startCrossingHint, 3);
    EXPECT_EQ(voice.endCrossingHint, 2);
}

// On a ramp, the window follows the entry of each 32-frame period: after a
// block the window is the last entry's, and the frames played wrap at the
// window in force.
TEST_F(WindowVoice, TheKernelMovesTheWindowEveryPeriod)
{
    for (int32_t f = 0; f < N; ++f)
        data.SetFloat(0, f, float(f + 1) / 65536.0f);
    Start(1, 1000, 100);
    voice.position = 1050;
    std::vector<float> entries(8);
    for (size_t j = 0; j < entries.size(); ++j)
        entries[j] = float(j) * 10.0f / float(N);
    KernelOutputs out(1, 256);
    out.Render(data, voice, 256, 1.0f, nullptr, entries.data());
    EXPECT_EQ(voice.loopStart, 1070);
    EXPECT_EQ(voice.loopLength, 100);
    // The window starts at 1010 from entry 1 on (after frame 32), so the
    // voice plays on from 1050 to that window's end, 1109, and wraps back
    // by its length to 1010.
    std::vector<float> played = out.channels[0];
    for (int32_t k = 0; k < 60; ++k)
        EXPECT_EQ(played[size_t(k)], float(1050 + k + 1) / 65536.0f) << k;
    EXPECT_EQ(played[60], float(1010 + 1) / 65536.0f);
}

} // namespace
