#pragma once
// A dialog's resource is the form (FRM) of the same id among the module's
// resources; the dialog takes its client size from it, and the widget
// library reads the rest when it fills the dialog.

#include "uia/src/graphics/Geometry.h"

#include <cstdint>

namespace OV::UIA {

// The form's size: the stored one (form versions 3 to 5) or a form's own
// 300 x 200 (versions 1 and 2). False when the layer's module has no such
// form, the record is cut short, its version is unknown or a stored side is
// not between 1 and 32767.
bool ReadDialogResourceSize(uint16_t id, Size& size);

} // namespace OV::UIA
