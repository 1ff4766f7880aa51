// Converting an Akai CD of 25, 100 and 400 volumes (made by the tests'
// python media writer, up to 100 volumes a partition) into its partitions'
// folders (the folder option 0): each volume holds four samples of names of
// its own and a program playing them. The work per volume is the same at
// every size; the time should grow with the volumes and no faster.
#include "bench/converter/BenchScratch.h"
#include "bench/converter/MediumConversion.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The CD of that many volumes, written once per run; empty when it could
// not be made.
const std::string& Cd(int volumes)
{
    return GeneratedMedium("akai-cd", volumes, "akai_media",
                           "partitions = -(-n // 100)\n"
                           "disk = Disk([768] * partitions)\n"
                           "for v in range(n):\n"
                           "    volume = disk.partitions[v // 100].volume('V%03d' % v, 1)\n"
                           "    names = ['S%03d %d' % (v, s) for s in range(4)]\n"
                           "    for s, name in enumerate(names):\n"
                           "        words = [(i * (s + 3) * 31 + v) % 30000 - 15000 for i in range(1000)]\n"
                           "        volume.add(name, S1000_SAMPLE, sample_object(name, words))\n"
                           "    volume.add('P%03d' % v, S1000_PROGRAM, program_object('P%03d' % v, [names]))\n"
                           "disk.write(path)\n");
}

void BM_AkaiCdConversion(benchmark::State& state)
{
    const std::string& cd = Cd(static_cast<int>(state.range(0)));
    if (cd.empty()) {
        state.SkipWithError("the python media writer could not make the CD");
        return;
    }
    ConvertMediumEachIteration(state, cd, 10, u"CD", "vconvert-bench-akai-cd-converted", "the CD did not convert");
}
BENCHMARK(BM_AkaiCdConversion)->Arg(25)->Arg(100)->Arg(400)->Complexity()->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
