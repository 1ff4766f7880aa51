/*
 * Edits the name, channel count and host routing of one output on a copy, and writes the copy to
 * the engine on request. Load fills the copy, the form's controls change it, Refresh shows it and
 * Store writes it back. Stepping to another output stores the present one first, so Cancel drops
 * only the edits not yet stored. The dialog loads the output before it adds the form, and passes
 * "Ok" and Cancel on as its result.
 */
#include "VantrelUI/rack/OutputConfigDialog.h"

#include "VantrelUI/controls/ValueEditEx.h"
#include "engine/core/Engine.h"
#include "engine/model/InstrumentRack.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Framework/WindowManager.h"
#include "vgx/src/Lists/ListControl.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t ValueChanged = 100001;
constexpr int32_t LeftButton = 1;
constexpr int32_t Release = 2;
constexpr int32_t Unrouted = InstrumentRack::Unrouted;
constexpr int32_t LastOutput = InstrumentRack::OutputCount - 1;
constexpr const char* NotConnected = "-- not connected --";

// An output without channels counts as unused and can be neither loaded nor stored. The range
// tests guard the array access.
bool InUse(const Engine& engine, int32_t c)
{
    return c >= 0 && c <= LastOutput && engine.rack.outputs[c].numChannels > 0;
}

// The flat number of output c's first channel: with 2 and 4 channels on outputs 0 and 1, output 2
// starts at 6. There is no range test, so callers check c with InUse first.
int32_t ChannelsBefore(const Engine& engine, int32_t c)
{
    int32_t first = 0;
    for (int32_t i = 0; i < c; ++i)
        first += std::max<int32_t>(engine.rack.outputs[i].numChannels, 0);
    return first;
}

// Byte by byte; a missing name differs from a present one, even an empty one.
bool SameName(const String& a, const String& b)
{
    // strcmp must not be given null, so a missing name is settled by comparing the pointers: they
    // are equal only when both are null.
    if (a.Text() == nullptr || b.Text() == nullptr)
        return a.Text() == b.Text();
    return std::strcmp(a.Text(), b.Text()) == 0;
}

} // namespace

OutputConfigForm::~OutputConfigForm()
{
    if (menu_ != nullptr)
        menu_->LeaveOverlay();
}

// Asking for the output already loaded does nothing, which keeps its unsaved edits. An unused
// output leaves the present copy as it is.
void OutputConfigForm::Load(int32_t c)
{
    if (engine_ == nullptr || c == current_ || !InUse(*engine_, c))
        return;
    const EngineOutputChannel& output = engine_->rack.outputs[c];
    current_ = c;
    count_ = output.numChannels;
    name_ = output.name;
    const int32_t first = ChannelsBefore(*engine_, c);
    // For a stereo output starting at flat channel 4, entries 0 and 1 take the routing of 4 and 5,
    // and the rest are filled with BeyondCount.
    for (int32_t k = 0; k < MapSize; ++k)
        map_[k] = k < count_ && first + k <= LastOutput ? engine_->rack.hostRouting[first + k] : BeyondCount;
}

void OutputConfigForm::Realize()
{
    Form::Realize();
    list_ = dynamic_cast<OV::VGX::ListControl*>(FindControl(ChannelList));
    if (list_ != nullptr) {
        list_->SetHeaderFont(4);
        list_->SetRowFont(4);
        list_->SetRowTopInset(1);
        list_->SetRowBottomInset(1);
        list_->columns[0].width = 40;
        list_->columns[0].title = " ch#";
        list_->columns[1].width = 250;
        list_->columns[1].title = " physical out";
    }
    countField_ = dynamic_cast<ValueEditEx*>(FindControl(CountField));
    if (countField_ != nullptr) {
        countField_->AddListener(this);
        countField_->SetRange(nullptr, 1, 16, 1.0f);
    }
    nameField_ = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(NameField));
    for (int32_t id : {NameField, PreviousButton, NextButton})
        if (OV::VGX::Control* control = FindControl(id))
            control->AddListener(this);
    // Built once. Each item's id is the host output's number, or Unrouted for the last one, so the
    // chosen id can go into map_ as it is.
    if (menu_ == nullptr) {
        menu_ = new OV::VGX::PopupMenu;
        for (int32_t i = 0; i < Engine::GetHostOutputCount(); ++i)
            menu_->AppendItem(Engine::GetHostOutputName(i).Text(), nullptr, i);
        menu_->AppendSeparator();
        menu_->AppendItem(NotConnected, nullptr, Unrouted);
        menu_->SetId(RoutingMenu);
        menu_->AddListener(this);
        AddControl(menu_);
    }
    if (OV::VGX::Control* overlay = FindControl(Overlay)) {
        overlay->SetEnabled(false);
        overlay->SetVisible(false);
    }
    Refresh();
}

void OutputConfigForm::Refresh()
{
    // The count is left alone while the user is typing in it. The box holds the count divided by
    // the field's divisor, and OnCountChanged multiplies it back.
    if (countField_ != nullptr && !countField_->IsEditing())
        if (ValueEditSubForm* field = countField_->GetFieldForm(); field != nullptr && field->box != nullptr)
            field->box->SetValue(OV::VGX::ControlValue(float(count_) * (1.0f / countField_->GetDivisor())), false, 0,
                                 nullptr, false);
    if (nameField_ != nullptr)
        nameField_->SetText(name_.Text() != nullptr ? name_.Text() : "");
    FillRows();
}

// Builds the list anew from the copy. Row k always stands for channel k, so a clicked row can
// serve directly as an index into map_.
void OutputConfigForm::FillRows()
{
    if (list_ == nullptr)
        return;
    list_->RemoveAllRows();
    for (int32_t k = 0; k < count_ && k < MapSize; ++k) {
        const int32_t row = list_->AddRow();
        char number[8];
        std::snprintf(number, sizeof number, "%02d", int(k + 1));
        list_->SetCellText(row, 0, number, nullptr);
        const int32_t host = map_[k];
        // Unrouted is tested first to give it its own text. Any other number outside the host's
        // present outputs is shown as unavailable, and the stored routing stays unchanged.
        if (host == Unrouted)
            list_->SetCellText(row, 1, NotConnected, nullptr);
        else if (host >= 0 && host < Engine::GetHostOutputCount())
            list_->SetCellText(row, 1, Engine::GetHostOutputName(host).Text(), nullptr);
        else
            list_->SetCellText(row, 1, "<unavailable plugin output>", nullptr);
    }
    SetDirtyFlag();
}

bool OutputConfigForm::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventMouseButton && data != nullptr && list_ != nullptr && menu_ != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        const OV::UIA::Rect rows = list_->GetRowsArea();
        if (mouse.button == LeftButton && mouse.action != Release && mouse.x >= rows.left && mouse.x < rows.right &&
            mouse.y >= rows.top && mouse.y < rows.bottom) {
            // While the menu is open, a further press on the rows is swallowed, so row_ cannot
            // change under the pending choice.
            if (!menuOpen_) {
                const OV::VGX::ListHit hit = list_->HitTest(mouse.x, mouse.y);
                if (hit.row >= 0 && hit.row < list_->GetRowCount()) {
                    // The menu's message does not say which row it was opened for, so the row is
                    // kept until the choice arrives.
                    row_ = hit.row;
                    menu_->Popup(mouse.x, mouse.y, this, true, true);
                    menuOpen_ = true;
                }
            }
            return true;
        }
    }
    return Form::OnEvent(code, data);
}

bool OutputConfigForm::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (id == RoutingMenu) {
        if (message == OV::VGX::MessageMenuClosed) {
            menuOpen_ = false;
        } else if (message == ValueChanged) {
            const auto* chosen = static_cast<const OV::VGX::PopupMenuChosen*>(record);
            const OV::VGX::PopupMenuItem* item =
                chosen != nullptr && chosen->menu != nullptr ? chosen->menu->GetItem(chosen->index) : nullptr;
            if (item != nullptr && row_ >= 0 && row_ < MapSize) {
                map_[row_] = item->id;
                FillRows();
            }
            // Forgotten after each choice, so another choice without a new click on a row changes
            // nothing.
            row_ = -1;
        }
        return true;
    }
    if (id == PreviousButton || id == NextButton) {
        StepOutput(id == NextButton);
        return true;
    }
    if (message != ValueChanged)
        return false;
    if (id == NameField && nameField_ != nullptr) {
        // Changes the copy only; the engine is renamed in Store.
        name_ = String(nameField_->GetText().c_str());
        return true;
    }
    if (id == CountField) {
        OnCountChanged();
        return true;
    }
    return false;
}

void OutputConfigForm::OnCountChanged()
{
    ValueEditSubForm* field = countField_ != nullptr ? countField_->GetFieldForm() : nullptr;
    if (field == nullptr || field->box == nullptr)
        return;
    // The fraction is cut off, not rounded: 3.9 counts as 3. Values outside 1..MapSize are ignored
    // and the old count stays.
    const auto n = int32_t(std::trunc(field->box->value.ToDouble() * double(countField_->GetDivisor())));
    if (n == count_ || n < 1 || n > MapSize)
        return;
    // Channels added show as not connected, whatever they held before.
    for (int32_t k = count_; k < n; ++k)
        map_[k] = Unrouted;
    count_ = n;
    FillRows();
}

void OutputConfigForm::Store()
{
    const int32_t g = current_;
    if (engine_ == nullptr || !InUse(*engine_, g))
        return;
    // The count goes first, because the routing below is written only for the channels the engine
    // then reports, and for no more than the copy holds.
    engine_->SetOutputChannelCount(g, count_);
    const int32_t first = ChannelsBefore(*engine_, g);
    const int32_t n = std::min<int32_t>(engine_->rack.outputs[g].numChannels, count_);
    for (int32_t k = 0; k < n && k < MapSize && first + k <= LastOutput; ++k)
        engine_->SetPhysOutMapping(first + k, map_[k]);
    // An unchanged name causes no rename.
    if (!SameName(name_, engine_->rack.outputs[g].name))
        engine_->RenameOutput(g, name_.Text() != nullptr ? name_.Text() : "");
}

// Skips unused outputs and does not wrap around: with outputs 0, 1 and 4 in use, forward from 1
// leads to 4, and forward from 4 does nothing. Without a target nothing is stored and the edits
// stay in the form.
void OutputConfigForm::StepOutput(bool forward)
{
    const int32_t g = current_;
    if (engine_ == nullptr || g < 0 || g > LastOutput)
        return;
    int32_t target = -1;
    if (forward) {
        for (int32_t c = g + 1; c <= LastOutput && target < 0; ++c)
            if (InUse(*engine_, c))
                target = c;
    } else {
        for (int32_t c = g - 1; c >= 0 && target < 0; --c)
            if (InUse(*engine_, c))
                target = c;
    }
    if (target < 0)
        return;
    // Store has to come before Load, which overwrites the copy and the current output's number.
    Store();
    Load(target);
    Refresh();
}

OutputConfigDialog::OutputConfigDialog(OV::VGX::ResourceContainer* resources, Engine* engine, int32_t output)
    : EditorDialog(resources), form_(engine)
{
    // Loaded before the form is added, so that the Refresh at the end of Realize has an output to
    // show.
    form_.Load(output);
    form_.SetResourceContainer(resources);
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->LoadAndAddFormBelow(&form_, OutputConfigForm::ResourceId, true);
    // The buttons are looked up on the form after it has been loaded from the resources, as they
    // are its controls.
    for (int32_t id : {OkButton, CancelButton})
        if (OV::VGX::Control* button = form_.FindControl(id))
            button->AddListener(this);
}

bool OutputConfigDialog::OnControlMessage(int32_t id, int32_t, void*)
{
    if (id == OkButton) {
        form_.Store();
        result_ = Accepted;
        End();
    } else if (id == CancelButton) {
        // Outputs stored earlier by the step buttons stay changed in the engine.
        result_ = Cancelled;
        End();
    }
    return true;
}
