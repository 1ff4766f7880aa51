#pragma once
// An EngineBase with the focus questions answered "no", for the tests of the
// base's own work.

#include "engine/model/EngineBase.h"

class TestEngine : public EngineBase {
public:
    FocusMonitor* GetFocusMonitor(const Voice&) override { return nullptr; }
    RoutingLevels GetRoutingLevels(int32_t, int32_t) override { return {}; }
    bool IsVoiceInFocus(const Voice&) override { return false; }
    bool IsSendLevelsInFocus(const Voice&) override { return false; }
    bool IsPannerInFocus(const Voice&) override { return false; }
    void SetChangeBit(int32_t) override {}
};
