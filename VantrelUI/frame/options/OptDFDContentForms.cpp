/*
 * Converts selector positions and field entries into streaming memory settings and has the engines
 * take them over. Realize registers a form with its controls and shows the stored preferences.
 * After that, OnControlMessage stores the new value and refreshes the labels on each message from
 * a value control, but starts the costly reallocation only at a left button release or a final
 * field entry. The conversion functions at the top tie positions from 0 to 1 to sizes in whole
 * steps.
 */
#include "VantrelUI/frame/options/OptDFDContentForms.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/controls/ValueEditEx.h"
#include "VantrelUI/controls/ValueEditSubForm.h"
#include "engine/core/DfdBinding.h"
#include "engine/core/Engine.h"
#include "gp/src/Screen/CursorScope.h"
#include "gp/src/Text/String.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Fields/ValueEditControl.h"

#include <cmath>

namespace {

constexpr int32_t PageBytes = 4096;
constexpr int32_t EasyFirstPage = 3072, EasyPageSpan = 89088;
constexpr int32_t SlotStep = 6144, SlotFirstStep = 4, SlotStepSpan = 60;
constexpr int32_t MinimumSlotCount = 16, MaximumSlotCount = 4096;
constexpr int32_t ReleasedAction = 2;

void SetLabel(OV::VGX::Form& form, int32_t id, const std::string& text)
{
    if (auto* label = dynamic_cast<OV::VGX::LabelControl*>(form.FindControl(id)))
        label->SetTextString(text);
}

void SetSelector(OV::VGX::Form& form, int32_t id, float position)
{
    if (auto* selector = dynamic_cast<OV::VGX::SelectorControl*>(form.FindControl(id)))
        selector->SetValue(position);
}

float SelectorValue(OV::VGX::Form& form, int32_t id)
{
    auto* selector = dynamic_cast<OV::VGX::SelectorControl*>(form.FindControl(id));
    // A missing selector reads as position 0, which the conversions turn into the smallest size.
    return selector != nullptr ? selector->GetValue() : 0.0f;
}

} // namespace

int32_t EasyMemoryAt(float position)
{
    // Truncating before the multiplication keeps the result a whole number of pages. Position 0.5
    // gives 0.5 * 89088 + 3072 = 47616 pages, or 195035136 bytes (186 MiB).
    return int32_t(std::trunc(double(position) * EasyPageSpan + EasyFirstPage)) * PageBytes;
}

float EasyMemoryPosition(int32_t bytes)
{
    // Subtracts the 12 MiB that belong to position 0, then divides by the span in bytes: 195035136
    // bytes give 182452224 / 364904448 = 0.5.
    return float(double(bytes - EasyFirstPage * PageBytes) / (double(EasyPageSpan) * PageBytes));
}

int32_t ChannelSlotSizeAt(float position)
{
    // Works in steps as the easy mode does in pages: position 0.5 gives 0.5 * 60 + 4 = 34 steps of
    // 6144, or 208896 bytes.
    return int32_t(std::trunc(double(position) * SlotStepSpan + SlotFirstStep)) * SlotStep;
}

float ChannelSlotSizePosition(int32_t bytes)
{
    // The way back for the same example: (208896 - 24576) / 368640 = 0.5.
    return float(double(bytes - SlotFirstStep * SlotStep) / (double(SlotStep) * SlotStepSpan));
}

std::string ByteSizeText(double bytes)
{
    String text;
    text.FormatByteSize(bytes, false);
    return text.Text() != nullptr ? text.Text() : "";
}

bool IsLeftButtonRelease(int32_t message, const void* data)
{
    // The order of the tests matters: data is read as a SelectorNotification only for a committed
    // message, and causeData as a mouse event only once the cause says that it is one.
    if (message != OV::VGX::MessageCommitted || data == nullptr)
        return false;
    const auto* notification = static_cast<const OV::VGX::SelectorNotification*>(data);
    if (notification->cause != uint32_t(OV::UIA::EventMouseButton) || notification->causeData == nullptr)
        return false;
    const auto* mouse = static_cast<const OV::UIA::MouseButtonEvent*>(notification->causeData);
    return mouse->button == 1 && mouse->action == ReleasedAction;
}

void ReconfigureStreamingEngines()
{
    // The scope object needs a name: an unnamed temporary would end before the reallocation
    // begins. Callers store the new preferences before they call this.
    CursorScope wait(CursorWait);
    DfdBinding::Get().ReallocateClientMemory();
}

void OptDFDContentSubFormEasy::Realize()
{
    Form::Realize();
    // A repeated Realize must not register the listener twice. It also leaves the selector and the
    // labels as they are.
    if (listening_)
        return;
    listening_ = true;
    if (OV::VGX::Control* selector = FindControl(MemorySelector))
        selector->AddListener(this);
    const int32_t memory = GetPreferences().dfdEasyModeMem;
    // The labels are filled from the stored amount itself, not from the selector, so they show it
    // without the rounding of a trip through a position.
    SetSelector(*this, MemorySelector, EasyMemoryPosition(memory));
    UpdateLabels(memory);
}

void OptDFDContentSubFormEasy::UpdateLabels(int32_t memoryBytes)
{
    const DfdGeometry geometry = Engine::ComputeDfdEasyModeGeometry(uint32_t(memoryBytes));
    // The voice count below is an integer division, so an odd buffer is dropped: 101 buffers show
    // 50 voices.
    SetLabel(*this, MemoryLabel, ByteSizeText(memoryBytes));
    // Each stereo voice streams through two channel buffers.
    SetLabel(*this, VoicesLabel, std::to_string(geometry.slotCount / 2));
}

bool OptDFDContentSubFormEasy::OnControlMessage(int32_t id, int32_t message, void* data)
{
    if (id != MemorySelector)
        return true;
    // The position is read from the control, not from data, so this works for any message the
    // selector sends, drag steps included.
    const int32_t memory = EasyMemoryAt(SelectorValue(*this, MemorySelector));
    GetPreferences().dfdEasyModeMem = memory;
    UpdateLabels(memory);
    if (IsLeftButtonRelease(message, data))
        ReconfigureStreamingEngines();
    return true;
}

void OptDFDContentSubFormExpert::Realize()
{
    Form::Realize();
    if (listening_)
        return;
    listening_ = true;
    for (int32_t id : {SlotSizeSelector, SlotCountField})
        if (OV::VGX::Control* control = FindControl(id))
            control->AddListener(this);
    const Preferences& preferences = GetPreferences();
    SetSelector(*this, SlotSizeSelector, ChannelSlotSizePosition(preferences.dfdChannelSlotSize));
    if (auto* field = dynamic_cast<ValueEditEx*>(FindControl(SlotCountField))) {
        field->SetRange(nullptr, MinimumSlotCount, MaximumSlotCount, 1.0f);
        // The number box lies in a form inside the field. If either is missing, the box is skipped
        // and the labels are still filled.
        if (ValueEditSubForm* form = field->GetFieldForm(); form != nullptr && form->box != nullptr)
            form->box->SetValue(OV::VGX::ControlValue(double(preferences.dfdNumChannelSlots)), false, 0, nullptr,
                                true);
    }
    UpdateLabels(preferences.dfdChannelSlotSize, preferences.dfdNumChannelSlots);
}

void OptDFDContentSubFormExpert::UpdateLabels(int32_t slotBytes, int32_t slotCount)
{
    SetLabel(*this, SlotSizeLabel, ByteSizeText(slotBytes));
    // Within this page's ranges the product peaks at 393216 * 4096 = 1610612736 bytes, which fits
    // into 32 bits.
    SetLabel(*this, TotalLabel, ByteSizeText(double(uint32_t(slotBytes) * uint32_t(slotCount))));
}

bool OptDFDContentSubFormExpert::OnControlMessage(int32_t id, int32_t message, void* data)
{
    Preferences& preferences = GetPreferences();
    if (id == SlotSizeSelector) {
        preferences.dfdChannelSlotSize = ChannelSlotSizeAt(SelectorValue(*this, SlotSizeSelector));
        UpdateLabels(preferences.dfdChannelSlotSize, preferences.dfdNumChannelSlots);
        if (IsLeftButtonRelease(message, data))
            ReconfigureStreamingEngines();
    } else if (id == SlotCountField) {
        auto* field = dynamic_cast<ValueEditEx*>(FindControl(SlotCountField));
        ValueEditSubForm* form = field != nullptr ? field->GetFieldForm() : nullptr;
        if (form == nullptr || form->box == nullptr)
            return true;
        // The count is the box's value times the field's divisor, cut to a whole number: 64.9 with
        // divisor 1 gives 64.
        preferences.dfdNumChannelSlots = int32_t(std::trunc(form->box->value.ToDouble() * field->GetDivisor()));
        UpdateLabels(preferences.dfdChannelSlotSize, preferences.dfdNumChannelSlots);
        // Unfinished entries have already updated the preference and the labels; the engines wait
        // for the event marked final. The event is read only for a committed message with data.
        const auto* event = static_cast<const ValueEditExEvent*>(data);
        if (message == OV::VGX::MessageCommitted && event != nullptr && event->final)
            ReconfigureStreamingEngines();
    }
    return true;
}
