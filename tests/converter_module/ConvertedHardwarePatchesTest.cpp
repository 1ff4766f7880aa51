// Kurzweil libraries and MPC programs converted by the built converter
// library in the current dialect: every written instrument loads into the
// engine without a message, with the zone count the python models give.
#include "tests/converter_module/ConvertedBank.h"

#include "converter/SamplerObject.h"
#include "engine/Instrument.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "platform/os/Utf8.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using HardwareEntryPoint = int (*)(void*, SamplerObject*, ConversionOptions*, StringListCallback, ProgressCallback,
                                   ObjectListCallback, void*);

int CollectHardwarePatches(const SamplerObject* items, int32_t count, void* context)
{
    auto& patches = *static_cast<std::vector<std::string>*>(context);
    for (int32_t i = 0; i < count; ++i)
        if (items[i].FileType == 271 && items[i].SourcePath != nullptr)
            patches.push_back(os::Utf16ToUtf8(items[i].SourcePath));
    return 0;
}

std::vector<std::string> shownHardwareMessages;

int RecordHardwareMessage(const char*, const char* text, const int* buttons, int, int defaultButton, int)
{
    shownHardwareMessages.push_back(text);
    return buttons[defaultButton];
}

// The instrument files the built library writes for the source.
std::vector<std::string> ConvertHardwareSource(const std::string& root, const std::string& source, int32_t type)
{
    const std::string host = root + "/host";
    std::filesystem::create_directories(host);
    WriteBytes(host + "/vconvert.ini", "Vantrel2=yes\r\n");
    setenv("VANTREL_HOST_FOLDER", host.c_str(), 1);
    void* library = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << ::dlerror();
    std::vector<std::string> patches;
    if (library == nullptr)
        return patches;
    const auto entry = reinterpret_cast<HardwareEntryPoint>(::dlsym(library, "GetSamplerObject"));
    std::u16string path = os::Utf8ToUtf16(source), programs = os::Utf8ToUtf16(root + "/out");
    std::u16string display = os::Utf8ToUtf16(std::filesystem::path(source).filename().string());
    SamplerObject request{};
    request.SourcePath = path.data();
    request.DisplayName = display.data();
    request.DestProgramPath = programs.data();
    request.FileType = type;
    request.Translate = 1;
    ConversionOptions options{};
    EXPECT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, CollectHardwarePatches, &patches), 2) << source;
    ::dlclose(library);
    return patches;
}

TEST(ConvertedHardwarePatches, KurzweilAndMpcInstrumentsLoadIntoTheEngine)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    // Program name and zone count, one a line: the Kurzweil library's
    // programs by the zone-table model, then the MPC kit (pads 36-40 alike
    // on a ".snd" sound, pad 42 on a ".wav" one).
    const std::string counts = RunPython(
        "import subprocess, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/hardware/kurzweil')\n"
        "sys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/hardware/mpc')\n"
        "from kurzweil_library import *\nimport mpc_files\nF = '" + root + "/'\n" + R"(
L, data = standard_library()
open(F + 'LIB.krz', 'wb').write(data)
for name, zones in sorted(expected_zones(data).items()):
    print(name, len(zones))
open(F + 'KICK.SND', 'wb').write(mpc_files.snd('KICK', [(i * 37) % 2000 - 1000 for i in range(800)]))
subprocess.run(['sox', '-n', '-r', '22050', '-b', '16', '-c', '2', F + 'HAT.WAV', 'synth', '0.05', 'sine', '700'],
               check=True)
notes = {k: mpc_files.note(1) for k in range(36, 41)}
notes[42] = mpc_files.note(2)
open(F + 'KIT.PGM', 'wb').write(mpc_files.program(['KICK', 'HAT'], notes, name='KIT'))
print('KIT 2')
)");
    std::map<std::string, int32_t> want;
    std::istringstream lines(counts);
    for (std::string name; lines >> name;)
        lines >> want[name];
    std::vector<std::string> patches = ConvertHardwareSource(root, root + "/LIB.krz", 212);
    const std::vector<std::string> kit = ConvertHardwareSource(root, root + "/KIT.PGM", 239);
    patches.insert(patches.end(), kit.begin(), kit.end());
    ASSERT_EQ(patches.size(), want.size());
    OV::GP::SetMessagePresenter(&RecordHardwareMessage);
    shownHardwareMessages.clear();
    for (const std::string& patch : patches) {
        SCOPED_TRACE(patch);
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patch), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->GetZoneCount(), want[std::filesystem::path(patch).stem().string()]);
    }
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(shownHardwareMessages.empty()) << shownHardwareMessages.front();
}

} // namespace
