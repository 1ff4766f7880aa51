#include "vgx/src/Controls/BuiltinControls.h"

#include "vgx/src/Controls/TextEditControl.h"

namespace OV::VGX {

void RegisterBuiltinControlTypes()
{
    // Text and value fields.
    RegisterTextEditControl();
}

} // namespace OV::VGX
