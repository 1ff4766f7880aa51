// Nanoseconds per stereo frame of the compressor's three models, in blocks
// of 64 and 1024 frames, on a signal that keeps them compressing.
#include "bench/effects/ModuleBench.h"
#include "effects/modules/CompressorDsp.h"
#include "effects/base/ModuleClassId.h"

namespace {

void BM_Compressor(benchmark::State& state, int32_t model)
{
    CompressorDsp compressor;
    RunModule(state, compressor, EffectClassId(EffectCompressor), [model](DspModule& module) {
        static_cast<CompressorDsp&>(module).SetParameters(0.2f, 0.3f, 5.0f, 80.0f, model, true);
    });
}

void BM_CompressorClassic(benchmark::State& state) { BM_Compressor(state, CompressorDsp::Classic); }
void BM_CompressorEnhanced(benchmark::State& state) { BM_Compressor(state, CompressorDsp::Enhanced); }
void BM_CompressorPro(benchmark::State& state) { BM_Compressor(state, CompressorDsp::Pro); }

} // namespace

BENCHMARK(BM_CompressorClassic)->Arg(64)->Arg(1024);
BENCHMARK(BM_CompressorEnhanced)->Arg(64)->Arg(1024);
BENCHMARK(BM_CompressorPro)->Arg(64)->Arg(1024);
