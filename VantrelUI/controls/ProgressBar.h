#pragma once
// A horizontal bar with one line of text telling how far a long job has
// come and what it does. In busy mode, while the job's length is unknown,
// a block of a fifth of the bar's width bounces from end to end instead,
// moved by the busy step on every timer event. The owner sets the font,
// the bar colour and the busy values.
//
// Its record is the control part alone.

#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Resources/Font.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>

class ProgressBar : public OV::VGX::Control {
public:
    static const char* TypeName() { return "ProgressBar"; }
    static OV::VGX::Control* Create() { return new ProgressBar; }

    // Acquires the font unless held, and starts timer 0 (period 1: an
    // event every second form tick).
    void Attach(OV::VGX::Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    bool OnEvent(int32_t code, void* data) override;

    // A fraction below 0 (or no number) keeps the progress. A text is
    // shortened in the middle to the bar's width less 16 pixels, measured
    // with the bar's font, and then kept to its first 320 characters; an
    // empty text clears the line, a null one keeps it.
    void SetProgress(float fraction, const char* text);
    // An attached bar takes the new font at once.
    void SetFontId(int32_t fontId);
    void SetBarColour(uint32_t colour);
    void SetBusy(bool busy);
    void SetBusyOffset(int32_t offset) { busyOffset_ = offset; }
    void SetBusyStep(int32_t step) { busyStep_ = step; }

    float GetProgress() const { return progress_; }
    const char* GetText() const { return text_; }
    int32_t GetFontId() const { return font_.id; }
    bool IsBusy() const { return busy_; }
    int32_t GetBusyOffset() const { return busyOffset_; }
    int32_t GetBusyStep() const { return busyStep_; }

    static constexpr int32_t TextCapacity = 320;

private:
    void MoveBusyBlock();

    float progress_ = 0.0f;
    char text_[TextCapacity + 1] = {};
    OV::VGX::ResourceRef<OV::VGX::Font> font_;
    uint32_t barColour_ = 0xFF325459;
    bool busy_ = false;
    int32_t busyOffset_ = 0;
    int32_t busyStep_ = 0;
    bool ticking_ = false;
};
