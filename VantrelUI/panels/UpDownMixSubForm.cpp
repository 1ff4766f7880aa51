/*
 * Looks up the controls of a 16 by 16 routing matrix by id and keeps their pointers, each
 * null-checked before use. Refresh copies channel names and routing codes from the engine into
 * those controls and sizes the content around the visible cells. A press travels from OnEvent
 * through HitCell to the engine, after which Refresh shows the new code, while timer ticks only
 * feed the meters. Realize must run before there is anything to show, and without an owner the
 * other steps do nothing. Instrument data is read under the engine's load lock: refreshing and
 * metering give up when a load has it, a press takes it without that test.
 */
#include "VantrelUI/panels/UpDownMixSubForm.h"

#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/controls/LevelMeterForm.h"
#include "VantrelUI/panels/PanelLookup.h"
#include "VantrelUI/panels/UpDownMixModule.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/model/InstrumentSlot.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"

#include <algorithm>

namespace {

// Indexed by gain code, hence the size of HighestGain + 1. A code added without a colour here
// would be filled with 0 and look unconnected.
constexpr uint32_t CellColours[UpDownMixSubForm::HighestGain + 1] = {0,          0xff0000ff, 0xff4040ff, 0xff40b040,
                                                                      0xffffb000, 0xffff4000, 0xffff0000};
constexpr int32_t LeftButton = 1;
constexpr int32_t RightButton = 2;
constexpr int32_t PressAction = 1;
// The scroll bar's look.
constexpr int32_t PicturePanel = 3;
constexpr int32_t ThumbPicture = 1;
constexpr int32_t TrackPicture = 2;
constexpr int32_t BarThickness = 14;
constexpr int32_t BarLayout = 0;
constexpr int32_t BarAlways = 2;

// A control of another class becomes null here, so a form resource that differs from the expected
// one leaves an empty slot instead of a wrongly typed pointer.
template <class ControlType>
ControlType* Take(OV::VGX::Form& form, int32_t id)
{
    return dynamic_cast<ControlType*>(form.FindControl(id));
}

void Show(OV::VGX::Control* control, bool shown)
{
    if (control != nullptr)
        control->SetVisible(shown);
}

void Meter(LevelMeter* meter, float level)
{
    LevelMeterForm* form = meter != nullptr ? meter->GetTypedForm() : nullptr;
    if (form == nullptr)
        return;
    form->SetLevel(level);
    // Each reading of 1.0 or more starts the hold anew; 0.99 only moves the level.
    if (level >= 1.0f)
        form->RestartHold();
}

} // namespace

uint32_t UpDownMixSubForm::CellColour(int32_t code)
{
    // The range test keeps a foreign code from reading past the table: -1 and 7 both give 0, the
    // value of an unconnected cell.
    return code >= 0 && code <= HighestGain ? CellColours[code] : 0;
}

void UpDownMixSubForm::Realize()
{
    // The look of the bar is set before the base class realizes the form, the controls are looked
    // up after it. found_ limits both to the first call, while the base runs on each one.
    if (!found_) {
        OV::VGX::ScrollView& view = GetScrollView();
        view.SetVerticalThumbMode(PicturePanel);
        view.SetVerticalThumbPicture(ThumbPicture);
        view.SetVerticalTrackMode(PicturePanel);
        view.SetVerticalTrackPicture(TrackPicture);
        view.SetBarThickness(BarThickness, false);
        view.SetButtonMode(BarLayout);
        view.SetVerticalBarMode(BarAlways);
        view.SetThumbMargin(0, 0);
    }
    ScrollForm::Realize();
    if (found_)
        return;
    found_ = true;
    for (int32_t i = 0; i < ChannelCount; ++i) {
        rowLabels_[i] = Take<OV::VGX::LabelControl>(*this, FirstRowLabel + i);
        columnLabels_[i] = Take<OV::VGX::LabelControl>(*this, FirstColumnLabel + i);
        outputMeters_[i] = Take<LevelMeter>(*this, FirstOutputMeter + i);
        groupMeters_[i] = Take<LevelMeter>(*this, FirstGroupMeter + i);
        // Cell (2, 3) has the id 1000 + 16 * 2 + 3 = 1035; the form resource has to number its
        // cells by this rule.
        for (int32_t j = 0; j < ChannelCount; ++j)
            cells_[i][j] = Take<OV::VGX::LabelControl>(*this, FirstCell + ChannelCount * i + j);
    }
}

void UpDownMixSubForm::Refresh()
{
    if (owner == nullptr)
        return;
    // The frame follows its host before the lock is tried, so a new size takes effect even when
    // the rest has to wait.
    if (UpDownMixSubFormControl* host = owner->GetMatrixControl()) {
        const OV::UIA::Rect frame = host->GetRect();
        ResizeTo({frame.right - frame.left, frame.bottom - frame.top});
    }
    // A readout: while a load on another thread holds the lock (it may
    // free the instrument shown), the owner's next tick refreshes the
    // matrix again.
    std::unique_lock<std::recursive_mutex> loading = owner->TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    const Instrument* instrument = PanelInstrument(*owner);
    const Group* group = PanelGroup(*owner);
    Engine* engine = owner->GetEngine();
    // A missing group or instrument counts as zero channels, which hides that side's labels and
    // meters and all cells. The upper bound keeps the loops inside the control arrays.
    const int32_t rows = group != nullptr ? std::clamp(group->GetOutputChannelCount(), 0, ChannelCount) : 0;
    const int32_t columns = instrument != nullptr ? std::clamp(instrument->GetOutputChannelCount(), 0, ChannelCount) : 0;
    for (int32_t i = 0; i < ChannelCount; ++i) {
        if (rowLabels_[i] != nullptr) {
            // rows is above zero only with a group, so group is not null when i < rows.
            const char* name = i < rows ? group->GetChannelName(i) : nullptr;
            rowLabels_[i]->SetText(name != nullptr ? name : "");
        }
        Show(rowLabels_[i], i < rows);
        Show(groupMeters_[i], i < rows);
        Show(columnLabels_[i], i < columns);
        Show(outputMeters_[i], i < columns);
    }
    int32_t right = 0, bottom = 0;
    const int32_t address = owner->GetEditAddress();
    const int32_t groupIndex = owner->GetModuleIndex();
    for (int32_t r = 0; r < ChannelCount; ++r)
        for (int32_t c = 0; c < ChannelCount; ++c) {
            OV::VGX::LabelControl* cell = cells_[r][c];
            if (cell == nullptr)
                continue;
            const bool shown = r < rows && c < columns;
            cell->SetVisible(shown);
            if (!shown)
                continue;
            const int32_t code = engine != nullptr ? engine->GetGroupOutputRouting(address, groupIndex, r, c) : 0;
            cell->SetPanelColor(CellColour(code));
            // Only shown cells extend the content: with 2 rows and 6 columns it ends at those
            // cells. With none shown, both stay 0 and only the margin remains.
            right = std::max(right, cell->GetRect().right);
            bottom = std::max(bottom, cell->GetRect().bottom);
        }
    SetSize({right + ContentMargin, bottom + ContentMargin});
    SetDirtyFlag();
}

void UpDownMixSubForm::UpdateMeters()
{
    Engine* engine = owner != nullptr ? owner->GetEngine() : nullptr;
    // On a tick: while a load holds the lock, the meters skip it.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(engine);
    // Past this test owner is not null either, since engine came from it; the lookups below rely
    // on that.
    if (engine == nullptr || LoadHeld(loading))
        return;
    const Instrument* instrument = PanelInstrument(*owner);
    const Group* group = PanelGroup(*owner);
    if (instrument == nullptr)
        return;
    // The slot view above the editor takes the slot's peaks; the matrix
    // shows what it took.
    const int32_t address = owner->GetEditAddress();
    // Each slot spans ProgramCount addresses, so the quotient is the slot: addresses 0 to
    // ProgramCount - 1 belong to slot 0, the next one to slot 1.
    if (const InstrumentSlot* slot = engine->rack.GetSlot(address / InstrumentRack::ProgramCount)) {
        const int32_t columns = std::min(instrument->GetOutputChannelCount(), int32_t(InstrumentSlot::MeterCount));
        for (int32_t i = 0; i < columns && i < ChannelCount; ++i)
            Meter(outputMeters_[i], slot->displayLevels[i]);
    }
    float levels[ChannelCount] = {};
    engine->ReadActiveGroupLevels(levels);
    const int32_t rows = group != nullptr ? std::min(group->GetOutputChannelCount(), ChannelCount) : 0;
    for (int32_t i = 0; i < rows; ++i)
        Meter(groupMeters_[i], levels[i]);
}

bool UpDownMixSubForm::HitCell(int32_t x, int32_t y, int32_t& row, int32_t& column) const
{
    for (int32_t r = 0; r < ChannelCount; ++r)
        for (int32_t c = 0; c < ChannelCount; ++c) {
            const OV::VGX::LabelControl* cell = cells_[r][c];
            // Refresh hides surplus cells without moving them, so a hidden cell's rectangle could
            // still contain the point.
            if (cell == nullptr || !cell->IsVisible())
                continue;
            const OV::UIA::Rect rect = cell->GetRect();
            if (rect.right <= rect.left || rect.bottom <= rect.top)
                continue;
            // The right and bottom edges are excluded so that cells sharing an edge do not both
            // claim it: a cell from 10 to 30 takes x = 29, its neighbour takes 30.
            if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) {
                row = r;
                column = c;
                return true;
            }
        }
    return false;
}

bool UpDownMixSubForm::OnPress(const OV::UIA::MouseButtonEvent& mouse)
{
    if (owner == nullptr || mouse.action != PressAction || (mouse.button != LeftButton && mouse.button != RightButton))
        return false;
    Engine* engine = owner->GetEngine();
    if (engine == nullptr)
        return false;
    // The record's point is in the frame; the cells lie in the content.
    const OV::UIA::Point scroll = GetScrollView().GetScrollPosition();
    int32_t row = 0, column = 0;
    // The scroll position is the content's offset: scrolled down by 40 it is -40, and a press at y
    // = 10 means content y = 50.
    if (!HitCell(mouse.x - scroll.x, mouse.y - scroll.y, row, column))
        return false;
    // A load on another thread may free the instrument edited.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(engine);
    const int32_t address = owner->GetEditAddress();
    const int32_t group = owner->GetModuleIndex();
    const int32_t code = engine->GetGroupOutputRouting(address, group, row, column);
    // A left click turns 0 into 4 and any other code into 0. A right click turns 4 into 3 and 1
    // into 6; on an unconnected cell it stores nothing, yet the press still counts as handled.
    int32_t next = code;
    if (mouse.button == LeftButton)
        next = code == Unconnected ? ZeroDecibels : Unconnected;
    else if (code != Unconnected)
        next = code == 1 ? HighestGain : code - 1;
    if (next != code) {
        engine->SetGroupOutputRouting(address, group, row, column, next);
        // The mutex is recursive, so Refresh can lock it again on this thread while it is held
        // here, and the cell changes colour at once.
        Refresh();
    }
    return true;
}

bool UpDownMixSubForm::OnEvent(int32_t code, void* data)
{
    // The tick is not used up: it goes on to the base form, as does a press that hit no cell.
    if (code == OV::UIA::EventTimerTick)
        UpdateMeters();
    if (code == OV::UIA::EventMouseButton && !IsMouseHeld() && data != nullptr &&
        OnPress(*static_cast<const OV::UIA::MouseButtonEvent*>(data)))
        return true;
    return ScrollForm::OnEvent(code, data);
}
