#include "VantrelUI/controls/RegisterControls.h"

void RegisterCustomControls()
{
}
