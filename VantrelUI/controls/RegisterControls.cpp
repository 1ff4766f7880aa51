#include "VantrelUI/controls/RegisterControls.h"

#include "VantrelUI/controls/StepEditor.h"
#include "VantrelUI/controls/SurroundEditor.h"

void RegisterCustomControls()
{
    RegisterStepEditor();
    RegisterSurroundEditor();
}
