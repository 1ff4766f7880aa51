#include "VantrelUI/controls/RegisterControls.h"

#include "VantrelUI/controls/LevelMeter.h"
#include "VantrelUI/controls/LevelMeterForm.h"
#include "VantrelUI/controls/ProgressBar.h"

void RegisterCustomControls()
{
    RegisterLevelMeterForm();
    RegisterLevelMeter();
    RegisterProgressBar();
}
