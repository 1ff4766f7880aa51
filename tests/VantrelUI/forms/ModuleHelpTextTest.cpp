// Module help texts: every topic of the class-id tables finds its resource
// and comes back whole, however long; ids without a topic, missing
// resources and empty ones give the empty string; and the built TEXT
// resources are UTF-16 with byte-order mark, CR LF line ends and only
// characters that Windows-1252 has, as Python's own codecs read them.
#include "VantrelUI/forms/ModuleHelpText.h"
#include "effects/base/ModuleClassId.h"
#include "resources/ModuleResources.h"
#include "tests/support/Commands.h"
#include "tests/vgx/ModuleResources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string Sources = std::string(VANTREL_SOURCE_DIR) + "/resources/text";
const std::string Records = std::string(VANTREL_RESOURCE_RECORDS) + "/TEXT";

struct Topic {
    int32_t classId;
    int32_t resource;
};

constexpr int32_t Filter(int32_t subtype) { return EffectClassId(EffectFilter, subtype); }
constexpr int32_t External(int32_t source) { return MakeModuleClassId(ModuleCategoryExtMod, 1, source); }

// The topics by class id, as the module browser asks for them.
const Topic Topics[] = {
    {Filter(2), 1000},  {Filter(3), 1004},  {Filter(4), 1007},  {Filter(6), 1001},  {Filter(7), 1005},
    {Filter(8), 1002},  {Filter(9), 1006},  {Filter(10), 1008}, {Filter(11), 1009}, {Filter(12), 1003},
    {Filter(13), 1016}, {Filter(14), 1017}, {Filter(15), 1018}, {Filter(16), 1011}, {Filter(17), 1012},
    {Filter(19), 1010}, {Filter(22), 1013}, {Filter(23), 1014}, {Filter(24), 1015},
    // Effects: the subtype counts only for the filter.
    {EffectClassId(EffectCompressor), 2003}, {EffectClassId(EffectLimiter, 9), 2004},
    {EffectClassId(EffectInverter), 2005}, {EffectClassId(EffectSurroundPanner), 2007},
    {EffectClassId(EffectSaturation), 2001}, {EffectClassId(EffectLoFi), 2002},
    {EffectClassId(EffectStereoModeller), 2006}, {EffectClassId(EffectDistortion), 2000},
    {EffectClassId(EffectSendLevels), 2014}, {EffectClassId(EffectPhaser), 2011},
    {EffectClassId(EffectFlanger, 255), 2010}, {EffectClassId(EffectChorus), 2009},
    {EffectClassId(EffectReverb), 2012}, {EffectClassId(EffectDelay), 2008},
    {EffectClassId(EffectConvolution), 2015}, {EffectClassId(EffectGainer), 2013},
    // Every LFO waveform has the one LFO text.
    {IntModClassId(IntModLfo, 0), 3011}, {IntModClassId(IntModLfo, 1), 3011}, {IntModClassId(IntModLfo, 2), 3011},
    {IntModClassId(IntModLfo, 3), 3011}, {IntModClassId(IntModLfo, 4), 3011}, {IntModClassId(IntModLfo, 5), 3011},
    {IntModClassId(IntModEnvelope, EnvelopeAhdsr), 3008}, {IntModClassId(IntModEnvelope, EnvelopeFlexible), 3010},
    {IntModClassId(IntModEnvelope, EnvelopeDbd), 3009}, {IntModClassId(IntModStepModulator, 0), 3012},
    {IntModClassId(IntModStepModulator, 7), 3012}, {IntModClassId(IntModEnvelopeFollower, 0), 3013},
    {IntModClassId(IntModGlide, 0), 3014}, {IntModClassId(IntModGlide, 1), 3014},
    {External(1), 3004}, {External(2), 3005}, {External(3), 3006}, {External(4), 3003},
    {External(6), 3002}, {External(7), 3000}, {External(8), 3001}, {External(9), 3007},
};

// Every id the texts may have.
std::set<int32_t> TopicIds()
{
    std::set<int32_t> ids;
    for (const Topic& topic : Topics)
        ids.insert(topic.resource);
    return ids;
}

std::string SourcePath(int32_t id) { return Sources + "/" + std::to_string(id) + ".txt"; }

std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

std::string Narrow(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

// Bytes of a TEXT resource: the byte-order mark, then the units.
std::string Utf16Resource(const std::u16string& units)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : units) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    return bytes;
}

} // namespace

// The module's own help texts, and nothing else, as the module's resources.
namespace HelpTextTesting {

class HelpTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearModuleResources();
        for (const os::Resource& resource : ModuleResourceTable())
            if (std::string(resource.type) == "TEXT")
                SetModuleResource("TEXT", resource.id,
                                  std::string(reinterpret_cast<const char*>(resource.data), resource.size));
    }
    void TearDown() override { ClearModuleResources(); }

    static size_t ResourceSize(int32_t id)
    {
        for (const os::Resource& resource : ModuleResourceTable())
            if (std::string(resource.type) == "TEXT" && resource.id == id)
                return resource.size;
        return 0;
    }
};

} // namespace HelpTextTesting

using HelpTextTesting::HelpTexts;

// The first line is the one of the topic's source file, and the text has a
// character for every unit of its resource: nothing is cut, however long
// the resource (the texts are written in characters Windows-1252 has, one
// byte each).
TEST_F(HelpTexts, EveryTopicGivesItsWholeTextWithTheFirstLineOfItsSource)
{
    std::map<int32_t, std::string> seen;
    for (const Topic& topic : Topics) {
        SCOPED_TRACE("class id " + std::to_string(topic.classId) + ", text " + std::to_string(topic.resource));
        std::string text = Narrow(GetModuleHelpText(topic.classId));
        // Ids sharing a topic (every LFO waveform) give the very same text.
        auto [first, added] = seen.emplace(topic.resource, text);
        EXPECT_TRUE(added || first->second == text);
        std::string source = ReadBytes(SourcePath(topic.resource));
        ASSERT_FALSE(FirstLine(source).empty());
        EXPECT_EQ(FirstLine(text), FirstLine(source));
        EXPECT_EQ(text.size(), (ResourceSize(topic.resource) - 2) / 2);
        EXPECT_EQ(text.find('_'), std::string::npos) << "a character without a Windows-1252 form";
    }
}

// Every topic's text is there; every source in the folder belongs to a
// topic.
TEST(HelpTextSources, EveryTopicHasASourceAndNoSourceIsWithoutTopic)
{
    std::set<int32_t> ids = TopicIds();
    EXPECT_EQ(ids.size(), 50u);
    for (int32_t id : ids) {
        EXPECT_TRUE(std::filesystem::exists(SourcePath(id))) << id;
    }
    for (const auto& file : std::filesystem::directory_iterator(Sources)) {
        std::string name = file.path().filename().string();
        SCOPED_TRACE(name);
        ASSERT_EQ(file.path().extension(), ".txt");
        EXPECT_TRUE(ids.count(std::stoi(file.path().stem().string())) == 1) << "no topic has this text";
    }
}

TEST_F(HelpTexts, IdsWithoutTopicGiveTheEmptyString)
{
    const int32_t none[] = {
        IntModClassId(IntModEnvelope, 3),
        IntModClassId(IntModEnvelope, 255),
        IntModClassId(IntModFree, 0),
        IntModClassId(IntModLegacyXSync, 0),
        Filter(0),
        Filter(1),
        Filter(5),
        Filter(18),
        Filter(20),
        Filter(21),
        Filter(25),
        Filter(255),
        EffectClassId(EffectEmpty),
        EffectClassId(1),
        EffectClassId(12),
        EffectClassId(13),
        EffectClassId(21),
        External(0),
        External(5),
        External(10),
        External(255),
        MakeModuleClassId(ModuleCategoryExtMod, 0, 7),
        MakeModuleClassId(ModuleCategoryExtMod, 2, 7),
        MakeModuleClassId(ModuleCategorySource, 0, 0),
        MakeModuleClassId(ModuleCategorySource, 1, 0),
        MakeModuleClassId(ModuleCategorySource, 7, 2),
        MakeModuleClassId(0, 1, 0),
        MakeModuleClassId(5, 1, 0),
        NoModuleClassId,
    };
    for (int32_t classId : none) {
        SCOPED_TRACE(classId);
        String text = GetModuleHelpText(classId);
        EXPECT_EQ(text.Text(), nullptr);
    }
}

// The surround panner's text is far longer than 8192 bytes; a text of that
// size, with characters outside ASCII, comes back whole.
TEST_F(HelpTexts, ALongTextComesBackWholeInTheNarrowCodePage)
{
    // The module's own longest text, past what a fixed 8192-byte read held.
    ASSERT_GT(ResourceSize(2007), 8192u);
    EXPECT_EQ(Narrow(GetModuleHelpText(SurroundPannerClassId)).size(), (ResourceSize(2007) - 2) / 2);

    std::u16string units;
    std::string expected;
    for (int line = 0; units.size() < 6300; ++line) {
        std::u16string number;
        for (char c : std::to_string(line))
            number += char16_t(c);
        // e acute, the euro sign and a character Windows-1252 lacks.
        units += u"line " + number + u": caf\u00E9 costs 3 \u20AC \u4E00\r\n";
        expected += "line " + std::to_string(line) + ": caf\xE9 costs 3 \x80 _\r\n";
    }
    ASSERT_GT(units.size(), 4095u);
    SetModuleResource("TEXT", 2007, Utf16Resource(units));
    std::string text = Narrow(GetModuleHelpText(SurroundPannerClassId));
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "the text ends with: " << text.substr(text.size() > 40 ? text.size() - 40 : 0);
}

// A zero unit ends the text; a byte-order mark alone, an odd last byte and
// a missing resource give what is there and no more.
TEST_F(HelpTexts, TheTextEndsAtAZeroUnitAndAnEmptyOrMissingResourceGivesTheEmptyString)
{
    const int32_t glide = IntModClassId(IntModGlide, 0);
    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"a zero unit", Utf16Resource(u"before") + std::string("\0\0a\0", 4), "before"},
        {"the mark alone", "\xFF\xFE", nullptr},
        {"one byte", "\xFF", nullptr},
        {"an odd last byte", Utf16Resource(u"ab") + "c", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetModuleResource("TEXT", 3014, c.bytes);
        String text = GetModuleHelpText(glide);
        if (c.expected == nullptr)
            EXPECT_EQ(text.Text(), nullptr);
        else
            EXPECT_EQ(Narrow(text), c.expected);
    }
    ClearModuleResources();
    EXPECT_EQ(GetModuleHelpText(glide).Text(), nullptr) << "no resource";
}

// Python reads every built record as UTF-16 behind FF FE, finds CR LF
// line ends only and no zero unit, and encodes the text strictly to
// Windows-1252; no text holds '_', the mark of a character without a form.
TEST(HelpTextResources, EveryRecordIsUtf16WithMarkAndCrLfAndFitsWindows1252)
{
    size_t sources = 0;
    for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(Sources))
        ++sources;
    std::string checked = RunPython("import os\n"
                                    "folder = '" +
                                    Records +
                                    "'\n"
                                    "names = sorted(os.listdir(folder))\n"
                                    "for name in names:\n"
                                    "    data = open(os.path.join(folder, name), 'rb').read()\n"
                                    "    assert data[:2] == b'\\xff\\xfe', name\n"
                                    "    assert len(data) % 2 == 0, name\n"
                                    "    text = data[2:].decode('utf-16-le')\n"
                                    "    assert text and not text.endswith('\\0') and '\\0' not in text, name\n"
                                    "    assert text.count('\\n') == text.count('\\r\\n'), name\n"
                                    "    assert text.count('\\r') == text.count('\\r\\n'), name\n"
                                    "    text.encode('cp1252', 'strict')\n"
                                    "    assert '_' not in text, name\n"
                                    "print(len(names))\n");
    EXPECT_EQ(checked, std::to_string(sources) + "\n");
}

// The tool turns any line end into CR LF, drops the final one and trailing
// spaces, and refuses what the program could not show.
TEST(HelpTextSources, TheToolWritesCrLfUtf16AndRefusesWhatWindows1252Lacks)
{
    std::string out = RunPython(
        "import sys\n"
        "sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tools/resources')\n"
        "import texts\n"
        "def record(source):\n"
        "    return texts.compile_text('t.txt', source)\n"
        "assert record(b'Title\\n\\nBody  \\nEnd\\n\\n') == b'\\xff\\xfe' + 'Title\\r\\n\\r\\nBody\\r\\nEnd'.encode('utf-16-le')\n"
        "assert record(b'A\\r\\nB') == record(b'A\\nB')\n"
        "assert record(b'\\xef\\xbb\\xbfA') == record(b'A'), 'a UTF-8 mark is not text'\n"
        "assert record('caf\\u00e9 \\u20ac'.encode()) == b'\\xff\\xfe' + 'caf\\u00e9 \\u20ac'.encode('utf-16-le')\n"
        "refused = 0\n"
        "for bad in [b'', b'\\n\\n', '\\u4e00'.encode(), '\\u0141'.encode(), b'a\\tb', b'a\\rb', b'\\xff', "
        "'\\u0081'.encode()]:\n"
        "    try:\n"
        "        record(bad)\n"
        "    except SystemExit:\n"
        "        refused += 1\n"
        "    else:\n"
        "        print('accepted', bad)\n"
        "print('refused', refused)\n");
    EXPECT_EQ(out, "refused 8\n");
}
