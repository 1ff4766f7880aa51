#pragma once
// The convolution panel's impulse display: the impulse response's columns
// with the marker that splits its early part from its tail, and the
// volume envelope over it, both filling the form's content. The content is
// the view's width times the zoom (1 to 32, doubling and halving with the
// bar's buttons) and scrolls horizontally. A moved marker or envelope goes
// to the convolution at once, and the display is read again.

#include "VantrelUI/controls/SubFormCtrl.h"
#include "vgx/src/Forms/ScrollForm.h"
#include "vgx/src/Framework/ControlListener.h"

#include <cstdint>

class IRCModule;
class IREnvelope;
class SimpleWaveFormDisplay;

class IRWaveFormForm : public OV::VGX::ScrollForm, public OV::VGX::ControlListener {
public:
    static OV::VGX::Form* Create() { return new IRWaveFormForm; }

    static constexpr int32_t DisplayId = 49, EnvelopeId = 55;
    static constexpr int32_t MaxZoom = 32;

    void Realize() override;
    // Both controls take the whole content.
    void SetSize(OV::UIA::Size size) override;
    // The frame, then the content at the zoom.
    void ResizeTo(OV::UIA::Size size) override;
    // Button 1 zooms in, 2 out; the vertical ones do nothing.
    int32_t OnScrollButton(int32_t index) override;
    bool OnControlMessage(int32_t id, int32_t message, void* record) override;

    // False where the zoom stays: out at 1, in at 32, vertically always.
    bool ZoomOutHorizontal();
    bool ZoomInHorizontal();
    bool ZoomOutVertical() { return false; }
    bool ZoomInVertical() { return false; }
    // The columns and the split marker from the owner's convolution.
    void UpdateWaveform();

    int32_t GetZoom() const { return zoom_; }
    SimpleWaveFormDisplay* GetDisplay() const { return display_; }
    IREnvelope* GetEnvelope() const { return envelope_; }

    // Set by the panel when it is realized.
    IRCModule* owner = nullptr;

private:
    void ApplyZoom();

    bool realized_ = false;
    int32_t zoom_ = 1;
    SimpleWaveFormDisplay* display_ = nullptr;
    IREnvelope* envelope_ = nullptr;
};

class IRWaveFormSubFormCtrl final : public SubFormCtrl<IRWaveFormForm> {
public:
    static OV::VGX::Control* Create() { return new IRWaveFormSubFormCtrl; }
};
