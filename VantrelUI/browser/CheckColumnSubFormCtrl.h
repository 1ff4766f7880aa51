#pragma once
// The sub-form control that hosts a browser tree or list form. The form
// learns which control hosts it, and takes the control's size as the part
// it shows; moving or resizing the control keeps the form's scrolled
// content as it was and gives the part shown the control's new size.

#include "VantrelUI/controls/SubFormCtrl.h"

template <class FormType>
class CheckColumnSubFormCtrl : public SubFormCtrl<FormType> {
public:
    OV::VGX::Form* CreateForm() override
    {
        OV::VGX::Form* form = OV::VGX::SubFormControl::CreateForm();
        if (auto* hosted = dynamic_cast<FormType*>(form)) {
            hosted->SetHostControl(this);
            const OV::UIA::Rect& rect = this->GetRect();
            hosted->ResizeTo({rect.Width(), rect.Height()});
        }
        return form;
    }

    // Without a form only the control moves.
    void SetRect(const OV::UIA::Rect& rect) override
    {
        OV::VGX::Form* form = this->GetForm();
        if (form == nullptr) {
            OV::VGX::Control::SetRect(rect);
            return;
        }
        // The form's own size is its content: a scroll form's GetSize
        // answers its frame.
        const OV::UIA::Size content = form->OV::VGX::Form::GetSize();
        form->ResizeTo({rect.Width(), rect.Height()});
        OV::VGX::SubFormControl::SetRect(rect);
        form->SetSize(content);
    }
};
