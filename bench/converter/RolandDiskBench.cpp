// Converting a Roland S-7xx disk of 64, 256 and 1,024 patches (made by the
// tests' python media writer) into one folder (the folder option 0): the
// patches share 16 samples, two of each name holding different sounds, so
// that every patch finds most of its samples written by earlier patches and
// a name whose file holds the other sound. The work per patch is the same
// at every size; the time should grow with the patches and no faster.
#include "bench/converter/BenchScratch.h"
#include "bench/converter/MediumConversion.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The disk of that many patches, written once per run; empty when it could
// not be made.
const std::string& Disk(int patches)
{
    return GeneratedMedium("roland-disk", patches, "roland_media",
                           "d = Disk(clusters=16)\n"
                           "d.volume(0, 'VOLUME', [])\n"
                           "for t in range(16):\n"
                           "    words = [(i * (t + 3) * 31) % 30000 - 15000 for i in range(4000)]\n"
                           "    d.sample(t, sample_record('TONE %d' % (t // 2), 0, 50, 3000), words, [2 + t])\n"
                           "    d.partial(t, 'P%d' % t, [t])\n"
                           "for q in range(n):\n"
                           "    keys = [(q + k // 22 * 5) % 16 for k in range(88)]\n"
                           "    d.patch(q, 'PATCH %d' % q, keys)\n"
                           "d.save(path, counts=(1, 0, n, 16, 16))\n");
}

void BM_RolandDiskConversion(benchmark::State& state)
{
    const std::string& disk = Disk(static_cast<int>(state.range(0)));
    if (disk.empty()) {
        state.SkipWithError("the python media writer could not make the disk");
        return;
    }
    ConvertMediumEachIteration(state, disk, 14, u"Disk", "vconvert-bench-roland-converted", "the disk did not convert");
}
BENCHMARK(BM_RolandDiskConversion)
    ->Arg(64)
    ->Arg(256)
    ->Arg(1024)
    ->Complexity()
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
