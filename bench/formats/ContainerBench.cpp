// Member lookups in a library container of 10,000 members (100 folders of
// 100 files), through the directory cache against reading the folder blocks
// directly; and the container writer packing 32 MiB of member files against
// a plain copy of the same bytes into one file.
#include "bench/BenchFolder.h"
#include "formats/containers/ContainerDirectoryCache.h"
#include "formats/containers/MonolithContainerReader.h"
#include "formats/containers/MonolithFormat.h"
#include "formats/containers/MonolithWriter.h"
#include "gp/src/Files/File.h"
#include "gp/src/Common/ResultCode.h"
#include "gp/src/Files/Stream.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Two pairs of benchmarks time a library container: lookups with and without the directory cache,
// and the container writer beside a plain file copy. All four take their input from one set of
// files, built on first use by a function-local static, so any of them can run alone. Building it
// writes the member files first and then packs the small ones into the library that the lookups
// open. The two writing benchmarks read the large members instead and leave the library untouched.
constexpr int ContainerFolders = 100;
constexpr int FilesPerFolder = 100;
constexpr int WrittenMembers = 16;
constexpr std::size_t WrittenMemberBytes = 2 << 20;

Path BenchPath(const std::string& text)
{
    Path path;
    path.SetFromNativeText(text.c_str());
    return path;
}

std::string FolderName(int f) { return "folder " + std::to_string(f); }
std::string MemberName(int m) { return "sample " + std::to_string(m) + ".wav"; }

// The members are files on disk for the writing benchmarks, while memberPaths are paths inside the
// library. Member m of folder f is at index f * 100 + m.
struct ContainerBenchFiles {
    std::string folder;
    std::string container;
    std::vector<std::string> members;
    std::vector<Path> memberPaths;

    ContainerBenchFiles()
    {
        folder = MakeBenchFolder("vantrel-container-bench");
        for (int i = 0; i < WrittenMembers; ++i) {
            members.push_back(folder + "/member" + std::to_string(i) + ".wav");
            // The temporary stream is closed at the end of the statement, so the file is complete
            // before anything reads it. Each member is filled with one letter, from 'a' to 'p'.
            std::ofstream(members.back(), std::ios::binary) << std::string(WrittenMemberBytes, char('a' + i));
        }
        // The library: every member is one of 100 small sources.
        std::vector<std::string> small;
        for (int i = 0; i < 100; ++i) {
            small.push_back(folder + "/small" + std::to_string(i) + ".wav");
            // The sources are 200 to 299 bytes long, which keeps a library of 10,000 members
            // small; the lookups need names, not audio.
            std::ofstream(small.back(), std::ios::binary) << std::string(200 + i, 's');
        }
        MonolithWriter writer;
        for (int f = 0; f < ContainerFolders; ++f) {
            std::string narrowFolder = FolderName(f);
            // Copying char by char into UTF-16 is correct here because the generated names are
            // plain ASCII.
            std::u16string folderName(narrowFolder.begin(), narrowFolder.end());
            MonolithFolderNode* node = writer.root.AddFolder(folderName);
            for (int m = 0; m < FilesPerFolder; ++m) {
                std::string name = MemberName(m);
                // The source depends on m alone, so the same 100 files are packed again in every
                // folder under the same names.
                node->AddFile(MonolithKindSample, std::u16string(name.begin(), name.end()), BenchPath(small[m]));
                // The lookup path is built from the same strings as the tree. A change to the
                // naming must reach both, or the lookups find nothing.
                Path member = Path::ConstructFromFileName(folderName.c_str(), true);
                std::u16string wide(name.begin(), name.end());
                member.Append(Path::ConstructFromFileName(wide.c_str(), false));
                memberPaths.push_back(member);
            }
        }
        container = folder + "/library.vqs";
        // The tree has to be complete by now, since this call writes the library out.
        writer.WriteContainer(BenchPath(container), nullptr, 0);
    }
};

ContainerBenchFiles& BenchFiles()
{
    static ContainerBenchFiles files;
    return files;
}

// Both lookup benchmarks run this same loop and differ just in the flag given to the reader.
// Opening the container and the first lookup stay outside the timing.
void Lookups(benchmark::State& state, bool direct)
{
    ContainerBenchFiles& files = BenchFiles();
    File container;
    container.Open(BenchPath(files.container), false, false, false, NoFileType);
    MonolithContainerReader reader(direct);
    std::size_t next = 0;
    uint32_t offset = 0;
    reader.HasEntry(container, files.memberPaths[0], offset); // builds the cache once
    for (auto _ : state) {
        offset = 0;
        // 7919 shares no factor with 10,000, so 10,000 lookups visit each member once, and
        // neighbouring lookups land in different folders: index 7919 is folder 79, sample 19, and
        // the next, 5838, is folder 58, sample 38.
        next = (next + 7919) % files.memberPaths.size();
        bool found = reader.HasEntry(container, files.memberPaths[next], offset);
        benchmark::DoNotOptimize(found);
        if (!found)
            state.SkipWithError("member not found");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ContainerLookupCached(benchmark::State& state) { Lookups(state, false); }
void BM_ContainerLookupDirect(benchmark::State& state) { Lookups(state, true); }

// The tree is built once before the loop, so the timing covers WriteContainer alone, which writes
// to the same target in every iteration.
void BM_ContainerWrite(benchmark::State& state)
{
    ContainerBenchFiles& files = BenchFiles();
    MonolithWriter writer;
    MonolithFolderNode* samples = writer.root.AddFolder(u"Samples");
    for (int i = 0; i < WrittenMembers; ++i) {
        // The name in the container is independent of the source's file name: member2.wav is
        // stored as memberc.wav.
        std::u16string name = u"member" + std::u16string(1, char16_t('a' + i)) + u".wav";
        samples->AddFile(MonolithKindSample, name, BenchPath(files.members[std::size_t(i)]));
    }
    Path target = BenchPath(files.folder + "/written.vqi");
    for (auto _ : state)
        if (!writer.WriteContainer(target, nullptr, 0))
            state.SkipWithError("write failed");
    // Counts the members' contents, 33,554,432 bytes per iteration, and not what the container
    // format adds, so the rate compares with the plain copy's.
    state.SetBytesProcessed(state.iterations() * int64_t(WrittenMembers * WrittenMemberBytes));
}

// The peer: the same member bytes copied into one file in blocks of the same
// size, written the same safe way (a temporary file renamed into place).
void BM_PlainFileCopy(benchmark::State& state)
{
    ContainerBenchFiles& files = BenchFiles();
    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system and moves no data.
    std::string target = files.folder + "/copied.bin", temporary = target + ".tmp";
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        std::FILE* out = std::fopen(temporary.c_str(), "wb");
        for (const std::string& member : files.members) {
            std::FILE* in = std::fopen(member.c_str(), "rb");
            std::size_t got;
            // A 2 MiB member takes two full reads of 1 MiB; the third returns 0 and ends the loop.
            while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
                std::fwrite(buffer.data(), 1, got, out);
            std::fclose(in);
        }
        // Closing flushes the buffered bytes, so it has to come before the rename for the target
        // to appear complete.
        std::fclose(out);
        std::rename(temporary.c_str(), target.c_str());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(WrittenMembers * WrittenMemberBytes));
}

} // namespace

BENCHMARK(BM_ContainerLookupCached);
BENCHMARK(BM_ContainerLookupDirect);
BENCHMARK(BM_ContainerWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFileCopy)->Unit(benchmark::kMillisecond);
