// What the editor's views draw, read on their thread: waveform peaks of a
// zone's sample, the key tables and key map of the keyboards, and the
// wheels of a slot's MIDI channel. The audio thread writes the key tables
// and MIDI state without a lock; each value is read whole.
#include "engine/core/Engine.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "samples/core/Sample.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr float PeakScale = 1.0f / 32768.0f;
// Frame indices run in 64 bits.
constexpr double MaxFileFrames = 9.0e18;

struct Peak {
    int32_t minimum = 32767;
    int32_t maximum = -32768;

    void Fold(int32_t low, int32_t high)
    {
        minimum = std::min(minimum, low);
        maximum = std::max(maximum, high);
    }
    void Store(float* pair) const
    {
        pair[0] = float(minimum) * PeakScale;
        pair[1] = float(maximum) * PeakScale;
    }
};

// The zoom lowered until the sample just fills the columns; never raised.
// One above the largest m below the wanted zoom with total / m above the
// columns, that is with m at most total / (columns + 1); 1 when there is
// none. Found at once: a draw of a short sample at a large wanted zoom
// would otherwise try every m.
int32_t FitZoom(int64_t total, int32_t columns, int32_t wanted)
{
    if (wanted <= 1)
        return wanted;
    if (columns < 0)
        return wanted;
    const int64_t m = std::min<int64_t>(wanted - 1, total / (int64_t(columns) + 1));
    return m >= 1 ? int32_t(m) + 1 : 1;
}

// Column by column from the file's frames; a column that reaches the end
// of the sample is (0, 0), and so is one that takes no frame (a zoom of 0
// or less).
void DirectPeaks(const Sample& sample, int64_t total, const WaveformPeakRequest& r, int32_t n, int32_t channels)
{
    for (int32_t c = 0; c < channels; ++c) {
        int64_t p = r.firstFrame;
        for (int32_t t = 0; t < r.columns; ++t) {
            Peak peak = n > 0 ? Peak{} : Peak{0, 0};
            for (int32_t k = 0; k < n; ++k, ++p) {
                if (p >= total) {
                    peak = Peak{0, 0};
                    break;
                }
                const int32_t v = sample.GetSample16(int32_t(p), c, true);
                peak.Fold(v, v);
            }
            peak.Store(r.peaks + 2 * (int64_t(c) * r.columns + t));
        }
    }
}

// Column by column from the 128-frame blocks of the overview, each column
// starting where the blocks of the one before left off; a column that
// reaches a block past the overview is (0, 0), and so is every later one
// (the walk that stopped short would start the next column past its end).
void OverviewPeaks(const WaveformOverview& overview, const WaveformPeakRequest& r, int32_t n, int32_t channels)
{
    const int64_t blocks = overview.blockCount;
    for (int32_t c = 0; c < channels; ++c) {
        int64_t s0 = 0;
        bool ended = false;
        for (int32_t t = 0; t < r.columns; ++t) {
            Peak peak;
            int64_t s = s0;
            for (; s < n && !ended; s += WaveformOverview::BlockFrames) {
                const int64_t block = (s + r.firstFrame + int64_t(n) * t) / WaveformOverview::BlockFrames;
                if (block < 0 || block >= blocks) {
                    ended = true;
                } else {
                    const uint32_t entry = *overview.entries.GetElement(uint32_t(c + overview.channelCount * block));
                    peak.Fold(WaveformOverview::Minimum(entry), WaveformOverview::Maximum(entry));
                }
            }
            if (ended)
                peak = Peak{0, 0};
            s0 = n - s;
            peak.Store(r.peaks + 2 * (int64_t(c) * r.columns + t));
        }
    }
}

} // namespace

int32_t Engine::GetZoneWaveformPeaks(WaveformPeakRequest& request)
{
    Instrument* instrument = rack.GetInstrument(request.address);
    Zone* zone = instrument != nullptr ? instrument->GetZone(request.zone) : nullptr;
    Sample* sample = zone != nullptr ? zone->sample : nullptr;
    if (sample == nullptr)
        return -1;
    // The file's length in frames scales by the rate factor: a factor that
    // is not a finite positive number, or a length past what a frame index
    // holds, gives no length at all, and nothing is drawn from it.
    const double length = double(uint32_t(sample->frameCount)) * sample->fileFramesPerStoredFrame;
    if (!std::isfinite(sample->fileFramesPerStoredFrame) || !(sample->fileFramesPerStoredFrame > 0.0) ||
        !(length < MaxFileFrames))
        return -1;
    const int64_t total = int64_t(length);
    if (sample->overview.entries.GetCount() == 0)
        sample->BuildWaveformOverview();

    const int32_t n = FitZoom(total, request.columns, request.framesPerColumn);
    request.usedFramesPerColumn = n;
    const int32_t columns = std::max(request.columns, 0);
    int32_t channels = 0;
    if (n < WaveformOverview::BlockFrames) {
        channels = sample->channelCount;
        if (columns > 0)
            DirectPeaks(*sample, total, request, n, channels);
    } else {
        // An overview read from a cache file is walked only as far as both
        // the sample's channels (the room the caller gave) and its entries
        // reach.
        const WaveformOverview& overview = sample->overview;
        const bool whole = overview.channelCount > 0 && overview.blockCount >= 0 &&
                           int64_t(overview.channelCount) * overview.blockCount <= overview.entries.GetCount();
        channels = whole ? std::min(overview.channelCount, sample->channelCount) : 0;
        if (columns > 0)
            OverviewPeaks(overview, request, n, channels);
    }
    request.columnsDone = request.columns;
    request.channelsDone = channels;

    if (request.mergeChannels && sample->channelCount > 1) {
        for (int32_t t = 0; t < columns; ++t) {
            float* first = request.peaks + 2 * t;
            for (int32_t c = 1; c < channels; ++c) {
                const float* pair = request.peaks + 2 * (int64_t(c) * request.columns + t);
                first[0] = std::min(first[0], pair[0]);
                first[1] = std::max(first[1], pair[1]);
            }
        }
    }
    return 0;
}

int32_t Engine::GetKeyStates(uint8_t* out, bool second)
{
    for (int32_t k = 0; k < KeyCount; ++k)
        out[k] = std::atomic_ref<uint8_t>(keyStates[second ? 1 : 0][k].velocity).load(std::memory_order_relaxed);
    return 0;
}

int32_t Engine::ClearKeyStates(bool force)
{
    for (auto& table : keyStates) {
        for (KeyState& key : table) {
            std::atomic_ref<uint8_t> released(key.released);
            if (!force && released.load(std::memory_order_relaxed) == 0)
                continue;
            std::atomic_ref<uint8_t>(key.velocity).store(0, std::memory_order_relaxed);
            released.store(0, std::memory_order_relaxed);
        }
    }
    return 0;
}

int32_t Engine::GetSlotKeyMap(int32_t slot, uint8_t* out)
{
    std::fill(out, out + KeyCount, uint8_t(0));
    const InstrumentSlot* owner = slot >= 0 && slot < InstrumentRack::SlotCount ? rack.GetSlot(slot) : nullptr;
    if (owner == nullptr || owner->state == SlotEmpty || owner->usedPrograms.empty())
        return -1;
    const int32_t address =
        slot * InstrumentRack::ProgramCount + (owner->state == SlotMultiProgram ? owner->currentProgram : 0);
    if (!HasInstrument(address))
        return -1;
    const Instrument* instrument = rack.GetInstrument(address);
    // Ranges a patch stored outside the keyboard are cut to it.
    auto mark = [out](int32_t low, int32_t high, uint8_t value) {
        for (int32_t k = std::max(low, 0); k <= std::min(high, KeyCount - 1); ++k)
            out[k] = value;
    };
    for (const Zone* zone : instrument->zones)
        if (zone != nullptr)
            mark(zone->lowKey, zone->highKey, 1);
    for (const Group* group : instrument->groups) {
        if (group == nullptr)
            continue;
        for (const StartCriteria& criterion : group->startCriteria)
            if (criterion.mode == StartCriteriaOnKey)
                mark(criterion.key_min, criterion.key_max, 2);
    }
    return 0;
}

int32_t Engine::GetSlotWheelValues(int32_t slot, float& modulation, float& bend)
{
    const int32_t setting = GetSlotMidiChannel(slot);
    const int32_t channel = setting > 0 && setting <= MidiChannelCount ? setting - 1 : 0;
    modulation = float(std::atomic_ref<uint8_t>(midiControllers[channel][1]).load(std::memory_order_relaxed)) *
                 (1.0f / 127.0f);
    bend = float(std::atomic_ref<int16_t>(midiPitchBend[channel]).load(std::memory_order_relaxed)) * (1.0f / 8192.0f);
    return 0;
}
