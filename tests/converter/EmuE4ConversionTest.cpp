#include "converter/hardware/emu/EmuE4Driver.h"
#include "converter/hardware/emu/EmuE4Mapping.h"
#include "converter/hardware/emu/EmuE4Samples.h"
#include "converter/hardware/emu/EmuBank.h"

#include "converter/drivers/ConverterDialogs.h"
#include "converter/model/DeviceValues.h"
#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/samples/SampleHeaders.h"
#include "converter/sources/SourceDetection.h"
#include "converter/dispatch/SourceEnumeration.h"

#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterLibraryTest.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

namespace {

const std::string E4Prelude = "import sys, struct\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                              "from emu_media import *\n";

// An E4 bank: preset 0 of one to several voices (a three-zone voice
// transposed +12, a one-zone voice of low velocity 2, a voice of eight
// zones); preset 1 links preset 2 through a window, a missing preset 9 and
// itself; preset 2 links preset 1 back (a cycle) and has a zone wholly
// outside the window; preset 3 names only missing samples; preset 4 has
// eight voices (transposed, one with the transpose left out of its tuning),
// the last linking preset 0 through a window of velocities 2 to 1, which
// the lowest-velocity rule opens to 0 to 1. Prints the model's zones per preset: keys, velocities,
// sample, root, coarse, fine.
const char* const E4Bank = R"(
def s8(b):
    return b - 256 if b > 127 else b
def ranges(v, z):
    zoned = v[2] > 1
    src = v[284 + 22 * z:] if zoned else v[12:]
    lo, hi, vl, vh = src[0], src[3], src[4], src[7]
    if zoned:
        if lo == 1:
            lo = 0
        lo, hi, vl, vh = max(lo, v[12]), min(hi, v[15]), max(vl, v[16]), min(vh, v[19])
    if vl <= 3:
        vl = 0
    return [lo, hi, vl, vh]
def tuning(v, z):
    semis = s8(v[33]) if v[36] else s8(v[32]) + s8(v[33])
    c = 100 * semis + int(1.5625 * s8(v[34]))
    if v[2] > 1:
        c += int(1.5625 * s8(v[284 + 22 * z + 11]))
    return c
def voice_list(chunk):
    out, at = [], 92
    for i in range(chunk[29]):
        n = 284 + 22 * chunk[at + 2]
        out.append(chunk[at:at + n])
        at += n
    return out
samples = {0: e4_sample(0, 'A', [1] * 200), 1: e4_sample(1, 'B', [2] * 200, loop=True), 4: e4_sample(4, 'C', [3] * 100)}
def zone(s, key, vel=(0, 0, 0, 127), fine=0, root=60):
    z = bytearray(e4_zone(s, key=key, vel=vel, fine=fine))
    z[12] = root
    return bytes(z)
presets = {
    0: e4_preset(0, 'Multi', [
        e4_voice([zone(0, (60, 0, 0, 66), root=61), zone(1, (1, 0, 0, 72), vel=(2, 0, 0, 90), fine=-20),
                  zone(4, (67, 0, 0, 127))], key=(50, 0, 0, 72), vel=(0, 0, 0, 100), coarse=12),
        e4_voice([zone(1, (0, 0, 0, 127))], key=(10, 0, 0, 20), vel=(2, 0, 0, 120), semis=-2, fine=32, ignore_coarse=1),
        e4_voice([zone(s, (16 * i, 0, 0, 16 * i + 15)) for i, s in enumerate([0, 1, 4, 0, 1, 4, 0, 1])]),
    ]),
    1: e4_preset(1, 'Top', [e4_voice([], link=2, key=(40, 0, 0, 80), vel=(10, 0, 0, 100)), e4_voice([], link=9),
                            e4_voice([], link=1), e4_voice([zone(4, (0, 0, 0, 127))])]),
    2: e4_preset(2, 'Linked', [e4_voice([zone(0, (30, 0, 0, 50)), zone(1, (0, 0, 0, 30)), zone(4, (70, 0, 0, 90))]),
                               e4_voice([], link=1)]),
    3: e4_preset(3, 'Silent', [e4_voice([zone(7, (0, 0, 0, 127)), zone(-1, (0, 0, 0, 127))])]),
    4: e4_preset(4, 'Eight', [e4_voice([zone([0, 1, 4][i % 3], (16 * i, 0, 0, 16 * i + 15), root=40 + i)]
                                       + ([zone(1, (16 * i, 0, 0, 16 * i + 7), vel=(0, 0, 0, 60))] if i % 4 == 3 else []),
                                       key=(0, 0, 0, 127), vel=(0, 0, 0, 100 + i), coarse=i - 4,
                                       ignore_coarse=int(i == 5)) for i in range(7)]
                              + [e4_voice([], link=0, vel=(2, 0, 0, 1))]),
}
order = [presets[0], samples[0], presets[1], samples[1], presets[2], samples[4], presets[3], presets[4]]
bank, entries = e4_bank(order)
offsets = {e[3]: e[2] for e in entries if e[0] == b'E4P1'}

def model(number, window=(0, 127, 0, 127), visited=None, top=None):
    if visited is None:
        visited, top = [number], number
    out = []
    for v in voice_list(presets[number]):
        if v[24] == 1:
            link = struct.unpack('>h', v[28:30])[0]
            if link in visited:
                continue
            visited.append(link)
            w = (max(window[0], v[12]), min(window[1], v[15]), max(window[2], v[16]), min(window[3], v[19]))
            if link in presets:
                out += model(link, w, visited, top)
            continue
        for z in range(v[2]):
            zb = v[284 + 22 * z:]
            s = struct.unpack('>h', zb[8:10])[0]
            if s not in samples:
                continue
            r = ranges(v, z)
            if number != top:
                r = [max(r[0], window[0]), min(r[1], window[1]), max(r[2], window[2]), min(r[3], window[3])]
            if r[2] <= 3:
                r[2] = 0
            if r[0] > r[1] or r[2] > r[3]:
                continue
            t = s8(v[32])
            r[0], r[1] = min(max(r[0] - t, 0), 127), min(max(r[1] - t, 0), 127)
            c = tuning(v, z)
            out.append('%d %d %d %d %s %d %d %d' % (r[0], r[1], r[2], r[3], 'ABxxC'[s], zb[12], int(c / 100), int(math.fmod(c, 100))))
    return out
import math
for n in range(5):
    print('P%d' % n)
    for line in model(n):
        print(line)
)";

class E4Recorder : public CSampler {
public:
    void SetSourceObject(const SamplerObject*) override {}
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    int AddSample(CVantrelStruct& zone) override
    {
        const CWAVFileInfo& s = zone.sample;
        std::ostringstream out;
        out << s.lowKey << ' ' << s.highKey << ' ' << s.lowVelocity << ' ' << s.highVelocity << ' ' << N(s.name) << ' '
            << s.rootKey << ' ' << s.coarseTune << ' ' << s.fineTune << '\n';
        text += out.str();
        if (s.loopCount > 0)
            loops.push_back({zone.samplePath, s});
        return 2;
    }
    int WriteFile(std::u16string_view, std::u16string_view, TextList&) override { return 2; }
    int SetFileTable(const FileTable&) override { return 2; }
    int AddFileEntry(std::u16string_view, std::u16string_view, std::u16string_view) override { return 2; }
    int GetFileEntryCount() const override { return 0; }
    void SetUseSampleIndex(const uint8_t*) override {}
    uint8_t UsesSampleIndex() const override { return 0; }
    void SetOutputOption(const int*) override {}

    std::string text;
    // The looping zones: each one's sample file and points.
    std::vector<std::pair<std::u16string, CWAVFileInfo>> loops;
};

TEST(EmuE4Conversion, PresetsAndTheirLinksPlayTheZonesOfAModelOfTheirRanges)
{
    const ScratchFolder folder;
    const std::string model = RunPython(E4Prelude + "folder = '" + folder.Os() + "/'\n" + E4Bank +
                                        "open(folder + 'bank.e4b', 'wb').write(bytes(512) + bank)\n");
    const ByteBuffer image = BufferOf(ReadBytes(folder.Os("bank.e4b")));
    FileTable table;
    ASSERT_EQ(ExtractEmuE4Samples(image, folder.Path(), table, 198), 2);
    std::string got;
    for (int32_t entry = 532; entry < 532 + static_cast<int32_t>(image.GetUInt32BE(528)); entry += 32) {
        if (std::string(reinterpret_cast<const char*>(image.Data()) + entry, 4) != "E4P1")
            continue;
        got += "P" + std::to_string(image.GetInt16BE(entry + 12)) + "\n";
        E4Recorder recorder;
        const bool produced = TranslateEmuE4Preset(image, table, recorder, 512 + static_cast<int32_t>(image.GetUInt32BE(entry + 8)), 271);
        EXPECT_EQ(produced, !recorder.text.empty());
        got += recorder.text;
    }
    EXPECT_EQ(got, model);
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("EMU: zone outside the window of its voice or link left out"),
              std::string::npos);
}

// A looping zone names its loop as its sample file does, in WAV (the last
// frame) and in AIFF (the frame after it) alike.
TEST(EmuE4Conversion, ALoopingZoneEndsItsLoopWhereItsSampleFileDoes)
{
    const ScratchFolder folder;
    RunPython(E4Prelude + "folder = '" + folder.Os() + "/'\n" + E4Bank +
              "open(folder + 'bank.e4b', 'wb').write(bytes(512) + bank)\n");
    const ByteBuffer image = BufferOf(ReadBytes(folder.Os("bank.e4b")));
    for (const FileType type : {198, 199}) {
        SCOPED_TRACE(type);
        const std::u16string sub = folder.Path(type == 198 ? "wav" : "aif");
        FileUtil::CreateFolder(sub);
        FileTable table;
        ASSERT_EQ(ExtractEmuE4Samples(image, sub, table, type), 2);
        E4Recorder recorder;
        // Preset 0, whose voices play the looping sample B.
        const int32_t entry = 532 + 32 * 0;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(image.Data()) + entry, 4), "E4P1");
        TranslateEmuE4Preset(image, table, recorder, 512 + static_cast<int32_t>(image.GetUInt32BE(entry + 8)), 271);
        ASSERT_FALSE(recorder.loops.empty());
        for (const auto& [path, zone] : recorder.loops) {
            CWAVFileInfo file;
            GetWAVInfoFromFile(path, file, DetectFileType(path));
            ASSERT_EQ(file.loopCount, 1);
            EXPECT_EQ(zone.loopStart, file.loopStart);
            EXPECT_EQ(zone.loopEnd, file.loopEnd);
        }
    }
}

// A bank whose table of contents names one sample chunk, at 2512, with
// room for a voice before it.
void PutOneSampleBank(ByteBuffer& image)
{
    image.Allocate(4096);
    image.PutTextAtOffset("FORM", 512);
    image.PutTextAtOffset("E4B0", 520);
    image.PutTextAtOffset("TOC1", 524);
    image.PutInt32BE(528, 32);
    image.PutTextAtOffset("E3S1", 532);
    image.PutInt32BE(540, 2000);
    image.PutTextAtOffset("E3S1", 2512);
}

// The voice at voice cleared to one zone over every key and velocity, its
// filter off.
void ClearOneZoneVoice(ByteBuffer& image, int32_t voice)
{
    for (int i = 0; i < 284 + 22; ++i)
        image.Data()[voice + i] = 0;
    image.Data()[voice + 2] = 1;
    image.Data()[voice + 15] = 127;
    image.Data()[voice + 19] = 127;
    image.Data()[voice + 56] = 32;
}

TEST(EmuE4Conversion, VoiceBytesMapToVolumePanFilterEnvelopesAndCords)
{
    // One voice of one zone over sample 0, in a bank of a table of contents.
    ByteBuffer image;
    PutOneSampleBank(image);
    image.Data()[2512 + 68] = 0x60;
    FileTable table(3000);
    table[0] = {u"C:\\s\\a.wav", u"A", u"1", u"1"};
    const int32_t voice = 1000, zoneAt = voice + 284;
    struct Case {
        int offset, value;
        const char* what;
        std::function<double(const CVantrelStruct&)> field;
        double want;
    };
    const auto volume = [](const CVantrelStruct& z) { return z.zoneVolume; };
    const auto pan = [](const CVantrelStruct& z) { return double(z.zonePan); };
    const auto filterOn = [](const CVantrelStruct& z) { return double(z.filterOn); };
    const auto poles = [](const CVantrelStruct& z) { return double(z.filterPoles * 10 + z.filterType); };
    const auto filterEnvelope = [](const CVantrelStruct& z) { return double(z.filterEnvIntensity * 1000 + z.filterEnvOn); };
    const auto velocity = [](const CVantrelStruct& z) { return double(z.velocityToVolume); };
    const auto modulations = [](const CVantrelStruct& z) { return double(z.UsedModulations()); };
    const Case cases[] = {
        {52, 0x9C, "volume -100", volume, -96}, {53, 0xC0, "pan -64 -64", pan, -127}, {53, 63, "pan 63 + 1", pan, 127},
        {56, 32, "no filter", filterOn, 0},     {56, 8, "type 8", poles, 21},        {56, 2, "type 2", poles, 60},
        {188, 0, "cord of source 0", modulations, 0},
        {190, 0, "cord of amount 0", modulations, 0},
        {189, 56, "source 81 to the filter", filterEnvelope, 2 * 20 * 1000 + 1},
        {189, 64, "velocity to volume", velocity, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearOneZoneVoice(image, voice);
        const std::string what = c.what;
        if (what.starts_with("pan"))
            image.Data()[zoneAt + 14] = static_cast<uint8_t>(what == "pan -64 -64" ? 0xC0 : 1);
        if (what.starts_with("cord")) {
            image.Data()[voice + 188] = 10;
            image.Data()[voice + 189] = 8;
            image.Data()[voice + 190] = 40;
        }
        if (what == "source 81 to the filter") {
            image.Data()[voice + 188] = 81;
            image.Data()[voice + 190] = 20;
        }
        if (what == "velocity to volume") {
            image.Data()[voice + 188] = 10;
            image.Data()[voice + 190] = 0xE2;
        }
        image.Data()[voice + c.offset] = static_cast<uint8_t>(c.value);
        CVantrelStruct zone;
        ASSERT_EQ(MapEmuE4Zone(zone, image, table, voice, zoneAt, {}), 2);
        EXPECT_EQ(c.field(zone), c.want);
        EXPECT_EQ(zone.sample.channels, 2);
    }
    // Each envelope goes to its own slot: amplitude from 108, auxiliary
    // (pitch) from 136, filter from 122 only when the filter is on.
    for (int i = 0; i < 284; ++i)
        image.Data()[voice + i] = 0;
    image.Data()[voice + 2] = 1;
    image.Data()[voice + 15] = 127;
    image.Data()[voice + 19] = 127;
    for (const auto& [at, level] : {std::pair{108, 11}, std::pair{122, 22}, std::pair{136, 33}})
        image.Data()[voice + at + 1] = static_cast<uint8_t>(level);
    for (const int filterType : {32, 8}) {
        SCOPED_TRACE(filterType);
        image.Data()[voice + 56] = static_cast<uint8_t>(filterType);
        CVantrelStruct zone;
        const CEnv untouched = zone.envelopes[CVantrelStruct::FilterEnvelope];
        ASSERT_EQ(MapEmuE4Zone(zone, image, table, voice, zoneAt, {}), 2);
        EXPECT_EQ(zone.envelopes[CVantrelStruct::AmpEnvelope].levels[1], 11);
        EXPECT_EQ(zone.envelopes[CVantrelStruct::PitchEnvelope].levels[1], 33);
        const CEnv& filter = zone.envelopes[CVantrelStruct::FilterEnvelope];
        if (filterType == 32) {
            EXPECT_EQ(filter.pointCount, untouched.pointCount);
            EXPECT_EQ(filter.levels, untouched.levels);
        } else {
            EXPECT_EQ(filter.pointCount, 6);
            EXPECT_EQ(filter.levels[1], 22);
        }
    }

    // Envelope stages from silence: stage k's time (the table time of its
    // rate scaled by the part of full scale it moves) leads to its level,
    // so the fourth level is the one held until the release.
    const uint8_t pairs[12] = {10, 127, 40, 100, 60, 100, 127, 30, 5, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        image.Data()[voice + 108 + i] = pairs[i];
    CEnv envelope;
    BuildE4Envelope(envelope, image, voice + 108);
    EXPECT_EQ(envelope.pointCount, 6);
    EXPECT_EQ(envelope.lastPoint, 4);
    EXPECT_EQ(envelope.levels[0], 0);
    int previous = 0;
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(envelope.levels[static_cast<std::size_t>(k) + 1], pairs[2 * k + 1]) << k;
        EXPECT_FLOAT_EQ(envelope.times[static_cast<std::size_t>(k)],
                        std::abs(pairs[2 * k + 1] - previous) / 127.0f * ConvertDeviceValue(210, pairs[2 * k]))
            << k;
        previous = pairs[2 * k + 1];
    }
    // The stages a routing onto the attack, decay or release scales: the
    // attack up to the first highest held level (the first, 127), the
    // decay on to the fourth, the release through the last two.
    EXPECT_EQ(std::vector<int>(envelope.stages.begin(), envelope.stages.begin() + 7),
              (std::vector<int>{CEnv::AttackStage, CEnv::DecayStage, CEnv::DecayStage, CEnv::DecayStage,
                                CEnv::ReleaseStage, CEnv::ReleaseStage, CEnv::NoStage}));
}

// Each envelope's six (rate, level) pairs (the amplitude envelope's at
// 108, the filter envelope's at 122 with the filter on, the auxiliary
// envelope's at 136) give the simple stage times that a copy of it plays
// by, and by which the writer decides whether the filter envelope plays:
// the attack through the stages up to the first highest of the four levels
// before the release, the decay through the rest to the fourth level, held
// as the sustain, the release through both release stages. Each stage's
// time is the E4 table time of its rate scaled by the part of full scale
// it moves.
TEST(EmuE4Conversion, EachEnvelopeGivesItsCopiesTheirStageTimes)
{
    ByteBuffer image;
    PutOneSampleBank(image);
    FileTable table(3000);
    table[0] = {u"C:\\s\\a.wav", u"A", u"1", u"1"};
    const int32_t voice = 1000, zoneAt = voice + 284;
    // The time of a stage of the rate from one level to another.
    auto stage = [](int rate, int from, int to) { return std::abs(to - from) / 127.0f * ConvertDeviceValue(210, rate); };
    struct Case {
        const char* what;
        std::array<uint8_t, 12> pairs;
        float attack, decay;
        int sustain;
        float release;
    };
    const Case cases[] = {
        {"a peak in the second stage",
         {20, 80, 30, 127, 40, 90, 50, 60, 60, 20, 70, 0},
         stage(20, 0, 80) + stage(30, 80, 127),
         stage(40, 127, 90) + stage(50, 90, 60),
         60,
         stage(60, 60, 20) + stage(70, 20, 0)},
        {"four equal levels: the first is the peak",
         {20, 100, 30, 100, 40, 100, 50, 100, 60, 0, 0, 0},
         stage(20, 0, 100),
         0.0f,
         100,
         stage(60, 100, 0)},
        {"rising to the held level", {20, 30, 30, 60, 40, 90, 50, 120, 60, 0, 0, 0},
         stage(20, 0, 30) + stage(30, 30, 60) + stage(40, 60, 90) + stage(50, 90, 120), 0.0f, 120, stage(60, 120, 0)},
        {"a second peak as high as the first",
         {20, 127, 30, 50, 40, 127, 50, 70, 0, 0, 0, 0},
         stage(20, 0, 127),
         stage(30, 127, 50) + stage(40, 50, 127) + stage(50, 127, 70),
         70,
         0.0f},
        {"no envelope", {}, 0.0f, 0.0f, 0, 0.0f},
    };
    struct Envelope {
        const char* what;
        int32_t pairsAt;
        float CVantrelStruct::*attack;
        float CVantrelStruct::*hold;
        float CVantrelStruct::*decay;
        int CVantrelStruct::*sustain;
        float CVantrelStruct::*release;
        int CVantrelStruct::*useShape;
        uint8_t filterType = 8;
        int shapeInUse = 1;
    };
    const Envelope envelopes[] = {
        {"amplitude", 108, &CVantrelStruct::ampAttack, &CVantrelStruct::ampHold, &CVantrelStruct::ampDecay,
         &CVantrelStruct::ampSustain, &CVantrelStruct::ampRelease, &CVantrelStruct::ampEnvUseShape},
        {"filter", 122, &CVantrelStruct::filterAttack, &CVantrelStruct::filterHold, &CVantrelStruct::filterDecay,
         &CVantrelStruct::filterSustain, &CVantrelStruct::filterRelease, &CVantrelStruct::filterEnvUseShape},
        // Without a filter the envelope is no shape of the zone, yet its
        // cords' copies play by its times.
        {"filter without a filter", 122, &CVantrelStruct::filterAttack, &CVantrelStruct::filterHold,
         &CVantrelStruct::filterDecay, &CVantrelStruct::filterSustain, &CVantrelStruct::filterRelease,
         &CVantrelStruct::filterEnvUseShape, 127, 0},
        {"auxiliary", 136, &CVantrelStruct::pitchAttack, &CVantrelStruct::pitchHold, &CVantrelStruct::pitchDecay,
         &CVantrelStruct::pitchSustain, &CVantrelStruct::pitchRelease, &CVantrelStruct::pitchEnvUseShape},
    };
    for (const Envelope& e : envelopes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.what) + ", " + c.what);
            ClearOneZoneVoice(image, voice);
            image.Data()[voice + 56] = e.filterType;
            for (std::size_t i = 0; i < c.pairs.size(); ++i)
                image.Data()[voice + e.pairsAt + static_cast<int32_t>(i)] = c.pairs[i];
            CVantrelStruct zone;
            ASSERT_EQ(MapEmuE4Zone(zone, image, table, voice, zoneAt, {}), 2);
            EXPECT_FLOAT_EQ(zone.*e.attack, c.attack);
            EXPECT_FLOAT_EQ(zone.*e.hold, 0.0f);
            EXPECT_FLOAT_EQ(zone.*e.decay, c.decay);
            EXPECT_EQ(zone.*e.sustain, c.sustain);
            EXPECT_FLOAT_EQ(zone.*e.release, c.release);
            EXPECT_EQ(zone.*e.useShape, e.shapeInUse);
            if (e.shapeInUse == 0)
                EXPECT_EQ(zone.envelopes[CVantrelStruct::FilterEnvelope].pointCount, 0);
        }
    }
}

TEST(EmuE4Conversion, EveryCordRowMapsItsSourceDestinationAndAmount)
{
    // The 24 cords of a voice at 188, four bytes each: source, destination,
    // signed amount. Cord 1 is the target that destinations 168.. name.
    struct Case {
        const char* what;
        int source, destination, amount;
        int targetSource, targetDestination;
        std::array<int, 4> window;  // voice bytes 20..23
        const char* want;
        int targetAmount = 0;
    };
    const Case cases[] = {
        {"source 0", 0, 64, 20, 0, 0, {}, ""},
        {"destination 0", 10, 0, 20, 0, 0, {}, ""},
        {"amount 0", 10, 64, 0, 0, 0, {}, ""},
        {"velocity 10 to cutoff", 10, 56, 20, 0, 0, {}, "cutoff by velocity 20"},
        {"velocity 11 to cutoff, doubled", 11, 56, 20, 0, 0, {}, "cutoff by velocity 40"},
        {"velocity 12 to volume", 12, 64, -15, 0, 0, {}, "volume by velocity -15"},
        {"velocity 11 to volume, doubled", 11, 64, -15, 0, 0, {}, "volume by velocity -30"},
        {"filter envelope 80", 80, 56, 9, 0, 0, {}, "filter envelope 9"},
        {"filter envelope 81, doubled", 81, 56, 9, 0, 0, {}, "filter envelope 18"},
        {"filter envelope 82", 82, 56, -9, 0, 0, {}, "filter envelope -9"},
        {"source 5 passes the velocity rows by", 5, 56, 20, 0, 0, {}, ""},
        {"velocity to another destination", 10, 65, 20, 0, 0, {}, "mod 3 1 20"},
        {"source 73, doubled", 73, 74, 10, 0, 0, {}, "mod 6 9 20"},
        {"source 89, doubled", 89, 57, -10, 0, 0, {}, "mod 24 11 -20"},
        {"source 11 elsewhere, doubled", 11, 81, 10, 0, 0, {}, "mod 8 1 20"},
        {"destination without a code", 16, 55, 10, 0, 0, {}, ""},
        {"source without a code", 14, 64, 10, 0, 0, {}, ""},
        {"window", 16, 66, 30, 0, 0, {10, 5, 7, 100}, "mod 2 4 30 window 15 93 5 7"},
        {"window ending before its start", 16, 66, 30, 0, 0, {120, 20, 50, 60}, "mod 2 4 30 window 127 127 20 50"},
        // An LFO's pitch cord, whose amount the wheel changes by the cord's:
        // the LFO at the larger of the cord's own amount and the sum, the
        // wheel's share taking it to the other end (none, 10 of 35, or from
        // 20 down to 5); the second LFO's share binds to its own.
        {"amount of a cord of source 96", 17, 169, 25, 96, 48, {},
         "mod 4 7 25mod 16 2 1000000 scale -1000000 2000001"},
        {"amount of a cord of source 97", 17, 169, 25, 97, 48, {},
         "mod 4 7 25mod 16 2 1000000 scale -1000000 2000001"},
        {"amount of a cord of source 96 with its own", 17, 169, 25, 96, 48, {},
         "mod 4 7 35mod 16 2 714286 scale -1000000 2000001", 10},
        {"amount of a cord of source 96 that the wheel takes away", 17, 169, -15, 96, 48, {},
         "mod 4 7 20mod 16 2 -750000 scale -1000000 2000001", 20},
        {"amount of a cord of source 104", 17, 169, 25, 104, 48, {},
         "mod 4 8 25mod 19 2 1000000 scale -1000000 2000001"},
        {"amount of a cord of source 105", 17, 169, 25, 105, 48, {},
         "mod 4 8 25mod 19 2 1000000 scale -1000000 2000001"},
        {"amount of a cord of another destination", 17, 169, 25, 96, 47, {}, ""},
        {"amount of a cord of another source", 17, 169, 25, 16, 48, {}, ""},
        {"destination 192", 16, 192, 25, 0, 0, {}, ""},
        {"destination 255", 16, 255, 25, 0, 0, {}, ""},
    };
    const auto describe = [](const CVantrelStruct& zone, const CVantrelStruct& plain) {
        std::ostringstream out;
        if (zone.velocityToCutoff != plain.velocityToCutoff)
            out << "cutoff by velocity " << zone.velocityToCutoff;
        if (zone.velocityToVolume != plain.velocityToVolume)
            out << "volume by velocity " << zone.velocityToVolume;
        if (zone.filterEnvIntensity != plain.filterEnvIntensity || zone.filterEnvOn != plain.filterEnvOn) {
            out << "filter envelope " << zone.filterEnvIntensity;
            if (!zone.filterEnvOn || !zone.filterOn)
                out << " off";
        }
        for (int m = 0; m < zone.UsedModulations(); ++m) {
            const CMod& mod = zone.modulations[static_cast<std::size_t>(m)];
            out << "mod " << mod.destination << ' ' << mod.source << ' ' << mod.amount;
            if (mod.amountMin != -127 || mod.amountRange != 255)
                out << " scale " << mod.amountMin << ' ' << mod.amountRange;
            if (mod.extraFlag)
                out << " window " << mod.extra[0] << ' ' << mod.extra[1] << ' ' << mod.extra[2] << ' ' << mod.extra[3];
        }
        return out.str();
    };
    const CVantrelStruct plain;
    const int32_t voice = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteBuffer image;
        image.Allocate(400);
        for (int i = 0; i < 4; ++i)
            image.Data()[voice + 20 + i] = static_cast<uint8_t>(c.window[static_cast<std::size_t>(i)]);
        image.Data()[voice + 188] = static_cast<uint8_t>(c.source);
        image.Data()[voice + 189] = static_cast<uint8_t>(c.destination);
        image.Data()[voice + 190] = static_cast<uint8_t>(c.amount);
        image.Data()[voice + 192] = static_cast<uint8_t>(c.targetSource);
        image.Data()[voice + 193] = static_cast<uint8_t>(c.targetDestination);
        image.Data()[voice + 194] = static_cast<uint8_t>(c.targetAmount);
        CVantrelStruct zone;
        MapEmuE4Cords(zone, image, voice);
        EXPECT_EQ(describe(zone, plain), c.want);
    }
}

// Cords onto the amount of an LFO's pitch cord take the source they are:
// the player's controls each as its own controller of the vibrato, the bend
// about its middle; sources the module has none of are left out, and of
// several controllers the wheel, else the first, keeps its cords.
TEST(EmuE4Conversion, CordsOntoAnLfosPitchAmountKeepTheirSource)
{
    struct Cord {
        int source, destination, amount;
    };
    struct Case {
        const char* what;
        std::vector<Cord> cords;
        const char* want;
    };
    // Cord 0 is the first LFO's pitch cord at 10, unless a case says else.
    const Case cases[] = {
        {"the wheel", {{96, 48, 10}, {17, 168, 25}}, "4 7 35, 16 2 714286"},
        {"pressure", {{96, 48, 10}, {18, 168, 25}}, "4 7 35, 16 3 714286"},
        {"velocity", {{96, 48, 10}, {10, 168, 25}}, "4 7 35, 16 1 714286"},
        {"centred velocity, doubled", {{96, 48, 10}, {11, 168, 10}}, "4 7 30, 16 1 666667"},
        {"release velocity", {{96, 48, 10}, {13, 168, 25}}, "4 7 35, 16 17 714286"},
        {"controller 64", {{96, 48, 10}, {19, 168, 25}}, "4 7 35, 16 320 714286"},
        {"controller 7", {{96, 48, 10}, {26, 168, 25}}, "4 7 35, 16 263 714286"},
        {"the pitch wheel about its middle", {{96, 48, 30}, {16, 168, 10}}, "4 7 40, 16 4 500000"},
        {"the pitch wheel from no swing at its bottom", {{96, 48, 10}, {16, 168, 10}}, "4 7 20, 16 4 1000000"},
        {"the pitch wheel across its rest", {{96, 48, 10}, {16, 168, 25}}, "4 7 10"},
        {"the key", {{96, 48, 10}, {8, 168, 25}}, "4 7 10"},
        {"the second LFO", {{96, 48, 10}, {104, 168, 25}}, "4 7 10"},
        {"the filter envelope", {{96, 48, 10}, {80, 168, 25}}, "4 7 10"},
        {"source 22, one the module has none of", {{96, 48, 10}, {22, 168, 25}}, "4 7 10"},
        {"a source without a code", {{96, 48, 10}, {14, 168, 25}}, "4 7 10"},
        {"the wheel before pressure", {{96, 48, 10}, {18, 168, 40}, {17, 168, 25}}, "4 7 35, 16 2 714286"},
        {"the first of two others", {{96, 48, 10}, {18, 168, 25}, {10, 168, 40}}, "4 7 35, 16 3 714286"},
        {"pressure onto the second LFO, its share on that LFO's first",
         {{104, 56, 30}, {104, 48, 10}, {18, 169, 25}},
         "4 8 35, 19 3 714286, 1 8 30"},
        {"both LFOs, the first's last", {{96, 48, 10}, {104, 48, 20}, {17, 168, 25}, {18, 169, 20}},
         "4 8 40, 19 3 500000, 4 7 35, 16 2 714286"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteBuffer image;
        image.Allocate(400);
        for (std::size_t k = 0; k < c.cords.size(); ++k) {
            const int32_t at = 188 + 4 * static_cast<int32_t>(k);
            image.Data()[at] = static_cast<uint8_t>(c.cords[k].source);
            image.Data()[at + 1] = static_cast<uint8_t>(c.cords[k].destination);
            image.Data()[at + 2] = static_cast<uint8_t>(c.cords[k].amount);
        }
        CVantrelStruct zone;
        MapEmuE4Cords(zone, image, 0);
        std::ostringstream got;
        for (int m = 0; m < zone.UsedModulations(); ++m) {
            const CMod& mod = zone.modulations[static_cast<std::size_t>(m)];
            got << (m > 0 ? ", " : "") << mod.destination << ' ' << mod.source << ' ' << mod.amount;
        }
        EXPECT_EQ(got.str(), c.want);
    }
}

// Whatever a voice's cords, a routing onto an LFO's depth or a share of it
// comes with the LFO routing it binds to, so the writer never makes an LFO
// of its own for it, one the voice never had: the first LFO's depth binds
// to the zone's last LFO routing, which must then be the first LFO's on the
// pitch, and the second LFO's to that LFO's first routing, likewise.
TEST(EmuE4Conversion, RoutingsOntoAnLfosDepthComeWithTheirLfo)
{
    // Sources: none, the key, velocity, release velocity, the bend, the
    // wheel, pressure, a code without a source, the amplitude, filter and
    // auxiliary envelopes, the two LFOs.
    const int sources[] = {0, 8, 10, 13, 16, 17, 18, 14, 72, 80, 88, 96, 97, 104, 105};
    // Destinations: none, the two pitches, cutoff, volume, LFO 1's rate.
    const int destinations[] = {0, 47, 48, 56, 64, 96};
    std::mt19937 random(109);
    const auto pick = [&](const auto& from) { return from[random() % std::size(from)]; };
    int depthRoutings = 0;
    for (int voice = 0; voice < 4000; ++voice) {
        ByteBuffer image;
        image.Allocate(400);
        for (int32_t c = 0; c < 24; ++c) {
            const int32_t at = 188 + 4 * c;
            image.Data()[at] = static_cast<uint8_t>(pick(sources));
            // A third of the cords onto another cord's amount, most of them
            // onto the first four, which are LFO cords more often.
            const bool ontoCord = random() % 3 == 0;
            image.Data()[at + 1] =
                static_cast<uint8_t>(ontoCord ? 168 + (random() % 4 == 0 ? random() % 24 : random() % 4) : pick(destinations));
            image.Data()[at + 2] = static_cast<uint8_t>(random() % 5 == 0 ? 0 : random() % 256);
            if (c < 4 && random() % 2 == 0) {
                image.Data()[at] = static_cast<uint8_t>(random() % 2 == 0 ? 96 : 104);
                image.Data()[at + 1] = 48;
            }
        }
        CVantrelStruct zone;
        MapEmuE4Cords(zone, image, 0);
        int lastLfo = -1, firstSecond = -1;
        bool firstDepth = false, secondDepth = false;
        for (int m = 0; m < zone.UsedModulations(); ++m) {
            const CMod& mod = zone.modulations[static_cast<std::size_t>(m)];
            if (mod.source == 7 || mod.source == 8)
                lastLfo = m;
            if (mod.source == 8 && firstSecond < 0)
                firstSecond = m;
            firstDepth |= mod.destination == 15 || mod.destination == 16;
            secondDepth |= mod.destination == 18 || mod.destination == 19;
        }
        SCOPED_TRACE("voice " + std::to_string(voice));
        if (firstDepth) {
            ASSERT_GE(lastLfo, 0);
            EXPECT_EQ(zone.modulations[static_cast<std::size_t>(lastLfo)].source, 7);
            EXPECT_EQ(zone.modulations[static_cast<std::size_t>(lastLfo)].destination, 4);
        }
        if (secondDepth) {
            ASSERT_GE(firstSecond, 0);
            EXPECT_EQ(zone.modulations[static_cast<std::size_t>(firstSecond)].destination, 4);
        }
        depthRoutings += firstDepth + secondDepth;
    }
    // The draw reaches both LFOs' depths often.
    EXPECT_GT(depthRoutings, 400);
}

TEST(EmuE4Conversion, HostileBanksConvertWithinTheirBytes)
{
    const ScratchFolder folder;
    // Preset 0 starts a chain of 1500 presets, each linking the next and
    // playing one zone; preset 1500 claims 255 voices, preset 1501 a voice
    // of 255 zones, preset 1502 zones of samples -1 and 32767.
    RunPython(E4Prelude + "folder = '" + folder.Os() + "/'\n" + R"(
count = 1500
chunks = [e4_preset(i, 'P%d' % i, [e4_voice([], link=i + 1), e4_voice([e4_zone(0)])]) for i in range(count)]
many = bytearray(e4_preset(count, 'Many', [e4_voice([e4_zone(0)])]))
many[29] = 255
wide = bytearray(e4_preset(count + 1, 'Wide', [e4_voice([e4_zone(0)])]))
wide[92 + 2] = 255
odd = e4_preset(count + 2, 'Odd', [e4_voice([e4_zone(-1), e4_zone(32767), e4_zone(0)])])
chunks += [bytes(many), bytes(wide), odd, e4_sample(0, 'W', [1, 2, 3])]
bank, entries = e4_bank(chunks)
open(folder + 'bank.efe', 'wb').write(bytes(512) + bank)
)");
    const ByteBuffer image = BufferOf(ReadBytes(folder.Os("bank.efe")));
    FileTable table;
    ASSERT_EQ(ExtractEmuE4Samples(image, folder.Path(), table, 198), 2);
    const auto zonesOf = [&](int32_t number) {
        E4Recorder recorder;
        const int32_t at = FindE4TocEntry(image, number, "E4P1");
        EXPECT_GT(at, 0) << number;
        TranslateEmuE4Preset(image, table, recorder, at, 271);
        return std::count(recorder.text.begin(), recorder.text.end(), '\n');
    };
    // The chain's 1500 zones and the one of preset 1500, which its last
    // preset links.
    EXPECT_EQ(zonesOf(0), 1501);
    // Voices a preset claims beyond its chunk are read from the bytes after
    // it, never past the bank: the walk ends at the first that would be.
    EXPECT_EQ(zonesOf(1500), 1);
    EXPECT_EQ(zonesOf(1501), 0);
    EXPECT_EQ(zonesOf(1502), 1);
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("EMU: voice runs past the bank"), std::string::npos);
}

} // namespace

namespace {

// Every patch inflated and its zones (keys, high velocity, root key and
// sample) compared with the model of its preset; xmllint's verdict.
const char* const E4PatchOracle = R"(
import subprocess, zlib, os
import xml.etree.ElementTree as ET
names = {'Multi': 0, 'Top': 1, 'Linked': 2, 'Silent': 3, 'Eight': 4}
for line in open(folder + 'patches.txt'):
    path = line.rstrip('\n')
    number = names[os.path.splitext(os.path.basename(path))[0]]
    text = zlib.decompress(open(path, 'rb').read()[170:])
    open(path + '.xml', 'wb').write(text)
    zones = []
    for zone in ET.fromstring(text).iter('V2_Zone'):
        v = {e.get('name'): e.get('value') for e in zone.find('Parameters')}
        file = zone.find("Sample/V[@name='file_ex2']").get('value')
        sample = [n for n in 'ABC' if n + '.wav' in file]
        zones.append('%s %s %s %s %s' % (v['lowKey'], v['highKey'], v['highVelocity'], sample[0] if sample else file, v['rootKey']))
    want = []
    for m in model(number):
        f = m.split()
        want.append('%s %s %s %s %s' % (f[0], f[1], f[3], f[4], f[5]))
    if sorted(zones) != sorted(want):
        print('zones differ', path, sorted(zones), sorted(want))
    lint = subprocess.run(['xmllint', '--noout', path + '.xml'], capture_output=True, text=True)
    if lint.returncode != 0:
        print('lint', path, lint.stderr)
print('ok')
)";

class EmuE4Library : public ConverterLibraryTest {
protected:

    ScratchFolder scratch;
};

TEST_F(EmuE4Library, BankFilesAndImageObjectsBecomeInstrumentsOfTheirPresetsZones)
{
    const std::string out = RunPython(E4Prelude + "folder = '" + scratch.Os() + "/'\n" + E4Bank + R"(
open(folder + 'bank.e4b', 'wb').write(bank)
open(folder + 'bank.eos', 'wb').write(b'Bankname' + bytes(504) + bank)
bare = e4_bank(order, with_toc=False)[0]
open(folder + 'bare.e4b', 'wb').write(bare)
d = disk([('Bank', bank, b'E4B0'), ('Bare', bare, b'E4B0')], exponent=0, fragmented=(1,), path=folder + 'disk.img')
print('D', d['banks'][0]['sector'], d['banks'][1]['sector'], offsets[1], offsets[4])
)");
    const std::string last = out.substr(out.rfind("D "));
    std::istringstream fields(last.substr(2));
    int32_t sector = 0, bareSector = 0, top = 0, eight = 0;
    fields >> sector >> bareSector >> top >> eight;
    std::string patches;
    std::vector<std::string> paths;
    const auto keep = [&] {
        for (const std::string& path : paths)
            patches += path + "\n";
    };
    ASSERT_EQ(Convert(scratch.Os("bank.e4b"), 222, "bank.e4b", scratch.Os("e4b"), paths), 2);
    EXPECT_EQ(paths.size(), 4u);
    keep();
    ASSERT_EQ(Convert(scratch.Os("bank.eos"), 210, "bank.eos", scratch.Os("eos"), paths), 2);
    EXPECT_EQ(paths.size(), 4u);
    keep();
    // A bank file without a table of contents gains one.
    ASSERT_EQ(Convert(scratch.Os("bare.e4b"), 222, "bare.e4b", scratch.Os("bare"), paths), 2);
    EXPECT_EQ(paths.size(), 4u);
    keep();
    // One preset of a bank file by its offset, as its listing gives it.
    ASSERT_EQ(Convert(scratch.Os("bank.e4b"), 222, "Top", scratch.Os("top"), paths, 0, top), 2);
    ASSERT_EQ(paths.size(), 1u);
    keep();
    for (const auto& [file, type] : {std::pair{"bank.e4b", 222}, std::pair{"bank.eos", 210}}) {
        SCOPED_TRACE(file);
        CSamplerObject request;
        request.SetPathAndName(u"bank", U(scratch.Os(file)));
        request.FileType = type;
        SamplerObjectList items;
        EnumerateSource(items, request, false, false);
        int32_t listed = -1;
        for (const auto& item : items)
            if (N(item->DisplayName) == "Top")
                listed = item->LocatorL;
        ASSERT_EQ(Convert(scratch.Os(file), type, "Top", scratch.Os(std::string("listed") + file), paths, 0, listed), 2);
        ASSERT_EQ(paths.size(), 1u);
        keep();
        // An offset that names no preset converts nothing and says so.
        EXPECT_NE(Convert(scratch.Os(file), type, "Top", scratch.Os(std::string("none") + file), paths, 0, listed + 2), 2);
        EXPECT_TRUE(paths.empty());
    }
    const std::string image = "{" + scratch.Os("disk.img") + "}";
    for (const int32_t s : {sector, bareSector}) {
        SCOPED_TRACE(s);
        const std::string bankName = "E4Temp" + std::to_string(s);
        const std::string copy = HostFolder() + "/VConvert Temp/" + bankName + ".eos";
        std::filesystem::remove(copy);
        ASSERT_EQ(Convert(image, 44, bankName, scratch.Os("disk" + std::to_string(s)), paths, 0, s), 2);
        EXPECT_EQ(paths.size(), 4u);
        keep();
        // The bank as read from the medium is kept in the temporary folder.
        if (s == sector) {
            EXPECT_EQ(ReadBytes(copy).substr(std::min<std::size_t>(512, ReadBytes(copy).size())), ReadBytes(scratch.Os("bank.e4b")));
        }
    }
    // One preset of the image, its links taken in, plays what it plays in
    // the whole bank; so does one of eight voices.
    for (const auto& [name, offset] : {std::pair{"Top", top}, std::pair{"Eight", eight}}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Convert(image, 45, name, scratch.Os(std::string("one") + name), paths, sector, offset), 2);
        ASSERT_EQ(paths.size(), 1u);
        keep();
    }
    WriteBytes(scratch.Os("patches.txt"), patches);
    const std::string verdict = RunPython(E4Prelude + "folder = '" + scratch.Os() + "/'\n" + E4Bank + E4PatchOracle);
    EXPECT_TRUE(verdict.ends_with("ok\n")) << verdict;
    EXPECT_EQ(verdict.find("zones differ"), std::string::npos) << verdict;
    EXPECT_EQ(verdict.find("lint "), std::string::npos) << verdict;
}

// A bank without a table of contents on every second block of an image of
// either kind: a large sample first puts every preset and the samples they
// use past the bank's first block. Prints each image's kind and bank sector,
// then the sample listing of each preset by its offset.
const char* const FragmentedBareBank = R"(
bare, found = e4_bank([e4_sample(5, 'Pad', [7] * 40000)] + order, with_toc=False)
open(folder + 'bare.e4b', 'wb').write(bare)
for magic in ('EMU3', 'EMX2'):
    d = disk([('Bare', bare, b'E4B0')], exponent=0, magic=magic.encode(), fragmented=(0,), path=folder + magic + '.img')
    assert len(d['banks'][0]['blocks']) >= 3
    sector = d['banks'][0]['sector']
    print('D', magic, sector)
    for cid, size, off, index, nm in found:
        if cid != b'E4P1':
            continue
        print('P', nm.rstrip(b'\0').decode(), off)
        seen = []
        for v in voice_list(presets[index]):
            for z in range(v[2]):
                s = struct.unpack('>h', v[284 + 22 * z + 8:284 + 22 * z + 10])[0]
                if s in seen:
                    continue
                seen.append(s)
                for c2, size2, off2, index2, nm2 in found:
                    if c2 == b'E3S1' and index2 == s:
                        print('%s|42|%d|0|%d|%d|0|0' % (nm2.rstrip(b'\0').decode(), sector, off2, size2 + 2))
)";

TEST_F(EmuE4Library, AFragmentedBankWithoutATableListsAndConvertsAsItsFileDoes)
{
    const std::string out = RunPython(E4Prelude + "folder = '" + scratch.Os() + "/'\n" + E4Bank + FragmentedBareBank);
    std::string patches;
    std::vector<std::string> paths;
    const auto keep = [&] {
        for (const std::string& path : paths)
            patches += path + "\n";
    };
    ASSERT_EQ(Convert(scratch.Os("bare.e4b"), 222, "bare.e4b", scratch.Os("file"), paths), 2);
    EXPECT_EQ(paths.size(), 4u);
    keep();
    std::istringstream lines(out.substr(out.find("D ")));
    std::string magic, image;
    int32_t sector = 0;
    std::string presetName;
    int32_t presetOffset = 0;
    std::vector<std::string> wanted;
    // Each preset's sample listing, then the preset alone, converted from
    // the image.
    const auto check = [&] {
        const std::string name = std::exchange(presetName, {});
        const std::vector<std::string> want = std::exchange(wanted, {});
        if (name.empty())
            return;
        SCOPED_TRACE(image + " " + name);
        CSamplerObject request;
        request.SetPathAndName(u"request", U(image));
        request.FileType = 45;
        request.LocatorP = sector;
        request.LocatorL = presetOffset;
        SamplerObjectList items;
        EnumerateSource(items, request, false, false);
        std::vector<std::string> listed;
        for (const auto& item : items)
            listed.push_back(N(item->DisplayName) + "|" + std::to_string(item->FileType) + "|" + std::to_string(item->LocatorP) +
                             "|" + std::to_string(item->LocatorV) + "|" + std::to_string(item->LocatorL) + "|" +
                             std::to_string(item->LocatorS) + "|" + std::to_string(item->FlagH) + "|" +
                             std::to_string(item->IsFolder));
        EXPECT_EQ(listed, want);
        if (name != "Silent") {
            ASSERT_EQ(Convert(image, 45, name, scratch.Os("one" + name + magic), paths, sector, presetOffset), 2);
            EXPECT_EQ(paths.size(), 1u);
            keep();
        }
    };
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "D") {
            check();
            fields >> magic >> sector;
            image = "{" + scratch.Os(magic + ".img") + "}";
            const std::string bankName = "E4Bare" + magic;
            ASSERT_EQ(Convert(image, 44, bankName, scratch.Os("whole" + magic), paths, 0, sector), 2);
            EXPECT_EQ(paths.size(), 4u);
            keep();
        } else if (tag == "P") {
            check();
            fields >> presetName >> presetOffset;
        } else {
            wanted.push_back(line);
        }
    }
    check();
    WriteBytes(scratch.Os("patches.txt"), patches);
    const std::string verdict = RunPython(E4Prelude + "folder = '" + scratch.Os() + "/'\n" + E4Bank + E4PatchOracle);
    EXPECT_TRUE(verdict.ends_with("ok\n")) << verdict;
    EXPECT_EQ(verdict.find("zones differ"), std::string::npos) << verdict;
    EXPECT_EQ(verdict.find("lint "), std::string::npos) << verdict;
}

} // namespace

namespace {

TEST(EmuE4Driver, ACancelAtAnyProgressPointEndsWithOne)
{
    const ScratchFolder folder;
    RunPython(E4Prelude + "folder = '" + folder.Os() + "/'\n" + E4Bank + "open(folder + 'bank.e4b', 'wb').write(bank)\n");
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    // Reading, extracting, the five presets' parsing reports, writing and
    // the last one.
    for (int cancelAt = 0; cancelAt <= 9; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        dialogs.asked = 0;
        CSamplerObject request;
        request.SetPathAndName(u"Bank", folder.Path("bank.e4b"));
        request.FileType = 222;
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        ProgressSeen seen;
        seen.cancelAt = cancelAt;
        ProgressSink sink{1, entries, SeeProgressAndCancel, &seen, 256};
        ConversionOptions options{};
        int32_t targetKind = 271;
        SamplerObjectList written;
        TranslationCall call;
        call.request = &request;
        call.sourcePath = folder.Path("bank.e4b");
        call.fileType = 222;
        call.position = &request.LocatorL;
        call.programFolder = folder.Path("p" + std::to_string(cancelAt));
        call.targetKind = &targetKind;
        call.options = &options;
        call.sink = &sink;
        call.written = &written;
        const int result = ConvertEmuE4Bank(call);
        FreeProgressEntries(entries, 1);
        EXPECT_EQ(seen.calls, cancelAt == 0 ? 9 : cancelAt);
        EXPECT_EQ(result, cancelAt == 0 ? 2 : 1);
        EXPECT_EQ(dialogs.asked, cancelAt == 0 ? 0 : 1);
    }
    SetConverterDialogs(nullptr);
}

TEST(EmuE4Driver, ABankNamedLikeAMediumsBankDropsItsPrefixOutsideE4bFiles)
{
    const ScratchFolder folder;
    RunPython(E4Prelude + "folder = '" + folder.Os() + "/'\n" + E4Bank +
              "open(folder + 'bank.e4b', 'wb').write(bank)\nopen(folder + 'bank.eos', 'wb').write(bytes(512) + bank)\n");
    struct Case {
        const char* file;
        FileType type;
        const char* display;
        const char* folder;
    };
    const Case cases[] = {{"bank.eos", 210, "B.001 Piano", "Piano"},
                          {"bank.eos", 210, "b.002 Organ", "Organ"},
                          {"bank.e4b", 222, "B.001 Piano", "B.001 Piano"},
                          {"bank.eos", 210, "Plain", "Plain"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        CSamplerObject request;
        request.SetPathAndName(U(c.display), folder.Path(c.file));
        request.FileType = c.type;
        ConversionOptions options{};
        options.words[2] = 1;
        int32_t targetKind = 271;
        SamplerObjectList written;
        TranslationCall call;
        call.request = &request;
        call.sourcePath = folder.Path(c.file);
        call.fileType = c.type;
        call.position = &request.LocatorL;
        call.programFolder = folder.Path(std::string("p") + c.display);
        call.targetKind = &targetKind;
        call.options = &options;
        call.written = &written;
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        ProgressSeen seen;
        ProgressSink sink{1, entries, SeeProgressAndCancel, &seen, 256};
        call.sink = &sink;
        const int result = ConvertEmuE4Bank(call);
        FreeProgressEntries(entries, 1);
        ASSERT_EQ(result, 2);
        ASSERT_FALSE(written.empty());
        EXPECT_NE(N(written[0]->SourcePath).find(std::string("\\") + c.folder + "\\"), std::string::npos)
            << N(written[0]->SourcePath);
    }
}

TEST(EmuE4Driver, ATableEntryNamingNoPresetChunkIsPassedOverWithALogLine)
{
    const ScratchFolder folder;
    // Preset 3's entry points at sample 0's chunk.
    RunPython(E4Prelude + "folder = '" + folder.Os() + "/'\n" + E4Bank + R"(
data = bytearray(bank)
at = [i for i, x in enumerate(entries) if x[0] == b'E4P1' and x[3] == 3][0]
struct.pack_into('>I', data, 20 + 32 * at + 8, [x[2] for x in entries if x[0] == b'E3S1'][0])
open(folder + 'odd.e4b', 'wb').write(bytes(data))
)");
    CSamplerObject request;
    request.SetPathAndName(u"odd", folder.Path("odd.e4b"));
    request.FileType = 222;
    ConversionOptions options{};
    int32_t targetKind = 271;
    SamplerObjectList written;
    TranslationCall call;
    call.request = &request;
    call.sourcePath = folder.Path("odd.e4b");
    call.fileType = 222;
    call.position = &request.LocatorL;
    call.programFolder = folder.Path("p");
    call.targetKind = &targetKind;
    call.options = &options;
    call.written = &written;
    ProgressEntry* entries = CreateProgressEntries(1, 256);
    ProgressSeen seen;
    ProgressSink sink{1, entries, SeeProgressAndCancel, &seen, 256};
    call.sink = &sink;
    const int result = ConvertEmuE4Bank(call);
    FreeProgressEntries(entries, 1);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(std::count_if(written.begin(), written.end(), [](const auto& item) { return item->FileType == 271; }), 4);
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("names no preset chunk"), std::string::npos);
}

} // namespace
