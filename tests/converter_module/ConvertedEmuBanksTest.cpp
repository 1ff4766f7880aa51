// E-mu banks of both families converted by the built converter library in
// the current dialect: every written instrument loads into the engine
// without a message, with the zone count of its preset.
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
#include <sstream>
#include <string>
#include <vector>

namespace {

using EmuEntryPoint = int (*)(void*, SamplerObject*, ConversionOptions*, StringListCallback, ProgressCallback,
                              ObjectListCallback, void*);

int CollectEmuPatches(const SamplerObject* items, int32_t count, void* context)
{
    auto& patches = *static_cast<std::vector<std::string>*>(context);
    for (int32_t i = 0; i < count; ++i)
        if (items[i].FileType == 271 && items[i].SourcePath != nullptr)
            patches.push_back(os::Utf16ToUtf8(items[i].SourcePath));
    return 0;
}

std::vector<std::string> shownEmuMessages;

int RecordEmuMessage(const char*, const char* text, const int* buttons, int, int defaultButton, int)
{
    shownEmuMessages.push_back(text);
    return buttons[defaultButton];
}

// The instrument files the built library writes for the bank file.
std::vector<std::string> ConvertEmuBank(const std::string& root, const std::string& bank, int32_t type)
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
    const auto entry = reinterpret_cast<EmuEntryPoint>(::dlsym(library, "GetSamplerObject"));
    std::u16string source = os::Utf8ToUtf16(bank), display = u"bank", programs = os::Utf8ToUtf16(root + "/out");
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DisplayName = display.data();
    request.DestProgramPath = programs.data();
    request.FileType = type;
    request.Translate = 1;
    ConversionOptions options{};
    EXPECT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, CollectEmuPatches, &patches), 2) << bank;
    ::dlclose(library);
    return patches;
}

TEST(ConvertedEmuBanks, InstrumentsOfBothFamiliesLoadIntoTheEngine)
{
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    // An ESI bank of two presets and an E4 bank whose first preset links the
    // second; the zone count of every instrument follows.
    const std::string counts = RunPython("import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                         "from emu_media import *\nfolder = '" + root + "/'\n" + R"(
samples = [e3_sample('Low', [(i * 97) % 2000 - 1000 for i in range(4000)], loop=True, loop_frames=(100, 3900)),
           e3_sample('Pair', [i % 300 for i in range(2000)], right=[-(i % 300) for i in range(2000)])]
presets = [e3_preset('Keys', [(e3_voice(0, 3, extra={0: 39}), e3_voice(1, 3))], 3, keymap=[0] * 40 + [255] * 48, modes=[1]),
           e3_preset('Solo', [(None, e3_voice(1, 3, extra={12: 120}))], 3)]
bank, _ = e3_bank(3, presets, samples)
open(folder + 'bank.esi', 'wb').write(b'Bank' + bytes(508) + bank)
chunks = [e4_preset(0, 'Lead', [e4_voice([e4_zone(0, key=(0, 0, 0, 60)), e4_zone(1, key=(61, 0, 0, 127))]),
                                e4_voice([], link=1)]),
          e4_preset(1, 'Pad', [e4_voice([e4_zone(1)], key=(20, 0, 0, 90))]),
          e4_sample(0, 'Wave', [(i * 13) % 4000 - 2000 for i in range(5000)], loop=True),
          e4_sample(1, 'Air', [i % 100 for i in range(3000)])]
open(folder + 'bank.e4b', 'wb').write(e4_bank(chunks)[0])
print('2 1 3 1')
)");
    std::vector<std::string> patches = ConvertEmuBank(root, root + "/bank.esi", 209);
    const std::vector<std::string> e4 = ConvertEmuBank(root, root + "/bank.e4b", 222);
    patches.insert(patches.end(), e4.begin(), e4.end());
    ASSERT_EQ(patches.size(), 4u);
    std::istringstream want(counts);
    OV::GP::SetMessagePresenter(&RecordEmuMessage);
    shownEmuMessages.clear();
    for (const std::string& patch : patches) {
        SCOPED_TRACE(patch);
        ConvertedPlayer player(44100);
        ASSERT_EQ(player.Load(0, patch), PatchLoaded);
        int32_t zones = 0;
        want >> zones;
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->GetZoneCount(), zones);
    }
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_TRUE(shownEmuMessages.empty()) << shownEmuMessages.front();
}

} // namespace
