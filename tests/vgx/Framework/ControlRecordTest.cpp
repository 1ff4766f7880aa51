// The control part of a form resource: every version the reader accepts,
// records cut at every byte, hostile values held as read, newer versions
// fatal, and the version written back byte for byte.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/Framework/Control.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using OV::UIA::Rect;
using OV::VGX::Control;
using RecordTesting::Bytes;
using RecordTesting::ReadFrom;
using RecordTesting::WrittenBy;

class ControlRecord : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OV::GP::InitRegions(), 1); }
    void TearDown() override { OV::GP::ExitRegions(); }
};

namespace {

struct PartCase {
    const char* name;
    std::string bytes;
    Rect rect;
    bool transparent;
    uint32_t anchor, layer;
};

// A control whose fields differ from every value the records hold, so that
// a field left alone shows.
void Preset(Control& control)
{
    control.SetRect({-9, -9, -8, -8});
    control.transparent = true;
    // The layer is not preset, so a record without one shows the 3 a new control has.
    control.anchor = 0x99;
}

// A record is 29 bytes: the version at 0, the rectangle from 4, the transparent byte at 20, the
// anchor at 21 and the layer at 25. The cuts at 15 and 21 below are taken from these offsets.
std::string Version6(Rect rect, uint8_t transparent, uint32_t anchor, uint32_t layer, bool big = false)
{
    return Bytes(big)
        .U32(6)
        .I32(rect.left)
        .I32(rect.top)
        .I32(rect.right)
        .I32(rect.bottom)
        .U8(transparent)
        .U32(anchor)
        .U32(layer)
        .data;
}

const Rect PresetRect{-9, -9, -8, -8};

} // namespace

TEST_F(ControlRecord, EveryVersionReadsItsFieldsAndNothingMore)
{
    const std::string path = "C:\\Plugins\\Widgets\\switch.dll";
    // Versions 1 to 5 carry no rectangle, so the preset one must survive, yet in versions 1 to 4
    // the missing anchor becomes 0 instead of staying at the preset 0x99. Versions 3 to 5 hold the
    // transparent flag in the second number after the string, where 2 counts as true; versions 1
    // and 2 leave transparent true. Version 5 adds the anchor.
    std::vector<PartCase> cases{
        {"version 6", Version6({1, 2, 300, 40}, 0, 0x12, 5), {1, 2, 300, 40}, false, 0x12, 5},
        {"version 6, layer 12 kept", Version6({0, 0, 1, 1}, 1, 0, 12), {0, 0, 1, 1}, true, 0, 12},
        {"version 6, transparent byte 7", Version6({0, 0, 1, 1}, 7, 3, 0), {0, 0, 1, 1}, true, 3, 0},
        {"version 6, reversed and huge, held as read",
         Version6({INT32_MAX, INT32_MAX, INT32_MIN, -5}, 0, 0xFFFFFFFF, 0xFFFFFFFF),
         {INT32_MAX, INT32_MAX, INT32_MIN, -5},
         false,
         0xFFFFFFFF,
         0xFFFFFFFF},
        {"version 1", Bytes().U32(1).Short(path).I32(77).data, PresetRect, true, 0, 3},
        {"version 2", Bytes().U32(2).Short("").I32(77).I32(78).data, PresetRect, true, 0, 3},
        {"version 3, transparent word 2", Bytes().U32(3).Short(path).I32(1).I32(2).I32(3).data, PresetRect, true, 0, 3},
        {"version 3, opaque", Bytes().U32(3).Short(path).I32(1).I32(0).I32(3).data, PresetRect, false, 0, 3},
        {"version 4", Bytes().U32(4).Short("x").I32(1).I32(0).data, PresetRect, false, 0, 3},
        {"version 5", Bytes().U32(5).Short("x").I32(1).I32(0).U32(0x21).data, PresetRect, false, 0x21, 3},
    };
    for (const PartCase& k : cases) {
        SCOPED_TRACE(k.name);
        Control control;
        Preset(control);
        auto outcome = ReadFrom(k.bytes, [&](auto& reader) { return control.Read(reader); });
        EXPECT_TRUE(outcome.result);
        // A position at the very end means that the strings and numbers the control does not keep
        // were read past too; what follows in a form resource would otherwise start at the wrong
        // byte.
        EXPECT_EQ(outcome.position, int64_t(k.bytes.size()));
        EXPECT_EQ(control.GetRect(), k.rect);
        EXPECT_EQ(control.transparent, k.transparent);
        EXPECT_EQ(control.anchor, k.anchor);
        EXPECT_EQ(control.GetLayer(), k.layer);

        // Cut at every byte: false, never past the cut, and what was read
        // before the cut kept.
        for (size_t cut = 0; cut < k.bytes.size(); ++cut) {
            Control partial;
            Preset(partial);
            auto cutOutcome = ReadFrom(k.bytes.substr(0, cut), [&](auto& reader) { return partial.Read(reader); });
            ASSERT_FALSE(cutOutcome.result) << "cut at " << cut;
            EXPECT_LE(cutOutcome.position, int64_t(cut));
        }
    }
    // Version 6 cut after the rectangle and the transparent byte: both
    // taken, anchor and layer not.
    std::string whole = Version6({1, 2, 3, 4}, 0, 0x12, 5);
    Control partial;
    Preset(partial);
    EXPECT_FALSE(ReadFrom(whole.substr(0, 21), [&](auto& reader) { return partial.Read(reader); }).result);
    EXPECT_EQ(partial.GetRect(), (Rect{1, 2, 3, 4}));
    EXPECT_FALSE(partial.transparent);
    EXPECT_EQ(partial.anchor, 0x99u);
    EXPECT_EQ(partial.GetLayer(), 3u);
    // Cut inside the rectangle: nothing of it is applied.
    Control early;
    Preset(early);
    // 15 bytes hold the version, left, top and three bytes of right. Left and top could be read,
    // but the rectangle is applied only when all four edges are there.
    EXPECT_FALSE(ReadFrom(whole.substr(0, 15), [&](auto& reader) { return early.Read(reader); }).result);
    EXPECT_EQ(early.GetRect(), PresetRect);
}

TEST_F(ControlRecord, VersionZeroIsRefusedAndTheOtherByteOrderReadsAlike)
{
    Control control;
    Preset(control);
    // The anchor still at 0x99 shows that version 0 is turned down before the defaults of an old
    // record are put in.
    EXPECT_FALSE(ReadFrom(Bytes().U32(0).Short("x").I32(1).data, [&](auto& reader) {
                     return control.Read(reader);
                 }).result);
    EXPECT_EQ(control.anchor, 0x99u);

    Control big;
    auto outcome = ReadFrom(
        Version6({1, -2, 300, 400}, 0, 0x12, 4, true), [&](auto& reader) { return big.Read(reader); },
        OV::GP::MostSignificantFirst);
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(big.GetRect(), (Rect{1, -2, 300, 400}));
    EXPECT_EQ(big.anchor, 0x12u);
    EXPECT_EQ(big.GetLayer(), 4u);
}

TEST_F(ControlRecord, WritesVersion6BackByteForByte)
{
    // The layer 12 has to pass through unchanged: Read stores it as it is, while SetLayer turns
    // layers above 7 into 6.
    for (const std::string& record :
         {Version6({1, 2, 300, 40}, 0, 0x12, 5), Version6({INT32_MIN, 0, -1, INT32_MAX}, 1, 0xFFFFFFFF, 12)}) {
        Control control;
        ASSERT_TRUE(ReadFrom(record, [&](auto& reader) { return control.Read(reader); }).result);
        bool written = false;
        EXPECT_EQ(WrittenBy([&](auto& writer) { return control.Write(writer); }, &written), record);
        EXPECT_TRUE(written);
        EXPECT_EQ(record.size(), 29u);
    }
    // An old record comes back as version 6 with the defaults it lacked.
    Control old;
    // The version 5 record gives transparent 0 and anchor 0x21; rectangle and layer keep the zeros
    // and the 3 of a new control. The string and the first number are lost, having no place in
    // version 6.
    ASSERT_TRUE(ReadFrom(Bytes().U32(5).Short("x").I32(1).I32(0).U32(0x21).data, [&](auto& reader) {
                    return old.Read(reader);
                }).result);
    EXPECT_EQ(WrittenBy([&](auto& writer) { return old.Write(writer); }), Version6({0, 0, 0, 0}, 0, 0x21, 3));

    // Big-endian writers write big-endian.
    Control big;
    // Only the rectangle is set, so the expected record also spells out a new control's defaults:
    // transparent 1, anchor 0, layer 3.
    big.SetRect({1, 2, 3, 4});
    EXPECT_EQ(WrittenBy([&](auto& writer) { return big.Write(writer); }, nullptr, OV::GP::MostSignificantFirst),
              Version6({1, 2, 3, 4}, 1, 0, 3, true));

    // No stream, or a closed one: false.
    OV::GP::BinaryWriter nowhere;
    EXPECT_FALSE(big.Write(nowhere));
    OV::GP::MemoryStream closed;
    OV::GP::BinaryWriter toClosed(&closed);
    EXPECT_FALSE(big.Write(toClosed));
    OV::GP::BinaryReader fromNowhere;
    EXPECT_FALSE(big.Read(fromNowhere));
}

TEST_F(ControlRecord, NewerVersionsAreFatal)
{
    // 7 is the first version above the known ones, and 0xFFFFFFFF would pass for -1 if the version
    // were compared as signed. EXPECT_EXIT runs each read in a child process, so the loop goes on
    // after the exit.
    for (uint32_t version : {7u, 0xFFFFFFFFu}) {
        Control control;
        // With 40 bytes after the version, more than the 25 that version 6 needs, a short record
        // cannot be the cause of the refusal.
        std::string record = Bytes().U32(version).data + std::string(40, '\0');
        EXPECT_EXIT(ReadFrom(record, [&](auto& reader) { return control.Read(reader); }),
                    ::testing::ExitedWithCode(1), "Invalid Control resource version!");
    }
}
