#pragma once
// The "DFD" option page: the memory of voices that stream from disk, in
// easy mode (one amount) or expert mode (channel buffer size and count),
// and the preload size that may replace the instruments' own. Changes of
// the streaming memory reach every engine at once, once per release of a
// selector, per finished field entry or per change of the mode. Without
// the streaming library only the preload override is offered.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "VantrelUI/frame/options/OptionPage.h"

class OptDFDContentSubFormControl final : public SubFormCtrl<OV::VGX::Form> {
public:
    static OV::VGX::Control* Create() { return new OptDFDContentSubFormControl; }
};

class OptDFDForm final : public OptionPage {
public:
    static OV::VGX::Form* Create() { return new OptDFDForm; }

    static constexpr int32_t ContentArea = 1, ExpertMode = 25, ExpertLabel = 21, ExpertText = 43,
                             OverridePreload = 42, PreloadSelector = 30, PreloadLabel = 14;
    static constexpr int32_t EasyFormId = 68, ExpertFormId = 80, DisabledFormId = 81;

    // Every notification of its controls counts, not only user changes.
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    // The easy or the expert content; nothing without the streaming
    // library.
    void ShowContent(bool expert);
    void SyncPreloadSelector();
    void UpdatePreloadLabel();

private:
    void RealizePage() override;
    void OnUserChange(int32_t id, int32_t message, void* data) override;
};

// The preload size of a selector position, and back: 6144 bytes at 0 to
// 245760 at 1, in steps of 6144.
int32_t PreloadSizeAt(float position);
float PreloadPosition(int32_t bytes);
