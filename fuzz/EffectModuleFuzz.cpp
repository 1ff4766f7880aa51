// Runs the effect and filter modules with parameters, block sizes, channel
// counts and modulation arrays taken from arbitrary bytes, as a chain would:
// settings through CopySettings, static offsets, state clears and blocks of
// 0 to 1024 frames on 1 to 16 channels. Nothing may read or write out of bounds, and
// while every parameter is finite and in its range the output stays finite.

#include "effects/modules/CompressorDsp.h"
#include "effects/modules/DistortionDsp.h"
#include "effects/modules/GainerDsp.h"
#include "effects/modules/InverterDsp.h"
#include "effects/modules/LimiterDsp.h"
#include "effects/modules/LoFiDsp.h"
#include "effects/base/ModuleClassId.h"
#include "effects/modules/SaturationDsp.h"
#include "effects/modules/StereoModellerDsp.h"
#include "effects/modules/SurroundPannerDsp.h"
#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Memory/MemorySystem.h"
#include "tests/effects/FilterKinds.h"
#include "tests/effects/ShapedFilterKinds.h"
#include "tests/effects/TimeEffects.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Each input picks a module kind, a channel count and a sample rate, then drives two instances of
// that kind: one only collects settings, the other receives them and processes audio. Up to 64
// blocks follow, each led by an action byte that may refill the settings, clear state or set
// offsets first. The fill functions report whether the values drawn were in range, and one bad
// value ends the output check for the rest of the input, though processing goes on. The surround
// panner's settings also travel through a shared record that is applied to either instance.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    // Past the end this gives zeros, so a settings fill cut short still completes, and Value then
    // returns its low bound.
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t Word()
    {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | Byte();
        return w;
    }
    // Any float, NaN and infinities included, half of the time; else a
    // value in [low, high].
    float Value(float low, float high)
    {
        // The lowest bit chooses the path: an odd word is taken as the float's raw bits, an even
        // one is scaled by its upper 24 bits. For example, 0x80000000 in the range 0 to 4 gives
        // about 2.
        uint32_t w = Word();
        if (w & 1) {
            float f;
            std::memcpy(&f, &w, sizeof f);
            return f;
        }
        return low + (high - low) * float(w >> 8) / float(0xffffff);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// NaN fails both comparisons and so counts as out of range.
bool Within(float x, float low, float high) { return x >= low && x <= high; }

void StartHeaps()
{
    // The fuzz entry point is called many times in one process; a non-null heap shows that the
    // start has been done.
    if (SampleHeap != nullptr)
        return;
    OV::GP::Init(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
    InitMemorySystem();
}

// The four effects, the filter types, the dynamics, distortion, lo-fi and
// surround panner kinds, the time-based effects, then the shaped filter types.
const int FirstDynamicsKind = 4 + int(FilterTypes().size());
// The 5 must equal the number of entries in DynamicsTypes and of kinds in MakeDynamics. Each start
// builds on the one before, so a new group shifts all the later ones.
const int FirstTimeKind = FirstDynamicsKind + 5;
const int FirstShapedKind = FirstTimeKind + int(TimeEffects().size());
const int Kinds = FirstShapedKind + int(ShapedFilterTypes().size());
// Indexed by the same number as MakeDynamics, so both must keep one order, or a module would get
// another effect's class id.
const int32_t DynamicsTypes[] = {EffectCompressor, EffectLimiter, EffectDistortion, EffectLoFi, EffectSurroundPanner};

std::unique_ptr<DspModule> MakeDynamics(int k)
{
    switch (k) {
    case 0: return std::make_unique<CompressorDsp>();
    case 1: return std::make_unique<LimiterDsp>();
    case 2: return std::make_unique<DistortionDsp>();
    case 3: return std::make_unique<LoFiDsp>();
    default: return std::make_unique<SurroundPannerDsp>();
    }
}

// A panner record as an effect slot holds it: layouts of 0 to 16 entries,
// the options and values, prepared on the settings object as on a temporary.
struct PannerRecord {
    SpeakerLayout speakers, sources;
    // The index alone tells these apart: ApplyPannerRecord passes them by position and the table
    // in FillPannerRecord bounds them by the same index, so a reordering must change both.
    float values[11] = {};
    bool options[3] = {};
    int32_t gainLaw = 0;
};
// Shared by the settings object and the processing module: a fill overwrites it, and the block
// loop then compares it with the shape the module already has.
PannerRecord pannerRecord;

void ApplyPannerRecord(SurroundPannerDsp& p, bool onTemporary)
{
    const PannerRecord& r = pannerRecord;
    p.SetParameters(&r.speakers, &r.sources, r.values[0], r.values[1], r.values[2], r.values[3], r.options[0],
                    r.options[1], r.options[2], r.values[4], r.values[5], r.values[6], r.gainLaw, r.values[7],
                    r.values[8], r.values[9], r.values[10], onTemporary);
}

bool FillPannerRecord(SurroundPannerDsp& p, Bytes& in)
{
    PannerRecord& r = pannerRecord;
    bool ok = true;
    auto value = [&](float low, float high) {
        // The value is read before the flag is tested, so the number of bytes used does not depend
        // on earlier values being in range.
        const float v = in.Value(low, high);
        ok = ok && Within(v, low, high);
        return v;
    };
    for (SpeakerLayout* layout : {&r.speakers, &r.sources}) {
        layout->count = int32_t(in.Byte() % 17);
        // All entries are filled, also those beyond count, and a bad value in one of them clears
        // the flag too. The braces fix the order of the three reads.
        for (SpeakerEntry& e : layout->entries)
            e = {value(0.0f, 1.0f), value(0.0f, 1.0f), uint8_t(in.Byte() % 20)};
    }
    // Row k holds the bounds of values[k].
    const float ranges[11][2] = {{0.1f, 1.0f}, {0.0f, 1.0f}, {20.0f, 1000.0f}, {0.0f, 63.0f}, {0.0f, 1.0f},
                                 {0.0f, 1.0f}, {0.0f, 1.0f}, {-0.5f, 0.5f}, {-0.5f, 0.5f}, {0.0f, 0.5f},
                                 {-1.0f, 1.0f}};
    for (int32_t k = 0; k < 11; ++k)
        r.values[k] = value(ranges[k][0], ranges[k][1]);
    const uint8_t options = in.Byte();
    // Bit k switches option k: a byte of 5 turns on options 0 and 2 and leaves 1 off.
    for (int32_t k = 0; k < 3; ++k)
        r.options[k] = (options >> k & 1) != 0;
    r.gainLaw = int32_t(in.Byte() % 4);
    ApplyPannerRecord(p, true);
    return ok;
}

// Fills the settings of the dynamics kinds as their set-ups do; answers
// whether every value is in its range.
bool FillDynamicsSettings(DspModule& m, Bytes& in)
{
    if (auto* c = dynamic_cast<CompressorDsp*>(&m)) {
        // The values are kept in locals because the range test below needs them as drawn, and
        // separate statements fix the order in which they are read.
        const float threshold = in.Value(0.0f, 1.0f);
        const float ratio = in.Value(0.0f, 1.0f);
        const float attack = in.Value(0.0f, 1000.0f);
        const float release = in.Value(0.0f, 5000.0f);
        c->SetParameters(threshold, ratio, attack, release, int32_t(in.Byte() % 4), (in.Byte() & 1) != 0);
        return Within(threshold, 0.0f, 1.0f) && Within(ratio, 0.0f, 1.0f) && Within(attack, 0.0f, 1000.0f) &&
               Within(release, 0.0f, 5000.0f);
    } else if (auto* l = dynamic_cast<LimiterDsp*>(&m)) {
        l->inputGain = in.Value(0.0f, 16.0f);
        float release = in.Value(0.0f, 2000.0f);
        // The coefficient depends on the object's sample rate, so SetSampleRate must come before
        // the fill. The range test looks at the release time, not at the coefficient.
        l->releaseCoefficient = LimiterDsp::ReleaseCoefficient(release, l->sampleRate);
        l->postClampGain = 1.0f;
        return Within(l->inputGain, 0.0f, 16.0f) && Within(release, 0.0f, 2000.0f);
    } else if (auto* d = dynamic_cast<DistortionDsp*>(&m)) {
        d->drive = d->driveBase = in.Value(0.0f, 1.0f);
        d->curveType = int32_t(in.Byte() % 3);
        float damping = in.Value(-1.0f, 1.0f);
        // A negative or NaN damping leaves the filter as it was; 0.5 sets a cutoff of 0.8.
        if (damping >= 0.0f) {
            d->dampingFilter.SetCutoffAndResonance(1.0f - 0.4f * damping, 0.0f);
            // The current cutoff is put on the target at once, so the two start equal.
            d->dampingFilter.currentCutoff = d->dampingFilter.targetCutoff;
        }
        // Any finite negative damping counts as in range, since it is never handed to the filter.
        return Within(d->driveBase, 0.0f, 1.0f) && (std::isfinite(damping) && damping <= 1.0f);
    } else if (auto* f = dynamic_cast<LoFiDsp*>(&m)) {
        f->integerHold = in.Byte() & 1;
        f->bitsBase = in.Value(0.0f, 1.0f);
        f->rateBase = in.Value(0.0f, 1.0f);
        f->noiseBase = in.Value(0.0f, 1.0f);
        float colour = in.Value(0.0f, 1.0f);
        // The derived values come from the three bases, so this must follow their assignment.
        f->UpdateDerivedValues(f->bitsBase, f->rateBase, f->noiseBase);
        // Colour 0 gives 1.0 and colour 1 gives 0.1. A negative colour leaves the old value in
        // place but still counts as out of range.
        if (colour >= 0.0f)
            f->noiseColour = 1.0f - 0.9f * colour;
        return Within(f->bitsBase, 0.0f, 1.0f) && Within(f->rateBase, 0.0f, 1.0f) &&
               Within(f->noiseBase, 0.0f, 1.0f) && Within(colour, 0.0f, 1.0f);
    } else if (auto* p = dynamic_cast<SurroundPannerDsp*>(&m)) {
        return FillPannerRecord(*p, in);
    }
    // Other kinds read nothing here and do not affect the flag.
    return true;
}

// The static modulation offset of the modulated kinds, or none.
float* ModulationOffset(DspModule& m)
{
    if (auto* s = dynamic_cast<SaturationDsp*>(&m))
        return &s->modulationOffset;
    if (auto* s = dynamic_cast<StereoModellerDsp*>(&m))
        return &s->modulationOffset;
    if (auto* d = dynamic_cast<DistortionDsp*>(&m))
        return &d->driveOffset;
    if (auto* l = dynamic_cast<LoFiDsp*>(&m))
        return &l->bitsOffset;
    // The static offset goes to the X axis, while SetModulationInput drives Y, so the two act on
    // different axes.
    if (auto* p = dynamic_cast<SurroundPannerDsp*>(&m))
        return &p->positionModulationOffset[SurroundPannerDsp::X];
    // Filters also end here; the block loop sets their offsets in branches of its own.
    return nullptr;
}

// Sets the block's modulation arrays: the module's one, or a filter's cutoff
// and resonance arrays (either, both or none by the bits of which).
void SetModulationInput(DspModule& m, const float* values, uint8_t which)
{
    // A null pointer detaches the previous block's array, so this must run for every block,
    // modulated or not.
    if (auto* s = dynamic_cast<SaturationDsp*>(&m))
        s->modulationInput = values;
    if (auto* s = dynamic_cast<StereoModellerDsp*>(&m))
        s->modulationInput = values;
    if (auto* d = dynamic_cast<DistortionDsp*>(&m))
        d->driveModulation = values;
    if (auto* l = dynamic_cast<LoFiDsp*>(&m)) {
        l->bitsModulation = (which & 1) != 0 ? values : nullptr;
        l->rateModulation = (which & 2) != 0 ? values : nullptr;
        l->noiseModulation = (which & 4) != 0 ? values : nullptr;
    }
    if (auto* p = dynamic_cast<SurroundPannerDsp*>(&m))
        p->positionModulation[SurroundPannerDsp::Y] = values;
    if (auto* f = dynamic_cast<FilterDsp*>(&m)) {
        f->cutoffModulation = (which & 1) != 0 ? values : nullptr;
        f->resonanceModulation = (which & 2) != 0 ? values : nullptr;
    }
    if (FilterBaseDsp* f = AsShapedFilter(m)) {
        const float* arrays[9];
        // Nine slots share three bits, slot k following bit k % 3: with which equal to 1, slots 0,
        // 3 and 6 get the array and the others get null.
        for (int k = 0; k < 9; ++k)
            arrays[k] = (which >> (k % 3) & 1) != 0 ? values : nullptr;
        AttachModulation(*f, arrays);
    }
}

std::unique_ptr<DspModule> Make(int kind)
{
    switch (kind) {
    case 0: return std::make_unique<GainerDsp>();
    case 1: return std::make_unique<InverterDsp>();
    case 2: return std::make_unique<SaturationDsp>();
    case 3: return std::make_unique<StereoModellerDsp>();
    default: break;
    }
    // The groups are tested from the highest start down, because a kind in a later group also
    // passes the tests of the earlier ones.
    if (kind >= FirstShapedKind)
        return MakeShapedFilter(ShapedFilterTypes()[size_t(kind - FirstShapedKind)]);
    if (kind >= FirstTimeKind)
        return TimeEffects()[size_t(kind - FirstTimeKind)].make();
    if (kind >= FirstDynamicsKind)
        return MakeDynamics(kind - FirstDynamicsKind);
    return MakeFilter(FilterTypes()[kind - 4]);
}

int32_t ClassIdOf(int kind)
{
    // In the order of cases 0 to 3 in Make. The tests below must split the kinds exactly as Make
    // does, since the id is set on the module that Make returns.
    const int32_t effects[] = {EffectGainer, EffectInverter, EffectSaturation, EffectStereoModeller};
    if (kind >= FirstShapedKind)
        return EffectClassId(EffectFilter, ShapedFilterTypes()[size_t(kind - FirstShapedKind)]);
    if (kind >= FirstTimeKind)
        return EffectClassId(TimeEffects()[size_t(kind - FirstTimeKind)].effect);
    if (kind >= FirstDynamicsKind)
        return EffectClassId(DynamicsTypes[kind - FirstDynamicsKind]);
    return kind < 4 ? EffectClassId(effects[kind]) : EffectClassId(EffectFilter, FilterTypes()[kind - 4]);
}

// The time-based effects' settings within their ranges, or any values;
// answers whether every value is in its range.
bool FillTimeEffectSettings(DspModule& m, Bytes& in)
{
    bool ok = true;
    auto value = [&](float low, float high) {
        const float v = in.Value(low, high);
        ok = ok && Within(v, low, high);
        return v;
    };
    // The bound is inclusive: whole(8191) gives 0 to 8191.
    auto whole = [&](int32_t high) { return int32_t(in.Word() % uint32_t(high + 1)); };
    if (auto* d = dynamic_cast<DelayDsp*>(&m)) {
        d->line.writePosition = (d->line.readPosition + whole(DelayDsp::RingLength - 1)) & (DelayDsp::RingLength - 1);
        d->feedback = value(0.0f, 0.98f);
        d->dampingCoefficient = value(0.3f, 1.0f);
        d->panning = value(0.0f, 1.0f);
    } else if (auto* r = dynamic_cast<ReverbDsp*>(&m)) {
        r->combFeedback = value(0.65f, 0.95f);
        r->damping = value(0.65f, 1.0f);
        r->stereoWidth = value(0.5f, 1.0f);
        // The mask wraps the position into the ring of 8192: a ring position of 8000 plus 500
        // gives 8500, which becomes 308.
        r->preDelayLine.writePosition = (r->ringPosition + whole(8191)) & 8191;
        r->inputFilter.SetCutoffAndResonance(value(0.25f, 1.0f), 0.0f);
    } else if (auto* md = dynamic_cast<ModulatedDelayDsp*>(&m)) {
        const int32_t delay = whole(ModulatedDelayDsp::RingLength);
        // Depth is held to one less than the base delay: with a delay of 10, a drawn 75 becomes 9.
        // The flag judges the drawn value, not the capped one.
        const double depth = std::min(double(value(0.0f, 75.0f)), double(delay - 1));
        const float phase = value(0.0f, 0.25f);
        for (SineLfo& l : md->lfo)
            l.SetFrequency(value(0.0f, 210.0f));
        // Chorus and flanger share the draws above but keep them in fields of their own, so each
        // is stored by type; only the flanger then draws a feedback.
        if (auto* c = dynamic_cast<ChorusDsp*>(&m)) {
            c->baseDelay = delay;
            c->halfDelay = delay >> 1;
            c->depth = depth;
            c->phaseOffset = phase;
        } else if (auto* f = dynamic_cast<FlangerDsp*>(&m)) {
            f->baseDelay = delay;
            f->depth = depth;
            f->phaseOffset = phase;
            f->feedback = value(0.0f, 0.95f);
        }
    } else if (auto* p = dynamic_cast<PhaserDsp*>(&m)) {
        p->depth = value(0.0f, 1.0f);
        p->feedback = value(0.0f, 0.85f);
        p->phaseOffset = value(0.0f, 0.25f);
        for (SineLfo& l : p->lfo)
            l.SetFrequency(value(0.0f, 210.0f));
    }
    return ok;
}

// Fills the settings object; answers whether every value is in its range.
bool FillSettings(DspModule& m, Bytes& in)
{
    m.bypass = in.Byte() & 1;
    m.outLevel = in.Value(0.0f, 4.0f);
    m.outLevelDry = in.Value(0.0f, 4.0f);
    bool ok = Within(m.outLevel, 0.0f, 4.0f) && Within(m.outLevelDry, 0.0f, 4.0f);
    if (auto* g = dynamic_cast<GainerDsp*>(&m)) {
        g->gain = g->gainTarget = in.Value(0.0f, 16.0f);
        ok = ok && Within(g->gainTarget, 0.0f, 16.0f);
    } else if (auto* i = dynamic_cast<InverterDsp*>(&m)) {
        uint8_t b = in.Byte();
        // One byte feeds both switches: bit 0 the phase, bit 1 the panorama, so 3 turns on both.
        i->phase = b & 1;
        i->panorama = b & 2;
    } else if (auto* s = dynamic_cast<SaturationDsp*>(&m)) {
        s->shape = s->shapeTarget = in.Value(-0.5f, 0.5f);
        ok = ok && Within(s->shapeTarget, -0.5f, 0.5f);
    } else if (auto* s = dynamic_cast<StereoModellerDsp*>(&m)) {
        // Maps -1 to 1 onto 0 to 1, with 0 giving 0.5; the range test below applies to the mapped
        // value.
        s->spread = s->spreadTarget = 0.5f + 0.5f * in.Value(-1.0f, 1.0f);
        s->panTarget = in.Value(-1.0f, 1.0f);
        s->pseudo = in.Byte() & 1;
        ok = ok && Within(s->spreadTarget, 0.0f, 1.0f) && Within(s->panTarget, -1.0f, 1.0f);
    } else if (FilterBaseDsp* shaped = AsShapedFilter(m)) {
        // SettingCount must not exceed 13, as the loop fills one slot for each setting.
        float values[13];
        // An equaliser band's bandwidth and gain come from the value as
        // exponents: values within -1..2 keep them in a sane range.
        for (int k = 0; k < SettingCount(*shaped); ++k) {
            values[k] = in.Value(-1.0f, 2.0f);
            ok = ok && Within(values[k], -1.0f, 2.0f);
        }
        ApplySettings(*shaped, values);
    } else if (auto* f = dynamic_cast<FilterDsp*>(&m)) {
        // Any finite values: the design holds them to its range.
        float cutoff = in.Value(-1.0f, 2.0f);
        float resonance = in.Value(-1.0f, 2.0f);
        f->SetCutoffAndResonance(cutoff, resonance);
        ok = ok && std::isfinite(cutoff) && std::isfinite(resonance);
    } else {
        // The call stands left of ok on purpose: with ok first, one earlier value out of range
        // would skip the call and leave the settings unfilled and their bytes unread. A type that
        // a function does not know passes through it untouched.
        ok = FillDynamicsSettings(m, in) && ok;
        ok = FillTimeEffectSettings(m, in) && ok;
    }
    return ok;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartHeaps();
    Bytes in(data, size);
    int kind = in.Byte() % Kinds;
    const int32_t channels = 1 + in.Byte() % 16;
    const float rates[] = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    const float rate = rates[in.Byte() % 6];

    std::unique_ptr<DspModule> module = Make(kind);
    std::unique_ptr<DspModule> settings = Make(kind);
    // Must precede FillSettings, which derives the limiter's release coefficient from this rate.
    settings->SetSampleRate(rate);
    bool inRange = FillSettings(*settings, in);
    std::vector<float> scratch(DspModule::ScratchFloats);
    // Both objects carry the same class id before settings are copied from one to the other.
    module->classId = settings->classId = ClassIdOf(kind);
    module->SetSampleRate(rate);
    module->ClearState();
    module->SetChannelCount(channels);
    module->SetScratchMemory(scratch.data());
    module->CopySettings(*settings);
    // The record was applied to the settings object as a temporary; here the processing module
    // takes it for itself.
    if (auto* p = dynamic_cast<SurroundPannerDsp*>(module.get()))
        ApplyPannerRecord(*p, false);
    // This and the next two steps put the current values on their targets, so the first block does
    // not start from the values the module was made with.
    if (auto* g = dynamic_cast<GainerDsp*>(module.get()))
        g->gain = g->gainTarget;
    if (auto* s = dynamic_cast<SaturationDsp*>(module.get()))
        s->shape = s->shapeTarget;
    if (auto* s = dynamic_cast<StereoModellerDsp*>(module.get()))
        s->spread = s->spreadTarget;
    if (module->UsesOwnBuffers())
        for (int32_t row = 0; row < DspModule::RowBuffers; ++row)
            module->ProcessPerChannel(row, channels);
    // The output levels also start on their targets.
    module->currentOutLevel = module->outLevel;
    module->currentOutLevelDry = module->outLevelDry;

    // Sized once for the largest block; a shorter block uses only the first frames of each
    // channel.
    std::vector<std::vector<float>> buffers(static_cast<size_t>(channels), std::vector<float>(DspModule::MaxBlockFrames));
    std::vector<float> modulation(DspModule::MaxBlockFrames / 32 + 1);
    // The input is tested only between blocks, so a block that has begun runs to its end on zeros.
    for (int block = 0; block < 64 && !in.Empty(); ++block) {
        // The low three bits choose the step before the block, and 3 to 7 choose none. Bit 3
        // applies the panner record directly, bit 4 turns modulation on, and the top three bits
        // select the arrays, the highest also being the first argument of Process. For example,
        // 0x38 refills the settings, applies a panner directly and modulates with selection 1.
        uint8_t action = in.Byte();
        if (action % 8 == 0) {
            inRange = FillSettings(*settings, in) && inRange;
            // A panner whose shape changes takes its record directly (and
            // reallocates its delay lines); any other settings arrive
            // through the copy.
            auto* panner = dynamic_cast<SurroundPannerDsp*>(module.get());
            // The fill has already overwritten the shared record, so these tests compare the new
            // shape with the module's present one. If they differ and bit 3 is clear, neither path
            // is taken and the module keeps its old settings for this block.
            if (panner != nullptr && (action & 8) != 0)
                ApplyPannerRecord(*panner, false);
            else if (panner == nullptr || (panner->speakers.count == pannerRecord.speakers.count &&
                                           panner->sources.count == pannerRecord.sources.count &&
                                           panner->useSpeakerDelays == pannerRecord.options[0] &&
                                           panner->useDopplerEffect == pannerRecord.options[2]))
                module->CopySettings(*settings);
        } else if (action % 8 == 1) {
            module->ClearState();
        } else if (action % 8 == 2) {
            module->Reset();
            if (float* offset = ModulationOffset(*module)) {
                *offset = in.Value(-1.0f, 1.0f);
                inRange = inRange && Within(*offset, -1.0f, 1.0f);
                // The offset was written straight into a field, so the change is flagged by hand.
                module->changed = true;
            }
            if (auto* f = dynamic_cast<FilterDsp*>(module.get())) {
                f->cutoffOffset = in.Value(-1.0f, 1.0f);
                f->resonanceOffset = in.Value(-1.0f, 1.0f);
                inRange = inRange && Within(f->cutoffOffset, -1.0f, 1.0f) && Within(f->resonanceOffset, -1.0f, 1.0f);
                f->changed = true;
            }
            if (FilterBaseDsp* shaped = AsShapedFilter(*module)) {
                // ModulationCount must not exceed 9, the size of this array.
                float offsets[9];
                for (int k = 0; k < ModulationCount(*shaped); ++k) {
                    offsets[k] = in.Value(-1.0f, 1.0f);
                    inRange = inRange && Within(offsets[k], -1.0f, 1.0f);
                }
                SetOffsets(*shaped, offsets);
            }
        }
        bool modulated = (action & 0x10) != 0;
        // Exactly the values the block's grid can ask for.
        const int32_t frames = int32_t((uint32_t(in.Byte()) << 8 | in.Byte()) % (DspModule::MaxBlockFrames + 1));
        // One value for every 32 frames begun: 0 frames give none, 1 to 32 give one, and 33 give
        // two.
        modulation.assign(size_t((frames + 31) / 32), 0.0f);
        for (float& m : modulation) {
            m = in.Value(-1.0f, 1.0f);
            // The values are read even when modulation is off, but then cannot clear the flag, as
            // the module never sees them.
            inRange = inRange && (!modulated || Within(m, -1.0f, 1.0f));
        }
        // A block of 0 frames has no modulation values, so it passes null even with modulation on.
        SetModulationInput(*module, modulated && !modulation.empty() ? modulation.data() : nullptr,
                           uint8_t(action >> 5));
        for (int32_t c = 0; c < channels; ++c) {
            for (int32_t i = 0; i < frames; ++i)
                buffers[size_t(c)][size_t(i)] = float(int16_t(in.Byte() << 8 | in.Byte())) / 32768.0f;
            // Input and output are the same buffer, so each module is run in place.
            module->SetInput(buffers[size_t(c)].data(), c);
            module->SetOutput(buffers[size_t(c)].data(), c);
        }
        module->SetBlockLength(frames);
        module->Process(action >> 7, true);
        // Out-of-range settings end only the finiteness check; the remaining blocks still run, so
        // that memory errors can show.
        if (!inRange)
            continue;
        // Only the frames of this block are checked, since the rest of each buffer may hold
        // samples from an earlier one.
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < frames; ++i)
                if (!std::isfinite(buffers[size_t(c)][size_t(i)]))
                std::abort();
    }
    return 0;
}
