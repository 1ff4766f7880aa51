// An NN-XT patch converted in the current dialect by the built converter
// library loads into the engine without a message, each zone with the
// sample file its reference finds (at its stored absolute path, moved with
// the patch, or beside it), and a note sounds.
#include "tests/converter_module/ConvertedBank.h"

#include "converter/interface/SamplerObject.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "platform/os/Utf8.h"
#include "samples/core/Sample.h"
#include "tests/support/ConverterHostFolder.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The text of each message box raised while the presenter is installed. It sits at file scope
// because the presenter is a plain function pointer with no context argument to carry a list. The
// test empties it before loading and turns what is left in it into failures at the end.
std::vector<std::string> nnxtMessages;

// Stands in for the user by returning the default button's entry, so a message is recorded without
// stopping the load.
int RecordNnxtMessage(const char*, const char* text, const int* buttons, int, int defaultButton, int)
{
    nnxtMessages.push_back(text);
    return buttons[defaultButton];
}

// Receives the converter's result items and keeps the paths of those with file type 271 that have
// one.
int CollectNnxtInstruments(const SamplerObject* items, int32_t count, void* context)
{
    // The context is the vector handed to the entry call as its last argument. The paths are
    // copied into it as UTF-8 strings, so they stay valid after the library is closed.
    auto& files = *static_cast<std::vector<std::string>*>(context);
    for (int32_t i = 0; i < count; ++i)
        if (items[i].FileType == 271 && items[i].SourcePath != nullptr)
            files.push_back(os::Utf16ToUtf8(items[i].SourcePath));
    return 0;
}

// Three references, one zone each on its own third of the keyboard; the
// samples are 700, 800 and 900 frames long.
const char* const NnxtPatchWriter = R"py(
for d in ('/elsewhere', '/Lib/Patches', '/Lib/Samples'):
    os.makedirs(FOLDER + d, exist_ok=True)
sox_sample(FOLDER + '/elsewhere/a.wav', 700)
sox_sample(FOLDER + '/Lib/Samples/b.wav', 800)
sox_sample(FOLDER + '/Lib/Patches/c.wav', 900)
stale = '/nonexistent-nnxt-module/Old'
refs = [refe(absolute=('', computer_parts(FOLDER + '/elsewhere/a.wav')), file_name='a.wav'),
        refe(relative=(1, ['Samples', 'b.wav']), absolute=('', computer_parts(stale + '/b.wav')), file_name='b.wav'),
        refe(relative=(1, ['Gone', 'c.wav']), absolute=('', computer_parts(stale + '/c.wav')), file_name='c.wav')]
zones = []
for k, (low, high, frames) in enumerate(((0, 40, 700), (41, 80, 800), (81, 127, 900))):
    z = Zone(); z.u8(4, low); z.u8(5, high); z.u8(7, 127); z.u8(8, 69); z.s32(15, frames)
    for offset in (202, 207, 220):
        z.s32(offset, -14400)
    zones.append(z)
open(FOLDER + '/Lib/Patches/Kit.sxt', 'wb').write(
    patch(refs, 'Kit', body([group(4, 47)], zones, [link(0), link(1), link(2)])))
)py";

TEST(ConvertedNnxtPatch, LoadsWithTheSamplesItsReferencesFindAndSounds)
{
    ScratchFolder folder;
    // FOLDER has to be defined before the writer's text, which builds each path from it.
    RunPython("import sys, os\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/nnxt')\n"
              "from nnxt_patches import *\nFOLDER = '" + folder.Path() + "'\n" + NnxtPatchWriter);
    const ConverterHostFolder host(folder / "host", "Vantrel2=yes\r\n");
    // RTLD_NOW resolves the library's functions here, so a missing one fails at this line with the
    // loader's reason and not in the middle of a conversion.
    void* library = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto entry = reinterpret_cast<GetSamplerObjectFunction>(::dlsym(library, "GetSamplerObject"));
    ASSERT_NE(entry, nullptr);
    // The request holds bare pointers into these strings, so they must outlive the entry call.
    std::u16string source = os::Utf8ToUtf16(folder / "Lib/Patches/Kit.sxt"), display = u"Kit.sxt",
                   programs = os::Utf8ToUtf16(folder / "out");
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DisplayName = display.data();
    request.DestProgramPath = programs.data();
    request.FileType = 278;
    request.Translate = 1;
    ConversionOptions options{};
    std::vector<std::string> instruments;
    EXPECT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, CollectNnxtInstruments, &instruments), 2);
    ::dlclose(library);
    ASSERT_EQ(instruments.size(), 1u);

    nnxtMessages.clear();
    OV::GP::SetMessagePresenter(&RecordNnxtMessage);
    {
        // The inner block destroys the player before the presenter is removed, so messages from
        // its teardown count too.
        ConvertedPlayer player(44100);
        EXPECT_EQ(player.Load(0, instruments[0]), PatchLoaded);
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        ASSERT_EQ(instrument->GetZoneCount(), 3);
        // Each zone's lowest key is paired with its sample's length, which tells the files apart:
        // 700 frames is a.wav at its absolute path, 800 is b.wav one folder up in Samples, 900 is
        // c.wav beside the patch.
        std::vector<std::pair<int, int32_t>> zones;
        for (int32_t z = 0; z < 3; ++z) {
            const Zone& zone = *instrument->GetZone(z);
            ASSERT_NE(zone.sample, nullptr) << z;
            zones.emplace_back(zone.lowKey, zone.sample->frameCount);
        }
        // Sorting by key makes the comparison independent of the order of the zones in the
        // instrument.
        std::sort(zones.begin(), zones.end());
        EXPECT_EQ(zones, (std::vector<std::pair<int, int32_t>>{{0, 700}, {41, 800}, {81, 900}}));
        // Key 60 lies in the zone of keys 41 to 80, so the note heard is b.wav's.
        const std::vector<float> out = player.Play({{0, 0x90, 60, 100}, {4000, 0x80, 60, 0}}, 6000);
        float peak = 0.0f;
        for (const float value : out)
            peak = std::max(peak, std::fabs(value));
        EXPECT_GT(peak, 0.01f);
    }
    OV::GP::SetMessagePresenter(nullptr);
    for (const std::string& message : nnxtMessages)
        ADD_FAILURE() << message;
}

} // namespace
