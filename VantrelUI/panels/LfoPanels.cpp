// The LFO and multi-waveform LFO panels and their waveform previews.
#include "VantrelUI/controls/ComboKnob.h"
#include "VantrelUI/controls/GraphDisplay.h"
#include "VantrelUI/panels/ModulatorPanels.h"
#include "engine/modules/ModulatorRecords.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace {

using K = EffectControlKind;

constexpr char FrequencyMark[] = "\xB5";
constexpr char FadeMark[] = "\xB8";
constexpr EffectControl LfoControls[] = {
    {2, K::Knob, FrequencyMark},
    {3, K::Knob, FadeMark},
    {GroupLFOModule::PulseWidthKnobId, K::Knob, PercentMark},
    {21, K::Switch},
    {GroupLFOModule::WaveformMenuId, K::Menu},
};
// The same parameters that OnParameterChanged reads for the preview: 167 is the fade, 168 to 172
// are the levels of the mix, 182 sets the number of cycles and 183 the pulse width.
constexpr int32_t LfoPreviewParameters[] = {167, 168, 169, 170, 171, 172, 182, 183};

// These are the ids of the menu items, and OnParameterChanged also compares them with the
// modulator's lfo.type, so they must keep to the engine's numbering.
enum Waveform : int32_t { Sine = 0, Rectangle = 1, Triangle = 2, Sawtooth = 3, Random = 4, Multi = 5 };

struct WaveformItem {
    const char* text;
    const char* shortText;
    int32_t id;
};
// The menu shows this order, which is not the numeric one; the id, not the position, tells which
// waveform an item means.
constexpr WaveformItem WaveformItems[] = {
    {"sine", nullptr, Sine},      {"triangle", "tri", Triangle}, {"rectangle", "rect", Rectangle},
    {"sawtooth", "saw", Sawtooth}, {"random", "rand", Random},    {"multi", nullptr, Multi},
};

// Below this "Fade in" value the waveform starts at full height.
constexpr float ShortestFade = 0.002f;

} // namespace

GroupLFOModule::GroupLFOModule() : ModulatorPanel("LFO", LfoControls)
{
    showModulation = true;
    // The mask keeps 0 to 32767, which is scaled to -1 to 1: 0 gives -1 and 32767 gives 1. The
    // values are drawn once per panel, so the random preview keeps its shape from one redraw to
    // the next.
    for (float& value : randomValues_)
        value = float(std::rand() & 0x7FFF) / 32767.0f * 2.0f - 1.0f;
}

bool GroupLFOModule::ShowsModulator(const IntMod& modulator) const { return modulator.kind == ModulatorKindLfo; }

std::span<const int32_t> GroupLFOModule::PreviewParameters() const { return LfoPreviewParameters; }

void GroupLFOModule::Realize()
{
    // Read before the base call, since afterwards the panel may already count as realized and the
    // first call could not be told from later ones.
    const bool first = !IsRealized();
    ModulatorPanel::Realize();
    if (!first)
        return;
    graph_ = dynamic_cast<GraphDisplay*>(FindControl(GraphId));
    if (graph_ != nullptr)
        graph_->bipolar = true;
    if (auto* menu = dynamic_cast<OV::VGX::ButtonMenu*>(GetKindControl(WaveformMenuId))) {
        // Emptied first, so that items the menu already holds do not stand beside these.
        menu->GetMenu().RemoveAllItems();
        for (const WaveformItem& item : WaveformItems)
            menu->GetMenu().AppendItem(item.text, item.shortText, item.id);
    }
}

void GroupLFOModule::RefreshKind(const IntMod& modulator)
{
    const int32_t waveform = modulator.lfo.type;
    // Only these two waveforms use the pulse width: the rectangle alone, and the mix that contains
    // one.
    const bool pulse = waveform == LfoWaveformRectangle || waveform == LfoWaveformMulti;
    const bool changed = ShowControl(GetKindControl(PulseWidthKnobId), pulse);
    // The waveform comes from the modulator and not from a preview parameter, so the graph is also
    // redrawn on each refresh.
    OnParameterChanged();
    if (changed)
        SetDirtyFlag();
}

void GroupLFOModule::OnKindControlChanged(int32_t id)
{
    // Of the kind's controls only the waveform menu needs this notification.
    if (id != WaveformMenuId)
        return;
    const int16_t address = int16_t(GetEditAddress());
    PostNotification(&address, true);
}

// Adds to the buffer instead of overwriting it, so several calls build a mix. The graph's width
// holds k half cycles for each periodic shape: k = 2 draws one full cycle, k = 15 draws seven and
// a half.
void GroupLFOModule::AddWaveform(int32_t waveform, std::span<float> buffer, float amplitude, float k,
                                 float pulseWidth) const
{
    const size_t n = buffer.size();
    if (n == 0)
        return;
    const float perSample = k / float(n);
    switch (waveform) {
    case Sine:
        // Negated, so the curve starts at 0 and goes down first.
        for (size_t i = 0; i < n; ++i)
            buffer[i] += amplitude * -float(std::sin(std::numbers::pi * double(perSample) * double(i)));
        break;
    case Rectangle: {
        float p = 0.0f;
        for (size_t i = 0; i < n; ++i) {
            // Low until the phase p passes the pulse width, then high: at 0.25 about the first
            // quarter of each cycle is low. At 1 it stays low, since p is set back before it gets
            // past 1.
            buffer[i] += amplitude * (p > pulseWidth ? 1.0f : -1.0f);
            p += 0.5f * perSample;
            if (p >= 1.0f)
                p = 0.0f;
        }
        break;
    }
    case Triangle: {
        float y = -1.0f, slope = 2.0f * perSample;
        for (size_t i = 0; i < n; ++i) {
            buffer[i] += amplitude * y;
            y += slope;
            // The overshoot is cut off at the turn, so the values never leave -1 to 1 whatever the
            // step.
            if (y > 1.0f) {
                y = 1.0f;
                slope = -slope;
            } else if (y < -1.0f) {
                y = -1.0f;
                slope = -slope;
            }
        }
        break;
    }
    case Sawtooth: {
        float y = -1.0f;
        for (size_t i = 0; i < n; ++i) {
            buffer[i] += amplitude * y;
            y += perSample;
            if (y > 1.0f)
                y = -1.0f;
        }
        break;
    }
    case Random: {
        // A graph narrower than k samples still gets one segment per
        // sample rather than none.
        const size_t length = std::max<size_t>(size_t(float(n) / k), 1);
        size_t segment = 0;
        float y = 0.0f;
        for (size_t i = 0; i < n; ++i) {
            // The index goes up before it is used, so the first segment takes value 1, and the
            // modulo wraps it round the table. With 100 samples and k = 15 a segment is 6 samples
            // long, which makes 17 segments, the last one cut short.
            if (i % length == 0)
                y = randomValues_[++segment % RandomValueCount];
            buffer[i] += amplitude * y;
        }
        break;
    }
    default:
        break;
    }
}

void GroupLFOModule::OnParameterChanged()
{
    if (graph_ == nullptr)
        return;
    // Without a modulator the waveform becomes -1, no case matches, and the graph gets a flat line
    // at 0.
    const IntMod* modulator = FindModulator();
    std::vector<float> buffer(graph_->GetSamples().size(), 0.0f);
    // A parameter from 0 to 1 gives k from 2 to 15, so it never reaches 0, by which AddWaveform
    // divides.
    const float k = 13.0f * GetParameterValue(182).AsFloat() + 2.0f;
    const float pulseWidth = GetParameterValue(183).AsFloat();
    const int32_t waveform = modulator != nullptr ? modulator->lfo.type : -1;
    switch (waveform) {
    case Sine:
    case Rectangle:
    case Triangle:
    case Random:
        AddWaveform(waveform, buffer, 1.0f, k, pulseWidth);
        break;
    case Sawtooth:
        // Falling.
        AddWaveform(Sawtooth, buffer, -1.0f, k, pulseWidth);
        break;
    case Multi: {
        const float sine = GetParameterValueRaw(168).AsFloat();
        const float rectangle = GetParameterValueRaw(169).AsFloat();
        const float triangle = GetParameterValueRaw(170).AsFloat();
        const float sawtooth = GetParameterValueRaw(171).AsFloat();
        const float random = GetParameterValueRaw(172).AsFloat();
        // The floor of 1 means levels are only ever scaled down. Sine and rectangle both at 1 give
        // f = 0.5 and the sum stays within -1 to 1; a sine alone at 0.5 gives f = 1 and keeps its
        // height. Absolute values are summed because a level may be negative.
        const float sum = std::max(std::fabs(sine) + std::fabs(rectangle) + std::fabs(triangle) +
                                       std::fabs(sawtooth) + std::fabs(random),
                                   1.0f);
        const float f = 1.0f / sum;
        AddWaveform(Sine, buffer, f * sine, k, pulseWidth);
        AddWaveform(Rectangle, buffer, f * rectangle, k, pulseWidth);
        AddWaveform(Triangle, buffer, f * triangle, k, pulseWidth);
        // Within the mix the sawtooth runs at twice the rate of the others and rises for a
        // positive level, while the random part below counts for a quarter.
        AddWaveform(Sawtooth, buffer, f * sawtooth, 2.0f * k, pulseWidth);
        AddWaveform(Random, buffer, 0.25f * f * random, k, pulseWidth);
        break;
    }
    default:
        break;
    }
    // The fade's rate comes from the same reading that chose it, so that it
    // never divides by a value below the threshold.
    const float fade = GetParameterValue(167).AsFloat();
    float g = 1.0f, q = 1.0f;
    // Each sample closes the share q of the gap between g and 1. A fade of 0.02 gives q = 0.1, so
    // the gains run 0, 0.1, 0.19 and so on; at exactly 0.002 q is 1 and only the first sample is
    // silenced. Below that g starts at 1 and stays there.
    if (fade >= ShortestFade) {
        g = 0.0f;
        q = ShortestFade / fade;
    }
    for (float& value : buffer) {
        value *= g;
        g += (1.0f - g) * q;
    }
    StorePreview(*graph_, buffer);
}

void GroupLFOMultiModule::Realize()
{
    const bool first = !IsRealized();
    GroupLFOModule::Realize();
    // The base has set its realized state by now, so the answer taken before the call decides; the
    // knobs are adopted just once.
    if (first)
        for (size_t i = 0; i < std::size(LevelKnobIds); ++i)
            levelKnobs_[i] = Adopt<ComboKnob>(LevelKnobIds[i]);
}

void GroupLFOMultiModule::RefreshKind(const IntMod& modulator)
{
    GroupLFOModule::RefreshKind(modulator);
    // The levels matter only in the mix, so with another waveform the knobs are not read again.
    if (modulator.lfo.type != LfoWaveformMulti)
        return;
    for (ComboKnob* knob : levelKnobs_)
        if (knob != nullptr)
            UpdateComboKnob(knob);
}

// The base class has the first turn, and only a commit it did not handle is matched against the
// level knobs. The record is then read as a ComboEvent.
bool GroupLFOMultiModule::OnControlMessage(int32_t id, int32_t message, void* record)
{
    if (GroupLFOModule::OnControlMessage(id, message, record))
        return true;
    if (message != OV::VGX::MessageCommitted)
        return false;
    for (ComboKnob* knob : levelKnobs_)
        if (knob != nullptr && knob->GetId() == id) {
            OnComboKnobEvent(*static_cast<const ComboEvent*>(record));
            return true;
        }
    return false;
}
