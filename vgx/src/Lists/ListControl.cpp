/*
 * Stores the list's rows and cells, computes their geometry and scrolling, and ties the list to
 * its form. GetLineStep is the one row height that content size, cell rectangles, the rows area
 * and scrolling build on, so they agree with each other. Attach acquires pictures, panel
 * resources, cursors, the hidden cell editor and a timer, skipping pictures, editor and timer
 * already held; Detach gives back looks, editor and timer before it detaches the base. The form
 * holds the editor, while list and editor point at each other, and whichever goes first clears the
 * other's pointer.
 */
#include "vgx/src/Lists/ListControl.h"

#include "uia/src/windows/StandardCursors.h"
#include "vgx/src/Lists/ListCellEditor.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Form.h"

#include <algorithm>

namespace OV::VGX {

namespace {

// Timer 0 belongs to the bars' page repeat.
constexpr int32_t AutoScrollTimer = 1;
// Setting the top bit sets the editor's id apart from its list's: list 5 gets editor 0x80000005.
constexpr uint32_t EditorIdBit = 0x80000000u;

bool ColumnInRange(int32_t column) { return column >= 0 && column < ListColumnCount; }

// Whether the form holds the control and taking out by its id would take
// out this one: two lists of one id have editors of one id. A control the
// form does not hold is not the form's to delete either: false.
bool IsFirstWithItsId(const Form& form, const Control* control)
{
    for (const Control* held : form.GetControls())
        if (held->GetId() == control->GetId())
            return held == control;
    return false;
}

} // namespace

ListControl::ListControl() { focusable = true; }

ListControl::~ListControl()
{
    // An editor that outlives the list (its form let go of the list first)
    // must not call back into it.
    if (editor_ != nullptr) {
        editor_->RemoveListener(this);
        editor_->list = nullptr;
    }
}

Control* ListControl::Create() { return new ListControl; }

void RegisterListControl() { RegisterControlTypeFromGetter(ListControl::GetTypeName, ListControl::Create); }

TextEditControl* ListControl::GetEditor() const { return editor_; }

int32_t ListControl::AddRow()
{
    // Each row is its own allocation, so a ListRow pointer from GetRow survives growth of the
    // vector; RemoveAllRows ends it.
    rows.push_back(std::make_unique<ListRow>());
    Invalidate(0);
    return int32_t(rows.size()) - 1;
}

void ListControl::RemoveAllRows()
{
    rows.clear();
    anchorRow = -1;
    Invalidate(0);
}

ListRow* ListControl::GetRow(int32_t row) const
{
    return row >= 0 && size_t(row) < rows.size() ? rows[size_t(row)].get() : nullptr;
}

bool ListControl::SetCellText(int32_t row, int32_t column, const char* text, const char* sortKey)
{
    ListRow* target = GetRow(row);
    if (target == nullptr || !ColumnInRange(column))
        return false;
    if (row == editRow && column == editColumn && editor_ != nullptr)
        editor_->SetText(text != nullptr ? text : "");
    target->texts[column] = text != nullptr ? text : "";
    target->sortKeys[column] = sortKey != nullptr ? sortKey : "";
    Invalidate(0);
    return true;
}

bool ListControl::SetRowData(int32_t row, int32_t value)
{
    ListRow* target = GetRow(row);
    if (target == nullptr)
        return false;
    // No redraw is asked for, since the list's drawing does not read this value.
    target->userValue = value;
    return true;
}

bool ListControl::SetRowIcon(int32_t row, int32_t frame)
{
    ListRow* target = GetRow(row);
    if (target == nullptr)
        return false;
    target->icon1Frame = frame;
    return true;
}

void ListControl::GetSelectedRows(std::vector<ListRow*>& selected) const
{
    selected.clear();
    for (const auto& row : rows)
        if (row->selected)
            selected.push_back(row.get());
}

int32_t ListControl::GetSelectedIndex() const
{
    if (selectionMode != 1)
        return -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->selected)
            return int32_t(i);
    return -1;
}

void ListControl::SetHeaderFont(int32_t fontId)
{
    if (SetTextFont(headerItem, fontId))
        Invalidate(0);
}

void ListControl::SetHeaderPanelMode(uint32_t mode)
{
    if (headerItem.SetMode(mode))
        Invalidate(0);
}

void ListControl::SetHeaderPanelColor(uint32_t colour)
{
    if (headerItem.SetColor(colour))
        Invalidate(0);
}

void ListControl::SetRowFont(int32_t fontId)
{
    if (SetTextFont(rowItem, fontId))
        Invalidate(0);
}

void ListControl::SetRowTopInset(int32_t pixels)
{
    rowItem.SetTopInset(pixels);
    Invalidate(0);
}

void ListControl::SetRowBottomInset(int32_t pixels)
{
    rowItem.SetBottomInset(pixels);
    Invalidate(0);
}

int32_t ListControl::GetIconHeight()
{
    int32_t height = 0;
    for (const OV::UIA::Image* picture : {iconPicture1, iconPicture2})
        if (picture != nullptr)
            height = std::max(height, picture->GetFrameHeight());
    return height;
}

int32_t ListControl::GetIconIndent()
{
    // Two frames 16 wide with a gap of 1 give 16 + 1 + 1 + 16 = 34. DrawRow puts the second icon
    // at 17, so it ends at 33 and one gap remains before the text.
    int64_t indent = 0;
    if (iconPicture1 != nullptr)
        indent += int64_t(iconPicture1->GetFrameWidth()) + iconGap;
    if (iconPicture2 != nullptr)
        indent += int64_t(iconGap) + iconPicture2->GetFrameWidth();
    return ClampToInt32(indent);
}

int32_t ListControl::GetLineStep()
{
    // A row look of 18, icons of 16 and a gap of 2 make a step of 20, of which DrawRow fills only
    // the upper 18.
    return ClampToInt32(int64_t(std::max(rowItem.GetPreferredHeight(), GetIconHeight())) + rowGap);
}

int32_t ListControl::GetColumnsWidth()
{
    int64_t width = 0;
    // A column of width 0 still takes its gap: widths 100, 0 and -1 with a gap of 3 add up to 103
    // + 3 = 106.
    for (const ListColumn& column : columns)
        if (column.width >= 0)
            width += int64_t(column.width) + columnGap;
    return ClampToInt32(width);
}

void ListControl::GetContentSize(int32_t& width, int32_t& height)
{
    width = GetColumnsWidth();
    int64_t rowHeight = GetLineStep();
    height = ClampToInt32((int64_t(rows.size()) + (IsHeaderShown() ? 1 : 0)) * rowHeight);
}

OV::UIA::Rect ListControl::GetCellRect(int32_t row, int32_t column)
{
    if (!ColumnInRange(column))
        return {};
    const OV::UIA::Rect& view = GetViewRect();
    OV::UIA::Point offset = GetScrollOffset();
    int64_t left = int64_t(view.left) + offset.x;
    for (int32_t c = 0; c < column; ++c)
        if (columns[c].width >= 0)
            left += int64_t(columns[c].width) + columnGap;
    int64_t rowHeight = GetLineStep();
    // The row is not checked against the row count. With the view's top at 0, a header, a row
    // height of 20 and an offset of -30, row 2 starts at 0 + 20 - 30 + 40 = 30.
    int64_t top = int64_t(view.top) + (IsHeaderShown() ? rowHeight : 0) + offset.y + int64_t(row) * rowHeight;
    return {ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + columns[column].width),
            ClampToInt32(top + rowHeight - rowGap)};
}

OV::UIA::Rect ListControl::GetRowsArea()
{
    OV::UIA::Rect area = GetViewRect();
    // The minimum keeps the area from turning inside out when the view is lower than the header
    // row.
    if (IsHeaderShown())
        area.top = std::min(area.bottom, ClampToInt32(int64_t(area.top) + GetLineStep()));
    return area;
}

OV::UIA::Rect ListControl::GetBandRect() const
{
    return {std::min(bandStart.x, bandCurrent.x), std::min(bandStart.y, bandCurrent.y),
            std::max(bandStart.x, bandCurrent.x), std::max(bandStart.y, bandCurrent.y)};
}

bool ListControl::ScrollToRow(int32_t row, int32_t, bool centre)
{
    if (GetRow(row) == nullptr)
        return false;
    int64_t rowHeight = GetLineStep();
    int64_t y = int64_t(row) * rowHeight;
    int64_t visible = int64_t(GetViewRect().Height()) - (IsHeaderShown() ? rowHeight : 0);
    OV::UIA::Point offset = GetScrollOffset();
    // Offsets go negative as the view moves down. With 100 visible pixels, rows of 20 and offset
    // 0, row 7 has y = 140 and ends at 160, so the target is 100 - 20 - 140 = -60 and the row lies
    // at 80 to 100. A row already in full view keeps the offset unless centring is asked for.
    int64_t target = offset.y;
    if (centre)
        target = visible / 2 - y;
    else if (offset.y + y < 0)
        target = -y;
    else if (offset.y + y + rowHeight > visible)
        target = visible - rowHeight - y;
    ScrollTo(offset.x, ClampToInt32(target));
    Invalidate(0);
    return true;
}

void ListControl::ScrollTo(int32_t x, int32_t y)
{
    OV::UIA::Point before = GetScrollOffset();
    // The band's corners are view coordinates, so they move by the change that really took place,
    // not by the one asked for. Going from -20 to -60 shifts a corner from 50 to 10, and it stays
    // on the same content.
    OV::UIA::Point after = SetScrollOffset(x, y);
    int32_t dx = after.x - before.x, dy = after.y - before.y;
    bandStart = {bandStart.x + dx, bandStart.y + dy};
    bandCurrent = {bandCurrent.x + dx, bandCurrent.y + dy};
}

void ListControl::Attach(Form* form)
{
    ScrollControl::Attach(form);
    // Pictures already held are not acquired again, so that the single release in ReleaseLooks
    // matches when the form attaches its controls twice.
    if (iconPicture1 == nullptr && iconPicture1Id != 0)
        iconPicture1 = AcquirePicture(iconPicture1Id);
    if (iconPicture2 == nullptr && iconPicture2Id != 0)
        iconPicture2 = AcquirePicture(iconPicture2Id);
    AcquireTextPanelResources(headerItem);
    AcquireTextPanelResources(rowItem);
    // The slots follow ListCursor less one: ListCursorResize is 2 and its cursor is in slot 1.
    cursors[0] = OV::UIA::GetStandardCursor(window::PointerShape::Arrow);
    cursors[1] = OV::UIA::GetStandardCursor(window::PointerShape::SizeWe);
    cursors[2] = OV::UIA::GetStandardCursor(window::PointerShape::Hand);
    cursors[3] = OV::UIA::GetStandardCursor(window::PointerShape::Cross);
    if (form == nullptr)
        return;
    // A form realized again attaches its controls again: one editor and
    // one timer are enough.
    if (editor_ == nullptr) {
        auto* editor = new CellEditor(this);
        editor->SetId(int32_t(uint32_t(GetId()) | EditorIdBit));
        editor->SetFont(rowItem.GetFontId());
        editor->SetLayer(GetLayer() + 1);
        editor_ = editor;
        form->AddControl(editor);
        editor->SetVisible(false);
        // Listening begins last, so nothing the editor reports while it is added and hidden
        // reaches the list.
        editor->AddListener(this);
    }
    if (!timerStarted_) {
        StartTimer(AutoScrollTimer, 0);
        timerStarted_ = true;
    }
}

void ListControl::Detach()
{
    Form* form = GetOwner();
    if (editor_ != nullptr) {
        // Both links are cut before the editor is deleted or left behind: its destructor would
        // otherwise write to this list, and later messages would still reach it.
        CellEditor* editor = editor_;
        editor->RemoveListener(this);
        editor->list = nullptr;
        editor_ = nullptr;
        editRow = editColumn = -1;
        // RemoveControl goes by id. If two lists share id 5, both editors are 0x80000005 and the
        // form would take out the first one; deleting the second would then leave the form holding
        // a dead pointer.
        if (form == nullptr || !IsFirstWithItsId(*form, editor)) {
            // Still the form's, which deletes it in its time; inert meanwhile.
            editor->SetEnabled(false);
            editor->SetVisible(false);
        } else {
            form->RemoveControl(editor->GetId());
            delete editor;
        }
    }
    if (timerStarted_)
        StopTimer(AutoScrollTimer);
    timerStarted_ = false;
    ReleaseLooks();
    Control::Detach();
}

// Releases go by id, so a picture id must not change while its picture is held. The cleared
// pointers make a second call skip the pictures and let the next Attach acquire them anew.
void ListControl::ReleaseLooks()
{
    if (iconPicture1 != nullptr)
        ReleasePicture(iconPicture1Id);
    if (iconPicture2 != nullptr)
        ReleasePicture(iconPicture2Id);
    iconPicture1 = iconPicture2 = nullptr;
    ReleaseTextPanelResources(headerItem);
    ReleaseTextPanelResources(rowItem);
}

} // namespace OV::VGX
