#include "vgx/src/Controls/BuiltinControls.h"

#include "vgx/src/Controls/TextEditControl.h"
#include "vgx/src/Controls/ValueEditControl.h"

namespace OV::VGX {

void RegisterBuiltinControlTypes()
{
    // Text and value fields.
    RegisterTextEditControl();
    RegisterValueEditControl();
}

} // namespace OV::VGX
