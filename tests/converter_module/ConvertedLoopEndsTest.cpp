// A converted zone loops over the source's loop, frame for frame, whether
// the converter extracts its samples as WAV or as AIFF files: the two kinds
// name a loop's end differently (a WAV loop's end is its last frame, an
// AIFF loop's the frame after), and the loop the module loads must not
// depend on which kind was chosen.
#include "tests/converter_module/ConvertedBank.h"
#include "tests/converter_module/ConvertedSine.h"
#include "tests/converter_module/ConvertedSources.h"

#include "converter/files/OsPath.h"
#include "converter/model/ZoneModel.h"
#include "converter/writer/CVantrel.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "samples/core/SampleLoop.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct LoadedLoop {
    int32_t start, length;
    bool operator==(const LoadedLoop& other) const { return start == other.start && length == other.length; }
};

std::ostream& operator<<(std::ostream& out, const LoadedLoop& loop)
{
    return out << "[" << loop.start << " + " << loop.length << "]";
}

// The first loop of every zone of the instruments as the module loads them.
std::vector<LoadedLoop> LoadedLoops(const std::vector<std::string>& patches)
{
    std::vector<LoadedLoop> loops;
    for (const std::string& patch : patches) {
        ConvertedPlayer player(44100);
        EXPECT_EQ(player.Load(0, patch), PatchLoaded) << patch;
        const Instrument* instrument = player.engine->rack.GetInstrument(0);
        if (instrument == nullptr)
            continue;
        for (int32_t z = 0; z < instrument->GetZoneCount(); ++z) {
            Zone* zone = instrument->GetZone(z);
            const SampleLoop& loop = *zone->GetLoop(0);
            loops.push_back({loop.loopStart, loop.loopLength});
        }
    }
    return loops;
}

// Converts the source that write puts into a folder once with WAV and once
// with AIFF samples; answers the loaded loops of each.
std::pair<std::vector<LoadedLoop>, std::vector<LoadedLoop>> LoopsOfBothKinds(
    const std::string& root, const std::function<std::vector<std::string>(const std::string&, bool)>& convert)
{
    std::filesystem::create_directories(root + "/wav");
    std::filesystem::create_directories(root + "/aiff");
    const std::vector<std::string> wav = convert(root + "/wav", false);
    const std::vector<std::string> aiff = convert(root + "/aiff", true);
    EXPECT_FALSE(wav.empty());
    EXPECT_EQ(wav.size(), aiff.size());
    return {LoadedLoops(wav), LoadedLoops(aiff)};
}

TEST(ConvertedLoopEnds, SoundFontZoneLoopsOverTheSamplesLoop)
{
    // The sine loops from point 1000 up to its end loop point 43000, the
    // first point after the loop.
    const std::string bank = LoopedSine({});
    ScratchFolder scratch;
    const auto [wav, aiff] = LoopsOfBothKinds(scratch.Path(), [&](const std::string& folder, bool aiffSamples) {
        const std::string file = folder + "/sine.sf2";
        std::ofstream(file, std::ios::binary) << bank;
        return ConvertSourceItem(folder, file, 206, "sine.sf2", 0, CurrentDialect, aiffSamples);
    });
    const std::vector<LoadedLoop> expected{{10 * SinePeriod, 420 * SinePeriod}};
    EXPECT_EQ(wav, expected);
    EXPECT_EQ(aiff, expected);
}

TEST(ConvertedLoopEnds, AkaiZoneLoopsOverTheSamplesLoop)
{
    // An S1000 sample loops over the 7800 words before its loop point 7872
    // (a multiple of the 64 words the loop point is held to).
    const ConvertedSource source{"Akai S1000, a looped sample", R"(
from akai_media import *
data = sample_object('WAVE', [(i * 7) % 900 - 450 for i in range(8000)], loops=1, mode=0, loop_marker=7872,
                     loop_length=7800, hold=1)
prog = program_object('PROG', [['WAVE']])
open(f + 'loop.ak1', 'wb').write(volume_image([
    dict(name='PROG', type=S1000_PROGRAM, size=len(prog), signature=0x0100, data=bytes(prog)),
    dict(name='WAVE', type=S1000_SAMPLE, size=len(data), signature=0x0100, data=data)]))
)",
                                 "loop.ak1", 208};
    ScratchFolder scratch;
    const auto [wav, aiff] = LoopsOfBothKinds(scratch.Path(), [&](const std::string& folder, bool aiffSamples) {
        return ConvertWrittenSource(source, folder, CurrentDialect, aiffSamples);
    });
    const std::vector<LoadedLoop> expected{{72, 7800}};
    EXPECT_EQ(wav, expected);
    EXPECT_EQ(aiff, expected);
}

// Every kind of source: the zones loop alike with either kind of sample.
TEST(ConvertedLoopEnds, EverySourceLoopsAlikeWithWavAndAiffSamples)
{
    for (const ConvertedSource& source : VelocityMappedSources()) {
        SCOPED_TRACE(source.format);
        ScratchFolder scratch;
        const auto [wav, aiff] = LoopsOfBothKinds(scratch.Path(), [&](const std::string& folder, bool aiffSamples) {
            return ConvertWrittenSource(source, folder, CurrentDialect, aiffSamples);
        });
        EXPECT_EQ(wav, aiff);
    }
}

// A program that references its sample files states its loop in its own
// numbers, whatever kind of file the sample is: a HALion program names the
// loop's last frame, a first-generation patch (written here by the patch
// writer in that dialect, which takes each kind's form of the loop end) its
// length. The loop over frames 100 .. 7899 loads as that loop from a WAV
// and from an AIFF sample.
TEST(ConvertedLoopEnds, AReferencedSampleLoopsAsTheProgramSaysWhateverItsKind)
{
    const struct {
        const char* kind;
        int32_t writtenLoopEnd;
    } kinds[] = {{"wav", 7899}, {"aif", 7900}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        const std::string sample = std::string("a.") + kind.kind;
        ScratchFolder scratch;
        const std::string root = scratch.Path();
        RunCommand("sox -r 44100 -n -b 16 -c 1 '" + root + "/" + sample + "' synth 8000s sine 441 vol 0.5");

        const ConvertedSource halion{"HALion", R"(
from halion_programs import *
zone = dict(layout=0, path=win(f + ')" + sample + R"('), name='a', keys=(0, 127, 1, 127), root=60, octave=1,
            end=8000.0, loopstart=100.0, loopend=7899.0, loopon=1)
open(f + 'Prog.fxp', 'wb').write(fxp([hasm(zone)], voices=(8, 4, 2)))
)",
                                     "Prog.fxp", 251};
        EXPECT_EQ(LoadedLoops(ConvertWrittenSource(halion, root)), (std::vector<LoadedLoop>{{100, 7800}}));

        CVantrel writer;
        writer.dialect = FirstGenerationDialect;
        auto zone = std::make_unique<CVantrelStruct>();
        zone->samplePath = FromOsPath(root + "/" + sample);
        zone->sample.sampleEnd = 8000;
        zone->sample.loopCount = zone->sample.loopOn = 1;
        zone->sample.loopMode = 2;
        zone->sample.loopStart = 100;
        zone->sample.loopEnd = kind.writtenLoopEnd;
        writer.AddSample(*zone);
        TextList written;
        writer.AddProgram(FromOsPath(root), u"Old", false, written);
        writer.WriteFile(FromOsPath(root), u"Old", written);
        ASSERT_EQ(written.size(), 1u);
        const std::vector<std::string> converted =
            ConvertSourceItem(root, ToOsPath(written[0]), 271, "Old", 0, CurrentDialect);
        EXPECT_EQ(LoadedLoops(converted), (std::vector<LoadedLoop>{{100, 7800}}));
    }
}

} // namespace
