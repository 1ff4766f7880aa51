// The form compiler of the resource tools and the readers of the widget
// library are two readings of the same tables: every control part and look
// item the compiler writes reads back through the controls and items, and
// writes back through them to the same bytes.
#include "gp/src/Screen/RectNodePool.h"
#include "tests/support/Commands.h"
#include "tests/vgx/RecordBytes.h"
#include "vgx/src/Detail/TextPanelItem.h"
#include "vgx/src/Framework/Control.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

// The order of the items is part of the record's layout: the test has to read and write look, back
// and caption in this sequence after each control's own fields.
const char* const FaceSchema = R"(
type Face
    look textpanel
    back panel
    caption text
)";

// The first control sets nearly every field, and the other two leave most at their defaults, so
// both kinds pass through the readers. The text is a raw string, so each \n in it reaches the form
// compiler as a backslash and a letter, and the compiler has to turn it into a line break.
const char* const FaceForm = R"(
form 77
size 320 200
resizable 100 50
background bordered 664

control 1 Face
    rect 10 20 110 40
    layer 9
    anchor 0x23
    transparent 0
    look.mode bordered
    look.picture 580
    look.font 26
    look.halign 2
    look.valign 1
    look.text "Gain é\n€ dB"
    look.insets 6 0 -1 2
    back.mode colour
    back.colour 0x80FF0000
    caption.font 15
    caption.text "one\ntwo\n"

control 2 Face class Knob
    rect -5 -5 -10 -10

control 3 Face
    back.mode picture
    back.picture 472
    caption.halign 7
)";

std::string Hex(const std::string& bytes)
{
    // The bytes are taken as unsigned char. A plain char may be negative for values such as 0xE9,
    // and the shift would then give an index before the start of the digits.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& text)
{
    std::string out;
    // Stopping at the last full pair drops a single character left over at the end, such as the
    // line break that Python's print adds after the hex digits.
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += char(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// The compiled form of the test's schema and form, from the tools' own
// compiler.
std::string CompiledForm()
{
    // The process id in the name keeps test processes that run side by side from deleting each
    // other's folder.
    std::string folder = std::string(VANTREL_TEST_BINARY_DIR) + "/compiled_controls." + std::to_string(getpid());
    RunCommand("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
    WriteBytes(folder + "/face.schema", FaceSchema);
    WriteBytes(folder + "/face.form", FaceForm);
    // The compiler is given exactly the picture and font ids the form uses. The record is looked
    // up by the form's number, 77, and printed as hex because raw bytes would not pass reliably
    // through text output.
    std::string hex = RunPython("import sys\nsys.dont_write_bytecode = True\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                "/tools/resources')\nimport forms\n"
                                "built = forms.compile_folder('" +
                                folder +
                                "', {'pictures': {580, 664, 472}, 'fonts': {15, 26}})\n"
                                "print(built[77].hex())\n");
    RunCommand("rm -rf '" + folder + "'");
    return Unhex(hex);
}

struct Face {
    OV::VGX::Control control;
    OV::VGX::TextPanelItem look;
    OV::VGX::PanelItem back;
    OV::VGX::TextItem caption;
};

} // namespace

class CompiledControlRecords : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(OV::GP::InitRegions(), 1); }
    void TearDown() override { OV::GP::ExitRegions(); }
};

TEST_F(CompiledControlRecords, ReadThroughTheControlsAndItemsAndWriteBackToTheSameBytes)
{
    const std::string form = CompiledForm();
    Face faces[3];
    OV::VGX::PanelItem background;
    uint32_t head[3] = {}, minimum[2] = {}, count = 0;
    uint8_t resizable = 0;
    struct Child {
        uint32_t version = 0;
        int32_t id = 0;
        std::string typeName, className;
    } children[3];

    // The form record's own fields around the controls, read here as the
    // form reader will read them.
    auto outcome = RecordTesting::ReadFrom(form, [&](OV::GP::BinaryReader& reader) {
        head[0] = reader.ReadUInt32();
        if (!background.Read(reader))
            return false;
        head[1] = reader.ReadUInt32();
        head[2] = reader.ReadUInt32();
        resizable = reader.ReadUInt8();
        minimum[0] = reader.ReadUInt32();
        minimum[1] = reader.ReadUInt32();
        count = reader.ReadUInt32();
        // The arrays hold three entries, so another count must end the reading before the loop
        // indexes them.
        if (count != 3)
            return false;
        for (int i = 0; i < 3; ++i) {
            children[i].version = reader.ReadUInt32();
            children[i].id = reader.ReadInt32();
            children[i].typeName = reader.ReadString();
            children[i].className = reader.ReadString();
            // The sequence follows the schema. Reading stops at the first part that fails, as what
            // follows it would be read from the wrong place.
            if (!faces[i].control.Read(reader) || !faces[i].look.Read(reader) || !faces[i].back.Read(reader) ||
                !faces[i].caption.Read(reader))
                return false;
        }
        return true;
    });
    ASSERT_TRUE(outcome.result);
    // The readers must use up the record to its last byte; one that stopped short would otherwise
    // go unnoticed.
    EXPECT_EQ(outcome.position, int64_t(form.size()));

    // What the readers made of it. The compiler stores the controls as the
    // form keeps them, by layer: the layer-9 control comes last.
    EXPECT_EQ(children[0].id, 2);
    EXPECT_EQ(children[1].id, 3);
    EXPECT_EQ(children[2].id, 1);
    EXPECT_EQ(background.GetMode(), uint32_t(OV::VGX::PanelBorderedPicture));
    EXPECT_EQ(background.GetPictureId(), 664);
    const Face& first = faces[2];
    EXPECT_EQ(first.control.GetRect(), (OV::UIA::Rect{10, 20, 110, 40}));
    EXPECT_EQ(first.control.GetLayer(), 9u) << "stored as read";
    EXPECT_EQ(first.control.anchor, 0x23u);
    EXPECT_FALSE(first.control.transparent);
    EXPECT_EQ(first.look.GetText(), "Gain \xE9\n\x80 dB") << "Windows-1252";
    EXPECT_EQ(first.look.GetLineCount(), 2);
    EXPECT_EQ(first.look.GetHorizontalAlignment(), 2u);
    EXPECT_EQ(first.look.GetFontId(), 26);
    EXPECT_EQ(first.look.GetPictureId(), 580);
    EXPECT_EQ(first.look.GetTopInset(), -1);
    EXPECT_EQ(first.back.GetColor(), 0x80FF0000u);
    // The closing line break of "one\ntwo\n" opens a third, empty line.
    EXPECT_EQ(first.caption.GetLineCount(), 3);
    EXPECT_EQ(children[0].className, "Knob");
    // A rectangle whose right and bottom lie before its left and top is kept as written; putting
    // it in order would change the bytes written back.
    EXPECT_EQ(faces[0].control.GetRect(), (OV::UIA::Rect{-5, -5, -10, -10}));
    // The form gives no insets for this control, so the 1 is the default that the compiler stored.
    EXPECT_EQ(faces[0].look.GetLeftInset(), 1);
    EXPECT_EQ(faces[1].caption.GetHorizontalAlignment(), 7u);

    // Written back through the same objects: the compiler's bytes.
    std::string written = RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) {
        writer.WriteUInt32(head[0]);
        background.Write(writer);
        writer.WriteUInt32(head[1]);
        writer.WriteUInt32(head[2]);
        writer.WriteUInt8(resizable);
        writer.WriteUInt32(minimum[0]);
        writer.WriteUInt32(minimum[1]);
        writer.WriteUInt32(count);
        for (int i = 0; i < 3; ++i) {
            writer.WriteUInt32(children[i].version);
            // The cast keeps the bit pattern, so a negative id would be written as the same four
            // bytes it was read from.
            writer.WriteUInt32(uint32_t(children[i].id));
            writer.WriteString(children[i].typeName);
            writer.WriteString(children[i].className);
            if (!faces[i].control.Write(writer) || !faces[i].look.Write(writer) || !faces[i].back.Write(writer) ||
                !faces[i].caption.Write(writer))
                return false;
        }
        return true;
    });
    // Both sides are compared as hex so that a failure prints readable digits and not raw bytes.
    EXPECT_EQ(Hex(written), Hex(form));
}
