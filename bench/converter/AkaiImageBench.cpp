// Reading a 64 MB Akai CD image (three partitions of S1000 volumes full of
// mono samples and a program naming them all, made by the tests' python
// media writer) and writing every sample as a WAV file, alone and as part
// of converting each volume into instruments, against the Akai extraction
// tool extracting the same image in the same run: all read the same
// sectors and write the same frames; the instruments are a few KB each.
#include "converter/model/CSampler.h"
#include "converter/files/OsPath.h"
#include "converter/dispatch/Session.h"
#include "converter/hardware/akai/AkaiDisk.h"
#include "converter/hardware/akai/AkaiListing.h"
#include "converter/hardware/akai/AkaiSamples.h"

#include "bench/converter/BenchScratch.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The image, written once per run; empty when it could not be made.
const std::string& Image()
{
    // Built at the first call, which each benchmark makes before its timed loop, so the cost stays
    // out of the results. A failure is kept as the empty string and not tried again.
    static const std::string image = [] {
        const std::string folder = FreshFolder("vconvert-bench-akai-image");
        const std::string path = folder + "/cd.img";
        const std::string script = folder + "/make.py";
        // The stream is a temporary, destroyed at the end of this statement; that flushes and
        // closes the script before python reads it. Each of the three partitions gets 120 samples
        // of 85000 words, 360 samples in all, and a program that names its 120 in 30 groups of
        // four.
        std::ofstream(script) << "import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                 "from akai_media import *\n"
                                 "disk = Disk([2688, 2688, 2688])\n"
                                 "for p, part in enumerate(disk.partitions):\n"
                                 "    v = part.volume('VOLUME %d' % p, 1)\n"
                                 "    for s in range(120):\n"
                                 "        name = 'S%d-%d' % (p, s)\n"
                                 "        words = [(i * (s + 3) * 31) % 60000 - 30000 for i in range(85000)]\n"
                                 "        v.add(name, S1000_SAMPLE, sample_object(name, words))\n"
                                 "    names = ['S%d-%d' % (p, s) for s in range(120)]\n"
                                 "    groups = [names[k:k + 4] for k in range(0, 120, 4)]\n"
                                 "    v.add('PROGRAM %d' % p, S1000_PROGRAM, program_object('PROGRAM %d' % p, groups))\n"
                                 "disk.write(r'" + path + "')\n";
        return std::system(("/usr/bin/python3 " + script).c_str()) == 0 ? path : std::string();
    }();
    return image;
}

// Every volume of every partition of the medium, as the listing gives
// them; stops at the first volume the action answers false for.
template <class Action>
bool ForEachVolume(const std::u16string& medium, Action action)
{
    // The listing is done in two levels: type 10 lists the medium's partitions, then a copy of
    // each partition entry with type 32 lists its volumes. Working on a copy leaves the entry in
    // the list unchanged.
    CSamplerObject request;
    request.SetPathAndName(u"", medium);
    request.FileType = 10;
    SamplerObjectList partitions;
    AkaiMediumListing(partitions, request, false, false);
    for (const auto& partition : partitions) {
        CSamplerObject volumes;
        volumes.CopyFrom(*partition);
        volumes.FileType = 32;
        SamplerObjectList listed;
        AkaiMediumListing(listed, volumes, false, false);
        // A false answer ends both loops at once. A listing without volumes never calls the action
        // and returns true.
        for (const auto& volume : listed)
            if (!action(*volume))
                return false;
    }
    return true;
}

void BM_AkaiImageExtraction(benchmark::State& state)
{
    if (Image().empty()) {
        state.SkipWithError("the python media writer could not make the image");
        return;
    }
    const std::u16string medium = u"{" + FromOsPath(Image()) + u"}";
    int64_t files = 0;
    for (auto _ : state) {
        // Emptying and making the output folder is kept out of the measured time; what remains is
        // listing, reading and writing.
        state.PauseTiming();
        const std::string folder = FreshFolder("vconvert-bench-akai-ours");
        state.ResumeTiming();
        ForEachVolume(medium, [&](const CSamplerObject& volume) {
            // The buffer passes from ReadAkai to ExtractAkaiSamples, so the order is fixed. It is
            // local to the action, so one volume's data is released before the next is read.
            ByteBuffer image;
            SamplerObjectList items;
            akai::ReadAkai(volume.SourcePath, image, volume.LocatorL, 0, items);
            FileTable table;
            akai::ExtractAkaiSamples(image, FromOsPath(folder) + u"\\", table, 198, {});
            files += static_cast<int64_t>(table.size());
            return true;
        });
    }
    // kAvgIterations divides the sum by the iterations: a total of 1080 after 3 iterations is
    // shown as 360.
    state.counters["files"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AkaiImageExtraction)->Unit(benchmark::kMillisecond)->UseRealTime();

// Progress callback that adds each reported count to the total; context must point to an int64_t.
int CountItems(const SamplerObject*, int32_t count, void* context)
{
    *static_cast<int64_t*>(context) += count;
    return 0;
}

void BM_AkaiImageConversion(benchmark::State& state)
{
    if (Image().empty()) {
        state.SkipWithError("the python media writer could not make the image");
        return;
    }
    const std::u16string medium = u"{" + FromOsPath(Image()) + u"}";
    int64_t items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = FreshFolder("vconvert-bench-akai-converted");
        state.ResumeTiming();
        const bool converted = ForEachVolume(medium, [&](const CSamplerObject& volume) {
            // DestProgramPath is a raw pointer into this string, so the string must outlive the
            // call to GetSamplerObject.
            std::u16string programs = FromOsPath(folder);
            // The listed volume is const, so the request is made from a copy whose fields can be
            // set.
            SamplerObject convert = volume;
            convert.DestProgramPath = programs.data();
            convert.FileType = 33;
            convert.Translate = 1;
            ConversionOptions options{};
            // Any result but 2 counts as a failure and stops the walk over the volumes.
            return GetSamplerObject(nullptr, &convert, &options, nullptr, nullptr, CountItems, &items) == 2;
        });
        if (!converted) {
            // SkipWithError does not leave the loop by itself, hence the return.
            state.SkipWithError("a volume did not convert");
            return;
        }
    }
    state.counters["items"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AkaiImageConversion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AkaiExtractPeer(benchmark::State& state)
{
    // The tool is looked for before the image is asked for, so a machine without it does not build
    // the image just for this benchmark.
    if (std::system("command -v akaiextract > /dev/null") != 0) {
        state.SkipWithError("akaiextract is not installed (scripts/setup installs it)");
        return;
    }
    if (Image().empty()) {
        state.SkipWithError("the python media writer could not make the image");
        return;
    }
    int64_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = FreshFolder("vconvert-bench-akai-peer");
        // The tool gets a "y" on its standard input, and both its output streams are discarded.
        // The quotes keep paths with blanks whole.
        const std::string command = "echo y | akaiextract '" + Image() + "' '" + folder + "' > /dev/null 2>&1";
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("akaiextract failed");
            return;
        }
        // Counting is not part of the tool's work, so the clock stands still. Just regular files
        // directly in the folder count, not those in subfolders. The clock must run again before
        // the next iteration, which starts by pausing it.
        state.PauseTiming();
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files += entry.is_regular_file() ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["files"] = benchmark::Counter(static_cast<double>(files), benchmark::Counter::kAvgIterations);
}
// The tool works in a child process, whose processor time is not charged to this one; real time
// makes the three benchmarks comparable.
BENCHMARK(BM_AkaiExtractPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
