// Sliced loops and drum kits converted by the built converter library in
// the current dialect and loaded by the engine: the loaded zones keep the
// keys, root keys, slice positions and loops the conversion gave them.

#include "tests/converter_module/ConvertedBank.h"

#include "converter/sources/FileTypes.h"
#include "converter/interface/SamplerObject.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "platform/os/Utf8.h"
#include "tests/converter/RexLoopMaker.h"
#include "tests/converter/SliceFileMaker.h"
#include "tests/support/ConverterHostFolder.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <iterator>
#include <sstream>

namespace {

// Callback handed to the library's entry point, with the caller's vector as its context. It keeps
// the paths of items of type 271 and passes over the rest, copying each path into a string of its
// own so that the list does not depend on the items afterwards.
int CollectInstruments(const SamplerObject* items, int32_t count, void* context)
{
    auto& instruments = *static_cast<std::vector<std::string>*>(context);
    for (int32_t i = 0; i < count; ++i)
        if (items[i].FileType == 271)
            instruments.push_back(os::Utf16ToUtf8(items[i].SourcePath));
    return 0;
}

// Each zone: keys, root key, the first loop, the slice machine's speed
// where the zone's group plays one, and the slice positions (the engine
// adds the end of the sample as the last boundary).
std::string LoadedZones(const std::string& file)
{
    ConvertedPlayer player(44100);
    // A function that returns a value cannot use ASSERT, so a failed load is recorded here and the
    // run goes on to the null check, whose text matches no expected zones.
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
        // The playback mode belongs to the group, so the speed is looked up through the zone's
        // group index. Zones outside a slice machine, such as the drum kit's, print no speed.
        const PlaybackMode& mode = instrument->GetGroup(zone.groupIndex)->playbackMode;
        if (mode.type == PlaybackSliceMachine)
            out << " speed " << mode.speed << "/" << mode.noteValue_speed.noteValue;
        const SliceList::View slices = zone.slices.markers.GetView();
        out << " slices";
        // A space precedes the first position and a bar the later ones; a zone without slices ends
        // at the bare word, as the kit's expected lines do.
        for (int32_t k = 0; k < slices.count; ++k)
            out << (k ? "|" : " ") << slices.Position(k);
        out << "\n";
    }
    return out.str();
}

// Converts the loops and the kit in the dialect the settings ask for and
// compares the loaded zones: both dialects give the same.
void ConvertAndLoad(const std::string& settings)
{
    ScratchFolder folder;
    const std::string root = folder.Path();
    const ConverterHostFolder host(root + "/host", settings);
    std::filesystem::create_directories(root + "/in/Drums");
    // The script writes all five sources and prints one line about the REX loop only: its slice
    // starts joined by bars, a space, then its length in frames. The starts are ticks turned into
    // frames at 97 BPM, about 1.776 frames a tick, and cut to whole numbers: tick 3001 becomes
    // frame 5329.
    const std::string starts = RunPython("import sys\nsys.argv = ['make', '" + root + "']\n" +
                                         std::string(SliceFileMaker) + R"py(
o = sys.argv[1] + '/in/'
acid_wav(o + 'acid.wav', audio(1, 16, 44100, 5000, 1), 16, 44100, [0, 1000, 2501, 4000], tempo=97.5)
apple_aiff(o + 'apple.aif', audio(2, 24, 44100, 88200, 2), 24, 44100, [0, 22050, 44100, 66150])
acid_wav(o + 'grid.wav', audio(2, 16, 44100, 4000, 3), 16, 44100, [])
zero_x(o + 'grid.zgr', 'grid.wav', [3000, 0, 1200, 4000, 650], 987654, 133.0)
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
    // Extraction stops at white space, so the bar-joined starts arrive as one token, here
    // 0|5329|13811|109230, and the number after them is 109250. They must stay free of spaces to
    // go into the expected text unchanged.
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
    const std::string rexLength = std::to_string(rexFrames);
    // Expected text per source, the same for both dialects. The grid's positions are written out
    // of order and come back ascending, and its 4000, which is also the sample's end, appears
    // once. The other loops gain their length as a last boundary: 5000 after 4000 for acid.wav.
    const std::vector<Case> cases = {
        {"acid.wav", 198, "0-127 root 60 loop 0+5000 speed 1/1 slices 0|1000|2501|4000|5000\n"},
        {"apple.aif", 199, "0-127 root 60 loop 0+88200 speed 4/4 slices 0|22050|44100|66150|88200\n"},
        {"grid.zgr", 364, "0-127 root 60 loop 0+4000 speed 1/1 slices 0|650|1200|3000|4000\n"},
        {"My Loop.rx2", 234,
         "0-127 root 60 loop 0+" + rexLength + " speed 1/4 slices " + rexStarts + "|" + rexLength + "\n"},
        {"kit.txt", 281, "36-36 root 36 loop - slices\n37-40 root 38 loop - slices\n"},
    };
    for (const Case& c : cases) {
        // The request holds bare pointers into these strings, so they must outlive the call to the
        // entry point and must not be changed before it returns.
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
        // The callback fills the vector during this call, which has to return 2. The count is
        // checked next because the comparison after it reads the first element.
        ASSERT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, CollectInstruments, &instruments), 2) << c.file;
        ASSERT_EQ(instruments.size(), 1u) << c.file;
        EXPECT_EQ(LoadedZones(instruments[0]), c.zones) << c.file;
    }
    ::dlclose(library);
}

// With "MapSlices" on each slice of a noise loop is a zone of its own on
// its own key: a key renders its slice, told from the others by its
// correlation with each slice's frames.
void RenderSliceKeys(const std::string& settings)
{
    ScratchFolder folder;
    const std::string root = folder.Path();
    // The mapping lines are appended to the dialect's line in the same settings text. The range 48
    // to 60 holds eight white keys, more than the four slices need.
    const ConverterHostFolder host(root + "/host",
                                   settings + "MapSlices=1\r\nMapSlicesLoKey=48\r\nMapSlicesHiKey=60\r\n");
    std::filesystem::create_directories(root + "/in");
    // Noise makes the slices nearly uncorrelated with one another, so a high correlation points to
    // one slice only. The fixed seed gives the same noise on every run.
    RunPython("import sys\nsys.argv = ['make', '" + root + "']\n" + std::string(SliceFileMaker) + R"py(
f = numpy.random.default_rng(7).integers(-20000, 20000, (5000, 1))
acid_wav(sys.argv[1] + '/in/noise.wav', f, 16, 44100, [0, 1000, 2501, 4000], tempo=97.5)
)py");
    void* library = ::dlopen(VCONVERT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    auto entry = reinterpret_cast<GetSamplerObjectFunction>(::dlsym(library, "GetSamplerObject"));
    ASSERT_NE(entry, nullptr);
    std::u16string source = os::Utf8ToUtf16(root + "/in/noise.wav"), display = u"noise.wav",
                   programs = os::Utf8ToUtf16(root + "/out");
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DisplayName = display.data();
    request.NameCopy = display.data();
    request.DestProgramPath = programs.data();
    request.FileType = 198;
    request.Translate = 1;
    ConversionOptions options{};
    std::vector<std::string> instruments;
    ASSERT_EQ(entry(nullptr, &request, &options, nullptr, nullptr, CollectInstruments, &instruments), 2);
    ::dlclose(library);
    ASSERT_EQ(instruments.size(), 1u);
    // The slices lie on the white keys from 48 on; each key is played on
    // its own, 4096 frames after the one before.
    const uint8_t keys[] = {48, 50, 52, 53};
    std::vector<ConvertedMidiEvent> events;
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        // The slices are 1000, 1501, 1499 and 1000 frames long, so at its original pitch each is
        // over before the note-off at 2048. The other 2048 frames leave room for the release
        // before the next key.
        events.push_back({int64_t(i) * 4096, 0x90, keys[i], 127});
        events.push_back({int64_t(i) * 4096 + 2048, 0x80, keys[i], 0});
    }
    ConvertedPlayer player(44100);
    ASSERT_EQ(player.Load(0, instruments[0]), PatchLoaded);
    const std::vector<float> out = player.Play(events, 4096 * 4);
    // Only the left output is kept, as raw floats that numpy reads back as float32.
    std::string left;
    for (std::size_t i = 0; i < out.size(); i += 2)
        left.append(reinterpret_cast<const char*>(&out[i]), sizeof(float));
    WriteBytes(root + "/keys.f32", left);
    // Each key's stretch of 4096 frames is compared with the first 900 frames of all four slices,
    // at lags of 0 to 256 frames to allow for a late onset. Dividing by both norms makes the level
    // irrelevant, and the absolute value accepts inverted polarity. The tiny term keeps silence
    // from dividing by zero; it then scores 0.
    std::string script = "import numpy, soundfile\n"
                         "f, _ = soundfile.read('" + root + "/in/noise.wav', dtype='float64')\n"
                         "bounds = [0, 1000, 2501, 4000, 5000]\n"
                         "cuts = [f[bounds[k]:bounds[k + 1]] for k in range(4)]\n"
                         "played = numpy.fromfile('" + root + "/keys.f32', dtype=numpy.float32).astype(numpy.float64)\n"
                         "found = []\n"
                         "for i in range(4):\n"
                         "    r = played[i * 4096:(i + 1) * 4096]\n"
                         "    best = []\n"
                         "    for cut in cuts:\n"
                         "        n = min(len(cut), 900)\n"
                         "        best.append(max(abs(numpy.dot(r[lag:lag + n], cut[:n])) /\n"
                         "                        (numpy.linalg.norm(r[lag:lag + n]) * numpy.linalg.norm(cut[:n]) + 1e-30)\n"
                         "                        for lag in range(0, 257)))\n"
                         "    k = int(numpy.argmax(best))\n"
                         "    found.append('%d:%d' % (k + 1, best[k] > 0.95))\n"
                         "print(' '.join(found))\n";
    // Each pair is the best matching slice, counted from 1, and whether its correlation passes
    // 0.95. A silent second key would print 1:0 instead of 2:1.
    EXPECT_EQ(RunPython(script), "1:1 2:1 3:1 4:1\n");
}

// Runs the render check in both dialects. A failed ASSERT inside the helper leaves only the
// helper, so the second dialect is still tried after the first fails.
TEST(ConvertedSlices, EachMappedSliceKeyPlaysItsSlice)
{
    RenderSliceKeys("Vantrel2=yes\r\n");
    RenderSliceKeys("Vantrel2=no\r\n");
}

// Runs the shared table of sources with the setting at yes; the expected zones are those of the
// first-generation test, so a difference between the dialects fails one of the two.
TEST(ConvertedSlices, CurrentPatchesLoadWithTheirKeysSlicesTempoAndLoops)
{
    ConvertAndLoad("Vantrel2=yes\r\n");
}

// The same table with the setting at no. It converts afresh in a scratch folder of its own, so
// neither test depends on the other or on their order.
TEST(ConvertedSlices, FirstGenerationPatchesLoadWithTheirKeysSlicesTempoAndLoops)
{
    ConvertAndLoad("Vantrel2=no\r\n");
}

} // namespace
