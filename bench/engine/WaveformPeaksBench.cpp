// The wave display's peaks over a 10-minute stereo 16-bit file: the
// engine's peaks of 1000 columns at 64 frames per column (read from the
// file's frames) and at 1024 (read from the 128-frame overview), against
// libsndfile reading the same frames and folding each column's minimum and
// maximum. The overview is built (and cached beside the file) before the
// first measurement.
#include "bench/BenchFolder.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "gp/src/Paths/Path.h"
#include "programs/startup/EngineStartup.h"
#include "samples/core/Sample.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two benchmarks reduce the same stretch of one generated WAV file to a minimum and a maximum per
// channel and column, one through the engine and one through libsndfile. The file and the engine
// are function-local statics made on first use. The engine's constructor asks for the file's path,
// so the file is written before it is loaded, and either benchmark can run alone. Both take the
// frames per column as their argument and report through one helper, so their rates compare
// directly.
constexpr int32_t PeakRate = 44100;
// 26,460,000 frames, which still fits in an int32_t; as 16-bit stereo that is about 106 MB on
// disk.
constexpr int32_t PeakFileFrames = PeakRate * 600;
constexpr int32_t PeakChannels = 2;
// At 1024 frames per column the view covers 1,024,000 frames. From frame 6,615,000 it ends at
// 7,639,000, well inside the file, so no column comes up short.
constexpr int32_t PeakColumns = 1000;
// The display starts a quarter into the file.
constexpr int32_t PeakFirstFrame = PeakFileFrames / 4;

struct PeakFile {
    PeakFile()
    {
        folder = MakeBenchFolder("peaks_bench");
        path = folder + "/long.wav";
        SF_INFO info = {};
        info.samplerate = PeakRate;
        info.channels = PeakChannels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // One second of interleaved samples, refilled and written 600 times, so the whole file is
        // never held in memory.
        std::vector<short> chunk(size_t(PeakRate) * PeakChannels);
        for (int32_t second = 0; second < 600; ++second) {
            for (size_t i = 0; i < chunk.size(); ++i) {
                // The integer division gives both samples of a frame the same time: i = 4 and i =
                // 5 are the left and right of frame 2. Time counts in frames from the start of the
                // file, so the waves run on across the chunk borders.
                const double t = double(second) * PeakRate + double(i / PeakChannels);
                // The amplitudes add up to at most 25000, so the cast to short cannot overflow.
                // The channels differ in their slow sine.
                chunk[i] = short(16000.0 * std::sin(t * (i % 2 == 0 ? 0.0123 : 0.0371)) + 9000.0 * std::sin(t * 0.7));
            }
            // The count is in frames, not samples: PeakRate frames are the whole chunk of twice as
            // many shorts.
            sf_writef_short(file, chunk.data(), PeakRate);
        }
        sf_close(file);
    }
    std::string folder, path;
};

// The file is written during the first call. Both benchmarks make that call before their timed
// loop, so the writing is not measured.
PeakFile& ThePeakFile()
{
    static PeakFile file;
    return file;
}

// An engine whose instrument 0 has one zone playing the file.
struct PeakEngine {
    PeakEngine()
    {
        engine->SetSampleRate(PeakRate);
        engine->rack.CreateInstrument(0, false);
        Instrument* instrument = engine->rack.GetInstrument(0);
        instrument->EnsureGroup();
        Path path;
        path.SetFromNativeText(ThePeakFile().path.c_str());
        Zone* zone = instrument->GetZone(instrument->AddZone(0));
        zone->sample = engine->samplePool.Acquire(path, 0, 0, false, 0);
        // A sample that already has overview entries keeps them; the build runs just for an empty
        // overview.
        if (zone->sample != nullptr && zone->sample->overview.entries.GetCount() == 0)
            zone->sample->BuildWaveformOverview();
    }
    // Comparing the frame count as well as the pointer also rejects a file that loaded with
    // another length, whose peaks would not match the other benchmark's.
    bool Ready() const
    {
        const Zone* zone = engine->rack.GetInstrument(0)->GetZone(0);
        return zone->sample != nullptr && zone->sample->frameCount == PeakFileFrames;
    }

    // The module's services start before the engine is made.
    std::unique_ptr<Engine> engine = (StartEngineServices(), std::make_unique<Engine>());
};

// One engine serves both zoom levels, so the load and the overview build are paid once.
PeakEngine& ThePeakEngine()
{
    static PeakEngine engine;
    return engine;
}

void ReportFrames(benchmark::State& state, int32_t framesPerColumn)
{
    // The count is the frames the columns span, not those actually read: 64,000 per iteration at
    // 64 frames per column. The kIsRate flag divides it by the elapsed time.
    state.counters["frames"] = benchmark::Counter(double(state.iterations()) * PeakColumns * framesPerColumn,
                                                  benchmark::Counter::kIsRate);
}

void BM_EngineWaveformPeaks(benchmark::State& state)
{
    const int32_t framesPerColumn = int32_t(state.range(0));
    PeakEngine& peaks = ThePeakEngine();
    if (!peaks.Ready()) {
        state.SkipWithError("the file did not load");
        return;
    }
    // Two floats per channel and column, 4000 in all. The request keeps a raw pointer to them, so
    // the vector must not be resized while the request is in use.
    std::vector<float> out(size_t(2 * PeakChannels * PeakColumns));
    WaveformPeakRequest request;
    request.address = 0;
    request.zone = 0;
    request.firstFrame = PeakFirstFrame;
    request.columns = PeakColumns;
    request.framesPerColumn = framesPerColumn;
    request.peaks = out.data();
    for (auto _ : state) {
        peaks.engine->GetZoneWaveformPeaks(request);
        benchmark::DoNotOptimize(out.data());
    }
    // With another zoom the columns would span a different number of frames than ReportFrames
    // counts, and the rate would be wrong.
    if (request.usedFramesPerColumn != framesPerColumn)
        state.SkipWithError("the zoom was lowered");
    ReportFrames(state, framesPerColumn);
}
// Against the 128-frame overview, a column of 1024 frames folds 8 entries, while one of 64 is
// finer than a single entry.
BENCHMARK(BM_EngineWaveformPeaks)->Arg(64)->Arg(1024)->ArgName("frames_per_column")->Unit(benchmark::kMicrosecond);

void BM_SndfileWaveformPeaks(benchmark::State& state)
{
    const int32_t framesPerColumn = int32_t(state.range(0));
    SF_INFO info = {};
    SNDFILE* handle = sf_open(ThePeakFile().path.c_str(), SFM_READ, &info);
    std::vector<short> frames(size_t(framesPerColumn) * PeakChannels);
    std::vector<float> out(size_t(2 * PeakChannels * PeakColumns));
    for (auto _ : state) {
        // The reads below advance the file position, so each iteration has to return to the first
        // frame to measure the same stretch.
        sf_seek(handle, PeakFirstFrame, SEEK_SET);
        for (int32_t t = 0; t < PeakColumns; ++t) {
            const sf_count_t got = sf_readf_short(handle, frames.data(), framesPerColumn);
            for (int32_t c = 0; c < PeakChannels; ++c) {
                // Starting at the opposite extremes lets the first sample replace both values.
                short minimum = 32767, maximum = -32768;
                for (sf_count_t i = 0; i < got; ++i) {
                    const short v = frames[size_t(i * PeakChannels + c)];
                    minimum = std::min(minimum, v);
                    maximum = std::max(maximum, v);
                }
                // The output is planar: all columns of channel 0, then those of channel 1, with
                // the minimum before the maximum. Channel 1, column 3 goes to 2 * (1000 + 3) =
                // 2006 and 2007. Dividing by 32768 maps -32768 to exactly -1.
                out[size_t(2 * (c * PeakColumns + t))] = float(minimum) / 32768.0f;
                out[size_t(2 * (c * PeakColumns + t) + 1)] = float(maximum) / 32768.0f;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    sf_close(handle);
    ReportFrames(state, framesPerColumn);
}
BENCHMARK(BM_SndfileWaveformPeaks)->Arg(64)->Arg(1024)->ArgName("frames_per_column")->Unit(benchmark::kMicrosecond);

} // namespace
