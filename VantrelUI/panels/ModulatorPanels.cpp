// The envelope, envelope-follower and glide panels.
#include "VantrelUI/panels/ModulatorPanels.h"

#include "VantrelUI/controls/GraphDisplay.h"
#include "engine/modules/ModulatorRecords.h"
#include "modulation/AhdsrEnvelope.h"
#include "modulation/DbdEnvelope.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <cmath>
#include <vector>

namespace {

using K = EffectControlKind;

// Each row holds a control's id on the form, its type and, where the value has a unit, the mark
// for it. The ids are not engine parameter numbers; the preview lists hold those.
constexpr EffectControl AhdsrControls[] = {
    {20, K::Knob},
    {2, K::Knob, MillisecondMark},
    {3, K::Knob, MillisecondMark},
    {12, K::Knob, MillisecondMark},
    {26, K::Knob, DecibelMark},
    {34, K::Knob, MillisecondMark},
    {21, K::Switch},
};
// The six parameters OnParameterChanged reads: curve, attack, hold, decay, sustain and release. A
// parameter the preview uses but this list lacks would not redraw the curve on a timer tick.
constexpr int32_t AhdsrPreviewParameters[] = {151, 152, 153, 154, 155, 156};

constexpr char BreakMark[] = "\xB1";
constexpr EffectControl DbdControls[] = {
    {2, K::Knob, MillisecondMark},
    {14, K::Knob, MillisecondMark},
    {3, K::Knob, BreakMark},
    {21, K::Switch},
};
// First decay, break level and second decay, in that order.
constexpr int32_t DbdPreviewParameters[] = {159, 160, 161};

// Ids have meaning within one form only: knob 14 is marked in decibels here but in milliseconds in
// the DBD table.
constexpr EffectControl FollowerControls[] = {
    {2, K::Knob, MillisecondMark},
    {3, K::Knob, MillisecondMark},
    {14, K::Knob, DecibelMark},
    {18, K::Knob, DecibelMark},
};

// The menu row brings no items; Realize appends them.
constexpr EffectControl GlideControls[] = {
    {2, K::Knob, MillisecondMark},
    {GroupGlideModule::MenuId, K::Menu},
};

// The previews' sample rate: the graph spans 10 ms, whatever its width.
constexpr float PreviewRate(size_t n) { return float(n) * 100.0f; }

// The AHDSR's times span up to 2.125 ms of the graph, its release 4 ms.
constexpr float AhdsrTimeSpan = 2.125f;
// Attack, hold and decay together take at most 6.375 ms, so they are over before the release
// starts at 7.5 ms. A full 4 ms release is cut off by the graph's right edge at 10 ms.
constexpr float AhdsrReleaseSpan = 4.0f;
// The DBD's decays span up to 5 ms: (e^(4p) - 1) / (e^4 - 1) of it.
constexpr double DbdTimeScale = 0.01865736036 * 5.0;

bool IsEnvelope(const IntMod& modulator, int32_t type)
{
    // The kind is tested first, so the envelope type is consulted only for an envelope.
    return modulator.kind == ModulatorKindEnvelope && modulator.envelope.type == type;
}

} // namespace

GroupAHDSRModule::GroupAHDSRModule() : ModulatorPanel("AHDSR envelope", AhdsrControls) {}

bool GroupAHDSRModule::ShowsModulator(const IntMod& modulator) const
{
    return IsEnvelope(modulator, EnvelopeTypeAhdsr);
}

std::span<const int32_t> GroupAHDSRModule::PreviewParameters() const { return AhdsrPreviewParameters; }

void GroupAHDSRModule::Realize()
{
    const bool first = !IsRealized();
    ModulatorPanel::Realize();
    // Stays null when the form has no such graph, and OnParameterChanged then returns at once.
    if (first)
        graph_ = dynamic_cast<GraphDisplay*>(FindControl(GraphId));
}

void GroupAHDSRModule::OnParameterChanged()
{
    if (graph_ == nullptr)
        return;
    // The curve goes to the envelope as the raw value, while the times are knob positions scaled
    // to milliseconds: a decay knob at 0.5 gives 1.0625 ms.
    const float curve = GetParameterValueRaw(151).AsFloat();
    const float attack = AhdsrTimeSpan * GetParameterValue(152).AsFloat();
    const float hold = AhdsrTimeSpan * GetParameterValue(153).AsFloat();
    const float decay = AhdsrTimeSpan * GetParameterValue(154).AsFloat();
    const float sustain = GetParameterValue(155).AsFloat();
    const float release = AhdsrReleaseSpan * GetParameterValue(156).AsFloat();

    // One value is rendered per graph sample. With 200 samples the rate is 20000 Hz, so each
    // sample stands for 0.05 ms and the row for 10 ms.
    const size_t n = graph_->GetSamples().size();
    AhdsrEnvelope envelope;
    envelope.SetSampleRate(PreviewRate(n));
    // The order in which the engine sets up a running envelope.
    envelope.SetSustainLevel(sustain);
    envelope.SetAttackCurve(curve);
    envelope.SetAttackTime(attack);
    envelope.SetHoldTime(hold);
    envelope.SetDecayTime(decay);
    envelope.SetReleaseTime(release);
    envelope.StartVoice();
    std::vector<float> values(n);
    const double releaseAt = 0.75 * double(n);
    for (size_t i = 0; i < n; ++i) {
        // Rendered one sample at a time so that the release can fall on an exact sample. With 200
        // samples releaseAt is 150: sample 150 is still held, 151 is the first released one, and
        // the IsReleased test keeps later passes from releasing again.
        envelope.ProcessBlock(&values[i], 1);
        // Released after this sample: the release acts from the next.
        if (double(i) >= releaseAt && !envelope.IsReleased())
            envelope.Release(0);
    }
    StorePreview(*graph_, values);
}

GroupDBDModule::GroupDBDModule() : ModulatorPanel("DBD envelope", DbdControls) {}

bool GroupDBDModule::ShowsModulator(const IntMod& modulator) const { return IsEnvelope(modulator, EnvelopeTypeDbd); }

std::span<const int32_t> GroupDBDModule::PreviewParameters() const { return DbdPreviewParameters; }

void GroupDBDModule::Realize()
{
    const bool first = !IsRealized();
    ModulatorPanel::Realize();
    if (!first)
        return;
    graph_ = dynamic_cast<GraphDisplay*>(FindControl(GraphId));
    // Set before a preview is stored, because StorePreview converts values according to the
    // graph's mode and the break level may be negative.
    if (graph_ != nullptr)
        graph_->bipolar = true;
}

void GroupDBDModule::OnParameterChanged()
{
    if (graph_ == nullptr)
        return;
    // Exponential, to give short times more of the knob's travel: position 0 gives 0 ms, 0.5 about
    // 0.6 ms and 1 gives 5 ms. Two full decays together just fill the graph's 10 ms.
    const auto time = [](float knob) { return float((std::exp(4.0 * double(knob)) - 1.0) * DbdTimeScale); };
    const float first = time(GetParameterValue(159).AsFloat());
    const float second = time(GetParameterValue(161).AsFloat());
    const float level = GetParameterValueRaw(160).AsFloat();

    const size_t n = graph_->GetSamples().size();
    DbdEnvelope envelope;
    envelope.SetSampleRate(PreviewRate(n));
    envelope.SetFirstDecayTime(first);
    envelope.SetSecondDecayTime(second);
    // The preview draws the break level itself (-1..1), not the engine's
    // threefold break value, so that the curve fits the graph: the slopes
    // follow from it over the decays' whole samples.
    envelope.breakValue = level;
    // Must follow both time setters, whose sample counts it divides by. The first slope runs from
    // 1 to the level, the second from the level to 0. With level 0.5 and decays of 100 and 50
    // samples they are -0.005 and -0.01 per sample; a negative level makes the second slope rise.
    envelope.slope[DbdEnvelope::StageFirstDecay] = (double(level) - 1.0) / double(envelope.firstDecaySamples);
    envelope.slope[DbdEnvelope::StageSecondDecay] = -double(level) / double(envelope.secondDecaySamples);
    envelope.StartVoice();
    std::vector<float> values(n);
    for (size_t i = 0; i < n; ++i)
        envelope.ProcessBlock(&values[i], 1);
    StorePreview(*graph_, values);
}

GroupEnvFModule::GroupEnvFModule() : ModulatorPanel("envelope follower", FollowerControls) { WithoutRouters(); }

// The follower has no preview, so the base's empty parameter list and empty refresh hook stay in
// force.
bool GroupEnvFModule::ShowsModulator(const IntMod& modulator) const
{
    return modulator.kind == ModulatorKindFollower;
}

GroupGlideModule::GroupGlideModule() : ModulatorPanel("glide", GlideControls) { WithoutRouters(); }

bool GroupGlideModule::ShowsModulator(const IntMod& modulator) const { return modulator.kind == ModulatorKindGlide; }

void GroupGlideModule::Realize()
{
    const bool first = !IsRealized();
    ModulatorPanel::Realize();
    if (!first)
        return;
    // GetKindControl searches the table, so this has to come after the base realization, which
    // looks the table's controls up.
    if (auto* menu = dynamic_cast<OV::VGX::ButtonMenu*>(GetKindControl(MenuId))) {
        // Clears whatever the form put in the menu, leaving just the two items below.
        menu->GetMenu().RemoveAllItems();
        menu->GetMenu().AppendItem("speed", nullptr, 0);
        menu->GetMenu().AppendItem("time", nullptr, 1);
    }
}
