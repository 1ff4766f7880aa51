// The effect slot element and its kind elements: what the writers write,
// what the readers make of a list, and slots of every kind through a write
// and a read.
#include "engine/modules/EffectSlot.h"
#include "formats/elements/EffectElements.h"
#include "formats/elements/ModuleLists.h"
#include "tests/formats/EffectElementSupport.h"
#include "tests/formats/ElementTestSupport.h"
#include "tests/formats/RandomEffects.h"
#include "tests/formats/RandomValues.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"
#include "VantrelUI/base/Preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace {

using EffectNames = std::vector<std::string>;

// A reset slot of the type.
std::unique_ptr<EffectSlot> ResetEffectOfType(int32_t type)
{
    // The reset runs before the type is set, so it cannot undo the type asked for.
    auto slot = std::make_unique<EffectSlot>();
    slot->SetDefaults();
    slot->effectType = type;
    return slot;
}

// The lines of a text from the kind element's head on.
std::string KindElementPart(const std::string& text) { return text.substr(text.find('\n', text.find("sendFXOutPartition"))); }

// Each row is written from a reset slot and the text cut in two at the kind element. The first
// part must be the same for all kinds; the second must show the row's head and its value names in
// exactly that order.
TEST(EffectSlotElement, ResetSlotsWriteTheirHeadsAndValuesInOrder)
{
    // The filter type matters to the rows of type 7 alone, where one effect type has several heads
    // and value lists.
    struct Case {
        int32_t type;
        int32_t filterType;
        const char* head;
        EffectNames names;
    };
    const Case cases[] = {
        {2, 0, "<Compressor version=\"0.60\">", {"model", "threshold", "ratio", "attack", "release", "stereoLink"}},
        {3, 0, "<Limiter version=\"0.50\">", {"inGain", "rlsTime"}},
        {20, 0, "<Gainer version=\"0.50\">", {"gain"}},
        {4, 0, "<Inverter version=\"0.60\">", {"phase", "panorama"}},
        {6, 0, "<Shaper version=\"0.60\">", {"shape"}},
        {8, 0, "<LoFi version=\"0.70\">", {"bits", "downSample", "shIsInteger", "noiseLevel", "noiseColor"}},
        {9, 0, "<Stereo version=\"0.70\">", {"spread", "pan", "pseudo"}},
        {10, 0, "<Distortion version=\"0.60\">", {"type", "drive", "damping"}},
        {11, 0, "<SendLevels version=\"0.50\">",
         {"level_0", "level_1", "level_2", "level_3", "level_4", "level_5", "level_6", "level_7"}},
        {18, 0, "<Delay version=\"0.50\">", {"time", "feedback", "panning", "damping"}},
        {16, 0, "<Chorus version=\"0.50\">", {"depth", "speed", "phase"}},
        {15, 0, "<Flanger version=\"0.50\">", {"depth", "feedback", "speed", "phase", "color"}},
        {14, 0, "<Phaser version=\"0.50\">", {"depth", "feedback", "speed", "phase"}},
        {17, 0, "<Reverb version=\"0.50\">", {"preDelay", "roomsize", "stereo", "color", "filter"}},
        {7, 17, "<Filter type=\"ladder\" version=\"0.70\">", {"cutoff", "resonance"}},
        {7, 16, "<Filter type=\"quorvex\" version=\"0.70\">", {"cutoff", "resonance"}},
        {7, 19, "<Filter type=\"versatile\" version=\"0.70\">",
         {"cutoff", "resonance", "shiftB", "shiftC", "resB", "resC", "typeA", "typeB", "typeC", "bypA", "bypB", "bypC",
          "gain"}},
        {7, 22, "<Filter type=\"eq1band\" version=\"0.70\">", {"freq_1", "bandWidth_1", "gain_1"}},
        {7, 23, "<Filter type=\"eq2band\" version=\"0.70\">",
         {"freq_1", "bandWidth_1", "gain_1", "freq_2", "bandWidth_2", "gain_2"}},
        {7, 24, "<Filter type=\"eq3band\" version=\"0.70\">",
         {"freq_1", "bandWidth_1", "gain_1", "freq_2", "bandWidth_2", "gain_2", "freq_3", "bandWidth_3", "gain_3"}},
        {19, 0, "<IRC version=\"0.50\">",
         {"irFile", "sampleRateDecFactor", "convolutionBlockSize", "preDelay", "lengthRatio_ER", "freqHighPass_ER",
          "freqLowPass_ER", "lengthRatio_LR", "freqHighPass_LR", "freqLowPass_LR", "er_lr_XPoint", "reverse",
          "autoGain", "preserveLengthIR", "bypassLatencyCompensation", "envActive", "envTime_0", "envLevel_0",
          "envTime_1", "envLevel_1", "envTime_2", "envLevel_2", "envTime_3", "envLevel_3", "envTime_4", "envLevel_4",
          "envTime_5", "envLevel_5", "envTime_6", "envLevel_6", "envTime_7", "envLevel_7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        auto slot = ResetEffectOfType(c.type);
        slot->filter.type = c.filterType;
        std::string text = EffectSlotText(*slot);
        // The kind part begins with the line break that ends the last slot entry. That is why the
        // slot part compared below has no break at its end.
        std::string kind = KindElementPart(text);
        EXPECT_EQ(text.substr(0, text.find(kind)),
                  "<V2_Effect index=\"0\" version=\"0.50\">\n  <V name=\"routersOpen\" value=\"no\"/>\n"
                  "  <V name=\"classID\" value=\"0\"/>\n  <V name=\"bypass\" value=\"no\"/>\n"
                  "  <V name=\"outLevel\" value=\"1\"/>\n  <V name=\"outLevelDry\" value=\"1\"/>\n"
                  "  <V name=\"sendFXOutPartition\" value=\"-1\"/>");
        // The part starts with a line break, so the search for the end of the head line has to
        // begin at position 1.
        EXPECT_EQ(kind.substr(0, kind.find('\n', 1) + 1), "\n  " + std::string(c.head) + "\n");
        // No list holds a noteValue_ entry, although the delay, chorus, flanger and phaser could
        // have one: tempo sync is off in a reset slot and the entry is then left out.
        EXPECT_EQ(ParameterNames(kind), c.names);
        // Cuts the tag out of the head: in a head starting with <Gainer, the space is at position
        // 7, so 6 characters from position 1 give Gainer. Filter heads carry a type attribute, so
        // the first space ends the tag there too.
        std::string tag = std::string(c.head).substr(1, std::string(c.head).find_first_of(" >") - 1);
        EXPECT_TRUE(Contains(kind, "    <V name=\"" + c.names[0] + "\"")) << "values one level deeper";
        EXPECT_TRUE(Contains(kind, "\n  </" + tag + ">\n</V2_Effect>\n"));
    }

    // The values the reset gives, as the writers print them.
    std::string delay = EffectSlotText(*ResetEffectOfType(18));
    EXPECT_EQ(ValueOf(delay, "time"), "500");
    // Numbers are printed with 23 significant digits, so 0.4 appears as the float nearest to it.
    // Values that a float holds exactly, such as 500 or 0.125, have no such tail.
    EXPECT_EQ(ValueOf(delay, "feedback"), "0.40000000596046447753906");
    EXPECT_EQ(ValueOf(delay, "panning"), "0.20000000298023223876953");
    EXPECT_EQ(ValueOf(delay, "damping"), "0.20000000298023223876953");
    std::string compressor = EffectSlotText(*ResetEffectOfType(2));
    EXPECT_EQ(ParameterLines(KindElementPart(compressor)),
              (std::vector<std::pair<std::string, std::string>>{{"model", "classic"}, {"threshold", "0.125"},
                                                                {"ratio", "0.25"}, {"attack", "50"},
                                                                {"release", "300"}, {"stereoLink", "yes"}}));
    std::string loFi = EffectSlotText(*ResetEffectOfType(8));
    EXPECT_EQ(ValueOf(loFi, "downSample"), "0.10000000149011611938477");
    EXPECT_EQ(ValueOf(loFi, "noiseColor"), "0.20000000298023223876953");
    EXPECT_EQ(ValueOf(loFi, "shIsInteger"), "no");
    EXPECT_EQ(ValueOf(EffectSlotText(*ResetEffectOfType(11)), "level_7"), "1");
    // Choices such as the distortion's type and the compressor's model are written as names. The
    // reset type, 0, is written as tube.
    EXPECT_EQ(ValueOf(EffectSlotText(*ResetEffectOfType(10)), "type"), "tube");
}

// A slot can be unwritable for two reasons, a filter subtype without a name or an effect type
// without an element. Both are tried alone first and then inside a chain.
TEST(EffectSlotElement, SlotsWithoutAKindElementAreNotWritten)
{
    auto slot = ResetEffectOfType(7);
    // These subtypes are gaps in the filter table or lie outside it. The slot's type is 7 all
    // along, so the subtype alone decides.
    for (int32_t subtype : {0, 1, 5, 18, 20, 21, 25, -1}) {
        slot->filter.type = subtype;
        EXPECT_FALSE(IsWritableEffect(slot.get())) << subtype;
        // Called directly, the filter's writer answers 0 and leaves the file empty instead of
        // writing a head without a type.
        EXPECT_EQ(WrittenText([&](File& file) { EXPECT_EQ(WriteXml(slot->filter, file, 0), 0); }), "");
    }
    for (int32_t type : {0, 1, 12, 13, 21, -4}) {
        slot->effectType = type;
        EXPECT_FALSE(IsWritableEffect(slot.get())) << type;
    }
    EXPECT_FALSE(IsWritableEffect(nullptr));
    for (int32_t type : WrittenEffectTypes) {
        slot->effectType = type;
        // The loop over the subtypes left -1 behind, with which type 7 would be unwritable.
        // Subtype 2 has a name, and the other kinds take no notice of it.
        slot->filter.type = 2;
        EXPECT_TRUE(IsWritableEffect(slot.get())) << type;
    }

    // A chain of unwritable slots takes its empty form; written slots keep
    // their numbers.
    std::unique_ptr<EffectSlot> slots[4] = {ResetEffectOfType(12), ResetEffectOfType(7), ResetEffectOfType(0), ResetEffectOfType(17)};
    // Four ways for a place in the chain to be empty: a type without an element, a filter of
    // subtype 0, a null pointer and type 0.
    EffectSlot* chain[4] = {slots[0].get(), slots[1].get(), nullptr, slots[2].get()};
    // The chain is captured by reference, so the second call sees the reverb put into place 2
    // below.
    auto chainText = [&] {
        return WrittenText([&](File& file) { WriteXmlEffectChain(file, 1, "ProgramSendFX", chain, 4, 0, Path(), 0); });
    };
    EXPECT_EQ(chainText(), "  <ProgramSendFX/>\n");
    chain[2] = slots[3].get();
    std::string text = chainText();
    // Takes the first two lines: the inner search finds the first line break, the outer one the
    // next. The index is 2 although this is the only element written, so the numbers are places in
    // the chain and not a running count.
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "  <ProgramSendFX>\n    <V2_Effect index=\"2\" version=\"0.50\">\n");
    EXPECT_TRUE(text.ends_with("      </Reverb>\n    </V2_Effect>\n  </ProgramSendFX>\n"));
}

// A slot holding the kind's element and the entries given.
std::string SlotWithKindElement(const std::string& slotEntries, const std::string& kindElement)
{
    return "<V2_Effect index=\"0\" version=\"0.50\">\n" + slotEntries + kindElement + "</V2_Effect>\n";
}

// Writes one V line per pair in the order given and keeps repeated names, which the tests use to
// see which of several entries with one key takes effect.
std::string EffectEntries(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    std::string text;
    for (const auto& [name, value] : pairs)
        text += std::string("<V name=\"") + name + "\" value=\"" + value + "\"/>\n";
    return text;
}

// The head is the tag with its attributes, without the brackets.
std::string KindElement(const std::string& head, const std::string& entries)
{
    // The end tag may not repeat the attributes, so it is cut at the first space: a head of Filter
    // type="ladder" version="0.70" ends with the tag Filter.
    std::string tag = head.substr(0, head.find(' '));
    return "<" + head + ">\n" + entries + "</" + tag + ">\n";
}

// Covers the slot's own entries, the conversion of a real to the integer partition, and the
// versions. The slot is reset before each part, so no value is carried over from an earlier one.
TEST(EffectSlotElement, ReadingSlotEntriesTypesAndVersions)
{
    EffectSlot slot;
    std::string gainer = KindElement("Gainer version=\"0.50\"", EffectEntries({{"gain", "0.5"}}));
    // The type comes from the kind element whatever classID says; the
    // entries come in any order, unknown ones between them.
    std::string text = SlotWithKindElement(EffectEntries({{"classID", "263424"},
                                             {"unknown", "1"},
                                             {"bypass", "YES"},
                                             {"sendFXOutPartition", "2.9"},
                                             {"routersOpen", "yes"},
                                             {"outLevelDry", "0.25"}}),
                                    gainer);
    ASSERT_TRUE(ReadEffectSlotText(slot, text));
    // Type 20 comes from the Gainer tag. The class number in the text does not affect it, and is
    // stored and written back as read.
    EXPECT_EQ(slot.effectType, 20);
    EXPECT_EQ(slot.classID, 263424);
    // YES in capitals does not switch the bypass on, while the lowercase yes of routersOpen does
    // work.
    EXPECT_FALSE(slot.bypass);
    EXPECT_TRUE(slot.routersOpen);
    // The fraction is cut off, not rounded: 2.9 gives 2.
    EXPECT_EQ(slot.sendFXOutPartition, 2);
    EXPECT_EQ(slot.outLevelDry, 0.25f);
    EXPECT_EQ(slot.outLevel, 1.0f);
    EXPECT_EQ(slot.gainer.gain, 0.5f);
    EXPECT_EQ(ValueOf(EffectSlotText(slot), "classID"), "263424");

    // Finite numbers are cut towards zero and held to the 32-bit range, and text that is no number
    // gives 0. The two values that are not finite leave the field alone.
    struct Partition {
        const char* text;
        int32_t stored;
    } partitions[] = {{"2.9", 2},           {"-1", -1},         {"abc", 0},       {"-2.9", -2},
                      {"1e30", INT32_MAX}, {"-1e30", INT32_MIN}, {"nan", 5},     {"inf", 5}};
    for (const Partition& p : partitions) {
        slot.SetDefaults();
        // 5 is neither the reset value, -1, nor the result of any conversion in the table, so
        // finding it afterwards proves that the field was not written.
        slot.sendFXOutPartition = 5;
        EffectTextReader reader(SlotWithKindElement(EffectEntries({{"sendFXOutPartition", p.text}}), gainer));
        ASSERT_TRUE(reader.parsed);
        // The count is 4 for nan and inf as well: an entry with a known key is counted even if its
        // value is then dropped.
        EXPECT_EQ(reader.ReadInto(slot), 4) << "the partition, the gain and the two versions";
        EXPECT_EQ(slot.sendFXOutPartition, p.stored) << p.text;
    }

    // Versions: the slot's from its head, each block's from its kind head.
    EffectTextReader versions(
        "<V2_Effect index=\"3\" version=\"1.2\">\n" + EffectEntries({{"bypass", "yes"}}) +
        KindElement("Limiter version=\"0.0\"", EffectEntries({{"inGain", "2"}})) + "</V2_Effect>\n");
    ASSERT_TRUE(versions.parsed);
    slot.SetDefaults();
    // The count is made up of bypass, inGain and the two versions, so the limiter's 0.0 is counted
    // although it changes nothing.
    EXPECT_EQ(versions.ReadInto(slot), 4);
    // The number before the point goes above the low byte and the digits after it are taken as
    // hexadecimal ones: 1.2 becomes 0x102, just as 0.50 becomes 0x50.
    EXPECT_EQ(slot.version, 0x102);
    EXPECT_EQ(slot.limiter.version, 0x50) << "0.0 keeps the block's version";
    EXPECT_EQ(slot.effectType, 3);
    // The other blocks keep their values.
    EXPECT_EQ(slot.compressor.threshold, 0.125f);
}

// Reads the kind element into a reset slot; answers the count.
int32_t ReadKindElementText(EffectSlot& slot, const std::string& kind, const Path& base = Path(), int32_t libraryId = 0)
{
    // The reset makes each call independent of the one before, so one slot can serve a whole test.
    // To see what an element leaves alone in a slot already filled, a test has to call ReadInto
    // itself.
    slot.SetDefaults();
    // The unknown entry gives the slot's list some content without adding to the count.
    EffectTextReader reader(SlotWithKindElement(EffectEntries({{"unknownEntry", "1"}}), kind));
    // ASSERT cannot be used in a function that returns a value. If the text did not parse,
    // ReadInto gives -1 and the answer is -2, which matches no expected count.
    EXPECT_TRUE(reader.parsed) << kind;
    // Less the slot head's version.
    return reader.ReadInto(slot, base, libraryId) - 1;
}

TEST(EffectKindElements, DynamicsAndSaturationEdgeCases)
{
    EffectSlot s;
    // The 2 counted here are the block's version and the model. Most counts in these tests are to
    // be read this way, with 1 for the version alone.
    EXPECT_EQ(ReadKindElementText(s, KindElement("Compressor version=\"0.60\"", EffectEntries({{"model", "pro"}}))), 2);
    EXPECT_EQ(s.compressor.model, 2);
    EXPECT_EQ(ValueOf(EffectSlotText(s), "model"), "pro");
    EXPECT_EQ(ReadKindElementText(s, KindElement("Compressor version=\"0.60\"", EffectEntries({{"model", "enhanced"}, {"model", "Pro"}}))),
              2);
    EXPECT_EQ(s.compressor.model, 1) << "an unknown name neither counts nor changes the model";

    EXPECT_EQ(ReadKindElementText(s, KindElement("Distortion version=\"0.60\"", EffectEntries({{"type", "transistor"}}))), 2);
    EXPECT_EQ(s.distortion.type, 1);
    EXPECT_EQ(s.effectType, 10) << "the Distortion's type key is not the slot's";
    EXPECT_EQ(ValueOf(EffectSlotText(s), "type"), "transistor");
    // Names are compared with regard to case: Transistor is not known, the count stays at 1 for
    // the version, and the type remains the 0 of the reset.
    EXPECT_EQ(ReadKindElementText(s, KindElement("Distortion version=\"0.60\"", EffectEntries({{"type", "Transistor"}}))), 1);
    EXPECT_EQ(s.distortion.type, 0);

    EXPECT_EQ(ReadKindElementText(s, KindElement("Stereo version=\"0.70\"", EffectEntries({{"spread", "0.5"}}))), 2);
    EXPECT_FALSE(s.stereo.pseudo);
    ReadKindElementText(s, KindElement("Stereo version=\"0.70\"", EffectEntries({{"pseudo", "yes"}})));
    EXPECT_TRUE(s.stereo.pseudo);
    // The case of the key counts as well. Shape is not shape, so nothing but the version is read.
    EXPECT_EQ(ReadKindElementText(s, KindElement("Shaper version=\"0.60\"", EffectEntries({{"Shape", "0.7"}}))), 1);
    EXPECT_EQ(s.shaper.shape, 0.0f);
    ReadKindElementText(s, KindElement("Inverter version=\"0.60\"", EffectEntries({{"phase", "no"}})));
    EXPECT_FALSE(s.inverter.phase);
    EXPECT_FALSE(s.inverter.panorama);

    // There are eight levels, 0 to 7, so level_8 is an unknown key and the count is the version
    // and level_3. The loop then makes sure that no neighbouring level was touched.
    EXPECT_EQ(ReadKindElementText(s, KindElement("SendLevels version=\"0.50\"", EffectEntries({{"level_3", "0.5"}, {"level_8", "0"}}))), 2);
    for (int i = 0; i < SendLevelCount; ++i)
        EXPECT_EQ(s.sendLevels.level[i], i == 3 ? 0.5f : 1.0f) << i;
    ReadKindElementText(s, KindElement("SendLevels version=\"0.50\"", EffectEntries({{"level_0", "-7"}, {"level_1", "1e30"}})));
    // A level is a factor, not a decibel value: the upper limit of 4 is 20 * log10(4), about 12.04
    // dB, and anything below 0 becomes silence.
    EXPECT_EQ(s.sendLevels.level[0], 0.0f);
    EXPECT_EQ(s.sendLevels.level[1], 4.0f) << "levels are held to silence .. +12 dB";

    // The LoFi values read back as the same floats.
    auto loFi = ResetEffectOfType(8);
    EffectSlot back;
    ASSERT_TRUE(ReadEffectSlotText(back, EffectSlotText(*loFi)));
    // An exact comparison is right here although 0.1 has no exact float: the text has enough
    // digits to give the same float again.
    EXPECT_EQ(back.loFi.downSample, 0.1f);
    EXPECT_EQ(back.loFi.noiseColor, 0.2f);
    EXPECT_EQ(back.loFi.version, 0x70);
}

// A note value is stored as one number, and whether sync is on is worked out from it when it is
// read. The tests below follow that number through writing, reading and its threshold.
TEST(EffectKindElements, TimeEffectsAndTheirNoteValues)
{
    EffectSlot s;
    s.SetDefaults();
    s.effectType = 16;
    // A value that has no entry in the text. It is set here to see further down that reading
    // leaves it alone.
    s.chorus.unstoredDelay = 33.0f;
    s.chorus.noteValue_speed.enabled = 1;
    s.chorus.noteValue_speed.noteValue = 0.25f;
    std::string text = EffectSlotText(s);
    std::vector<std::pair<std::string, std::string>> lines = ParameterLines(KindElementPart(text));
    // Taking back() of an empty vector is undefined, so the test has to stop here if no line was
    // found.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (std::pair<std::string, std::string>{"noteValue_speed", "0.25"}));
    EffectSlot back;
    ASSERT_TRUE(ReadEffectSlotText(back, text));
    back.chorus.unstoredDelay = 33.0f;
    // No entry stores the enabled flag; it is set because the note value read is above the
    // threshold.
    EXPECT_EQ(back.chorus.noteValue_speed.enabled, 1);
    EXPECT_EQ(back.chorus.noteValue_speed.noteValue, 0.25f);
    EXPECT_EQ(EffectSlotText(back), text);
    // The leading float, which no element stores, keeps its value.
    back.chorus.unstoredDelay = 44.0f;
    // ReadInto is called directly because ReadEffectSlotText would reset the slot first and wipe
    // out the 44.
    EffectTextReader(text).ReadInto(back);
    EXPECT_EQ(back.chorus.unstoredDelay, 44.0f);

    // A note value of 0 turns sync off; the rounding flag stays.
    s.SetDefaults();
    // Sync starts switched on with a value of 0.5, so the 0 read below has to change both the flag
    // and the number.
    s.delay.noteValue_time = {1, 0.5f, 0, 0};
    EffectTextReader reader(SlotWithKindElement(EffectEntries({{"unknownEntry", "1"}}), KindElement("Delay version=\"0.50\"",
                                                                          EffectEntries({{"noteValue_time", "0"}}))));
    ASSERT_TRUE(reader.parsed);
    reader.ReadInto(s);
    EXPECT_EQ(s.delay.noteValue_time.enabled, 0);
    EXPECT_EQ(s.delay.noteValue_time.noteValue, 0.0f);
    EXPECT_EQ(s.delay.noteValue_time.roundToInteger, 0);
    // The limit lies at 1e-9 and does not itself count as on: 1e-9 leaves sync off and the
    // slightly larger 1.0000001e-9 switches it on. Negative values are off too.
    const std::pair<const char*, int> thresholds[] = {{"1e-9", 0}, {"1.0000001e-9", 1}, {"-3", 0}, {"4", 1}};
    for (const auto& [value, enabled] : thresholds) {
        ReadKindElementText(s, KindElement("Phaser version=\"0.50\"", EffectEntries({{"noteValue_speed", value}})));
        EXPECT_EQ(s.phaser.noteValue_speed.enabled, enabled) << value;
    }
    // The reverb has no note value, so the key is unknown to it and the version alone is counted.
    // The chorus, which does know this key, must not pick it up.
    EXPECT_EQ(ReadKindElementText(s, KindElement("Reverb version=\"0.50\"", EffectEntries({{"noteValue_speed", "0.5"}}))), 1);
    EXPECT_EQ(s.chorus.noteValue_speed.enabled, 0);
}

TEST(EffectKindElements, FilterSubtypesByName)
{
    EffectSlot s;
    // Every name of the table, read and written.
    const std::pair<int32_t, const char*> names[] = {
        {2, "lp1pole"},  {3, "hp1pole"},  {4, "bp2pole"},  {6, "lp2pole"},    {7, "hp2pole"},
        {8, "lp4pole"},  {9, "hp4pole"},  {10, "bp4pole"}, {11, "br4pole"},   {12, "lp6pole"},
        {13, "phaser"},  {14, "vowelA"},  {15, "vowelB"},  {16, "quorvex"},   {17, "ladder"},
        {19, "versatile"}, {22, "eq1band"}, {23, "eq2band"}, {24, "eq3band"},
    };
    for (const auto& [subtype, name] : names) {
        SCOPED_TRACE(name);
        // The count is 3 because a filter name that is known counts like an entry, beside the
        // version and the cutoff.
        EXPECT_EQ(ReadKindElementText(s, KindElement("Filter type=\"" + std::string(name) + "\" version=\"0.70\"",
                                                     EffectEntries({{"cutoff", "0.3"}}))),
                  3);
        EXPECT_EQ(s.filter.type, subtype);
        EXPECT_TRUE(Contains(EffectSlotText(s), "<Filter type=\"" + std::string(name) + "\" version=\"0.70\">"));
    }
    int32_t named = 0;
    // Scans well past both ends of the table. The 19 names found are as many as the rows above, so
    // no other subtype in this range has a name.
    for (int32_t subtype = -2; subtype < 64; ++subtype)
        named += FilterTypeName(subtype) != nullptr;
    EXPECT_EQ(named, 19);

    // The third band is not part of eq2band and keeps its reset values, which are checked below.
    // The count of 4 is the version, the name and the two frequencies.
    EXPECT_EQ(ReadKindElementText(s, KindElement("Filter type=\"eq2band\" version=\"0.70\"",
                                   EffectEntries({{"freq_1", "100"}, {"freq_2", "200"}}))),
              4);
    EXPECT_EQ(s.filter.type, 23);
    EXPECT_EQ(s.filter.freq_3, 7500.0f);
    EXPECT_EQ(s.filter.bandWidth_3, 0.5f);
    EXPECT_EQ(s.filter.gain_3, 1.0f);

    ReadKindElementText(s, KindElement("Filter type=\"lp4pole\" version=\"0.70\"", EffectEntries({{"freq_1", "123"}})));
    EXPECT_EQ(s.filter.type, 8);
    // The reader takes freq_1 although lp4pole does not use it. The writer goes by the subtype, so
    // the value is lost with the next write.
    EXPECT_EQ(s.filter.freq_1, 123.0f);
    EXPECT_EQ(ValueOf(EffectSlotText(s), "freq_1"), "(none)") << "stored, but not written for that subtype";

    ReadKindElementText(s, KindElement("Filter type=\"quorvex\" version=\"0.70\"", EffectEntries({{"cutoff", "0.1"}})));
    EXPECT_EQ(s.filter.type, 16);
    EXPECT_TRUE(Contains(EffectSlotText(s), "<Filter type=\"quorvex\" version=\"0.70\">"));

    // An unknown name leaves the subtype: a reset slot then holds a filter
    // without a name, which is not written back.
    for (const char* name : {"quorvel", "LP4POLE", ""}) {
        EXPECT_EQ(ReadKindElementText(s, KindElement("Filter type=\"" + std::string(name) + "\" version=\"0.70\"",
                                       EffectEntries({{"cutoff", "0.3"}}))),
                  2)
            << name;
        // The tag alone makes the slot a filter. The name is then looked up apart from that, and
        // when it is not found, the 0 of the reset stays and one entry less is counted.
        EXPECT_EQ(s.effectType, 7);
        EXPECT_EQ(s.filter.type, 0);
        EXPECT_FALSE(IsWritableEffect(&s));
    }
}

// Reading a panner goes in two steps: the entries are taken first, then the speaker layout named
// by presetSpeakerSetup overwrites the speakers it defines. Most cases below check which of the
// two has the last word.
TEST(EffectKindElements, SurroundPannerSpeakersLayoutsAndCounts)
{
    auto panner = ResetEffectOfType(5);
    std::string text = EffectSlotText(*panner);
    std::string kind = KindElementPart(text);
    EffectNames names = ParameterNames(kind);
    EXPECT_EQ(names.front(), "spk_00_x");
    // Each of the six speakers has three entries, so they fill places 0 to 17 and numSpk follows
    // at 18.
    EXPECT_EQ(names[17], "spk_05_role");
    EXPECT_EQ(names[18], "numSpk");
    EXPECT_EQ((EffectNames(names.begin() + 18, names.end())),
              (EffectNames{"numSpk", "numSrc", "lfeXOverFreq", "lfeVolume", "size", "divergence", "amountAir",
                           "amountDelay", "amountDoppler", "volumeAlgorithm", "useSpeakerDelays", "useAirAbsorption",
                           "useDopplerEffect", "offsetDistance", "offsetAzimuth", "offsetX", "offsetY",
                           "presetSpeakerSetup"}));
    EXPECT_EQ(ValueOf(kind, "spk_04_x"), "0.5");
    EXPECT_EQ(ValueOf(kind, "spk_05_role"), "1");
    EXPECT_EQ(ValueOf(kind, "numSpk"), "6");
    EXPECT_EQ(ValueOf(kind, "numSrc"), "0");
    EXPECT_EQ(ValueOf(kind, "volumeAlgorithm"), "volume_algorithm_sinusoid");
    EXPECT_EQ(ValueOf(kind, "presetSpeakerSetup"), "16");
    // A reset panner has no sources, so no src_ entry appears. The _flags keys are accepted when
    // reading, as shown further down, but the writer uses _role.
    EXPECT_FALSE(Contains(kind, "src_"));
    EXPECT_FALSE(Contains(kind, "_flags"));

    std::string fiveSpeakers;
    for (int i = 0; i < 5; ++i) {
        std::string n = "0" + std::to_string(i);
        // The strings behind the c_str() pointers are temporaries that last until the end of this
        // statement. That is long enough, because EffectEntries copies them into its result.
        fiveSpeakers += EffectEntries({{("spk_" + n + "_x").c_str(), "0.3"}, {("spk_" + n + "_role").c_str(), "9"}});
    }
    // Built over memory holding other bytes (all-ones floats are NaN), as a
    // reused heap block would: entries no layout fills must not carry them.
    std::vector<unsigned char> storage(sizeof(EffectSlot), 0xFF);
    // The vector's storage is aligned no better than plain new guarantees, so a slot with stricter
    // needs could not be built in it.
    static_assert(alignof(EffectSlot) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    // Written without parentheses, new leaves members that have no initializer as they are. With
    // parentheses the memory might be zeroed first, and the bytes planted above would be gone.
    EffectSlot& s = *new (storage.data()) EffectSlot;
    // The speaker's x value shows who wrote last: 0.3 comes from the entries, 0 from a layout or
    // the reset.
    struct Case {
        const char* name;
        std::string entries;
        int32_t numSpk;
        int32_t numSrc;
        float speaker0X;
    } cases[] = {
        {"layout 10 replaces five read speakers", fiveSpeakers + EffectEntries({{"numSpk", "5"}, {"presetSpeakerSetup", "10"}}),
         4, 0, 0.0f},
        {"no layout keeps them", fiveSpeakers + EffectEntries({{"numSpk", "5"}, {"presetSpeakerSetup", "-1"}}), 5, 0, 0.3f},
        {"counts above the table", EffectEntries({{"numSpk", "40"}, {"numSrc", "17"}, {"presetSpeakerSetup", "42"}}), 16, 16,
         0.0f},
        {"negative counts", EffectEntries({{"numSpk", "-3"}, {"numSrc", "-1"}, {"presetSpeakerSetup", "1000"}}), 0, 0, 0.0f},
        {"an index above 15 is unknown",
         EffectEntries({{"spk_16_x", "0.9"}, {"src_16_role", "3"}, {"presetSpeakerSetup", "-1"}}), 6, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadKindElementText(s, KindElement("SurroundPanner version=\"0.60\"", c.entries));
        EXPECT_EQ(s.surroundPanner.numSpk, c.numSpk);
        EXPECT_EQ(s.surroundPanner.numSrc, c.numSrc);
        EXPECT_EQ(s.surroundPanner.speakers[0].x, c.speaker0X);
        // The reset layout fills six speakers, so those from the seventh on show what the memory
        // held. When 40 speakers are asked for and 16 granted, this looks at 6 to 15. A NaN left
        // over would fail, as it equals nothing.
        for (int32_t i = 6; i < s.surroundPanner.numSpk; ++i)
            EXPECT_EQ(s.surroundPanner.speakers[i].x, 0.0f) << "speaker " << i;
        // Whatever was read, the slot writes a document that reads back.
        EffectSlot back;
        ASSERT_TRUE(ReadEffectSlotText(back, EffectSlotText(s)));
        EXPECT_EQ(EffectSlotText(back), EffectSlotText(s));
    }
    ReadKindElementText(s, KindElement("SurroundPanner version=\"0.60\"", fiveSpeakers + EffectEntries({{"presetSpeakerSetup", "10"}})));
    // Layout 10 has four speakers, so speaker 3 is the last one it sets, and its role 7 replaces
    // the 9 that was read.
    EXPECT_EQ(s.surroundPanner.speakers[3].role, 7);
    EXPECT_EQ(s.surroundPanner.speakers[4].role, 9) << "entries behind the layout keep what was read";

    ReadKindElementText(s, KindElement("SurroundPanner version=\"0.60\"",
                         EffectEntries({{"spk_03_flags", "6"}, {"presetSpeakerSetup", "-1"}, {"src_02_flags", "262"}})));
    // The setup of -1 names no layout. With one, the roles just read could be overwritten before
    // they are checked.
    EXPECT_EQ(s.surroundPanner.speakers[3].role, 6);
    // 262 is 0x106, and its low byte is 6.
    EXPECT_EQ(s.surroundPanner.sources[2].role, 6) << "the low 8 bits";
    ReadKindElementText(s, KindElement("SurroundPanner version=\"0.60\"",
                         EffectEntries({{"spk_03_flags", "6"}, {"spk_03_role", "8"}, {"presetSpeakerSetup", "-1"}})));
    EXPECT_EQ(s.surroundPanner.speakers[3].role, 8);
    // Only the full name with its prefix is known. The short form is neither counted nor stored,
    // so the 2 are the version and the first entry.
    EXPECT_EQ(ReadKindElementText(s, KindElement("SurroundPanner version=\"0.60\"",
                                   EffectEntries({{"volumeAlgorithm", "volume_algorithm_logarithmic"},
                                            {"volumeAlgorithm", "logarithmic"}}))),
              2);
    EXPECT_EQ(s.surroundPanner.volumeAlgorithm, 2);
    const char* algorithms[] = {"volume_algorithm_const_power", "volume_algorithm_sinusoid",
                                "volume_algorithm_logarithmic"};
    // The position of a name in the array is the number stored for it, checked in both directions.
    for (int32_t algorithm = 0; algorithm < 3; ++algorithm) {
        ReadKindElementText(s, KindElement("SurroundPanner version=\"0.60\"",
                                           EffectEntries({{"volumeAlgorithm", algorithms[algorithm]}})));
        EXPECT_EQ(s.surroundPanner.volumeAlgorithm, algorithm);
        EXPECT_EQ(ValueOf(EffectSlotText(s), "volumeAlgorithm"), algorithms[algorithm]);
    }

    // Sources are written for numSrc only; those beyond keep what they held.
    s.surroundPanner.numSrc = 2;
    s.surroundPanner.sources[2].x = 0.75f;
    std::string written = EffectSlotText(s);
    EXPECT_TRUE(Contains(written, "src_01_role"));
    EXPECT_FALSE(Contains(written, "src_02_x"));
    // 3 has no name, so the entry is left out altogether instead of being written with a number.
    s.surroundPanner.volumeAlgorithm = 3;
    EXPECT_FALSE(Contains(EffectSlotText(s), "volumeAlgorithm"));
    // The slot was built in the vector's memory, and the vector frees only bytes. The destructor
    // therefore has to be called by hand, before the storage goes.
    s.~EffectSlot();
}

TEST(EffectKindElements, ConvolutionBlockSizesAndImpulseFiles)
{
    EffectSlot s;
    // Read as an integer, a number ends at the first character that is no digit: 7.9 gives 7, 1e30
    // gives 1 and 5.9e2 gives 5. Read as a real, 7.9e2 gives 790. Negative sizes are ignored and
    // large ones are held to 1024.
    struct Size {
        std::string entries;
        int32_t before;
        int32_t stored;
    } sizes[] = {
        {EffectEntries({{"convolutionBlockSize", "-2"}}), 256, 256},
        {EffectEntries({{"convolutionBlockSize", "4096"}}), 256, 1024},
        {EffectEntries({{"convolutionBlockSize", "512"}}), 256, 512},
        {EffectEntries({{"convolutionBlockSize", "0"}}), 256, 0},
        {EffectEntries({{"preDelay", "3"}}), 2000, 1024},
        {EffectEntries({{"convolutionBlockSize", "7.9"}}), 256, 7},
        {EffectEntries({{"convolutionBlockSize", "100"}, {"convolutionBlockSize", "7.9e2"}}), 256, 790},
        {EffectEntries({{"convolutionBlockSize", "1e30"}, {"preDelay", "1"}}), 256, 1},
        {EffectEntries({{"convolutionBlockSize", "99999999999"}}), 256, 1024},
        // Consecutive entries pair up from the first: a third starts a pair
        // of its own and is read as an integer, a fourth as a real again.
        {EffectEntries({{"convolutionBlockSize", "100"}, {"convolutionBlockSize", "7.9e2"},
                        {"convolutionBlockSize", "5.9e2"}}),
         256, 5},
        {EffectEntries({{"convolutionBlockSize", "100"}, {"convolutionBlockSize", "7.9e2"},
                        {"convolutionBlockSize", "5.9e2"}, {"convolutionBlockSize", "6.9e2"}}),
         256, 690},
        {EffectEntries({{"convolutionBlockSize", "7.9e2"}, {"preDelay", "1"}, {"convolutionBlockSize", "100"},
                        {"convolutionBlockSize", "3.9e2"}}),
         256, 390},
    };
    // In the last case the first 7.9e2 is read as an integer, and preDelay then breaks the run. So
    // 100 starts a new pair, and 3.9e2 is read as its second, real member: 390.
    for (const Size& c : sizes) {
        SCOPED_TRACE(c.entries);
        s.SetDefaults();
        // Set after the reset, as the value the element meets. The 2000 comes down to 1024
        // although its element has no size entry, so the limit is applied to the field after
        // reading and not just to an entry.
        s.irc.convolutionBlockSize = c.before;
        EffectTextReader reader(SlotWithKindElement(EffectEntries({{"unknownEntry", "1"}}), KindElement("IRC version=\"0.50\"", c.entries)));
        ASSERT_TRUE(reader.parsed);
        reader.ReadInto(s);
        EXPECT_EQ(s.irc.convolutionBlockSize, c.stored);
    }

    // No impulse response: the empty path's text, read back empty.
    auto irc = ResetEffectOfType(19);
    std::string text = EffectSlotText(*irc);
    EXPECT_TRUE(Contains(text, "<V name=\"irFile\" value=\""));
    // A base folder is passed on purpose: joined to it, an empty path would turn into the folder
    // itself.
    ASSERT_TRUE(ReadEffectSlotText(s, text, NativeFolder("/patches")));
    EXPECT_TRUE(s.irc.irFile.IsEmpty());
    // Under every path mode: beside the patch it must not come back as the
    // folder the responses are copied to.
    const std::string emptyText = ValueOf(text, "irFile");
    for (int32_t mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        std::string written = EffectSlotText(*irc, mode, NativeFolder("/patches"), 0);
        EXPECT_EQ(ValueOf(written, "irFile"), emptyText);
        ASSERT_TRUE(ReadEffectSlotText(s, written, NativeFolder("/patches")));
        EXPECT_TRUE(s.irc.irFile.IsEmpty()) << s.irc.irFile.ToNativeText();
    }
    // Without an irFile entry the slot keeps its file.
    s.irc.irFile = NativePath("/keep/ir.wav");
    EffectTextReader keep(SlotWithKindElement(EffectEntries({{"unknownEntry", "1"}}), KindElement("IRC version=\"0.50\"", EffectEntries({{"reverse", "yes"}}))));
    keep.ReadInto(s);
    EXPECT_EQ(s.irc.irFile.ToNativeText(), "/keep/ir.wav");

    // The path under each mode, and read back from the patch's folder.
    irc->irc.irFile = NativePath("/ir/hall.wav");
    Path base = NativeFolder("/patches");
    // The copy, if there is one, is what the writer stores in place of irFile. With mode 1 and
    // /copy/hall2.wav, the text holds ../copy/hall2.wav, and reading resolves that against
    // /patches to /copy/hall2.wav. Mode 2 keeps just the file name and puts it below the patch's
    // sample folder. An unknown mode, such as 9, stores an empty path.
    struct Mode {
        int32_t mode;
        Path copy;
        std::string stored;
        std::string read;
    } modes[] = {
        {0, Path(), "/ir/hall.wav", "/ir/hall.wav"},
        {1, Path(), "../ir/hall.wav", "/ir/hall.wav"},
        {2, Path(), "/patches/IR Samples/hall.wav", "/patches/IR Samples/hall.wav"},
        {2, NativePath("/copy/hall2.wav"), "/patches/IR Samples/hall2.wav", "/patches/IR Samples/hall2.wav"},
        {1, NativePath("/copy/hall2.wav"), "../copy/hall2.wav", "/copy/hall2.wav"},
        {9, Path(), "", ""},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.mode);
        irc->irc.irFileForSave = m.copy;
        std::string written = EffectSlotText(*irc, m.mode, base, 0);
        Path stored;
        // The stored text is turned back into a path without a base, so a relative path stays
        // relative and the table can hold readable paths.
        stored.SetFromStoredText(std::string_view(ValueOf(written, "irFile")), false);
        EXPECT_EQ(stored.ToNativeText(), m.stored);
        ASSERT_TRUE(ReadEffectSlotText(s, written, base, 0));
        EXPECT_EQ(s.irc.irFile.ToNativeText(), m.read);
        EXPECT_TRUE(irc->irc.irFile.Equals(NativePath("/ir/hall.wav"))) << "the writer changes neither path";
    }

    // Library-relative: stored below the content folder of the library and
    // read back below that library's folder wherever it lies.
    ScratchFolder writing, reading;
    GetPreferences().contentDir = String(writing.Path().c_str());
    irc->irc.irFile = NativePath(writing / "IR/hall.wav");
    // The copy is set here too, but the library mode does not use it: what comes back below is
    // IR/hall.wav, the name from irFile.
    irc->irc.irFileForSave = NativePath("/copy/hall2.wav");
    std::string library = EffectSlotText(*irc, 3, base, 0);
    Path stored;
    stored.SetFromStoredText(std::string_view(ValueOf(library, "irFile")), false);
    EXPECT_EQ(stored.GetKind(), PathKind::LibraryRelative);
    // The content folder changes between the write and the read, so an absolute path in the text
    // would still point into the first folder and be noticed.
    GetPreferences().contentDir = String(reading.Path().c_str());
    ASSERT_TRUE(ReadEffectSlotText(s, library, base, 0));
    EXPECT_EQ(s.irc.irFile.ToNativeText(), reading / "IR/hall.wav");
    // A file outside the library stays as it is.
    irc->irc.irFile = NativePath("/elsewhere/hall.wav");
    ASSERT_TRUE(ReadEffectSlotText(s, EffectSlotText(*irc, 3, base, 0), base, 0));
    EXPECT_EQ(s.irc.irFile.ToNativeText(), "/elsewhere/hall.wav");
    // The preferences are shared by the whole process, so the folder is cleared again for the
    // tests that follow.
    GetPreferences().contentDir = String();
}

// Every number key of a kind, given "nan", "inf" or "1e30".
TEST(EffectKindElements, NumbersThatAreNotFiniteFloatsLeaveTheirFields)
{
    Random r(11);
    for (int32_t type : WrittenEffectTypes) {
        SCOPED_TRACE(type);
        EffectSlot slot;
        FillRandomEffect(slot, r, type, Path());
        std::string text = EffectSlotText(slot);
        std::string kind = KindElementPart(text);
        // Takes what stands between the first pair of brackets, tag and attributes, which is the
        // form KindElement expects. A filter thus keeps its type.
        std::string head = kind.substr(kind.find('<') + 1, kind.find('>') - kind.find('<') - 1);
        for (const auto& [name, value] : ParameterLines(kind)) {
            char* end = nullptr;
            std::strtod(value.c_str(), &end);
            // The value counts as a number only if strtod used all of it, which sorts out names,
            // yes and no, and paths.
            bool number = !value.empty() && *end == '\0';
            // The keys passed over here are stored as integers and follow other rules, such as
            // giving 0 for text that is no number or being cut to a byte.
            if (!number || name == "convolutionBlockSize" || name.ends_with("_role") || name.starts_with("num") ||
                name == "presetSpeakerSetup" || name == "classID")
                continue;
            EffectSlot copy;
            copy.SetDefaults();
            copy.CopyFrom(slot);
            // Set by hand after CopyFrom, so that the comparison of the texts does not hinge on
            // whether CopyFrom carries this flag.
            copy.irc.bypassLatencyCompensation = slot.irc.bypassLatencyCompensation;
            EffectTextReader reader(SlotWithKindElement(
                EffectEntries({{"unknownEntry", "1"}}),
                KindElement(head, EffectEntries({{name.c_str(), "nan"}, {name.c_str(), "inf"}, {name.c_str(), "-inf"},
                                    {name.c_str(), "1e999"}}))));
            ASSERT_TRUE(reader.parsed);
            reader.ReadInto(copy);
            EXPECT_EQ(EffectSlotText(copy), text) << name;
            EffectSlot large;
            large.SetDefaults();
            large.CopyFrom(slot);
            large.irc.bypassLatencyCompensation = slot.irc.bypassLatencyCompensation;
            EffectTextReader large30(SlotWithKindElement(EffectEntries({{"unknownEntry", "1"}}), KindElement(head, EffectEntries({{name.c_str(), "1e30"}}))));
            large30.ReadInto(large);
            // A note value, and a speed or time synchronised to the tempo
            // (a count of note values), is kept as read; every other value
            // is held to its range.
            const std::string largeValue = ValueOf(KindElementPart(EffectSlotText(large)), name);
            if (name.starts_with("noteValue_") || (slot.UsesTempoSync() && (name == "speed" || name == "time"))) {
                // This is the float nearest to 1e30, printed with 23 digits.
                EXPECT_EQ(largeValue, "1.0000000150474662198767e+30") << name;
            } else if (!name.starts_with("spk_")) {
                // It is enough that the value came out smaller, since the limit differs from field
                // to field. Values of single speakers are not checked here.
                EXPECT_LT(std::strtod(largeValue.c_str(), nullptr), 1e30) << name;
            }
        }
        // The slot's own numbers.
        for (const char* name : {"outLevel", "outLevelDry"}) {
            EffectSlot copy;
            copy.SetDefaults();
            copy.CopyFrom(slot);
            copy.irc.bypassLatencyCompensation = slot.irc.bypassLatencyCompensation;
            // The bad numbers are now in the slot's own entries, while the kind element gets an
            // unknown one, so nothing in the effect's block can account for a difference.
            EffectTextReader reader(SlotWithKindElement(EffectEntries({{name, "nan"}, {name, "inf"}, {name, "-1e999"}}),
                                                 KindElement(head, EffectEntries({{"unknownEntry", "1"}}))));
            reader.ReadInto(copy);
            EXPECT_EQ(EffectSlotText(copy), text) << name;
        }
    }
}

TEST(EffectSlotElement, RandomSlotsOfEveryKindComeBackBitForBit)
{
    Random r(5);
    ScratchFolder scratch;
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before anything uses it.
    std::ofstream(scratch / "ir.wav") << "RIFF";
    Path impulse = NativePath(scratch / "ir.wav");
    std::string document = XmlDeclaration + "<V2_Preset version=\"1.0\">\n<FXChain>\n";
    for (int32_t type : WrittenEffectTypes) {
        // 43 rounds give the setups -1 to 41, which is no layout and then 42 layouts. The other
        // kinds get four random slots each.
        int rounds = type == EffectSurroundPanner ? 43 : 4;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(type);
            EffectSlot slot;
            FillRandomEffect(slot, r, type, impulse);
            // The panner under each layout and none.
            if (type == EffectSurroundPanner) {
                slot.surroundPanner.presetSpeakerSetup = round - 1;
                // The speakers are filled from the same layout that the setup names. The reader
                // applies that layout over what it has read, so random speakers under a named
                // layout would not come back as written.
                GetSpeakerLayout(slot.surroundPanner.speakers, slot.surroundPanner.numSpk, round - 1);
            }
            std::string written = EffectSlotText(slot);
            // Written, read into a reset slot and written again: the same
            // text, and "%.23g" tells every float apart, so every stored
            // value came back bit for bit.
            EffectSlot loaded;
            ASSERT_TRUE(ReadEffectSlotText(loaded, written));
            EXPECT_EQ(loaded.effectType, type);
            ASSERT_EQ(EffectSlotText(loaded), written);
            // One more pass, starting from the loaded slot, shows that the text is stable and does
            // not drift from one save to the next.
            EffectSlot again;
            ASSERT_TRUE(ReadEffectSlotText(again, EffectSlotText(loaded)));
            EXPECT_EQ(EffectSlotText(again), written);
            EXPECT_EQ(loaded.version, 0x50);
            // One element of each kind goes into a common document, enough to show every tag once.
            if (round == 0)
                document += written;
        }
    }
    document += "</FXChain>\n</V2_Preset>\n";
    std::ofstream(scratch / "effects.xml") << document;
    // The round trips above rely on the project's own parser, which might accept what its writer
    // gets wrong. xmllint checks independently that the document is well formed.
    RunCommand("xmllint --noout " + scratch / "effects.xml");
}

} // namespace
