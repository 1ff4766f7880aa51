// Akai volumes, volume files, program files and S5000 programs converted
// through the built converter library, the instruments checked against a
// python model of the programs the python writer made
// (tests/support/akai_media.py).

#include "converter/ConverterDialogs.h"
#include "converter/SamplerObject.h"
#include "converter/Translation.h"
#include "converter/hardware/akai/AkaiDrivers.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using GetSamplerObjectFunction = int (*)(void*, SamplerObject*, ConversionOptions*, StringListCallback,
                                         ProgressCallback, ObjectListCallback, void*);

std::string Writer(const ScratchFolder& scratch)
{
    return std::string("import sys, struct, os\nsys.path.insert(0, '") + VANTREL_SOURCE_DIR +
           "/tests/support')\nfrom akai_media import *\nfrom akai_model import *\n"
           "import numpy as np, soundfile as sf\nexec(PATCH_ZONES)\nf = r'" + scratch.Os() + "/'\n";
}

// Compares every written instrument (one path a line in "patches.txt")
// with the model's zones of the instrument named like it in the python
// dict "want"; prints "ok" when all agree.
const char* const CompareWithModel = R"(
seen = set()
for path in open(f + 'patches.txt').read().splitlines():
    name = os.path.splitext(os.path.basename(path))[0]
    seen.add(name)
    got = patch_zones(path)
    expected = sorted(as_written(z) for z in want.get(name, []))
    if got != expected:
        print('zones differ', name, got, expected)
if seen != set(want):
    print('instruments differ', sorted(seen), sorted(want))
print('ok')
)";

int CollectPaths(const SamplerObject* items, int32_t count, void* context)
{
    auto& paths = *static_cast<std::vector<std::string>*>(context);
    for (int i = 0; i < count; ++i)
        if (items[i].FileType == 271)
            paths.push_back(N(items[i].SourcePath));
    return 0;
}

class AkaiLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteBytes(HostFolder() + "/vconvert.ini", "Vantrel2=yes\r\n");
        library = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << ::dlerror();
        entry = reinterpret_cast<GetSamplerObjectFunction>(::dlsym(library, "GetSamplerObject"));
        ASSERT_NE(entry, nullptr);
    }
    void TearDown() override
    {
        if (library)
            ::dlclose(library);
    }

    // The written instruments' file names without extension, sorted.
    int Convert(const std::string& source, FileType type, const std::string& folder, std::vector<std::string>& paths,
                int32_t location = 0)
    {
        std::u16string sourceText = U(source), displayText = U("item"), programs = U(folder);
        SamplerObject request{};
        request.SourcePath = sourceText.data();
        request.DisplayName = displayText.data();
        request.DestProgramPath = programs.data();
        request.FileType = type;
        request.LocatorV = location;
        request.Translate = 1;
        ConversionOptions options{};
        paths.clear();
        const int result = entry(nullptr, &request, &options, nullptr, nullptr, CollectPaths, &paths);
        std::sort(paths.begin(), paths.end());
        return result;
    }

    static std::vector<std::string> Stems(const std::vector<std::string>& paths)
    {
        std::vector<std::string> stems;
        for (const std::string& path : paths)
            stems.push_back(std::filesystem::path(path).stem().string());
        return stems;
    }

    void* library = nullptr;
    GetSamplerObjectFunction entry = nullptr;
    ScratchFolder scratch;
};

// The conversion's instruments, written for the python comparison.
std::string Verdict(const ScratchFolder& scratch, const std::vector<std::string>& paths, const std::string& model)
{
    std::string list;
    for (const std::string& p : paths)
        list += p + "\n";
    WriteBytes(scratch.Os("patches.txt"), list);
    return RunPython(Writer(scratch) + model + CompareWithModel);
}

// Samples, S1000 programs on three channels with their numbers, and the
// instruments they make: two pairs that share a channel and a number, and
// one program alone.
const char* const GroupedVolume = R"(
def sample_entry(name, k, root=60):
    data = sample_object(name, [(i * k) % 900 - 450 for i in range(2000)], root=root)
    return dict(name=name, type=S1000_SAMPLE, size=len(data), signature=0x0100, data=data)
samples = [sample_entry(n, k) for k, n in enumerate(['KICK', 'SNARE', 'HAT'], 3)]
names = {s['name'] for s in samples}
roots = {n: 60 for n in names}
progs = [('PIANO A', [['KICK']], 0, 0), ('PIANO B', [['SNARE', ('HAT', 0, 64, -20), ('GONE', 0, 127, 0)]], 0, 0),
         ('ORGAN A', [['HAT']], 3, 2), ('ORGAN B', [['KICK'], ['SNARE', ('HAT', 10, 0, 0)]], 3, 2),
         ('SOLO', [['HAT', ('KICK', 20, 100, 25)]], 7, 4)]
programs = {}
for name, groups, number, channel in progs:
    data = bytearray(program_object(name, groups, program_number=number, channel=channel))
    data[25] = 80 + number
    data[21] = 1 if name == 'SOLO' else 0
    data[150 + 34 + 16] = 0xF6
    struct.pack_into('<h', data, 150 + 5, -300)
    programs[name] = bytes(data)
entries = [dict(name=n, type=S1000_PROGRAM, size=len(d), signature=0x0100, data=d) for n, d in programs.items()]
zones = {n: classic_zones(d, names, roots) for n, d in programs.items()}
want = {'vol Cmbd 1': zones['PIANO A'] + zones['PIANO B'], 'vol Cmbd 2': zones['ORGAN A'] + zones['ORGAN B'],
        'SOLO': zones['SOLO']}
)";

TEST_F(AkaiLibrary, ProgramsOfAVolumeFileGroupByChannelAndProgramNumber)
{
    RunPython(Writer(scratch) + GroupedVolume + "open(f + 'vol.ak1', 'wb').write(volume_image(entries + samples))\n");
    std::vector<std::string> paths;
    ASSERT_EQ(Convert(scratch.Os("vol.ak1"), 208, scratch.Os("out"), paths), 2);
    EXPECT_EQ(Stems(paths), (std::vector<std::string>{"SOLO", "vol Cmbd 1", "vol Cmbd 2"}));
    EXPECT_EQ(Verdict(scratch, paths, GroupedVolume), "ok\n");
}

} // namespace
