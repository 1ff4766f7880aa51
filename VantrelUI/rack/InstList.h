#pragma once
// The scrolling list of one rack page: 16 rows, row r for rack slot
// 16 * page + r, each holding the slot's view (full or compact, instrument
// or bank) and below it, when the slot shows them, its aux send levels. The
// rows are drawn in the page's display order, with room below them to drop
// onto an empty slot; dragging a view moves its slot to another display
// position of the page, with a gap that closes behind it and opens where
// it lands.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "vgx/src/Controls/LabelControl.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Forms/ScrollForm.h"

#include <cstdint>

class Engine;
class GuiContext;
class InstAuxLevelsSubFormControl;
class Multi;
class RackSlotPanel;

// Form resource of an instrument list.
constexpr int32_t InstListForm = 140;

// The forms of a slot's views: full and compact instrument views, full and
// compact bank views, and the aux send row.
constexpr int32_t InstViewForm = 160;
constexpr int32_t InstSmallViewForm = 148;
constexpr int32_t BankViewForm = 114;
constexpr int32_t BankSmallViewForm = 153;
constexpr int32_t AuxRowForm = 63;

// The sub-form control that holds one slot view; the form id tells the
// view's kind.
class RackSlotControl final : public OV::VGX::SubFormControl {
public:
    RackSlotControl(int32_t formId, const char* className);
    // The view by its class name, told which control hosts it.
    OV::VGX::Form* CreateForm() override;
    // The slot panel of the view: the form itself, or the full view's
    // instrument header; null before it exists.
    RackSlotPanel* GetView() const;
    // The view's slot; its address is slot * 128.
    void SetSlot(int32_t slot);
    int32_t GetSlot() const { return slot_; }
    // The view rebuilds itself from the engine.
    void Refresh();
    // The full instrument view laid out with or without the performance
    // view of the script slot; its new size, or the control's size for
    // another kind.
    OV::UIA::Size GetViewSize(bool showPerformance, int32_t address, int32_t scriptSlot);
    // The slot's own header picture (>= 0) or none (-1) on a view of one
    // instrument; nothing on a bank view.
    void ApplySlotPicture(int32_t picture);
    // A full bank view folds its program table away unless it is open;
    // when that changes the control takes the view's new size.
    void ApplyTableOpen(bool open);
    bool IsBankView() const { return GetFormId() == BankViewForm || GetFormId() == BankSmallViewForm; }
    bool IsSmallView() const { return GetFormId() == InstSmallViewForm || GetFormId() == BankSmallViewForm; }

    // Set while the view is dragged to another place: it is not shown.
    bool hiddenWhileDragging = false;

private:
    int32_t slot_ = -1;
};

class InstList final : public OV::VGX::ScrollForm {
public:
    static OV::VGX::Form* Create() { return new InstList; }

    static constexpr int32_t RowCount = 16;
    // Room below fewer than 16 views for dropping onto an empty slot.
    static constexpr int32_t DropRoom = 72;
    // The pointer moves farther than this from the press to start a drag.
    static constexpr int32_t DragThreshold = 4;
    // Ticks a gap takes to close or to open.
    static constexpr int32_t GapTicks = 6;
    static constexpr int32_t InsertionLineId = 1000000;
    static constexpr int32_t GhostPicture = 1026;
    static constexpr uint32_t InsertionLineColour = 0xFFFF8000;
    // The ids of the aux rows: row r + 16.
    static constexpr int32_t AuxRowIdOffset = 16;

    enum DragState : int32_t { Idle = -2, Armed = -1 };

    // Once: black background, the skinned vertical bar always shown, the
    // ghost's picture and the hidden insertion line.
    void Realize() override;
    // Timer ticks, the reordering drag, then the scroll form's handling.
    // While not accepting messages, every message is swallowed.
    bool OnEvent(int32_t code, void* data) override;

    // Makes the 16 rows match the slots of the page, under the hub's lock,
    // then lays them out.
    void RebuildSlotViews(GuiContext* context);
    // Places the views in display order; the content is as high as the
    // views, plus the drop room when fewer than 16 are placed.
    void Layout();
    // The row under a point of the visible area: false outside it, true
    // with -1 on no row.
    bool HitTestRow(int32_t x, int32_t y, int32_t& row) const;
    // Moves the slot of the row to the display position (0..16) of the
    // page; nothing out of range.
    void MoveRow(int32_t row, int32_t position);
    // Compact: only the engine's shown slot, no vertical bar.
    void SetCompactMode(bool compact);

    void SetPage(int32_t page) { page_ = page; }
    int32_t GetPage() const { return page_; }
    void SetOwner(Multi* owner) { owner_ = owner; }
    RackSlotControl* GetSlotView(int32_t row) const { return views_[row]; }
    InstAuxLevelsSubFormControl* GetAuxRow(int32_t row) const { return auxRows_[row]; }
    // The height of the placed rows, without the drop room.
    int32_t GetRowsHeight() const { return rowsHeight_; }
    int32_t GetDragState() const { return dragState_; }
    int32_t GetCollapsingRow() const { return collapsingRow_; }
    int32_t GetGap() const { return gap_; }
    const OV::VGX::LabelControl& GetGhost() const { return ghost_; }
    OV::VGX::LabelControl* GetInsertionLine() const;

    bool acceptingMessages = true;

private:
    Engine* GetEngine() const;
    // The display position of row r on the page, or r without engine.
    int32_t DisplayPosition(int32_t row) const;
    // The row shown at the display position, -1 for none.
    int32_t RowAt(int32_t position) const;
    // The view and aux row of the row together, in content coordinates;
    // empty when the row shows nothing.
    OV::UIA::Rect RowRect(int32_t row) const;
    bool RowShown(int32_t row) const;
    // The display position a drop at content y goes to.
    int32_t DropPosition(int32_t y) const;
    int32_t InsertionLineY(int32_t y) const;
    void RemoveRow(int32_t row);
    void ShowAllViews();
    void CancelDrag();

    bool OnPress(const OV::UIA::MouseButtonEvent& mouse);
    bool OnMove(const OV::UIA::MouseMoveEvent& mouse);
    bool OnRelease(const OV::UIA::MouseButtonEvent& mouse);
    void OnTick();

    Multi* owner_ = nullptr;
    int32_t page_ = -1;
    bool realized_ = false;
    bool compactMode_ = false;
    int32_t dragState_ = Idle;
    OV::UIA::Point pressPoint_{0, 0};
    int32_t linePosition_ = -1;
    int32_t collapsingRow_ = -1;
    int32_t openingPosition_ = -1;
    int32_t gap_ = 0;
    int32_t fullGap_ = 0;
    int32_t rowsHeight_ = 0;
    OV::VGX::LabelControl ghost_;
    RackSlotControl* views_[RowCount] = {};
    InstAuxLevelsSubFormControl* auxRows_[RowCount] = {};
};

// The rack's sub-form control of one page's list.
class InstListSubFormControl final : public SubFormCtrl<InstList> {
public:
    static OV::VGX::Control* Create() { return new InstListSubFormControl; }
    // The control takes the size (left and top kept) and the list's frame
    // follows; then the list lays itself out.
    void ApplySize(OV::UIA::Size size);
    // The list takes messages only while enabled.
    void SetEnabled(bool enabled) override;
};
