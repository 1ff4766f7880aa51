/*
 * Shows the panner settings stored in one effect slot and writes edited fields back to the engine.
 * ShowSlot reads the engine and fills the labels and fields, first from Realize and later from the
 * timer tick; OnControlMessage carries values the other way, converted through FieldParameters.
 * Both directions share shown_, which notes the instrument on display, so that an edit is dropped
 * once another has taken its place. The dialog sets the engine, address, group and slot on the
 * form before loading it, because realizing the form reads them.
 */
#include "VantrelUI/frame/SurroundPannerOptionsDialog.h"

#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/controls/ValueEditSubForm.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/frame/dialogs/FrameResources.h"
#include "effects/base/DspModule.h"
#include "engine/core/Engine.h"
#include "engine/core/LoadLock.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/modules/EffectSlot.h"
#include "gp/src/Common/CriticalSection.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Framework/WindowManager.h"

#include <mutex>
#include <string>

namespace {

// The engine parameter of each field and the factor from the shown value
// to the stored one: the cutoff in Hz, the amounts as 0..1 shown in %.
struct FieldParameter {
    int32_t field;
    int32_t parameter;
    // Used on the way to the engine only. ShowSlot multiplies the amounts by 100 itself on the way
    // back, so the two must stay inverse: 35 shown is stored as 0.35 and comes back as 35.
    float scale;
};
constexpr FieldParameter FieldParameters[] = {
    {SurroundPannerOptionsForm::LfeCutoff, 259, 1.0f},
    {SurroundPannerOptionsForm::AirAbsorption, 260, 0.01f},
    {SurroundPannerOptionsForm::DelayPanning, 261, 0.01f},
    {SurroundPannerOptionsForm::Doppler, 262, 0.01f},
};

// Stays in a count label when the group, the instrument or the running module cannot be reached.
constexpr const char* Unknown = "???";

void SetText(OV::VGX::LabelControl* label, const std::string& text)
{
    if (label != nullptr)
        label->SetTextString(text);
}

// The edit box inside the field's sub-form, or null when the field or its sub-form is missing, so
// that callers have one pointer to test.
OV::VGX::ValueEditControl* Box(ValueEditEx* field)
{
    ValueEditSubForm* form = field != nullptr ? field->GetFieldForm() : nullptr;
    return form != nullptr ? form->box : nullptr;
}

void ShowValue(ValueEditEx* field, double value)
{
    if (OV::VGX::ValueEditControl* box = Box(field)) {
        // An earlier ShowUndefined may have left the mark on the box, when the slot was empty at
        // that time.
        box->SetUndefined(false);
        box->SetValue(OV::VGX::ControlValue(value), false, 0, nullptr, true);
    }
}

void ShowUndefined(ValueEditEx* field)
{
    if (OV::VGX::ValueEditControl* box = Box(field))
        box->SetUndefined(true);
}

} // namespace

void SurroundPannerOptionsForm::Realize()
{
    Form::Realize();
    // The base class realizes on every call, but the lookups and AddListener below must run once,
    // or the form would be registered with its fields again.
    if (realizedOnce_)
        return;
    realizedOnce_ = true;
    // Each cast gives null for a control that is missing or of another type, which is why every
    // later use of these pointers tests them first.
    inputCount_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(InputCount));
    outputCount_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(OutputCount));
    inputCaption_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(InputCaption));
    outputCaption_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(OutputCaption));
    lfeCutoff_ = dynamic_cast<ValueEditEx*>(FindControl(LfeCutoff));
    doppler_ = dynamic_cast<ValueEditEx*>(FindControl(Doppler));
    airAbsorption_ = dynamic_cast<ValueEditEx*>(FindControl(AirAbsorption));
    delayPanning_ = dynamic_cast<ValueEditEx*>(FindControl(DelayPanning));
    for (ValueEditEx* field : {lfeCutoff_, doppler_, airAbsorption_, delayPanning_})
        if (field != nullptr)
            field->AddListener(this);
    if (lfeCutoff_ != nullptr)
        lfeCutoff_->SetRange(nullptr, 20, 2500, 1.0f);
    // The three amounts share the range 0 to 100, which the scale of 0.01 maps onto 0 to 1 in the
    // engine.
    for (ValueEditEx* field : {doppler_, airAbsorption_, delayPanning_})
        if (field != nullptr)
            field->SetRange(nullptr, 0, 100, 1.0f);
    ShowSlot();
}

// As the dialog opens it waits for a load on another thread, which frees
// the instrument it reads; a tick's catch-up runs it under a try-lock.
void SurroundPannerOptionsForm::ShowSlot()
{
    // Held until the method returns, since instrument, record and processor are plain pointers
    // into what a load may free.
    std::unique_lock<std::recursive_mutex> loading = LockLoadsOf(engine);
    // Noted under the same lock as the reading below, so that the note and the values on display
    // belong to the same instrument.
    if (engine != nullptr)
        shown_.Note(*engine, address);
    Instrument* instrument = engine != nullptr ? engine->rack.GetInstrument(address) : nullptr;
    std::string inputText = Unknown, outputText = Unknown;
    EffectSlot* record = nullptr;
    const DspSlot* processor = nullptr;
    if (group >= 0) {
        SetText(inputCaption_, "Input Channels (from Samples)");
        SetText(outputCaption_, "Output Channels (to Group Output)");
        if (Group* g = instrument != nullptr ? instrument->GetGroup(group) : nullptr) {
            record = g->GetInsertEffect(slot);
            // The slot is checked here because the array is indexed directly; an index out of
            // range leaves processor null and the output count unknown.
            processor = slot >= 0 && slot < Group::InsertSlotCount ? &g->insertObjects[slot] : nullptr;
            inputText = std::to_string(g->channelCount);
        }
    } else {
        SetText(inputCaption_, "Input Channels (from Group)");
        SetText(outputCaption_, "Output Channels (to Instrument Output)");
        if (instrument != nullptr) {
            record = instrument->GetInsertEffect(slot);
            processor = slot >= 0 && slot < Instrument::EffectSlotCount ? &instrument->insertModules[slot] : nullptr;
            inputText = std::to_string(instrument->channelCount);
        }
    }
    // An effect type of 0 marks an empty slot, which is treated like a missing record: the four
    // fields become undefined. The output count does not depend on this, as it comes from the
    // running object.
    if (record != nullptr && record->effectType == 0)
        record = nullptr;
    // A chain rebuild swaps the running object out under the engine lock
    // and frees it after, with no load lock.
    if (processor != nullptr) {
        // The engine is not null here: processor is set only after an instrument was found, and
        // that needs an engine. The object is fetched and asked inside the lock, and one that is
        // no DspModule leaves the count unknown.
        OV::GP::ScopedLock<OV::GP::CriticalSection> guard(engine->GetEngineLock());
        if (const auto* module = dynamic_cast<const DspModule*>(processor->object))
            outputText = std::to_string(module->GetOutputChannelCount());
    }
    SetText(inputCount_, inputText);
    SetText(outputCount_, outputText);
    if (record == nullptr) {
        for (ValueEditEx* field : {lfeCutoff_, delayPanning_, airAbsorption_, doppler_})
            ShowUndefined(field);
        return;
    }
    const SurroundPannerParams& panner = record->surroundPanner;
    ShowValue(lfeCutoff_, panner.lfeXOverFreq);
    ShowValue(delayPanning_, double(panner.amountDelay) * 100.0);
    ShowValue(airAbsorption_, double(panner.amountAir) * 100.0);
    ShowValue(doppler_, double(panner.amountDoppler) * 100.0);
}

bool SurroundPannerOptionsForm::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != OV::VGX::MessageCommitted || engine == nullptr)
        return false;
    for (const FieldParameter& row : FieldParameters) {
        if (row.field != id)
            continue;
        auto* field = dynamic_cast<ValueEditEx*>(FindControl(id));
        const OV::VGX::ValueEditControl* box = Box(field);
        if (box == nullptr)
            return false;
        // The box's number times the field's divisor is the shown value, and row.scale then makes
        // the stored one: with a divisor of 1, 35 in the Doppler field reaches parameter 262 as
        // 0.35.
        const float value = float(box->value.ToDouble() * double(field->GetDivisor()));
        const std::unique_lock<std::recursive_mutex> loading = LockLoadsForWrite();
        // Without the lock the edit is discarded, yet the message still counts as handled. The
        // lock stays held across SetParameter, so no load can replace the instrument between the
        // check and the write.
        if (loading.owns_lock())
            engine->SetParameter(address, row.parameter, ValueForm::Native, value * row.scale, slot, group, 0,
                                 false, false);
        return true;
    }
    return false;
}

bool SurroundPannerOptionsForm::OnEvent(int32_t code, void* data)
{
    const bool handled = Form::OnEvent(code, data);
    // The refresh is a side effect of the tick; the answer remains that of the base form.
    if (code == OV::UIA::EventTimerTick)
        shown_.CatchUpOnTick(engine, [this] { ShowSlot(); });
    return handled;
}

// Checks against the instrument that ShowSlot noted last. It is public because
// RunSurroundPannerOptionsDialog also needs it, after the dialog has ended.
std::unique_lock<std::recursive_mutex> SurroundPannerOptionsForm::LockLoadsForWrite()
{
    return shown_.LockLoadsForWrite(engine, address);
}

SurroundPannerOptionsDialog::SurroundPannerOptionsDialog(OV::VGX::ResourceContainer* resources, Engine* engine,
                                                         int32_t address, int32_t group, int32_t slot)
    : EditorDialog(resources)
{
    // These four must be set before the form is loaded below, since ShowSlot reads them while the
    // form is realized.
    form_.engine = engine;
    form_.address = address;
    form_.group = group;
    form_.slot = slot;
    form_.SetResourceContainer(resources);
    if (OV::VGX::WindowManager* manager = GetManager())
        manager->LoadAndAddFormBelow(&form_, SurroundPannerOptionsForm::ResourceId, true);
    // The buttons can be found only once the form is loaded. They report to the dialog, while the
    // value fields report to the form.
    for (int32_t id : {SurroundPannerOptionsForm::CloseButton, SurroundPannerOptionsForm::OutRoutingButton})
        if (OV::VGX::Control* button = form_.FindControl(id))
            button->AddListener(this);
}

bool SurroundPannerOptionsDialog::OnControlMessage(int32_t id, int32_t message, void*)
{
    if (message != OV::VGX::MessageCommitted)
        return false;
    if (id == SurroundPannerOptionsForm::CloseButton)
        result_ = Closed;
    else if (id == SurroundPannerOptionsForm::OutRoutingButton)
        result_ = OutRouting;
    else
        return false;
    // The result is stored before the dialog ends; when it ends without either button, result_
    // keeps its initial 0.
    End();
    return true;
}

int32_t RunSurroundPannerOptionsDialog(GuiContext& context, Engine* engine, int32_t address, int32_t group,
                                       int32_t slot)
{
    // Declared before the dialog, so it is destroyed after it and the resources outlast the form
    // that uses them.
    FrameResources resources;
    if (!resources.IsOpen())
        return 0;
    SurroundPannerOptionsDialog dialog(resources.Get(), engine, address, group, slot);
    dialog.Run(context.GetOwner(), "Surround Panner Options", OV::UIA::DialogSystemMenu);
    const int32_t result = dialog.GetResult();
    if (result != SurroundPannerOptionsDialog::OutRouting || group < 0)
        return result;
    // The group's channels onto the instrument's outputs: its up/down mix
    // view opens in the instrument editor, for the instrument the dialog
    // showed only.
    const std::unique_lock<std::recursive_mutex> loading = dialog.GetForm().LockLoadsForWrite();
    // Without the lock the pointer is null and the flag stays untouched, but the notification
    // below is posted all the same.
    if (Instrument* instrument = loading.owns_lock() ? engine->rack.GetInstrument(address) : nullptr)
        instrument->upDownMixOpenGroup = true;
    const int16_t notified = int16_t(address);
    context.PostNotification(&notified, nullptr);
    return result;
}
