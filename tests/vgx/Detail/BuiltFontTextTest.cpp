// Text panels drawn with the module's own built fonts: each line lands
// where the font itself draws it, over the panel's colour, for fonts of
// several faces and sizes, plain and highlighted.
#include "tests/support/Commands.h"
#include "tests/vgx/ModuleResources.h"
#include "vgx/src/Detail/TextPanelItem.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using OV::UIA::Image;
using OV::UIA::Rect;

namespace {

const std::string BuiltRecords = VANTREL_RESOURCE_RECORDS;

void PublishBuiltRecords(const char* type)
{
    // A file's name is its record id, so each name in the folder must start with a number;
    // std::stoi throws on anything else.
    for (const auto& file : std::filesystem::directory_iterator(BuiltRecords + "/" + type))
        SetModuleResource(type, std::stoi(file.path().filename().string()), ReadBytes(file.path().string()));
}

} // namespace

TEST(BuiltFontText, TextPanelsPlaceTheirLinesWhereTheFontDrawsThem)
{
    ClearModuleResources();
    for (const char* type : {"PM", "PICTURE", "FM", "FNT", "TTFd"})
        PublishBuiltRecords(type);
    OV::VGX::ResourceContainer resources;
    ASSERT_TRUE(resources.Open(1, 1));
    constexpr uint32_t Panel = 0xFF203040;
    // The panel is 180 by 50 pixels inside an image of 200 by 60, which leaves a margin on all
    // four sides where stray drawing would show.
    const Rect rect{7, 5, 187, 55};
    // Font 3: small captions; 7: dialog text; 16: a font with its own
    // highlight strip; 22: bold titles.
    for (int32_t fontId : {3, 7, 16, 22}) {
        for (bool highlight : {false, true}) {
            SCOPED_TRACE(std::to_string(fontId) + (highlight ? " highlighted" : ""));
            OV::VGX::TextPanelItem item;
            item.SetMode(OV::VGX::PanelColour);
            item.SetColor(Panel);
            // The text includes bytes above 0x7F. A hex escape runs until the first character that
            // is no hex digit, so \xE9t is the byte E9 followed by a plain t.
            item.SetText("Velocity \x80 \xE9t\xE9\nLine two");
            item.SetHorizontalAlignment(OV::VGX::AlignCentre);
            item.SetVerticalAlignment(OV::VGX::AlignEnd);
            // Only the left and bottom insets are changed; right and top keep their default of 1.
            // That gives 7 + 3 = 10, 187 - 1 = 186, 5 + 1 = 6 and 55 - 4 = 51, a box of 176 by 45.
            item.SetLeftInset(3);
            item.SetBottomInset(4);
            // Without a library this records only the id; the font itself arrives with
            // AcquireResources below.
            item.SetFont(fontId, nullptr, 0);
            ASSERT_TRUE(item.AcquireResources(resources.GetPictureLibrary(), resources.GetFontLibrary(), 0));
            OV::VGX::Font* font = item.GetFont();
            ASSERT_NE(font, nullptr);
            ASSERT_GT(font->GetHeight(), 0);

            Image drawn, expected;
            ASSERT_TRUE(drawn.Resize(200, 60, true));
            ASSERT_TRUE(expected.Resize(200, 60, true));
            drawn.FillRect(0, 0, 200, 60, 0xFFFFFFFF);
            expected.FillRect(0, 0, 200, 60, 0xFFFFFFFF);
            item.Draw(drawn, rect, 0, rect, nullptr, highlight);

            // The inner box: 10 .. 186 by 6 .. 51; two lines at its bottom.
            expected.FillRect(7, 5, 180, 50, Panel);
            int32_t height = font->GetHeight();
            // Two lines end at the box's bottom: with a font 10 high the first would start at 45 -
            // 20 = 25 and the second at 35.
            int32_t y = 45 - 2 * height;
            for (const char* line : {"Velocity \x80 \xE9t\xE9", "Line two"}) {
                int32_t x = (176 - font->GetTextWidth(line, -1)) / 2;
                if (highlight)
                    font->DrawHighlightedText(expected, 10 + x, 6 + y, 176 - x, 45 - y, line);
                else
                    font->DrawText(expected, 10 + x, 6 + y, 176 - x, 45 - y, line);
                y += height;
            }
            int differences = 0, ink = 0;
            for (int32_t py = 0; py < 60; ++py)
                for (int32_t px = 0; px < 200; ++px) {
                    differences += drawn.PixelAt(px, py) != expected.PixelAt(px, py);
                    // Counts pixels that are neither panel nor paper. Two images without any text
                    // would also show no differences, so this count proves that glyphs were drawn.
                    ink += drawn.PixelAt(px, py) != Panel && drawn.PixelAt(px, py) != 0xFFFFFFFF;
                }
            EXPECT_EQ(differences, 0);
            EXPECT_GT(ink, 50) << "the text shows";
            // Outside the panel nothing changed; its corners are the colour.
            EXPECT_EQ(drawn.PixelAt(6, 5), 0xFFFFFFFFu);
            // Right and bottom edges are exclusive: column 187 is the first outside the panel,
            // while column 186 and row 54 are the last inside.
            EXPECT_EQ(drawn.PixelAt(187, 54), 0xFFFFFFFFu);
            EXPECT_EQ(drawn.PixelAt(7, 5), Panel);
            EXPECT_EQ(drawn.PixelAt(186, 54), Panel);
            // Gives the picture and font back in each round, before the container that owns the
            // libraries is closed.
            item.ReleaseResources(resources.GetPictureLibrary(), resources.GetFontLibrary());
        }
    }
    resources.Close();
    ClearModuleResources();
}
