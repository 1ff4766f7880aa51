/*
 * Coordinates the slot tabs, three alternative control areas and the source editor of a script
 * panel. A tab click writes the slot choice to the model and broadcasts the address; OnNotify
 * answers a matching address with Refresh, which reads the choice back, picks the area to show and
 * stacks the editor beneath it. Between refreshes, timer ticks poll the engine: changed controls
 * post a notification, changed values redraw just the active area. The child panels receive the
 * address from SetEditAddress, and activeLevel_, set by Refresh, tells PollScript which area to
 * update.
 */
#include "VantrelUI/panels/ScriptModule.h"

#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/panels/ScriptEditModule.h"
#include "VantrelUI/panels/ScriptSlotUIModule.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "gp/src/Files/ScriptSlot.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SwitchControl.h"

namespace {

void Show(OV::VGX::Control* control, bool shown)
{
    // Refresh passes the result of GetArea straight in, which is null when no area is active.
    if (control == nullptr)
        return;
    control->SetVisible(shown);
    control->SetEnabled(shown);
}

} // namespace

void ScriptModule::Realize()
{
    FormController::Realize();
    // Repeated calls still reach the base class, but must not add the tab listeners or register a
    // second time.
    if (realized_)
        return;
    realized_ = true;
    SetResizable(true, {100, 20});
    for (int32_t k = 0; k < TabCount; ++k) {
        tabs_[k] = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(TabControls[k]));
        if (tabs_[k] != nullptr) {
            tabs_[k]->AddListener(this);
            tabs_[k]->focusable = false;
        }
    }
    // Levels count from 1 and the array from 0, so level 3 is kept in areas_[2]. Each module is
    // told its level here.
    for (int32_t level = 1; level <= 3; ++level) {
        areas_[level - 1] = dynamic_cast<ScriptUISubFormCtrl*>(FindControl(AreaControls[level - 1]));
        if (ScriptSlotUIModule* module = GetAreaModule(level))
            module->heightLevel = level;
    }
    editor_ = dynamic_cast<ScriptEditSubFormCtrl*>(FindControl(EditorControl));
    Register(4);
}

ScriptUISubFormCtrl* ScriptModule::GetArea(int32_t level) const
{
    // Level 0, the value of activeLevel_ when no area is active, falls outside the range and gives
    // null.
    return level >= 1 && level <= 3 ? areas_[level - 1] : nullptr;
}

ScriptSlotUIModule* ScriptModule::GetAreaModule(int32_t level) const
{
    ScriptUISubFormCtrl* area = GetArea(level);
    // Null covers a missing area as well as a form that is absent or of another type.
    return area != nullptr ? dynamic_cast<ScriptSlotUIModule*>(area->GetForm()) : nullptr;
}

void ScriptModule::SetEditAddress(int32_t address)
{
    ScriptPanel::SetEditAddress(address);
    // The areas and the editor are panels with an address of their own, so a new one has to be
    // handed to each of them or they would go on showing the former instrument.
    for (int32_t level = 1; level <= 3; ++level)
        if (ScriptSlotUIModule* module = GetAreaModule(level))
            module->SetEditAddress(address);
    if (editor_ != nullptr)
        if (ScriptPanel* editor = editor_->GetTypedForm())
            editor->SetEditAddress(address);
}

void ScriptModule::SelectScriptSlot(int32_t slot)
{
    // Until the view has followed: a load on another thread may free the
    // instrument written and shown.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(GetEngine());
    // Written before the broadcast, because Refresh takes the slot from the model and would
    // otherwise show the former choice.
    WriteModelScriptSlot(slot);
    const int16_t address = int16_t(editAddress);
    BroadcastNotification(&address, true);
    // Selecting the editor panel lets its next timer tick make the text editors writable, so
    // typing can follow a tab click.
    if (editor_ != nullptr)
        if (ScriptPanel* editor = editor_->GetTypedForm())
            editor->SetSelected(true);
}

bool ScriptModule::OnControlMessage(int32_t id, int32_t, void*)
{
    for (int32_t k = 0; k < TabCount; ++k)
        if (id == TabControls[k]) {
            SelectScriptSlot(k);
            return true;
        }
    return false;
}

void ScriptModule::OnNotify(const int16_t* address, int32_t)
{
    // A null address is ignored. Both sides are compared as 16 bits, since the senders narrow the
    // address too.
    if (address != nullptr && *address == int16_t(editAddress))
        Refresh();
}

void ScriptModule::Refresh()
{
    // The tabs, the areas and the editor show the instrument's script
    // slots (the multi's at -1), which a load on another thread frees or
    // writes anew: while it holds the lock the panel skips its turn, its
    // slot choice too, for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    // Taken before the test for a hidden panel, so that shownSlot follows the model even when the
    // redraw is put off.
    shownSlot = GetModelScriptSlot();
    if (DeferRefreshWhileHidden())
        return;
    for (int32_t k = 0; k < TabCount; ++k)
        if (tabs_[k] != nullptr)
            tabs_[k]->SetState(k == shownSlot ? 1 : 0);
    // All three are refreshed, not just the one on view, since which of them is active is asked
    // only afterwards.
    for (int32_t level = 1; level <= 3; ++level)
        if (ScriptSlotUIModule* module = GetAreaModule(level))
            module->RefreshSlot(true);
    if (editor_ != nullptr)
        if (ScriptPanel* editor = editor_->GetTypedForm())
            editor->Refresh();

    activeLevel_ = 0;
    // The lowest level that reports itself active wins; 0 stays if none does.
    for (int32_t level = 1; level <= 3 && activeLevel_ == 0; ++level)
        if (ScriptSlotUIModule* module = GetAreaModule(level); module != nullptr && module->IsActiveVariant())
            activeLevel_ = level;
    // Hiding every area before showing one leaves at most one visible, also when the active level
    // has changed.
    for (ScriptUISubFormCtrl* area : areas_)
        Show(area, false);
    ScriptUISubFormCtrl* active = GetArea(activeLevel_);
    Show(active, true);

    for (int32_t k = 0; k < TabCount; ++k) {
        const ScriptSlot* slot = GetSlotData(k);
        const bool titled = slot != nullptr && slot->description.Length() != 0;
        if (tabs_[k] != nullptr)
            tabs_[k]->SetText(titled ? slot->description.Text() : "<empty>");
    }

    const ScriptSlot* shown = GetSlotData(shownSlot);
    const bool editorOpen = shown != nullptr && shown->sourceEditorOpen;
    if (GuiContext* context = GetContext())
        if (GuiContextOwner* owner = context->GetOwner())
            owner->SetScriptEditorOpen(editorOpen);
    const OV::UIA::Rect areaRect = active != nullptr ? active->GetRect() : OV::UIA::Rect{};
    int32_t height = areaRect.bottom;
    auto* editor = editor_ != nullptr ? dynamic_cast<ScriptEditModule*>(editor_->GetForm()) : nullptr;
    if (editor_ != nullptr) {
        if (editorOpen) {
            if (editor != nullptr) {
                editor->SetSelected(true);
                // Must come before the editor's Refresh: that call shows the slot's text editor
                // only while its hidden flag is clear.
                editor->SetHidden(false);
                editor->Refresh();
            }
            Show(editor_, true);
            OV::UIA::Rect rect = editor_->GetRect();
            const int32_t editorHeight = rect.bottom - rect.top;
            // The editor moves directly below the active area and keeps its height. With the area
            // ending at 120, an editor from 10 to 210 moves to 120 to 320, and the panel becomes
            // 320 high.
            rect.top = areaRect.bottom;
            rect.bottom = rect.top + editorHeight;
            editor_->SetRect(rect);
            height = rect.bottom;
        } else {
            Show(editor_, false);
            if (editor != nullptr)
                editor->SetHidden(true);
        }
    }
    // The width follows the area alone. The height is a bottom coordinate, the editor's when it is
    // open and the area's otherwise.
    const int32_t width = areaRect.right - areaRect.left;
    ResizeTo({width, height});
    // The hosting control keeps its top left corner and takes the new size, so that it matches the
    // resized form.
    if (OV::VGX::Control* host = hostControl) {
        OV::UIA::Rect rect = host->GetRect();
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
        host->SetRect(rect);
    }
}

bool ScriptModule::OnEvent(int32_t code, void* data)
{
    // Nothing is polled while the panel or its host is hidden, so the script's change marks are
    // not taken until it shows again.
    if (code == OV::UIA::EventTimerTick && IsShown() && (hostControl == nullptr || hostControl->IsVisible()))
        PollScript();
    return ScriptPanel::OnEvent(code, data);
}

void ScriptModule::PollScript()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    // The area's update reads the slot, which a load on another thread
    // frees or writes anew: while it holds the lock the script's marks stay
    // for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(engine);
    if (LoadHeld(loading))
        return;
    // Asked first, because changed controls call for a new layout, which the notification brings
    // about through Refresh. The return leaves the values mark untaken for a later tick.
    if (engine->TakeScriptControlsChanged(editAddress, shownSlot)) {
        const int16_t address = int16_t(editAddress);
        PostNotification(&address, true);
        return;
    }
    if (!engine->TakeScriptValuesChanged(editAddress, shownSlot))
        return;
    // Passes false where Refresh passes true, and reaches only the active area; with activeLevel_
    // at 0 there is no module and nothing happens.
    if (ScriptSlotUIModule* module = GetAreaModule(activeLevel_))
        module->RefreshSlot(false);
}
