// The first-generation readers of the effect kinds' parameter blocks and a
// group's send levels: which key reaches which member, the enumerations'
// names, the tempo syncs (against a model of the 1e-9 rule, with the
// group's source and offsets), and the Lo-Fi and stereo conversions against
// a model of them in float arithmetic.
#include "engine/modules/EffectSlot.h"
#include "engine/model/GroupSettings.h"
#include "formats/legacy/LegacyEffectEntries.h"
#include "formats/legacy/LegacyGroupSettingsEntries.h"
#include "tests/formats/LegacyPairs.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// One static slot serves the whole file. Each call resets it and returns the same reference, so a
// reference taken earlier sees the reset too, and nothing written in one test survives into the
// next that calls this first.
EffectSlot& FreshEffectSlot()
{
    static EffectSlot slot;
    slot.SetDefaults();
    return slot;
}

// Eight lower-case hex digits of the float's bit pattern, the same form the Python models print
// with %08x. Comparing these strings is exact to the last bit and also tells 0 from -0; 0.25 gives
// 3e800000.
std::string EffectEntryBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", bits);
    return hex;
}

// A list giving key i the value i + 1.
LegacyPairs NumberedValues(const std::vector<const char*>& keys)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i < keys.size(); ++i)
        pairs.push_back({keys[i], std::to_string(i + 1)});
    return LegacyPairs(pairs);
}

// The values 1 to n, matching what NumberedValues hands out. Small integers are exact as floats,
// so the vectors can be compared for equality.
std::vector<float> Counting(std::size_t n)
{
    std::vector<float> values;
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(float(i + 1));
    return values;
}

} // namespace

// Each key gets a different number, so two swapped members or a key that reaches nothing show up
// as a wrong position. The members in each expected vector must stand in the same order as the
// keys in the list above it.
TEST(LegacyEffectEntries, EveryKeyReachesItsMember)
{
    EffectSlot& s = FreshEffectSlot();
    {
        LegacyPairs list = NumberedValues({"cutoff", "resonance", "freq_1", "bandWidth_1", "gain_1", "freq_2",
                                           "bandWidth_2", "gain_2", "freq_3", "bandWidth_3", "gain_3", "shiftB",
                                           "shiftC", "resB", "resC", "typeA", "typeB", "typeC", "bypA", "bypB",
                                           "bypC", "gain"});
        FilterParams& f = s.filter;
        ReadLegacy(f, list.Head(), 0x51);
        EXPECT_EQ((std::vector<float>{f.cutoff, f.resonance, f.freq_1, f.bandWidth_1, f.gain_1, f.freq_2,
                                      f.bandWidth_2, f.gain_2, f.freq_3, f.bandWidth_3, f.gain_3, f.shiftB, f.shiftC,
                                      f.resB, f.resC, f.typeA, f.typeB, f.typeC, f.bypA, f.bypB, f.bypC, f.gain}),
                  Counting(22));
    }
    {
        LegacyPairs list = NumberedValues({"time", "feedback", "panning", "damping"});
        ReadLegacy(s.delay, list.Head(), 0x50);
        // These readers store the number as read: feedback stays 2 here, although the placement
        // path in ReadLegacyEffect holds the same field to 1.
        EXPECT_EQ((std::vector<float>{s.delay.time, s.delay.feedback, s.delay.panning, s.delay.damping}),
                  Counting(4));
    }
    {
        LegacyPairs list = NumberedValues({"depth", "speed", "phase"});
        ReadLegacy(s.chorus, list.Head(), 0x50);
        EXPECT_EQ((std::vector<float>{s.chorus.depth, s.chorus.speed, s.chorus.phase}), Counting(3));
    }
    {
        LegacyPairs list = NumberedValues({"depth", "feedback", "speed", "phase", "color"});
        FlangerParams& f = s.flanger;
        ReadLegacy(f, list.Head(), 0x50);
        EXPECT_EQ((std::vector<float>{f.depth, f.feedback, f.speed, f.phase, f.color}), Counting(5));
    }
    {
        LegacyPairs list = NumberedValues({"depth", "feedback", "speed", "phase"});
        PhaserParams& p = s.phaser;
        ReadLegacy(p, list.Head(), 0x50);
        EXPECT_EQ((std::vector<float>{p.depth, p.feedback, p.speed, p.phase}), Counting(4));
    }
    {
        LegacyPairs list = NumberedValues({"preDelay", "roomsize", "stereo", "color", "filter"});
        ReverbParams& r = s.reverb;
        ReadLegacy(r, list.Head(), 0x50);
        EXPECT_EQ((std::vector<float>{r.preDelay, r.roomsize, r.stereo, r.color, r.filter}), Counting(5));
    }
    {
        // The list has five keys but four members are compared: the fifth pair, makeup, must not
        // disturb the others.
        LegacyPairs list = NumberedValues({"threshold", "ratio", "attack", "release", "makeup"});
        CompressorParams& c = s.compressor;
        ReadLegacy(c, list.Head(), 0x60);
        EXPECT_EQ((std::vector<float>{c.threshold, c.ratio, c.attack, c.release}), Counting(4));
    }
    {
        LegacyPairs list = NumberedValues({"drive", "damping"});
        ReadLegacy(s.distortion, list.Head(), 0x60);
        EXPECT_EQ((std::vector<float>{s.distortion.drive, s.distortion.damping}), Counting(2));
    }
    {
        LegacyPairs list{{"shape", "0.25"}};
        ReadLegacy(s.shaper, list.Head(), 0x60);
        EXPECT_EQ(s.shaper.shape, 0.25f);
    }
    {
        // Only the two keys that are stored unconverted appear here. bits and downSample are
        // rescaled after the list is read and have a test of their own below.
        LegacyPairs list = NumberedValues({"noiseLevel", "noiseColor"});
        ReadLegacy(s.loFi, list.Head(), 0x60);
        EXPECT_EQ((std::vector<float>{s.loFi.noiseLevel, s.loFi.noiseColor}), Counting(2));
    }
    // Only the exact lower-case text "yes" switches a flag on; "YES" and "1" count as off.
    for (const auto& [value, on] : {std::pair{"yes", true}, {"no", false}, {"YES", false}, {"1", false}}) {
        SCOPED_TRACE(value);
        // Both flags start at the opposite of the expected result, so a reader that leaves them
        // alone fails in every row.
        s.inverter.phase = s.inverter.panorama = !on;
        LegacyPairs list{{"phase", value}, {"panorama", value}};
        ReadLegacy(s.inverter, list.Head(), 0x60);
        EXPECT_EQ(s.inverter.phase, on);
        EXPECT_EQ(s.inverter.panorama, on);
    }
}

TEST(LegacyEffectEntries, InsertKindsKeepTheElementVersionSendKindsTheirOwn)
{
    EffectSlot& s = FreshEffectSlot();
    // The key matches no parameter, so the version is the thing each reader is left to write.
    LegacyPairs list{{"unknown", "1"}};
    // A number unlike the versions passed elsewhere, so it can only have come through the
    // argument.
    const uint16_t version = 0x4321;
    ReadLegacy(s.filter, list.Head(), version);
    ReadLegacy(s.compressor, list.Head(), version);
    ReadLegacy(s.inverter, list.Head(), version);
    ReadLegacy(s.shaper, list.Head(), version);
    ReadLegacy(s.distortion, list.Head(), version);
    ReadLegacy(s.stereo, list.Head(), version);
    ReadLegacy(s.loFi, list.Head(), version);
    EXPECT_EQ((std::vector<int>{s.filter.version, s.compressor.version, s.inverter.version, s.shaper.version,
                                s.distortion.version, s.stereo.version, s.loFi.version}),
              std::vector<int>(7, version));
    // The send kinds are given the same 0x4321 but must store 0x50: their reader ignores the
    // version it is passed.
    ReadLegacy(s.delay, list.Head(), version);
    ReadLegacy(s.chorus, list.Head(), version);
    ReadLegacy(s.flanger, list.Head(), version);
    ReadLegacy(s.phaser, list.Head(), version);
    ReadLegacy(s.reverb, list.Head(), version);
    EXPECT_EQ((std::vector<int>{s.delay.version, s.chorus.version, s.flanger.version, s.phaser.version,
                                s.reverb.version}),
              std::vector<int>(5, 0x50));
}

TEST(LegacyEffectEntries, EnumerationsChangeOnlyForTheirNames)
{
    // The numbers are the three members after the read, each of which starts at 9. A name belongs
    // to one kind only: "classic" makes the compressor model 0 and leaves the filter and
    // distortion types at 9. Two names may share a value, as "lp2pole" and "sampleAndHold" both
    // give 6, and the match is case-sensitive.
    struct Case {
        const char* value;
        int32_t filter, model, distortion;
    } cases[] = {
        {"lp1pole", 2, 9, 9},   {"hp1pole", 3, 9, 9},        {"bp2pole", 4, 9, 9},  {"lp2pole", 6, 9, 9},
        {"sampleAndHold", 6, 9, 9}, {"hp2pole", 7, 9, 9},    {"lp4pole", 8, 9, 9},  {"hp4pole", 9, 9, 9},
        {"bp4pole", 10, 9, 9},  {"br4pole", 11, 9, 9},       {"lp6pole", 12, 9, 9}, {"phaser", 13, 9, 9},
        {"vowelA", 14, 9, 9},   {"vowelB", 15, 9, 9},        {"versatile", 19, 9, 9}, {"eq1band", 22, 9, 9},
        {"eq2band", 23, 9, 9},  {"eq3band", 24, 9, 9},       {"ladder", 9, 9, 9},   {"quorvex", 9, 9, 9},
        {"LP2POLE", 9, 9, 9},   {"", 9, 9, 9},               {"classic", 9, 0, 9},  {"enhanced", 9, 1, 9},
        {"pro", 9, 9, 9},       {"Classic", 9, 9, 9},        {"tube", 9, 9, 0},     {"transistor", 9, 9, 1},
        {"Tube", 9, 9, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EffectSlot& s = FreshEffectSlot();
        // Must follow the reset and precede the reads, because a text that is no name for a kind
        // has to leave this 9 standing.
        s.filter.type = s.compressor.model = s.distortion.type = 9;
        // The same text goes to all three readers, under "type" for the filter and distortion and
        // under "model" for the compressor.
        LegacyPairs typeList{{"type", c.value}};
        LegacyPairs modelList{{"model", c.value}};
        ReadLegacy(s.filter, typeList.Head(), 0x60);
        ReadLegacy(s.compressor, modelList.Head(), 0x60);
        ReadLegacy(s.distortion, typeList.Head(), 0x60);
        EXPECT_EQ(s.filter.type, c.filter);
        EXPECT_EQ(s.compressor.model, c.model);
        EXPECT_EQ(s.distortion.type, c.distortion);
    }
    EffectSlot& s = FreshEffectSlot();
    // Here the key itself is missing, not just its name unknown; the type must survive that as
    // well.
    s.filter.type = 8;
    LegacyPairs noType{{"cutoff", "0.5"}};
    ReadLegacy(s.filter, noType.Head(), 0x60);
    EXPECT_EQ(s.filter.type, 8) << "no type keeps the held one";
    LegacyPairs link{{"stereoLink", "no"}};
    ReadLegacy(s.compressor, link.Head(), 0x60);
    EXPECT_FALSE(s.compressor.stereoLink);
}

// Every note value of the dialect against a model of the rule: sync is on
// exactly when the value (as atof reads it) is above 1e-9; a reader resets
// its sync to off at 1 with rounding before it reads.
TEST(LegacyEffectEntries, NoteValuesFollowAModelOfTheSyncRule)
{
    // The texts sit around the threshold and around atof's parsing: "1e-9" and "0.000000001" are
    // off, "1.0000001e-9" is on. "x" reads as 0 and " 3.5q" as 3.5. "-0.5" leaves sync off, but
    // the note value is still stored as -0.5.
    const std::vector<std::string> texts = {"0",      "1e-9",  "1.0000001e-9", "2e-9", "1e-10", "0.25",
                                            "-0.5",   "x",     " 3.5q",        "4",    "",      "0.000000001"};
    // The Python atof copies C's behaviour for these texts: it skips leading space, takes the
    // longest numeric prefix and gives 0.0 when there is none. The threshold is compared in double
    // precision; only the stored note value is rounded to 32 bits.
    std::ostringstream script;
    script << "import numpy as np, re\n"
              "def atof(t):\n"
              "    m = re.match(r'\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?', t)\n"
              "    return float(m.group(0)) if m else 0.0\n"
              "texts = [";
    for (const std::string& text : texts)
        script << "'" << text << "', ";
    // One entry per text, sync flag then float bits: "0.25" gives 1:3e800000 and "-0.5" gives
    // 0:bf000000. The loop over the readers builds its string in the same form.
    script << "]\n"
              "print(' '.join('%d:%08x' % (atof(t) > 1e-9,\n"
              "    np.array([atof(t)], dtype=np.float32).view(np.uint32)[0]) for t in texts))\n";
    const std::string expected = RunPython(script.str());
    // An empty output means the model gave no answer, so the test stops here instead of reporting
    // a mismatch for every reader.
    ASSERT_FALSE(expected.empty());

    // Each reader with its note-value key, and where it keeps the sync.
    struct Reader {
        const char* key;
        std::function<const TempoSync&(const LegacyEntry*)> read;
    };
    EffectSlot& s = FreshEffectSlot();
    // The closures below capture these three records and the slot by reference, so they have to be
    // declared before the readers and outlive them.
    PlaybackMode mode;
    mode.SetDefaults();
    PlayPosOffset position;
    position.SetDefaults();
    LoopOffset loop;
    loop.SetDefaults();
    // A held sync with note value 7, put back before every read. A reader that skipped its reset
    // would still show 7 where a list without the key must give 1.
    const TempoSync synced{1, 7.0f, 0, 1};
    // The explicit reference return types matter: with a deduced type each lambda would return a
    // copy, and std::function would hand back a reference to a temporary that is already gone.
    const std::vector<Reader> readers = {
        {"noteValue_time", [&](auto list) -> const TempoSync& {
             s.delay.noteValue_time = synced;
             ReadLegacy(s.delay, list, 0x50);
             return s.delay.noteValue_time;
         }},
        {"noteValue_speed", [&](auto list) -> const TempoSync& {
             s.chorus.noteValue_speed = synced;
             ReadLegacy(s.chorus, list, 0x50);
             return s.chorus.noteValue_speed;
         }},
        {"noteValue_speed", [&](auto list) -> const TempoSync& {
             s.flanger.noteValue_speed = synced;
             ReadLegacy(s.flanger, list, 0x50);
             return s.flanger.noteValue_speed;
         }},
        {"noteValue_speed", [&](auto list) -> const TempoSync& {
             s.phaser.noteValue_speed = synced;
             ReadLegacy(s.phaser, list, 0x50);
             return s.phaser.noteValue_speed;
         }},
        {"noteValue_speed", [&](auto list) -> const TempoSync& {
             mode.noteValue_speed = synced;
             // The playback mode's reader also takes the element version and a sample rate, which
             // the two offset readers below do without.
             ReadLegacy(mode, list, 0x90, 44100.0f);
             return mode.noteValue_speed;
         }},
        {"noteValue_offset", [&](auto list) -> const TempoSync& {
             position.noteValue_offset = synced;
             ReadLegacy(position, list);
             return position.noteValue_offset;
         }},
        {"noteValue_offsetLoopStart", [&](auto list) -> const TempoSync& {
             // The loop record has two independent syncs, so it appears twice in the table, once
             // for each key, and each closure prepares and returns its own.
             loop.noteValue_offsetLoopStart = synced;
             ReadLegacy(loop, list);
             return loop.noteValue_offsetLoopStart;
         }},
        {"noteValue_offsetLoopLength", [&](auto list) -> const TempoSync& {
             loop.noteValue_offsetLoopLength = synced;
             ReadLegacy(loop, list);
             return loop.noteValue_offsetLoopLength;
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.key);
        std::string actual;
        for (const std::string& text : texts) {
            LegacyPairs list{{reader.key, text}};
            // The reference points into the held record, not into the list, and stays valid until
            // the next read through the same closure.
            const TempoSync& sync = reader.read(list.Head());
            actual += (actual.empty() ? "" : " ") + std::to_string(sync.enabled) + ":" +
                      EffectEntryBits(sync.noteValue);
            // Rounding is on after every read, whether the note value switched the sync on or left
            // it off.
            EXPECT_EQ(sync.roundToInteger, 1);
            EXPECT_EQ(sync.keepFraction, 0);
        }
        // The line break stands for the one Python's print adds at the end.
        EXPECT_EQ(actual + "\n", expected);
        LegacyPairs without{{"other", "1"}};
        const TempoSync& reset = reader.read(without.Head());
        // A missing key is not the same as the text "0": both leave the sync off, but the missing
        // key keeps the reset note value 1 while "0" stores 0.
        EXPECT_EQ((std::vector<float>{float(reset.enabled), reset.noteValue}), (std::vector<float>{0, 1}))
            << "a list without the key runs unsynchronised";
    }
}

// The Lo-Fi and stereo conversions against a model of them in float
// arithmetic, read or not and whatever the version (the spread only before
// 0.70).
TEST(LegacyEffectEntries, LoFiAndStereoConversionsFollowAModel)
{
    // Bits are multiplied by 0.0625 and downSample by 1/16000, and both results are held to at
    // most 1. So 8 and 8000 each give 0.5, and 24 bits would be 1.5 and becomes 1. Anything below
    // 1e-12, zero and negatives included, gives 1, not 0.
    struct LoFiCase {
        const char* bits; // null: not in the list
        const char* downSample;
    };
    // The text "1e-12" sits on the limit: as a 32-bit float it is slightly less than the double
    // 1e-12, so the model treats it as too small and gives 1.
    const std::vector<LoFiCase> loFi = {
        {"8", "8000"},  {"16", "44100"},  {"24", "16000"},   {"0", "0"},        {"-4", "-1"},
        {nullptr, nullptr}, {"1", "1"},   {"15.99", "15999"}, {"1e-12", "1e-12"}, {"9e-13", "9e-13"},
        {"3.3", "12345.6"}, {"x", "1e-5"}, {"0.001", "2.5"},
    };
    struct StereoCase {
        uint16_t version;
        const char* spread;
    };
    // Before 0x70 the spread s becomes 2s - 1: 0.5 turns into 0, 0 into -1 and 0.3 into about
    // -0.4. From 0x70 on it is kept. A missing spread counts as 0 and is converted too, so at 0x60
    // it ends as -1.
    const std::vector<StereoCase> stereo = {
        {0x60, "0.5"}, {0x70, "0.5"}, {0x60, nullptr}, {0x6F, "1"}, {0x60, "0"}, {0x50, "0.3"},
        {0x71, "-0.3"}, {0x100, "0.7"}, {0x60, "0.123456"},
    };
    std::ostringstream script;
    // Every step is wrapped in f so that numpy rounds to 32 bits where float arithmetic does. A
    // calculation in double, rounded once at the end, could differ in the last bit and fail the
    // comparison of bit patterns.
    script << "import numpy as np, re\n"
              "f = np.float32\n"
              "def atof(t):\n"
              "    m = re.match(r'\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?', t)\n"
              "    return float(m.group(0)) if m else 0.0\n"
              "def bits(x): return '%08x' % np.array([x], dtype=np.float32).view(np.uint32)[0]\n"
              "def fraction(x, scale): return min(f(x * scale), f(1)) if float(x) >= 1e-12 else f(1)\n"
              "out = []\n"
              "for b, d in [";
    // Turns a case's text into a Python string literal, or into None when the key is to be left
    // out of the list.
    auto text = [](const char* t) { return t ? "'" + std::string(t) + "'" : std::string("None"); };
    for (const LoFiCase& c : loFi)
        script << "(" << text(c.bits) << ", " << text(c.downSample) << "), ";
    // A missing key stands for the reset value, 0.5 for bits and 0.1 for downSample, which then
    // goes through the same conversion as a value that was read. The scale 1/16000 is rounded to
    // float before the multiplication, and that order affects the last bit.
    script << "]:\n"
              "    b = f(0.5) if b is None else f(atof(b))\n"
              "    d = f(0.1) if d is None else f(atof(d))\n"
              "    out.append(bits(fraction(b, f(0.0625))) + ',' + bits(fraction(d, f(1) / f(16000))))\n"
              "for v, s in [";
    for (const StereoCase& c : stereo)
        script << "(" << c.version << ", " << text(c.spread) << "), ";
    script << "]:\n"
              "    s = f(0) if s is None else f(atof(s))\n"
              "    out.append(bits(f(f(s * f(2)) - f(1)) if v < 0x70 else s))\n"
              "print(' '.join(out))\n";
    const std::string expected = RunPython(script.str());

    std::string actual;
    for (const LoFiCase& c : loFi) {
        EffectSlot& s = FreshEffectSlot();
        // An unrelated pair keeps the list from being empty in the row that has neither key.
        std::vector<std::pair<std::string, std::string>> pairs{{"noiseLevel", "0.5"}};
        if (c.bits)
            pairs.push_back({"bits", c.bits});
        if (c.downSample)
            pairs.push_back({"downSample", c.downSample});
        LegacyPairs list(pairs);
        // Cleared first, so that the check after the read shows the reader itself setting the
        // flag.
        s.loFi.shIsInteger = false;
        ReadLegacy(s.loFi, list.Head(), 0x70);
        EXPECT_TRUE(s.loFi.shIsInteger);
        actual += (actual.empty() ? "" : " ") + EffectEntryBits(s.loFi.bits) + "," + EffectEntryBits(s.loFi.downSample);
    }
    for (const StereoCase& c : stereo) {
        EffectSlot& s = FreshEffectSlot();
        LegacyPairs with{{"spread", c.spread ? c.spread : ""}};
        LegacyPairs without{{"pan", "1"}};
        ReadLegacy(s.stereo, (c.spread ? with : without).Head(), c.version);
        // The leading space needs no test for an empty string, since the Lo-Fi entries are already
        // there. The order, Lo-Fi then stereo, has to match the script's.
        actual += " " + EffectEntryBits(s.stereo.spread);
    }
    EXPECT_EQ(actual + "\n", expected);

    // The examples as plain numbers.
    EffectSlot& s = FreshEffectSlot();
    // 8 × 0.0625 and 8000 / 16000 both come to exactly 0.5.
    LegacyPairs eight{{"bits", "8"}, {"downSample", "8000"}};
    ReadLegacy(s.loFi, eight.Head(), 0x60);
    EXPECT_EQ((std::vector<float>{s.loFi.bits, s.loFi.downSample}), (std::vector<float>{0.5f, 0.5f}));
    // Called for its effect alone: s refers to the same static slot and is back at its defaults
    // afterwards.
    FreshEffectSlot();
    LegacyPairs none{{"noiseColor", "0.1"}};
    ReadLegacy(s.loFi, none.Head(), 0x60);
    EXPECT_EQ(s.loFi.bits, 0.03125f) << "the reset 0.5 converted";
}

// The reader first sets the delay, chorus, flanger, phaser and reverb levels to 1 and then applies
// the list, so a send without a key ends at full level and not at what it held. The three
// remaining levels are never touched.
TEST(LegacyEffectEntries, SendLevelsStartAtFullForEveryElement)
{
    struct Case {
        const char* name;
        LegacyPairs list;
        // In the order delay, chorus, flanger, phaser, reverb, then the three the reader leaves
        // alone. In the last row 9 is held to 4, -1 to 0, and "Chorus" matches no key, so that
        // level stays at 1.
        std::vector<float> levels;
    } cases[] = {
        {"reverb alone", {{"reverb", "0.5"}}, {1, 1, 1, 1, 0.5f, 0.25f, 0.25f, 0.25f}},
        {"each key its level",
         {{"phaser", "0.4"}, {"reverb", "0.5"}, {"delay", "0.1"}, {"flanger", "0.3"}, {"chorus", "0.2"}},
         {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.25f, 0.25f, 0.25f}},
        {"the last wins, case matters, held to +12 dB",
         {{"delay", "0.1"}, {"delay", "0.6"}, {"Chorus", "0"}, {"phaser", "9"}, {"reverb", "-1"}},
         {0.6f, 1, 1, 4, 0, 0.25f, 0.25f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendLevelsParams levels;
        // Differs from the full level 1, which separates a level the reader set from one it left
        // alone.
        for (float& level : levels.level)
            level = 0.25f;
        ReadLegacySendLevels(levels, c.list.Head());
        EXPECT_EQ(std::vector<float>(std::begin(levels.level), std::end(levels.level)), c.levels);
    }
}

TEST(LegacyEffectEntries, TheLastOfTwoEqualKeysWins)
{
    EffectSlot& s = FreshEffectSlot();
    // The first note value switches the sync on and the second has to switch it off again, so each
    // pair must be applied in full, flag included.
    LegacyPairs list{{"time", "100"}, {"noteValue_time", "0.5"}, {"time", "200"}, {"noteValue_time", "0"}};
    ReadLegacy(s.delay, list.Head(), 0x50);
    EXPECT_EQ(s.delay.time, 200.0f);
    EXPECT_EQ(s.delay.noteValue_time.enabled, 0);
    EXPECT_EQ(s.delay.noteValue_time.noteValue, 0.0f);
    // Unknown names are skipped without undoing earlier ones: "lp4pole" gives 8, "nothing" changes
    // nothing, "hp2pole" gives 7, and "ladder" leaves that 7.
    LegacyPairs types{{"type", "lp4pole"}, {"type", "nothing"}, {"type", "hp2pole"}, {"type", "ladder"}};
    ReadLegacy(s.filter, types.Head(), 0x50);
    EXPECT_EQ(s.filter.type, 7) << "the last name that is one";
}
