/*
 * Shows the owning panel's impulse response as columns and carries edits of the split marker and
 * the envelope back to the engine. Realize sets up the horizontal bar, finds the two child
 * controls and listens to them; owner has to be set before anything can be read or written. A zoom
 * step or a resize recomputes the content size, which both controls then fill. A committed edit
 * goes to the engine, is committed there, and the columns and marker are read again from the
 * result.
 */
#include "VantrelUI/panels/IRWaveFormForm.h"

#include "VantrelUI/controls/IREnvelope.h"
#include "VantrelUI/controls/SimpleWaveFormDisplay.h"
#include "VantrelUI/panels/IRCModule.h"
#include "engine/core/Engine.h"
#include "vgx/src/Detail/ControlEvents.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t PicturePanel = 3, ButtonPictureMode = 2;
constexpr int32_t HorizontalTrackPicture = 472, HorizontalThumbPicture = 473;
// The plus and minus buttons of the horizontal bar.
constexpr int32_t ZoomInPicture = 397, ZoomOutPicture = 396;
constexpr int32_t BarThickness = 15, PlusMinusButtons = 2, BarAlways = 2;
constexpr int32_t DisplayFont = 1;
// The split between the early part and the tail, a fraction of the impulse.
constexpr int32_t SplitPointId = 283;
// The envelope's levels run from -96 dB (0) to 0 dB (1).
constexpr float EnvelopeRangeDb = 96.0f;

} // namespace

void IRWaveFormForm::Realize()
{
    // A repeated call only passes on to the base, so the form is not added as a listener a second
    // time.
    if (realized_) {
        ScrollForm::Realize();
        return;
    }
    realized_ = true;
    OV::VGX::ScrollView& view = GetScrollView();
    view.SetHorizontalThumbMode(PicturePanel);
    view.SetHorizontalThumbPicture(HorizontalThumbPicture);
    view.SetHorizontalTrackMode(PicturePanel);
    view.SetHorizontalTrackPicture(HorizontalTrackPicture);
    view.SetButton1Mode(ButtonPictureMode);
    view.SetButton2Mode(ButtonPictureMode);
    view.SetButton1Picture(ZoomInPicture);
    view.SetButton2Picture(ZoomOutPicture);
    view.SetBarThickness(BarThickness, false);
    view.SetButtonMode(PlusMinusButtons);
    view.SetHorizontalBarMode(BarAlways);
    view.SetThumbMargin(0, 0);
    ScrollForm::Realize();
    display_ = dynamic_cast<SimpleWaveFormDisplay*>(FindControl(DisplayId));
    envelope_ = dynamic_cast<IREnvelope*>(FindControl(EnvelopeId));
    if (display_ != nullptr) {
        display_->AddListener(this);
        display_->SetFontId(DisplayFont);
    }
    if (envelope_ != nullptr)
        envelope_->AddListener(this);
}

void IRWaveFormForm::SetSize(OV::UIA::Size size)
{
    // The base comes first; then both controls get the same rectangle, so the envelope's points
    // stay aligned with the columns below at each zoom.
    ScrollForm::SetSize(size);
    const OV::UIA::Rect content{0, 0, size.width, size.height};
    if (display_ != nullptr)
        display_->SetRect(content);
    if (envelope_ != nullptr)
        envelope_->SetRect(content);
}

void IRWaveFormForm::ApplyZoom()
{
    // A view 400 wide at zoom 4 gives content 1600 wide and as high as the view. The floor of 1
    // keeps the content from being empty while the view has no area.
    const OV::UIA::Rect view = GetScrollView().GetViewRect();
    SetSize({std::max(view.Width(), 1) * zoom_, std::max(view.Height(), 1)});
}

void IRWaveFormForm::ResizeTo(OV::UIA::Size size)
{
    // The base has to take the new frame first, because ApplyZoom reads the view rectangle that
    // results from it.
    ScrollForm::ResizeTo(size);
    ApplyZoom();
}

bool IRWaveFormForm::ZoomOutHorizontal()
{
    // The zoom starts at 1 and only doubles or halves, so it stays a power of two and the halving
    // is exact.
    if (zoom_ < 2)
        return false;
    zoom_ /= 2;
    ApplyZoom();
    UpdateWaveform();
    return true;
}

bool IRWaveFormForm::ZoomInHorizontal()
{
    if (zoom_ >= MaxZoom)
        return false;
    zoom_ *= 2;
    ApplyZoom();
    // The resized display may have a different number of columns, so the peaks are read again
    // after the size is applied.
    UpdateWaveform();
    return true;
}

int32_t IRWaveFormForm::OnScrollButton(int32_t index)
{
    switch (index) {
    case 1:
        return ZoomInHorizontal() ? 1 : 0;
    case 2:
        return ZoomOutHorizontal() ? 1 : 0;
    default:
        return 0;
    }
}

void IRWaveFormForm::UpdateWaveform()
{
    if (display_ == nullptr || owner == nullptr)
        return;
    const IRCModule::Target target = owner->GetTarget();
    // The display decides the resolution: one pair of peaks is requested for each of its columns,
    // and column t takes the values at 2t and 2t + 1.
    std::span<WaveColumn> columns = display_->GetColumns();
    const int32_t width = int32_t(columns.size());
    // Without a running convolution the engine leaves these: flat, no
    // marker.
    std::vector<float> peaks(size_t(width) * 2, 0.0f);
    // Stays negative if the engine writes no split, which the display gets as no marker.
    float split = -1.0f;
    if (target.engine != nullptr && width > 0)
        target.engine->GetImpulseResponsePeaks(target.address, peaks.data(), width, &split, target.slot,
                                               target.insert);
    for (int32_t t = 0; t < width; ++t)
        columns[size_t(t)] = {peaks[size_t(2 * t)], peaks[size_t(2 * t + 1)]};
    display_->markerPosition = split;
    display_->Invalidate(0);
}

bool IRWaveFormForm::OnControlMessage(int32_t id, int32_t message, void*)
{
    // Only committed changes of the two known controls are handled. Anything else returns false
    // before the engine is touched.
    if (message != OV::VGX::MessageCommitted || owner == nullptr)
        return false;
    const IRCModule::Target target = owner->GetTarget();
    if (target.engine == nullptr)
        return false;
    if (id == EnvelopeId && envelope_ != nullptr) {
        // Control levels of 0 to 1 become decibels: 1 gives 0 dB, 0.5 gives -48 dB and 0 gives -96
        // dB. The times are passed on unconverted.
        float levels[IREnvelope::PointCount];
        for (int32_t i = 0; i < IREnvelope::PointCount; ++i)
            levels[i] = (envelope_->levels[size_t(i)] - 1.0f) * EnvelopeRangeDb;
        target.engine->SetConvolutionEnvelope(target.address, target.slot, target.insert, envelope_->times.data(),
                                              levels);
    } else if (id == DisplayId && display_ != nullptr) {
        owner->SetParameter(SplitPointId, ParameterValue::Float(display_->markerPosition));
    } else {
        return false;
    }
    // Both kinds of edit need this commit before the waveform is read back, or the display would
    // show the state before the edit.
    target.engine->CommitConvolutionChanges(target.address, target.slot, target.insert);
    UpdateWaveform();
    return true;
}
