#pragma once
// One page of a dialog with page buttons: the button that shows it and the
// form class and form resource its page area makes for it.

#include "vgx/src/Controls/SubFormControl.h"

#include <cstdint>

struct DialogPageEntry {
    int32_t button;
    const char* formClass;
    int32_t formId;
};

// Points the page area at the entry's form; the area makes it on its next
// realization.
inline void SelectPageForm(OV::VGX::SubFormControl& area, const DialogPageEntry& entry)
{
    area.SetFormClassName(entry.formClass);
    area.SetFormId(entry.formId);
}
