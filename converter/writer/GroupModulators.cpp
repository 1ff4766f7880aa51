// A group's modulators: its envelopes, glide and LFOs as internal
// modulators, its performance sources as external ones.
#include "converter/writer/CVantrel.h"
#include "converter/writer/EnvelopeRendering.h"
#include "converter/model/Numbers.h"
#include "converter/files/SessionLog.h"
#include "converter/text/TextUtil.h"
#include "converter/writer/WriterParts.h"
#include "converter/writer/WriterValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// A group holds at most this many external modulation sources; one slot or
// bend range never asks for more modulators than that. A load leaves out
// every modulator past them.
constexpr int ExternalModulatorLimit = 32;

// A group holds at most this many internal modulators (envelopes, LFOs and
// the glide); a load leaves out every one past them, and with it what the
// external modulators route onto it.
constexpr int InternalModulatorLimit = 16;

// The longest glide a written group takes.
constexpr float LongestGlideSeconds = 12.0f;

enum InternalSource { FirstLfo = 7, SecondLfo = 8, AmpEnvelopeSource = 9, FilterEnvelopeSource = 10, PitchEnvelopeSource = 11 };

float AmountScale(int minimum, int range, int amount)
{
    float half = static_cast<float>(range - 1) / 2.0f;
    float wholeHalf = std::trunc(half);
    return (static_cast<float>(minimum) + wholeHalf + static_cast<float>(amount)) * (100.0f / half) / 100.0f;
}

bool IsAhdsrStageTarget(std::u16string_view name)
{
    return name == u"ahdsr_attack" || name == u"ahdsr_decay" || name == u"ahdsr_release";
}

// Whether a flexible envelope stays at the top from its start until the
// release, but for moves that take no time.
bool HoldsTheTop(const CEnv& envelope)
{
    const int held = std::clamp(envelope.lastPoint, 0, CEnv::PointCapacity - 1);
    for (int k = 0; k < held; ++k) {
        const auto at = static_cast<std::size_t>(k);
        if (envelope.times[at] > 0.0f && (envelope.levels[at] != 127 || envelope.levels[at + 1] != 127))
            return false;
    }
    return envelope.levels[static_cast<std::size_t>(held)] == 127;
}

// A flexible envelope takes a stage's time as the times of its points;
// the module names the first eight.
constexpr int TimedFlexPoints = 8;

bool IsStageTarget(std::u16string_view name)
{
    return IsAhdsrStageTarget(name) || name.starts_with(u"zf3_time");
}

// Destinations of the amplitude envelope's attack, decay and release.
bool IsAmpStage(int destination) { return destination >= 5 && destination <= 7; }

// Destinations of the filter envelope's attack, decay and release.
bool IsFilterStage(int destination) { return destination >= 8 && destination <= 10; }

// Destinations of the third envelope's attack, decay and release.
bool IsThirdStage(int destination) { return destination >= 11 && destination <= 13; }

// The stage (a CEnv::Stage) whose time a stage destination is.
int StageOf(int destination) { return (destination - 5) % 3 + CEnv::AttackStage; }

// Destinations of the depth of one of the group's modulators: the second
// LFO (its depth and a share of it), the amplitude envelope, the filter
// envelope and the third envelope.
enum DepthDestination {
    SecondLfoDepth = ModDestinationSecondLfoDepth,
    SecondLfoDepthShare = ModDestinationSecondLfoDepthShare,
    AmpEnvelopeDepth = 20,
    FilterEnvelopeDepth = 21,
    ThirdEnvelopeDepth = 22
};

bool IsModulatorDepth(int destination)
{
    return destination == SecondLfoDepth || destination == SecondLfoDepthShare || destination == AmpEnvelopeDepth ||
        destination == FilterEnvelopeDepth || destination == ThirdEnvelopeDepth;
}

class ModulatorRenderer {
public:
    ModulatorRenderer(const CVantrel& writer, CVantrelStruct& zone, TextBuffer& internal, TextBuffer& external)
        : writer_(writer), zone_(zone), internal_(internal), external_(external),
          current_(writer.dialect == CurrentDialect), internalElement_(current_ ? u"V2_IntMod" : u"OvSS_IntMod"),
          externalElement_(current_ ? u"V2_ExtMod" : u"OvSS_ExtMod"), filterSlot_(GroupFilterSlot(zone))
    {
        zone.CopyModulationsTo(slotCount_, slots_);
    }

    void Render()
    {
        slotRoom_ = ExternalModulatorLimit - StaticModulatorCount();
        FilterEnvelope();
        AmpEnvelope();
        Glide();
        InternalSlots();
        ExternalSlots();
        Velocity(u"VelAmp", zone_.velocityToVolume, u"volume", zone_.velocityToVolumeUseCurve == 1,
                 zone_.velocityVolumeCurve);
        Velocity(u"VelFilter", zone_.velocityToCutoff, u"filterCutoff", zone_.velocityToCutoffUseCurve == 1,
                 zone_.velocityCutoffCurve);
        PitchBend();
        KeyTrackingShare();
    }

private:
    void OpenInternal(int index, std::u16string_view version)
    {
        OpenElement(internal_, writer_.dialect, internalElement_, index, u"", version, ElementGroupRef);
    }
    void CloseInternal() { CloseBlock(internal_, internalElement_); }
    std::u16string_view InternalVersion() const { return current_ ? u"0.60" : u"0.50"; }
    void OpenExternal(std::u16string_view version)
    {
        OpenElement(external_, writer_.dialect, externalElement_, externalIndex_, u"", version, ElementGroupRef);
    }
    void CloseExternal() { CloseBlock(external_, externalElement_); }
    std::u16string_view ExternalVersion() const { return current_ ? u"0.90" : u"0.80"; }

    void StartTargets(TextBuffer& buffer)
    {
        if (current_)
            buffer.Append("<Targets>\r\n<Target index=\"0\">\r\n");
    }
    void EndTargets(TextBuffer& buffer)
    {
        if (current_)
            buffer.Append("</Target>\r\n</Targets>\r\n");
    }
    // The internal modulator whose parameter a target drives: a value among
    // the modulator's own in the first generation, a key of the target block
    // in the current dialect, whose reader takes it nowhere else.
    void TargetObject(TextBuffer& buffer, int index)
    {
        WriteIntValue(buffer, current_ ? "targetObjIdx" : "targetModIdx", index);
    }
    // A target on the group's filter names the filter's insert slot. The
    // first-generation reader binds such targets to the group's filter
    // itself; the current reader takes the slot only from the target block,
    // and a target without it modulates nothing.
    void FilterObject(TextBuffer& buffer, std::u16string_view target)
    {
        if (current_ && filterSlot_ >= 0 && (target == u"filterCutoff" || target == u"filterQ"))
            WriteIntValue(buffer, "targetObjIdx", filterSlot_);
    }
    // A target on a filter the group does not have. The first-generation
    // reader drops it, and with it a modulator left without targets; the
    // current reader would keep it as a modulator that drives nothing. So in
    // the current dialect such a modulator is left out and its index stays
    // free, as a first-generation load leaves it.
    bool Unbound(std::u16string_view target) const { return current_ && Unloaded(target); }
    // A target that a load in either dialect leaves out.
    bool Unloaded(std::u16string_view target) const
    {
        return filterSlot_ < 0 && (target == u"filterCutoff" || target == u"filterQ");
    }
    static void DropFrom(TextBuffer& buffer, int mark) { buffer.Replace(mark, buffer.Length() - mark, ""); }
    bool Dropped(int internalIndex) const
    {
        return internalIndex >= 0 && internalIndex < 32 && (droppedInternal_ >> internalIndex & 1u) != 0;
    }
    // The whole target block of an internal modulator.
    void TargetBlock(std::u16string_view target, std::u16string_view intensity)
    {
        StartTargets(internal_);
        WriteValue(internal_, "target", target);
        WriteValue(internal_, "intensity", intensity);
        FilterObject(internal_, target);
        if (current_) {
            EndTargets(internal_);
            WriteValue(internal_, "routersOpen", "no");
        }
    }

    void Ahdsr(float attack, float decay, float hold, int sustain, float release)
    {
        if (current_)
            WriteValue(internal_, "name", "envelope (ahdsr)");
        OpenElement(internal_, writer_.dialect, u"Envelope", 0, u"ahdsr", u"0.60", ElementTyped);
        WriteValue(internal_, "atkCurving", "-0.33199998736381531");
        WriteFloatValue(internal_, "attack", attack * 1000.0f);
        WriteFloatValue(internal_, "decay", decay * 1000.0f);
        WriteFloatValue(internal_, "hold", hold * 1000.0f);
        WriteFloatValue(internal_, "sustain", static_cast<float>(sustain) / 127.0f);
        WriteFloatValue(internal_, "release", release * 1000.0f);
        internal_.Append("</Envelope>\r\n");
    }

    // The pitch envelope's shape is written where its reader drew the
    // segments itself; a shape of levels alone keeps the pitch envelope's
    // stage times, as the writer has no slopes of its own for a pitch.
    bool ShapedPitchEnvelope() const
    {
        return zone_.pitchEnvUseShape == 1 && zone_.envelopes[CVantrelStruct::PitchEnvelope].ownSegments;
    }

    void RenderShapedEnvelope(const CEnv& shape)
    {
        RenderFlexEnvelope(writer_, internal_, shape);
        internal_.Append("</Envelope>\r\n");
    }

    void Lfo(const LfoSettings& lfo, std::u16string_view pulseWidth)
    {
        // The zone's frequency is the rate the LFO must run at; the engine
        // runs a written frequency slower by its rate law.
        WriteFloatValue(internal_, "frequency", LfoFrequencyFor(lfo.frequency));
        WriteValue(internal_, "pulseWidth", pulseWidth);
        WriteValue(internal_, "retrigger", YesNoText(lfo.retrigger != 0));
        std::u16string_view waveform = u"sine";
        if (lfo.waveform >= 0 && lfo.waveform < static_cast<int>(writer_.lfoWaveformNames.size()))
            waveform = writer_.lfoWaveformNames[lfo.waveform];
        else
            WriteLogLine(u"Unknown LFO waveform " + TextUtil::IntToString(lfo.waveform) + u": written as sine");
        OpenElement(internal_, writer_.dialect, u"LFO", 0, waveform, u"0.50", ElementTyped);
        WriteFloatValue(internal_, "delay", lfo.delay);
        internal_.Append("</LFO>\r\n");
    }

    float SlotIntensity(const CMod& slot, std::u16string_view target) const
    {
        if (target == u"pitch")
            return static_cast<float>(slot.amount) / 1200.0f;
        return AmountScale(slot.amountMin, slot.amountRange, slot.amount);
    }

    void FilterEnvelope()
    {
        WriteLogLine(u"Filter Envelope");
        // An envelope at the top at once and held there leaves the cutoff
        // where it is; a shape is that only if it does not move in between,
        // whatever its simple values say.
        if (!zone_.filterEnvOn ||
            (zone_.filterAttack == 0.0f && zone_.filterSustain == 127 && zone_.filterRelease != 0.0f &&
             (zone_.filterEnvUseShape != 1 || HoldsTheTop(zone_.envelopes[CVantrelStruct::FilterEnvelope]))))
            return;
        const int mark = internal_.Length();
        OpenInternal(0, InternalVersion());
        TargetBlock(u"filterCutoff", TextUtil::FloatToString(static_cast<float>(zone_.filterEnvIntensity) / 127.0f));
        WriteValue(internal_, "bypass", NoYesText(zone_.filterEnvOn != 0));
        WriteValue(internal_, "retrigger", YesNoText(zone_.filterEnvRetrigger != 0));
        if (current_) {
            WriteValue(internal_, "legacyVolumeEnvBehaviour", "no");
            WriteValue(internal_, "classID", "-1");
        }
        if (zone_.filterEnvUseShape == 1) {
            RenderShapedEnvelope(zone_.envelopes[CVantrelStruct::FilterEnvelope]);
        } else {
            Ahdsr(zone_.filterAttack, zone_.filterDecay, zone_.filterHold, zone_.filterSustain,
                  std::max(zone_.filterRelease, 0.004f));
        }
        CloseInternal();
        if (Unbound(u"filterCutoff")) {
            DropFrom(internal_, mark);
            droppedInternal_ |= 1u;
        }
        if (!Unloaded(u"filterCutoff")) {
            filterEnvelopeIndex_ = 0;
            filterEnvelopes_.push_back(0);
            if (zone_.filterEnvUseShape == 1)
                shapes_.push_back({0, &zone_.envelopes[CVantrelStruct::FilterEnvelope]});
        }
        internalIndex_ = 1;
    }

    void AmpEnvelope()
    {
        WriteLogLine(u"Amp Envelope");
        if (!zone_.ampEnvOn && !(zone_.ampAttack == 0.0f && zone_.ampSustain == 127 && zone_.ampRelease == 0.0f))
            return;
        OpenInternal(internalIndex_, InternalVersion());
        ampIndex_ = internalIndex_;
        ampWritten_ = true;
        ampEnvelopes_.push_back(ampIndex_);
        // The intensity is a fraction in both dialects: a whole number would
        // be 0 below full, and a reader skips a modulator of intensity 0,
        // losing the envelope with it.
        TargetBlock(u"volume", TextUtil::FloatToString(static_cast<float>(zone_.ampEnvIntensity) / 127.0f));
        WriteValue(internal_, "bypass", NoYesText(zone_.ampEnvOn != 0));
        WriteValue(internal_, "retrigger", YesNoText(zone_.ampEnvRetrigger != 0));
        if (current_)
            WriteValue(internal_, "classID", "-1");
        if (zone_.ampEnvUseShape == 1) {
            shapes_.push_back({ampIndex_, &zone_.envelopes[CVantrelStruct::AmpEnvelope]});
            CEnv shape = zone_.envelopes[CVantrelStruct::AmpEnvelope];
            if (zone_.oneShot == 1 && shape.lastPoint >= 1 && shape.lastPoint <= 8)
                shape.times[shape.lastPoint] += 10.0f;
            RenderShapedEnvelope(shape);
        } else {
            if (zone_.oneShot == 1)
                zone_.ampRelease += 10.0f;
            Ahdsr(zone_.ampAttack, zone_.ampDecay, zone_.ampHold, zone_.ampSustain, std::max(zone_.ampRelease, 0.004f));
        }
        CloseInternal();
        ++internalIndex_;
    }

    void Glide()
    {
        WriteLogLine(u"Glide");
        // A time that is not a number, as a damaged source can give, writes
        // no glide rather than a coefficient the module cannot take as a
        // length.
        if (!zone_.glideOn || zone_.glideTime == 0.0f || std::isnan(zone_.glideTime))
            return;
        OpenInternal(internalIndex_, InternalVersion());
        TargetBlock(u"pitch", u"1");
        WriteValue(internal_, "bypass", "no");
        WriteValue(internal_, "retrigger", "yes");
        if (current_) {
            WriteValue(internal_, "legacyVolumeEnvBehaviour", "no");
            WriteValue(internal_, "classID", "-1");
            WriteValue(internal_, "name", "glide");
        } else {
            WriteValue(internal_, "source", "glide");
        }
        // The zone keeps its glide time in seconds, the module reads the
        // coefficient of a glide by time as milliseconds.
        const float coefficient = std::clamp(zone_.glideTime, 0.0f, LongestGlideSeconds) * 1000.0f;
        internal_.Append(u"<Glide type=\"time\" version=\"0.50\">\r\n<V name=\"coef\" value=\"" +
                         TextUtil::FloatToString(coefficient) + u"\" />\r\n</Glide>\r\n");
        ++internalIndex_;
        CloseInternal();
    }

    void InternalSlots()
    {
        WriteLogLine(u"IntMods");
        for (int i = 0; i < slotCount_; ++i) {
            WriteLogLine(u"IntMods " + TextUtil::IntToString(i + 1));
            CMod& slot = slots_[i];
            if (slot.source < FirstLfo || slot.source > PitchEnvelopeSource)
                continue;
            int controller = 0;
            std::u16string target = ModulationName(1, slot.destination, controller);
            // An envelope's copy on a target without a name drives nothing
            // once loaded; written, it would only take one of the group's
            // internal modulators, and an external one for its control,
            // from the routings after it. (An LFO's such copy stays: the
            // routings of its depth bind to the last LFO written.)
            if (slot.source >= AmpEnvelopeSource && target.empty()) {
                WriteLogLine(u"Modulation of destination " + TextUtil::IntToString(slot.destination) +
                             u" from source " + TextUtil::IntToString(slot.source) +
                             u" dropped: the module has no such target");
                continue;
            }
            // An envelope's copy always comes with the modulator of its
            // control, a controlled LFO with its controller's.
            const bool withControl = slot.source >= AmpEnvelopeSource || slot.controlSource != 0;
            if (!InternalRoomFor(slot) || (withControl && !RoomFor(slot, 1)))
                continue;
            const int mark = internal_.Length();
            int& firstCopy = firstCopies_[slot.source - FirstLfo];
            if (firstCopy < 0 && !target.empty() && !Unloaded(target)) {
                firstCopy = internalIndex_;
                if (slot.source == SecondLfo)
                    secondLfoTarget_ = target;
            }
            OpenInternal(internalIndex_, InternalVersion());
            StartTargets(internal_);
            WriteValue(internal_, "target", target);
            float intensity = SlotIntensity(slot, target);
            const bool mirrored = InvertModCurve(slot, intensity);
            if (slot.source >= AmpEnvelopeSource) {
                const bool shared = slot.controlSource != 0;
                WriteFloatValue(internal_, "intensity",
                                shared ? ControlledDepth(slot, target, mirrored ? -intensity : intensity)
                                       : intensity);
                FilterObject(internal_, target);
                EndInternalTargets();
                WriteValue(internal_, "bypass", "no");
                int retrigger = slot.source == AmpEnvelopeSource      ? zone_.ampEnvRetrigger
                    : slot.source == FilterEnvelopeSource             ? zone_.filterEnvRetrigger
                                                                      : zone_.pitchEnvRetrigger;
                WriteValue(internal_, "retrigger", YesNoText(retrigger != 0));
                if (current_) {
                    WriteValue(internal_, "legacyVolumeEnvBehaviour", "no");
                    WriteValue(internal_, "classID", "-1");
                }
                if (slot.source == AmpEnvelopeSource)
                    Ahdsr(zone_.ampAttack, zone_.ampDecay, zone_.ampHold, zone_.ampSustain, zone_.ampRelease);
                else if (slot.source == FilterEnvelopeSource)
                    Ahdsr(zone_.filterAttack, zone_.filterDecay, zone_.filterHold, zone_.filterSustain,
                          zone_.filterRelease);
                else if (ShapedPitchEnvelope())
                    RenderShapedEnvelope(zone_.envelopes[CVantrelStruct::PitchEnvelope]);
                else
                    Ahdsr(zone_.pitchAttack, zone_.pitchDecay, zone_.pitchHold, zone_.pitchSustain, zone_.pitchRelease);
                ++internalIndex_;
                CloseInternal();
                DropUnbound(target, mark);
                // Without its own modulator, the filter envelope's first
                // copy stands for it: a routing of its depth drives that copy.
                if (slot.source == FilterEnvelopeSource && filterEnvelopeIndex_ < 0 && !Unloaded(target))
                    filterEnvelopeIndex_ = internalIndex_ - 1;
                if (!Unloaded(target)) {
                    if (slot.source == FilterEnvelopeSource)
                        filterEnvelopes_.push_back(internalIndex_ - 1);
                    else if (slot.source == AmpEnvelopeSource)
                        ampEnvelopes_.push_back(internalIndex_ - 1);
                    else
                        thirdEnvelopes_.push_back(internalIndex_ - 1);
                }
                // A controlled envelope is written as a controlled LFO is:
                // at the depth its controller reaches, the controller taking
                // a share of it. An added depth would leave it at nothing:
                // the module's depth law keeps an envelope of depth 0 still,
                // whatever is added to it, and on the volume the note then
                // played as if the envelope were not there, or, where a
                // first-generation patch takes a volume envelope's depth as
                // its level, not at all. With the share the controller
                // takes the envelope from nothing to its whole depth.
                if (shared)
                    ShareModulator(slot, mirrored);
                else
                    ControlModulator(slot, intensity);
                continue;
            }
            const LfoSettings& lfo = zone_.lfos[slot.source - FirstLfo];
            bool controlled = slot.controlSource != 0;
            // A controller's curve mirrored for the writing keeps its
            // direction through a share of -1, whose upper form takes the
            // curve back; the depth stays the slot's own.
            WriteFloatValue(internal_, "intensity",
                            controlled ? ControlledLfoDepth(slot, target, mirrored ? -intensity : intensity)
                                       : PlainLfoDepth(target, intensity));
            FilterObject(internal_, target);
            EndInternalTargets();
            WriteValue(internal_, "bypass", "no");
            Lfo(lfo, controlled ? u".5" : u"0.5");
            ++internalIndex_;
            lfoMark_ = internalIndex_;
            lfoTarget_ = target;
            CloseInternal();
            DropUnbound(target, mark);
            if (controlled)
                ShareModulator(slot, mirrored);
        }
    }

    // An LFO's depth for its amount's share of the scale. On the volume the
    // share is the depth itself: the gain swings from 1 down to 1 - share,
    // as a source's full depth asks. Other targets take a tenth of it, an
    // uncontrolled LFO's pitch amount given ten to the cent.
    static float PlainLfoDepth(std::u16string_view target, float intensity)
    {
        return target == u"volume" ? intensity : intensity / static_cast<float>(WriterLfoDepthDivisor);
    }

    // A controlled LFO's depth with its controller at the top: what the
    // same amount gives an uncontrolled LFO, so that the controller at its
    // top plays the swing the source names and not ten times it. The pitch
    // is the exception the mappers hand over: a controlled LFO's pitch
    // amounts come in cents, not in tenths of a cent.
    static float ControlledLfoDepth(const CMod& slot, std::u16string_view target, float intensity)
    {
        return LfoShareDepth(target, ControlledDepth(slot, target, intensity));
    }

    // The depth a share of an amount's scale gives an LFO on the target: on
    // the pitch that share of an octave, elsewhere what the same share of
    // its own amount gives it.
    static float LfoShareDepth(std::u16string_view target, float share)
    {
        return target == u"pitch" ? share : PlainLfoDepth(target, share);
    }

    // The target of the LFO modulation that a routing onto an LFO's depth
    // drives: the zone's last, or the second LFO's first; where the zone has
    // none, the pitch LFO the writer makes for it.
    std::u16string_view BoundLfoTarget(int destination) const
    {
        if (destination == SecondLfoDepth)
            return secondLfoTarget_;
        return lfoMark_ == 0 ? std::u16string_view(u"pitch") : std::u16string_view(lfoTarget_);
    }

    // A controlled modulator's depth with its controller at the top: the
    // control amount where the slot has one, else its own; a pitch amount
    // in cents.
    static float ControlledDepth(const CMod& slot, std::u16string_view target, float intensity)
    {
        if (slot.controlAmount == 0)
            return intensity;
        if (target == u"pitch")
            return static_cast<float>(slot.controlAmount) / 1200.0f;
        return AmountScale(slot.controlAmountMin, slot.controlAmountRange, slot.controlAmount);
    }

    // The internal modulator whose depth a depth destination drives: the
    // second LFO's and the third envelope's first copy, the group's
    // amplitude envelope and the filter envelope a load keeps; -1 when the
    // group has none.
    int DepthObject(int destination) const
    {
        switch (destination) {
        case SecondLfoDepth:
        case SecondLfoDepthShare: return firstCopies_[SecondLfo - FirstLfo];
        case AmpEnvelopeDepth: return ampWritten_ ? ampIndex_ : -1;
        case FilterEnvelopeDepth: return filterEnvelopeIndex_;
        case ThirdEnvelopeDepth: return firstCopies_[PitchEnvelopeSource - FirstLfo];
        default: return -1;
        }
    }

    // The internal modulator just written, when its target is unbound.
    void DropUnbound(std::u16string_view target, int mark)
    {
        if (!Unbound(target))
            return;
        DropFrom(internal_, mark);
        if (internalIndex_ - 1 < 32)
            droppedInternal_ |= 1u << (internalIndex_ - 1);
    }

    void EndInternalTargets()
    {
        if (!current_)
            return;
        EndTargets(internal_);
        WriteValue(internal_, "routersOpen", "yes");
    }

    void ControlModulator(const CMod& slot, float intensity)
    {
        // The whole depth, as every other modulator of an intensity carries
        // it: half of it would be read back as the depth, halving it at
        // each conversion.
        float depth = slot.controlAmount != 0
            ? AmountScale(slot.controlAmountMin, slot.controlAmountRange, slot.controlAmount)
            : intensity;
        DepthModulator(slot, u"intensity", depth);
    }

    // The controller of an LFO or envelope written at its full depth: a
    // share of 1 of that depth, so the modulator is still at the
    // controller's bottom and at its whole depth at the top. An added depth
    // would leave a modulator written at none still, and one at full depth
    // unchanged. Through a mirrored curve m the share is -1: the module then
    // takes 1 - m, the curve itself. A controller whose table is not
    // written reaches the module as it is, and a share of -1 would turn it
    // round.
    void ShareModulator(const CMod& slot, bool mirrored)
    {
        DepthModulator(slot, u"intensity_upper", mirrored && WritesControlTable(slot) ? -1.0f : 1.0f);
    }

    // Whether the slot's table goes with the modulator of its control
    // source: a controller's does, and a table the reader gave whole goes
    // with any source, as the module shapes every source by its table.
    static bool WritesControlTable(const CMod& slot)
    {
        int controller = 0;
        return slot.useTable && (slot.ownCurve || ModulationName(0, slot.controlSource, controller) == u"midiCC");
    }

    // An external modulator from the slot's control source on a depth of
    // the internal modulator just written.
    void DepthModulator(const CMod& slot, std::u16string_view target, float depth)
    {
        const int mark = external_.Length();
        OpenExternal(u"0.80");
        StartTargets(external_);
        WriteValue(external_, "target", target);
        WriteFloatValue(external_, "intensity", depth);
        if (current_) {
            TargetObject(external_, internalIndex_ - 1);
            EndTargets(external_);
        }
        WriteValue(external_, "bypass", "no");
        if (!current_)
            TargetObject(external_, internalIndex_ - 1);
        WriteValue(external_, "delay", "0");
        int controller = 0;
        std::u16string source = ModulationName(0, slot.controlSource, controller);
        WriteValue(external_, "source", source);
        if (source == u"midiCC")
            WriteIntValue(external_, "ccNumber", controller);
        if (WritesControlTable(slot))
            RenderModTablePoints(external_, slot);
        CloseExternal();
        // It drives the modulator just written: nothing when that was left out.
        if (current_ && Dropped(internalIndex_ - 1))
            DropFrom(external_, mark);
        ++externalIndex_;
    }

    void ExternalSlots()
    {
        for (int i = 0; i < slotCount_; ++i) {
            CMod& slot = slots_[i];
            if (slot.source < 1 || (slot.source > 6 && slot.source < 12))
                continue;
            WriteLogLine(u"ExtMods " + TextUtil::IntToString(i + 1));
            int unused = 0;
            std::u16string target = ModulationName(1, slot.destination, unused);
            if ((target == u"filterQ" && zone_.filterPoles == 1) ||
                (slot.destination == 2 && (slot.source == 1 || slot.source == 6)))
                continue;
            // A filter envelope's stage time bound to any other envelope
            // would change that envelope instead: with no filter envelope
            // in the group there is nothing to modulate.
            if (IsFilterStage(slot.destination) && filterEnvelopeIndex_ < 0) {
                WriteLogLine(u"Filter envelope stage modulation dropped: the group has no filter envelope");
                continue;
            }
            if (IsAmpStage(slot.destination) && ampEnvelopes_.empty()) {
                WriteLogLine(u"Amplitude envelope stage modulation dropped: the group has no amplitude envelope");
                continue;
            }
            // The third envelope plays only where a slot routes it.
            if (IsThirdStage(slot.destination) && thirdEnvelopes_.empty()) {
                WriteLogLine(u"Third envelope stage modulation dropped: the group has no third envelope");
                continue;
            }
            // A depth of a modulator the group does not have modulates nothing.
            if (IsModulatorDepth(slot.destination) && DepthObject(slot.destination) < 0) {
                WriteLogLine(u"Modulation of destination " + TextUtil::IntToString(slot.destination) +
                             u" dropped: the group has no modulator whose depth it drives");
                continue;
            }
            float intensity = SlotIntensity(slot, target);
            if (!std::isfinite(intensity))
                continue;
            if (OnWriterLfo(slot)) {
                if (intensity > 0.0f && InternalRoomFor(slot) && RoomFor(slot, 1))
                    WriterLfoShare(slot);
                continue;
            }
            int repeats = std::abs(CeilWithTolerance(std::clamp(intensity, -1e6f, 1e6f)));
            if (repeats < 1)
                continue;
            // A routing deepens its LFO by what the same share of the LFO's
            // own amount gives it: in the module's whole depth it would swing
            // any target but the volume and the pitch ten times as far. The
            // share it keeps keeps its pass, however small its depth.
            if (slot.destination == ModDestinationLfoDepth || slot.destination == SecondLfoDepth) {
                intensity = LfoShareDepth(BoundLfoTarget(slot.destination), intensity);
                repeats = std::max(1, std::abs(CeilWithTolerance(std::clamp(intensity, -1e6f, 1e6f))));
            }
            if (repeats > ExternalModulatorLimit) {
                WriteLogLine(u"Modulation amount limited to " + TextUtil::IntToString(ExternalModulatorLimit) +
                             u" modulators");
                repeats = ExternalModulatorLimit;
            }
            const std::vector<int>* envelopes = StageEnvelopes(slot.destination);
            int copies = 1;
            if (envelopes != nullptr) {
                copies = 0;
                for (const int envelope : *envelopes)
                    copies += static_cast<int>(StageTargets(envelope, slot.destination, target).size());
            }
            if (copies == 0) {
                WriteLogLine(u"Modulation of destination " + TextUtil::IntToString(slot.destination) +
                             u" dropped: its envelope's shape has no point of that stage whose time the module scales");
                continue;
            }
            if ((MakesPitchLfo(slot) && !InternalRoomFor(slot)) || !RoomFor(slot, repeats * copies))
                continue;
            bool negateOnce = slot.useTable && slot.invertAmount;
            if (negateOnce)
                intensity = -intensity;
            if (envelopes == nullptr) {
                for (int pass = 0; pass < repeats; ++pass)
                    ExternalPass(slot, target, intensity, negateOnce, ampIndex_);
                continue;
            }
            // A stage time of an envelope moves every modulator that plays
            // it, each from the slot as it came: copies of one envelope (one
            // that splits its depth between them, or one on another target)
            // would otherwise part in time, the unbound ones keeping the
            // stage's own time.
            for (const int envelope : *envelopes) {
                for (const std::u16string& stageTarget : StageTargets(envelope, slot.destination, target)) {
                    CMod copy = slot;
                    float depth = intensity;
                    for (int pass = 0; pass < repeats; ++pass)
                        ExternalPass(copy, stageTarget, depth, negateOnce, envelope);
                }
            }
        }
    }

    // The external modulators written after the slots': the velocity's,
    // each bend range's share and the key tracking's. They are what every
    // note plays by, so the slots' modulators leave room for them.
    int StaticModulatorCount() const
    {
        int count = (zone_.velocityToVolume != 0 ? 1 : 0) + (zone_.velocityToCutoff != 0 ? 1 : 0) +
            (KeyTrackingShortfall(zone_) != 0 ? 1 : 0);
        if (zone_.pitchBendUp == 0.0f && zone_.pitchBendDown == 0.0f)
            return count;
        float range = std::max(zone_.pitchBendUp, zone_.pitchBendDown);
        if (!std::isfinite(range))
            return count;
        int bends = 1;
        for (range -= 12.0f; range > 0.0f && bends < ExternalModulatorLimit; range -= 12.0f)
            ++bends;
        return count + bends;
    }

    // Whether the slot's external modulators fit whole beside those every
    // note plays by; a slot that does not is left out, so that a heavily
    // routed group keeps its velocity, bend and key tracking.
    bool RoomFor(const CMod& slot, int modulators) const
    {
        if (externalIndex_ + modulators <= slotRoom_)
            return true;
        WriteLogLine(u"Modulation of destination " + TextUtil::IntToString(slot.destination) + u" from source " +
                     TextUtil::IntToString(slot.source) + u" dropped: the group's " +
                     TextUtil::IntToString(ExternalModulatorLimit) + u" external modulators are taken");
        return false;
    }

    // Whether the next internal modulator, the one the slot writes, is one
    // a load keeps; a slot past them is left out whole, its external
    // modulators with it, as they would drive nothing.
    bool InternalRoomFor(const CMod& slot) const
    {
        if (internalIndex_ < InternalModulatorLimit)
            return true;
        WriteLogLine(u"Modulation of destination " + TextUtil::IntToString(slot.destination) + u" from source " +
                     TextUtil::IntToString(slot.source) + u" dropped: the group's " +
                     TextUtil::IntToString(InternalModulatorLimit) + u" internal modulators are taken");
        return false;
    }

    // A routing onto the last LFO's depth where the zone has none: its
    // first pass writes the pitch LFO it drives.
    bool MakesPitchLfo(const CMod& slot) const
    {
        return lfoMark_ == 0 &&
            (slot.destination == ModDestinationLfoDepth || slot.destination == ModDestinationLfoDepthShare);
    }

    // The modulators of the envelope whose stage time the destination is;
    // none for any other destination.
    const std::vector<int>* StageEnvelopes(int destination) const
    {
        if (IsAmpStage(destination))
            return &ampEnvelopes_;
        if (IsFilterStage(destination))
            return &filterEnvelopes_;
        if (IsThirdStage(destination))
            return &thirdEnvelopes_;
        return nullptr;
    }

    // The targets a stage time takes on one modulator of its envelope: on a
    // flexible shape whose stages its reader named, the time of each point
    // of the stage, which the module scales as it scales an attack, decay
    // or release, so the stage keeps its shape and lasts as the routing
    // asks; on any other envelope the stage itself. Such a shape takes no
    // stage target, which the module applies to simple envelopes only: a
    // stage of it that has no point the module times has nothing to drive.
    std::vector<std::u16string> StageTargets(int envelope, int destination, const std::u16string& stageTarget) const
    {
        for (const auto& [index, shape] : shapes_) {
            if (index != envelope || !NamesStages(*shape))
                continue;
            std::vector<std::u16string> targets;
            for (const int point : FlexStagePoints(*shape, StageOf(destination)))
                if (point < TimedFlexPoints)
                    targets.push_back(u"zf3_time" + TextUtil::IntToString(point + 1));
            return targets;
        }
        return {stageTarget};
    }

    static bool NamesStages(const CEnv& shape)
    {
        return std::any_of(shape.stages.begin(), shape.stages.end(),
                           [](uint8_t stage) { return stage != CEnv::NoStage; });
    }

    // A depth of the zone's last LFO where the zone has none: the writer
    // would make a pitch LFO of no depth of its own for it, which an added
    // depth could not move. Each such routing gets a pitch LFO of the first
    // LFO's settings at its own depth instead and takes all of it as its
    // share, so the pitch rests while the sources are at their bottom and
    // swings by a routing's depth with its source at the top; the LFOs run
    // alike, so routings together swing by their depths added, as the
    // sources add them. A share below 1 would leave the rest of the depth
    // swinging at the bottom. One that takes depth away has nothing to
    // take. Routings through a table keep the added form.
    bool OnWriterLfo(const CMod& slot) const
    {
        return slot.destination == ModDestinationLfoDepth && !slot.useTable && (lfoMark_ == 0 || writerLfo_);
    }

    void WriterLfoShare(CMod& slot)
    {
        OpenInternal(internalIndex_, u"0.50");
        TargetBlock(u"pitch", TextUtil::FloatToString(std::min(SlotIntensity(slot, u"intensity"), 1.0f)));
        WriteValue(internal_, "bypass", "no");
        Lfo(zone_.lfos[0], u".5");
        CloseInternal();
        lfoMark_ = internalIndex_ + 1;
        lfoTarget_ = u"pitch";
        ++internalIndex_;
        writerLfo_ = true;
        float whole = 1.0f;
        ExternalPass(slot, u"intensity_upper", whole, false, ampIndex_);
    }

    // The stage object is the envelope a stage-time target drives.
    void ExternalPass(CMod& slot, const std::u16string& target, float& intensity, bool negatedOnce, int stageObject)
    {
        const int mark = external_.Length();
        bool drop = Unbound(target);
        OpenExternal(ExternalVersion());
        ++externalIndex_;
        StartTargets(external_);
        WriteValue(external_, "target", target);
        if (!negatedOnce)
            InvertModCurve(slot, intensity);
        int controller = 0;
        std::u16string source = ModulationName(0, slot.source, controller);
        bool stageByController = controller >= 1 && IsStageTarget(target);
        // The depth a pass gives a stage time: the module scales the time by
        // the cube of a factor that only falls, from 1 where the source
        // leaves the stage alone to 1 - |depth| at the other end, so the sign
        // says whether the source's rise lengthens the stage (above 0) or
        // shortens it. The passes after the first take what is left of the
        // routing's amount, of the same sign.
        const float amount = intensity;
        if (IsStageTarget(target))
            intensity = std::clamp(intensity, -0.8f, 0.8f);
        if (target == u"intensity" || target == u"intensity_upper") {
            WriteFloatValue(external_, "intensity", intensity);
            if (slot.destination == ModDestinationLfoDepth || slot.destination == ModDestinationLfoDepthShare) {
                if (lfoMark_ == 0) {
                    OpenInternal(internalIndex_, u"0.50");
                    TargetBlock(u"pitch", u"0");
                    WriteValue(internal_, "bypass", "no");
                    Lfo(zone_.lfos[0], u".5");
                    CloseInternal();
                    lfoMark_ = internalIndex_ + 1;
                    lfoTarget_ = u"pitch";
                    ++internalIndex_;
                }
                TargetObject(external_, lfoMark_ - 1);
                drop = current_ && Dropped(lfoMark_ - 1);
            } else if (IsModulatorDepth(slot.destination)) {
                const int object = DepthObject(slot.destination);
                TargetObject(external_, object);
                drop = current_ && Dropped(object);
            }
        } else if (IsStageTarget(target)) {
            TargetObject(external_, stageObject);
            if (!stageByController)
                WriteFloatValue(external_, "intensity", intensity);
        } else {
            WriteFloatValue(external_, "intensity", intensity);
            FilterObject(external_, target);
        }
        if (current_) {
            // The first generation writes the intensity of a controller's
            // stage time further down; the current reader takes it only here.
            if (stageByController)
                WriteFloatValue(external_, "intensity", -intensity);
            EndTargets(external_);
            if (controller >= 1) {
                WriteValue(external_, "tableOpen", "yes");
                WriteValue(external_, "source", "midiCC");
                WriteIntValue(external_, "ccNumber", controller);
            } else {
                WriteValue(external_, "tableOpen", "no");
                WriteValue(external_, "source", source);
            }
            WriteValue(external_, "bypass", "no");
            WriteValue(external_, "legacyStatModBehaviour", "no");
            WriteValue(external_, "delay", "0");
            WriteValue(external_, "classID", "-1");
            WriteValue(external_, "name", "External Mod.");
            WriteValue(external_, "initalValue", "0");
        } else {
            WriteValue(external_, "bypass", "no");
            WriteValue(external_, "delay", "0");
        }
        if (stageByController) {
            if (!current_) {
                WriteFloatValue(external_, "intensity", -intensity);
                WriteValue(external_, "source", "midiCC");
                WriteIntValue(external_, "ccNumber", controller);
            }
            DefaultTable();
            // The controller scales the stage's time: the envelope's own,
            // unless the mapper gives the routing a base of its own, which
            // goes into the stage of the envelope the routing drives. A
            // base of nothing would hold the stage at no time at all.
            if (!current_ && slot.baseTime > 0.0f && IsAhdsrStageTarget(target))
                SetBlockValue(internal_, u"<OvSS_IntMod index=\"" + TextUtil::IntToString(stageObject) + u"\"",
                              target.substr(6), slot.baseTime * 1000.0);
        } else {
            if (!current_) {
                WriteValue(external_, "source", source);
                if (source == u"midiCC")
                    WriteIntValue(external_, "ccNumber", controller);
            }
            if (slot.useTable && !slot.invertAmount)
                RenderModTablePoints(external_, slot);
        }
        intensity = amount - static_cast<float>(SignOfReal(amount));
        CloseExternal();
        if (drop)
            DropFrom(external_, mark);
    }

    void DefaultTable()
    {
        external_.Append(u"<ModTable version=\"0.0\">\r\n<V name=\"t0\" value=\"1\" />\r\n"
                         u"<V name=\"t127\" value=\"0\" />\r\n</ModTable>\r\n");
    }

    // The tail of a static external modulator of the velocity or the bend.
    void StaticTail(std::u16string_view source, std::u16string_view delay)
    {
        if (current_) {
            EndTargets(external_);
            WriteValue(external_, "tableOpen", "no");
            WriteValue(external_, "source", source);
            WriteValue(external_, "bypass", "no");
            WriteValue(external_, "legacyStatModBehaviour", "yes");
            WriteValue(external_, "delay", delay);
            WriteValue(external_, "classID", "-1");
            WriteValue(external_, "name", "External Mod.");
            WriteValue(external_, "initialValue", "-1");
        } else {
            WriteValue(external_, "bypass", "no");
            WriteValue(external_, "delay", delay);
            WriteValue(external_, "source", source);
        }
    }

    void Velocity(std::u16string_view logText, int depth, std::u16string_view target, bool useCurve,
                  const std::array<double, 128>& curve)
    {
        WriteLogLine(logText);
        if (depth == 0)
            return;
        const int mark = external_.Length();
        // The module scales a voice's volume by f cubed: with a velocity
        // table t and intensity k, f = 1 + k t; without one, f = 1 - (1 - k) v
        // for the velocity v (0..1), which falls as v rises whatever k is,
        // and turns negative for k below 0. A depth without a curve (above 0
        // louder with velocity, below 0 softer) is therefore written with a
        // table: intensity -|depth| / 127 on a table falling from 1 to 0 for
        // a positive depth, rising from 0 to 1 for a negative one.
        const bool plainVolume = !useCurve && target == u"volume";
        const int signedDepth = plainVolume ? -std::abs(depth) : depth;
        OpenExternal(ExternalVersion());
        StartTargets(external_);
        WriteValue(external_, "target", target);
        WriteFloatValue(external_, "intensity", static_cast<float>(signedDepth) / 127.0f);
        FilterObject(external_, target);
        StaticTail(u"velocity", u"0");
        if (useCurve) {
            OpenElement(external_, writer_.dialect, u"ModTable", -1, u"", u"0.0", ElementGroupRef);
            external_.Append(RenderModTable(curve));
        } else if (plainVolume) {
            OpenElement(external_, writer_.dialect, u"ModTable", -1, u"", u"0.0", ElementGroupRef);
            WriteIntValue(external_, "t0", depth > 0 ? 1 : 0);
            WriteIntValue(external_, "t127", depth > 0 ? 0 : 1);
            external_.Append("</ModTable>\r\n");
        }
        CloseExternal();
        if (Unbound(target))
            DropFrom(external_, mark);
        ++externalIndex_;
    }

    void PitchBend()
    {
        WriteLogLine(u"Bend");
        if (zone_.pitchBendUp == 0.0f && zone_.pitchBendDown == 0.0f)
            return;
        if (zone_.pitchBendDown > zone_.pitchBendUp)
            zone_.pitchBendUp = zone_.pitchBendDown;
        if (!std::isfinite(zone_.pitchBendUp))
            return;
        int written = 0;
        do {
            OpenExternal(ExternalVersion());
            StartTargets(external_);
            WriteValue(external_, "target", "pitch");
            float range = zone_.pitchBendUp >= 12.0f ? 1.0f : std::trunc(zone_.pitchBendUp) / 12.0f;
            WriteFloatValue(external_, "intensity", range);
            StaticTail(u"pitchBend", u"250");
            CloseExternal();
            ++externalIndex_;
            zone_.pitchBendUp -= 12.0f;
        } while (zone_.pitchBendUp > 0.0f && ++written < ExternalModulatorLimit);
    }

    // The key position moves the pitch by its value times the intensity in
    // octaves: at a twelfth per key from key 60, an intensity of minus the
    // shortfall takes that part of the key's pitch off again. The table
    // holds those values; without one the module takes the power of two
    // from a short series, some cents off far from key 60.
    void KeyTrackingShare()
    {
        const int shortfall = KeyTrackingShortfall(zone_);
        if (shortfall == 0)
            return;
        WriteLogLine(u"KeyTracking");
        OpenExternal(ExternalVersion());
        StartTargets(external_);
        WriteValue(external_, "target", "pitch");
        WriteFloatValue(external_, "intensity", -static_cast<float>(shortfall) / 100.0f);
        StaticTail(u"keyPos", u"0");
        OpenElement(external_, writer_.dialect, u"ModTable", -1, u"", u"0.0", ElementGroupRef);
        WriteFloatValue(external_, "t0", -60.0f / 12.0f);
        WriteFloatValue(external_, "t127", 67.0f / 12.0f);
        external_.Append("</ModTable>\r\n");
        CloseExternal();
        ++externalIndex_;
    }

    const CVantrel& writer_;
    CVantrelStruct& zone_;
    TextBuffer& internal_;
    TextBuffer& external_;
    bool current_;
    std::u16string_view internalElement_;
    std::u16string_view externalElement_;
    int filterSlot_;
    // Bit i: internal modulator i was left out (see Unbound).
    uint32_t droppedInternal_ = 0;
    int slotCount_ = 0;
    std::vector<CMod> slots_;
    int internalIndex_ = 0;
    int externalIndex_ = 0;
    // The external modulators the slots may take.
    int slotRoom_ = ExternalModulatorLimit;
    int ampIndex_ = 0;
    // The internal modulator of the filter envelope that a load keeps, -1
    // while none.
    int filterEnvelopeIndex_ = -1;
    // Every internal modulator a load keeps that plays the filter envelope,
    // and the amplitude envelope: its own and the slots' copies; and the
    // third envelope, which has only copies.
    std::vector<int> filterEnvelopes_;
    std::vector<int> ampEnvelopes_;
    std::vector<int> thirdEnvelopes_;
    // The envelopes written as flexible shapes: the modulator and the shape.
    std::vector<std::pair<int, const CEnv*>> shapes_;
    int lfoMark_ = 0;
    // The target of the LFO at lfoMark_, and of the second LFO's first copy.
    std::u16string lfoTarget_;
    std::u16string secondLfoTarget_;
    // The LFO at lfoMark_ is one the writer made for depth routings alone.
    bool writerLfo_ = false;
    bool ampWritten_ = false;
    // The first internal modulator a load keeps of each internal source
    // (the two LFOs and the three envelopes), -1 while none.
    std::array<int, PitchEnvelopeSource - FirstLfo + 1> firstCopies_ = {-1, -1, -1, -1, -1};
};

} // namespace

int KeyTrackingShortfall(const CVantrelStruct& zone)
{
    // A share of 0 holds the pitch on every key, one below 0 moves it
    // against the key; a reversed key is as far as a share goes.
    constexpr int ReversedKey = -100;
    return zone.keyTracking != 0 && zone.keyTrackingAmount <= 99
        ? 100 - std::max(zone.keyTrackingAmount, ReversedKey)
        : 0;
}

void RenderGroupModulators(const CVantrel& writer, CVantrelStruct& zone, TextBuffer& internal, TextBuffer& external)
{
    ModulatorRenderer(writer, zone, internal, external).Render();
}
