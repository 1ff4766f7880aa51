#pragma once
// The sub-form control of the about box's header and page areas: instead
// of loading one form it holds a container form, whose pages the about box
// adds and switches between.

#include "vgx/src/Controls/SubFormControl.h"

namespace OV::VGX {

class AboutContentSubForm : public SubFormControl {
public:
    static const char* GetTypeName() { return "AboutContentSubForm"; }
    static Control* Create() { return new AboutContentSubForm; }

    // An empty container form of the control's size; the form id is
    // cleared, so that nothing is loaded into it.
    Form* CreateForm() override;
};

// Registers the type unless the registry has it already: the about box
// does so each time it opens, so only its first opening adds the entry.
void RegisterAboutContentSubForm();

} // namespace OV::VGX
