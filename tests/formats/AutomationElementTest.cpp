// Automation objects as written and read, with the names of their target
// parameters.
#include "engine/model/AutObj.h"
#include "formats/elements/AutomationElement.h"
#include "formats/elements/ParameterTagNames.h"
#include "tests/formats/ElementTestSupport.h"
#include "tests/formats/PatchFixtures.h"

#include <gtest/gtest.h>

namespace {

// Names are looked up for tags from -5 to 299, and a tag without a name is skipped. Each name
// found must lead back to the tag it came from, so two tags in that range cannot share a name: the
// lookup by name would answer one of them and fail for the other.
TEST(ParameterTagNames, EveryNameReadsBackAndOlderNamesMapToTheirTags)
{
    int named = 0;
    for (int32_t tag = -5; tag < 300; ++tag) {
        const char* name = GetParameterTagName(tag);
        if (name == nullptr)
            continue;
        ++named;
        EXPECT_EQ(GetParameterTagByName(name), tag) << name;
    }
    // Without this count the loop above would also pass on a table that answers no names. Adding
    // or removing a name within the range changes the number.
    EXPECT_EQ(named, 120);
    // Most of these names read one way: "rv_send" gives 83, but 83 is written as "sendlevel_4".
    // Case counts too, since "Volume" gives 0 while "volume" is the name of tag 138.
    struct {
        const char* name;
        int32_t tag;
    } rows[] = {{"dist_output", 12},  {"lowfi_output", 12}, {"stereo_output", 12}, {"waveshaper_output", 12},
                {"compressor_output", 12}, {"fl_return", 91}, {"ch_return", 91},   {"ph_return", 91},
                {"rv_return", 91},    {"dl_return", 91},    {"dl_send", 79},       {"ch_send", 80},
                {"fl_send", 81},      {"ph_send", 82},      {"rv_send", 83},       {"Volume", 0},
                {"", 0},              {"sendlevel_7", 86},  {"extmod_intensity", 187}};
    for (const auto& row : rows)
        EXPECT_EQ(GetParameterTagByName(row.name), row.tag) << row.name;
    EXPECT_EQ(GetParameterTagName(17), nullptr);
    EXPECT_STREQ(GetParameterTagName(83), "sendlevel_4");
    EXPECT_STREQ(GetParameterTagName(91), "send_effect_output_gain");
}

TEST(AutObjElement, WrittenAndReadBackInEveryStoredField)
{
    AutObj o;
    o.adressMode = AutObjAddressHostParameter;
    o.adress = 12;
    o.parTag = 152;
    o.objIdx = 3;
    o.rangeFrom = 0.2f;
    o.rangeTo = 0.8f;
    o.softTakeOver = true;
    std::string text = WrittenText([&](File& file) { WriteXml(o, file, 0); });
    // The whole text is compared, so order, indentation and digits are all fixed. The floats are
    // written with 23 decimals, which shows the stored value of 0.2f rather than 0.2.
    EXPECT_EQ(text, "<AutObj version=\"0.60\">\n"
                    "  <V name=\"adressMode\" value=\"host_par\"/>\n"
                    "  <V name=\"softTakeOver\" value=\"yes\"/>\n"
                    "  <V name=\"programSendFXIsInInsertChain\" value=\"no\"/>\n"
                    "  <V name=\"adress\" value=\"12\"/>\n"
                    "  <V name=\"parTag\" value=\"attack\"/>\n"
                    "  <V name=\"objIdx\" value=\"3\"/>\n"
                    "  <V name=\"rangeFrom\" value=\"0.20000000298023223876953\"/>\n"
                    "  <V name=\"rangeTo\" value=\"0.80000001192092895507812\"/>\n"
                    "</AutObj>\n");
    auto lines = ParameterLines(text);
    Pairs pairs({});
    for (const auto& [name, value] : lines)
        pairs.list.Add(name.c_str(), value.c_str());
    // The version is an attribute of the element and not a V line, so it is added by hand. It
    // makes the nine that ReadXml answers, next to the eight V lines, and "0.60" is read digit by
    // digit as 0x60.
    pairs.list.Add("version", "0.60");
    AutObj back;
    EXPECT_EQ(ReadXml(back, 130, 2, pairs), 9);
    // The instrument address and the group come from the arguments of ReadXml; the written text
    // holds neither.
    EXPECT_EQ(back.instrumentAddress, 130);
    EXPECT_EQ(back.groupIdx, 2);
    EXPECT_EQ(back.adressMode, o.adressMode);
    EXPECT_EQ(back.adress, 12);
    EXPECT_EQ(back.parTag, 152);
    EXPECT_EQ(back.objIdx, 3);
    EXPECT_EQ(back.rangeFrom, 0.2f);
    EXPECT_EQ(back.rangeTo, 0.8f);
    EXPECT_TRUE(back.softTakeOver);
    EXPECT_EQ(back.version, 0x60);
}

TEST(AutObjElement, OddModesTagsAndValues)
{
    AutObj o;
    o.adressMode = 3;
    o.parTag = 83;
    std::string text = WrittenText([&](File& file) { WriteXml(o, file, 0); });
    EXPECT_EQ(ValueOf(text, "adressMode"), "(none)");
    EXPECT_EQ(ValueOf(text, "parTag"), "sendlevel_4");

    AutObj read;
    // The address keeps its low 16 bits: 70000 - 65536 = 4464. The capital M makes the mode
    // unknown, while "midi_ctrl" below is recognised.
    ReadXml(read, 0, -1, Pairs({{"parTag", "rv_send"}, {"adress", "70000"}, {"adressMode", "Midi_ctrl"}}));
    EXPECT_EQ(read.parTag, 83);
    EXPECT_EQ(read.adress, 70000 & 0xffff);
    EXPECT_EQ(read.adressMode, AutObjAddressUnknown);
    ReadXml(read, 0, -1, Pairs({{"parTag", "ch_return"}, {"adressMode", "midi_ctrl"}, {"rangeTo", "nan"}}));
    EXPECT_EQ(read.parTag, 91);
    EXPECT_EQ(read.adressMode, AutObjAddressMidiController);
    EXPECT_EQ(read.rangeTo, 1.0f);
    // The same object is read into again, so the 0 shows that an unknown name replaces the earlier
    // tag 91 instead of leaving it.
    ReadXml(read, 0, -1, Pairs({{"parTag", "nothing"}}));
    EXPECT_EQ(read.parTag, 0);

    // An object whose tag has no name is not written: it would read back
    // bound to another parameter.
    AutObjArray list;
    ASSERT_EQ(list.SetCount(2), 0);
    list.GetElement(0)->parTag = 17;
    list.GetElement(1)->parTag = 0;
    EXPECT_EQ(WrittenText([&](File& file) { WriteXmlAutomation(file, 0, list); }), "<Automation/>\n");
    // Now one of the two objects has a named tag. The eight lines below are those of a single
    // object, so the one with tag 17 is still left out.
    list.GetElement(1)->parTag = 138;
    std::string written = WrittenText([&](File& file) { WriteXmlAutomation(file, 0, list); });
    EXPECT_EQ(ParameterLines(written).size(), 8u);
    EXPECT_EQ(ValueOf(written, "parTag"), "volume");
}

} // namespace
