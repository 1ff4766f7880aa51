#pragma once
// The running surround panner as the model sees it: the channel counts that
// decide how many channels a group's or instrument's voices render into and
// how many leave the chain after the panner.

#include "effects/DspObject.h"
#include "effects/ModuleClassId.h"

#include <cstdint>

class SurroundPannerDsp : public ModuleClass<SurroundPannerDsp, DspObject> {
public:
    SurroundPannerDsp() { classId = SurroundPannerClassId; }

    int32_t sourceChannelCount = 0;
    int32_t speakerCount = 0;
    int32_t outputChannelCount = 0;
};
