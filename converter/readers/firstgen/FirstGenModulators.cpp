// The group's modulators of a first-generation patch: internal ones
// (LFOs, envelopes, glide) set the group's own envelope, LFO and glide
// values and may add an assignment; external ones (velocity, controllers,
// bend and others, with an optional transfer table) add assignments.
#include "converter/readers/firstgen/FirstGenModulators.h"

#include "converter/model/ModulationCodes.h"
#include "converter/model/Numbers.h"
#include "converter/model/ValueCurves.h"
#include "converter/readers/firstgen/FirstGenMarkup.h"
#include "converter/writer/WriterValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t npos = std::u16string_view::npos;
constexpr int PitchDestination = 4;
constexpr int AmpEnvelopeSource = 9;
constexpr int FilterEnvelopeSource = 10;
constexpr int EnvelopeSource = 11;

void UsePitchScale(CMod& mod)
{
    mod.amountMin = -2400;
    mod.amountRange = 4801;
}

// An LFO's pitch depth as the writer takes it, in tenths of a cent: the
// pitch scale's two octaves either way.
void UseLfoPitchScale(CMod& mod)
{
    mod.amountMin = -2400 * WriterLfoPitchAmountPerCent;
    mod.amountRange = 4800 * WriterLfoPitchAmountPerCent + 1;
}

void UsePlainScale(CMod& mod)
{
    mod.amountMin = -127;
    mod.amountRange = 255;
}

// Positions of each element start after the first container marker.
std::vector<std::size_t> ElementPositions(std::u16string_view text, std::u16string_view container,
                                          std::u16string_view element)
{
    std::vector<std::size_t> positions;
    const std::size_t start = text.find(container);
    if (start == npos)
        return positions;
    for (std::size_t at = text.find(element, start); at != npos; at = text.find(element, at + 1))
        positions.push_back(at);
    return positions;
}

// A positive amount onto an envelope stage time shortens that time: by all
// of it from a full amount (the top of its scale) on.
void ScaleStageTimeByModulation(const CMod& mod, CVantrelStruct& record)
{
    const int full = mod.amountMin + mod.amountRange - 1;
    if (mod.amount <= 0 || full <= 0)
        return;
    float* times[] = {&record.ampAttack,    &record.ampDecay,    &record.ampRelease,
                      &record.filterAttack, &record.filterDecay, &record.filterRelease,
                      &record.pitchAttack,  &record.pitchDecay,  &record.pitchRelease};
    if (mod.destination < 5 || mod.destination > 13)
        return;
    float& t = *times[mod.destination - 5];
    // Amounts beyond the scale take no more than the whole time.
    t -= t * static_cast<float>(std::min(mod.amount / full, 1));
}

void AddIfUsable(CMod& mod, CVantrelStruct& record)
{
    if (mod.source < 1 || mod.destination < 1 || mod.amount == 0)
        return;
    ScaleStageTimeByModulation(mod, record);
    record.AddModulation(mod);
}

bool Unbypassed(const CCollection& block)
{
    std::u16string bypass;
    return LookupText(block, u"bypass", bypass) && bypass == u"no";
}

// Whether a modulator takes part: "bypass" must be present and "no", and
// its intensity not 0.
bool IsActive(const CCollection& block, double& intensity)
{
    LookupNumber(block, u"intensity", intensity);
    return Unbypassed(block) && intensity != 0.0 && !std::isnan(intensity);
}

// A level or depth of 0..1 in 127ths: the writer's six decimals of a
// level lie either side of it, and truncated they would come back a step
// smaller for about half the levels, one step more on each conversion.
int LevelOf(double value)
{
    return RoundFloatToInt(value * 127.0);
}

int Sustain(const CCollection& block)
{
    double v = 0.0;
    LookupNumber(block, u"sustain", v);
    return LevelOf(v);
}

// The seconds that a tempo-synced value lasts at the tempo: such a value
// holds a count of note values, with its note value under noteKey beside
// it, which a patch stores only while sync is on (nothing is answered
// without one). As the module does, a tempo below 0.1 counts as 120, and a
// count below one note as one where the value counts whole notes (every
// synced time and rate but the multi-stage envelope's stage times).
std::optional<double> SyncedSeconds(const CCollection& block, std::u16string_view noteKey, double notes,
                                    double tempo, bool wholeNotes = true)
{
    double noteValue = 0.0;
    LookupNumber(block, noteKey, noteValue);
    if (!(noteValue > 1e-9))
        return std::nullopt;
    return (wholeNotes ? std::max(notes, 1.0) : notes) * 60.0 * noteValue / (tempo >= 0.1 ? tempo : 120.0);
}

// An envelope time in seconds: the patch's milliseconds, or its count of
// note values where sync is on (see SyncedSeconds); a synced count below 0
// lasts no time, as the module holds it.
float Seconds(const CCollection& block, std::u16string_view key, std::u16string_view noteKey, double tempo,
              bool wholeNotes = true)
{
    double v = 0.0;
    LookupNumber(block, key, v);
    if (const std::optional<double> synced = SyncedSeconds(block, noteKey, v, tempo, wholeNotes))
        return static_cast<float>(std::max(*synced, 0.0));
    return static_cast<float>(v / 1000.0);
}

// An LFO's depth on its target, in the module's units, as the amount on a
// scale that the writer writes at that depth again: an uncontrolled LFO's
// (controlled false) or one a controller takes to it at its top.
void ReadLfoDepth(double depth, bool controlled, CMod& mod)
{
    if (mod.destination == PitchDestination) {
        // The depth is in octaves; read in whole 127ths it would lose a
        // small vibrato's depth. Its six decimals lie either side of the
        // amount written: the nearest amount is that one. The writer takes
        // an uncontrolled LFO's amount in tenths of a cent, a controlled
        // one's in cents.
        if (controlled) {
            mod.amount = RoundFloatToInt(depth * 1200.0);
            UsePitchScale(mod);
        } else {
            mod.amount = RoundFloatToInt(depth * 1200.0 * WriterLfoPitchAmountPerCent);
            UseLfoPitchScale(mod);
        }
    } else if (mod.destination == ModDestinationVolume) {
        // The share the gain falls by, read in millionths: a deep
        // tremolo's depth lies close to 1, where 127ths would lose tens
        // of dB of its swing.
        mod.amount = RoundFloatToInt(depth * LfoVolumeSteps);
        mod.amountMin = -LfoVolumeSteps;
        mod.amountRange = 2 * LfoVolumeSteps + 1;
    } else {
        // The writer writes any other target's depth at a tenth of the
        // amount's share: the share is ten times the depth, read on the
        // cutoff's fine steps (a depth beyond a tenth of the range takes
        // an amount beyond the scale).
        mod.amount = RoundFloatToInt(depth * WriterLfoDepthDivisor * LfoCutoffSteps);
        mod.amountMin = -LfoCutoffSteps;
        mod.amountRange = 2 * LfoCutoffSteps + 1;
    }
}

struct InternalState {
    int lfoCount = 0;
    CEnv shape;
};

void MapLfo(const CCollection& block, std::u16string_view typeWord, const std::u16string& target, double intensity,
            InternalState& state, CVantrelStruct& group)
{
    if (++state.lfoCount > 3)
        return;
    double delay = 0.0, frequency = 0.0;
    LookupNumber(block, u"delay", delay);
    LookupNumber(block, u"frequency", frequency);
    std::u16string retrigger;
    LookupText(block, u"retrigger", retrigger);
    // A synced LFO runs one period in its count of note values, and its
    // delay lasts its own count; the zone keeps them at the group's tempo.
    if (const std::optional<double> period = SyncedSeconds(block, u"noteValue_frequency", frequency, group.tempo))
        frequency = 1.0 / *period;
    if (const std::optional<double> seconds = SyncedSeconds(block, u"noteValue_delay", delay, group.tempo))
        delay = *seconds * 1000.0;
    if (state.lfoCount <= 2) {
        LfoSettings& lfo = group.lfos[static_cast<std::size_t>(state.lfoCount - 1)];
        lfo.on = 1;
        lfo.delay = static_cast<float>(delay);
        // The patch's frequency is what the engine was told; the zone
        // keeps the rate it ran at.
        lfo.frequency = static_cast<float>(EngineLfoHertz(static_cast<float>(frequency)));
        lfo.retrigger = retrigger == u"yes" ? 1 : 0;
        lfo.waveform = typeWord == u"sine" ? 0
            : typeWord == u"triangle"      ? 1
            : typeWord == u"sawtooth"      ? 2
            : typeWord == u"rectangle"     ? 3
            : typeWord == u"random"        ? 6
                                           : 1;
    }
    CMod mod;
    mod.source = ModSourceFromName(u"LFO" + TextUtil::IntToString(state.lfoCount));
    mod.destination = ModDestinationFromName(target);
    ReadLfoDepth(intensity, false, mod);
    AddIfUsable(mod, group);
}

// The third envelope reaches the output only through an assignment from
// its source; one aimed at pitch moves it in cents, read to the nearest as
// an LFO's depth is.
void AddPitchEnvelopeSlot(double intensity, CVantrelStruct& group)
{
    CMod mod;
    mod.source = EnvelopeSource;
    mod.destination = PitchDestination;
    mod.amount = RoundFloatToInt(intensity * 1200.0);
    UsePitchScale(mod);
    AddIfUsable(mod, group);
}

// The stage times and sustain of the envelope the target names: the
// amplitude's, the filter's, or the third one for any other target.
void SetAhdsrStages(const CCollection& block, const std::u16string& target, CVantrelStruct& group)
{
    struct Stages {
        float *attack, *hold, *decay, *release;
        int* sustain;
    };
    const Stages stages = target == u"volume"
        ? Stages{&group.ampAttack, &group.ampHold, &group.ampDecay, &group.ampRelease, &group.ampSustain}
        : target == u"filterCutoff"
        ? Stages{&group.filterAttack, &group.filterHold, &group.filterDecay, &group.filterRelease,
                 &group.filterSustain}
        : Stages{&group.pitchAttack, &group.pitchHold, &group.pitchDecay, &group.pitchRelease, &group.pitchSustain};
    *stages.attack = Seconds(block, u"attack", u"notevalue_attack", group.tempo);
    *stages.hold = Seconds(block, u"hold", u"notevalue_hold", group.tempo);
    *stages.decay = Seconds(block, u"decay", u"notevalue_decay", group.tempo);
    *stages.sustain = Sustain(block);
    *stages.release = Seconds(block, u"release", u"notevalue_release", group.tempo);
}

void MapAhdsr(const CCollection& block, const std::u16string& target, double intensity, CVantrelStruct& group)
{
    SetAhdsrStages(block, target, group);
    if (target == u"volume") {
        group.ampEnvOn = 1;
        group.ampEnvIntensity = LevelOf(intensity);
        return;
    }
    if (target == u"filterCutoff") {
        group.filterEnvOn = 1;
        group.filterEnvIntensity = LevelOf(intensity);
        return;
    }
    group.pitchEnvOn = 1;
    group.pitchEnvIntensity = LevelOf(intensity);
    if (target == u"pitch") {
        AddPitchEnvelopeSlot(intensity, group);
        return;
    }
    CMod mod;
    mod.source = ModSourceFromName(u"Envelope");
    mod.destination = ModDestinationFromName(target);
    mod.amount = LevelOf(intensity);
    UsePlainScale(mod);
    AddIfUsable(mod, group);
}

// The multi-stage envelope: up to eight stages of the stored ones, their
// times stored in milliseconds like those of the other envelopes. The
// sustain stage is the stored one, held inside the stages kept; without it
// the stage before the release end sustains. The stages go into the
// envelope the target names; false for a target without one.
bool ReadStages(const CCollection& block, const std::u16string& target, InternalState& state,
                 CVantrelStruct& group)
{
    double v = 0.0;
    LookupNumber(block, u"releaseEnd", v);
    const int n = std::clamp(TruncateValue(v), 0, 8);
    CEnv& shape = state.shape;
    shape.pointCount = n;
    const int lastSustain = std::max(n - 1, 0);
    shape.lastPoint = LookupNumber(block, u"loopEnd", v) ? std::clamp(TruncateValue(v), 0, lastSustain) : lastSustain;
    for (int i = 0; i < n; ++i) {
        shape.times[static_cast<std::size_t>(i)] =
            Seconds(block, u"time" + TextUtil::IntToString(i), u"notevalue_grid", group.tempo, false);
        LookupNumber(block, u"level" + TextUtil::IntToString(i), v);
        shape.levels[static_cast<std::size_t>(i)] = LevelOf(v);
    }
    const int slot = target == u"volume" ? CVantrelStruct::AmpEnvelope
        : target == u"filterCutoff"      ? CVantrelStruct::FilterEnvelope
        : target == u"pitch"             ? CVantrelStruct::PitchEnvelope
                                         : -1;
    if (slot < 0)
        return false;
    group.envelopes[slot] = shape;
    return true;
}

void MapStages(const CCollection& block, const std::u16string& target, double intensity, InternalState& state,
               CVantrelStruct& group)
{
    if (!ReadStages(block, target, state, group))
        return;
    if (target == u"volume") {
        group.ampEnvUseShape = 1;
        group.ampEnvOn = 1;
        group.ampEnvIntensity = LevelOf(intensity);
    } else if (target == u"filterCutoff") {
        group.filterEnvUseShape = 1;
        group.filterEnvOn = 1;
        group.filterEnvIntensity = LevelOf(intensity);
    } else {
        group.pitchEnvUseShape = 1;
        group.pitchEnvOn = 1;
        group.pitchEnvIntensity = LevelOf(intensity);
        AddPitchEnvelopeSlot(intensity, group);
    }
}

// A modulator whose depth an external modulator drives is written with
// intensity 0: its settings (the LFO's rate and wave, the envelope's
// stages) are still those of the driven modulation, and are read; its own
// assignment and its envelope's switch and depth are not, as the driving
// modulator gives the assignment.
void MapDriven(const CCollection& block, std::u16string_view kind, std::u16string_view typeWord,
               const std::u16string& target, InternalState& state, CVantrelStruct& group)
{
    if (kind == u"LFO")
        MapLfo(block, typeWord, target, 0.0, state, group);
    else if (kind == u"Envelope" && typeWord == u"ahdsr")
        SetAhdsrStages(block, target, group);
    else if (kind == u"Envelope" && typeWord == u"zf3")
        ReadStages(block, target, state, group);
}

// A modulator a source drives keeps its settings, and the source gives its
// assignment: through its intensity when that is 0, or as a whole share of
// an LFO's or envelope's upper intensity (shared) whatever its own.
void MapInternal(std::u16string_view groupText, std::size_t position, bool driven, bool shared,
                 InternalState& state, CVantrelStruct& group)
{
    const CCollection block = ParseParameterBlock(groupText, position);
    static const std::u16string_view kinds[] = {u"Arpegg type=", u"EnvFollow type=", u"Glide type=", u"LFO type=",
                                                u"Envelope type="};
    std::u16string kind;
    for (const std::u16string& key : block.Keys()) {
        if (std::none_of(std::begin(kinds), std::end(kinds),
                         [&](std::u16string_view k) { return key.find(k) != npos; }))
            continue;
        kind = key.substr(0, key.find(u'"'));
        kind.resize(kind.size() >= 6 ? kind.size() - 6 : 0);
        break;
    }
    const std::u16string typeWord = GetAttributeValue(groupText, position, u"type");
    std::u16string target;
    for (std::size_t i = 0; i < block.Keys().size(); ++i)
        if (block.Keys()[i] == u"target")
            target = block.Values()[i];
    double intensity = 0.0;
    if (shared) {
        MapDriven(block, kind, typeWord, target, state, group);
        return;
    }
    if (!IsActive(block, intensity)) {
        if (driven && intensity == 0.0 && Unbypassed(block))
            MapDriven(block, kind, typeWord, target, state, group);
        return;
    }
    if (kind == u"Glide") {
        // Some writers shorten the key. The time is milliseconds, or a count
        // of note values where sync is on, as an envelope's.
        double coefficient = 0.0;
        const std::u16string_view key = LookupNumber(block, u"coeff", coefficient) ? u"coeff" : u"coef";
        group.glideOn = 1;
        group.glideTime = Seconds(block, key, u"notevalue_coef", group.tempo);
    } else if (kind == u"LFO") {
        MapLfo(block, typeWord, target, intensity, state, group);
    } else if (kind == u"Envelope" && typeWord == u"ahdsr") {
        MapAhdsr(block, target, intensity, group);
    } else if (kind == u"Envelope" && typeWord == u"zf3") {
        MapStages(block, target, intensity, state, group);
    }
}

using Points = std::array<int, CMod::PointCount>;

// +1 a rising line, -1 a falling one, 0 any other shape (on points whose
// coordinates near the ends are snapped to them).
int ClassifyModCurve(Points x, Points y)
{
    for (Points* points : {&x, &y})
        for (int& v : *points)
            v = v < 5 ? 0 : v > 121 ? 127 : v;
    if (y[1] == 0 && y[2] == 127 && y[4] == 127 && x[1] == 0 && x[2] == 127)
        return 1;
    if (y[2] == 127 && y[3] == 127 && y[4] == 0 && x[3] == 0 && x[4] == 127)
        return -1;
    return 0;
}

// The 128 table values, gaps filled by straight lines between the values
// around them; a table without its first value starts from 0, values after
// the last one given are 0.
std::array<double, CMod::TableSize> ReadTable(const CCollection& block)
{
    std::array<double, CMod::TableSize> t{};
    std::array<bool, CMod::TableSize> present{};
    for (int k = 0; k < CMod::TableSize; ++k) {
        double v = 0.0;
        present[k] = LookupNumber(block, u"t" + TextUtil::IntToString(k), v);
        t[k] = present[k] ? v : 0.0;
    }
    for (int k = 0; k < CMod::TableSize; ++k) {
        if (present[k])
            continue;
        int m = k + 1;
        while (m < CMod::TableSize && !present[m])
            ++m;
        if (m == CMod::TableSize)
            break;
        const double before = k == 0 ? 0.0 : t[k - 1];
        for (int j = k; j < m; ++j)
            t[j] = before + (j - k) * (t[m] - before) / (m - k);
        k = m;
    }
    return t;
}

// A mirrored table holds 1 - the source's curve (see WhollySharedModulator).
void ApplyTable(const CCollection& block, bool mirrored, CMod& mod)
{
    std::array<double, CMod::TableSize> t = ReadTable(block);
    if (mirrored)
        for (double& v : t)
            v = 1.0 - v;
    std::array<int, CMod::TableSize> y{};
    for (int k = 0; k < CMod::TableSize; ++k)
        y[k] = LevelOf(t[k]);
    Points px{}, py{};
    py[0] = y[0];
    int k = 1;
    while (k < CMod::TableSize && !(t[k] > 0.02 && t[k] < 0.98))
        ++k;
    // Without a value between the ends the rise is the first step away
    // from the first value.
    if (k == CMod::TableSize) {
        k = 1;
        while (k < CMod::TableSize && y[k] == y[0])
            ++k;
    }
    if (k < CMod::TableSize) {
        px[1] = k - 1;
        py[1] = y[k - 1];
        int best = 0, at = k;
        for (int i = k; i < CMod::TableSize; ++i)
            if (y[i] > best) {
                best = y[i];
                at = i;
            }
        px[2] = at;
        py[2] = best;
    } else {
        // A constant table stays at its value.
        py[1] = py[2] = y[0];
    }
    if (px[2] == 127) {
        px[3] = px[4] = px[5] = 127;
        py[3] = py[4] = 127;
        py[5] = 0;
    } else {
        px[3] = px[2];
        py[3] = py[2];
        for (int i = 127; i > px[2]; --i)
            if (y[i] == py[2]) {
                px[3] = i;
                break;
            }
        if (px[3] == 127) {
            px[4] = px[5] = 127;
            py[4] = py[5] = py[3];
        } else {
            // The fall ends where the table ends.
            px[4] = px[5] = 127;
            py[4] = py[5] = y[127];
        }
    }
    const int shape = ClassifyModCurve(px, py);
    if (shape != 0) {
        mod.amount *= shape;
        return;
    }
    mod.SetPoints(px, py, {});
    mod.extraFlag = 1;
    mod.extra = {px[1], px[2] - px[1], px[4] - px[3], px[4]};
}

// Which LFO of the group the internal modulator at the position is: 1 for
// the first LFO element, 2 for the second, and so on.
int LfoNumberAt(std::u16string_view groupText, std::size_t position)
{
    int number = 0;
    for (std::size_t at : ElementPositions(groupText, u"<IntModulators>", u"<OvSS_IntMod ")) {
        if (at > position)
            break;
        const std::size_t end = groupText.find(u"</OvSS_IntMod>", at);
        if (groupText.substr(at, end == npos ? npos : end - at).find(u"<LFO type=") != npos)
            ++number;
    }
    return number;
}

// A modulator of an internal modulator's intensity scales that modulator's
// own assignment: the assignment runs from the internal modulator to its
// target, and the external source is its control source.
void ModulateIntensity(std::u16string_view groupText, std::size_t at, CMod& mod)
{
    const int control = mod.source;
    mod.source = 0;
    if (at == npos)
        return;
    // The kind's element and the target come in either order: the writer
    // puts the target first.
    const CCollection modulated = ParseParameterBlock(groupText, at);
    std::u16string_view kind;
    const std::u16string* target = nullptr;
    for (std::size_t i = 0; i < modulated.Keys().size(); ++i) {
        const std::u16string& key = modulated.Keys()[i];
        if (kind.empty() && key.starts_with(u"LFO type="))
            kind = u"LFO";
        else if (kind.empty() && key.starts_with(u"Envelope type="))
            kind = u"Envelope";
        else if (target == nullptr && key == u"target")
            target = &modulated.Values()[i];
    }
    if (target == nullptr)
        return;
    mod.destination = ModDestinationFromName(*target);
    if (kind == u"LFO")
        mod.source = ModSourceFromName(u"LFO" + TextUtil::IntToString(LfoNumberAt(groupText, at)));
    else if (kind == u"Envelope")
        mod.source = *target == u"volume" ? AmpEnvelopeSource
            : *target == u"filterCutoff"  ? FilterEnvelopeSource
                                          : EnvelopeSource;
    mod.controlSource = control;
}

// The source code of an external modulator's "source" (a controller's by
// its number); -1 without the key.
int ExternalSource(const CCollection& block)
{
    std::u16string source;
    if (!LookupText(block, u"source", source))
        return -1;
    if (source != u"midiCC")
        return ModSourceFromName(source);
    double v = 0.0;
    LookupNumber(block, u"ccNumber", v);
    return ModSourceFromName(source, TruncateValue(v));
}

// The internal modulator an external modulator of "intensity" drives: the
// first of the group's with the index "targetModIdx" names.
std::size_t DrivenModulator(std::u16string_view groupText, const CCollection& block)
{
    double v = 0.0;
    LookupNumber(block, u"targetModIdx", v);
    return groupText.find(u"<OvSS_IntMod index=\"" + TextUtil::IntToString(TruncateValue(v)) + u"\"");
}

bool HasElement(const CCollection& modulator, std::u16string_view element)
{
    return std::any_of(modulator.Keys().begin(), modulator.Keys().end(),
                       [element](const std::u16string& key) { return key.starts_with(element); });
}

bool IsLfo(const CCollection& modulator) { return HasElement(modulator, u"LFO type="); }

// Whether the source code is one of the group's LFOs.
bool IsLfoSource(int source) { return source == ModSourceFromName(u"LFO1") || source == ModSourceFromName(u"LFO2"); }

// The transfer table of the external modulator at the position; npos
// without one.
std::size_t ExternalTable(std::u16string_view groupText, std::size_t position)
{
    const std::size_t table = groupText.find(u"<ModTable version=\"0.0\"", position);
    const std::size_t end = groupText.find(u"</OvSS_ExtMod>", position);
    return table != npos && table < end ? table : npos;
}

struct SharedModulator {
    std::size_t at = npos;
    bool mirrored = false;
};

// The LFO or envelope that an external modulator gives a controller as a
// whole share of its upper intensity: it runs from still at the source's
// bottom to its own depth at the top, as a driven one does. A share of -1
// through a table m gives it the source through 1 - m: the table is the
// mirror image of the source's curve. npos for any other modulator.
SharedModulator WhollySharedModulator(std::u16string_view groupText, std::size_t position)
{
    const CCollection block = ParseParameterBlock(groupText, position);
    double intensity = 0.0;
    std::u16string target;
    if (!IsActive(block, intensity) || ExternalSource(block) < 1 || !LookupText(block, u"target", target) ||
        target != u"intensity_upper")
        return {};
    const bool mirrored = intensity == -1.0 && ExternalTable(groupText, position) != npos;
    if (intensity != 1.0 && !mirrored)
        return {};
    const std::size_t at = DrivenModulator(groupText, block);
    if (at == npos)
        return {};
    const CCollection shared = ParseParameterBlock(groupText, at);
    if (!(IsLfo(shared) || HasElement(shared, u"Envelope type=")) || !Unbypassed(shared))
        return {};
    return {at, mirrored};
}

// The internal modulators whose depth a source drives through an active
// external modulator of their intensity.
std::vector<std::size_t> DrivenModulators(std::u16string_view groupText)
{
    std::vector<std::size_t> driven;
    for (std::size_t at : ElementPositions(groupText, u"<ExtModulators>", u"<OvSS_ExtMod ")) {
        const CCollection block = ParseParameterBlock(groupText, at);
        double intensity = 0.0;
        std::u16string target;
        if (IsActive(block, intensity) && ExternalSource(block) >= 1 && LookupText(block, u"target", target) &&
            target == u"intensity")
            driven.push_back(DrivenModulator(groupText, block));
    }
    return driven;
}

std::vector<std::size_t> WhollySharedModulators(std::u16string_view groupText)
{
    std::vector<std::size_t> shared;
    for (std::size_t at : ElementPositions(groupText, u"<ExtModulators>", u"<OvSS_ExtMod "))
        if (const std::size_t modulator = WhollySharedModulator(groupText, at).at; modulator != npos)
            shared.push_back(modulator);
    return shared;
}

// A modulator of an LFO's upper intensity scales that LFO's depth by a share
// of the source's value: a share of the depth of the group's last LFO
// assignment, when the LFO it drives is that one.
void ShareLfoDepth(std::u16string_view groupText, std::size_t at, const CVantrelStruct& group, CMod& mod)
{
    if (at == npos)
        return;
    const bool lfo = IsLfo(ParseParameterBlock(groupText, at));
    const int source = ModSourceFromName(u"LFO" + TextUtil::IntToString(LfoNumberAt(groupText, at)));
    if (lfo && source >= 1 && source == LastLfoRoutingSource(group))
        mod.destination = ModDestinationLfoDepthShare;
}

// Shares of an LFO's depth are mapped in a pass of their own, after every
// other modulator: by then the group's last LFO assignment is known.
void MapExternal(std::u16string_view groupText, std::size_t position, bool sharePass, CVantrelStruct& group)
{
    const CCollection block = ParseParameterBlock(groupText, position);
    double intensity = 0.0;
    if (!IsActive(block, intensity))
        return;
    CMod mod;
    mod.source = ExternalSource(block);
    if (mod.source < 0)
        return;
    std::u16string target;
    const bool found = LookupText(block, u"target", target);
    const SharedModulator shared = WhollySharedModulator(groupText, position);
    if ((found && target == u"intensity_upper" && shared.at == npos) != sharePass)
        return;
    if (shared.at != npos) {
        // The shared modulator's assignment, controlled by the source, at
        // that modulator's depth.
        ModulateIntensity(groupText, shared.at, mod);
        if (mod.source < 1)
            return;
        intensity = 0.0;
        LookupNumber(ParseParameterBlock(groupText, shared.at), u"intensity", intensity);
    } else if (found) {
        if (target == u"intensity_upper") {
            ShareLfoDepth(groupText, DrivenModulator(groupText, block), group, mod);
        } else if (target == u"intensity") {
            ModulateIntensity(groupText, DrivenModulator(groupText, block), mod);
            // Without a source of its own it controls nothing (the writer
            // gives every envelope slot such a modulator).
            if (mod.source < 1 || mod.controlSource < 1)
                return;
        } else {
            mod.destination = ModDestinationFromName(target);
        }
    }
    if (mod.controlSource >= 1 && IsLfoSource(mod.source)) {
        // A controller takes the LFO to this depth at its top.
        ReadLfoDepth(intensity, true, mod);
    } else if (mod.destination == PitchDestination) {
        // Cents, to the nearest as above.
        UsePitchScale(mod);
        mod.amount = RoundFloatToInt(intensity * 1200.0);
    } else {
        UsePlainScale(mod);
        mod.amount = LevelOf(intensity);
    }
    if (const std::size_t table = ExternalTable(groupText, position); table != npos)
        ApplyTable(ParseParameterBlock(groupText, table), shared.mirrored, mod);
    if (mod.controlSource >= 1) {
        mod.controlAmountMin = mod.amountMin;
        mod.controlAmountRange = mod.amountRange;
        mod.controlAmount = mod.amount;
    }
    ScaleStageTimeByModulation(mod, group);
    group.AddModulation(mod);
}

} // namespace

void MapVantrel1Modulators(std::u16string_view groupText, CVantrelStruct& group)
{
    InternalState state;
    const std::vector<std::size_t> driven = DrivenModulators(groupText);
    const std::vector<std::size_t> shared = WhollySharedModulators(groupText);
    const auto holds = [](const std::vector<std::size_t>& list, std::size_t at) {
        return std::find(list.begin(), list.end(), at) != list.end();
    };
    for (std::size_t at : ElementPositions(groupText, u"<IntModulators>", u"<OvSS_IntMod "))
        MapInternal(groupText, at, holds(driven, at), holds(shared, at), state, group);
    const std::vector<std::size_t> externals = ElementPositions(groupText, u"<ExtModulators>", u"<OvSS_ExtMod ");
    for (const bool sharePass : {false, true})
        for (std::size_t at : externals)
            MapExternal(groupText, at, sharePass, group);
}
