/*
 * Connects a fader sub-form to one engine parameter. Attach looks up the parameter's tag, and
 * binding it sets the fader's default; SetValue then moves the fader and its bar from outside. A
 * change made on the fader arrives in OnFaderChanged, which tells the listeners first and then
 * shows the value hint above the handle, or hides it on release. Calls that need the sub-form or
 * its fader do nothing while it is absent.
 */
#include "VantrelUI/controls/ComboFader.h"

#include "VantrelUI/forms/FormControlBindings.h"
#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "engine/core/Engine.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "engine/parametertable/ParameterConversion.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Framework/DeletionWatch.h"

#include <cmath>
#include <string>

namespace {

constexpr int32_t ReleaseAction = 2;

} // namespace

OV::VGX::Form* ComboFader::CreateForm()
{
    OV::VGX::Form* form = SubFormControl::CreateForm();
    // A form of another class is returned as it is, without a link back to this control.
    if (auto* faderForm = dynamic_cast<ComboFaderSubForm*>(form))
        faderForm->owner = this;
    return form;
}

void ComboFader::Attach(OV::VGX::Form* form)
{
    ComboControl::Attach(form);
    if (form == nullptr)
        return;
    int32_t tag = 0, secondary = 0;
    // Both numbers start at 0, so a tag still 0 afterwards means no binding was found.
    LookupFormControlParameter(form->GetResourceId(), GetId(), &tag, &secondary);
    // A fader the table does not name keeps what its panel bound in code.
    if (tag != 0)
        SetParameterId(tag);
}

void ComboFader::SetParameterId(int32_t tag)
{
    if (tag == parameter_)
        return;
    parameter_ = tag;
    char text[ParameterTextCapacity] = {};
    const EngineParameterRow row = GetEngineParameterRow(tag);
    // The table's default is in display units while the fader works in positions 0..1, hence the
    // conversion. Only the returned number counts; the text buffer is there because the call wants
    // one.
    SetDefaultValue(float(FormatParameterValue(tag, ValueForm::Display, ValueForm::Normalized, row.defaultValue, text)));
}

void ComboFader::SetValue(float value)
{
    ComboFaderSubForm* form = GetFaderForm();
    if (form == nullptr || form->fader == nullptr)
        return;
    // The fader is set first so that the bar is updated against the new value.
    form->fader->SetValue(value);
    form->UpdateBar();
}

float ComboFader::GetValue() const
{
    const ComboFaderSubForm* form = GetFaderForm();
    // 0 is also the answer when there is no fader, so it does not prove that the fader stands at
    // its lowest position.
    return form != nullptr && form->fader != nullptr ? form->fader->GetValue() : 0.0f;
}

void ComboFader::SetDefaultValue(float value)
{
    ComboFaderSubForm* form = GetFaderForm();
    if (form != nullptr && form->fader != nullptr)
        form->fader->SetDefaultValue(value);
}

void ComboFader::SetVertical(bool vertical)
{
    if (ComboFaderSubForm* form = GetFaderForm())
        form->vertical = vertical;
}

void ComboFader::ShowValueHint(int32_t x, int32_t y)
{
    GuiContextOwner* main = GetMainController();
    Engine* engine = controller != nullptr ? controller->GetEngine() : nullptr;
    if (parameter_ == 0 || main == nullptr || engine == nullptr)
        return;
    // The text is asked of the engine rather than worked out from the fader's position, so it
    // shows the value the engine holds. A value "50" with the unit "%" reads "50 %".
    std::string text = engine
                           ->GetParameter(controller->GetEditAddress(), parameter_, ValueForm::Display,
                                          controller->GetModuleSlot(), controller->GetModuleIndex(),
                                          controller->GetPanelMode())
                           .AsText();
    text += " ";
    if (const char* unit = GetEngineParameterUnit(parameter_))
        text += unit;
    main->ShowHint({x, y}, {FaderHintWidth, FaderHintHeight}, text.c_str());
}

void ComboFader::OnFaderChanged(int32_t cause, void* event)
{
    // Only a button release is final; moves, wheel steps and changes without a mouse record are
    // not.
    const bool final = cause == OV::UIA::EventMouseButton && event != nullptr &&
                       static_cast<const OV::UIA::MouseButtonEvent*>(event)->action == ReleaseAction;
    // Listeners get the point 0, 0 when the change did not come from the mouse.
    int32_t x = 0, y = 0;
    if (event != nullptr && (cause == OV::UIA::EventMouseButton || cause == OV::UIA::EventMouseMove ||
                             cause == OV::UIA::EventMouseWheel)) {
        // The three mouse records begin with the point.
        const auto* mouse = static_cast<const OV::UIA::MouseMoveEvent*>(event);
        x = mouse->x;
        y = mouse->y;
    }
    ComboFaderEvent record{cause, event, x, y, this, 1, final};
    {
        // A listener may remove the fader with its panel.
        OV::VGX::DeletionWatch watch(watchable_);
        // Listeners run before the hint because they are the ones who write the parameter, and the
        // hint reads it back from the engine.
        NotifyListeners(OV::VGX::MessageCommitted, &record, false);
        if (watch.Deleted())
            return;
    }
    if (final) {
        if (GuiContextOwner* main = GetMainController())
            main->HideHint();
        return;
    }
    ComboFaderSubForm* form = GetFaderForm();
    if (form == nullptr || form->fader == nullptr)
        return;
    const OV::UIA::Rect& rect = form->fader->GetRect();
    // The handle's middle travels the fader's width less one handle. With the fader from 10 to 130
    // and a handle of 20, travel is 100, and value 0.5 puts the middle at 10 + 10 + 50 = 70,
    // before FaderHintLeft is taken off.
    const int32_t travel = (rect.right - rect.left) - form->handleWidth;
    OV::UIA::Point point{rect.left + form->handleWidth / 2 +
                             int32_t(std::trunc(double(form->fader->GetValue()) * travel)) - FaderHintLeft,
                         rect.top};
    // The point is in the sub-form's coordinates until here; the hint is placed in the window's,
    // and is raised by FaderHintAbove after the conversion.
    form->PointToWindow(point);
    ShowValueHint(point.x, point.y - FaderHintAbove);
}
