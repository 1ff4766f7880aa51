// A host process that hands every block the time information of the test.
#pragma once

#include "ab/src/InterfaceRTAS.h"
#include "ab/src/TimeInfo.h"

#include <cstdint>

class ReportedTimeInfo final : public OV::AB::HostProcess {
public:
    int32_t GetInputChannelCount() const override { return 0; }
    int32_t GetHostInterfaceLevel() const override { return 4; }
    void FillTimeInfo(OV::AB::TimeInfo& info) override { info = given; }
    OV::AB::TimeInfo given;
};
