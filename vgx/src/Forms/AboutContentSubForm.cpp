/*
 * Makes a sub-form control whose form starts as an empty container instead of a loaded resource,
 * and adds its type to the control registry.
 */
#include "vgx/src/Forms/AboutContentSubForm.h"

#include "vgx/src/Forms/ContainerForm.h"
#include "vgx/src/Framework/ControlRegistry.h"

namespace OV::VGX {

Form* AboutContentSubForm::CreateForm()
{
    SetFormId(0);
    return new ContainerForm;
}

void RegisterAboutContentSubForm()
{
    if (!IsControlTypeRegistered(AboutContentSubForm::GetTypeName()))
        RegisterControlTypeFromGetter(AboutContentSubForm::GetTypeName, AboutContentSubForm::Create);
}

} // namespace OV::VGX
