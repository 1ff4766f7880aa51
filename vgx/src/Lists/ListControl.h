#pragma once
// The library's table: a scrolling list of rows of up to 48 text columns
// under an optional header row of column titles, with two optional icons
// at the start of each row, grid lines, selection and mark fills, in-place
// editing of cells, a rubber band, column resizing by the header borders,
// sorting by header clicks, and rows dragged out and dropped in. The
// application's views fill the rows and columns and set many of the fields
// below directly: they are the list's public state.
//
// Layout: every present column (width 0 or more; -1 is absent) takes its
// width and then the column gap, from the view's left edge plus the
// horizontal offset. The header row, when shown, takes one row height at
// the view's top; row i lies i row heights below it, shifted by the
// vertical offset. A row height is the larger of the row look's preferred
// height and the icons' height, plus the row gap.
//
// Record after the control part, little-endian, written as version 9: the
// header look (text panel item, versions 2-9); the row look (text panel
// item, 6-9; versions 2-5 hold a text item whose font and alignments the
// row look takes); selection mode (3-9); column gap and row gap (4-9);
// icon gap (7-9); background, line, selection and mark colours (5-9); an
// unused word (5-7 only); band colour, grid byte and grid colour (5-9); the
// two icon picture ids (7-9); sort-on-header-click byte (8-9); the
// selection-behind-text byte (9). Version 1 holds nothing more; version 0
// reads as a failure; a newer version ends the process.
//
// Listener messages (record ListNotification): 100101 a mouse button event
// on the list, 100102 a drag should start (the listener starts it), 100103
// drop query, 100104 drag over (true from a listener takes the drop),
// 100105 drop, 100106 and 100107 a row selected and deselected, 100108 a
// row activated, 100109 an in-place edit ended, 100111 a column resized,
// 100112 the rows sorted by a header click.

#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/ScrollControl.h"
#include "vgx/src/Detail/TextPanelItem.h"
#include "vgx/src/Framework/ControlListener.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::VGX {

class TextEditControl;

constexpr int32_t ListColumnCount = 48;

constexpr int32_t ListMessageMouseButton = 100101;
constexpr int32_t ListMessageDragStart = 100102;
constexpr int32_t ListMessageDropQuery = 100103;
constexpr int32_t ListMessageDragOver = 100104;
constexpr int32_t ListMessageDrop = 100105;
constexpr int32_t ListMessageRowSelected = 100106;
constexpr int32_t ListMessageRowDeselected = 100107;
constexpr int32_t ListMessageRowActivated = 100108;
constexpr int32_t ListMessageEditEnded = 100109;
constexpr int32_t ListMessageColumnResized = 100111;
constexpr int32_t ListMessageSorted = 100112;

// Cursor kinds the list shows.
enum ListCursor : int32_t {
    ListCursorNone = 0,
    ListCursorArrow = 1,
    ListCursorResize = 2,
    ListCursorHand = 3,
    ListCursorCross = 4,
};

struct ListRow {
    std::string texts[ListColumnCount];
    // Sorting compares these instead of the texts when both rows have one.
    std::string sortKeys[ListColumnCount];
    int32_t userValue = 0;
    uint8_t selected = 0;
    // Filled with the mark colour; only the application marks rows.
    uint8_t marked = 0;
    // The selection counter when the row was selected; 0 when it is not.
    int32_t selectionStamp = 0;
    // Frames of the two icon pictures; -1 for none.
    int32_t icon1Frame = -1;
    int32_t icon2Frame = -1;
};

struct ListColumn {
    // -1: the column is absent.
    int32_t width = -1;
    int32_t minimumWidth = 0;
    // 1 ascending, -1 descending; a header click negates it first.
    int32_t sortDirection = 1;
    int32_t userValue = -1;
    std::string title;
    // 1: its cells are edited in place.
    uint8_t editable = 0;
};

// The record of every list message: the event code that caused it (0 from
// a selection call), its record or null, and where it happened.
struct ListNotification {
    int32_t code;
    void* event;
    int32_t row;
    int32_t column;
    uint8_t onHeader;
    uint8_t onIcon;
};

// Where a point falls: a row (or -1), a column (or -1), and whether it lies
// on a header title or within the icons at a row's start.
struct ListHit {
    int32_t row = -1;
    int32_t column = -1;
    bool onHeader = false;
    bool onIcon = false;
};

class ListControl : public ScrollControl, public ControlListener {
public:
    ListControl();
    ~ListControl() override;

    static Control* Create();
    static const char* GetTypeName() { return "List"; }

    bool OnEvent(int32_t code, void* data) override;
    void Attach(Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;
    void GetContentSize(int32_t& width, int32_t& height) override;
    // The row height.
    int32_t GetLineStep() override;
    bool OnControlMessage(int32_t controlId, int32_t message, void* record) override
    {
        return OnEditorMessage(controlId, message, record);
    }

    // The sum of width + column gap over the present columns.
    virtual int32_t GetColumnsWidth();
    // The taller frame of the icon pictures held; 0 without.
    virtual int32_t GetIconHeight();
    // What the icons take at the start of a row, gaps included.
    virtual int32_t GetIconIndent();
    virtual void DrawRow(OV::UIA::Image& image, int32_t x, int32_t y, int32_t row, const OV::UIA::Rect& clip);
    virtual void DrawCell(OV::UIA::Image& image, int32_t row, int32_t column, const OV::UIA::Rect& rect,
                          const char* text, bool highlighted);

    // Rows and cells: an index out of range answers false, null or -1 and
    // changes nothing.
    int32_t AddRow();
    void RemoveAllRows();
    // Null text or key: empty. The cell being edited shows the text too.
    bool SetCellText(int32_t row, int32_t column, const char* text, const char* sortKey);
    bool SetRowData(int32_t row, int32_t value);
    bool SetRowIcon(int32_t row, int32_t frame);
    ListRow* GetRow(int32_t row) const;
    int32_t GetRowCount() const { return int32_t(rows.size()); }
    // Emptied, then every selected row in row order.
    void GetSelectedRows(std::vector<ListRow*>& selected) const;
    // The first selected row in selection mode 1; -1 otherwise.
    int32_t GetSelectedIndex() const;
    // Makes the row fully visible (or centres it); the word is unused.
    bool ScrollToRow(int32_t row, int32_t unused, bool centre);
    Font* GetRowFont() const { return rowItem.GetFont(); }
    OV::UIA::Rect GetCellRect(int32_t row, int32_t column);

    // Looks; each redraws when the value changed.
    void SetHeaderFont(int32_t fontId);
    void SetHeaderPanelMode(uint32_t mode);
    void SetHeaderPanelColor(uint32_t colour);
    void SetRowFont(int32_t fontId);
    void SetRowTopInset(int32_t pixels);
    void SetRowBottomInset(int32_t pixels);

    // Selection. Selecting in a mode other than 2 first deselects all;
    // nothing is selected in mode 0.
    void SetRowSelected(int32_t row, bool select, bool notify, bool onIcon);
    void DeselectAll(bool notify);
    // A stable bubble sort by the column's texts (or sort keys) in its sort
    // direction.
    void Sort(int32_t column);

    // In-place editing of one cell through the list's text field.
    bool StartEdit(int32_t row, int32_t column);
    void EndEdit(bool notify, int32_t code, void* event);
    bool OnEditorMessage(int32_t senderId, int32_t message, void* record);
    // Null until attached.
    TextEditControl* GetEditor() const;

    ListHit HitTest(int32_t x, int32_t y);
    // The present column whose header title (its gap included) holds the
    // point; -1 when none or the header is hidden.
    int32_t HeaderColumnAt(int32_t x, int32_t y);
    // The present column whose right border is within reach of the point
    // in the header row; -1 when none.
    int32_t ResizeZoneAt(int32_t x, int32_t y);
    // The view less the header row.
    OV::UIA::Rect GetRowsArea();
    // The rubber band's corners as a rectangle, smaller corner first.
    OV::UIA::Rect GetBandRect() const;
    bool IsHeaderShown() const { return !headerHidden; }

    TextPanelItem headerItem;
    TextPanelItem rowItem;
    // 0 none, 1 single, 2 multiple.
    int32_t selectionMode = 1;
    bool gridLines = false;
    // Fills drawn before the texts, and selected cells without their
    // panel; otherwise the fills go over the texts.
    bool selectionBehindText = false;
    bool sortOnHeaderClick = true;
    bool headerHidden = false;
    bool dragSource = false;
    bool acceptDrops = false;
    int32_t rowGap = 2;
    int32_t columnGap = 3;
    int32_t iconGap = 1;
    int32_t iconPicture1Id = 0;
    int32_t iconPicture2Id = 0;
    OV::UIA::Image* iconPicture1 = nullptr;
    OV::UIA::Image* iconPicture2 = nullptr;
    uint32_t markColour = 0x80000080;
    uint32_t selectionColour = 0x80FFFFFF;
    uint32_t bandColour = 0xC0000000;
    uint32_t gridColour = 0xFF808080;
    std::vector<std::unique_ptr<ListRow>> rows;
    ListColumn columns[ListColumnCount];
    int32_t cursorKind = ListCursorNone;
    // Arrow, size west-east, hand, cross.
    OV::UIA::CursorHandle cursors[4] = {};
    int32_t editRow = -1;
    int32_t editColumn = -1;
    // The start of a Shift range.
    int32_t anchorRow = -1;
    int32_t dropMarkerRow = -1;
    int32_t dragOverRow = -1;
    int32_t resizedColumn = -1;
    int32_t resizeStartWidth = 0;
    OV::UIA::Point resizeStart;
    int32_t autoScrollStep = 0;
    bool dragArmed = false;
    bool bandActive = false;
    OV::UIA::Point bandStart;
    OV::UIA::Point bandCurrent;
    int32_t selectionCounter = 0;

private:
    class CellEditor;
    friend class CellEditor;

    // Every listener hears it; false when a listener deleted the list.
    bool Notify(int32_t message, int32_t code, void* event, int32_t row, int32_t column, bool onHeader, bool onIcon,
                bool* handled = nullptr);
    // Ends a running edit when the event leaves the cell; true when the
    // event is to be swallowed.
    bool CheckEditor(int32_t code, void* data);
    bool OnButton(OV::UIA::MouseButtonEvent& mouse);
    bool OnPress(OV::UIA::MouseButtonEvent& mouse, const ListHit& hit);
    bool OnMove(OV::UIA::MouseMoveEvent& mouse);
    bool OnDragOver(OV::UIA::DragEvent& drag);
    bool OnTick();
    // The band or the column resize ends; false when neither ran.
    bool EndMouseOperation();
    void SelectByBand(bool keepOthers);
    void FollowPoint(int32_t x, int32_t y);
    // Moves the view and the band with it by what the offset changed.
    void ScrollTo(int32_t x, int32_t y);
    void ShowCursorKind(int32_t kind);
    void DrawHeader(OV::UIA::Image& image);
    void ReleaseLooks();

    CellEditor* editor_ = nullptr;
    bool timerStarted_ = false;
};

// The text cut to fit the width in the font: the last characters give way
// to one "~", one more at a time, until it fits or only "~" is left. At
// most 255 characters are taken.
std::string ShortenText(const Font* font, const std::string& text, int32_t width);

// Registers the type name "List".
void RegisterListControl();

} // namespace OV::VGX
