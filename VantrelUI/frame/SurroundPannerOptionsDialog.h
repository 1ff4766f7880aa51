#pragma once
// The "Surround Panner Options" dialog (FRM 180): four settings of the
// surround panner in one insert slot of a group, or of the instrument
// itself (a negative group), written to the engine as they change, and the
// counts of the channels that enter and leave the panner. "Close" ends it
// with 1, "Out Routing..." with 2, the close box with 0.

#include "VantrelUI/forms/EditorDialog.h"
#include "VantrelUI/forms/OwnerCheck.h"
#include "vgx/src/Framework/Form.h"

#include <cstdint>
#include <mutex>

class Engine;
class GuiContext;
class ValueEditEx;

namespace OV::VGX {
class LabelControl;
}

class SurroundPannerOptionsForm final : public OV::VGX::Form, public OV::VGX::ControlListener {
public:
    static constexpr int32_t ResourceId = 180;
    static constexpr int32_t InputCount = 4, OutputCount = 5, InputCaption = 8, OutputCaption = 9;
    static constexpr int32_t LfeCutoff = 61, AirAbsorption = 62, Doppler = 63, DelayPanning = 65;
    static constexpr int32_t CloseButton = 30, OutRoutingButton = 35;

    // The first time: the fields' ranges, the captions and counts of a
    // group's or the instrument's panner, and the panner's values ("???"
    // in the four fields when the slot holds no effect).
    void Realize() override;
    // A field changed: its value goes to the engine at once, only into the
    // instrument the form showed (a load on another thread may replace it
    // while the dialog is up); else nothing is written and the next tick
    // shows what is there.
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;
    bool OnEvent(int32_t code, void* data) override;
    // The load lock for a write into the instrument the form showed; no lock
    // once a load has replaced it.
    std::unique_lock<std::recursive_mutex> LockLoadsForWrite();

    Engine* engine = nullptr;
    int32_t address = -1;
    // Negative: the panner is an insert effect of the instrument.
    int32_t group = -1;
    int32_t slot = 0;

private:
    void ShowSlot();

    OV::VGX::LabelControl* inputCount_ = nullptr;
    OV::VGX::LabelControl* outputCount_ = nullptr;
    OV::VGX::LabelControl* inputCaption_ = nullptr;
    OV::VGX::LabelControl* outputCaption_ = nullptr;
    ValueEditEx* lfeCutoff_ = nullptr;
    ValueEditEx* delayPanning_ = nullptr;
    ValueEditEx* airAbsorption_ = nullptr;
    ValueEditEx* doppler_ = nullptr;
    bool realizedOnce_ = false;
    ShownInstrument shown_;
};

class SurroundPannerOptionsDialog final : public EditorDialog {
public:
    static constexpr int32_t Closed = 1, OutRouting = 2;

    // The form is read and filled at once.
    SurroundPannerOptionsDialog(OV::VGX::ResourceContainer* resources, Engine* engine, int32_t address,
                                int32_t group, int32_t slot);

    // Close and Out Routing... end the dialog with their result.
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

    SurroundPannerOptionsForm& GetForm() { return form_; }
    int32_t GetResult() const { return result_; }

private:
    SurroundPannerOptionsForm form_;
    int32_t result_ = 0;
};

// The main controller's opener: runs the dialog over the editor and, when
// it ended with "Out Routing..." for a group's panner, opens the
// instrument's up/down mix view and posts a notification for the address.
// The dialog's result; 0 when it could not be shown.
int32_t RunSurroundPannerOptionsDialog(GuiContext& context, Engine* engine, int32_t address, int32_t group,
                                       int32_t slot);
