// The list's header titles and cells drawn over panels of solid colour:
// each panel fills its own cell, so the gaps between the columns, the room
// right of the columns and below the rows keep what lay under the list,
// and every title stays readable over its own panel.
#include "tests/vgx/Controls/ListBench.h"

#include <gtest/gtest.h>

namespace ListCellPanelsTesting {

constexpr uint32_t HeaderColour = 0xFF204060;
constexpr uint32_t CellColour = 0xFF406080;

} // namespace ListCellPanelsTesting

class ListCellPanels : public ListTesting::ListBench {};

TEST_F(ListCellPanels, EachPanelFillsItsOwnCell)
{
    using FieldTesting::Glyph;
    using FieldTesting::Paper;
    using ListTesting::RowHeight;
    using namespace ListCellPanelsTesting;
    OV::VGX::ListControl* list = MakeList(ListTesting::Widths, 2);
    list->SetHeaderPanelMode(OV::VGX::PanelColour);
    list->SetHeaderPanelColor(HeaderColour);
    list->rowItem.SetMode(OV::VGX::PanelColour);
    list->rowItem.SetColor(CellColour);
    OV::UIA::Image image;
    DrawOn(image, *list);
    struct Probe {
        const char* what;
        int32_t x, y;
        uint32_t pixel;
    };
    const Probe probes[] = {
        {"title of column 0", 1, 1, Glyph('T')},
        {"title of column 3", 37, 1, Glyph('T')},
        {"column 0's title panel after its text", 28, 6, HeaderColour},
        {"column 3's title panel after its text", 70, 6, HeaderColour},
        {"the gap after column 0 in the header", 31, 6, Paper},
        {"right of the titles", 100, 6, Paper},
        {"row 0, column 0", 2, RowHeight + 2, Glyph('A')},
        {"row 1, column 3", 37, 2 * RowHeight + 2, Glyph('D')},
        {"column 0's cell panel after its text", 28, RowHeight + 5, CellColour},
        {"the gap after column 0 in row 0", 31, RowHeight + 5, Paper},
        {"right of the cells", 100, RowHeight + 5, Paper},
        {"the row gap", 10, 2 * RowHeight - 1, Paper},
        {"below the rows", 10, 3 * RowHeight + 5, Paper},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(image.PixelAt(probe.x, probe.y), probe.pixel) << probe.what;
}
