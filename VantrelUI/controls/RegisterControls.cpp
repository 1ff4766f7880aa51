#include "VantrelUI/controls/RegisterControls.h"

#include "VantrelUI/controls/LogFreqGrid.h"
#include "VantrelUI/controls/SimpleWaveFormDisplay.h"

void RegisterCustomControls()
{
    RegisterLogFreqGrid();
    RegisterSimpleWaveFormDisplay();
}
