// Converting an Akai CD of 25, 100 and 400 volumes (made by the tests'
// python media writer, up to 100 volumes a partition) into its partitions'
// folders (the folder option 0): each volume holds four samples of names of
// its own and a program playing them. The work per volume is the same at
// every size; the time should grow with the volumes and no faster.
#include "bench/converter/BenchScratch.h"
#include "bench/converter/MediumConversion.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

// The CD of that many volumes, written once per run; empty when it could
// not be made.
const std::string& Cd(int volumes)
{
    static std::map<int, std::string> cds;
    auto found = cds.find(volumes);
    if (found != cds.end())
        return found->second;
    const std::string folder = FreshFolder(("vconvert-bench-akai-cd-" + std::to_string(volumes)).c_str());
    const std::string path = folder + "/cd.img";
    const std::string script = folder + "/make.py";
    std::ofstream(script) << "import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                             "from akai_media import *\n"
                             "n = " << volumes << "\n"
                             "partitions = -(-n // 100)\n"
                             "disk = Disk([768] * partitions)\n"
                             "for v in range(n):\n"
                             "    volume = disk.partitions[v // 100].volume('V%03d' % v, 1)\n"
                             "    names = ['S%03d %d' % (v, s) for s in range(4)]\n"
                             "    for s, name in enumerate(names):\n"
                             "        words = [(i * (s + 3) * 31 + v) % 30000 - 15000 for i in range(1000)]\n"
                             "        volume.add(name, S1000_SAMPLE, sample_object(name, words))\n"
                             "    volume.add('P%03d' % v, S1000_PROGRAM, program_object('P%03d' % v, [names]))\n"
                             "disk.write(r'" << path << "')\n";
    const bool made = std::system(("/usr/bin/python3 " + script).c_str()) == 0;
    return cds.emplace(volumes, made ? path : std::string()).first->second;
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
