#include "VantrelUI/controls/RegisterControls.h"

#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/controls/LevelMeterForm.h"
#include "VantrelUI/controls/LogFreqGrid.h"
#include "VantrelUI/controls/ProgressBar.h"
#include "VantrelUI/controls/SimpleWaveFormDisplay.h"
#include "VantrelUI/controls/StepEditor.h"
#include "VantrelUI/controls/SurroundEditor.h"

// Form classes first, then control types, each in the order the editor's
// registration table keeps them.
void RegisterCustomControls()
{
    RegisterLevelMeterForm();
    RegisterLevelMeter();
    RegisterStepEditor();
    RegisterProgressBar();
    RegisterLogFreqGrid();
    RegisterSurroundEditor();
    RegisterSimpleWaveFormDisplay();
}
