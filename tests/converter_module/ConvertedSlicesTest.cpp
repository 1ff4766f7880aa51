// Sliced loops and drum kits converted by the built converter library in
// the current dialect and loaded by the engine: the loaded zones keep the
// keys, root keys, slice positions and loops the conversion gave them.

#include "tests/converter_module/ConvertedBank.h"

#include "converter/FileTypes.h"
#include "converter/SamplerObject.h"
#include "engine/Instrument.h"
#include "engine/Zone.h"
#include "formats/PatchFileLoading.h"
#include "platform/os/Utf8.h"
#include "tests/converter/RexLoopMaker.h"
#include "tests/converter/SliceFileMaker.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <sstream>

namespace {

int CollectInstruments(const SamplerObject* items, int32_t count, void* context)
{
    auto& instruments = *static_cast<std::vector<std::string>*>(context);
    for (int32_t i = 0; i < count; ++i)
        if (items[i].FileType == 271)
            instruments.push_back(os::Utf16ToUtf8(items[i].SourcePath));
    return 0;
}

// Each zone: keys, root key, the first loop and, when asked, the slice
// positions (the engine adds the end of the sample as the last boundary).
std::string LoadedZones(const std::string& file, bool withSlices)
{
    ConvertedPlayer player(44100);
    EXPECT_EQ(player.Load(0, file), PatchLoaded) << file;
    const Instrument* instrument = player.engine->rack.GetInstrument(0);
    if (!instrument)
        return "no instrument";
    std::ostringstream out;
    for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
        const Zone& zone = *instrument->GetZone(z);
        out << zone.lowKey << "-" << zone.highKey << " root " << zone.rootKey << " loop ";
        if (zone.loops[0].mode != 0)
            out << zone.loops[0].loopStart << "+" << zone.loops[0].loopLength;
        else
            out << "-";
        if (withSlices) {
            const SliceList::View slices = zone.slices.markers.GetView();
            out << " slices";
            for (int32_t k = 0; k < slices.count; ++k)
                out << (k ? "|" : " ") << slices.Position(k);
        }
        out << "\n";
    }
    return out.str();
}

// Converts the loops and the kit in the dialect the settings ask for and
// compares the loaded zones, with their slice positions when asked (an
// AIFF loop's written length differs by a frame between the dialects).
void ConvertAndLoad(const std::string& settings, bool withSlices, int aiffLoop)
{
    ScratchFolder folder;
    const std::string root = folder.Path();
    std::filesystem::create_directories(root + "/host");
    std::filesystem::create_directories(root + "/in/Drums");
    WriteBytes(root + "/host/vconvert.ini", settings);
    setenv("VANTREL_HOST_FOLDER", (root + "/host").c_str(), 1);
    const std::string starts = RunPython("import sys\nsys.argv = ['make', '" + root + "']\n" +
                                         std::string(SliceFileMaker) + R"py(
o = sys.argv[1] + '/in/'
acid_wav(o + 'acid.wav', audio(1, 16, 44100, 5000, 1), 16, 44100, [0, 1000, 2501, 4000], tempo=97.5)
apple_aiff(o + 'apple.aif', audio(2, 24, 44100, 88200, 2), 24, 44100, [0, 22050, 44100, 66150])
soundfile.write(o + 'Drums/kick.wav', numpy.zeros((300, 1), numpy.int16), 44100, subtype='PCM_16')
soundfile.write(o + 'Drums/snare.wav', numpy.zeros((300, 2), numpy.int16), 48000, subtype='PCM_16')
open(o + 'kit.txt', 'wb').write(b'vst samples,kit\r\nname\r\nDrums\\ \r\n'
                                b'0,0,0,36,0,kick.wav,0,0,0,0,1.0,1.0,0,0,0\r\n'
                                b'0,0,0,38,0,snare.wav,10,120,37,40,0.5,1.0,2,1,0\r\n')
)py" + std::string(RexLoopMaker) + R"py(
rate, ppq = 44100, 4 * 15360 + 77
slices = [(0, 0, 900), (3001, 900, 700), (7777, 1600, 1200), (ppq - 11, 2800, 400)]
make_loop(o + 'My Loop.rx2', 2, 16, rate, slices, seed=3, original=97000, ppq=ppq)
fpt = rate / float(numpy.float32(float(numpy.float32(97.0)) / 60.0)) / 15360
print('|'.join(str(int(p * fpt)) for p, _, _ in slices), int(ppq * fpt * 2.0 * 2) // 4)
)py");
    std::istringstream model(starts);
    std::string rexStarts;
    int rexFrames = 0;
    model >> rexStarts >> rexFrames;

    void* library = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<GetSamplerObjectFunction>(::dlsym(library, "GetSamplerObject"));
    ASSERT_NE(entry, nullptr);
    struct Case {
        std::string file;
        FileType type;
        std::string zones;
    };
    const auto slices = [&](const std::string& list) { return withSlices ? " slices " + list : std::string(); };
    const std::string rexLength = std::to_string(rexFrames);
    const std::vector<Case> cases = {
        {"acid.wav", 198, "0-127 root 60 loop 0+5000" + slices("0|1000|2501|4000|5000") + "\n"},
        {"apple.aif", 199,
         "0-127 root 60 loop 0+" + std::to_string(aiffLoop) + slices("0|22050|44100|66150|88200") + "\n"},
        {"My Loop.rx2", 234, "0-127 root 60 loop 0+" + rexLength + slices(rexStarts + "|" + rexLength) + "\n"},
        {"kit.txt", 281, withSlices ? "36-36 root 36 loop - slices\n37-40 root 38 loop - slices\n"
                                    : "36-36 root 36 loop -\n37-40 root 38 loop -\n"},
    };
    for (const Case& c : cases) {
        std::u16string source = os::Utf8ToUtf16(root + "/in/" + c.file), display = os::Utf8ToUtf16(c.file),
                       programs = os::Utf8ToUtf16(root + "/out");
        SamplerObject request{};
        request.SourcePath = source.data();
        request.DisplayName = display.data();
        request.NameCopy = display.data();
        request.DestProgramPath = programs.data();
        request.FileType = c.type;
        request.Translate = 1;
        ConversionOptions options{};
        std::vector<std::string> instruments;
        ASSERT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, CollectInstruments, &instruments), 2) << c.file;
        ASSERT_EQ(instruments.size(), 1u) << c.file;
        EXPECT_EQ(LoadedZones(instruments[0], withSlices), c.zones) << c.file;
    }
    ::dlclose(library);
}

TEST(ConvertedSlices, CurrentPatchesLoadWithTheirKeysAndLoops)
{
    ConvertAndLoad("Vantrel2=yes\r\n", false, 88199);
}

TEST(ConvertedSlices, FirstGenerationPatchesLoadWithTheirKeysSlicesAndLoops)
{
    ConvertAndLoad("Vantrel2=no\r\n", true, 88200);
}

} // namespace
