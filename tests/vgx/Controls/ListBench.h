#pragma once
// What the list tests share: the field bench's form, window manager and
// 6 x 10 glyph font, a list over the whole form without border or
// background whose rows are 14 pixels (the font, its insets of 1 and the
// row gap of 2) under a header row of the same height, and a listener that
// logs the list's messages and may act on them.

#include "tests/vgx/Controls/FieldBench.h"
#include "vgx/src/Lists/ListControl.h"

#include <functional>
#include <string>
#include <vector>

namespace ListTesting {

using OV::VGX::ListControl;

constexpr int32_t RowHeight = 14;
// The widths of columns 0 to 3 most tests use: 30, absent, 0 and 40; with
// the gap of 3 the cells lie at x 0-30, (33), 36-76.
const std::vector<int32_t> Widths = {30, -1, 0, 40};

// Two icon strips: the first of three 8 x 16 frames, every pixel telling
// its frame; the second one 5 x 9 frame.
constexpr uint32_t IconOne = 710, IconTwo = 711;
constexpr uint32_t IconOnePixel = 0xFF110000, IconTwoPixel = 0xFF002200;
inline uint32_t IconOneAt(int32_t, int32_t y) { return IconOnePixel | uint32_t(y / 16); }
inline uint32_t IconTwoAt(int32_t, int32_t) { return IconTwoPixel; }

// "message row,column" with "h" on the header, "i" on the icons and
// "@code" for a message an event caused.
class ListLog : public OV::VGX::ControlListener {
public:
    bool OnControlMessage(int32_t, int32_t message, void* record) override
    {
        if (message < OV::VGX::ListMessageMouseButton || message > OV::VGX::ListMessageSorted)
            return false;
        const auto& notice = *static_cast<const OV::VGX::ListNotification*>(record);
        std::string entry = std::to_string(message) + " " + std::to_string(notice.row) + "," +
                            std::to_string(notice.column) + (notice.onHeader ? "h" : "") +
                            (notice.onIcon ? "i" : "");
        if (notice.code != 0)
            entry += "@" + std::to_string(notice.code);
        log.push_back(entry);
        if (action)
            action(message, notice);
        return message == OV::VGX::ListMessageDragOver && takeDrops;
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    // Only the messages of one number.
    std::vector<std::string> Take(int32_t message)
    {
        std::vector<std::string> kept;
        for (const std::string& entry : Take())
            if (entry.compare(0, 6, std::to_string(message)) == 0)
                kept.push_back(entry);
        return kept;
    }

    std::vector<std::string> log;
    std::function<void(int32_t, const OV::VGX::ListNotification&)> action;
    bool takeDrops = false;
};

class ListBench : public FieldTesting::Bench {
protected:
    // A hidden editor leaves its area to repaint in the form's region, whose
    // nodes must go before the region pool does.
    void TearDown() override
    {
        form.ClearDirty();
        Bench::TearDown();
    }
    void DefineIcons()
    {
        LookTesting::PictureMaking one = LookTesting::Drawn(8, 16 * 3, IconOneAt);
        one.frames = 3;
        resources.Pictures().Define(IconOne, one);
        resources.Pictures().Define(IconTwo, LookTesting::Drawn(5, 9, IconTwoAt));
    }
    // A list at (0, 0) over the form with the column widths and rows of
    // texts "<column letter><row>" ("A0", "D3"), fonts for header and rows.
    // The list may come made, with what it needs before it is attached.
    ListControl* MakeList(const std::vector<int32_t>& widths, int32_t rowCount, int32_t mode = 1,
                          ListControl* list = new ListControl)
    {
        list->SetRect({0, 0, 200, 120});
        list->SetId(5);
        list->border = 0;
        list->highlightColour = 0;
        list->selectionMode = mode;
        for (size_t c = 0; c < widths.size(); ++c) {
            list->columns[c].width = widths[c];
            list->columns[c].title = std::string("T") + char('a' + c);
        }
        list->SetHeaderFont(FieldTesting::FontId);
        list->SetRowFont(FieldTesting::FontId);
        list->AddListener(&heard);
        form.AddControl(list);
        for (int32_t r = 0; r < rowCount; ++r) {
            list->AddRow();
            for (size_t c = 0; c < widths.size(); ++c)
                list->SetCellText(r, int32_t(c), (std::string(1, char('A' + c)) + std::to_string(r)).c_str(),
                                  nullptr);
        }
        // As the first paint would: the bars the rows need.
        list->Layout();
        return list;
    }
    // A point inside row r (header shown) at x.
    static int32_t RowY(int32_t row) { return RowHeight + row * RowHeight + 5; }
    void ClickRow(int32_t row, uint32_t modifiers = 0, int32_t x = 10)
    {
        Button(x, RowY(row), 1, 1, modifiers);
        Button(x, RowY(row), 2, 1, modifiers);
    }
    static std::string Selected(const ListControl& list)
    {
        std::string rows;
        for (int32_t r = 0; r < list.GetRowCount(); ++r)
            if (list.GetRow(r)->selected)
                rows += std::to_string(r);
        return rows;
    }
    static std::string Column(const ListControl& list, int32_t column)
    {
        std::string texts;
        for (int32_t r = 0; r < list.GetRowCount(); ++r)
            texts += (r > 0 ? " " : "") + list.GetRow(r)->texts[column];
        return texts;
    }

    ListLog heard;
};

} // namespace ListTesting
