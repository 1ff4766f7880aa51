#pragma once
// The editor's sub-form controls: a widget-library sub-form control that
// also hands out the form it embeds as that form's own class, so owners
// reach the embedded form's operations without casting. The typed form is
// null until the form is created, and while the embedded form is of
// another class than the one asked for.

#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Framework/Form.h"

template <class FormType>
class SubFormCtrl : public OV::VGX::SubFormControl {
public:
    // Asked each time rather than kept: a new form id replaces the embedded
    // form, and a kept pointer would outlive the form it named.
    FormType* GetTypedForm() const { return dynamic_cast<FormType*>(GetForm()); }
    // Hands the size to the embedded form's ResizeTo (for a scrolling form
    // the part it shows); nothing without a form or a size.
    void ForwardToForm(const OV::UIA::Size* size)
    {
        if (OV::VGX::Form* form = GetForm(); form != nullptr && size != nullptr)
            form->ResizeTo(*size);
    }
};
