/*
 * Turns the gestures of the embedded knob form into positions, value texts and ComboEvents for the
 * listeners. Knob gestures enter through OnKnobChanged, which notes Shift, moves the ring, snaps,
 * formats and then tells; menu choices enter through OnUnitChosen. What is shown lives in the
 * form's controls, so the setters look the form up on each call and skip parts it does not have.
 * Binding, range, caption and Shift state live in the knob itself and outlast a change of form. A
 * menu has to be filled before an item of it can be selected, because the caption mode decides
 * which selection method acts.
 */
#include "VantrelUI/controls/ComboKnob.h"

#include "VantrelUI/controls/DisplayDivisor.h"
#include "VantrelUI/forms/FormControlBindings.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "engine/parametertable/ParameterConversion.h"
#include "uia/src/graphics/Geometry.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

constexpr int32_t RightButton = 2;
constexpr int32_t ReleaseAction = 2;
// The tuning knob: 2400 cents, 24 semitones.
constexpr int32_t TuneSelectorSteps = 2400;
constexpr float TuneFineFactor = 0.01f;
constexpr int32_t TuneKnobSteps = 24;

// The id goes into the menu item, comes back as the event's itemId, and also picks the note glyph,
// so the ids must stay consecutive and in glyph order.
struct TempoItem {
    int32_t id;
    const char* text;
};

// Their short texts are the unit fonts' note glyphs 0xA0.. in order.
constexpr TempoItem TempoItems[] = {
    {1, "whole"},       {2, "whole triplet"},     {3, "half"},  {4, "half triplet"},   {5, "quarter"},
    {6, "quarter triplet"}, {7, "eighth"},        {8, "eighth triplet"}, {9, "sixteenth"},
    {10, "sixteenth triplet"}, {11, "32'th"},     {12, "32'th triplet"}, {13, "64'th"}, {14, "64'th triplet"},
};
constexpr unsigned char FirstNoteGlyph = 0xA0;

// The modifier word of the window layer's record behind a selector change.
uint32_t Modifiers(int32_t cause, const void* event)
{
    if (event == nullptr)
        return 0;
    // The cause tells which record the pointer refers to, so each cast must match its case. Any
    // other cause counts as no modifiers, and so as no Shift.
    switch (cause) {
    case OV::UIA::EventMouseButton: return static_cast<const OV::UIA::MouseButtonEvent*>(event)->modifiers;
    case OV::UIA::EventMouseMove: return static_cast<const OV::UIA::MouseMoveEvent*>(event)->modifiers;
    case OV::UIA::EventMouseWheel: return static_cast<const OV::UIA::MouseWheelEvent*>(event)->modifiers;
    default: return 0;
    }
}

OV::UIA::Point EventPoint(int32_t cause, const void* event)
{
    if (event == nullptr)
        return {0, 0};
    switch (cause) {
    case OV::UIA::EventMouseButton: {
        const auto* mouse = static_cast<const OV::UIA::MouseButtonEvent*>(event);
        return {mouse->x, mouse->y};
    }
    case OV::UIA::EventMouseMove: {
        const auto* move = static_cast<const OV::UIA::MouseMoveEvent*>(event);
        return {move->x, move->y};
    }
    case OV::UIA::EventMouseWheel: {
        const auto* wheel = static_cast<const OV::UIA::MouseWheelEvent*>(event);
        return {wheel->x, wheel->y};
    }
    default: return {0, 0};
    }
}

// Rounds to the nearest step for values from 0 up; the steps must not be 0, which the callers
// check. With 24 steps, 0.52 becomes 12.98, cut to 12, and gives 0.5; 0.53 becomes 13.22, cut to
// 13, and gives about 0.5417.
float Quantised(float value, int32_t steps) { return float(std::trunc(value * steps + 0.5) * (1.0 / steps)); }

} // namespace

ComboKnob::ComboKnob() { SetFormClassName("ComboKnobSubForm"); }

OV::VGX::Form* ComboKnob::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    // The form needs its owner to pass anything on: ComboKnobSubForm drops its messages while the
    // owner is null.
    if (auto* knobForm = dynamic_cast<ComboKnobSubForm*>(form))
        knobForm->owner = this;
    return form;
}

void ComboKnob::Attach(OV::VGX::Form* form)
{
    ComboControl::Attach(form);
    // Binding comes after the base attach and this step because it writes the title and reset
    // value into the form's controls, and does nothing to controls that are not there.
    if (ComboKnobSubForm* knobForm = GetKnobForm())
        knobForm->owner = this;
    if (form == nullptr)
        return;
    int32_t tag = 0, secondary = 0;
    LookupFormControlParameter(form->GetResourceId(), GetId(), &tag, &secondary);
    // A knob the table does not name keeps what its panel bound in code.
    if (tag != 0)
        BindParameter(tag, false);
    if (secondary != 0)
        SetSecondaryParameter(secondary, false);
}

bool ComboKnob::OnEvent(int32_t code, void* data)
{
    if (code == OV::UIA::EventMouseButton && data != nullptr) {
        const auto& mouse = *static_cast<const OV::UIA::MouseButtonEvent*>(data);
        // The event still goes on to the base class afterwards, whose answer is the one returned.
        if (mouse.button == RightButton && mouse.action == ReleaseAction)
            Tell({code, data, mouse.x, mouse.y, this, ComboRightReleased, -1, false});
    }
    return ComboControl::OnEvent(code, data);
}

void ComboKnob::SetValue(float value)
{
    // The position is stored as given, without quantising; GetValue rounds when it is read.
    if (ComboKnobSubForm* form = GetKnobForm()) {
        if (form->knob != nullptr)
            form->knob->SetValue(value);
        if (form->ring != nullptr)
            form->ring->SetValue(value);
    }
}

void ComboKnob::SetValueText(const char* text)
{
    ComboKnobSubForm* form = GetKnobForm();
    if (form == nullptr || form->valueText == nullptr)
        return;
    if (fixedValueText)
        form->valueText->SetTextString(*fixedValueText);
    else
        form->valueText->SetText(text != nullptr ? text : "");
}

void ComboKnob::BindParameter(int32_t tag, bool force)
{
    // Binding the same tag again leaves a title or reset value set since then untouched.
    // ChangeForm forces its way past this, because a new form's controls have neither.
    if (!force && tag == parameter_)
        return;
    parameter_ = tag;
    SetTitle(GetEngineParameterName(tag));
    char text[ParameterTextCapacity] = {};
    const EngineParameterRow row = GetEngineParameterRow(tag);
    // The row holds the default in display form while the selector takes a position, so only the
    // converted number is used; the text buffer is there for the call and is dropped.
    SetDefaultValue(float(FormatParameterValue(tag, ValueForm::Display, ValueForm::Normalized, row.defaultValue, text)));
    // The selector gets 2400 steps but GetValue reports 24, so 100 selector steps make one
    // semitone. With Shift held the finer position is passed through unrounded.
    if (tag == TuneTag) {
        SetStepCount(TuneSelectorSteps);
        SetFineDragFactor(TuneFineFactor);
        knobSteps_ = TuneKnobSteps;
    }
}

float ComboKnob::GetValue() const
{
    ComboKnobSubForm* form = GetKnobForm();
    const float value = form != nullptr && form->knob != nullptr ? form->knob->GetValue() : 0.0f;
    // The Shift state is that of the last gesture and holds until the next one, so a position set
    // by SetValue in between is read by the same rule. Without a form or knob the value is 0.
    return knobSteps_ > 0 && !fineDrag_ ? Quantised(value, knobSteps_) : value;
}

void ComboKnob::SetDefaultValue(float value)
{
    ComboKnobSubForm* form = GetKnobForm();
    if (form != nullptr && form->knob != nullptr)
        form->knob->SetDefaultValue(value);
}

void ComboKnob::SetTitle(const char* text)
{
    ComboKnobSubForm* form = GetKnobForm();
    if (form != nullptr && form->nameText != nullptr)
        form->nameText->SetText(text != nullptr ? text : "");
}

void ComboKnob::SetStepCount(int32_t count)
{
    ComboKnobSubForm* form = GetKnobForm();
    if (form != nullptr && form->knob != nullptr)
        form->knob->SetStepCount(count);
}

void ComboKnob::SetFineDragFactor(float factor)
{
    ComboKnobSubForm* form = GetKnobForm();
    if (form != nullptr && form->knob != nullptr)
        form->knob->SetFineFactor(factor);
}

void ComboKnob::SetDragScale(float scale)
{
    ComboKnobSubForm* form = GetKnobForm();
    if (form != nullptr && form->knob != nullptr)
        form->knob->SetDragSpeed(scale);
}

void ComboKnob::SetRange(const char* title, int32_t minimum, int32_t maximum, float divisor)
{
    // This comes first because the fine drag factor below divides by the stored divisor, and the
    // value text later multiplies by its reciprocal.
    divisor_ = UsableDivisor(divisor);
    minimum_ = float(minimum);
    maximum_ = float(maximum);
    SetTitle(title);
    // A script may declare any two 32-bit bounds: their span can outgrow
    // 32 bits, and the steps then stop at the largest count.
    const int64_t span = int64_t(maximum) - minimum;
    SetStepCount(int32_t(std::clamp<int64_t>(span, std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max())));
    // The fine factor grows with the shown span: bounds 0 and 1000 with a divisor of 10 give 1000
    // / 2500 = 0.4.
    SetFineDragFactor(float(span) / (divisor_ * 250.0f));
    // A divisor of 10 gives "%5.1f". Once this is not empty, OnKnobChanged writes the value text
    // itself instead of leaving it to the listeners.
    valueFormat_ = "%5." + std::to_string(DivisorDecimals(divisor_)) + "f";
}

void ComboKnob::SetIndicatorValue(float value)
{
    ComboKnobSubForm* form = GetKnobForm();
    // Moves the ring away from the knob; the flag lets SyncIndicator bring it back later.
    if (form != nullptr && form->ring != nullptr)
        form->ring->SetValue(value);
    indicatorSet_ = true;
}

void ComboKnob::SyncIndicator()
{
    // Acts once after SetIndicatorValue: the ring returns to the knob's unrounded position and the
    // flag is cleared, so a second call does nothing.
    if (!indicatorSet_)
        return;
    ComboKnobSubForm* form = GetKnobForm();
    if (form != nullptr && form->ring != nullptr && form->knob != nullptr)
        form->ring->SetValue(form->knob->GetValue());
    indicatorSet_ = false;
}

void ComboKnob::SetCaption(const char* text)
{
    // Null removes the caption, which blanks the button in every caption mode; an empty string
    // still counts as a caption.
    if (text != nullptr)
        caption_ = text;
    else
        caption_.reset();
    ShowCaption();
}

void ComboKnob::ShowCaption()
{
    ComboKnobSubForm* form = GetKnobForm();
    OV::VGX::ButtonMenu* button = form != nullptr ? form->unitButton : nullptr;
    if (button == nullptr)
        return;
    if (!caption_) {
        button->SetText("");
    } else if (captionMode_ == CaptionPlain) {
        button->SetText(caption_->c_str());
    } else if (const OV::VGX::PopupMenuItem* first = button->GetMenu().GetItem(0)) {
        // In the menu modes the caption is the short text of item 0. SetItemText takes both texts,
        // so the long one is copied out first and handed back unchanged.
        const std::string text = first->text;
        button->GetMenu().SetItemText(0, text.c_str(), caption_->c_str());
        button->UpdateCaption();
    }
}

void ComboKnob::SetSecondaryParameter(int32_t id, bool force)
{
    if (!force && id == secondaryParameter_)
        return;
    secondaryParameter_ = id;
    // An id of 0 is stored but leaves a menu filled earlier in place.
    if (id != 0)
        FillTempoSyncMenu();
}

void ComboKnob::FillTempoSyncMenu()
{
    captionMode_ = CaptionTempoSync;
    ComboKnobSubForm* form = GetKnobForm();
    OV::VGX::ButtonMenu* button = form != nullptr ? form->unitButton : nullptr;
    if (button == nullptr)
        return;
    // The sub form disables the unit button when it is realized, so filling a menu has to enable
    // it.
    button->SetEnabled(true);
    OV::VGX::PopupMenu& menu = button->GetMenu();
    menu.RemoveAllItems();
    // This must stay the first item, since ShowCaption rewrites item 0 when the caption changes.
    menu.AppendItem("<default>", caption_ ? caption_->c_str() : "", 0);
    menu.AppendSeparator();
    for (const TempoItem& item : TempoItems) {
        // Id 1 gives 0xA0 and id 14 gives 0xAD; the second char ends the string.
        const char glyph[2] = {char(FirstNoteGlyph + item.id - 1), 0};
        menu.AppendItem(item.text, glyph, item.id);
    }
    // Kept out of the table because its short text is a plain character, not the next note glyph.
    menu.AppendItem("256'th", "~", 15);
}

void ComboKnob::SetAuxTargetMenu()
{
    captionMode_ = CaptionSendTarget;
    ComboKnobSubForm* form = GetKnobForm();
    OV::VGX::ButtonMenu* button = form != nullptr ? form->unitButton : nullptr;
    if (button == nullptr)
        return;
    button->SetEnabled(true);
    button->SetBottomInset(-1);
    button->SetTopInset(3);
    OV::VGX::PopupMenu& menu = button->GetMenu();
    menu.RemoveAllItems();
    // The id -1 is also what OnUnitChosen reports when nothing is selected, so listeners see the
    // two alike. The aux ids count from 0 while their texts count from 1: id 0 reads "aux 1".
    menu.AppendItem("<instrument>", "i", -1);
    menu.AppendSeparator();
    for (int32_t aux = 0; aux < 4; ++aux) {
        const std::string text = "aux " + std::to_string(aux + 1);
        const std::string shortText = "a" + std::to_string(aux + 1);
        menu.AppendItem(text.c_str(), shortText.c_str(), aux);
    }
}

void ComboKnob::SelectCaptionItem(int32_t id)
{
    ComboKnobSubForm* form = GetKnobForm();
    // The mode is checked because the two menus share id numbers: 1 is the whole note here but
    // "aux 2" in the send menu.
    if (captionMode_ != CaptionTempoSync || form == nullptr || form->unitButton == nullptr)
        return;
    if (form->unitButton->GetMenu().SelectItemById(id))
        form->unitButton->UpdateCaption();
}

void ComboKnob::SetAuxTarget(int32_t target)
{
    ComboKnobSubForm* form = GetKnobForm();
    if (captionMode_ != CaptionSendTarget || form == nullptr || form->unitButton == nullptr)
        return;
    form->unitButton->GetMenu().SelectItemById(target);
    form->unitButton->UpdateCaption();
}

void ComboKnob::SetBackgroundPicture(int32_t pictureId)
{
    if (OV::VGX::Form* form = GetForm())
        form->SetBackgroundPicture(pictureId);
}

void ComboKnob::ChangeForm(int32_t formId)
{
    ComboKnobSubForm* form = GetKnobForm();
    // Everything shown is copied before SetFormId replaces the form that holds it. The knob's raw
    // position is taken rather than GetValue, so a position between two steps is not rounded.
    const float knobValue = form != nullptr && form->knob != nullptr ? form->knob->GetValue() : 0.0f;
    const float ringValue = form != nullptr && form->ring != nullptr ? form->ring->GetValue() : 0.0f;
    const std::string valueText = form != nullptr && form->valueText != nullptr ? form->valueText->GetText() : "";
    const std::string title = form != nullptr && form->nameText != nullptr ? form->nameText->GetText() : "";
    const int32_t tag = parameter_;
    SetFormId(formId);
    // The old pointer must not be used after the change, and the new form may lack some of the
    // parts.
    form = GetKnobForm();
    if (form != nullptr) {
        if (form->knob != nullptr)
            form->knob->SetValue(knobValue);
        if (form->ring != nullptr)
            form->ring->SetValue(ringValue);
        if (form->valueText != nullptr)
            form->valueText->SetTextString(valueText);
        if (form->nameText != nullptr)
            form->nameText->SetTextString(title);
    }
    // An unbound knob keeps the title its panel gave it (a binding would
    // name it "unknown").
    if (tag != 0)
        BindParameter(tag, true);
}

bool ComboKnob::OnKnobChanged(int32_t cause, void* event, float rawValue)
{
    // Set first, since the snap below and GetValue both depend on it.
    fineDrag_ = (Modifiers(cause, event) & OV::UIA::ModifierShift) != 0;
    ComboKnobSubForm* form = GetKnobForm();
    if (form != nullptr && form->ring != nullptr)
        form->ring->SetValue(rawValue);
    // Only a button record carries an action; a wheel turn is never final.
    const bool final = cause == OV::UIA::EventMouseButton && event != nullptr &&
                       static_cast<const OV::UIA::MouseButtonEvent*>(event)->action == ReleaseAction;
    // The selector is snapped only on release. During a drag it keeps its raw position while
    // GetValue already reports whole steps.
    if (final && knobSteps_ > 0 && !fineDrag_)
        SetValue(Quantised(rawValue, knobSteps_));
    if (!valueFormat_.empty()) {
        const float v = GetValue();
        // The format is one of our own four: one double, nothing else.
        char text[64];
        // With bounds 0 and 200, a divisor of 10 and a position of 0.5 this is 100 * 0.1, shown as
        // 10.0 and padded to five characters.
        std::snprintf(text, sizeof text, valueFormat_.c_str(),
                      double((minimum_ + v * (maximum_ - minimum_)) * (1.0f / divisor_)));
        SetValueText(text);
    }
    const OV::UIA::Point point = EventPoint(cause, event);
    Tell({cause, event, point.x, point.y, this, ComboValueChanged, -1, final});
    return true;
}

void ComboKnob::OnUnitChosen(int32_t cause, void* event)
{
    ComboKnobSubForm* form = GetKnobForm();
    // Stays -1 when no menu holds a selection or the selected index has no item.
    int32_t id = -1;
    if (form != nullptr && form->unitButton != nullptr) {
        OV::VGX::PopupMenu* holder = form->unitButton->GetMenu().FindSelectionMenu();
        const OV::VGX::PopupMenuItem* item = holder != nullptr ? holder->GetItem(holder->GetSelectedIndex()) : nullptr;
        if (item != nullptr)
            id = item->id;
    }
    Tell({cause, event, 0, 0, this, ComboUnitChosen, id, false});
}

// The record is this call's own copy, so its address is good only until Tell returns.
void ComboKnob::Tell(ComboEvent event) { NotifyListeners(OV::VGX::MessageCommitted, &event, false); }
