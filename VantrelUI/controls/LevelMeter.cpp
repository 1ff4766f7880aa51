/*
 * Registers the level meter's factory under the type name "LevelMeter".
 */
#include "VantrelUI/controls/LevelMeter.h"

#include "vgx/src/Framework/ControlRegistry.h"

void RegisterLevelMeter() { OV::VGX::RegisterControlType("LevelMeter", &LevelMeter::Create); }
