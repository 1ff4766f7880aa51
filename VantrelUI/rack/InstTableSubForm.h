#pragma once
// The program table of a bank slot's full view: the bank's 128 program
// numbers as four columns of 32 rows in a vertically scrolling form. A
// click makes a program the bank's current one, a double click opens a
// program that holds an instrument in the editor, dragging a program onto
// another swaps the two, and patch or sample files dropped on a program
// number (from another program or from the browser) load there. The bank
// view that hosts the table writes the cell texts; the table keeps their
// looks (current program, hover, drop target) and reaches the engine only
// through its host, whose address names the slot.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Forms/ScrollForm.h"

#include <cstdint>

class Engine;
class RackSlotPanel;

namespace OV::UIA {
struct DragEvent;
}

// Form resource of the table.
constexpr int32_t InstTableForm = 159;

class InstTableSubForm final : public OV::VGX::ScrollForm {
public:
    static OV::VGX::Form* Create() { return new InstTableSubForm; }

    static constexpr int32_t ProgramCount = 128;
    static constexpr int32_t RowCount = 32;
    static constexpr int32_t ColumnCount = 4;
    // The control ids of the cells in program order, of the row lines from
    // the top, and of the column lines from the left.
    static constexpr int32_t CellIds[ProgramCount] = {
        8,   9,   10,  11,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,
        30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,
        49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  62,  63,  64,  65,  66,  67,  68,
        69,  70,  71,  72,  95,  108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121,
        122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140,
        141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,
        160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173};
    static constexpr int32_t RowLineIds[RowCount] = {61, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82,
                                                     83, 84, 85, 86, 90, 91, 92, 93, 94, 96, 97,
                                                     98, 99, 100, 101, 102, 103, 104, 105, 106, 107};
    static constexpr int32_t ColumnLineIds[ColumnCount - 1] = {88, 89, 87};
    // A press must move farther than this, in x or in y, to start a drag.
    static constexpr int32_t DragThreshold = 8;
    // A cell is hit this far outside its rectangle too.
    static constexpr int32_t HitMargin = 4;
    // The column lines reach this far below the last cell.
    static constexpr int32_t ColumnLineOverhang = 2;

    // Looks of the cells: the drop target, the hovered current program,
    // any other hovered cell, the current program and the others; and the
    // label that follows a dragged cell.
    static constexpr int32_t DropPicture = 286;
    static constexpr int32_t HoverCurrentPicture = 289;
    static constexpr int32_t HoverPicture = 286;
    static constexpr int32_t CurrentPicture = 282;
    static constexpr int32_t CellPicture = 283;
    static constexpr int32_t CellFont = 16;
    static constexpr int32_t CurrentFont = 21;
    static constexpr int32_t DragPicture = 287;
    static constexpr int32_t DragFont = 22;

    InstTableSubForm();
    // The drag label leaves the window's overlay before it goes.
    ~InstTableSubForm() override;

    // Once: the scroll bar's look and the cells and lines looked up.
    void Realize() override;
    // The mouse on the cells, drags of cells and drops from outside; what
    // the table does not take goes to the scroll form.
    bool OnEvent(int32_t code, void* data) override;

    // Sizes the table to its sub-form control and places the rows: each
    // row line and row of cells one row pitch below the row before, the
    // column lines down to the last cell, the content as large as the
    // table. The host calls it after it realizes and whenever it collapses
    // or expands.
    void Layout();
    // Every cell takes its look from the bank's current program, the cell
    // under the mouse and the drop target.
    void Recolour();

    // The bank view the table belongs to; its edit address names the slot.
    void SetHostView(RackSlotPanel* host) { host_ = host; }
    RackSlotPanel* GetHostView() const { return host_; }
    // Cell n of program n (null before the table is realized); the host
    // writes its text.
    OV::VGX::LabelControl* GetCell(int32_t program) const;
    // The cell whose rectangle, enlarged by the hit margin, holds the point
    // of the content; the lowest program wins, -1 when none does.
    int32_t HitTest(int32_t x, int32_t y) const;

    int32_t GetDropCell() const { return dropCell_; }
    int32_t GetHoverCell() const { return hoverCell_; }
    int32_t GetDragCell() const { return dragCell_; }
    int32_t GetPressedCell() const { return pressedCell_; }
    const OV::VGX::LabelControl& GetDragLabel() const { return dragLabel_; }

    // The sub-form control that shows the table; set by it when it creates
    // the table.
    OV::VGX::Control* hostControl = nullptr;

private:
    Engine* GetEngine() const;
    // The host's slot, -1 without host or address.
    int32_t Slot() const;
    // The bank's current program, -1 when none.
    int32_t CurrentProgram() const;
    // A notification for the host's address (the host included), or for
    // the multi (without the host).
    void NotifyHost();
    void NotifyMulti();

    bool OnButton(const OV::UIA::MouseButtonEvent& mouse, int32_t x, int32_t y);
    bool OnMove(int32_t x, int32_t y);
    bool OnDragOver(OV::UIA::DragEvent& drag);
    bool OnDrop(const OV::UIA::DragEvent& drag);
    // The pressed cell becomes the dragged one: the drag label shows over
    // the window and the table takes the mouse.
    void StartDrag();
    void EndDrag();

    // Whether the drag holds something to load; with perform, loads it at
    // the drop cell (InstTableDrop.cpp).
    bool HandleDrop(const OV::UIA::DragEvent& drag, bool perform);

    OV::VGX::LabelControl* cells_[ProgramCount] = {};
    OV::VGX::LabelControl* rowLines_[RowCount] = {};
    OV::VGX::LabelControl* columnLines_[ColumnCount - 1] = {};
    OV::VGX::LabelControl dragLabel_;
    RackSlotPanel* host_ = nullptr;
    int32_t dropCell_ = -1;
    int32_t hoverCell_ = -1;
    int32_t dragCell_ = -1;
    int32_t pressedCell_ = -1;
    OV::UIA::Point pressPoint_{0, 0};
    OV::UIA::Point dragOffset_{0, 0};
    bool dropBusy_ = false;
    bool realized_ = false;
};

// The bank view's control that embeds the table and tells it so.
class InstTableSubFormControl final : public SubFormCtrl<InstTableSubForm> {
public:
    static OV::VGX::Control* Create() { return new InstTableSubFormControl; }
    OV::VGX::Form* CreateForm() override;
};
