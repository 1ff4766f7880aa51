// The form record read into a form and written back: every version, both
// child layouts, controls made by class name or type name, and records cut
// short, counting more than they hold, or of unknown versions.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>

using OV::UIA::Rect;
using OV::UIA::Size;
using OV::VGX::Control;
using OV::VGX::Form;
using RecordTesting::Bytes;

namespace FormTesting {

// Controls without data of their own, told apart by the name they were
// made under.
struct Bare : Control {
    // The name is passed by the factory that ran, not read from the record, so a test can tell
    // which registry entry made the control.
    explicit Bare(const char* maker) : maker(maker) {}
    // Set apart from typeName and className, which come from the record: a child stored as
    // "Generic" with class "ComboKnob" has maker "ComboKnob" and typeName "Generic". Controls that
    // a test makes itself carry "code" here.
    std::string maker;
};

// Five values of four bytes, 20 bytes in all. The test that patches the child count counts on this
// length for its offset.
inline std::string Panel(uint32_t mode, uint32_t colour, int32_t picture)
{
    return Bytes().U32(1).U32(mode).U32(colour).U32(1).I32(picture).data;
}

// The control part, version 6.
inline std::string Part(Rect rect, uint8_t transparent, uint32_t anchor, uint32_t layer)
{
    // The anchor and layer follow a single byte, so they do not lie on a four-byte boundary; the
    // whole part is 4 + 16 + 1 + 4 + 4 = 29 bytes.
    return Bytes()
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

// The type name is stored before the class name, although reading tries the class name first. The
// part is appended raw, with no length before it, so a reader finds the next child only by reading
// this one in full.
inline std::string Child(int32_t id, const std::string& type, const std::string& className, const std::string& part)
{
    return Bytes().U32(1).I32(id).Text(type).Text(className).Raw(part).data;
}

} // namespace FormTesting

using FormTesting::Bare;
using FormTesting::Child;
using FormTesting::Panel;
using FormTesting::Part;

// Each test starts with just the three registrations made in SetUp that it relies on; the names
// "Missing", "Generic" and "TreeControlEx" have to stay unregistered, or the tests for unknown
// names lose their meaning.
class FormRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no form is built without the regions set
        // up.
        ASSERT_EQ(OV::GP::InitRegions(), 1);
        // Comes before the registrations below, so that they are made after the shutdown and not
        // undone by it.
        Shutdown_VGX();
        // Each factory hands its own key to the control. Any type added here must also make a
        // Bare, because At casts without checking.
        OV::VGX::RegisterControlType("Bare", []() -> Control* { return new Bare("Bare"); });
        OV::VGX::RegisterControlType("switch.dll", []() -> Control* { return new Bare("switch.dll"); });
        OV::VGX::RegisterControlType("ComboKnob", []() -> Control* { return new Bare("ComboKnob"); });
    }
    void TearDown() override
    {
        // The forms are locals of the test bodies and already destroyed at this point; the steps
        // of SetUp are then undone in reverse order.
        Shutdown_VGX();
        OV::GP::ExitRegions();
    }
    // Neither the cast nor the index is checked: callers first assert the number of controls, and
    // every registered factory returns a Bare. The reference lasts only as long as the form keeps
    // the control.
    static const Bare& At(const Form& form, size_t index) { return static_cast<const Bare&>(*form.GetControls()[index]); }
};

// Each record ends with a child count of 0, so the cases differ only in the fields ahead of the
// children. What a version does not store must come out as the form's default.
TEST_F(FormRecord, EveryVersionReadsItsOwnFields)
{
    struct Case {
        const char* name;
        std::string record;
        uint32_t mode;
        int32_t picture;
        uint32_t colour;
        Size size;
        bool resizable;
        Size minimum;
    };
    const std::string colour = Panel(1, 0xFF102030, 0);
    // Version 1 stores only the picture id 12, so mode 2, the colour and 300 × 200 are supplied
    // while reading. In version 5 the byte after the size decides whether a minimum follows: 0
    // goes straight to the child count, while 2 counts as true and is followed by 200 and 100. The
    // last case keeps the bits of the size: 0xFFFFFFF6 reads as -10 and 0x80000000 as INT32_MIN.
    for (const Case& k : std::vector<Case>{
             {"1: a picture id", Bytes().U32(1).I32(12).U32(0).data, 2, 12, 0xFFB0B0B0, {300, 200}, false, {}},
             {"2: a panel", Bytes().U32(2).Raw(colour).U32(0).data, 1, 0, 0xFF102030, {300, 200}, false, {}},
             {"3: and a size", Bytes().U32(3).Raw(colour).U32(640).U32(480).U32(0).data, 1, 0, 0xFF102030,
              {640, 480}, false, {}},
             {"4: no resizable byte", Bytes().U32(4).Raw(colour).U32(640).U32(480).U32(0).data, 1, 0, 0xFF102030,
              {640, 480}, false, {}},
             {"5: not resizable, no minimum", Bytes().U32(5).Raw(colour).U32(640).U32(480).U8(0).U32(0).data, 1, 0,
              0xFF102030, {640, 480}, false, {}},
             {"5: resizable with a minimum",
              Bytes().U32(5).Raw(colour).U32(640).U32(480).U8(2).U32(200).U32(100).U32(0).data, 1, 0, 0xFF102030,
              {640, 480}, true, {200, 100}},
             {"sizes held as stored", Bytes().U32(3).Raw(colour).U32(0xFFFFFFF6).U32(0x80000000).U32(0).data, 1, 0,
              0xFF102030, {-10, INT32_MIN}, false, {}},
         }) {
        SCOPED_TRACE(k.name);
        Form form;
        auto outcome = RecordTesting::ReadFrom(k.record, [&](OV::GP::BinaryReader& reader) { return form.Read(reader); });
        EXPECT_TRUE(outcome.result);
        // Ending exactly at the end shows that the version took neither too few fields nor too
        // many; a field skipped by mistake could otherwise pass unnoticed among zeros.
        EXPECT_EQ(outcome.position, int64_t(k.record.size()));
        EXPECT_EQ(form.GetBackground().GetMode(), k.mode);
        EXPECT_EQ(form.GetBackground().GetPictureId(), k.picture);
        EXPECT_EQ(form.GetBackground().GetColor(), k.colour);
        EXPECT_EQ(form.GetSize(), k.size) << "the size is kept until Realize fits it";
        EXPECT_EQ(form.IsResizable(), k.resizable);
        EXPECT_EQ(form.GetMinimumSize(), k.minimum);
        // Only the resizable case promises a default size, and there it equals the stored size.
        if (k.resizable) {
            EXPECT_EQ(form.GetDefaultSize(), k.size);
        }
    }
}

TEST_F(FormRecord, ChildrenAreMadeByTheirNamesInBothLayouts)
{
    // Old layout: the rectangle in the child header; record versions below
    // 4 name the control by a file path, of which the file name counts.
    const std::string old = Bytes()
                                .U32(3)
                                .Raw(Panel(1, 0xFF000000, 0))
                                .U32(100)
                                .U32(50)
                                .U32(3)
                                .I32(7)
                                .I32(1)
                                .I32(2)
                                .I32(30)
                                .I32(40)
                                .U32(3)
                                .Short("C:\\Program Files\\Orvale\\Controls\\switch.dll")
                                .U32(9)
                                .U32(2)
                                .U32(9)
                                .I32(8)
                                .I32(5)
                                .I32(6)
                                .I32(7)
                                .I32(8)
                                .U32(5)
                                .Short("Bare")
                                .U32(0)
                                .U32(0)
                                .U32(0x12)
                                // A version-4 record names its type as it stands.
                                .I32(9)
                                .I32(0)
                                .I32(0)
                                .I32(1)
                                .I32(1)
                                .U32(4)
                                .Short("D:\\switch.dll")
                                .U32(0)
                                .U32(0)
                                .data;
    Form form;
    auto outcome = RecordTesting::ReadFrom(old, [&](OV::GP::BinaryReader& reader) { return form.Read(reader); });
    // The type "D:\switch.dll" comes from a version 4 record, so it is looked up with its path and
    // matches no entry. The failure does not undo the two children read before it.
    EXPECT_FALSE(outcome.result) << "the third child names no registered type";
    ASSERT_EQ(form.GetControls().size(), 2u);
    const Bare& fromPath = At(form, 0);
    EXPECT_EQ(fromPath.maker, "switch.dll");
    // The path is cut to the file name before it is kept, so the control remembers "switch.dll"
    // and not the whole path.
    EXPECT_EQ(fromPath.typeName, "switch.dll");
    EXPECT_EQ(fromPath.GetId(), 7);
    EXPECT_EQ(fromPath.GetRect(), (Rect{1, 2, 30, 40}));
    EXPECT_TRUE(fromPath.transparent);
    // None of the values 9, 2 and 9 in the version 3 record may land in the anchor, which stays at
    // 0.
    EXPECT_EQ(fromPath.anchor, 0u);
    const Bare& five = At(form, 1);
    EXPECT_EQ(five.GetId(), 8);
    EXPECT_FALSE(five.transparent);
    // The version 5 record does carry an anchor, as its last value.
    EXPECT_EQ(five.anchor, 0x12u);
    EXPECT_EQ(five.GetRect(), (Rect{5, 6, 7, 8}));

    // New layout: the class name first, the type name when the class is
    // not registered; the program's own controls come as "Generic", which
    // no entry carries.
    const std::string part = Part({0, 0, 10, 10}, 1, 0, 3);
    // The four children cover the choices in turn: both names registered, where the class wins;
    // only the type registered; only the class registered; and neither, which ends the reading.
    std::string fresh = Bytes()
                            .U32(5)
                            .Raw(Panel(1, 0xFF000000, 0))
                            .U32(100)
                            .U32(50)
                            .U8(0)
                            .U32(4)
                            .Raw(Child(1, "Bare", "ComboKnob", part))
                            .Raw(Child(2, "Bare", "Missing", part))
                            .Raw(Child(3, "Generic", "ComboKnob", part))
                            .Raw(Child(4, "Generic", "TreeControlEx", part))
                            .data;
    Form second;
    outcome = RecordTesting::ReadFrom(fresh, [&](OV::GP::BinaryReader& reader) { return second.Read(reader); });
    EXPECT_FALSE(outcome.result);
    // Fatal on a mismatch, because the loop below indexes three controls without a check.
    ASSERT_EQ(second.GetControls().size(), 3u) << "reading stops at the unknown class";
    struct Expected {
        const char *maker, *typeName, *className;
    };
    const Expected expected[] = {
        {"ComboKnob", "Bare", "ComboKnob"}, {"Bare", "Bare", "Missing"}, {"ComboKnob", "Generic", "ComboKnob"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(At(second, i).maker, expected[i].maker);
        EXPECT_EQ(At(second, i).typeName, expected[i].typeName) << "the record keeps the type it was stored with";
        EXPECT_EQ(At(second, i).className, expected[i].className);
    }
}

// A failed read reports false but leaves the children that were complete in the form. The test
// cuts the record at each byte, so every field gets to be the one that is missing.
TEST_F(FormRecord, RecordsCutShortOrCountingTooMuchKeepWhatWasRead)
{
    const std::string part = Part({0, 0, 10, 10}, 1, 0, 3);
    const std::string whole = Bytes()
                                  .U32(5)
                                  .Raw(Panel(2, 0xFF000000, 44))
                                  .U32(100)
                                  .U32(50)
                                  .U8(1)
                                  .U32(10)
                                  .U32(10)
                                  .U32(3)
                                  .Raw(Child(1, "Bare", "", part))
                                  .Raw(Child(2, "Bare", "ComboKnob", part))
                                  .Raw(Child(3, "switch.dll", "", part))
                                  .data;
    // Carries the number of controls from one cut to the next: a record longer by one byte must
    // never give fewer.
    size_t previous = 0;
    // Stops short of the full length, so each of these records is incomplete and has to fail.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        Form form;
        auto outcome = RecordTesting::ReadFrom(whole.substr(0, cut),
                                               [&](OV::GP::BinaryReader& reader) { return form.Read(reader); });
        EXPECT_FALSE(outcome.result);
        // A read that fails must not leave the position beyond the bytes that exist.
        EXPECT_LE(outcome.position, int64_t(cut));
        EXPECT_GE(form.GetControls().size(), previous) << "what was read stays";
        previous = form.GetControls().size();
    }
    // The longest cut lacks just the last byte of the third child, so that child is dropped and
    // two remain.
    EXPECT_EQ(previous, 2u);

    // Counts far beyond what the record holds end at the first child that
    // is not there.
    for (uint32_t count : {4u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::string bigger = whole;
        // The count lies behind the version (4), the panel (20), the size (8), the resizable byte
        // (1) and the minimum (8), at offset 41. Any change to the fields ahead of it in the
        // record has to be repeated in this sum, or another field is overwritten.
        bigger.replace(4 + 20 + 8 + 1 + 8, 4, Bytes().U32(count).data);
        Form form;
        auto outcome =
            RecordTesting::ReadFrom(bigger, [&](OV::GP::BinaryReader& reader) { return form.Read(reader); });
        EXPECT_FALSE(outcome.result);
        // All three stored children are read before the missing fourth ends the loop. A count of
        // 0xFFFFFFFF taken as signed would be -1 and might read none.
        EXPECT_EQ(form.GetControls().size(), 3u);
    }

    // The old layout steps back to the start of each control's record.
    const std::string old = Bytes()
                                .U32(2)
                                .Raw(Panel(1, 0xFF000000, 0))
                                .U32(2)
                                .I32(7)
                                .I32(1)
                                .I32(2)
                                .I32(30)
                                .I32(40)
                                .U32(3)
                                .Short("C:\\Controls\\switch.dll")
                                .U32(9)
                                .U32(2)
                                .U32(9)
                                .I32(8)
                                .I32(5)
                                .I32(6)
                                .I32(7)
                                .I32(8)
                                .U32(1)
                                .Short("Bare")
                                .U32(0)
                                .data;
    // Starts again for the old record. Version 2 holds no size, so its child count follows the
    // panel directly.
    previous = 0;
    // Unlike the loop above, this one includes the full length, the only cut that may succeed.
    for (size_t cut = 0; cut <= old.size(); ++cut) {
        SCOPED_TRACE(cut);
        Form form;
        auto outcome =
            RecordTesting::ReadFrom(old.substr(0, cut), [&](OV::GP::BinaryReader& reader) { return form.Read(reader); });
        EXPECT_EQ(outcome.result, cut == old.size());
        // Matters here because of the step back: returning to the start of a control's record and
        // reading on must not carry the position past the cut.
        EXPECT_LE(outcome.position, int64_t(cut));
        EXPECT_GE(form.GetControls().size(), previous);
        previous = form.GetControls().size();
    }
    EXPECT_EQ(previous, 2u);

    // Version 0 was never written: nothing after it is read.
    Form zero;
    auto outcome = RecordTesting::ReadFrom(Bytes().U32(0).U32(0).data,
                                           [&](OV::GP::BinaryReader& reader) { return zero.Read(reader); });
    EXPECT_FALSE(outcome.result);
    // Only the four bytes of the version are consumed; the zero after them stays unread.
    EXPECT_EQ(outcome.position, 4);
}

TEST_F(FormRecord, WritingGivesTheNewestLayoutWithoutNegativeIdsAndReadsBackAlike)
{
    const std::string part = Part({1, 2, 3, 4}, 0, 0x21, 3);
    // The result is compared byte for byte, so the record has to be in the form the writer
    // produces: version 5, with 1 as the resizable byte. The width of -10 and the pair "Generic"
    // and "ComboKnob" must survive unchanged, and the child of id 0 shows that zero does not count
    // as negative.
    const std::string record = Bytes()
                                   .U32(5)
                                   .Raw(Panel(1, 0x80FFFFFF, 0))
                                   .U32(0xFFFFFFF6)
                                   .U32(50)
                                   .U8(1)
                                   .U32(10)
                                   .U32(20)
                                   .U32(2)
                                   .Raw(Child(1, "Bare", "", part))
                                   .Raw(Child(0, "Generic", "ComboKnob", part))
                                   .data;
    Form form;
    ASSERT_TRUE(RecordTesting::ReadFrom(record, [&](OV::GP::BinaryReader& reader) { return form.Read(reader); })
                    .result);
    auto* hidden = new Bare("code");
    hidden->SetId(-1);
    // With a type name set, the id alone is the reason for leaving the control out.
    hidden->typeName = "Bare";
    form.AddControl(hidden);
    bool written = false;
    std::string bytes = RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return form.Write(writer); },
                                                 &written);
    EXPECT_TRUE(written);
    // The form holds three controls but the record counts two, so the count must be that of the
    // children written, not the length of the list.
    EXPECT_EQ(bytes, record) << "the control of id -1 is left out";

    // Read as version 2, written as version 5.
    Form old;
    ASSERT_TRUE(RecordTesting::ReadFrom(Bytes().U32(2).Raw(Panel(1, 0xFF000000, 0)).U32(0).data,
                                        [&](OV::GP::BinaryReader& reader) { return old.Read(reader); })
                    .result);
    // The size of 300 × 200 was not in the version 2 record; it is the form's default, now written
    // out. The resizable byte is 0, so the child count follows it without a minimum.
    EXPECT_EQ(RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return old.Write(writer); }),
              Bytes().U32(5).Raw(Panel(1, 0xFF000000, 0)).U32(300).U32(200).U8(0).U32(0).data);
}

TEST_F(FormRecord, AControlWithoutTypeNameIsLeftOutSoThatTheControlsAfterItReadBack)
{
    // A control made in code has no type name: its record could not make it
    // again, and reading would stop there, losing every child after it.
    const std::string part = Part({1, 2, 3, 4}, 1, 0, 3);
    Form form;
    auto* nameless = new Bare("code");
    // An id that is not negative, so that only the missing type name can keep this control out.
    nameless->SetId(5);
    form.AddControl(nameless);
    auto* named = new Bare("code");
    named->SetId(6);
    named->SetRect({1, 2, 3, 4});
    named->typeName = "Bare";
    form.AddControl(named);
    std::string bytes = RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return form.Write(writer); });
    // Only the rectangle, id and type name were set, so the rest of the part shows the values a
    // new control starts with: transparent, anchor 0 and layer 3. The panel likewise holds the
    // background of an untouched form.
    EXPECT_EQ(bytes, Bytes()
                         .U32(5)
                         .Raw(Panel(1, 0xFFB0B0B0, 0))
                         .U32(300)
                         .U32(200)
                         .U8(0)
                         .U32(1)
                         .Raw(Child(6, "Bare", "", part))
                         .data);
    // The control is made anew through the "Bare" entry, which proves that the written type name
    // is enough to find its factory.
    Form again;
    ASSERT_TRUE(RecordTesting::ReadFrom(bytes, [&](OV::GP::BinaryReader& reader) { return again.Read(reader); })
                    .result);
    // Fatal on a mismatch, since the next line takes the first control unchecked.
    ASSERT_EQ(again.GetControls().size(), 1u);
    EXPECT_EQ(again.GetControls()[0]->GetId(), 6);
}

// Where version 0 only makes the read return false, a version above 5 must not return at all.
TEST_F(FormRecord, NewerVersionsEndTheProcess)
{
    // In this style the child process runs the test again from its beginning, SetUp included,
    // instead of going on from a fork in the middle, so the types are registered there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 6 is the first version beyond the newest, and 0xFFFFFFFF would slip under the limit as -1 if
    // it were compared as signed.
    for (uint32_t version : {6u, 0xFFFFFFFFu}) {
        // The block runs in a child process, so the loop goes on to the next version. The pattern
        // is matched against the child's error output, and its middle part allows line breaks
        // between the place and the message.
        EXPECT_DEATH(
            {
                Form form;
                RecordTesting::ReadFrom(Bytes().U32(version).U32(0).data,
                                        [&](OV::GP::BinaryReader& reader) { return form.Read(reader); });
            },
            "Form_VGX:1877(.|\n)*Invalid Form resource version!");
    }
}
