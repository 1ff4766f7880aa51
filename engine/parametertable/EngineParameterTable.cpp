/*
 * Expands a sparse list of tagged rows into a dense array at compile time, so that a tag is its
 * own index and a lookup is one range check and one access. Captions, units and modulation
 * destinations come straight from these constants. The defaults and the Lo-Fi scale live apart in
 * atomics; the setters write there, and GetEngineParameterRow lays the current values over a copy
 * of the constant row. Code that needs a default or that scale must therefore go through
 * GetEngineParameterRow, not Rows. No setup call has to come first, because the atomics get their
 * start values on first use.
 */
#include "engine/parametertable/EngineParameterTable.h"

#include <array>
#include <atomic>

namespace {

// 192 + 1 = 193 rows, so that a tag indexes the array without an offset. Index 0 belongs to no tag
// and stays empty; it is the answer for ids out of range.
constexpr int32_t RowCount = LastParameterTag + 1;

// Pairs a row with its tag, so that the list may leave gaps and be in any order. Tags must be
// unique: of two entries with the same tag the later one would win, and the build would still
// pass.
struct TableEntry {
    // Must lie in 1..192. A tag past the end stops the build, because an index outside the array
    // is an error in compile-time evaluation; tag 0 would compile but fill the row that must stay
    // empty.
    int32_t tag;
    EngineParameterRow row;
};

// Tags without an entry have empty rows. Columns: name, kind, minimum,
// maximum, scale or curve, default, unit, modulation destination.
constexpr TableEntry Entries[] = {
    {2, {"Smooth", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {3, {"Formant", 4, -12.0f, 12.0f, 0.0f, 0.0f, "st.", 10}},
    {4, {"Speed", 13, 0.0f, 0.0f, 100.0f, 1.0f, "%", 12}},
    {5, {"Grain", 12, 0.3f, 100.0f, 2.0f, 0.0f, "ms", 11}},
    {6, {"Sl.Atk", 12, 0.05f, 30.0f, 2.0f, 3.0f, "ms", 0}},
    {7, {"Sl.Rls", 12, 0.5f, 70.0f, 2.0f, 12.5f, "ms", 0}},
    {8, {"Tr.Size", 12, 100.0f, 5000.0f, 2.0f, 1500.0f, "samples", 0}},
    {12, {"Output", 1, 0.0f, 24.0f, 0.0f, 0.0f, "dB", 0}},
    {15, {"Cutoff", 9, 0.0f, 1.0f, 0.0f, 0.25f, "Hz", 23}},
    {16, {"Reso.", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 24}},
    {18, {"Shift 2", 9, 0.0f, 1.0f, 0.0f, 0.0f, "st.", 34}},
    {19, {"Shift 3", 9, 0.0f, 1.0f, 0.0f, 0.0f, "st.", 34}},
    {20, {"Reso. 2", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 24}},
    {21, {"Reso. 3", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 24}},
    {22, {"Type 1", 9, 0.0f, 1.0f, 100.0f, 0.0f, "l-b-h", 35}},
    {23, {"Type 2", 9, 0.0f, 1.0f, 100.0f, 0.0f, "l-b-h", 35}},
    {24, {"Type 3", 9, 0.0f, 1.0f, 100.0f, 0.0f, "l-b-h", 35}},
    {25, {"Amt. 1", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 36}},
    {26, {"Amt. 2", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 36}},
    {27, {"Amt. 3", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 36}},
    {28, {"Gain", 9, 0.0f, 1.0f, 0.0f, 0.5f, "%", 0}},
    {31, {"Freq. 1", 12, 20.0f, 20000.0f, 0.0f, 250.0f, "Hz", 25}},
    {32, {"Bandw. 1", 9, 1.0f / 3.0f, 3.0f, 0.0f, 1.0f, "oct.", 26}},
    {33, {"Gain 1", 2, -18.0f, 18.0f, 0.0f, 0.0f, "dB", 27}},
    {34, {"Freq. 2", 12, 20.0f, 20000.0f, 0.0f, 1200.0f, "Hz", 28}},
    {35, {"Bandw. 2", 9, 1.0f / 3.0f, 3.0f, 0.0f, 1.0f, "oct.", 29}},
    {36, {"Gain 2", 2, -18.0f, 18.0f, 0.0f, 0.0f, "dB", 30}},
    {37, {"Freq. 3", 12, 20.0f, 20000.0f, 0.0f, 6000.0f, "Hz", 31}},
    {38, {"Bandw. 3", 9, 1.0f / 3.0f, 3.0f, 0.0f, 1.0f, "oct.", 32}},
    {39, {"Gain 3", 2, -18.0f, 18.0f, 0.0f, 0.0f, "dB", 33}},
    {43, {"Drive", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 39}},
    {44, {"Damping", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {47, {"Bits", 9, 0.0f, 1.0f, 16.0f, 0.5f, "bits", 48}},
    {48, {"S.Rate", 9, 0.0f, 1.0f, 44100.0f, 0.1f, "Hz", 49}},
    {49, {"Noise", 1, 0.0f, 0.0f, 0.0f, -6.0f, "dB", 50}},
    {50, {"N.Color", 9, 0.0f, 1.0f, 100.0f, 0.5f, "", 0}},
    {53, {"Spread", 9, -1.0f, 1.0f, 100.0f, 0.0f, "%", 42}},
    {54, {"Pan", 6, -100.0f, 100.0f, 0.0f, 0.0f, "", 3}},
    {57, {"Satur.", 9, -0.5f, 0.5f, 200.0f, 0.0f, "", 45}},
    {60, {"Attack", 12, 1.0f, 1000.0f, 2.0f, 30.0f, "ms", 0}},
    {61, {"Release", 12, 50.0f, 2500.0f, 2.0f, 500.0f, "ms", 0}},
    {62, {"Thresh.", 2, -68.0f, -3.0f, 0.0f, -18.0f, "dB", 0}},
    {63, {"Ratio", 12, 1.0f, 0.04f, 0.0f, 0.25f, "", 0}},
    {66, {"In Gain", 2, -24.0f, 24.0f, 0.0f, 0.0f, "dB", 0}},
    {67, {"Release", 12, 10.0f, 1000.0f, 2.0f, 200.0f, "ms", 0}},
    {70, {"Dist.", 9, 0.0f, 0.5f, 200.0f, 0.0f, "%", 53}},
    {71, {"Angle", 9, -1.0f, 1.0f, 180.0f, 0.0f, "\xb0", 54}},
    {72, {"X Shift", 9, -0.5f, 0.5f, 200.0f, 0.0f, "%", 55}},
    {73, {"Y Shift", 9, -0.5f, 0.5f, 200.0f, 0.0f, "%", 56}},
    {74, {"LFE", 2, -36.0f, 36.0f, 0.0f, 0.0f, "dB", 0}},
    {75, {"Size", 9, 0.1f, 1.0f, 100.0f, 1.0f, "%", 0}},
    {76, {"Diverg.", 9, 0.0f, 1.0f, 100.0f, 0.75f, "%", 0}},
    {79, {"Level 1", 1, 0.0f, 12.0f, 0.0f, 0.0f, "dB", 59}},
    {80, {"Level 2", 1, 0.0f, 12.0f, 0.0f, 0.0f, "dB", 60}},
    {81, {"Level 3", 1, 0.0f, 12.0f, 0.0f, 0.0f, "dB", 61}},
    {82, {"Level 4", 1, 0.0f, 12.0f, 0.0f, 0.0f, "dB", 62}},
    {83, {"Level 5", 1, 0.0f, 12.0f, 0.0f, 0.0f, "dB", 63}},
    {84, {"Level 6", 1, 0.0f, 12.0f, 0.0f, 0.0f, "dB", 64}},
    {85, {"Level 7", 1, 0.0f, 12.0f, 0.0f, 0.0f, "dB", 65}},
    {86, {"Level 8", 1, 0.0f, 12.0f, 0.0f, 0.0f, "dB", 66}},
    {91, {"Return", 1, 0.0f, 24.0f, 0.0f, 0.0f, "dB", 0}},
    {92, {"Dry", 1, 0.0f, 24.0f, 0.0f, 0.0f, "dB", 0}},
    {95, {"Depth", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {96, {"Speed", 12, 0.05f, 8.0f, 0.0f, 0.0f, "Hz", 0}},
    {97, {"Phase", 9, 0.0f, 1.0f, 90.0f, 0.0f, "deg.", 0}},
    {100, {"Depth", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {101, {"Speed", 12, 0.05f, 8.0f, 0.0f, 0.0f, "Hz", 0}},
    {102, {"Phase", 9, 0.0f, 1.0f, 90.0f, 0.0f, "deg.", 0}},
    {103, {"Feedb.", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {104, {"Colour", 9, 0.0f, 5.0f, 20.0f, 10.0f, "", 0}},
    {107, {"Depth", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {108, {"Speed", 12, 0.05f, 8.0f, 0.0f, 0.0f, "Hz", 0}},
    {109, {"Phase", 9, 0.0f, 1.0f, 90.0f, 0.0f, "deg.", 0}},
    {110, {"Feedb.", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {113, {"Gain", 1, 0.0f, 24.0f, 0.0f, 0.0f, "dB", 0}},
    {116, {"Pre Dly.", 12, 0.0f, 180.0f, 2.0f, 0.0f, "ms", 0}},
    {117, {"Size", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {118, {"Colour", 9, 0.0f, 1.0f, 100.0f, 0.0f, "", 0}},
    {119, {"Stereo", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {120, {"Damping", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {123, {"Time", 12, 5.0f, 2900.0f, 2.0f, 0.0f, "ms", 0}},
    {124, {"Damping", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {125, {"Pan", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {126, {"Feedb.", 9, 0.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {129, {"Pre Dly.", 12, 0.0f, 300.0f, 2.0f, 0.0f, "ms", 0}},
    {130, {"IR Size", 9, 0.5f, 1.5f, 100.0f, 1.0f, "%", 0}},
    {131, {"LowPass", 12, 20.0f, 20000.0f, 0.0f, 20000.0f, "Hz", 0}},
    {132, {"HighPass", 12, 20.0f, 20000.0f, 0.0f, 20.0f, "Hz", 0}},
    {133, {"IR Size", 9, 0.5f, 1.5f, 100.0f, 1.0f, "%", 0}},
    {134, {"LowPass", 12, 20.0f, 20000.0f, 0.0f, 20000.0f, "Hz", 0}},
    {135, {"HighPass", 12, 20.0f, 20000.0f, 0.0f, 20.0f, "Hz", 0}},
    {138, {"Volume", 1, 0.0f, 12.0f, 0.0f, -6.0f, "dB", 2}},
    {139, {"Pan", 6, -100.0f, 100.0f, 0.0f, 0.0f, "", 3}},
    {140, {"Tune", 5, -12.0f, 12.0f, 0.0f, 0.0f, "st.", 6}},
    {142, {"Volume", 1, 0.0f, 12.0f, 0.0f, -6.0f, "dB", 2}},
    {143, {"Pan", 6, -100.0f, 100.0f, 0.0f, 0.0f, "", 3}},
    {144, {"Aux Send 1", 1, 0.0f, 12.0f, 0.0f, -1000.0f, "dB", 2}},
    {145, {"Aux Send 2", 1, 0.0f, 12.0f, 0.0f, -1000.0f, "dB", 2}},
    {146, {"Aux Send 3", 1, 0.0f, 12.0f, 0.0f, -1000.0f, "dB", 2}},
    {147, {"Aux Send 4", 1, 0.0f, 12.0f, 0.0f, -1000.0f, "dB", 2}},
    {151, {"Curve", 9, -1.0f, 1.0f, 100.0f, 0.0f, "", 0}},
    {152, {"Attack", 12, 0.0f, 15000.0f, 2.0f, 0.0f, "ms", 73}},
    {153, {"Hold", 12, 0.0f, 15000.0f, 2.0f, 0.0f, "ms", 74}},
    {154, {"Decay", 12, 0.0f, 25000.0f, 2.0f, 0.0f, "ms", 75}},
    {155, {"Sustain", 1, 0.0f, 0.0f, 0.0f, 0.0f, "dB", 76}},
    {156, {"Release", 12, 0.0f, 25000.0f, 2.0f, 0.0f, "ms", 77}},
    {159, {"Decay 1", 12, 0.0f, 25000.0f, 2.0f, 0.0f, "ms", 78}},
    {160, {"Break", 9, -1.0f, 1.0f, 36.0f, 0.0f, "", 79}},
    {161, {"Decay 2", 12, 0.0f, 25000.0f, 2.0f, 0.0f, "ms", 80}},
    {164, {"Speed", 12, 0.0f, 2500.0f, 2.0f, 0.0f, "", 0}},
    {167, {"Fade in", 12, 0.0f, 5000.0f, 2.0f, 0.0f, "ms", 0}},
    {168, {"Sine", 9, -1.0f, 1.0f, 0.0f, 0.0f, "%", 0}},
    {169, {"Rect.", 9, -1.0f, 1.0f, 0.0f, 0.0f, "%", 0}},
    {170, {"Tri.", 9, -1.0f, 1.0f, 0.0f, 0.0f, "%", 0}},
    {171, {"Saw.", 9, -1.0f, 1.0f, 0.0f, 0.0f, "%", 0}},
    {172, {"Rand.", 9, -1.0f, 1.0f, 0.0f, 0.0f, "%", 0}},
    {175, {"Attack", 12, 5.0f, 2500.0f, 2.0f, 25.0f, "ms", 0}},
    {176, {"Decay", 12, 40.0f, 2500.0f, 2.0f, 250.0f, "ms", 0}},
    {177, {"Gain", 2, 0.0f, 24.0f, 0.0f, 0.0f, "dB", 0}},
    {178, {"Adapt", 2, -54.0f, -6.0f, 0.0f, -12.0f, "dB", 0}},
    {181, {"Intensity", 11, -1.0f, 1.0f, 100.0f, 0.0f, "%", 17}},
    {182, {"Freq.", 12, 0.02f, 210.0f, 0.0f, 1.0f, "Hz", 18}},
    {183, {"Pulsew.", 9, 0.05f, 0.95f, 100.0f, 0.5f, "%", 19}},
    {187, {"Intensity", 11, -1.0f, 1.0f, 100.0f, 0.0f, "%", 0}},
    {191, {"L.Tune", 4, -12.0f, 12.0f, 0.0f, 0.0f, "st.", 0}},
};

// Spreads the entries over their tags: the entry of tag 15 lands at index 15, while 13 and 14,
// which have none, keep null texts and zeros.
constexpr std::array<EngineParameterRow, RowCount> BuildRows()
{
    // The braces zero every row first. Without them the rows of unlisted tags would have no value,
    // and the lookups rely on their null texts and zero destination.
    std::array<EngineParameterRow, RowCount> rows{};
    for (const TableEntry& entry : Entries)
        rows[size_t(entry.tag)] = entry.row;
    return rows;
}

// Built by the compiler, so it is complete before any code runs and can be read from static
// initializers and from any thread without a lock.
constexpr std::array<EngineParameterRow, RowCount> Rows = BuildRows();

// The scale of tag 48 until the first SetEngineParameterSampleRate. It repeats the scale in that
// tag's entry, so keep the two equal: GetEngineParameterRow reports this one.
constexpr float DefaultSampleRateScale = 44100.0f;

// The fields that change while the program runs.
struct LiveFields {
    // Relaxed stores are enough here: the static in Live makes other threads wait until the
    // constructor has finished.
    LiveFields()
    {
        for (int32_t tag = 0; tag < RowCount; ++tag)
            defaults[size_t(tag)].store(Rows[size_t(tag)].defaultValue, std::memory_order_relaxed);
    }

    // One slot for each index, though SetEngineParameterDefault changes only those of rows with a
    // modulation destination. The others keep the table's value, so readers need no special case.
    std::array<std::atomic<float>, RowCount> defaults;
    std::atomic<float> sampleRateScale{DefaultSampleRateScale};
};

// A static inside the function rather than a global: it is built on the first call, whichever
// thread makes it, and so is ready even when a static initializer elsewhere asks for a row.
LiveFields& Live()
{
    static LiveFields fields;
    return fields;
}

} // namespace

// Returns a copy, so a caller works on one unchanging row even if a setter runs meanwhile.
EngineParameterRow GetEngineParameterRow(int32_t tag)
{
    if (!IsParameterTag(tag))
        return Rows[0];
    EngineParameterRow row = Rows[size_t(tag)];
    // Relaxed order is enough, since each value stands alone and announces no other data. The
    // price is that a reader may see a new default together with an old scale, or the reverse.
    row.defaultValue = Live().defaults[size_t(tag)].load(std::memory_order_relaxed);
    // Only this tag's scale is live; for the others the scale is a constant factor or curve
    // offset.
    if (tag == LoFiSampleRateTag)
        row.scale = Live().sampleRateScale.load(std::memory_order_relaxed);
    return row;
}

// Callers must be ready for null as well as "unknown": tag 1 is in range but has no entry, so its
// name is null.
const char* GetEngineParameterName(int32_t tag) { return IsParameterTag(tag) ? Rows[size_t(tag)].name : "unknown"; }

const char* GetEngineParameterUnit(int32_t tag) { return IsParameterTag(tag) ? Rows[size_t(tag)].unit : nullptr; }

int32_t GetModulationDestination(int32_t tag)
{
    // The range check must stay first, as it guards the array access after it. An empty row needs
    // no test of its own, since its destination is 0: tags 1 and 2 both give -1, tag 138 gives 2.
    if (!IsParameterTag(tag) || Rows[size_t(tag)].modulationDestination == 0)
        return -1;
    return Rows[size_t(tag)].modulationDestination;
}

// The value is stored as given, without a check against the row's range, and must be in the units
// of the row's default: dB for tag 138, for example.
void SetEngineParameterDefault(int32_t tag, float value)
{
    // This one test also keeps the index in range, because ids outside 1..192 give -1. Tag 6,
    // whose destination is 0, keeps its default of 3.0 whatever is passed.
    if (GetModulationDestination(tag) > 0)
        Live().defaults[size_t(tag)].store(value, std::memory_order_relaxed);
}

// There is one scale for the whole process, so the last call decides for all engines. At 48000 the
// default 0.1 of tag 48 reads as 4800 Hz, at 44100 as 4410 Hz.
void SetEngineParameterSampleRate(float rate) { Live().sampleRateScale.store(rate, std::memory_order_relaxed); }
