/*
 * Checks how one zone of an Akai program is turned into a zone structure, for S1000 and S3000
 * volume images and for S5000 chunk files. A builder makes a small program in memory whose
 * defaults map cleanly, a case changes a few bytes of it, MapAkaiZone runs on the result, and the
 * case's check reads the fields of the zone. The classic builder places bytes at fixed offsets,
 * while the S5000 one assembles chunks and finds the keygroup by its id. Tables of cases drive
 * most tests, each case starting from a fresh builder so that no edit reaches the next.
 * Modulations are looked up by source and destination number, and where their order matters, by
 * their position at the end of the list.
 */
#include "converter/samples/AkaiNames.h"
#include "converter/hardware/akai/AkaiMapping.h"

#include "tests/converter/ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace akai;

// Block numbers times the block size of 8192: block 2 gives 16384 for the program and block 3
// gives 24576 for the sample header. The constructor writes the same 2 and 3 into the directory,
// so the constants and those bytes must change together.
constexpr int32_t Program = 16384;
constexpr int32_t Header = 24576;

// A volume image of one S1000 or S3000 program (entry 0, block 2) with one
// keygroup, and sample headers in block 3; further entries as named.
struct ClassicImage {
    // The whole image, four blocks long. Cases edit it through Set and Set16 with absolute
    // offsets, so every edit has to add Program, Header, Keygroup() or Zone() itself.
    ByteBuffer bytes;
    int device;
    // Length of a program header and equally of one keygroup: 192 bytes on the S3000 and 150 on
    // the others. Every keygroup and zone offset follows from it, so the device must be settled
    // before any is computed; the initializer uses the constructor's argument for that.
    int32_t stride;

    // Leaves the image as a plain program that maps without error, so a case states just what
    // differs. Bytes not written here are relied on to be zero: the case of mute group 0, for one,
    // never sets byte 160 of the keygroup.
    explicit ClassicImage(int deviceCode, const std::vector<std::u16string>& samples = {u"WAVE"})
        : device(deviceCode), stride(deviceCode == S3000Device ? 192 : 150)
    {
        // One block past the start of the sample header, which makes 32768 bytes. The program and
        // its keygroups therefore have block 2 to themselves, and edits to them cannot run into
        // the header unless they go 8192 bytes past Program.
        bytes.Allocate(Header + 8192);
        bytes.Data()[16] = static_cast<uint8_t>(device);
        bytes.Data()[20] = 2;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Directory entries are 24 bytes long and entry 0 is the program, so sample i lies in
            // entry i + 1: the first at byte 24, the second at 48. The ordinals the mapping
            // reports count samples alone and so equal i.
            const int32_t entry = 24 * int32_t(i + 1);
            StringToAkaiName(bytes, entry, samples[i]);
            // The type byte of a sample entry, which differs between the device families: the
            // S3000 value is the other with its high bit set.
            bytes.Data()[entry + 16] = device == S3000Device ? 0xF3 : 0x73;
            // Every sample entry points at the same block, so all names share one header and an
            // edit at Header changes it for each of them. Tests that need to tell samples apart
            // can do so by ordinal, not by header content.
            bytes.Data()[entry + 20] = 3;
        }
        bytes.Data()[Program + 42] = 1;
        bytes.Data()[Keygroup()] = 2;
        // Bytes 3 and 4 of a keygroup are its lowest and highest key. With byte 3 left at zero the
        // keygroup spans 0 to 127, and zone byte 13 below does the same for velocity.
        Set(Keygroup() + 4, 127);
        // A cutoff of 99 means the filter is off, whatever the zone adds to it. Cases about filter
        // routings therefore have to lower this byte first, mostly to 50, or they test the
        // unfiltered path.
        Set(Keygroup() + 7, 99);
        Set(Zone(0) + 13, 127);
        // Root key of the sample. The constant pitch case raises it to 72 and expects a coarse
        // tune of -12, which is 60 - 72; with the default of 60 that difference would be zero and
        // show nothing.
        Set(Header + 2, 60);
    }
    // The program header takes up the first stride, hence k + 1. Keygroup 0 starts at 16384 + 150
    // = 16534 for an S1000 and at 16384 + 192 = 16576 for an S3000.
    int32_t Keygroup(int k = 0) const { return Program + stride * (k + 1); }
    // Zones are taken from the first keygroup, 24 bytes apart from byte 34 on. For an S1000, zone
    // 0 is at 16534 + 34 = 16568 and zone 1 at 16592. Bytes 12 and 13 of a zone bound its
    // velocities.
    int32_t Zone(int z) const { return Keygroup() + 34 + 24 * z; }
    // The cast keeps the low byte, so a negative value is stored in two's complement: -10 becomes
    // 246. The same call can also write unsigned values above 127, as the loudness case with 200
    // does.
    void Set(int32_t at, int value) { bytes.Data()[at] = static_cast<uint8_t>(value); }
    // Little-endian, for two-byte fields such as the zone's tune. That field counts 256ths of a
    // semitone: -640 / 256 is -2.5, which the case expects as a coarse tune of -2 and a fine tune
    // of -50 cents.
    void Set16(int32_t at, int value) { bytes.PutInt16LE(at, static_cast<int16_t>(value)); }
};

// Maps zone 0 of the first keygroup and hands the zone to the caller. The file table holds one
// row, by default a sample named WAVE without a path, so what the zone knows of its sample then
// comes from the image's header; a row with a path lets the mapping use the file too.
std::unique_ptr<CVantrelStruct> MapClassic(const ClassicImage& image, const FileTable& table = {{u"", u"WAVE"}})
{
    auto zone = std::make_unique<CVantrelStruct>();
    const AkaiZonePlace place{Program, image.Keygroup(), 0, image.device, Header, 0};
    // A result of 2 is success. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value; after a failure the zone is still returned and the case's checks still run
    // on it.
    EXPECT_EQ(MapAkaiZone(*zone, image.bytes, place, table), 2);
    return zone;
}

// A mono 16-bit WAV file of the frames, whose smpl chunk holds one forward
// loop over loopStart .. loopEnd.
std::string LoopedWave(int32_t frames, int32_t loopStart, int32_t loopEnd)
{
    ByteBuffer b;
    // The RIFF header (12), the fmt chunk (8 + 16), the smpl chunk (8 + 60), the data chunk's
    // header (8) and two bytes per frame. For 1000 frames that is 2112 bytes. The fixed offsets
    // below depend on exactly these sizes.
    b.Allocate(12 + 24 + 68 + 8 + 2 * frames);
    b.PutTextAtOffset("RIFF", 0);
    // The RIFF size leaves out its own eight-byte header, so the 2112-byte file stores 2104 here.
    b.PutInt32LE(4, b.Size() - 8);
    b.PutTextAtOffset("WAVE", 8);
    b.PutTextAtOffset("fmt ", 12);
    b.PutInt32LE(16, 16);
    b.PutInt16LE(20, 1);
    b.PutInt16LE(22, 1);
    b.PutInt32LE(24, 44100);
    b.PutInt32LE(28, 88200);
    b.PutInt16LE(32, 2);
    b.PutInt16LE(34, 16);
    b.PutTextAtOffset("smpl", 36);
    // 36 bytes of fixed fields and one loop record of 24. The chunk's data starts at byte 44, so
    // the unity note at its offset 12 falls on byte 56, the loop count at offset 28 on 72, and the
    // record at 80, with its start and end at 88 and 92. The record's type at 84 stays zero, which
    // stands for a forward loop.
    b.PutInt32LE(40, 60);
    b.PutInt32LE(56, 60); // unity note
    b.PutInt32LE(72, 1);  // one loop
    b.PutInt32LE(88, loopStart);
    b.PutInt32LE(92, loopEnd);
    b.PutTextAtOffset("data", 104);
    b.PutInt32LE(108, 2 * frames);
    return BytesOf(b);
}

// Gives the first routing that matches, or null if there is none, so tests use it both to find a
// routing and to prove its absence. The pointer leads into the zone itself and is valid just as
// long as the zone is. It does not show whether a second routing of the same pair follows; tests
// of merging check UsedModulations as well.
const CMod* FindMod(const CVantrelStruct& zone, int source, int destination)
{
    // Only the entries in use are looked at, since what lies beyond them in the array is not a
    // routing of the zone.
    for (int i = 0; i < zone.UsedModulations(); ++i)
        if (zone.modulations[i].source == source && zone.modulations[i].destination == destination)
            return &zone.modulations[i];
    return nullptr;
}

// Whether the zone gives the writer cause to write an LFO: a routing from
// one, or onto the depth (or a share of it) of the zone's last, for which
// the writer makes a pitch LFO where the zone has none.
bool AsksForAnLfo(const CVantrelStruct& zone)
{
    for (int i = 0; i < zone.UsedModulations(); ++i) {
        const CMod& m = zone.modulations[i];
        // Sources 7 and 8 are the two LFOs; destinations 15 and 16 are the depth and the share of
        // it. A routing onto an LFO's rate does not count here unless it also comes from an LFO.
        if (m.source == 7 || m.source == 8 || m.destination == 15 || m.destination == 16)
            return true;
    }
    return false;
}

// Level cases: a zone offset is not simply added in decibels. With no offset the top loudness
// gives 8, while an offset of 10 gives 10 and one of 50 stops at 12. Key cases: byte 21 of the
// program adds an octave and byte 75 takes away semitones, so a low key of 36 becomes 36 + 12 - 5
// = 43, and a high key of 125 would become 132 and stops at 127.
TEST(AkaiMapping, ClassicProgramFieldsAsTheDeviceStoresThem)
{
    ScratchFolder scratch;
    // Written before the table is built, because the looping case takes the file's path into its
    // row, and the scratch folder has to last until the loop over the cases is done.
    scratch.Write("looped.wav", LoopedWave(1000, 100, 500));
    const std::u16string looped = scratch.Path("looped.wav");
    using Edit = std::function<void(ClassicImage&)>;
    using Check = std::function<void(const CVantrelStruct&)>;
    struct Case {
        const char* what;
        int device;
        Edit edit;
        Check check;
        // Has to stay the last member: it lets the other cases end after their check and fall back
        // to an empty path, which means a sample without a file.
        std::u16string samplePath = u"";
    } cases[] = {
        {"octave and transpose move the keys", S1000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 3, 36); i.Set(i.Keygroup() + 4, 96); i.Set(Program + 21, 1); i.Set(Program + 75, 5); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.lowKey, 43); EXPECT_EQ(z.sample.highKey, 103); EXPECT_EQ(z.sample.coarseTune, 12); }},
        {"a high key past 127 is clamped", S1000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 3, 36); i.Set(i.Keygroup() + 4, 125); i.Set(Program + 21, 1); i.Set(Program + 75, 5); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.highKey, 127); }},
        {"S3000 transpose also raises the tune", S3000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 3, 40); i.Set(Program + 75, 5); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.lowKey, 35); EXPECT_EQ(z.sample.coarseTune, 5); EXPECT_EQ(z.sample.fineTune, 0); }},
        {"S1000 transpose keeps the tune", S1000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 3, 40); i.Set(Program + 75, 5); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.lowKey, 35); EXPECT_EQ(z.sample.coarseTune, 0); }},
        {"zone -10 at loudness 80", S1000Device,
         [](ClassicImage& i) { i.Set(i.Zone(0) + 16, -10); i.Set(Program + 25, 80); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.zoneVolume, -13); }},
        {"zone +10 at loudness 99", S1000Device,
         [](ClassicImage& i) { i.Set(i.Zone(0) + 16, 10); i.Set(Program + 25, 99); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.zoneVolume, 10); }},
        {"zone +50 at loudness 99 is clamped", S1000Device,
         [](ClassicImage& i) { i.Set(i.Zone(0) + 16, 50); i.Set(Program + 25, 99); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.zoneVolume, 12); }},
        {"loudness 52 is the table's dip", S1000Device, [](ClassicImage& i) { i.Set(Program + 25, 52); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.zoneVolume, -23); }},
        {"loudness 53", S1000Device, [](ClassicImage& i) { i.Set(Program + 25, 53); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.zoneVolume, -22); }},
        {"loudness past the table counts as 99", S1000Device, [](ClassicImage& i) { i.Set(Program + 25, 200); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.zoneVolume, 8); }},
        {"a tune of -250 cents", S1000Device, [](ClassicImage& i) { i.Set16(i.Zone(0) + 14, -640); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.coarseTune, -2); EXPECT_EQ(z.sample.fineTune, -50); }},
        {"constant pitch 1 plays the root everywhere", S1000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 132, 1); i.Set(Header + 2, 72); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.keyTracking, 0); EXPECT_EQ(z.sample.rootKey, 72); EXPECT_EQ(z.sample.coarseTune, -12); }},
        {"constant pitch 2 only stops key tracking", S1000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 132, 2); i.Set(Header + 2, 72); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.keyTracking, 0); EXPECT_EQ(z.sample.coarseTune, 0); }},
        {"filter 99 is off whatever the zone offset", S1000Device, [](ClassicImage& i) { i.Set(i.Zone(0) + 17, -20); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.filterOn, 0); }},
        {"filter 98 and offset +5 opens fully", S1000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 7, 98); i.Set(i.Zone(0) + 17, 5); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.filterOn, 1); EXPECT_EQ(z.filterCutoff, 20000); EXPECT_EQ(z.filterPoles, 1); }},
        {"S3000 resonance 15 and sustain 99", S3000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 7, 50); i.Set(i.Keygroup() + 149, 15); i.Set(i.Keygroup() + 14, 99); i.Set(i.Keygroup() + 22, 99); },
         [](const CVantrelStruct& z) {
             // Each field has its own scale. Resonance 15 is its top and gives 126, a sustain of
             // 99 gives 127, yet an LFO depth of 99 gives 125 in a later case. One factor for all
             // of them would break some of these.
             EXPECT_EQ(z.filterResonance, 126);
             EXPECT_EQ(z.ampSustain, 127);
             EXPECT_EQ(z.filterEnvUseShape, 1);
             // From silence; the sustain byte ends the third stage.
             EXPECT_EQ(z.envelopes[CVantrelStruct::FilterEnvelope].levels[0], 0);
             // The level comes from byte 22 of the keygroup, set to 99 above, while byte 14 is the
             // amplifier's sustain checked before. Both being 99 and both giving 127 shows that
             // they share a scale, not that they share a byte.
             EXPECT_EQ(z.envelopes[CVantrelStruct::FilterEnvelope].levels[3], 127);
             EXPECT_EQ(z.filterEnvOn, 1);
         }},
        // A routing onto the filter envelope's attack, decay or release
        // scales the stage whose time is that byte's (20, 21, 23); the
        // second stage's time (byte 157) is none of them.
        {"S3000 filter stages", S3000Device, [](ClassicImage& i) { i.Set(i.Keygroup() + 7, 50); },
         [](const CVantrelStruct& z) {
             // Only the first five entries are compared. Attack, decay and release have to be
             // found at positions 0, 2 and 3, and the positions between and after must be marked
             // as no stage, or a routing would scale the wrong time.
             const CEnv& shape = z.envelopes[CVantrelStruct::FilterEnvelope];
             EXPECT_EQ(std::vector<int>(shape.stages.begin(), shape.stages.begin() + 5),
                       (std::vector<int>{CEnv::AttackStage, CEnv::NoStage, CEnv::DecayStage, CEnv::ReleaseStage,
                                         CEnv::NoStage}));
         }},
        {"S3000 mute group -1 is none", S3000Device, [](ClassicImage& i) { i.Set(i.Keygroup() + 160, -1); i.Set(Program + 17, 16); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.voiceGroup, -1); EXPECT_EQ(z.maxVoices, 16); }},
        {"S3000 mute group 0 is one voice", S3000Device, [](ClassicImage& i) { i.Set(Program + 17, 16); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.voiceGroup, 0); EXPECT_EQ(z.maxVoices, 1); }},
        {"playback 4 plays to the end", S1000Device, [](ClassicImage& i) { i.Set(i.Zone(0) + 19, 4); i.Set(Header + 48, 1); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.loopOn, 0); EXPECT_EQ(z.sample.loopMode, 1); EXPECT_EQ(z.oneShot, 1); EXPECT_EQ(z.sample.loopCount, 0); }},
        {"a zero hold value never loops", S1000Device, [](ClassicImage& i) { i.Set(i.Zone(0) + 19, 1); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.loopOn, 0); EXPECT_EQ(z.sample.loopMode, 0); }},
        {"playback 1 loops", S1000Device, [](ClassicImage& i) { i.Set(i.Zone(0) + 19, 1); i.Set(Header + 49, 1); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.loopOn, 1); EXPECT_EQ(z.sample.loopMode, 2); EXPECT_EQ(z.sample.loopCount, 1); }},
        {"a looping zone plays the loop of its sample file", S1000Device,
         [](ClassicImage& i) { i.Set(i.Zone(0) + 19, 1); i.Set(Header + 49, 1); },
         [](const CVantrelStruct& z) {
             EXPECT_EQ(z.sample.loopCount, 1);
             // The image only says that the zone loops; it holds no loop bounds that match these.
             // 100 and 500 are the numbers given to LoopedWave, so they prove that the bounds were
             // taken from the smpl chunk.
             EXPECT_EQ(z.sample.loopStart, 100);
             EXPECT_EQ(z.sample.loopEnd, 500);
         },
         looped},
        {"playback 0 follows the sample's loops", S1000Device,
         [](ClassicImage& i) { i.Set(Header + 48, 1); i.Set(Header + 16, 1); i.Set(Header + 19, 0); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.loopOn, 1); EXPECT_EQ(z.sample.loopMode, 2); EXPECT_EQ(z.sample.loopCount, 1); }},
        {"playback 3 plays no loop", S1000Device, [](ClassicImage& i) { i.Set(i.Zone(0) + 19, 3); i.Set(Header + 48, 1); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.loopOn, 0); EXPECT_EQ(z.sample.loopCount, 0); }},
        {"S1000 pan and bend", S1000Device, [](ClassicImage& i) { i.Set(i.Zone(0) + 18, -50); i.Set(Program + 39, 7); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.zonePan, -99); EXPECT_EQ(z.pitchBendUp, 7.0f); EXPECT_EQ(z.pitchBendDown, 7.0f); }},
        {"S3000 waveforms and glide", S3000Device,
         [](ClassicImage& i) { i.Set(Program + 97, 3); i.Set(Program + 98, 9); i.Set(Program + 112, 1); i.Set(Program + 110, 25); },
         [](const CVantrelStruct& z) {
             // The device's waveform number goes through a table: 3 becomes 10. The second LFO's 9
             // becomes 1, the value that other numbers outside a table also get in the waveform
             // test below.
             EXPECT_EQ(z.lfos[0].waveform, 10);
             EXPECT_EQ(z.lfos[1].waveform, 1);
             EXPECT_EQ(z.glideOn, 1);
             // The glide byte of 25 is expected as 2.5, so it counts tenths. The comparison allows
             // for rounding in the float.
             EXPECT_NEAR(z.glideTime, 2.5f, 1e-5);
             EXPECT_EQ(z.lfos[0].delay, 1000.0f) << "one second, in milliseconds";
         }},
        {"LFO depths 100 and 50 and the sync flag", S1000Device,
         [](ClassicImage& i) { i.Set(Program + 34, 100); i.Set(Program + 30, 50); i.Set(Program + 59, 1); },
         [](const CVantrelStruct& z) {
             EXPECT_EQ(z.lfos[0].depth, 126);
             EXPECT_EQ(z.lfos[1].depth, 63);
             EXPECT_EQ(z.lfos[0].syncFlag, 1);
         }},
        {"S3000 LFO depth 99", S3000Device, [](ClassicImage& i) { i.Set(Program + 34, 99); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.lfos[0].depth, 125); EXPECT_EQ(z.lfos[1].depth, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The image is built first, then edited, then mapped. Building it anew for each case keeps
        // one case's bytes out of the next.
        ClassicImage image(c.device);
        c.edit(image);
        // The zone returned is a temporary that lasts until this statement ends, so pointers
        // FindMod returns inside the check stay valid there but must not be kept after it.
        c.check(*MapClassic(image, {{c.samplePath, u"WAVE"}}));
    }
}

TEST(AkaiMapping, ClassicModulationsMergedAndScaled)
{
    using Edit = std::function<void(ClassicImage&)>;
    using Check = std::function<void(const CVantrelStruct&)>;
    // An ASSERT inside a check leaves only that lambda, so a failed case skips its remaining
    // checks, among them any use of a null routing, and the loop goes on with the next case.
    struct Case {
        const char* what;
        int device;
        Edit edit;
        Check check;
    } cases[] = {
        {"only the non-zero envelope amount", S3000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 25, -20); },
         [](const CVantrelStruct& z) {
             // The count proves as much as the amount: bytes left at zero must produce no routing
             // at all, so the single -20 is the only entry. The amount is taken over unscaled.
             ASSERT_EQ(z.UsedModulations(), 1);
             EXPECT_EQ(z.modulations[0].destination, 10);
             EXPECT_EQ(z.modulations[0].amount, -20);
         }},
        {"the S1000 key to cutoff routing arrives twice and merges", S1000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 7, 50); i.Set(i.Keygroup() + 8, 10); },
         [](const CVantrelStruct& z) {
             // Byte 8 of the keygroup holds 10. Both arrivals have the same source and
             // destination, so they become one entry whose amount is their sum, 10 + 10 = 20; the
             // filter has to be on, by the 50 in byte 7, for the routing to be kept.
             ASSERT_EQ(z.UsedModulations(), 1);
             EXPECT_EQ(z.modulations[0].amount, 20);
             EXPECT_EQ(z.filterOn, 1);
         }},
        {"key follow leaves an S1000 keygroup with its filter off unfiltered", S1000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 8, 12); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.filterOn, 0); EXPECT_EQ(FindMod(z, 6, 1), nullptr); }},
        {"key follow leaves an S3000 keygroup with its filter off unfiltered", S3000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 8, 12); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.filterOn, 0); EXPECT_EQ(FindMod(z, 6, 1), nullptr); }},
        {"cutoff routings leave an S3000 keygroup with its filter off unfiltered", S3000Device,
         [](ClassicImage& i) {
             // Program bytes 84, 85 and 86 hold the source codes of three cutoff inputs, and
             // keygroup bytes 151, 152 and 153 their amounts. Wheel, filter envelope and velocity
             // are all set here, so that each way a cutoff input can reach the zone is tested
             // against a filter that is off.
             i.Set(Program + 84, 1);
             i.Set(Program + 85, 10);
             i.Set(Program + 86, 5);
             i.Set(i.Keygroup() + 151, 20);
             i.Set(i.Keygroup() + 152, -27);
             i.Set(i.Keygroup() + 153, 15);
         },
         [](const CVantrelStruct& z) {
             EXPECT_EQ(z.filterOn, 0);
             EXPECT_EQ(FindMod(z, 2, 1), nullptr);
             EXPECT_EQ(FindMod(z, 10, 1), nullptr);
             EXPECT_EQ(z.velocityToCutoff, 0);
             EXPECT_EQ(z.filterEnvOn, 0);
             // An amount of -27 from the envelope would lower this to 127 - 27 = 100, as it does
             // in the filtered case further down. That it stays at 127 shows the amount was not
             // applied.
             EXPECT_EQ(z.filterEnvIntensity, 127);
         }},
        {"cutoff routings of a filtered S3000 keygroup", S3000Device,
         [](ClassicImage& i) {
             i.Set(i.Keygroup() + 7, 50);
             i.Set(Program + 84, 1);
             i.Set(Program + 86, 3);
             i.Set(i.Keygroup() + 151, 20);
             i.Set(i.Keygroup() + 153, 15);
         },
         [](const CVantrelStruct& z) {
             EXPECT_EQ(z.filterOn, 1);
             // The device's codes and the zone's source numbers differ in part: code 1, the wheel,
             // arrives as source 2, while code 3 stays 3 and the LFOs' codes 7 and 8 stay the
             // same. Edits use the first numbering and FindMod the second.
             const CMod* wheel = FindMod(z, 2, 1);
             const CMod* aftertouch = FindMod(z, 3, 1);
             ASSERT_NE(wheel, nullptr);
             ASSERT_NE(aftertouch, nullptr);
             EXPECT_EQ(wheel->amount, 20);
             EXPECT_EQ(aftertouch->amount, 15);
         }},
        {"velocity to volume 50", S1000Device, [](ClassicImage& i) { i.Set(Program + 26, 50); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.velocityToVolume, 126); }},
        {"velocity to volume -50", S1000Device, [](ClassicImage& i) { i.Set(Program + 26, -50); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.velocityToVolume, -126); }},
        {"velocity to start", S1000Device, [](ClassicImage& i) { i.Set16(i.Keygroup() + 140, 1000); },
         [](const CVantrelStruct& z) {
             const CMod* m = FindMod(z, 1, 23);
             ASSERT_NE(m, nullptr);
             // The zone starts 1000 frames in and velocity takes up to 1000 back, so the two
             // cancel at the full amount: 1000 - 1000 = 0. Changing the sign of one without the
             // other would move the start past where the device begins.
             EXPECT_EQ(m->amount, -1000);
             EXPECT_EQ(z.sample.sampleStart, 1000);
         }},
        {"a key range overlapping none makes no crossfade", S1000Device, [](ClassicImage& i) { i.Set(Program + 41, 1); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.UsedModulations(), 0); EXPECT_EQ(z.fadeLowKey, 0); EXPECT_EQ(z.fadeHighKey, 0); }},
        {"overlapping velocity zones fade and keep the velocity depth", S1000Device,
         [](ClassicImage& i) {
             i.Set(i.Keygroup() + 30, 1);
             i.Set(i.Zone(0) + 13, 80);
             StringToAkaiName(i.bytes, i.Zone(1), u"WAVE");
             i.Set(i.Zone(1) + 12, 60);
             i.Set(i.Zone(1) + 13, 127);
         },
         [](const CVantrelStruct& z) {
             // Zone 0 ends at velocity 80 and zone 1 begins at 60. Both ends belong to the
             // overlap, so the fade covers 80 - 60 + 1 = 21 velocities.
             EXPECT_EQ(z.fadeHighVelo, 21);
             EXPECT_EQ(z.velocityToVolume, 50);
             const CMod* m = FindMod(z, 1, 2);
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->extraFlag, 1);
             // The routing carries the zone's upper velocity, the 80 written to byte 13 above,
             // where the fade ends.
             EXPECT_EQ(m->extra[1], 80);
         }},
        {"S3000 filter envelope source adds to the envelope amount", S3000Device,
         [](ClassicImage& i) { i.Set(i.Keygroup() + 7, 50); i.Set(Program + 84, 10); i.Set(i.Keygroup() + 151, -27); },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.filterEnvIntensity, 100); EXPECT_EQ(z.filterOn, 1); EXPECT_NE(FindMod(z, 10, 1), nullptr); }},
        // Source code 7 is LFO 1, 8 LFO 2: neither moves an LFO's rate or
        // depth, while the wheel (code 1) still moves LFO 2's rate.
        {"S3000 LFOs onto the LFOs' rates and depths take no routing", S3000Device,
         [](ClassicImage& i) {
             // Bytes 81, 99 and 100 name the sources, and bytes 94, 103 and 104 hold their
             // amounts. All amounts are non-zero, so a missing routing can only be due to its
             // source. The next case sets the pair 99 and 103 with the wheel and does get
             // destination 17.
             i.Set(Program + 81, 8);
             i.Set(Program + 94, 20);
             i.Set(Program + 99, 7);
             i.Set(Program + 103, 30);
             i.Set(Program + 100, 8);
             i.Set(Program + 104, 40);
         },
         [](const CVantrelStruct& z) {
             EXPECT_EQ(FindMod(z, 8, 14), nullptr);
             EXPECT_EQ(FindMod(z, 7, 17), nullptr);
             EXPECT_EQ(FindMod(z, 8, 18), nullptr);
         }},
        {"S3000 wheel onto LFO 2's rate", S3000Device,
         [](ClassicImage& i) { i.Set(Program + 99, 1); i.Set(Program + 103, 30); },
         [](const CVantrelStruct& z) { EXPECT_NE(FindMod(z, 2, 17), nullptr); }},
        // 40 cents at LFO 1's whole depth, 20 at the program's 50 of 99
        // (truncated), ten to the cent.
        {"S3000 pitch by LFO 1 scaled by the program's depth", S3000Device,
         [](ClassicImage& i) { i.Set(Program + 34, 50); i.Set(i.Keygroup() + 150, 40); },
         [](const CVantrelStruct& z) {
             EXPECT_EQ(FindMod(z, 7, 15), nullptr);
             const CMod* m = FindMod(z, 7, 4);
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->amount, 200);
         }},
        // The wheel's depth drives the zone's last LFO: the vibrato comes
        // after the level and cutoff routings from LFO 1. It swings by 30
        // cents at LFO 1's whole depth: 18 at the program's 60 of 99
        // (truncated, as the source scales its amounts), and the wheel's
        // depth of 20 adds 20/99 of the 30 at its top, where the LFO is
        // written (241 tenths of a cent); the wheel's share leaves 180 of
        // them at its bottom.
        {"S3000 pitch by both LFOs after every other LFO routing", S3000Device,
         [](ClassicImage& i) {
             i.Set(Program + 34, 60);
             i.Set(Program + 36, 20);
             i.Set(i.Keygroup() + 7, 50);
             i.Set(Program + 84, 7);
             i.Set(i.Keygroup() + 151, 10);
             i.Set(i.Keygroup() + 150, 30);
             i.Set(Program + 87, 8);
             i.Set(i.Keygroup() + 154, 12);
             i.Set(Program + 88, 7);
             i.Set(i.Keygroup() + 155, 5);
         },
         [](const CVantrelStruct& z) {
             EXPECT_EQ(FindMod(z, 8, 15), nullptr);
             const CMod* lfo2 = FindMod(z, 8, 4);
             ASSERT_NE(lfo2, nullptr);
             // LFO 2's 12 cents in tenths. LFO 1's depth of 60 does not scale them.
             EXPECT_EQ(lfo2->amount, 120);
             const int used = z.UsedModulations();
             // Five are due: LFO 1 onto cutoff and onto level, LFO 2 onto pitch, and the last two,
             // LFO 1's vibrato with the wheel's share of it. The check also keeps the indexes
             // below from going negative.
             ASSERT_GE(used, 5);
             const CMod& lfo1 = z.modulations[used - 2];
             const CMod& share = z.modulations[used - 1];
             EXPECT_EQ(lfo1.source, 7);
             EXPECT_EQ(lfo1.destination, 4);
             EXPECT_EQ(lfo1.amount, 241);
             EXPECT_EQ(share.source, 2);
             EXPECT_EQ(share.destination, 16);
             // Shares are stored in millionths: 61 of the 241 tenths are the wheel's, which gives
             // 253112.
             EXPECT_EQ(share.amount, std::lround((1 - 180.0 / 241) * 1000000));
             EXPECT_NE(FindMod(z, 7, 1), nullptr);
             EXPECT_NE(FindMod(z, 7, 2), nullptr);
             EXPECT_EQ(FindMod(z, 2, 15), nullptr);
         }},
        // The program's depth stops at LFO 1's whole depth of 99: 40 cents.
        {"S3000 program depth above its range", S3000Device,
         [](ClassicImage& i) { i.Set(Program + 34, 150); i.Set(i.Keygroup() + 150, 40); },
         [](const CVantrelStruct& z) {
             const CMod* m = FindMod(z, 7, 4);
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->amount, 400);
         }},
        // A falling depth input from the wheel takes its 60 from that whole
        // depth: 39 of 99 at the wheel's top, so the wheel's share takes 60/99
        // of the 40 cents away.
        {"S3000 program depth above its range, lowered by the assignable input", S3000Device,
         [](ClassicImage& i) {
             // A falling input is written differently from a rising one: the LFO keeps its full
             // 400 instead of the depth at the wheel's top, and the share is negative, -60 / 99 or
             // -606061 millionths.
             i.Set(Program + 34, 150);
             i.Set(i.Keygroup() + 150, 40);
             i.Set(Program + 82, 1);
             i.Set(Program + 95, -60);
         },
         [](const CVantrelStruct& z) {
             const CMod* lfo = FindMod(z, 7, 4);
             ASSERT_NE(lfo, nullptr);
             EXPECT_EQ(lfo->amount, 400);
             const CMod* share = FindMod(z, 2, 16);
             ASSERT_NE(share, nullptr);
             EXPECT_EQ(share->amount, std::lround(-60.0 / 99 * 1000000));
         }},
        // Without an LFO 1 pitch amount the wheel's depth on LFO 1 stays a
        // depth routing only where the routing it drives, the zone's last
        // from an LFO, is LFO 1's; LFO 2's vibrato is not its to deepen.
        {"S3000 wheel depth beside LFO 1's pan", S3000Device,
         [](ClassicImage& i) { i.Set(Program + 36, 20); i.Set(Program + 76, 7); i.Set(Program + 89, 30); },
         [](const CVantrelStruct& z) { EXPECT_NE(FindMod(z, 2, 15), nullptr); }},
        {"S3000 wheel depth beside LFO 2's vibrato alone", S3000Device,
         [](ClassicImage& i) { i.Set(Program + 36, 20); i.Set(Program + 87, 8); i.Set(i.Keygroup() + 154, 12); },
         [](const CVantrelStruct& z) {
             EXPECT_EQ(FindMod(z, 2, 15), nullptr);
             const CMod* lfo2 = FindMod(z, 8, 4);
             ASSERT_NE(lfo2, nullptr);
             // Twelve cents in tenths, as without the wheel: its depth of 20 belongs to LFO 1 and
             // must leave this amount alone.
             EXPECT_EQ(lfo2->amount, 120);
         }},
        {"S3000 wheel depth beside LFO 1's pan and LFO 2's later vibrato", S3000Device,
         [](ClassicImage& i) {
             // The same wheel depth and pan as in the case that keeps the depth routing, with LFO
             // 2's vibrato added. That vibrato becomes the last routing from an LFO, so a depth
             // routing would now deepen LFO 2 and has to go.
             i.Set(Program + 36, 20);
             i.Set(Program + 76, 7);
             i.Set(Program + 89, 30);
             i.Set(Program + 87, 8);
             i.Set(i.Keygroup() + 154, 12);
         },
         [](const CVantrelStruct& z) { EXPECT_EQ(FindMod(z, 2, 15), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClassicImage image(c.device);
        c.edit(image);
        c.check(*MapClassic(image));
    }
}

// Directory names lose their white space; the zone's name does not.
TEST(AkaiMapping, SourceOrdinalsOfMonoAndStereoNames)
{
    ScratchFolder scratch;
    // A 52-byte stereo file with two frames of 16-bit sound. The pieces with zero bytes in them
    // need their length given, because a string built from a plain literal ends at the first zero.
    // The RIFF size 0x2c is 44: 4 for WAVE, 24 for fmt and 16 for data.
    const std::string stereo = "RIFF" + std::string("\x2c\0\0\0", 4) + "WAVEfmt " +
                               std::string("\x10\0\0\0\x01\0\x02\0", 8) +
                               std::string("\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0", 12) + "data" +
                               std::string("\x08\0\0\0", 4) + std::string(8, '\1');
    scratch.Write("stereo.wav", stereo);
    // The position in this list is the ordinal expected below. For PIANO the mono entry is 3, the
    // left half 4 and the right half 2, so the order of the halves in the directory does not
    // matter. PIANOX-L comes before the true left half to show that a name merely beginning the
    // same is not taken.
    const std::vector<std::u16string> names = {u"OTHER", u"PIANOX-L", u"PIANO     -R", u"PIANO", u"PIANO     -L"};
    struct Case {
        const char* what;
        std::u16string file, name;
        // Ordinals of the sample entries, with -1 for none. A mono sample fills the left one only.
        // Whether a sample counts as stereo is decided by its file, as the mono and stereo rows
        // for PIANO differ only in the path.
        int left, right;
    } cases[] = {
        {"stereo pair", scratch.Path("stereo.wav"), u"PIANO", 4, 2},
        {"mono name", u"", u"PIANO", 3, -1},
        {"a name holding a space matches nothing", u"", u"PIANO C3", -1, -1},
        {"stereo name holding a space", scratch.Path("stereo.wav"), u"PIANO C3", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClassicImage image(S1000Device, names);
        const FileTable table = {{c.file, c.name}};
        const auto zone = MapClassic(image, table);
        EXPECT_EQ(zone->sample.containerIndex, c.left);
        EXPECT_EQ(zone->sample.containerIndexRight, c.right);
        if (!c.file.empty()) {
            EXPECT_EQ(zone->zonePan, 0);
        }
    }
}

TEST(AkaiMapping, LfoWaveformRows)
{
    struct Case {
        // The device picks the table and the value the row in it: 4 gives 1 for device 207 but 11
        // for device 278. A device without a table, such as 5, gets its value back unchanged. The
        // struct lists the device first, whereas the function takes the value first.
        int device, value, waveform;
    } cases[] = {{112, 2, 3}, {232, 8, 10}, {208, 9, 1}, {240, 3, 10}, {207, 4, 1}, {278, 4, 11}, {278, 6, 1}, {5, 7, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(MapAkaiLfoWaveform(c.value, c.device), c.waveform) << c.device << " " << c.value;
}

// Builds one RIFF chunk: a four-character id, the size as four bytes with the lowest first, and
// the data.
std::string Chunk(const std::string& id, const std::string& data)
{
    const uint32_t n = static_cast<uint32_t>(data.size());
    std::string out = id;
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((n >> (8 * i)) & 0xFF);
    // RIFF chunks begin on even offsets, so data of odd length gets a zero byte after it that the
    // size does not count. Five bytes of data store a size of 5 and take up 8 + 5 + 1 = 14.
    return out + data + (n % 2 ? std::string(1, '\0') : "");
}

// An ".akp" program of one keygroup with one zone, built from edited data
// blocks of each chunk.
struct AkpProgram {
    // Each string is the data of one chunk without its header, so an index is an offset in that
    // data: zone[42] is 50 bytes after the chunk's id. The lengths set the chunk sizes written,
    // and all of them are even, so no chunk needs a padding byte.
    std::string prg = std::string(6, '\0'), out = std::string(8, '\0'), tune = std::string(24, '\0');
    std::string lfo1 = std::string(12, '\0'), lfo2 = std::string(12, '\0'), mods = std::string(38, '\0');
    std::string kloc = std::string(16, '\0'), env1 = std::string(18, '\0'), env2 = std::string(18, '\0');
    std::string env3 = std::string(18, '\0'), filt = std::string(10, '\0'), zone = std::string(46, '\0');
    // Clearing one leaves out the whole chunk, header included, and the enclosing sizes shrink
    // with it. That is a different case from a chunk full of zeros.
    bool withOut = true, withFilt = true, withZone = true;

    AkpProgram()
    {
        prg[2] = 1;
        // The program's level, to which the zone's level in zone[42] is added: 85 + 0 = 85 is 0
        // dB, 85 + 15 = 100 is +12 dB, and 10 - 20 falls below the range and gives -96.
        out[1] = 85;
        kloc[5] = 127;
        // Length of the sample name that follows from byte 2 on. The name has to match the one in
        // the file table passed by MapS5000.
        zone[1] = 4;
        zone.replace(2, 4, "WAVE");
        zone[35] = 127;
        zone[42] = 85;
        zone[43] = 1;
        filt[2] = 100;
    }
    ByteBuffer Bytes() const
    {
        // The three env chunks have the same id, so their order alone tells them apart: the first
        // is the amplifier's and the second the filter's, as the sustain case shows. The two lfo
        // chunks in the body below are told apart in the same way.
        std::string group = Chunk("kloc", kloc) + Chunk("env ", env1) + Chunk("env ", env2) + Chunk("env ", env3) +
                            (withFilt ? Chunk("filt", filt) : "") + (withZone ? Chunk("zone", zone) : "");
        std::string body = "APRG" + Chunk("prg ", prg) + (withOut ? Chunk("out ", out) : "") + Chunk("tune", tune) +
                           Chunk("lfo ", lfo1) + Chunk("lfo ", lfo2) + Chunk("mods", mods) + Chunk("kgrp", group);
        // Chunk is used only for the id and size of the outer header; the body is then added once,
        // straight after those eight bytes. Its size therefore includes the APRG form type.
        return BufferOf(Chunk("RIFF", body).substr(0, 8) + body);
    }
};

// Like MapClassic, but for a chunk file. The offset of the keygroup is looked up in the bytes
// because leaving out the out chunk moves it from 160 to 144. The program and header offsets in
// the place are zero, as the file has no blocks.
std::unique_ptr<CVantrelStruct> MapS5000(const AkpProgram& program)
{
    const ByteBuffer bytes = program.Bytes();
    const std::string text = BytesOf(bytes);
    const int32_t keygroup = static_cast<int32_t>(text.find("kgrp"));
    auto zone = std::make_unique<CVantrelStruct>();
    EXPECT_EQ(MapAkaiZone(*zone, bytes, {0, keygroup, 0, S5000Device, 0, 0}, {{u"", u"WAVE", u"0", u""}}), 2);
    return zone;
}

// Tuning is the sum over three chunks: the cents 10 + 5 - 40 give -25 and the semitones 1 - 3 + 1
// give -1. Pitch slots take their amounts from kloc[10] and kloc[11] and their source codes from
// mods[27] and mods[29], so a case must set both parts to get a routing.
TEST(AkaiMapping, S5000ChunksAsTheDeviceStoresThem)
{
    using Edit = std::function<void(AkpProgram&)>;
    using Check = std::function<void(const CVantrelStruct&)>;
    struct Case {
        const char* what;
        Edit edit;
        Check check;
    } cases[] = {
        {"playback 6 of a version-2 zone loops", [](AkpProgram& p) { p.zone[0] = 2; p.zone[40] = 6; },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.loopOn, 1); EXPECT_EQ(z.sample.loopCount, 1); }},
        {"playback 1 does not loop", [](AkpProgram& p) { p.zone[40] = 1; },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.loopOn, 0); EXPECT_EQ(z.sample.loopMode, 0); }},
        {"out level 85 and zone level 0 is 0 dB", [](AkpProgram& p) { p.zone[42] = 0; },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.zoneVolume, 0); }},
        {"zone -20 and program 10 clamp to silence", [](AkpProgram& p) { p.zone[42] = -20; p.out[1] = 10; },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.zoneVolume, -96); }},
        {"level 100 is +12 dB", [](AkpProgram& p) { p.zone[42] = 15; },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.zoneVolume, 12); }},
        {"without an out chunk the level stays as it is", [](AkpProgram& p) { p.withOut = false; },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.zoneVolume, 0); }},
        {"sustain 100, depth 100, amount -100",
         [](AkpProgram& p) { p.env1[7] = 100; p.filt[2] = 50; p.env2[9] = -100; p.env2[7] = 100; },
         [](const CVantrelStruct& z) {
             EXPECT_EQ(z.ampSustain, 126);
             EXPECT_EQ(z.filterSustain, 126);
             // Percentages keep their sign when scaled: 100 becomes 126 and -100 becomes -126.
             EXPECT_EQ(z.filterEnvIntensity, -126);
             EXPECT_EQ(z.filterEnvOn, 1);
             // The cutoff is a share of 20000, so 50 of 100 gives 10000. In the case of the filter
             // types, 20 with a zone offset of -30 falls below zero and stops at 0.
             EXPECT_EQ(z.filterCutoff, 10000);
         }},
        {"a missing zone chunk keeps the zone's defaults", [](AkpProgram& p) { p.withZone = false; },
         [](const CVantrelStruct& z) {
             // MapS5000 still expects success here: a chunk that is absent is no error, and the
             // values checked are those a new zone has.
             EXPECT_EQ(z.keyTracking, 1);
             EXPECT_EQ(z.zoneVolume, 0);
             EXPECT_EQ(z.sample.coarseTune, 0);
             EXPECT_EQ(z.sample.highVelocity, 127);
         }},
        {"a missing filt chunk switches the filter off", [](AkpProgram& p) { p.withFilt = false; },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.filterOn, 0); }},
        {"filter types", [](AkpProgram& p) { p.filt[1] = 6; p.filt[2] = 20; p.zone[38] = -30; },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.filterType, 1); EXPECT_EQ(z.filterPoles, 1); EXPECT_EQ(z.filterCutoff, 0); }},
        {"tune from every chunk",
         [](AkpProgram& p) { p.zone[36] = 10; p.kloc[7] = 5; p.tune[2] = -40; p.tune[1] = 1; p.kloc[6] = -3; p.zone[37] = 1; },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.sample.coarseTune, -1); EXPECT_EQ(z.sample.fineTune, -25); }},
        {"no key tracking plays the root everywhere", [](AkpProgram& p) { p.zone[43] = 0; },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.keyTracking, 0); EXPECT_EQ(z.sample.coarseTune, 0); }},
        {"mute group 1 is voice group 0", [](AkpProgram& p) { p.kloc[14] = 1; },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.voiceGroup, 0); EXPECT_EQ(z.maxVoices, 1); }},
        {"second pitch slot from the modulation wheel", [](AkpProgram& p) { p.kloc[11] = 30; p.mods[29] = 1; },
         [](const CVantrelStruct& z) { const CMod* m = FindMod(z, 2, 4); ASSERT_NE(m, nullptr); EXPECT_EQ(m->amount, 30); }},
        // 50 cents at the wheel's depth of 40 of 100: 20, ten to the cent.
        {"pitch slot driven by LFO 1 is scaled by its depth",
         [](AkpProgram& p) { p.kloc[10] = 50; p.mods[27] = 7; p.lfo1[7] = 40; },
         [](const CVantrelStruct& z) { const CMod* m = FindMod(z, 7, 4); ASSERT_NE(m, nullptr); EXPECT_EQ(m->amount, 200); }},
        // The assignable depth input from the wheel deepens LFO 1's vibrato
        // from the LFO's own depth of 50: 25 of the slot's 50 cents at rest,
        // 40 at the wheel's top, where the LFO is written; the wheel's share
        // leaves 250 of its 400 tenths at its bottom.
        {"the assignable depth input on LFO 1 from the wheel deepens its vibrato",
         [](AkpProgram& p) { p.kloc[10] = 50; p.mods[27] = 7; p.lfo1[4] = 50; p.lfo1[11] = 30; p.mods[19] = 1; },
         [](const CVantrelStruct& z) {
             EXPECT_EQ(FindMod(z, 2, 15), nullptr);
             const CMod* lfo = FindMod(z, 7, 4);
             ASSERT_NE(lfo, nullptr);
             EXPECT_EQ(lfo->amount, 400);
             const CMod* share = FindMod(z, 2, 16);
             ASSERT_NE(share, nullptr);
             // At rest the wheel leaves 50 % of 50 cents, at its top 50 + 30 = 80 %: 250 and 400
             // tenths. The share is 1 - 0.625 = 0.375, or 375000 millionths.
             EXPECT_EQ(share->amount, std::lround((1 - 250.0 / 400) * 1000000));
         }},
        // The wheel's depth on LFO 1 is the vibrato it brings in: all of the
        // slot's depth is its share, and no depth is added to the LFO's.
        {"pitch slots driven by LFO 1 are the wheel's vibrato, after every other LFO slot",
         [](AkpProgram& p) {
             // Two pitch slots name LFO 1 and one level slot names LFO 2. lfo1[4], the LFO's own
             // depth, stays at zero, so all of the vibrato comes from the wheel's 40 in lfo1[7].
             p.kloc[10] = 50; p.mods[27] = 7; p.kloc[11] = 20; p.mods[29] = 7; p.lfo1[7] = 40;
             p.kloc[12] = 30; p.mods[31] = 8;
         },
         [](const CVantrelStruct& z) {
             EXPECT_EQ(FindMod(z, 2, 15), nullptr);
             const CMod* share = FindMod(z, 2, 16);
             ASSERT_NE(share, nullptr);
             // The highest amount the routing's own range allows, which makes the share the whole
             // depth: with the wheel down there is no vibrato.
             EXPECT_EQ(share->amount, share->amountMin + share->amountRange - 1);
             const int used = z.UsedModulations();
             ASSERT_GE(used, 3);
             EXPECT_EQ(z.modulations[used - 3].source, 8);
             EXPECT_EQ(z.modulations[used - 2].source, 7);
             EXPECT_EQ(z.modulations[used - 2].destination, 4);
             // Both slots merge into one routing: 50 + 20 = 70 cents at the wheel's 40 % is 28
             // cents, or 280 tenths.
             EXPECT_EQ(z.modulations[used - 2].amount, 280);
             EXPECT_EQ(&z.modulations[used - 1], share);
         }},
        // Without any routing from an LFO, LFO 1 reaches nothing on the
        // device: the player's depths on it deepen nothing, and the zone
        // asks for no LFO (the writer would make a pitch LFO for them).
        {"the wheel's depth on LFO 1 without any LFO routing",
         [](AkpProgram& p) { p.lfo1[4] = 50; p.lfo1[7] = 40; },
         [](const CVantrelStruct& z) { EXPECT_FALSE(AsksForAnLfo(z)); }},
        {"aftertouch's depth on LFO 1 without any LFO routing", [](AkpProgram& p) { p.lfo1[8] = 20; },
         [](const CVantrelStruct& z) { EXPECT_FALSE(AsksForAnLfo(z)); }},
        {"the assignable depth input on LFO 1 from velocity without any LFO routing",
         [](AkpProgram& p) { p.lfo1[11] = 30; p.mods[19] = 5; },
         [](const CVantrelStruct& z) { EXPECT_FALSE(AsksForAnLfo(z)); }},
        {"every player's depth on LFO 1 without any LFO routing",
         [](AkpProgram& p) { p.lfo1[7] = 40; p.lfo1[8] = 20; p.lfo1[11] = 30; p.mods[19] = 1; },
         [](const CVantrelStruct& z) { EXPECT_FALSE(AsksForAnLfo(z)); }},
        // Without a pitch slot from LFO 1 the player's depths on it stay
        // depth routings only where the routing they drive, the zone's last
        // from an LFO, is not LFO 2's: LFO 2's swing is not theirs to deepen.
        {"the wheel's depth on LFO 1 beside LFO 1's level slot",
         [](AkpProgram& p) { p.lfo1[7] = 40; p.kloc[12] = 30; p.mods[31] = 7; },
         [](const CVantrelStruct& z) { const CMod* m = FindMod(z, 2, 15); ASSERT_NE(m, nullptr); EXPECT_EQ(m->amount, 40); }},
        {"the depths on LFO 1 beside LFO 2's pitch slot alone",
         [](AkpProgram& p) {
             p.lfo1[7] = 40; p.lfo1[11] = 30; p.mods[19] = 1;
             p.kloc[10] = 50; p.mods[27] = 8; p.lfo2[7] = 100;
         },
         [](const CVantrelStruct& z) {
             EXPECT_EQ(FindMod(z, 2, 15), nullptr);
             const CMod* lfo2 = FindMod(z, 8, 4);
             ASSERT_NE(lfo2, nullptr);
             // LFO 2's own wheel depth of 100 % leaves the slot's 50 cents whole, 500 tenths. LFO
             // 1's 40 and 30 must not show in this amount.
             EXPECT_EQ(lfo2->amount, 500);
         }},
        {"the depths on LFO 1 beside LFO 1's level and LFO 2's later cutoff",
         [](AkpProgram& p) { p.lfo1[7] = 40; p.lfo1[8] = 20; p.out[2] = 30; p.mods[5] = 7; p.filt[5] = 20; p.mods[33] = 8; },
         [](const CVantrelStruct& z) {
             // The level routing from LFO 1 exists, but LFO 2's cutoff routing comes after it and
             // is the last from an LFO. The depths of both wheel and aftertouch on LFO 1 are
             // therefore dropped, although the case with the level slot alone keeps the wheel's.
             EXPECT_EQ(FindMod(z, 2, 15), nullptr);
             EXPECT_EQ(FindMod(z, 3, 15), nullptr);
             EXPECT_NE(FindMod(z, 7, 2), nullptr);
             EXPECT_NE(FindMod(z, 8, 1), nullptr);
         }},
        {"LFO depths of both lfo chunks", [](AkpProgram& p) { p.lfo1[4] = 100; p.lfo2[4] = 1; },
         [](const CVantrelStruct& z) { EXPECT_EQ(z.lfos[0].depth, 126); EXPECT_EQ(z.lfos[1].depth, 1); }},
        {"bend, legato and glide of a version-2 tune chunk",
         [](AkpProgram& p) { p.tune[0] = 2; p.tune[15] = 12; p.tune[16] = 5; p.tune[22] = 1; p.tune[19] = 1; p.tune[21] = 30; },
         [](const CVantrelStruct& z) {
             // This device stores the bend range up and down in separate bytes, unlike the S1000
             // case, where a single 7 sets both.
             EXPECT_EQ(z.pitchBendUp, 12.0f);
             EXPECT_EQ(z.pitchBendDown, 5.0f);
             EXPECT_EQ(z.voiceMode, 2);
             EXPECT_EQ(z.glideOn, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AkpProgram program;
        c.edit(program);
        c.check(*MapS5000(program));
    }
}

// A chunk size that runs off the buffer reads nothing beyond it.
TEST(AkaiMapping, S5000ChunksCutShortMapWithoutReadingPastTheEnd)
{
    // With the default blocks the file is 342 bytes long and its kgrp chunk starts at 160, so the
    // loop makes 27 cuts of which the last, 160 + 26 * 7, is the whole file.
    const ByteBuffer whole = AkpProgram().Bytes();
    const std::string text = BytesOf(whole);
    const int32_t keygroup = static_cast<int32_t>(text.find("kgrp"));
    for (int32_t cut = keygroup; cut <= whole.Size(); cut += 7) {
        // The bytes are cut but the sizes stored in them are not, so the kgrp chunk and often the
        // one inside it claim more than is there. At the first cut the buffer ends exactly where
        // the keygroup's id would begin.
        ByteBuffer bytes = BufferOf(text.substr(0, static_cast<std::size_t>(cut)));
        CVantrelStruct zone;
        // A shortened program counts as a success too: what is missing leaves the zone's values as
        // they were. A new zone for each cut keeps an earlier result from hiding that.
        EXPECT_EQ(MapAkaiZone(zone, bytes, {0, keygroup, 3, S5000Device, 0, 0}, {{u"", u"WAVE", u"0", u""}}), 2);
    }
}

} // namespace
