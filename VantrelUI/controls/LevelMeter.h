#pragma once
// The level meter control: a sub-form control showing a LevelMeterForm;
// which meter form (size, orientation, look) comes from its form id.

#include "VantrelUI/controls/LevelMeterForm.h"
#include "VantrelUI/controls/SubFormCtrl.h"

class LevelMeter : public SubFormCtrl<LevelMeterForm> {
public:
    static OV::VGX::Control* Create() { return new LevelMeter; }

    // A meter made in code embeds a LevelMeterForm too; a record read
    // later names its own class.
    LevelMeter() { SetFormClassName("LevelMeterForm"); }
};
