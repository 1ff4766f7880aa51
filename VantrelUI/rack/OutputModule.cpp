/*
 * Turns button presses into engine or preference changes and rebuilds the section from that state.
 * Refresh is the centre: it syncs the two toggles, picks the effect panel, has the row rebuild its
 * strips and then lays everything out, in that order because the layout reads heights the earlier
 * steps produce. The selected insert, one packed integer in the engine, decides together with the
 * flags for insert rows and effect editing whether a panel is wanted. Realize has to find the
 * controls first, since Layout does nothing without the frame and the row host.
 */
#include "VantrelUI/rack/OutputModule.h"

#include "VantrelUI/base/Dialogs/MessageBoxes.h"
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/rack/InstEditSubFormCtrl.h"
#include "VantrelUI/rack/OutputChannel.h"
#include "VantrelUI/rack/OutputNotifications.h"
#include "VantrelUI/rack/Outputs.h"
#include "effects/base/ModuleClassId.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/InstrumentRack.h"
#include "engine/modules/EffectSlot.h"
#include "formats/PatchFileLayer.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <iterator>

namespace {

constexpr int32_t NewOutputChannels = 2;

// Ties an effect type to its panel. The subtype range counts for EffectFilter alone; the lookup
// ignores it for the other types, whose rows hold 0, 0.
struct PanelRow {
    int32_t type;
    // For the filter: the subtypes of the row, inclusive.
    int32_t firstSubtype, lastSubtype;
    OutputEffectPanel panel;
};

constexpr PanelRow PanelTable[] = {
    {EffectCompressor, 0, 0, {"CompModuleInst", 24}},
    {EffectLimiter, 0, 0, {"LimiterModuleInst", 181}},
    {EffectInverter, 0, 0, {"InvModuleInst", 79}},
    {EffectSaturation, 0, 0, {"ShaperModuleInst", 22}},
    {EffectFilter, 2, 4, {"FilterModuleInst", 15}},
    {EffectFilter, 6, 17, {"FilterModuleInst", 15}},
    {EffectFilter, 19, 19, {"Filter3x2ModuleInst", 16}},
    {EffectFilter, 22, 22, {"FilterEQ1ModuleInst", 17}},
    {EffectFilter, 23, 23, {"FilterEQ2ModuleInst", 19}},
    {EffectFilter, 24, 24, {"FilterEQ3ModuleInst", 18}},
    {EffectLoFi, 0, 0, {"LoFiModuleInst", 23}},
    {EffectStereoModeller, 0, 0, {"StSprModuleInst", 25}},
    {EffectDistortion, 0, 0, {"DistModuleInst", 21}},
    {EffectPhaser, 0, 0, {"PhaserModule", 107}},
    {EffectFlanger, 0, 0, {"FlangerModule", 106}},
    {EffectChorus, 0, 0, {"ChorusModule", 105}},
    {EffectReverb, 0, 0, {"ReverbModule", 109}},
    {EffectDelay, 0, 0, {"DelayModule", 108}},
    {EffectConvolution, 0, 0, {"IRCModule", 75}},
    {EffectGainer, 0, 0, {"GainerModule", 182}},
};

void NotFocusable(OV::VGX::Control* control)
{
    if (control != nullptr)
        control->focusable = false;
}

} // namespace

// Returns a pointer into the static table, so the caller may keep it and must not free it. Filter
// subtype 7 falls in the row 6 to 17, while subtype 5 lies between the rows 2 to 4 and 6 to 17 and
// yields null.
const OutputEffectPanel* FindOutputEffectPanel(int32_t type, int32_t subtype)
{
    for (const PanelRow& row : PanelTable) {
        if (row.type != type)
            continue;
        if (type != EffectFilter || (subtype >= row.firstSubtype && subtype <= row.lastSubtype))
            return &row.panel;
    }
    return nullptr;
}

// Layout resizes the hosting control through this pointer, so it is set as soon as the form
// exists. A form of another class is returned untouched.
OV::VGX::Form* OutputModuleSubFormControl::CreateForm()
{
    OV::VGX::Form* form = SubFormCtrl<OutputModule>::CreateForm();
    if (auto* module = dynamic_cast<OutputModule*>(form))
        module->host = this;
    return form;
}

// The form has a shown state of its own, which OnEvent tests, so it has to follow the control's
// visibility. Before the form exists there is nothing to tell.
void OutputModuleSubFormControl::SetVisible(bool visible)
{
    SubFormCtrl<OutputModule>::SetVisible(visible);
    if (OV::VGX::Form* form = GetForm())
        form->SetShown(visible);
}

// Null until Realize has found the row control, and also when that control holds no Outputs form,
// so callers have to test it.
Outputs* OutputModule::GetRow() const
{
    return rowHost_ != nullptr ? dynamic_cast<Outputs*>(rowHost_->GetForm()) : nullptr;
}

OV::VGX::SwitchControl* OutputModule::Switch(int32_t id) const
{
    return dynamic_cast<OV::VGX::SwitchControl*>(FindControl(id));
}

void OutputModule::Realize()
{
    FormController::Realize();
    // A first realization outside the hub's lock had no hub to register
    // with.
    if (!IsRegistered())
        Register(4);
    // Later calls stop here, after the retry of the registration; going on would add this form as
    // a listener to the same controls again.
    if (realized_)
        return;
    realized_ = true;
    rowHost_ = dynamic_cast<OV::VGX::SubFormControl*>(FindControl(RowControl));
    if (rowHost_ != nullptr)
        rowHost_->AddListener(this);
    // The row reaches the engine through its owner; without this its Rebuild returns at once and
    // no strips appear.
    if (Outputs* row = GetRow())
        row->owner = this;
    frame_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(FrameLabel));
    // The space below the frame is measured before Layout first moves anything. With a form height
    // of 200 and a frame bottom of 190 it is 10, and Layout adds it again under each new frame
    // bottom.
    if (frame_ != nullptr)
        bottomGap_ = GetSize().height - frame_->GetRect().bottom;
    NotFocusable(rowHost_);
    NotFocusable(frame_);
    for (int32_t id : {AddChannelSwitch, DeleteChannelSwitch, ShowInsertsSwitch, EditEffectSwitch, CloseSwitch,
                       MakeDefaultSwitch, ResetOutMapSwitch}) {
        if (OV::VGX::SwitchControl* control = Switch(id)) {
            control->AddListener(this);
            NotFocusable(control);
        }
    }
    if (OV::VGX::SwitchControl* inserts = Switch(ShowInsertsSwitch))
        inserts->SetValue(GetPreferences().insertsVisible ? 1 : 0);
    if (OV::VGX::SwitchControl* edit = Switch(EditEffectSwitch))
        edit->SetValue(GetEngine() != nullptr && GetEngine()->editOutputEffect ? 1 : 0);
}

bool OutputModule::OnEvent(int32_t code, void* data)
{
    if (!IsShown())
        return true;
    return FormController::OnEvent(code, data);
}

void OutputModule::Refresh()
{
    if (DeferRefreshWhileHidden())
        return;
    // The strips and the effect panel follow the outputs, which a multi
    // load on another thread writes anew: while it holds the lock the
    // section skips its turn for the next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    Engine* engine = GetEngine();
    const bool inserts = GetPreferences().insertsVisible;
    // The switch is written only when it differs from the preference, so a refresh without a
    // change leaves it alone.
    if (OV::VGX::SwitchControl* control = Switch(ShowInsertsSwitch); control != nullptr &&
                                                                      (control->GetState() != 0) != inserts)
        control->SetValue(inserts ? 1 : 0);
    const bool editing = engine != nullptr && engine->editOutputEffect;
    if (OV::VGX::SwitchControl* control = Switch(EditEffectSwitch); control != nullptr &&
                                                                      (control->GetState() != 0) != editing)
        control->SetValue(editing ? 1 : 0);
    // Panel first, strips second: Layout needs the panel's height and the height of the row host,
    // which Rebuild sets.
    const bool created = UpdateEffectPanel();
    if (Outputs* row = GetRow())
        row->Rebuild();
    Layout();
    // For a new panel UpdateEffectPanel has already broadcast the address, so only the other case
    // is announced here. A selection of 0x0302 is output 3, insert 2, and gives 8192 + 3 = 8195;
    // no selection gives 8191.
    if (!created) {
        const int32_t selected = engine != nullptr ? engine->selectedOutputInsert : -1;
        const int16_t address = int16_t(selected < 0 ? NoOutputAddress : OutputPanelAddressBase + (selected >> 8));
        BroadcastNotification(&address, false);
    }
}

void OutputModule::OnNotify(const int16_t* address, int32_t)
{
    if (address == nullptr)
        return;
    Engine* engine = GetEngine();
    const int32_t selected = engine != nullptr ? engine->selectedOutputInsert : -1;
    if (*address == -1 ||
        (selected != -1 && GetPreferences().insertsVisible && *address == OutputPanelAddressBase + (selected >> 8)))
        Refresh();
}

bool OutputModule::UpdateEffectPanel()
{
    Engine* engine = GetEngine();
    int32_t wanted = -1;
    int32_t channel = -1, slot = -1;
    // Unless all of these hold, wanted stays -1, and an existing panel is removed below.
    if (engine != nullptr && engine->selectedOutputInsert != -1 && GetPreferences().insertsVisible &&
        engine->editOutputEffect) {
        // The low byte holds the insert and the bits above it the output: 0x0205 splits into
        // output 2 and insert 5.
        channel = engine->selectedOutputInsert >> 8;
        slot = engine->selectedOutputInsert & 0xFF;
        const EngineOutputChannel* output = engine->rack.GetOutput(channel);
        // The mask lets slot reach 255, so it is checked against InsertCount before it indexes the
        // effects.
        if (output != nullptr && output->numChannels >= 1 && slot < EngineOutputChannel::InsertCount &&
            !output->effects[slot].IsEmpty())
            wanted = output->effects[slot].GetModuleClassId();
    }
    // A panel that survives this block has the wanted class id, which is why the next test can
    // stop at a non-null panel_. DeleteControl gets only the id, so the pointer has to be cleared
    // here or it would dangle.
    if (panel_ != nullptr && panelClassId_ != wanted) {
        DeleteControl(PanelControl);
        panel_ = nullptr;
        panelClassId_ = -1;
    }
    if (wanted == -1 || panel_ != nullptr)
        return false;
    // A type or subtype that no menu offers (only a stored configuration
    // holds one) gets no panel.
    const OutputEffectPanel* kind = FindOutputEffectPanel(ModuleKindOf(wanted), ModuleSubtypeOf(wanted));
    if (kind == nullptr)
        return false;
    // The context lock spans the making of the host, its form and the variant style; it is
    // released before the notification goes out.
    GuiContext* context = GetContext();
    if (context != nullptr)
        context->Lock();
    auto* host = new InstEditSubFormCtrl;
    host->SetSlotAndMode(slot, OutputSectionMode);
    host->SetId(PanelControl);
    host->SetFormId(kind->formId);
    host->SetFormClassName(kind->className);
    AddControl(host);
    panel_ = host;
    panelClassId_ = wanted;
    if (ModulePanel* panel = host->GetTypedForm())
        panel->ApplyVariantStyle();
    if (context != nullptr)
        context->Unlock();
    // Set before the broadcast, so that the panel has its class id by the time it is told to show
    // values.
    if (ModulePanel* panel = host->GetTypedForm())
        panel->moduleClassId = wanted;
    const int16_t address = int16_t(OutputPanelAddressBase + channel);
    BroadcastNotification(&address, false);
    return true;
}

// Stacks panel and row inside the frame with 3 units left below the row. With a frame top of 40
// and a row 120 high and no panel, the row spans 42 to 162 and the frame ends at 165. A panel 100
// high spans 43 to 143, the row 143 to 263, and the frame ends at 266.
void OutputModule::Layout()
{
    if (frame_ == nullptr || rowHost_ == nullptr)
        return;
    const OV::UIA::Rect frame = frame_->GetRect();
    const int32_t panelHeight = panel_ != nullptr ? panel_->GetRect().Height() : 0;
    if (panel_ != nullptr) {
        const OV::UIA::Rect rect = panel_->GetRect();
        // The qualified call goes straight to Control's SetRect, past any override of the derived
        // control; only the position changes, the size is kept.
        if (rect.left != frame.left + 2 || rect.top != frame.top + 3)
            panel_->Control::SetRect({frame.left + 2, frame.top + 3, frame.left + 2 + rect.Width(),
                                      frame.top + 3 + rect.Height()});
    }
    const OV::UIA::Rect row = rowHost_->GetRect();
    const int32_t bottom = panel_ != nullptr ? frame.top + row.Height() + panelHeight + 6 : frame.top + row.Height() + 5;
    frame_->SetRect({frame.left, frame.top, frame.right, bottom});
    const int32_t rowTop = panel_ != nullptr ? frame.top + panelHeight + 3 : frame.top + 2;
    if (row.left != frame.left + 2 || row.top != rowTop)
        rowHost_->Control::SetRect({frame.left + 2, rowTop, frame.left + 2 + row.Width(), rowTop + row.Height()});
    const OV::UIA::Size size{GetSize().width, bottom + bottomGap_};
    if (size != GetSize())
        SetSize(size);
    // The hosting control keeps its top left corner and takes the form's new size, so both stay
    // equally large.
    if (host != nullptr) {
        const OV::UIA::Rect rect = host->GetRect();
        host->SetRect({rect.left, rect.top, rect.left + size.width, rect.top + size.height});
    }
    SetDirtyFlag();
    // Comes last, because the rack area has to be arranged around the section's final height.
    if (GetContext() != nullptr && GetContext()->GetOwner() != nullptr)
        GetContext()->GetOwner()->LayOutMainForm();
}

// Walks the outputs in use up to the first aux output, so a selected aux strip never counts. With
// main outputs 0 and 1 and an aux output 2, selecting 0 gives 0, and selecting 2 or nothing gives
// 1.
int32_t OutputModule::FindInsertionPoint() const
{
    Engine* engine = GetEngine();
    Outputs* row = GetRow();
    if (engine == nullptr || row == nullptr)
        return -1;
    int32_t point = -1;
    for (int32_t i = 0; i < Outputs::StripCount; ++i) {
        const EngineOutputChannel& output = engine->rack.outputs[i];
        OutputChannelSubFormCtrl* strip = row->GetStrip(i);
        if (output.numChannels <= 0 || strip == nullptr)
            continue;
        if (output.auxIdx >= 0)
            break;
        point = i;
        if (strip->GetTypedForm() != nullptr && strip->GetTypedForm()->IsSelectionFrameShown())
            break;
    }
    return point;
}

// Unlike FindInsertionPoint this looks at aux strips too, so the delete button also works on a
// selected aux output.
int32_t OutputModule::FindSelectedStrip() const
{
    Outputs* row = GetRow();
    if (row == nullptr)
        return -1;
    for (int32_t i = 0; i < Outputs::StripCount; ++i) {
        OutputChannelSubFormCtrl* strip = row->GetStrip(i);
        if (strip != nullptr && strip->GetTypedForm() != nullptr && strip->GetTypedForm()->IsSelectionFrameShown())
            return i;
    }
    return -1;
}

void OutputModule::SaveAsDefault()
{
    Engine* engine = GetEngine();
    if (engine == nullptr)
        return;
    // Without a default folder nothing is written, and a failed write has
    // told the user already: the success text only follows a written file.
    if (OutputConfigurationPath(*engine).IsEmpty() || engine->SaveOutputConfiguration() != 0)
        return;
    ShowMessageBox(SavedAsDefaultText, MessageIconInformation | MessageButtonsOk, 0);
}

// Acts on message 100001 alone and returns false even after handling a button, so the message is
// not reported as taken.
bool OutputModule::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != 100001)
        return false;
    Engine* engine = GetEngine();
    Preferences& preferences = GetPreferences();
    GuiContextOwner* owner = GetContext() != nullptr ? GetContext()->GetOwner() : nullptr;
    switch (id) {
    // Without an engine or a main strip to insert after, the press has no effect.
    case AddChannelSwitch: {
        const int32_t point = FindInsertionPoint();
        if (engine == nullptr || point < 0)
            break;
        engine->InsertOutput(point, NewOutputChannels);
        NotifyAllInstrumentsChanged(*this);
        break;
    }
    case DeleteChannelSwitch: {
        const int32_t selected = FindSelectedStrip();
        if (engine == nullptr || selected < 0)
            break;
        engine->DeleteOutput(selected);
        NotifyAllInstrumentsChanged(*this);
        break;
    }
    case CloseSwitch:
        preferences.outputsVisible = !preferences.outputsVisible;
        if (owner != nullptr)
            owner->LayOutMainForm();
        break;
    case ShowInsertsSwitch:
        preferences.insertsVisible = !preferences.insertsVisible;
        // The hint is hidden only when the insert rows go away, not when they appear.
        if (!preferences.insertsVisible && owner != nullptr)
            owner->HideHint();
        Refresh();
        break;
    case EditEffectSwitch: {
        if (engine == nullptr)
            break;
        // The flag lives in the engine, so the change is posted to the whole multi; this section's
        // own refresh follows from OnNotify.
        engine->editOutputEffect = !engine->editOutputEffect;
        const int16_t address = -1;
        PostNotification(&address, true);
        break;
    }
    case MakeDefaultSwitch:
        SaveAsDefault();
        break;
    case ResetOutMapSwitch:
        if (engine == nullptr)
            break;
        engine->ResetHostOutputMap();
        Refresh();
        break;
    default:
        break;
    }
    return false;
}
