/*
 * Pans sources to the speakers of a layout: each source runs through its optional air filter and
 * Doppler delay, then each source and speaker pair through an optional delay and a gliding gain,
 * summed into scratch. Low-frequency speakers get the raw inputs through a crossover instead.
 * ProcessBlock drives this and rewinds writePosition, controlCounter and currentPosition so that
 * the sources and pairs cover the same frames. The delay lines are slices of one heap block, whose
 * recorded shape has to fit the settings before they are used. ClearState only requests the reset
 * that the next block performs.
 */
#include "effects/modules/SurroundPannerDsp.h"

#include "dsp/src/SaturatingCast.h"
#include "dsp/src/SimdFlag.h"
#include "effects/filters/FilterKernels.h"
#include "effects/modules/PannerTrig.h"
#include "gp/src/Memory/MemorySystem.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <xmmintrin.h>

namespace {

constexpr double Pi = 3.14159265358979323846;
// 1/1800 of the way to the target per sample.
constexpr float GainGlide = 0.0005555555690079927f;
// The entry of dopplerRoutes behind those of the sources. Its line holds no sound of its own:
// ProcessBlock parks a source's Doppler line there while that source is run twice.
constexpr int32_t SpareLine = DspModule::MaxChannels;

float Hold(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

int32_t HeldCount(int32_t count) { return std::clamp(count, 0, int32_t(DspModule::MaxChannels)); }

// out = signal · gain, added onto out unless first: four frames at a time
// where the processor allows it, the same floats as one at a time.
void MixWithGain(float* out, const float* signal, float gain, int32_t n, bool first)
{
    int32_t k = 0;
    if (SseAvailable) {
        const __m128 g = _mm_set1_ps(gain);
        for (; k + 4 <= n; k += 4) {
            const __m128 product = _mm_mul_ps(_mm_loadu_ps(signal + k), g);
            _mm_storeu_ps(out + k, first ? product : _mm_add_ps(product, _mm_loadu_ps(out + k)));
        }
    }
    for (; k < n; ++k)
        out[k] = first ? signal[k] * gain : signal[k] * gain + out[k];
}

}

SurroundPannerDsp::History::History() { block.SetHeap(SampleHeap); }

// Takes over the heap but not the memory, so that a copy does not own the same block. The
// delayLine pointers copied beside it still point into the other object's lines until
// RebindWorkBuffers or TakeOverWorkBuffers settles who owns what.
SurroundPannerDsp::History::History(const History& other) { block.SetHeap(other.block.GetHeap()); }

void SurroundPannerDsp::SetSampleRate(float rate)
{
    // A line holds 32 ms: 1536 frames at 48000 Hz, 1411 at 44100 Hz.
    const int32_t length = SaturatingTruncate(0.032 * double(rate));
    // Has to be worked out before historyLength is overwritten; without memory there is nothing to
    // lay out again.
    const bool relayout = HasWorkMemory() && length != historyLength;
    historyLength = length;
    DspModule::SetSampleRate(rate);
    crossover.SetSampleRate(rate);
    crossover.SetChannelCount(1);
    // Lines of the old length would be too short or too long for L.
    if (relayout)
        AllocateWorkBuffers();
}

// Copies settings and leaves the delay lines alone. Counts or switches may then no longer fit the
// allocated lines, which DelaysRun and DopplerRuns find out by comparing them with the recorded
// shape.
void SurroundPannerDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    const auto* panner = dynamic_cast<const SurroundPannerDsp*>(&other);
    if (panner == nullptr)
        return;
    speakers = panner->speakers;
    sources = panner->sources;
    std::copy(std::begin(panner->positionSetting), std::end(panner->positionSetting), positionSetting);
    // Rebuilds currentPosition from the settings just copied, with neither offsets nor modulation;
    // a control step adds those again.
    UpdateControlValues(-1);
    useAirAbsorption = panner->useAirAbsorption;
    useSpeakerDelays = panner->useSpeakerDelays;
    useDopplerEffect = panner->useDopplerEffect;
    amountDelay = panner->amountDelay;
    amountAir = panner->amountAir;
    amountDoppler = panner->amountDoppler;
    volumeAlgorithm = panner->volumeAlgorithm;
    sizeTerm = panner->sizeTerm;
    divergenceTerm = panner->divergenceTerm;
    lfeVolume = panner->lfeVolume;
    crossover.CopySettings(panner->crossover);
}

void SurroundPannerDsp::Reset()
{
    changed = false;
    std::fill(std::begin(positionModulationOffset), std::end(positionModulationOffset), 0.0f);
}

void SurroundPannerDsp::SetKeepActive(bool active)
{
    keepActive = active;
    if (active)
        tailCounter = 0;
}

bool SurroundPannerDsp::IsActive() const
{
    // tailCounter is −1 when no tail is left. SetKeepActive(true) restarts it at 0, and
    // ProcessBlock counts it up; without delays or Doppler there are no lines to drain.
    return keepActive || (tailCounter >= 0 && (useSpeakerDelays || useDopplerEffect));
}

void SurroundPannerDsp::ClearState()
{
    controlCounter = 0;
    crossover.ClearState();
    // The lines and gains are not cleared here; ProcessBlock sees the flag and calls ResetState
    // before it renders.
    recalculate = true;
    tailCounter = -1;
}

void SurroundPannerDsp::UpdateControlValues(int32_t step)
{
    // A new epoch marks the places found for the old positions as out of date. The wrap steps over
    // 0, so 0 never stands for a current epoch.
    if (++placeEpoch_ == 0)
        placeEpoch_ = 1;
    for (int32_t p = 0; p < Positions; ++p) {
        float value = positionSetting[p];
        if (step >= 0) {
            value += positionModulationOffset[p];
            if (positionModulation[p] != nullptr)
                value += positionModulation[p][step];
        }
        // The sum may leave the range: an X of 0.75 with 0.5 of modulation gives 1.25 and is held
        // at 1.
        currentPosition[p] = p == Distance ? Hold(value, 0.0f, 1.0f) : Hold(value, -1.0f, 1.0f);
    }
}

void SurroundPannerDsp::RestorePosition(const float* values)
{
    // The same values, bit for bit, keep the places found for them.
    if (std::memcmp(values, currentPosition, sizeof currentPosition) == 0)
        return;
    std::copy(values, values + Positions, currentPosition);
    if (++placeEpoch_ == 0)
        placeEpoch_ = 1;
}

void SurroundPannerDsp::SetControlValues(float x, float y, float distance, float azimuth)
{
    positionSetting[X] = x;
    positionSetting[Y] = y;
    positionSetting[Distance] = distance;
    positionSetting[Azimuth] = azimuth;
    UpdateControlValues(-1);
}

// With onTemporary the lines are left alone even when the shape changes; the checks made before
// each use then keep lines that do not fit from being used.
void SurroundPannerDsp::SetParameters(const SpeakerLayout* speakerLayout, const SpeakerLayout* sourceLayout,
                                      float size, float divergence, float lfeXOverFreq, float lfeGain,
                                      bool speakerDelays, bool airAbsorption, bool doppler, float air, float delay,
                                      float dopplerAmount, int32_t gainLaw, float offsetX, float offsetY,
                                      float offsetDistance, float offsetAzimuth, bool onTemporary)
{
    const int32_t speakerCount = HeldCount(speakerLayout->count);
    const int32_t sourceCount = HeldCount(sourceLayout->count);
    // Compared with the old members, so it has to come before they are overwritten. These four
    // settings, together with the line length, decide how many bytes are needed.
    const bool reshaped = speakerCount != speakers.count || sourceCount != sources.count ||
                          speakerDelays != useSpeakerDelays || doppler != useDopplerEffect;
    speakers = *speakerLayout;
    speakers.count = speakerCount;
    sources = *sourceLayout;
    sources.count = sourceCount;
    SetControlValues(offsetX, offsetY, offsetDistance, offsetAzimuth);
    divergenceTerm = 2.0f * divergence;
    sizeTerm = 1.100000023841858f - size;
    useSpeakerDelays = speakerDelays;
    useAirAbsorption = airAbsorption;
    useDopplerEffect = doppler;
    amountAir = air;
    amountDelay = delay;
    amountDoppler = dopplerAmount;
    volumeAlgorithm = gainLaw;
    // A block the heap could not give before is asked for again.
    if (!onTemporary && (reshaped || (!HasWorkMemory() && GetWorkMemorySize() > 0)))
        AllocateWorkBuffers();

    // The crossover: the four-pole prototype moved to the crossover frequency
    // by z⁻¹ → (z⁻¹ − α) / (1 − α z⁻¹), then normalised to gain 1 at 0 Hz.
    crossover.plainKernel = true;
    crossover.filterGain = 1.0f;
    // Half the crossover's angle per sample, times a factor a little under 1: 120 Hz at 48000 Hz
    // gives 0.005 · π/2 · 0.9988, about 0.00784.
    const double x = (double(lfeXOverFreq) / (0.5 * double(crossover.sampleRate))) * (Pi / 2.0) * 0.9987809049669;
    const double denominator = WarpSine(0.5 + x);
    // A zero denominator would give no usable alpha; 0 leaves the prototype where it is, as each k
    // then equals the coefficient it came from.
    const double alpha = denominator != 0.0 ? WarpSine(0.5 - x) / denominator : 0.0;
    double k[2][5];
    for (int32_t s = 0; s < 2; ++s) {
        const BiquadSection& p = crossover.prototype[s];
        const double b1p = p.b1, b2p = p.b2, a1p = p.a1, a2p = p.a2, b0p = p.b0;
        const double a2 = alpha * alpha;
        // Brings the constant term of the denominator back to 1 after the substitution. The
        // feedback terms are stored with the sign they are added with, hence 1 + alpha·a1 −
        // alpha²·a2.
        const double norm = 1.0 / (1.0 + alpha * a1p - a2 * a2p);
        // The order in k is a1, a2, b0, b1, b2, while a section is filled as b1, b2, a1, a2, b0;
        // the assignment further down reorders them.
        k[s][0] = (a1p * a2 + 2.0 * alpha + a1p - 2.0 * a2p * alpha) * norm;
        k[s][1] = (a2p - alpha * a1p - a2) * norm;
        k[s][2] = (b2p * a2 + b0p - b1p * alpha) * norm;
        k[s][3] = (b1p * a2 - 2.0 * b0p * alpha + b1p - 2.0 * b2p * alpha) * norm;
        k[s][4] = (b0p * a2 + b2p - b1p * alpha) * norm;
    }
    const double gain = (2.0 - (k[0][0] + k[0][1] + k[1][0] + k[1][1])) /
                        (k[0][2] + k[0][3] + k[0][4] + k[1][2] + k[1][3] + k[1][4]);
    bool finite = std::isfinite(gain);
    for (const auto& section : k)
        for (double v : section)
            finite = finite && std::isfinite(v);
    // A crossover frequency that gives no filter (no rate yet, a value that
    // is not a number) keeps the sections as they were.
    if (finite)
        for (int32_t s = 0; s < 2; ++s)
            crossover.sections[s] = {float(k[s][3] * gain), float(k[s][4] * gain), float(k[s][0]), float(k[s][1]),
                                     float(k[s][2] * gain)};
    lfeVolume = lfeGain;
}

int32_t SurroundPannerDsp::GetWorkMemorySize() const
{
    // Lines shorter than the four interpolation taps are of no use.
    if (historyLength < 4)
        return 0;
    // One line per source and speaker pair, then one per source and the spare for Doppler. Two
    // sources on six speakers with both switched on need 12 + 3 = 15 lines, 92160 bytes at 1536
    // frames each.
    const int64_t lines = (useSpeakerDelays ? int64_t(HeldCount(sources.count)) * HeldCount(speakers.count) : 0) +
                          (useDopplerEffect ? HeldCount(sources.count) + 1 : 0);
    const int64_t bytes = 4 * int64_t(historyLength) * lines;
    // The 64-bit sum keeps the size exact; one that does not fit an int32_t counts as 0, which
    // means no memory and no delays.
    return bytes > INT32_MAX ? 0 : int32_t(bytes);
}

void SurroundPannerDsp::AllocateWorkBuffers()
{
    // Freeing first clears the pointers and the recorded shape, so the early return below leaves a
    // state in which neither kind of delay runs.
    FreeWorkBuffers();
    const int32_t size = GetWorkMemorySize();
    if (size == 0 || history.block.Allocate(size, true) != 0)
        return;
    // Lines are cut from the block in the order GetWorkMemorySize counts them: pairs source by
    // source, then the Doppler lines, then the spare. Both methods must change together.
    auto* line = static_cast<float*>(history.block.GetData());
    const int32_t sourceCount = HeldCount(sources.count), speakerCount = HeldCount(speakers.count);
    if (useSpeakerDelays)
        for (int32_t i = 0; i < sourceCount; ++i)
            for (int32_t j = 0; j < speakerCount; ++j, line += historyLength)
                routes[i][j].delayLine = line;
    if (useDopplerEffect) {
        for (int32_t i = 0; i < sourceCount; ++i, line += historyLength)
            dopplerRoutes[i].delayLine = line;
        dopplerRoutes[SpareLine].delayLine = line;
    }
    workLength_ = historyLength;
    workSources_ = sourceCount;
    workSpeakers_ = speakerCount;
    workDelays_ = useSpeakerDelays;
    workDoppler_ = useDopplerEffect;
}

void SurroundPannerDsp::RebindWorkBuffers(MemoryHeap* heap)
{
    // A byte copy's block is already an empty one of its own (History's
    // copy), so the group object's memory is never freed here.
    history.block.SetHeap(heap);
    AllocateWorkBuffers();
}

void SurroundPannerDsp::FreeWorkBuffers()
{
    if (history.block.IsAllocated())
        history.block.Free();
    for (auto& row : routes)
        for (Route& route : row)
            route.delayLine = nullptr;
    for (Route& route : dopplerRoutes)
        route.delayLine = nullptr;
    // A shape of zero matches no delay setting, so later blocks play without delays until lines
    // are allocated again.
    workLength_ = workSources_ = workSpeakers_ = 0;
    workDelays_ = workDoppler_ = false;
}

void SurroundPannerDsp::TakeOverWorkBuffers(SurroundPannerDsp& from)
{
    // The lines stay where they are: the records copied from from already
    // point at them.
    history.block.SetHeap(from.history.block.GetHeap());
    history.block.TakeOver(from.history.block);
    // The block has been handed over, so this clears the line pointers and shape of from and keeps
    // it from writing into lines that now belong here.
    from.FreeWorkBuffers();
}

void SurroundPannerDsp::MoveWorkBuffers(MemoryBlock& into)
{
    if (!HasWorkMemory() || !into.IsAllocated() || into.GetSize() < history.block.GetSize())
        return;
    const auto* from = static_cast<const std::byte*>(history.block.GetData());
    const size_t size = size_t(history.block.GetSize());
    auto* to = static_cast<std::byte*>(into.GetData());
    std::memcpy(to, from, size);
    auto repoint = [&](Route& route) {
        const auto* line = reinterpret_cast<const std::byte*>(route.delayLine);
        if (line >= from && line < from + size)
            route.delayLine = reinterpret_cast<float*>(to + (line - from));
    };
    for (auto& row : routes)
        std::for_each(std::begin(row), std::end(row), repoint);
    std::for_each(std::begin(dopplerRoutes), std::end(dopplerRoutes), repoint);
    // The old block may go only now, after the copy and the pointer shift that still needed its
    // address.
    history.block.Free();
    history.block.SetHeap(into.GetHeap());
    history.block.TakeOver(into);
}

namespace {

// Parameter k's position: distance, azimuth, x, y.
constexpr SurroundPannerDsp::Position ModulatedPosition[] = {
    SurroundPannerDsp::Distance, SurroundPannerDsp::Azimuth, SurroundPannerDsp::X, SurroundPannerDsp::Y};

}

void SurroundPannerDsp::SetModulationInput(int32_t k, const float* values)
{
    // A block reads up to one entry per 32-frame control step, (n + 31) / 32 of them, so 4 for 100
    // frames; null ends the modulation of this position.
    if (k >= 0 && k < Positions)
        positionModulation[ModulatedPosition[k]] = values;
}

float SurroundPannerDsp::GetModulatedValue(int32_t k) const
{
    return k >= 0 && k < Positions ? currentPosition[ModulatedPosition[k]] : 0.0f;
}

void SurroundPannerDsp::ResetState()
{
    if (HasWorkMemory())
        std::memset(history.block.GetData(), 0, size_t(history.block.GetSize()));
    writePosition = 0;
    // −1 marks a gain not set yet: the pair's first block then starts at its target instead of
    // gliding there.
    for (auto& row : gains)
        std::fill(std::begin(row), std::end(row), -1.0f);
    const int32_t sourceCount = ActiveSources(), speakerCount = ActiveSpeakers();
    for (int32_t i = 0; i < sourceCount; ++i) {
        for (int32_t j = 0; j < speakerCount; ++j) {
            // With writePosition at 0, a read position of length − delay lies that delay behind
            // it: a delay of 480 in a line of 1536 starts at 1056.
            routes[i][j].readPosition = float(historyLength - GetSpeakerDelay(GetPairDistance(i, j, true)));
            routes[i][j].readRate = 1.0f;
        }
        airState[i][0] = airState[i][1] = 0.0f;
        dopplerRoutes[i].readPosition = float(historyLength - GetDopplerDelay(GetPairDistance(i, -1, true)));
        dopplerRoutes[i].readRate = 1.0f;
    }
}

// Reads between two frames with a cubic through four neighbours. At position 100.25, u is 101 and
// t is 1.25; the taps are frames 99 to 102 and t counts from the first, so the result is the
// curve's value a quarter of the way from frame 100 to 101.
float SurroundPannerDsp::ReadTap(const Route& route) const
{
    const int32_t length = historyLength;
    const float q = route.readPosition + 1.0f;
    // Holding u to 1 .. length puts the first tap at −1 at the lowest, which wraps to the line's
    // last frame. A read position equal to the length, as a delay of 0 gives after a reset, stays
    // readable too.
    const int32_t u = std::clamp(SaturatingTruncate(q), 1, length);
    const float t = q - float(u) + 1.0f;
    int32_t n0 = u - 2;
    if (n0 < 0)
        n0 += length;
    const int32_t n1 = n0 + 1 < length ? n0 + 1 : n0 + 1 - length;
    const int32_t n2 = n1 + 1 < length ? n1 + 1 : n1 + 1 - length;
    const int32_t n3 = n2 + 1 < length ? n2 + 1 : n2 + 1 - length;
    const float* line = route.delayLine;
    const float y0 = line[n0], y1 = line[n1], y2 = line[n2], y3 = line[n3];
    return (t - 3.0f) * (y1 * t * (t - 2.0f) - y2 * t * (t - 1.0f)) * 0.5f +
           (y3 * t * (t - 1.0f) * (t - 2.0f) - y0 * (t - 1.0f) * (t - 2.0f) * (t - 3.0f)) * (1.0f / 6.0f);
}

void SurroundPannerDsp::AdvanceRead(Route& route) const
{
    float p = route.readPosition + (route.rampCount > 0 ? route.readRate : 1.0f);
    if (p >= float(historyLength))
        p -= float(historyLength);
    // A position that left the line (never from the ramps' own rates) starts
    // again at its beginning.
    if (!(p >= 0.0f && p < float(historyLength)))
        p = 0.0f;
    route.readPosition = p;
}

// Moves the delay a tenth of the way to ds by changing the read speed. From 100 towards 200 frames
// next is 110: for 110 frames the read head moves at 100/110, covering 100 while the write head
// covers 110, so the delay has grown to 110. A later control step may start a new ramp before this
// one ends.
void SurroundPannerDsp::StartPairRamp(Route& route, int32_t ds) const
{
    int32_t d = writePosition - SaturatingTruncate(route.readPosition);
    if (d < 0)
        d += historyLength;
    const int32_t next = SaturatingTruncate(double(d) + double(ds - d) * 0.1);
    // The truncation decides whether a ramp starts: from 100 towards 105 gives 100.5, cut to 100,
    // and nothing starts, while 100 towards 95 gives 99. A next of 0 would divide by zero.
    if (next != d && next > 0) {
        route.readRate = float(double(d) / double(next));
        route.rampCount = next;
    }
}

// Works as StartPairRamp does, but goes 8 percent of the way and keeps fractions of a frame: from
// 100 towards 200 gives 108 and a read speed of about 0.926.
void SurroundPannerDsp::StartDopplerRamp(Route& route, int32_t dd) const
{
    double d = double(writePosition) - double(route.readPosition);
    if (d < 0.0)
        d += double(historyLength);
    const double next = d + (double(dd) - d) * 0.08;
    if (next != d && next > 0.0) {
        route.readRate = float(d / next);
        route.rampCount = SaturatingTruncate(next);
    }
}

bool SurroundPannerDsp::DelaysRun() const
{
    // The switch alone is not enough: the lines must exist, have the current length and cover the
    // sources and speakers in use. Fewer of either than were allocated still fit.
    return useSpeakerDelays && workDelays_ && HasWorkMemory() && workLength_ == historyLength &&
           ActiveSources() <= workSources_ && ActiveSpeakers() <= workSpeakers_;
}

bool SurroundPannerDsp::DopplerRuns() const
{
    return useDopplerEffect && workDoppler_ && HasWorkMemory() && workLength_ == historyLength &&
           ActiveSources() <= workSources_;
}

bool SurroundPannerDsp::Modulated() const
{
    return std::any_of(std::begin(positionModulation), std::end(positionModulation),
                       [](const float* values) { return values != nullptr; });
}

// Writes n frames of source i, filtered and Doppler-shifted, into signal. It moves the shared
// controlCounter, and with Doppler writePosition too, and leaves the air state and Doppler route
// advanced, so ProcessBlock has to put them back before it runs the same frames again.
void SurroundPannerDsp::ProcessSource(int32_t i, int32_t offset, int32_t n, float* signal)
{
    const bool delays = DelaysRun();
    const bool moving = DopplerRuns();
    Route& doppler = dopplerRoutes[i];
    int32_t dd = moving ? GetDopplerDelay(GetPairDistance(i, -1, true)) : 0;
    AirFilter air{};
    if (useAirAbsorption)
        air = ComputeAirFilter(GetAirCutoff(i), sampleRate);
    float x1 = airState[i][0], y1 = airState[i][1];
    const float* in = input[i] + offset;
    const bool stepping = Modulated() || changed;
    if (!moving && !stepping) {
        // Nothing changes within the block: the air filter alone.
        AdvanceControlCounter(n);
        if (!useAirAbsorption) {
            std::memcpy(signal, in, size_t(n) * sizeof(float));
            return;
        }
        for (int32_t k = 0; k < n; ++k) {
            const float x = in[k];
            const float y = air.b0 * x + air.b1 * x1 + air.a1 * y1;
            x1 = x;
            y1 = y;
            signal[k] = y;
        }
        airState[i][0] = x1;
        airState[i][1] = y1;
        return;
    }
    int32_t step = 0;
    for (int32_t k = 0; k < n; ++k) {
        // Control steps fall on multiples of 32 of the running counter, not of the block, so their
        // spacing survives blocks of odd length. With speaker delays and changed set, every frame
        // is a step. ProcessBlock counts the steps ahead and has to follow this same condition.
        if ((controlCounter & 31) == 0 || (delays && changed)) {
            if (stepping) {
                // A step past the end of the arrays takes their last value.
                UpdateControlValues(std::min(step++, modulationSteps_ - 1));
                if (moving)
                    dd = GetDopplerDelay(GetPairDistance(i, -1, true));
                if (useAirAbsorption)
                    air = ComputeAirFilter(GetAirCutoff(i), sampleRate);
            }
            // Done at each grid point even with a fixed dd, because one ramp covers only 8 percent
            // of what is left.
            if (moving)
                StartDopplerRamp(doppler, dd);
        }
        AdvanceControlCounter(1);
        float x = in[k];
        float delayed = 0.0f;
        // Without speaker delays the Doppler line comes before the air
        // filter, with them after it.
        if (moving && !delays) {
            delayed = ReadTap(doppler);
            AdvanceRead(doppler);
            doppler.delayLine[writePosition] = x;
            x = delayed;
        }
        if (useAirAbsorption) {
            const float y = air.b0 * x + air.b1 * x1 + air.a1 * y1;
            x1 = x;
            y1 = y;
            x = y;
        }
        if (moving && delays) {
            delayed = ReadTap(doppler);
            AdvanceRead(doppler);
            doppler.delayLine[writePosition] = x;
            x = delayed;
        }
        if (moving) {
            // Counted down after AdvanceRead, which tests the count: a rampCount of 108 gives 108
            // frames at readRate, not 107.
            if (doppler.rampCount > 0)
                --doppler.rampCount;
            if (++writePosition >= historyLength)
                writePosition = 0;
        }
        signal[k] = x;
    }
    airState[i][0] = x1;
    airState[i][1] = y1;
}

// Runs the air filter of up to four sources, one per SIMD lane, by the same formula as
// ProcessSource. It does not touch the control counter; the caller advances that for each source.
void SurroundPannerDsp::FilterAirGroup(int32_t first, int32_t count, int32_t offset, int32_t n,
                                       float (*rows)[MaxBlockFrames])
{
    alignas(16) float b0[4] = {}, b1[4] = {}, a1[4] = {}, x1[4] = {}, y1[4] = {};
    const float* in[4];
    for (int32_t l = 0; l < 4; ++l) {
        // Lanes beyond count read the last source again so that in[l] points at real samples;
        // their coefficients are 0 and their output is not stored.
        const int32_t i = first + std::min(l, count - 1);
        in[l] = input[i] + offset;
        if (l < count) {
            const AirFilter air = ComputeAirFilter(GetAirCutoff(i), sampleRate);
            b0[l] = air.b0;
            b1[l] = air.b1;
            a1[l] = air.a1;
            x1[l] = airState[i][0];
            y1[l] = airState[i][1];
        }
    }
    const FloatLanes vb0 = _mm_load_ps(b0), vb1 = _mm_load_ps(b1), va1 = _mm_load_ps(a1);
    FloatLanes vx1 = _mm_load_ps(x1), vy1 = _mm_load_ps(y1);
    for (int32_t k = 0; k < n; ++k) {
        const FloatLanes x = _mm_setr_ps(in[0][k], in[1][k], in[2][k], in[3][k]);
        const FloatLanes y = vb0 * x + vb1 * vx1 + va1 * vy1;
        vx1 = x;
        vy1 = y;
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, y);
        for (int32_t l = 0; l < count; ++l)
            rows[l][k] = lanes[l];
    }
    _mm_store_ps(x1, vx1);
    _mm_store_ps(y1, vy1);
    for (int32_t l = 0; l < count; ++l) {
        airState[first + l][0] = x1[l];
        airState[first + l][1] = y1[l];
    }
}

void SurroundPannerDsp::ProcessPair(int32_t set, int32_t i, int32_t j, int32_t offset, int32_t n, const float* signal,
                                    bool first, const float* targets)
{
    const bool delays = DelaysRun();
    Route& pair = routes[i][j];
    float target = targets != nullptr ? targets[j] : GetPairGain(i, j);
    // −1 is the mark ResetState leaves for a gain not set yet; such a pair starts at its target at
    // once.
    float gain = gains[i][j] == -1.0f ? target : gains[i][j];
    int32_t ds = delays ? GetSpeakerDelay(GetPairDistance(i, j, true)) : 0;
    float* out = scratch[set][j] + offset;
    const bool stepping = Modulated() || changed;
    if (!delays && !stepping) {
        // No control step in the block: at its target the gain stays where
        // it is, so the mix is a plain multiply-add.
        AdvanceControlCounter(n);
        if (gain == target) {
            MixWithGain(out, signal, gain, n, first);
        } else {
            for (int32_t k = 0; k < n; ++k) {
                out[k] = signal[k] * gain + (first ? 0.0f : out[k]);
                gain += (target - gain) * GainGlide + 1e-28f;
            }
        }
        gains[i][j] = gain;
        return;
    }
    int32_t step = 0;
    for (int32_t k = 0; k < n; ++k) {
        if ((controlCounter & 31) == 0 || (delays && changed)) {
            if (stepping) {
                UpdateControlValues(std::min(step++, modulationSteps_ - 1));
                // Only the target jumps at a step; the gain itself closes about 1/1800 of the gap
                // per frame, which keeps modulation free of steps in level.
                target = GetPairGain(i, j);
                if (delays)
                    ds = GetSpeakerDelay(GetPairDistance(i, j, true));
            }
            if (delays)
                StartPairRamp(pair, ds);
        }
        AdvanceControlCounter(1);
        float value = signal[k];
        if (delays) {
            // Each pair writes the source signal to its own line, so writePosition runs through
            // the block once per pair and ProcessBlock rewinds it before the next. AdvanceRead
            // comes before the count goes down, so the ramp's last frame still uses readRate.
            value = ReadTap(pair);
            pair.delayLine[writePosition] = signal[k];
            if (++writePosition >= historyLength)
                writePosition = 0;
            AdvanceRead(pair);
            if (pair.rampCount > 0)
                --pair.rampCount;
        }
        out[k] = value * gain + (first ? 0.0f : out[k]);
        gain += (target - gain) * GainGlide + 1e-28f;
    }
    gains[i][j] = gain;
}

// Mixes the sources first to first + count − 1 into speaker j. Row l of signals and targets
// belongs to source first + l, count is 1 to 4, and fresh says that the output holds nothing to
// add to yet.
void SurroundPannerDsp::MixGroup(int32_t set, int32_t first, int32_t count, int32_t j, int32_t offset, int32_t n,
                                 const float (*signals)[MaxBlockFrames], const float (*targets)[MaxChannels],
                                 bool fresh)
{
    float g[4];
    bool steady = true;
    for (int32_t l = 0; l < count; ++l) {
        const float target = targets[l][j];
        const float kept = gains[first + l][j];
        g[l] = kept == -1.0f ? target : kept;
        steady = steady && g[l] == target;
    }
    if (!steady) {
        // A gain still gliding: the pairs one by one.
        const int32_t startCounter = controlCounter;
        for (int32_t l = 0; l < count; ++l) {
            // Every pair covers the same frames, so each starts from the same counter; the last
            // call leaves it advanced by n, as the one-pass mix does.
            controlCounter = startCounter;
            ProcessPair(set, first + l, j, offset, n, signals[l], fresh && l == 0, targets[l]);
        }
        return;
    }
    // Each source's product added to the sum so far, as MixWithGain adds
    // one source at a time, with the output read and written once.
    float* out = scratch[set][j] + offset;
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128 sum = _mm_mul_ps(_mm_loadu_ps(signals[0] + k), _mm_set1_ps(g[0]));
        if (!fresh)
            sum = _mm_add_ps(sum, _mm_loadu_ps(out + k));
        for (int32_t l = 1; l < count; ++l)
            sum = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(signals[l] + k), _mm_set1_ps(g[l])), sum);
        _mm_storeu_ps(out + k, sum);
    }
    for (; k < n; ++k) {
        float sum = fresh ? signals[0][k] * g[0] : signals[0][k] * g[0] + out[k];
        for (int32_t l = 1; l < count; ++l)
            sum = signals[l][k] * g[l] + sum;
        out[k] = sum;
    }
    // Needed for pairs that came in with −1: the next block must find a real gain.
    for (int32_t l = 0; l < count; ++l)
        gains[first + l][j] = g[l];
    AdvanceControlCounter(n);
}

void SurroundPannerDsp::ProcessBlock(int32_t set, int32_t offset, int32_t n)
{
    // The sources may have been moved since the last block.
    if (++placeEpoch_ == 0)
        placeEpoch_ = 1;
    placeCacheOn_ = true;
    // Has to come before startWrite is taken, since ResetState sets writePosition to 0.
    if (recalculate)
        ResetState();
    recalculate = false;
    modulationSteps_ = std::max(1, (n + 31) / 32);
    // The sources and pairs go through the same n frames one after another, so writePosition and
    // controlCounter return to these values before each of them.
    const int32_t startWrite = writePosition;
    const int32_t startCounter = controlCounter;
    const int32_t sourceCount = ActiveSources(), speakerCount = ActiveSpeakers();
    int32_t panned = 0;
    for (int32_t j = 0; j < speakerCount; ++j)
        panned += speakers.entries[j].role != SpeakerRoleLowFrequency ? 1 : 0;
    // The control values each speaker starts from: the first speaker those
    // the block found, every later one those of the block's last step.
    int32_t steps = 0;
    if (Modulated() || changed) {
        if (DelaysRun() && changed)
            steps = n;
        else {
            // Frames to the next multiple of 32: a counter of 5 gives 27, and 100 frames then hold
            // steps at 27, 59 and 91, so 3. This must agree with the steps ProcessSource and
            // ProcessPair take.
            const int32_t firstGrid = (32 - (startCounter & 31)) & 31;
            steps = firstGrid < n ? (n - 1 - firstGrid) / 32 + 1 : 0;
        }
    }
    float startPosition[Positions];
    std::copy(std::begin(currentPosition), std::end(currentPosition), startPosition);
    // Working signals on the stack: with the air filters run in groups
    // (below) the four sources' filtered inputs; otherwise the source signal
    // where the engine gave no scratch and the split first speaker's own
    // signal. Grouped filters need a block without control steps and a
    // split needs control steps, so the two uses never meet in one block.
    float signals[4][MaxBlockFrames];
    float* signal = auxScratch[std::clamp(set, 0, 2)];
    if (signal == nullptr)
        signal = signals[0];
    float* firstSignal = signals[1];
    int32_t firstPanned = -1;
    for (int32_t j = speakerCount - 1; j >= 0; --j)
        if (speakers.entries[j].role != SpeakerRoleLowFrequency)
            firstPanned = j;
    int32_t endWrite = startWrite, endCounter = startCounter;
    bool written[MaxChannels] = {};
    // Without Doppler lines or control steps a source's signal is its input
    // through its air filter alone, the same for the whole block: the
    // sources' filters run four at a time, side by side.
    const bool airGroups = panned > 0 && useAirAbsorption && SseAvailable && !DopplerRuns() && !(Modulated() || changed);
    // Without speaker delays a group's pairs then wait for its last source:
    // each speaker takes the group's sources in one pass (MixGroup), in
    // source order as one at a time would.
    const bool groupMix = airGroups && !DelaysRun();
    float groupTargets[4][MaxChannels];
    // Per speaker: no source had reached it when the group started.
    bool groupFresh[MaxChannels] = {};
    for (int32_t i = 0; i < sourceCount; ++i) {
        bool split = false;
        const float* sourceSignal = signal;
        if (panned > 0) {
            // The source's state after the block is the one its last
            // speaker leaves, which starts from the block's last step.
            float lastPosition[Positions];
            std::copy(std::begin(currentPosition), std::end(currentPosition), lastPosition);
            if (panned > 1 && steps > 0) {
                // Works out the position the block's last step will leave, using the index the
                // step loops reach there; the start position is then put back.
                UpdateControlValues(std::min(steps - 1, modulationSteps_ - 1));
                std::copy(std::begin(currentPosition), std::end(currentPosition), lastPosition);
                RestorePosition(startPosition);
                split = !std::equal(std::begin(lastPosition), std::end(lastPosition), std::begin(startPosition));
            }
            if (split) {
                // The first speaker starts from other values than the rest:
                // it hears a signal of its own, from the same source state.
                Route& doppler = dopplerRoutes[i];
                // The extra run below changes the route, the air state and the line. All are kept,
                // so that the main run starts from the same point and the source does not advance
                // twice.
                const Route kept = doppler;
                const float keptAir[2] = {airState[i][0], airState[i][1]};
                const bool keepLine = DopplerRuns() && doppler.delayLine != nullptr;
                if (keepLine)
                    std::memcpy(dopplerRoutes[SpareLine].delayLine, doppler.delayLine,
                                size_t(historyLength) * sizeof(float));
                writePosition = startWrite;
                controlCounter = startCounter;
                ProcessSource(i, offset, n, firstSignal);
                doppler.readPosition = kept.readPosition;
                doppler.readRate = kept.readRate;
                doppler.rampCount = kept.rampCount;
                if (keepLine)
                    std::memcpy(doppler.delayLine, dopplerRoutes[SpareLine].delayLine,
                                size_t(historyLength) * sizeof(float));
                airState[i][0] = keptAir[0];
                airState[i][1] = keptAir[1];
            }
            // The main run, which the later speakers hear, starts from the last step's position;
            // its state is the one the next block continues from.
            RestorePosition(lastPosition);
            writePosition = startWrite;
            controlCounter = startCounter;
            if (airGroups) {
                // With six sources, i = 0 filters sources 0 to 3 and i = 4 filters 4 and 5; the
                // sources between only pick up their row, i % 4.
                if (i % 4 == 0)
                    FilterAirGroup(i, std::min(4, sourceCount - i), offset, n, signals);
                AdvanceControlCounter(n);
                sourceSignal = signals[i % 4];
            } else {
                ProcessSource(i, offset, n, signal);
            }
            endWrite = writePosition;
            endCounter = controlCounter;
            // The first speaker's ProcessPair has to start where the block did; its control steps
            // then move currentPosition on for the later speakers.
            RestorePosition(startPosition);
        }
        const float* in = input[i] + offset;
        // Without control steps every pair's target stays as the block
        // found it.
        float ownTargets[MaxChannels];
        float* targets = groupMix ? groupTargets[i % 4] : ownTargets;
        const bool fixedTargets = !(Modulated() || changed);
        if (fixedTargets)
            GetSourceGains(i, targets, speakerCount);
        // Taken before written is set below, because the mix itself waits for the group's last
        // source and must still know whether to overwrite or add.
        if (groupMix && i % 4 == 0)
            for (int32_t j = 0; j < speakerCount; ++j)
                groupFresh[j] = !written[j];
        for (int32_t j = 0; j < speakerCount; ++j) {
            float* out = scratch[set][j] + offset;
            // A low-frequency speaker takes the raw input: no air filter, delay or panning gain,
            // only lfeVolume.
            if (speakers.entries[j].role == SpeakerRoleLowFrequency) {
                if (!written[j])
                    for (int32_t k = 0; k < n; ++k)
                        out[k] = in[k] * lfeVolume;
                else
                    for (int32_t k = 0; k < n; ++k)
                        out[k] += in[k] * lfeVolume;
            } else {
                writePosition = startWrite;
                controlCounter = startCounter;
                if (groupMix)
                    AdvanceControlCounter(n);
                else
                    ProcessPair(set, i, j, offset, n, split && j == firstPanned ? firstSignal : sourceSignal,
                                !written[j], fixedTargets ? targets : nullptr);
                // Without speaker delays ProcessPair leaves writePosition at startWrite, so the
                // end position left by the source's own run has to stand.
                if (DelaysRun())
                    endWrite = writePosition;
                endCounter = controlCounter;
            }
            written[j] = true;
        }
        // The next source starts from the values its first speaker finds.
        std::copy(std::begin(currentPosition), std::end(currentPosition), startPosition);
        if (groupMix && (i % 4 == 3 || i == sourceCount - 1))
            for (int32_t j = 0; j < speakerCount; ++j)
                if (speakers.entries[j].role != SpeakerRoleLowFrequency) {
                    // The last group may be short: with six sources, i = 5 gives a first source of
                    // 4 and a count of 2.
                    controlCounter = startCounter;
                    MixGroup(set, i - i % 4, i % 4 + 1, j, offset, n, signals, groupTargets, groupFresh[j]);
                }
    }
    // Ends the rewinding: the block as a whole moves the shared positions on once, not once per
    // source and pair.
    writePosition = endWrite;
    controlCounter = endCounter;
    // Speakers no source reached, and channels beyond the speakers, are
    // silent.
    for (int32_t j = 0; j < outputChannels && j < MaxChannels; ++j)
        if (j >= speakerCount || !written[j])
            std::memset(scratch[set][j] + offset, 0, size_t(n) * sizeof(float));
    for (int32_t j = 0; j < speakerCount; ++j) {
        if (speakers.entries[j].role != SpeakerRoleLowFrequency)
            continue;
        crossover.SetBlockLength(n);
        // Filters in place after the sources have been summed, so one pass serves them all.
        crossover.SetInput(scratch[set][j] + offset, 0);
        crossover.SetOutput(scratch[set][j] + offset, 0);
        crossover.Process(set, true);
    }
    placeCacheOn_ = false;
    changed = false;
    if (tailCounter >= 0 && (useSpeakerDelays || useDopplerEffect)) {
        tailCounter += n;
        // One line length after the count began, the frames written before it have been
        // overwritten, so the tail is over.
        if (tailCounter >= historyLength)
            tailCounter = -1;
    }
}

void SurroundPannerDsp::Process(int32_t row, bool replace)
{
    ProcessBlock(row, 0, blockLength);
    WriteOutput(row, blockLength, replace, false);
}
