// NN-XT patches written by a python writer of the format (nnxt_patches.py
// beside this file): their sample references, links and zones read back,
// every zone against the python model of the format's rules, and damaged
// patches refused or cut with their log line.

#include "converter/model/CSampler.h"
#include "converter/drivers/ConverterDialogs.h"
#include "converter/files/ByteBuffer.h"
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/nnxt/NnxtDriver.h"
#include "converter/readers/nnxt/NnxtListing.h"
#include "converter/readers/nnxt/NnxtMapping.h"
#include "converter/readers/nnxt/NnxtPatch.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/converter/LfoRunRate.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

namespace {

// Has a python writer put patches into a scratch folder and reads them back at three levels: the
// chunk readers, the mapping of single zones, and the whole driver or listing. A reference's
// position is parsed into a chunk, the chunk is turned into a table row with the file it finds,
// and a zone's link is the index of that row. FindNNXTBody has to succeed before links or zones
// are read, since both work on the body it fills. The session log is shared by the tests, so each
// one that checks it notes its length first and searches from there. Random data comes from
// constant seeds, so a failing run can be repeated.
std::string NnxtScript(const ScratchFolder& folder, const std::string& body)
{
    return "import sys, os\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/converter/readers/nnxt')\n"
           "from nnxt_patches import *\nFOLDER = '" +
           folder.Os() + "'\n" + body;
}

// A failed read is only an EXPECT, because ASSERT cannot be used in a function that returns a
// value. The caller then goes on with the buffer as it is, and its own checks fail after this one.
ByteBuffer ReadNnxtPatch(const std::u16string& path)
{
    ByteBuffer file;
    EXPECT_TRUE(FileUtil::ReadFileToBuffer(file, path)) << N(path);
    return file;
}

// Reads the whole log anew at each call. Callers keep the size from before the step they test and
// search from that offset, so that a line logged earlier cannot satisfy them.
std::string NnxtLogText() { return ReadBytes(ToOsPath(SessionLogPath())); }

// Nine significant digits are enough to tell any two single-precision values apart. Whole numbers
// of up to nine digits come out without a point or exponent, 440 as "440".
std::string NnxtNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The zone in the model's line form.
std::string DumpNnxtZone(const CVantrelStruct& zone)
{
    const CWAVFileInfo& s = zone.sample;
    // Each value is widened to double, which holds 32-bit integers and floats exactly. The names
    // are the keys by which the comparison finds a field, so they must be spelled as the python
    // model spells them; their order does not matter. A field added here must be added to the
    // model too, as the number of fields is compared.
    const std::pair<const char*, double> fields[] = {
        {"lowKey", s.lowKey}, {"highKey", s.highKey}, {"lowVelocity", s.lowVelocity},
        {"highVelocity", s.highVelocity}, {"rootKey", s.rootKey}, {"coarseTune", s.coarseTune},
        {"fineTune", s.fineTune}, {"sampleStart", s.sampleStart}, {"sampleEnd", s.sampleEnd},
        {"loopStart", s.loopStart}, {"loopEnd", s.loopEnd}, {"loopCount", s.loopCount}, {"loopMode", s.loopMode},
        {"cycleMode", zone.cycleMode}, {"startControllerLow", zone.startControllerLow},
        {"startControllerHigh", zone.startControllerHigh}, {"voiceGroup", zone.voiceGroup},
        {"maxVoices", zone.maxVoices}, {"voiceMode", zone.voiceMode}, {"glideTime", zone.glideTime},
        {"glideOn", zone.glideOn}, {"fadeLowKey", zone.fadeLowKey}, {"fadeHighKey", zone.fadeHighKey},
        {"pitchBendUp", zone.pitchBendUp}, {"pitchBendDown", zone.pitchBendDown},
        {"keyTrackingAmount", zone.keyTrackingAmount}, {"keyTracking", zone.keyTracking},
        {"filterOn", zone.filterOn}, {"filterCutoff", zone.filterCutoff}, {"filterResonance", zone.filterResonance},
        {"filterType", zone.filterType}, {"filterPoles", zone.filterPoles}, {"filterEnvOn", zone.filterEnvOn},
        {"filterEnvIntensity", zone.filterEnvIntensity}, {"filterAttack", zone.filterAttack},
        {"filterHold", zone.filterHold}, {"filterDecay", zone.filterDecay}, {"filterSustain", zone.filterSustain},
        {"filterRelease", zone.filterRelease}, {"filterEnvRetrigger", zone.filterEnvRetrigger},
        {"velocityToCutoff", zone.velocityToCutoff}, {"pitchEnvOn", zone.pitchEnvOn},
        {"pitchEnvIntensity", zone.pitchEnvIntensity}, {"pitchAttack", zone.pitchAttack},
        {"pitchHold", zone.pitchHold}, {"pitchDecay", zone.pitchDecay}, {"pitchSustain", zone.pitchSustain},
        {"pitchRelease", zone.pitchRelease}, {"zoneVolume", zone.zoneVolume}, {"zonePan", zone.zonePan},
        {"velocityToVolume", zone.velocityToVolume}, {"ampEnvOn", zone.ampEnvOn}, {"ampAttack", zone.ampAttack},
        {"ampHold", zone.ampHold}, {"ampDecay", zone.ampDecay}, {"ampSustain", zone.ampSustain},
        {"ampRelease", zone.ampRelease}, {"ampEnvRetrigger", zone.ampEnvRetrigger},
        {"lfo1Frequency", zone.lfos[0].frequency}, {"lfo1Delay", zone.lfos[0].delay},
        {"lfo1Waveform", zone.lfos[0].waveform}, {"lfo2Frequency", zone.lfos[1].frequency},
        {"lfo2Delay", zone.lfos[1].delay}, {"lfo2Waveform", zone.lfos[1].waveform}};
    std::string line;
    for (const auto& [name, value] : fields)
        line += std::string(name) + "=" + NnxtNumber(value) + " ";
    // The modulations are joined with commas and colons and no blank, because the line is later
    // split at blanks and the list has to stay one word. A zone without modulations ends in
    // "mods=" with nothing behind it.
    line += "mods=";
    for (int i = 0; i < zone.UsedModulations(); ++i) {
        const CMod& m = zone.modulations[i];
        line += (i ? "," : "") + std::to_string(m.source) + ":" + std::to_string(m.destination) + ":" +
                std::to_string(m.controlSource) + ":" + std::to_string(m.amount);
    }
    return line;
}

// Splits the line at blanks and each word at its first equals sign: "lowKey=36" gives the key
// lowKey with the value 36, and "mods=" gives an empty value. A word without the sign becomes its
// own key and value, since npos + 1 is 0. If a name comes twice, the later value stays.
std::map<std::string, std::string> NnxtFields(const std::string& line)
{
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const std::size_t equals = word.find('=');
        fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

// Numbers agree to single precision; everything else exactly.
void ExpectSameNnxtZone(const std::string& expected, const std::string& actual, const std::string& where)
{
    const auto want = NnxtFields(expected), got = NnxtFields(actual);
    // Equal counts, together with each expected name being found below, mean that both lines have
    // the same set of fields. An ASSERT in this helper leaves only the helper; the calling test
    // goes on with its next zone.
    ASSERT_EQ(want.size(), got.size()) << where << "\n" << expected << "\n" << actual;
    for (const auto& [name, value] : want) {
        const auto found = got.find(name);
        ASSERT_NE(found, got.end()) << where << ": " << name;
        char* end = nullptr;
        const double w = std::strtod(value.c_str(), &end);
        // The modulation list is picked out by name, because the end pointer alone does not tell
        // it apart: an empty list is parsed as 0 with nothing left over, and would then be
        // compared as a number.
        if (name == "mods" || *end != 0) {
            EXPECT_EQ(found->second, value) << where << ": " << name;
            continue;
        }
        const double g = std::strtod(found->second.c_str(), nullptr);
        // The tolerance is absolute for values up to 1 and relative above: for 0.02 it is
        // 0.000001, for 5000 it is 0.005. A NaN on either side fails, since a comparison with it
        // is false.
        EXPECT_LE(std::fabs(g - w), 1e-6 * std::max(1.0, std::fabs(w))) << where << ": " << name << " " << g
                                                                         << ", the model " << w;
    }
}

// The rows the driver makes: one per reference, the file it finds.
FileTable NnxtReferenceRows(const ByteBuffer& file, const std::u16string& patch)
{
    FileTable table;
    int number = 0;
    // Each reference gets a row, even one that finds no file, because a zone's link is the index
    // into this table. Leaving a row out would shift the samples of the zones linked to later
    // references.
    for (const int32_t position : ListNNXTReferences(file)) {
        CREFEChunk reference;
        reference.Parse(file, position, patch);
        // The columns are the file chosen, the file name, the reference's number as text, and an
        // empty one. The tests pass the first two on to the zone mapping.
        table.push_back({ChooseNNXTSampleFile(reference, patch), reference.GetFileName(),
                         TextUtil::IntToString(number++), u""});
    }
    return table;
}

// The driver on one patch, its files going into the folder.
int ConvertNnxtPatch(const std::u16string& source, const std::u16string& folder, SamplerObjectList& written,
                 ProgressSink sink = {})
{
    // The call holds pointers to these locals, to the sink and to the caller's list, so they must
    // stay alive until ConvertNNXT returns. Programs and samples share one folder, and the default
    // sink has neither entries nor a callback.
    ConversionOptions options{};
    int32_t targetKind = 271, position = 0;
    TranslationCall call;
    call.sourcePath = source;
    call.fileType = NnxtFileType;
    call.position = &position;
    call.programFolder = folder;
    call.sampleFolder = folder;
    call.targetKind = &targetKind;
    call.options = &options;
    call.sink = &sink;
    call.written = &written;
    // The tests read 2 as a patch worked through to its end and 1 as one refused or cancelled. A 2
    // does not promise an instrument: a patch whose zones have no sample gives 2 with an empty
    // list.
    return ConvertNNXT(call);
}

TEST(NnxtPatch, ReferencesGiveTheirPathsAndLinksTheirSamples)
{
    const ScratchFolder folder;
    RunPython(NnxtScript(folder, R"py(
def one(name, *refs, links=(None,)):
    zones = [Zone() for _ in links]
    data = patch(list(refs), 'P', body([group()], zones, [link(s) for s in links]))
    open(os.path.join(FOLDER, name), 'wb').write(data)
one('up.sxt', refe(relative=(2, ['Samples', 'kick.wav']), file_name='kick.wav'))
one('drive.sxt', refe(absolute=('loc', ['My Computer', 'Local Disk (D:)', 'Drums', 'kick.wav']), kind=200,
                      file_name='kick.wav', library_name='Lib', tail=('three', 'four')))
one('beside.sxt', refe(absolute=('', computer_parts(FOLDER + '/snare.wav')), file_name='snare.wav', kind=3))
one('library.sxt', refe(library=('Factory', ['Drums', 'hat.wav']), file_name='hat.wav'))
one('nothing.sxt', refe(file_name='tom.wav'))
one('odd.sxt', refe(relative=(0, ['a.wav']), file_name='a.wav', odd=True),
    refe(relative=(0, ['b.wav']), file_name='b.wav', odd=False), links=(0, None, 1, 7))
)py"));
    struct Case {
        const char* patch;
        std::string relative, absolute, library, fileName;
        int kind;
    };
    // A reference without an absolute part reports the patch's own folder as its absolute path, so
    // a non-empty absolute path does not mean that a file is named.
    const std::string here = N(folder.Path());
    // In up.sxt the stored number 2 becomes two climbing parts in front of the components. In
    // drive.sxt "My Computer" is dropped and "Local Disk (D:)" shrinks to its letter, giving
    // D:\Drums\kick.wav. That reference also stores the kind 200 and is expected to read as 15,
    // while the stored 3 of beside.sxt stays as it is.
    const Case cases[] = {
        {"up.sxt", "..\\..\\Samples\\kick.wav", "", "", "kick.wav", 15},
        {"drive.sxt", "D:\\Drums\\kick.wav", "D:\\Drums\\kick.wav", "", "kick.wav", 15},
        {"beside.sxt", "snare.wav", here + "\\snare.wav", "", "snare.wav", 3},
        {"library.sxt", "", here, "Drums\\hat.wav", "hat.wav", 15},
        {"nothing.sxt", "", here, "", "tom.wav", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch);
        const std::u16string path = folder.Path(c.patch);
        const ByteBuffer file = ReadNnxtPatch(path);
        const std::vector<int32_t> references = ListNNXTReferences(file);
        // A patch with one reference must give exactly one position. Asserting it keeps the index
        // 0 below valid and shows that the chunks after the reference are not taken for more of
        // them.
        ASSERT_EQ(references, std::vector<int32_t>{NnxtFirstReference});
        CREFEChunk reference;
        reference.Parse(file, references[0], path);
        // A drive other than the file system's own keeps its letter, and
        // its path relative to the patch is itself.
        EXPECT_EQ(N(reference.GetRelativePath()), c.relative);
        EXPECT_EQ(N(reference.GetAbsolutePath()), c.absolute);
        EXPECT_EQ(N(reference.libraryPath), c.library);
        EXPECT_EQ(N(reference.GetFileName()), c.fileName);
        EXPECT_EQ(reference.locationKind, c.kind);
        EXPECT_EQ(N(reference.basePath), N(path));
    }
    const ByteBuffer drive = ReadNnxtPatch(folder.Path("drive.sxt"));
    CREFEChunk tail;
    // The texts at the chunk's end are read after the path parts, so a wrong length taken for any
    // earlier part would show here as a shifted or empty text.
    tail.Parse(drive, NnxtFirstReference, folder.Path("drive.sxt"));
    EXPECT_EQ(N(tail.libraryName), "Lib");
    EXPECT_EQ(N(tail.tailText1), "three");
    EXPECT_EQ(N(tail.tailText2), "four");
    EXPECT_EQ(N(tail.locationText), "loc");
    EXPECT_EQ(N(ReadNNXTPatchName(drive)), "P");

    // An odd chunk is followed by its pad byte; a link of 0 is one byte.
    const ByteBuffer odd = ReadNnxtPatch(folder.Path("odd.sxt"));
    const std::vector<int32_t> references = ListNNXTReferences(odd);
    ASSERT_EQ(references.size(), 2u);
    // The first reference is written with an odd length. Without its pad byte the second position
    // would be odd, and the parse below would start one byte too early and miss the name b.wav.
    EXPECT_EQ(references[1] % 2, 0);
    CREFEChunk second;
    second.Parse(odd, references[1], folder.Path("odd.sxt"));
    EXPECT_EQ(N(second.GetFileName()), "b.wav");
    NnxtBody body;
    ASSERT_TRUE(FindNNXTBody(odd, body));
    EXPECT_EQ(body.groupCount, 1);
    EXPECT_EQ(body.zoneCount, 4);
    std::vector<int32_t> samples;
    // The -1 stands for a zone without a link, so the written links 0, None, 1, 7 read back as 0,
    // -1, 1, 7. The 7 is handed out although the patch has two references: the reader does not
    // check the number against them, and whoever uses it as an index has to.
    for (int32_t k = 0; k < body.zoneCount; ++k) {
        int32_t sample = -1;
        samples.push_back(GetNNXTSampleLink(odd, body, k, sample) ? sample : -1);
    }
    EXPECT_EQ(samples, (std::vector<int32_t>{0, -1, 1, 7}));
}

// Random patches: every linked zone maps as the model says.
TEST(NnxtZones, RandomZoneRecordsMapAsTheModelSays)
{
    const ScratchFolder folder;
    const std::string out = RunPython(NnxtScript(folder, R"py(
rng = random.Random(77)
sox_sample(FOLDER + '/a.wav', 3000)
sox_sample(FOLDER + '/b.aif', 2000)
sox_sample(FOLDER + '/c.wav', 1000)
# WAV data without an extension: the writer reads its loop end as it reads
# any sample's but a ".wav" one.
sox_sample(FOLDER + '/d', 1000)
refs = [refe(absolute=('', computer_parts(FOLDER + '/' + n)), file_name=n) for n in ('a.wav', 'b.aif', 'c.wav', 'd')]
wav = [True, False, True, False]
for p in range(6):
    group_count = [3, 1, 0, 5, 2, 4][p]
    groups = random_groups(rng, group_count)
    zones = [random_zone(rng, max(group_count, 1), 3) for _ in range(18)]
    # Alternating zones of one group on one range: partners.
    for z in zones[:4]:
        z.s32(0, 0); z.u8(35, 1); z.u8(4, 40); z.u8(5, 60); z.u8(6, 0); z.u8(7, 127)
    links = [rng.choice([None, 0, 1, 2, 2, 3, 3, 5]) for _ in zones]
    name = os.path.join(FOLDER, 'random%d.sxt' % p)
    open(name, 'wb').write(patch(refs, 'Random %d' % p, body(groups, zones, [link(s) for s in links])))
    print('patch', name)
    for k, s in enumerate(links):
        if s is not None:
            # A zone without a sample keeps its loop's last frame, as a WAV one.
            print('zone', k, model_zone(zones, groups, k, s >= 4 or wav[s]))
# Forward loops of no frame, of one and of two over every kind of sample:
# the shorter two are no loop with any of them.
groups = random_groups(rng, 1)
zones, links = [], []
for s in range(4):
    for frames in (0, 1, 2):
        z = random_zone(rng, 1, 3)
        z.s32(0, 0); z.u8(31, 1); z.u8(35, 0); z.s32(11, 0); z.s32(15, 900); z.s32(19, 100); z.s32(23, 100 + frames)
        zones.append(z)
        links.append(s)
name = os.path.join(FOLDER, 'short.sxt')
open(name, 'wb').write(patch(refs, 'Short', body(groups, zones, [link(s) for s in links])))
print('patch', name)
for k, s in enumerate(links):
    print('zone', k, model_zone(zones, groups, k, wav[s]))
)py"));
    std::istringstream lines(out);
    std::u16string patch;
    ByteBuffer file;
    NnxtBody body;
    FileTable table;
    int zones = 0, partners = 0, noGroup = 0;
    // The script's output is a small protocol: a line "patch <path>" loads a patch, and the "zone
    // <number> <fields>" lines after it belong to that patch. The buffer, body and table declared
    // above the loop therefore carry over from one line to the next.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "patch") {
            std::string name;
            words >> name;
            patch = FromOsPath(name);
            file = ReadNnxtPatch(patch);
            ASSERT_TRUE(FindNNXTBody(file, body)) << name;
            table = NnxtReferenceRows(file, patch);
            // The table must have a row for each of the four references, since the lookup below
            // takes link numbers under 4 as indexes without a further check.
            ASSERT_EQ(table.size(), 4u);
            continue;
        }
        int k = 0;
        words >> k;
        std::string expected;
        // Takes the rest of the line, including the blank in front of the first field, which does
        // no harm as the fields are split at blanks.
        std::getline(words, expected);
        int32_t sample = 0;
        // The script prints no zone whose link is None, so a zone that appears here must have a
        // link.
        ASSERT_TRUE(GetNNXTSampleLink(file, body, k, sample));
        // The script also hands out link 5, which has no reference. Such a zone gets an empty row,
        // so it is mapped without a path or name, and the model is asked for the same case.
        const FileTableRow row = sample < 4 ? table[static_cast<std::size_t>(sample)] : FileTableRow{};
        CVantrelStruct zone;
        ASSERT_EQ(MapNNXTZone(zone, row[0], row[1], file, body, k), 2);
        EXPECT_EQ(N(zone.samplePath), N(row[0]));
        ExpectSameNnxtZone(expected, DumpNnxtZone(zone), N(patch) + " zone " + std::to_string(k));
        ++zones;
        partners += zone.cycleMode > 0 ? 1 : 0;
        noGroup += zone.voiceGroup == -1 ? 1 : 0;
    }
    // These floors guard the test itself: if a change to the random data stopped producing
    // partners or zones without a voice group, the comparisons would still pass while testing
    // less. Six patches of 18 zones and one of 12 give 120 zones at most, less those without a
    // link.
    EXPECT_GT(zones, 60);
    EXPECT_GT(partners, 6);
    EXPECT_GT(noGroup, 4);
}

// The format's fixed points: velocities held to the keyboard's range, the
// cutoff at 6900, the filter modes, the level law, a WAV loop's end,
// round-robin partners and the first group's key mode.
TEST(NnxtZones, TheFormatsFixedPointsHold)
{
    const ScratchFolder folder;
    RunPython(NnxtScript(folder, R"py(
sox_sample(FOLDER + '/s.wav', 500)
ref = refe(absolute=('', computer_parts(FOLDER + '/s.wav')), file_name='s.wav')
def zone(**fields):
    z = Zone()
    z.u8(5, 127); z.u8(7, 127); z.s32(15, 400); z.s32(19, 10); z.s32(23, 100)
    for name, (offset, size, value) in fields.items():
        {1: z.u8, 2: z.s16, 4: z.s32}[size](offset, value)
    return z
zones = [zone(lowvel=(6, 1, 1), on=(183, 1, 1), freq=(184, 4, 6900), mode=(192, 1, 60), level=(228, 4, -1440)),
         zone(lowvel=(6, 1, 200), on=(183, 1, 1), freq=(184, 4, 14000), mode=(192, 1, 65), level=(228, 4, 0)),
         zone(on=(183, 1, 1), mode=(192, 1, 63), level=(228, 4, 1440), loop=(31, 1, 1)),
         zone(alt=(35, 1, 1), level=(228, 4, -2000)), zone(alt=(35, 1, 1)), zone(alt=(35, 1, 1), grp=(0, 4, 1))]
for name, key_mode in (('mono47.sxt', 47), ('mono46.sxt', 46)):
    open(os.path.join(FOLDER, name), 'wb').write(
        patch([ref], 'F', body([group(1, key_mode)], zones, [link(0)] * len(zones))))
)py"));
    // Both patches hold the same six zones and differ in the first group's key mode. They are
    // mapped one after the other, so 0 to 5 come from mono47 and 6 to 11 from mono46. The zones
    // are held by pointer, so growing the vector moves none of them.
    std::vector<std::unique_ptr<CVantrelStruct>> mapped;
    for (const char* name : {"mono47.sxt", "mono46.sxt"}) {
        const std::u16string path = folder.Path(name);
        const ByteBuffer file = ReadNnxtPatch(path);
        NnxtBody body;
        ASSERT_TRUE(FindNNXTBody(file, body));
        const FileTable table = NnxtReferenceRows(file, path);
        for (int32_t k = 0; k < body.zoneCount; ++k) {
            mapped.push_back(std::make_unique<CVantrelStruct>());
            // Each zone is linked to the patch's single reference, so the first row serves them
            // all.
            MapNNXTZone(*mapped.back(), table[0][0], table[0][1], file, body, k);
        }
    }
    const auto& z = mapped;
    // The stored low velocity 1 gives 0, and the stored 200 is cut to 127, the top of the range.
    EXPECT_EQ(z[0]->sample.lowVelocity, 0);
    EXPECT_EQ(z[1]->sample.lowVelocity, 127);
    // The stored 6900 gives 440 Hz. The second zone's 14000 comes out above 20000 Hz, and its
    // filter is off although its switch is stored as 1.
    EXPECT_EQ(z[0]->filterCutoff, 440);
    EXPECT_EQ(z[0]->filterOn, 1);
    EXPECT_EQ(z[1]->filterOn, 0) << "above 20000 Hz";
    // Type and poles are compared as pairs, because one stored mode decides both: 60 gives type 0
    // with four poles, 65 type 0 with one, and 63 type 1 with two.
    EXPECT_EQ(std::make_pair(z[0]->filterType, z[0]->filterPoles), std::make_pair(0, 4));
    EXPECT_EQ(std::make_pair(z[1]->filterType, z[1]->filterPoles), std::make_pair(0, 1));
    EXPECT_EQ(std::make_pair(z[2]->filterType, z[2]->filterPoles), std::make_pair(1, 2));
    // The stored levels -1440, 0 and 1440 give -96, 0 and 20, so the law is not symmetric about
    // zero. A stored -2000 stays at -96 and does not go lower.
    EXPECT_EQ(z[0]->zoneVolume, -96.0);
    EXPECT_EQ(z[1]->zoneVolume, 0.0);
    EXPECT_EQ(z[2]->zoneVolume, 20.0);
    EXPECT_EQ(z[3]->zoneVolume, -96.0) << "below the silent level";
    // The script stores the loop end 100.
    EXPECT_EQ(z[2]->sample.loopEnd, 99) << "a WAV loop ends one frame earlier";
    // The fourth and fifth zone alternate on the same range in group 0 and are numbered 1 and 2 in
    // the order of the file. The sixth has the same switch set but belongs to group 1, where it is
    // alone, so it gets no number.
    EXPECT_EQ(z[3]->cycleMode, 1);
    EXPECT_EQ(z[4]->cycleMode, 2);
    EXPECT_EQ(z[5]->cycleMode, 0) << "no partner in its group";
    // The key mode 47 gives voice mode 1 and 46 gives 2. Index 6 is the first zone of the second
    // patch.
    EXPECT_EQ(z[0]->voiceMode, 1);
    EXPECT_EQ(z[6]->voiceMode, 2);
}

// Damaged patches, each refused (1, nothing written) or cut (2) with its
// log line, quickly and without reading outside the file.
TEST(NnxtDriver, DamagedPatchesAreRefusedOrCutWithTheirLogLine)
{
    const ScratchFolder folder;
    RunPython(NnxtScript(folder, R"py(
sox_sample(FOLDER + '/s.wav', 500)
def ref(**kw):
    return refe(absolute=('', computer_parts(FOLDER + '/s.wav')), file_name='s.wav', **kw)
def zone(group_number=0):
    z = Zone(); z.s32(0, group_number); z.u8(5, 127); z.u8(7, 127); z.s32(15, 400)
    return z
def good_body(**kw):
    return body([group()], [zone(), zone()], [link(0), link(0)], **kw)
def save(name, data):
    open(os.path.join(FOLDER, name), 'wb').write(data)
save('container-long.sxt', patch([ref()], 'x', good_body(), container_length=10 ** 6))
save('container-negative.sxt', patch([ref()], 'x', good_body(), container_length=-8))
save('container-empty.sxt', patch([], 'x', good_body(), container_length=4))
long_ref = bytearray(ref()); long_ref[4:8] = be32(10 ** 6)
save('reference-long.sxt', patch([bytes(long_ref)], 'x', good_body()))
negative_ref = bytearray(ref()); negative_ref[4:8] = be32(-20)
save('reference-negative.sxt', patch([bytes(negative_ref)], 'x', good_body()))
for count in (2 ** 31 - 1, -2 ** 31):
    counted = refe(relative=(count, []), file_name='s.wav')
    counted = counted[:23] + be32(count) + counted[27:]
    save('components-%d.sxt' % (count > 0), patch([counted], 'x', good_body()))
huge_text = bytearray(refe(library=('L', ['a']), file_name='s.wav'))
at = huge_text.index(b'\x01\x00\x00\x00\x01L') + 1
huge_text[at:at + 4] = be32(2 ** 31 - 1)
save('text-huge.sxt', patch([bytes(huge_text)], 'x', good_body()))
save('zones-past-body.sxt', patch([ref()], 'x', good_body(zone_count=3)))
save('zones-huge.sxt', patch([ref()], 'x', good_body(zone_count=2 ** 31 - 1)))
save('groups-past-body.sxt', patch([ref()], 'x', good_body(group_count=1000)))
save('groups-negative.sxt', patch([ref()], 'x', good_body(group_count=-1)))
save('body-long.sxt', patch([ref()], 'x', good_body(length=10 ** 6)))
save('links-cut.sxt', patch([ref()], 'x', good_body())[:-5])
save('no-body.sxt', patch([ref()], 'x', b'')[:-2])
save('group-minus-one.sxt', patch([ref()], 'x', body([group()], [zone(-1)], [link(0)])))
save('group-million.sxt', patch([ref()], 'x', body([group()], [zone(10 ** 6)], [link(0)])))
)py"));
    // The result and the written flag are separate, as a patch can end with 2 and still give no
    // instrument. A null logLine means that the case makes no claim about the log.
    struct Case {
        const char* patch;
        int result;
        bool written;
        const char* logLine;
    };
    // The names components-1 and components-0 come from the script's test whether the count is
    // above zero: the first announces 2147483647 texts, the second -2147483648. The negative count
    // still gives an instrument, the huge one gives none.
    const Case cases[] = {
        // A container's length that leaves the chunk walk loses the BODY.
        {"container-long", 1, false, "NN-XT patch without a BODY chunk: nothing to convert"},
        {"container-negative", 1, false, "NN-XT patch without a BODY chunk: nothing to convert"},
        // An empty container holds no reference: the name chunk after it
        // is not read as one, and zones without a sample make no
        // instrument.
        {"container-empty", 2, false, nullptr},
        {"reference-long", 2, false, "has the length 1000000, outside the file: the references end there"},
        {"reference-negative", 2, false, "has the length -20, outside the file: the references end there"},
        {"components-1", 2, false, "announces 2147483647 texts; the chunk ends after"},
        {"components-0", 2, true, nullptr},
        {"text-huge", 2, false, "NN-XT sample reference 0 names no file: its zones have no sample"},
        {"zones-past-body", 1, false, "NN-XT zone count 3 does not fit the BODY chunk"},
        {"zones-huge", 1, false, "NN-XT zone count 2147483647 does not fit the BODY chunk"},
        {"groups-past-body", 1, false, "NN-XT group count 1000 does not fit the BODY chunk"},
        {"groups-negative", 1, false, "NN-XT group count -1 does not fit the BODY chunk"},
        {"body-long", 2, true, "NN-XT BODY chunk has the length 1000000, outside the file"},
        {"links-cut", 2, true, "NN-XT sample links run past the BODY chunk: zones from 1 on have no sample"},
        {"no-body", 1, false, "NN-XT patch without a BODY chunk: nothing to convert"},
        {"group-minus-one", 2, true, "names the group -1, outside the group table: it plays in no group"},
        {"group-million", 2, true, "names the group 1000000, outside the group table: it plays in no group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patch);
        const std::string source = std::string(c.patch) + ".sxt";
        const std::string out = std::string("out-") + c.patch;
        // Taken before the conversion, so that the search below covers only what this case logs;
        // several cases expect the very same line.
        const std::size_t logStart = NnxtLogText().size();
        SamplerObjectList written;
        // Counts that announce more than the file holds are read no further
        // than it: the work stays within a few accesses per byte of it.
        const uint64_t accessed = ByteBuffer::TypedAccesses();
        // Each case converts into a folder of its own, so an instrument left by an earlier case
        // cannot satisfy the check that the file exists.
        EXPECT_EQ(ConvertNnxtPatch(folder.Path(source), folder.Path(out), written), c.result);
        // The access counter is shared by all buffers, so only the difference over this one
        // conversion counts. With the bound tied to the file's size, a loop that ran to an
        // announced count of 2147483647 would fail here at once.
        EXPECT_LT(ByteBuffer::TypedAccesses() - accessed, 4 * std::filesystem::file_size(folder.Os(source)));
        EXPECT_EQ(written.size(), c.written ? 1u : 0u);
        // The instrument is named after the patch's file and not after the name chunk, which holds
        // "x" in these patches.
        EXPECT_EQ(std::filesystem::exists(folder.Os(out + "/" + c.patch + ".vqi")), c.written);
        if (c.logLine) {
            EXPECT_NE(NnxtLogText().find(c.logLine, logStart), std::string::npos);
        }
    }
    // Their references are walked no further than the file (the listing
    // walks them).
    const std::pair<const char*, const char*> containers[] = {
        {"container-long", "NN-XT sample references run past the end of the file"},
        {"container-negative", "NN-XT sample references have the length -8: none are read"}};
    for (const auto& [patch, logLine] : containers) {
        const std::size_t logStart = NnxtLogText().size();
        const ByteBuffer file = ReadNnxtPatch(folder.Path(std::string(patch) + ".sxt"));
        // The list may be empty, and for the negative length the log line says that none are read;
        // the loop then checks nothing, and the log line below carries the case.
        for (const int32_t position : ListNNXTReferences(file))
            EXPECT_LT(position, file.Size()) << patch;
        EXPECT_NE(NnxtLogText().find(logLine, logStart), std::string::npos) << patch;
    }
}

// A reference with only a library part names the patch's folder as its
// absolute path: the folder is no sample, so the file beside the patch is
// taken, or, when it is nowhere, listed there as not found; one without a
// file name is not listed.
TEST(NnxtPatch, ALibraryOnlyReferenceNamesTheFileBesideThePatchNotItsFolder)
{
    const ScratchFolder folder;
    RunPython(NnxtScript(folder, R"py(
sox_sample(FOLDER + '/beside.wav', 300)
refs = [refe(library=('L', ['x', 'beside.wav']), file_name='beside.wav'),
        refe(library=('L', ['x', 'nowhere.wav']), file_name='nowhere.wav'), refe(library=('L', ['x']))]
z = Zone(); z.u8(5, 127); z.u8(7, 127)
open(FOLDER + '/library.sxt', 'wb').write(patch(refs, 'x', body([group()], [z], [link(0)])))
)py"));
    const std::u16string path = folder.Path("library.sxt");
    const FileTable rows = NnxtReferenceRows(ReadNnxtPatch(path), path);
    // Three rows for three references: the one without a file name keeps its row with an empty
    // path, so that link numbers still match.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(N(rows[0][0]), N(folder.Path("beside.wav")));
    EXPECT_EQ(N(rows[1][0]), N(folder.Path("nowhere.wav")));
    EXPECT_EQ(N(rows[2][0]), "") << "a reference without a file name names no file";

    CSamplerObject request;
    request.SetPathAndName(u"library", path);
    request.FileType = NnxtFileType;
    SamplerObjectList items;
    // The listing takes the patch from the request, whose path and file type have to be set first.
    EnumerateNNXT(items, request, false, false);
    // The listing leaves out the reference without a file name, although the table above has a row
    // for it, so an item's index is not a link number.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(N(items[0]->SourcePath), N(folder.Path("beside.wav")));
    EXPECT_EQ(items[0]->FileType, 198);
    EXPECT_EQ(N(items[1]->SourcePath), N(folder.Path("nowhere.wav")));
    // Kind 0 and size 0 mark a sample that was not found, while its path still says where it was
    // expected.
    EXPECT_EQ(items[1]->FileType, 0);
    EXPECT_EQ(items[1]->LocatorS, 0);
}

// Stands in for the user: answers yes to questions and returns an empty choice when a file or
// folder is wanted. Only requests for a file are recorded, so an empty list says nothing about the
// other two.
class NnxtDialogs : public ConverterDialogs {
public:
    bool AskYesNo(void*, std::u16string_view, std::u16string_view) override { return true; }
    std::u16string ChooseFolder(void*, std::u16string_view) override { return {}; }
    std::u16string ChooseFile(void*, std::u16string_view title, std::u16string_view, std::u16string_view) override
    {
        asked.push_back(N(title));
        return {};
    }

    std::vector<std::string> asked;
};

// A patch refused as damaged costs the user nothing: none of its samples
// is asked for, and none is converted into the sample folder.
TEST(NnxtDriver, ARefusedPatchAsksForNoSampleAndWritesNoFile)
{
    const ScratchFolder folder;
    RunPython(NnxtScript(folder, R"py(
subprocess.run(['sox', '-r', '44100', '-n', '-b', '16', '-c', '1', FOLDER + '/a.aif', 'synth', '300s', 'sine', '440'],
               check=True)
refs = [refe(absolute=('', computer_parts(FOLDER + '/a.aif')), file_name='a.aif'),
        refe(absolute=('', computer_parts(FOLDER + '/gone.wav')), file_name='gone.wav')]
open(FOLDER + '/no-body.sxt', 'wb').write(patch(refs, 'x', b'')[:-2])
z = Zone(); z.u8(5, 127); z.u8(7, 127); z.s32(15, 200)
open(FOLDER + '/zones-past-body.sxt', 'wb').write(patch(refs, 'x', body([group()], [z], [link(0)], zone_count=2)))
)py"));
    NnxtDialogs dialogs;
    // The converter keeps this pointer to a local object, so it has to be taken back before the
    // test ends. The loop uses EXPECT and no ASSERT, because an early return would skip the reset
    // below and leave the pointer dangling.
    SetConverterDialogs(&dialogs);
    for (const char* patch : {"no-body", "zones-past-body"}) {
        SCOPED_TRACE(patch);
        const std::string out = std::string("out-") + patch;
        SamplerObjectList written;
        // The references give a driver two chances to act too early: a.aif exists and could be
        // converted, gone.wav is missing and could be asked for. Both patches must be refused
        // before either happens.
        EXPECT_EQ(ConvertNnxtPatch(folder.Path(std::string(patch) + ".sxt"), folder.Path(out), written), 1);
        EXPECT_TRUE(written.empty());
        // The streamed part is evaluated only when the check fails, and then the list has a first
        // element.
        EXPECT_TRUE(dialogs.asked.empty()) << dialogs.asked.front();
        // Not even the output folder may exist, so the refusal has to come before it is created.
        EXPECT_FALSE(std::filesystem::exists(folder.Os(out)));
    }
    SetConverterDialogs(nullptr);
}

struct NnxtCancel {
    std::string step;
};

// Compares the first entry's text with the wanted step each time progress is reported and sets or
// clears the cancel request accordingly. Matching a part of the text is enough: "parsing" picks
// the step whatever program name stands in the message.
int CancelNnxtAtStep(ProgressEntry* entries, int32_t, int32_t, void* context)
{
    const std::string& step = static_cast<NnxtCancel*>(context)->step;
    entries[0].cancelRequested = N(entries[0].text).find(step) != std::string::npos ? 1 : 0;
    return 0;
}

// A patch's samples stay where its references point (the instrument plays
// them from there: the user is asked for none, not even a missing one, and
// the instrument is written), a
// cancel at any step ends the conversion with 1 and writes no instrument,
// and the sample sub-folder option makes a folder named after the program.
TEST(NnxtDriver, ACancelAtAnyStepEndsTheConversionAndMissingSamplesAreNotAskedFor)
{
    const ScratchFolder folder;
    RunPython(NnxtScript(folder, R"py(
z = Zone(); z.u8(5, 127); z.u8(7, 127); z.s32(15, 200)
sox_sample(FOLDER + '/here.wav', 300)
gone = refe(absolute=('', computer_parts(FOLDER + '/gone/moved.wav')), file_name='moved.wav')
here = refe(absolute=('', computer_parts(FOLDER + '/here.wav')), file_name='here.wav')
open(FOLDER + '/gone.sxt', 'wb').write(patch([gone], 'x', body([group()], [z], [link(0)])))
open(FOLDER + '/here.sxt', 'wb').write(patch([here], 'x', body([group()], [z], [link(0)])))
)py"));
    struct Case {
        const char* name;
        const char* patch;
        const char* cancelAt;
        int32_t sampleSubFolder;
        int result;
        const char* folderMade;
    };
    // The four cancel words are parts of the progress texts of successive steps. The cases without
    // a cancel word must end with 2 and an instrument, even where the sample is missing.
    const Case cases[] = {
        {"missing sample", "gone", nullptr, 0, 2, nullptr},
        {"cancelled while reading", "here", "reading", 0, 1, nullptr},
        {"cancelled while referencing", "here", "referencing", 0, 1, nullptr},
        {"cancelled while parsing", "here", "parsing", 0, 1, nullptr},
        {"cancelled while writing", "here", "creating", 0, 1, nullptr},
        {"program sub-folder", "here", nullptr, 1, 2, "here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NnxtDialogs dialogs;
        SetConverterDialogs(&dialogs);
        const std::string out = std::string("out-") + c.name;
        ConversionOptions options{};
        // With 1 here, the driver is expected to make a folder named after the program, checked at
        // the end of the loop. The helper used by the other tests leaves its options at zero, so
        // this test fills in the call itself.
        options.words[2] = c.sampleSubFolder;
        int32_t targetKind = 271, position = 0;
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        // The entry is marked as cancellable before the conversion starts; the callback later sets
        // only the request.
        entries[0].cancelPossible = 1;
        // A case without a cancel needs a step that no message contains. An empty string would not
        // do: it is found at position 0 of any text and would cancel at the first report.
        NnxtCancel cancel{c.cancelAt ? c.cancelAt : "\x01"};
        // The entry count and text length repeat those given to CreateProgressEntries, so the two
        // places have to change together.
        ProgressSink sink{1, entries, CancelNnxtAtStep, &cancel, 256};
        SamplerObjectList written;
        TranslationCall call;
        call.sourcePath = folder.Path(std::string(c.patch) + ".sxt");
        call.fileType = NnxtFileType;
        call.position = &position;
        call.programFolder = folder.Path(out);
        call.sampleFolder = folder.Path(out);
        call.targetKind = &targetKind;
        call.options = &options;
        call.sink = &sink;
        call.written = &written;
        EXPECT_EQ(ConvertNNXT(call), c.result);
        // The entries and the dialogs are released before the checks, and nothing between their
        // creation and this point can leave the loop early.
        FreeProgressEntries(entries, 1);
        SetConverterDialogs(nullptr);
        EXPECT_TRUE(dialogs.asked.empty());
        const bool instrument = c.result == 2;
        EXPECT_EQ(written.size(), instrument ? 1u : 0u);
        // The instrument is expected directly in the output folder in the sub-folder case too:
        // here.vqi lies beside the folder "here", not inside it.
        EXPECT_EQ(std::filesystem::exists(folder.Os(out + "/" + c.patch + ".vqi")), instrument);
        if (c.folderMade) {
            EXPECT_TRUE(std::filesystem::is_directory(folder.Os(out + "/" + c.folderMade)));
        }
    }
}

} // namespace

namespace {

// A patch damaged at random places, a few hundred times: the readers keep
// their tables inside the bytes, and the driver ends (under the
// sanitizers: without reading outside them).
TEST(NnxtDriver, RandomlyDamagedPatchesRunClean)
{
    const ScratchFolder folder;
    RunPython(NnxtScript(folder, R"py(
rng = random.Random(3)
sox_sample(FOLDER + '/s.wav', 300)
refs = [refe(relative=(0, ['s.wav']), absolute=('', computer_parts(FOLDER + '/s.wav')), file_name='s.wav', odd=True),
        refe(library=('L', ['x', 'y.wav']), file_name='y.wav')]
zones = [random_zone(rng, 2, 2) for _ in range(4)]
open(FOLDER + '/seed.sxt', 'wb').write(patch(refs, 'Seed', body(random_groups(rng, 2), zones,
                                                                 [link(0), link(1), link(None), link(0)])))
)py"));
    const std::string seed = ReadBytes(folder.Os("seed.sxt"));
    // The generator starts from a constant, and the standard prescribes its output, so the run
    // number printed by a failing check identifies the same damage on any platform. A draw added
    // below changes the damage of all later ones.
    std::mt19937 random(77);
    for (int run = 0; run < 300; ++run) {
        // Each run starts again from the undamaged patch, so damage never adds up beyond the one
        // to four changes made here.
        std::string bytes = seed;
        // The test for emptiness is needed because a cut at position 0 leaves no bytes, and the
        // remainder by a size of 0 in the next step would be undefined.
        for (unsigned changes = 1 + random() % 4; changes > 0 && !bytes.empty(); --changes) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = static_cast<char>(random()); break;
            // Cuts the patch at the chosen position, so that chunks, records or texts end in the
            // middle.
            case 1: bytes.resize(at); break;
            // A length or count field of any value.
            case 2:
                // Stops at the end of the bytes when fewer than four are left. A third of the
                // draws put in 0x7F, which makes large positive values likelier: four of them read
                // as 2139062143 in either byte order.
                for (int i = 0; i < 4 && at + i < bytes.size(); ++i)
                    bytes[at + i] = static_cast<char>(random() % 3 == 0 ? 0x7F : random());
                break;
            default: {
                // Inserts zero to eight equal bytes. What follows moves by that many, so lengths
                // and positions stored earlier no longer fit, and an odd count upsets the even
                // start of the chunks.
                const std::size_t count = random() % 9;
                const char filler = static_cast<char>(random());
                bytes.insert(at, std::string(count, filler));
                break;
            }
            }
        }
        folder.Write("damaged.sxt", bytes);
        const ByteBuffer file = ReadNnxtPatch(folder.Path("damaged.sxt"));
        for (const int32_t position : ListNNXTReferences(file)) {
            // The bounds hold for whatever list comes back; an empty list is a valid answer for a
            // damaged patch.
            ASSERT_GE(position, NnxtFirstReference) << run;
            ASSERT_LT(position, file.Size()) << run;
        }
        NnxtBody body;
        // A body that is not found is a valid outcome as well. When one is found, its tables must
        // already be checked against the file, because the mapping relies on them.
        if (FindNNXTBody(file, body)) {
            // The sum is formed in 64 bits: a damaged zone count times the record size could
            // overflow 32 bits and look small enough to pass.
            ASSERT_LE(int64_t(body.firstZone) + int64_t(NnxtZoneRecordSize) * body.zoneCount, file.Size()) << run;
            // There must be one link entry per zone, even where the link table was cut short, so
            // that a zone's number is a valid index into it.
            ASSERT_EQ(body.links.size(), static_cast<std::size_t>(body.zoneCount)) << run;
        }
        SamplerObjectList written;
        const int result = ConvertNnxtPatch(folder.Path("damaged.sxt"), folder.Path("out"), written);
        // Either ending is accepted, as the damage may or may not hit something that matters. What
        // is tested is that the driver returns at all, with one of its two results.
        ASSERT_TRUE(result == 1 || result == 2) << run;
    }
}

} // namespace

namespace {

// Unpacks one zlib stream and returns what came out, up to its end or to the first error. Input
// that does not start with a zlib header gives an empty string, and the callers use this to find
// out which header length fits.
std::string NnxtInflate(const std::string& bytes)
{
    // The zeroed structure matters: inflateInit reads the allocator fields, and null there selects
    // zlib's own.
    z_stream stream{};
    inflateInit(&stream);
    // The input field may be declared without const, hence the cast; inflate only reads these
    // bytes.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string text;
    char piece[65536];
    // Any result but Z_OK ends the loop. A complete stream gives Z_STREAM_END, a damaged one an
    // error, and a truncated one Z_BUF_ERROR once neither input nor progress is left, so the loop
    // cannot run forever.
    for (int result = Z_OK; result == Z_OK;) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        // Only the part of the buffer filled in this round is appended: its size less the room
        // that inflate reports as left.
        text.append(piece, sizeof piece - stream.avail_out);
    }
    inflateEnd(&stream);
    return text;
}

// More references than the table once had rows: the last one still
// reaches its zone.
TEST(NnxtDriver, ThousandsOfReferencesEachKeepTheirRow)
{
    const ScratchFolder folder;
    RunPython(NnxtScript(folder, R"py(
refs = [refe(relative=(0, ['r%04d.wav' % n]), file_name='r%04d.wav' % n) for n in range(3005)]
zones = []
for k in range(3):
    z = Zone(); z.u8(4, 40 * k); z.u8(5, 40 * k + 30); z.u8(7, 127); z.s32(15, 100); zones.append(z)
open(FOLDER + '/many.sxt', 'wb').write(patch(refs, 'Many', body([group()], zones, [link(0), link(2999), link(3004)])))
)py"));
    SamplerObjectList written;
    // The three zones link to the references 0, 2999 and 3004, the last being the end of the 3005.
    // None of these samples exists on disk, and the patch must be converted all the same.
    ASSERT_EQ(ConvertNnxtPatch(folder.Path("many.sxt"), folder.Path("out"), written), 2);
    ASSERT_EQ(written.size(), 1u);
    // Behind the header of either dialect's container.
    const std::string bytes = ReadBytes(ToOsPath(written[0]->SourcePath));
    std::string text;
    // Tries the shorter header first and the longer one only if nothing came out. At a wrong
    // offset the bytes are not expected to start a zlib stream, so the text stays empty.
    for (const std::size_t header : {36u, 170u})
        if (text.empty() && bytes.size() > header)
            text = NnxtInflate(bytes.substr(header));
    ASSERT_FALSE(text.empty());
    // Searching for the names is enough, since each reference has a different one: a link that
    // reached the wrong row would leave its name out of the instrument.
    for (const char* name : {"r0000.wav", "r2999.wav", "r3004.wav"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
}

// Exponential fields far past the format's range (a damaged or crafted
// patch) are held to what the module plays, logged, and never reach the
// written patch as an infinity; amounts multiplied past 32 bits keep their
// sign; an LFO waveform the writer cannot name is written as a sine.
TEST(NnxtZones, ValuesFarOutsideTheFormatAreHeldAndLogged)
{
    const ScratchFolder folder;
    RunPython(NnxtScript(folder, R"py(
sox_sample(FOLDER + '/s.wav', 500)
z = Zone(); z.u8(5, 127); z.u8(7, 127); z.s32(15, 400)
for offset in (98, 117, 121, 228):
    z.s32(offset, 2 ** 31 - 1)
z.s32(93, -2 ** 31); z.u8(103, 104); z.s32(44, 30000); z.s32(112, 100000)
ref = refe(absolute=('', computer_parts(FOLDER + '/s.wav')), file_name='s.wav')
open(FOLDER + '/far.sxt', 'wb').write(patch([ref], 'Far', body([group()], [z], [link(0)])))
)py"));
    // One offset serves the whole test: the mapping and the later conversion both log behind it.
    const std::size_t logStart = NnxtLogText().size();
    const std::u16string path = folder.Path("far.sxt");
    const ByteBuffer file = ReadNnxtPatch(path);
    NnxtBody body;
    ASSERT_TRUE(FindNNXTBody(file, body));
    CVantrelStruct zone;
    // The zone is mapped with an empty path here, as the values checked come from the record and
    // not from the sample. The conversion further down uses the real reference.
    MapNNXTZone(zone, u"", u"s", file, body, 0);
    // The slowest and fastest runs: of 0.02 and 210 Hz written; the
    // longest fade in, of 5 s.
    EXPECT_NEAR(zone.lfos[0].frequency, ModuleLfoRunHertz(0.02), 1e-6);
    EXPECT_EQ(zone.lfos[0].delay, 5000.0f);
    // The rates are compared with what the module runs for the written frequency, through the
    // helper, because the stored number in the zone is not the written one. The fast rate has a
    // wider tolerance, being so much larger.
    EXPECT_NEAR(zone.lfos[1].frequency, ModuleLfoRunHertz(210.0), 1e-3);
    EXPECT_EQ(zone.lfos[1].delay, 5000.0f);
    // The largest 32-bit level is held to 36, well above the 20 that a stored 1440 gives.
    EXPECT_EQ(zone.zoneVolume, 36.0);
    // Each line must name the field with its stored number, so the values are logged as they were
    // read, before being held.
    for (const char* field : {"LFO rate -2147483648", "LFO rate 2147483647", "LFO delay 2147483647",
                              "level 2147483647"})
        EXPECT_NE(NnxtLogText().find(std::string("NN-XT ") + field + " lies outside what the module plays", logStart),
                  std::string::npos)
            << field;
    // 30000 x 100000 wraps to a negative number in 32 bits.
    const std::string mods = NnxtFields(DumpNnxtZone(zone))["mods"];
    // 30000 x 100000 is 3000000000, which 32 bits would turn into -1294967296. The prefix searched
    // for is source, destination and control source; it is six characters long, so the amount
    // starts six further on, and stoi stops at the comma behind it.
    const std::size_t volume = mods.find("7:2:2:");
    ASSERT_NE(volume, std::string::npos) << mods;
    EXPECT_GT(std::stoi(mods.substr(volume + 6)), 0) << mods;

    SamplerObjectList written;
    ASSERT_EQ(ConvertNnxtPatch(path, folder.Path("out"), written), 2);
    ASSERT_EQ(written.size(), 1u);
    const std::string bytes = ReadBytes(ToOsPath(written[0]->SourcePath));
    std::string text;
    for (const std::size_t header : {36u, 170u})
        if (text.empty() && bytes.size() > header)
            text = NnxtInflate(bytes.substr(header));
    ASSERT_FALSE(text.empty());
    // The opening quote is part of the search, so only a value that starts with one of these words
    // counts, and not a name that happens to contain it.
    for (const char* infinite : {"inf", "-inf", "nan", "-nan"})
        EXPECT_EQ(text.find(std::string("\"") + infinite), std::string::npos) << infinite;
    // The waveform line comes from writing the instrument, not from mapping the zone, so it can be
    // looked for only after the conversion.
    EXPECT_NE(NnxtLogText().find("Unknown LFO waveform 11: written as sine", logStart), std::string::npos);
}

} // namespace

namespace {

// Copies the first entry's text at each report, so the test has the whole sequence in order after
// the entries are freed. Returning without touching the cancel field lets the conversion run on.
int SeeNnxtProgress(ProgressEntry* entries, int32_t, int32_t, void* context)
{
    static_cast<std::vector<std::string>*>(context)->push_back(N(entries[0].text));
    return 0;
}

// The patch is named in the progress by its name chunk, made a valid file
// name, or by its file when the chunk's name is empty.
TEST(NnxtDriver, ProgressNamesThePatchByItsNameChunkOrItsFile)
{
    const ScratchFolder folder;
    RunPython(NnxtScript(folder, R"py(
z = Zone(); z.u8(5, 127); z.u8(7, 127)
for file, name in (('named.sxt', 'Grand: Piano  '), ('unnamed.sxt', '')):
    data = patch([refe(file_name='s.wav')], name, body([group()], [z], [link(0)]))
    open(os.path.join(FOLDER, file), 'wb').write(data)
)py"));
    // The stored name 'Grand: Piano  ' loses its trailing blanks, and its colon becomes an
    // underscore. An empty name falls back to the file's name without its extension.
    const std::pair<const char*, const char*> cases[] = {{"named.sxt", "\"Grand_ Piano\""},
                                                         {"unnamed.sxt", "\"unnamed\""}};
    for (const auto& [file, shown] : cases) {
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        std::vector<std::string> texts;
        SamplerObjectList written;
        ConvertNnxtPatch(folder.Path(file), folder.Path("out"), written,
                     ProgressSink{1, entries, SeeNnxtProgress, &texts, 256});
        FreeProgressEntries(entries, 1);
        // Cuts off the four characters of ".sxt".
        const std::string program = std::string(file).substr(0, std::string(file).size() - 4);
        // Asserted, because the next lines index the first three texts. Later ones may follow and
        // are not compared.
        ASSERT_GE(texts.size(), 3u);
        // The first two messages name the program by its file; the name chunk appears only in the
        // third, the parsing step.
        EXPECT_EQ(texts[0], "Converting \"" + program + "\"; reading Reason NN-XT file...");
        EXPECT_EQ(texts[1], "Converting \"" + program + "\"; referencing samples from source...");
        EXPECT_EQ(texts[2], "Converting \"" + program + "\"; parsing " + shown + "...");
    }
}

} // namespace

namespace {

// Many small references that announce endless texts. Ids are never
// compared, and with zero ids every following chunk reads as two texts
// (its id and its data):
// each reference reads no further than its own chunk, so the listing's
// work goes by the file's length, not by its square.
TEST(NnxtPatch, ReferencesReadNoFurtherThanTheirChunk)
{
    const ScratchFolder folder;
    RunPython(NnxtScript(folder, R"py(
endless = chunk(b'\0\0\0\0', b'\xbc\x01\x01\x00\x00' * 2 + b'\x01' + be32(0) + be32(2 ** 31 - 1) + be32(1) + b'a')
refs = [endless] * 3000
open(FOLDER + '/endless.sxt', 'wb').write(patch(refs, 'x', body([], [], [])))
)py"));
    CSamplerObject request;
    request.SetPathAndName(u"endless", folder.Path("endless.sxt"));
    request.FileType = NnxtFileType;
    SamplerObjectList items;
    // The count is taken around the listing alone. The file is read again further down, after the
    // comparison, so that this does not add to it.
    const uint64_t accessed = ByteBuffer::TypedAccesses();
    EnumerateNNXT(items, request, false, false);
    // The chunks are all alike, so work within four accesses per byte is a bound that holds at any
    // number of them. If each of the 3000 references read on to the end of the file, about 4.5
    // million chunks would be visited in place of 3000.
    EXPECT_LT(ByteBuffer::TypedAccesses() - accessed, 4 * std::filesystem::file_size(folder.Os("endless.sxt")));
    // Every reference is walked; none names a file, so none is listed.
    EXPECT_EQ(ListNNXTReferences(ReadNnxtPatch(folder.Path("endless.sxt"))).size(), 3000u);
    EXPECT_TRUE(items.empty());
}

} // namespace
