// Drum kits read into one instrument: the version question and the kit's
// volume, each slot's attributes in its group, its envelopes, routings and
// inserts, each layer's zone, the scan of a kit's sample files, and kits
// that are damaged or out of every range.
#include "engine/core/DfdBinding.h"
#include "engine/modules/EffectSlot.h"
#include "engine/model/Group.h"
#include "engine/core/GuiServices.h"
#include "engine/model/Instrument.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/core/ProgressReporter.h"
#include "engine/model/Zone.h"
#include "formats/legacy/LegacyPatchLoader.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Common/MessageBox.h"
#include "samples/core/Sample.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/formats/ExhaustedModelHeap.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Answers the kit's questions as told and keeps their texts.
int kitAnswer = OV::GP::AnswerOk;
// Shared by the whole file because the presenter is a plain function pointer and can carry no
// state of its own. Each KitQuestions empties it on construction, not on destruction, so the texts
// stay readable until the next scope starts.
std::vector<std::string> kitQuestions;

// Takes the place of a message box: it keeps the text and gives back the prepared answer whatever
// title, buttons or other arguments come with it, so a load under test does not wait for a user.
int AnswerKitQuestion(const char*, const char* text, const int*, int, int, int)
{
    kitQuestions.push_back(text);
    return kitAnswer;
}

// Installs the recording presenter for one scope, which must span the load whose questions are
// examined. The state behind it is global, so scopes do not nest: an inner one would clear the
// outer one's texts and leave no presenter installed when it ends.
class KitQuestions {
public:
    explicit KitQuestions(int answer = OV::GP::AnswerOk)
    {
        kitAnswer = answer;
        kitQuestions.clear();
        OV::GP::SetMessagePresenter(&AnswerKitQuestion);
    }
    // Sets no presenter rather than putting back an earlier one, so a later test starts without
    // this file's answers.
    ~KitQuestions() { OV::GP::SetMessagePresenter(nullptr); }
    // A copy would uninstall the presenter when it is destroyed, while the first object still
    // counts on it.
    KitQuestions(const KitQuestions&) = delete;
    KitQuestions& operator=(const KitQuestions&) = delete;
};

// Used both by the script that writes the wave files and by the expectations. With 1000 frames a
// start of 250 is the fraction 0.25, and an fx loop starting at 900 has room for 100 frames.
constexpr int KitFrames = 1000;

// The numbers are strings so that a case can also write text that is no number or one that
// overflows. Nothing is escaped: a quote or an ampersand in an argument would go into the XML as
// it is.
std::string KitLayer(const std::string& file, const std::string& low = "0", const std::string& high = "127",
                     const std::string& volume = "1.0")
{
    return "<Sample file=\"" + file + "\" lowVelo=\"" + low + "\" highVelo=\"" + high + "\" layerVolume=\"" + volume +
        "\"/>";
}

// The attribute text goes in unchanged, so its order and its repetitions reach the loader. Several
// cases depend on that, such as a waveshaper written before or after its routing, or two status
// attributes in one slot.
std::string KitSlot(const std::string& attributes, const std::string& layers = KitLayer("a.wav"),
                    const std::string& index = "0")
{
    return "<SampleSlot index=\"" + index + "\" " + attributes + ">" + layers + "</SampleSlot>\n";
}

// An empty volume leaves the attribute out altogether, which is a different case from a volume
// that reads as 0: without it the instrument is expected at 1.0.
std::string KitText(const std::string& slots, const std::string& version = "3.3", const std::string& volume = "")
{
    return "<?xml version=\"1.0\"?>\n<PercivoPatch name=\"Rock\"" + (volume.empty() ? "" : " volume=\"" + volume + "\"") + " version=\"" +
        version + "\">\n" + slots + "</PercivoPatch>\n";
}

// A kit folder: Rock.kit beside "Rock Samples", which holds a.wav and b.wav
// (1000 frames of a sine) and, on request, a file with a sustain loop.
struct KitFolder {
    // Declared before samples, whose initializer uses it: members are initialized in the order of
    // their declaration.
    ScratchFolder scratch;
    // The folder carries the kit's own name, "Rock" plus " Samples". A kit written under another
    // name, such as Gaps.kit, has its relative sample names looked up under "Gaps Samples" and so
    // does not find these files by their bare names.
    std::string samples = scratch / "Rock Samples";

    KitFolder()
    {
        // Makes the sample folder and its Kick subfolder in one call. It has to come before the
        // script, since opening a wave file for writing does not create missing folders.
        std::filesystem::create_directories(samples + "/Kick");
        // Python's wave module writes no sampler chunk, so looped.wav is put together byte by
        // byte. Its loop record names the last frame played, so 100 and 899 make a loop of 899 -
        // 100 + 1 = 800 frames, the length a later case expects.
        RunPython("import math, struct, wave\n"
                  "for name in ['a.wav', 'b.wav', 'Kick/Kick1.wav']:\n"
                  "    w = wave.open('" + samples + "/' + name, 'wb')\n"
                  "    w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100)\n"
                  "    w.writeframes(b''.join(struct.pack('<h', int(8000 * math.sin(n / 7))) for n in range(" +
                  std::to_string(KitFrames) + ")))\n"
                  "    w.close()\n"
                  // A file whose sampler chunk holds one forward loop over
                  // frames 100..899.
                  "data = b''.join(struct.pack('<h', int(8000 * math.sin(n / 7))) for n in range(" +
                  std::to_string(KitFrames) + "))\n"
                  "fmt = struct.pack('<HHIIHH', 1, 1, 44100, 88200, 2, 16)\n"
                  "smpl = struct.pack('<9I', 0, 0, 22675, 60, 0, 0, 0, 1, 0) + struct.pack('<6I', 0, 0, 100, 899, 0, 0)\n"
                  "body = b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt + b'smpl' + struct.pack('<I', len(smpl)) + smpl"
                  " + b'data' + struct.pack('<I', len(data)) + data\n"
                  "open('" + samples + "/looped.wav', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)\n");
    }

    // Writing again under the same name replaces the kit, which lets a loop over cases share one
    // folder. The name also decides which sample folder the loader looks in.
    std::string Write(const std::string& text, const std::string& name = "Rock.kit")
    {
        std::string path = scratch / name;
        WriteBytes(path, text);
        return path;
    }
};

// Makes a new loader for each kit, so no loader state passes from one load to the next. The null
// argument is the progress reporter; tests that need a reporter or a text limit build their loader
// themselves.
int32_t LoadKit(Engine& engine, const std::string& path, int32_t address = 0)
{
    LegacyPatchLoader loader(engine);
    return loader.LoadPatch(NativePath(path), false, address, nullptr, true, false, false);
}

std::string Native(const Path& path) { return path.ToNativeText(); }

// With missing set, the scan returns the sample files it cannot find; otherwise it returns those
// it does find. Only the file names are handed back, so a comparison covers which files and in
// what order, but not their folders.
std::vector<std::string> ScanKit(Engine& engine, const std::string& path, bool missing)
{
    LegacyPatchLoader loader(engine);
    std::vector<Path> found;
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(loader.ScanPatch(NativePath(path), found, missing), LegacyLoaded);
    std::vector<std::string> names;
    for (const Path& p : found)
        names.push_back(p.GetFileNamePath().GetDisplayText().Text());
    return names;
}

// Gives null when the address holds no instrument, so a caller can assert on a single pointer
// after a load that may have been refused.
Group* KitGroup(Engine& engine, int32_t g, int32_t address = 0)
{
    Instrument* instrument = engine.rack.GetInstrument(address);
    return instrument != nullptr ? instrument->GetGroup(g) : nullptr;
}

// The index counts zones across the whole instrument, not within a group; a zone tells its group
// through groupIndex.
Zone* KitZone(Engine& engine, int32_t z, int32_t address = 0)
{
    Instrument* instrument = engine.rack.GetInstrument(address);
    return instrument != nullptr ? instrument->GetZone(z) : nullptr;
}

// Since 0.3125 is 1 / 3.2, this equals full * (v / 128) ^ 3.2. At v = 128 it gives full itself; at
// v = 64 with a full time of 5000 it gives 5000 / 2 ^ 3.2, about 544.09.
double KitTimeOracle(double full, int v) { return std::pow(std::pow(full, 0.3125) / 128 * v, 3.2); }

// The rows place the limit at 3.3. 3.03 passes where 3.2 asks, so the version is not compared as a
// decimal fraction; the figures after the point behave as a number of their own, 03 being 3.
TEST(KitImport, TheVersionAsksAndTheKitElementGivesNameAndVolume)
{
    struct Case {
        const char* version;
        const char* volume;
        int answer;
        bool asked;
        bool imported;
        float instrumentVolume;
    };
    // Rows that expect no question mostly carry Cancel as the answer, so a question asked by
    // mistake would also lose the instrument. The last two rows show the range of the kit volume:
    // 1e300 is held at 4 and -3 at 0.
    const Case cases[] = {
        {"3.3", "", OV::GP::AnswerCancel, false, true, 1.0f},
        {"3.03", "0.5", OV::GP::AnswerCancel, false, true, 0.5f},
        {"4.0", "2", OV::GP::AnswerCancel, false, true, 2.0f},
        {"3.2", "", OV::GP::AnswerOk, true, true, 1.0f},
        {"1.0", "", OV::GP::AnswerCancel, true, false, 0.0f},
        {"2.FF", "", OV::GP::AnswerCancel, true, false, 0.0f},
        {"2.FF", "", OV::GP::AnswerOk, true, true, 1.0f},
        {"no number", "", OV::GP::AnswerOk, true, true, 1.0f},
        {"3.3", "1e300", OV::GP::AnswerOk, false, true, 4.0f},
        {"3.3", "-3", OV::GP::AnswerOk, false, true, 0.0f},
    };
    KitFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " volume " + c.volume);
        // A new engine for each row: an instrument left from the row before would hide a refused
        // import.
        auto engine = MakeEngine();
        KitQuestions questions(c.answer);
        const std::string kit = folder.Write(KitText(KitSlot("label=\"k\""), c.version, c.volume));
        // A user who declines does not make the load fail. The result is still LegacyLoaded, and
        // only the empty rack slot tells that nothing was imported.
        EXPECT_EQ(LoadKit(*engine, kit), LegacyLoaded);
        // Fatal, because the next check reads the first element of the list.
        ASSERT_EQ(kitQuestions.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(kitQuestions[0], "WARNING: this patch is from an unsupported PERCIVO version!\nTry to import anyway?");
        }
        Instrument* instrument = engine->rack.GetInstrument(0);
        // Compares presence with the row's expectation first; a refused kit then has nothing more
        // to examine and the loop goes on to the next row.
        ASSERT_EQ(instrument != nullptr, c.imported);
        if (instrument == nullptr)
            continue;
        EXPECT_STREQ(instrument->name.Text(), "Rock");
        EXPECT_FLOAT_EQ(instrument->volume, c.instrumentVolume);
        EXPECT_EQ(instrument->GetGroupCount(), 1);
    }
}

// The index attributes are 5, 5, 1 and 0, neither sorted nor unique, yet four groups come out in
// the order of the text. The index therefore neither sorts slots nor merges those that share one.
TEST(KitImport, SlotsBecomeGroupsInFileOrderAtTheRequestedAddress)
{
    KitFolder folder;
    auto engine = MakeEngine();
    KitQuestions questions;
    // An instrument already at the address is replaced.
    Instrument* old = AddInstrument(*engine, 130);
    // Gives the old instrument groups of its own, so that a load that added to it instead of
    // replacing it would show in the group count as well as in the name.
    old->EnsureGroup();
    old->AddGroup(-1);
    old->name = String("old");
    const std::string kit = folder.Write(KitText(
        KitSlot("label=\"first\"", KitLayer("a.wav"), "5") + KitSlot("label=\"second\"", KitLayer("b.wav"), "5") +
        KitSlot("output=\"3\"", KitLayer("a.wav") + KitLayer("missing.wav") + KitLayer("b.wav"), "1") +
        KitSlot("label=\"silent\"", KitLayer("gone1.wav") + KitLayer("gone2.wav"))));
    EXPECT_EQ(LoadKit(*engine, kit, 130), LegacyLoaded);
    Instrument* instrument = engine->rack.GetInstrument(130);
    ASSERT_NE(instrument, nullptr);
    EXPECT_STREQ(instrument->name.Text(), "Rock");
    ASSERT_EQ(instrument->GetGroupCount(), 4);
    EXPECT_STREQ(instrument->GetGroup(0)->name.Text(), "first");
    EXPECT_STREQ(instrument->GetGroup(1)->name.Text(), "second");
    // A slot of ignored attributes only: a plain group, its layers on key 60.
    Group* plain = instrument->GetGroup(2);
    EXPECT_STREQ(plain->name.Text(), "empty group");
    // The slot has no status, routing or bit reduction, so no modulator or insert record may be
    // made for it. An unused place is a null pointer, not a record that is switched off.
    for (int i = 0; i < Group::IntModCount; ++i)
        EXPECT_EQ(plain->GetIntMod(i), nullptr);
    for (int i = 0; i < Group::ExtModCount; ++i)
        EXPECT_EQ(plain->GetExtMod(i), nullptr);
    for (int i = 0; i < Group::InsertSlotCount; ++i)
        EXPECT_EQ(plain->GetInsertEffect(i), nullptr);
    // The missing layers left no zone; the group of missing samples stays.
    EXPECT_STREQ(instrument->GetGroup(3)->name.Text(), "silent");
    // Seven layers are written and three of them name files that do not exist: 1 + 1 + 2 + 0 zones
    // remain.
    ASSERT_EQ(instrument->GetZoneCount(), 4);
    // The group expected for each zone. The third slot gives two zones in a row, since its missing
    // middle layer leaves no gap in the zone list.
    const int32_t groups[] = {0, 1, 2, 2};
    for (int z = 0; z < 4; ++z) {
        const Zone* zone = instrument->GetZone(z);
        EXPECT_EQ(zone->groupIndex, groups[z]);
        EXPECT_EQ(zone->lowKey, 60);
        EXPECT_EQ(zone->highKey, 60);
        EXPECT_EQ(zone->rootKey, 60);
        ASSERT_NE(zone->sample, nullptr);
        // The full length shows that the file itself was read, not just that a sample object was
        // made.
        EXPECT_EQ(zone->sample->frameCount, KitFrames);
    }
    // The address given to the loader is the one used; the first rack slot stays empty.
    EXPECT_EQ(engine->rack.GetInstrument(0), nullptr);
}

// Each row: a slot's attributes and what its group and layer must show.
struct SlotCase {
    const char* name;
    std::string attributes;
    // Receives group 0 and zone 0, both already known not to be null. A fatal check inside it
    // leaves just this function, so the following rows still run.
    std::function<void(const Group&, const Zone&)> check;
};

// Loads each row as a kit of one slot with one layer into a new engine. The layer has to name a
// file that KitFolder made, since a missing one leaves no zone and the row fails. A fatal check
// here ends the remaining rows but not the calling test.
void RunSlotCases(const std::vector<SlotCase>& cases, const std::string& layer = KitLayer("a.wav"))
{
    KitFolder folder;
    for (const SlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        KitQuestions questions;
        EXPECT_EQ(LoadKit(*engine, folder.Write(KitText(KitSlot(c.attributes, layer)))), LegacyLoaded);
        Group* group = KitGroup(*engine, 0);
        Zone* zone = KitZone(*engine, 0);
        // Stops before the references below are formed from the pointers.
        ASSERT_NE(group, nullptr);
        ASSERT_NE(zone, nullptr);
        c.check(*group, *zone);
    }
}

// Place 0 holds the volume envelope and place 1 the pitch envelope. The result is null when the
// slot's status did not switch that envelope on.
const IntMod* Envelope(const Group& group, int i) { return group.GetIntMod(i); }

TEST(KitImport, SlotAttributesMapIntoTheGroupAndItsLayers)
{
    // Kit channels count from 0 and group channels from 1, so 9 becomes 10 and 15 becomes 16; 16
    // and -1 both become 0, and -7 becomes -1. Mute groups keep their number, with -1 for none: 0,
    // negative numbers and 64 all end there.
    RunSlotCases({
        {"only an ignored attribute", "output=\"2\"",
         [](const Group& g, const Zone& z) {
             // A slot without a label gets this fixed name. The values that follow are the
             // defaults of a slot without a status, where key tracking is on; a status that lacks
             // its bit switches it off.
             EXPECT_STREQ(g.name.Text(), "empty group");
             EXPECT_EQ(g.keyTracking, 1);
             EXPECT_EQ(g.reverse, 0);
             EXPECT_EQ(g.voiceGroup, -1);
             EXPECT_EQ(Envelope(g, 0), nullptr);
             EXPECT_FLOAT_EQ(z.zonePan, 0.0f);
             EXPECT_FLOAT_EQ(z.zoneVolume, 1.0f);
             EXPECT_FLOAT_EQ(z.zoneTune, 1.0f);
         }},
        {"keys and label", "label=\"snare\" lowKey=\"36\" highKey=\"40\" rootKey=\"38\"",
         [](const Group& g, const Zone& z) {
             EXPECT_STREQ(g.name.Text(), "snare");
             EXPECT_EQ(z.lowKey, 36);
             EXPECT_EQ(z.highKey, 40);
             EXPECT_EQ(z.rootKey, 38);
         }},
        {"mute group 0", "muteGroup=\"0\"", [](const Group& g, const Zone&) { EXPECT_EQ(g.voiceGroup, -1); }},
        {"mute group -3", "muteGroup=\"-3\"", [](const Group& g, const Zone&) { EXPECT_EQ(g.voiceGroup, -1); }},
        {"mute group 5", "muteGroup=\"5\"", [](const Group& g, const Zone&) { EXPECT_EQ(g.voiceGroup, 5); }},
        {"mute group 64 names none", "muteGroup=\"64\"", [](const Group& g, const Zone&) { EXPECT_EQ(g.voiceGroup, -1); }},
        {"channel 9", "midiChannel=\"9\"", [](const Group& g, const Zone&) { EXPECT_EQ(g.midiChannel, 10); }},
        {"channel 15", "midiChannel=\"15\"", [](const Group& g, const Zone&) { EXPECT_EQ(g.midiChannel, 16); }},
        {"channel 16", "midiChannel=\"16\"", [](const Group& g, const Zone&) { EXPECT_EQ(g.midiChannel, 0); }},
        {"channel -1", "midiChannel=\"-1\"", [](const Group& g, const Zone&) { EXPECT_EQ(g.midiChannel, 0); }},
        {"channel -7", "midiChannel=\"-7\"", [](const Group& g, const Zone&) { EXPECT_EQ(g.midiChannel, -1); }},
        {"sustain 127, attack 64", "status=\"160\" vsustain=\"127\" vattack=\"64\"",
         [](const Group& g, const Zone&) {
             // Status 160 is 128 + 32: 32 switches the volume envelope on and 128 makes it
             // sustain. Sustain is the cube of the value over 127, so 127 gives exactly 1.
             const IntMod* env = Envelope(g, 0);
             ASSERT_NE(env, nullptr);
             EXPECT_FLOAT_EQ(env->envelope.sustain, 1.0f);
             EXPECT_NEAR(env->envelope.attack, 544.094, 0.01);
             EXPECT_FLOAT_EQ(env->envelope.attack, float(KitTimeOracle(5000, 64)));
         }},
        {"times at 128 are full", "status=\"160\" vhold=\"128\" vdecay=\"128\" vrelease=\"128\"",
         [](const Group& g, const Zone&) {
             // At 128 the curve's factor is 1, which shows the full time of each stage: 5000 for
             // the hold, 20000 for decay and release.
             const IntMod* env = Envelope(g, 0);
             ASSERT_NE(env, nullptr);
             EXPECT_FLOAT_EQ(env->envelope.hold, 5000.0f);
             EXPECT_FLOAT_EQ(env->envelope.decay, 20000.0f);
             EXPECT_FLOAT_EQ(env->envelope.release, 20000.0f);
         }},
        {"negative times are none", "status=\"160\" vattack=\"-5\" vdecay=\"-1\"",
         [](const Group& g, const Zone&) {
             // The value has to be brought up to 0 before the curve is applied: a negative base
             // raised to the power 3.2 is not a number.
             const IntMod* env = Envelope(g, 0);
             ASSERT_NE(env, nullptr);
             EXPECT_EQ(env->envelope.attack, 0.0f);
             EXPECT_EQ(env->envelope.decay, 0.0f);
         }},
        {"pitch envelope", "status=\"256\" pdecay1=\"32\" pdecay2=\"128\" pbreak=\"8\" pamount=\"0.5\"",
         [](const Group& g, const Zone&) {
             // Status 256 switches on the pitch envelope, which sits in place 1. Both of its
             // decays have a full time of 5000, unlike the volume decay's 20000: 32 gives 5000 *
             // 0.25 ^ 3.2, about 59.2, and 128 gives 5000.
             const IntMod* env = Envelope(g, 1);
             ASSERT_NE(env, nullptr);
             EXPECT_EQ(env->kind, IntModEnvelope);
             EXPECT_EQ(env->envelope.type, EnvelopeDbd);
             EXPECT_EQ(env->targets[0].target, 6);
             EXPECT_FLOAT_EQ(env->envelope.decay1, float(KitTimeOracle(5000, 32)));
             EXPECT_FLOAT_EQ(env->envelope.decay2, 5000.0f);
             EXPECT_FLOAT_EQ(env->envelope.dbd_break, 1.0f);
             EXPECT_FLOAT_EQ(env->targets[0].intensity, -1.0f / 3);
             // The pitch bit alone makes no volume envelope; each one has its own bit in the
             // status.
             EXPECT_EQ(Envelope(g, 0), nullptr);
         }},
        {"pitch levels of 0 and below", "status=\"256\" pbreak=\"0\" pamount=\"-2\"",
         [](const Group& g, const Zone&) {
             // A break of 0 and an amount below 0 both end exactly at -1, the bottom of the range,
             // so the comparison is exact rather than approximate.
             const IntMod* env = Envelope(g, 1);
             ASSERT_NE(env, nullptr);
             EXPECT_EQ(env->envelope.dbd_break, -1.0f);
             EXPECT_EQ(env->targets[0].intensity, -1.0f);
         }},
        {"waveshaper 4 changes nothing", "modSrc0=\"1\" modDest0=\"13\" waveshaper=\"4\"",
         [](const Group& g, const Zone&) {
             // The routing to destination 13 creates the saturation insert in place 0. The shape
             // is (waveshaper - 4) / 8: 4 gives 0, 8 gives 0.5, 0 gives -0.5 and 4.01 gives
             // 0.00125. The subtraction has to be done in double, since 4.01 rounded to float
             // first would give a slightly different result.
             ASSERT_NE(g.GetInsertEffect(0), nullptr);
             EXPECT_EQ(g.GetInsertEffect(0)->effectType, EffectSaturation);
             EXPECT_EQ(g.GetInsertEffect(0)->shaper.shape, 0.0f);
         }},
        {"waveshaper 8 after the routing, which aims at the saturation",
         "modSrc0=\"1\" modDest0=\"13\" waveshaper=\"8\"",
         [](const Group& g, const Zone&) {
             // The waveshaper finds its insert only because the routing was read before it.
             // Written the other way round the value is lost and the shape stays 0, and without a
             // routing there is no insert at all.
             EXPECT_FLOAT_EQ(g.GetInsertEffect(0)->shaper.shape, 0.5f);
             ASSERT_NE(g.GetExtMod(0), nullptr);
             EXPECT_EQ(g.GetExtMod(0)->targets[0].target, 45);
             // For a target inside an insert, this index names the insert's place: 0 is the
             // saturation, 1 the Lo-Fi effect.
             EXPECT_EQ(g.GetExtMod(0)->targets[0].targetObjIdx, 0);
         }},
        {"waveshaper decimals in double precision", "modSrc0=\"1\" modDest0=\"13\" waveshaper=\"4.01\"",
         [](const Group& g, const Zone&) { EXPECT_EQ(g.GetInsertEffect(0)->shaper.shape, float(0.00125)); }},
        {"waveshaper 0 after the routing", "modSrc0=\"1\" modDest0=\"13\" waveshaper=\"0\"",
         [](const Group& g, const Zone&) { EXPECT_FLOAT_EQ(g.GetInsertEffect(0)->shaper.shape, -0.5f); }},
        {"waveshaper before the routing", "waveshaper=\"8\" modSrc0=\"1\" modDest0=\"13\"",
         [](const Group& g, const Zone&) { EXPECT_EQ(g.GetInsertEffect(0)->shaper.shape, 0.0f); }},
        {"waveshaper without the routing", "waveshaper=\"8\"",
         [](const Group& g, const Zone&) { EXPECT_EQ(g.GetInsertEffect(0), nullptr); }},
        {"bit reduction 0.5 is ignored", "bitreduction=\"0.5\"",
         [](const Group& g, const Zone&) { EXPECT_EQ(g.GetInsertEffect(1), nullptr); }},
        {"bit reduction 24 is 16 bits: no insert", "bitreduction=\"24\"",
         [](const Group& g, const Zone&) { EXPECT_EQ(g.GetInsertEffect(1), nullptr); }},
        {"bit reduction 1 is a Lo-Fi insert of one bit", "bitreduction=\"1\"",
         [](const Group& g, const Zone&) {
             // The insert stores bits as a share of 16: 1 gives 1 / 16, 4 gives 0.25 and 8 gives
             // 0.5. Values below 1 are ignored, and 24 is held at 16, which reduces nothing and so
             // needs no insert.
             ASSERT_NE(g.GetInsertEffect(1), nullptr);
             EXPECT_FLOAT_EQ(g.GetInsertEffect(1)->loFi.bits, 1.0f / 16);
         }},
        {"bit reduction 8 is a Lo-Fi insert of bits alone", "bitreduction=\"8\"",
         [](const Group& g, const Zone&) {
             ASSERT_NE(g.GetInsertEffect(1), nullptr);
             EXPECT_EQ(g.GetInsertEffect(1)->effectType, EffectLoFi);
             EXPECT_FLOAT_EQ(g.GetInsertEffect(1)->loFi.bits, 0.5f);
             // The sample rate reduction and the noise have to be neutral, or the insert would
             // colour the sound beyond the bits the kit asked for.
             EXPECT_GE(g.GetInsertEffect(1)->loFi.downSample, 0.99999f);
             EXPECT_EQ(g.GetInsertEffect(1)->loFi.noiseLevel, 0.0f);
         }},
        {"a bitdepth routing makes the Lo-Fi insert and aims at it", "modSrc2=\"3\" modDest2=\"14\"",
         [](const Group& g, const Zone&) {
             ASSERT_NE(g.GetInsertEffect(1), nullptr);
             EXPECT_EQ(g.GetInsertEffect(1)->effectType, EffectLoFi);
             // An insert made for the routing alone starts at the full 16 bits, a share of 1, so
             // that nothing is reduced until the routing moves it.
             EXPECT_FLOAT_EQ(g.GetInsertEffect(1)->loFi.bits, 1.0f);
             // A routing keeps the place its attribute number names: modSrc2 lands in place 2
             // while places 0 and 1 stay unused.
             ASSERT_NE(g.GetExtMod(2), nullptr);
             EXPECT_EQ(g.GetExtMod(2)->targets[0].target, 48);
             EXPECT_EQ(g.GetExtMod(2)->targets[0].targetObjIdx, 1);
         }},
        {"a bitdepth routing's insert reduces bits alone", "modSrc0=\"1\" modDest0=\"14\"",
         [](const Group& g, const Zone&) {
             ASSERT_NE(g.GetInsertEffect(1), nullptr);
             EXPECT_GE(g.GetInsertEffect(1)->loFi.downSample, 0.99999f);
             EXPECT_EQ(g.GetInsertEffect(1)->loFi.noiseLevel, 0.0f);
             ASSERT_NE(g.GetExtMod(0), nullptr);
             EXPECT_EQ(g.GetExtMod(0)->targets[0].targetObjIdx, 1);
         }},
        {"a bitdepth routing keeps bits read before", "bitreduction=\"4\" modSrc2=\"3\" modDest2=\"14\"",
         [](const Group& g, const Zone&) { EXPECT_FLOAT_EQ(g.GetInsertEffect(1)->loFi.bits, 0.25f); }},
        {"status bits", "status=\"5144\"",
         [](const Group& g, const Zone&) {
             // 0x1418: key tracking, reverse, fx loop, snap; file loops
             // cleared, one-shot envelope.
             EXPECT_EQ(g.keyTracking, 1);
             EXPECT_EQ(g.reverse, 1);
             EXPECT_EQ(g.playbackMode.type, PlaybackSampler);
             // 0x1418 lacks the bit 0x20, so no volume envelope is made.
             EXPECT_EQ(Envelope(g, 0), nullptr);
         }},
        {"status without key tracking", "status=\"0\"",
         [](const Group& g, const Zone&) {
             // A status that is present and lacks the bit 8 turns key tracking off, although a
             // slot without any status has it on.
             EXPECT_EQ(g.keyTracking, 0);
             EXPECT_EQ(g.reverse, 0);
             EXPECT_EQ(g.playPosOffset.snapToZero, 0);
         }},
        {"the start snaps to zero crossings", "status=\"4096\"",
         [](const Group& g, const Zone&) {
             // The bit 0x1000 concerns the play start alone; the loop offset must not snap with
             // it.
             EXPECT_EQ(g.playPosOffset.snapToZero, 1);
             EXPECT_EQ(g.loopOffset.snapToZero, 0);
         }},
        {"the last status decides, an envelope stays on", "status=\"32\" status=\"128\"",
         [](const Group& g, const Zone&) {
             // 32 switches the envelope on, and the later 128 does not take it away again. The
             // remaining settings come from the last status.
             const IntMod* env = Envelope(g, 0);
             ASSERT_NE(env, nullptr);
             EXPECT_EQ(env->kind, IntModEnvelope);
             EXPECT_EQ(env->envelope.type, EnvelopeAhdsr);
             EXPECT_EQ(env->targets[0].target, 2);
             EXPECT_EQ(env->targets[0].intensity, 1.0f);
             EXPECT_EQ(g.keyTracking, 0);
         }},
        {"a one-shot envelope releases as it decays", "status=\"32\" vdecay=\"64\" vsustain=\"100\" vrelease=\"10\"",
         [](const Group& g, const Zone&) {
             // Status 32 lacks the sustain bit 128. The written sustain of 100 and release of 10
             // are then ignored: the level falls to 0, and the release takes the decay's time,
             // 20000 * 0.5 ^ 3.2, about 2176.
             const IntMod* env = Envelope(g, 0);
             ASSERT_NE(env, nullptr);
             EXPECT_EQ(env->envelope.sustain, 0.0f);
             EXPECT_FLOAT_EQ(env->envelope.release, float(KitTimeOracle(20000, 64)));
         }},
        {"a sustaining envelope keeps its own", "status=\"160\" vdecay=\"64\" vsustain=\"100\" vrelease=\"10\"",
         [](const Group& g, const Zone&) {
             // With the sustain bit set the slot's own values count: the level is (100 / 127) ^ 3,
             // about 0.488, and the release is about 5.7 instead of the decay's time.
             const IntMod* env = Envelope(g, 0);
             ASSERT_NE(env, nullptr);
             EXPECT_FLOAT_EQ(env->envelope.sustain, float(std::pow(100.0 / 127, 3)));
             EXPECT_FLOAT_EQ(env->envelope.release, float(KitTimeOracle(20000, 10)));
         }},
        {"level, pan and pitch", "volume=\"0.8\" pan=\"0.25\" pitch=\"2\"",
         [](const Group&, const Zone& z) {
             // The zone's volume is the slot's level times the layer's, here 0.8 * 1.0. Pan runs
             // the other way in a kit, as 1 - 2 * pan: 0.25 gives 0.5, 1 gives -1 and 0 gives 1.
             // Pitch is a factor and passes through unchanged.
             EXPECT_FLOAT_EQ(z.zoneVolume, 0.8f);
             EXPECT_FLOAT_EQ(z.zonePan, 0.5f);
             EXPECT_FLOAT_EQ(z.zoneTune, 2.0f);
         }},
        {"pan 1 and 0", "pan=\"1\"", [](const Group&, const Zone& z) { EXPECT_FLOAT_EQ(z.zonePan, -1.0f); }},
        {"pan 0", "pan=\"0\"", [](const Group&, const Zone& z) { EXPECT_FLOAT_EQ(z.zonePan, 1.0f); }},
        {"sample start", "sstart=\"250\"",
         [](const Group& g, const Zone&) { EXPECT_FLOAT_EQ(g.playPosOffset.offset, 0.25f); }},
    }, KitLayer("a.wav", "0", "127", "1.0"));
}

// A kit's decimals are read with a decimal point whatever locale the host
// process has set: under a comma-decimal one, volume 0.5, pan 0.25 and pitch
// 1.5 keep their values rather than stopping at the point.
TEST(KitImport, DecimalsReadTheSameUnderACommaDecimalLocale)
{
    // Null where such a locale can be neither found nor built. The test is skipped then, since it
    // would prove nothing under the usual locale.
    locale_t comma = MakeCommaDecimalLocale();
    if (comma == nullptr)
        GTEST_SKIP() << "no comma-decimal locale is installed or can be built here";
    // uselocale changes the calling thread alone, and its result is needed to put the former
    // locale back.
    const locale_t previous = uselocale(comma);
    // strtod has to stop at the point and return 0 here. Without this check a locale that did not
    // take effect would let the rows below pass for the wrong reason.
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.0) << "the locale is in force";
    RunSlotCases({
        {"level, pan and pitch", "volume=\"0.5\" pan=\"0.25\" pitch=\"1.5\"",
         [](const Group&, const Zone& z) {
             EXPECT_FLOAT_EQ(z.zoneVolume, 0.5f);
             EXPECT_FLOAT_EQ(z.zonePan, 0.5f);
             EXPECT_FLOAT_EQ(z.zoneTune, 1.5f);
         }},
    });
    // The order matters: a locale must not be freed while the thread still uses it. These lines
    // are reached even when a row fails, because a fatal check returns from RunSlotCases only.
    uselocale(previous);
    freelocale(comma);
}

// A routing is spread over three attributes with the same number, which may come in different
// orders. It survives the slot's end if it has a valid source and destination and, where it aims
// at an envelope's times or levels, if that envelope is on.
TEST(KitImport, RoutingsAreBuiltCleanedAndTransferred)
{
    RunSlotCases({
        {"velocity on volume at half", "modSrc0=\"1\" modDest0=\"1\" modAmt0=\"50\"",
         [](const Group& g, const Zone&) {
             const ExtMod* mod = g.GetExtMod(0);
             ASSERT_NE(mod, nullptr);
             EXPECT_EQ(mod->source, ExtModSourceVelocity);
             EXPECT_EQ(mod->active, 1);
             EXPECT_EQ(mod->targetCount, 1);
             EXPECT_EQ(mod->targets[0].target, 2);
             // Amounts are percentages: 50 becomes 0.5 and -30 becomes -0.3. A routing that names
             // no amount gets the full 1.0, as the next row shows.
             EXPECT_FLOAT_EQ(mod->targets[0].intensity, 0.5f);
         }},
        {"controller 1", "modSrc1=\"2\" modDest1=\"2\"",
         [](const Group& g, const Zone&) {
             const ExtMod* mod = g.GetExtMod(1);
             ASSERT_NE(mod, nullptr);
             // Source code 2 stands for one fixed controller, number 1, so the controller number
             // must be filled in along with the source.
             EXPECT_EQ(mod->source, ExtModSourceMidiCC);
             EXPECT_EQ(mod->ccNumber, 1);
             EXPECT_EQ(mod->targets[0].target, 3);
             EXPECT_EQ(mod->targets[0].intensity, 1.0f);
         }},
        {"sources 3..5", "modSrc0=\"3\" modDest0=\"8\" modSrc1=\"4\" modDest1=\"15\" modSrc2=\"5\" modDest2=\"17\" modSrc3=\"1\" modDest3=\"18\"",
         [](const Group& g, const Zone&) {
             // Source codes and destination codes pass through separate tables, so unlike pairs
             // are mixed here: destination 8 becomes target 6, 15 becomes 70, 17 becomes 7 and 18
             // becomes 8.
             ASSERT_NE(g.GetExtMod(3), nullptr);
             EXPECT_EQ(g.GetExtMod(0)->source, ExtModSourcePitchBend);
             EXPECT_EQ(g.GetExtMod(0)->targets[0].target, 6);
             EXPECT_EQ(g.GetExtMod(1)->source, ExtModSourceMonoAfterTouch);
             EXPECT_EQ(g.GetExtMod(1)->targets[0].target, 70);
             EXPECT_EQ(g.GetExtMod(2)->source, ExtModSourceKeyPos);
             EXPECT_EQ(g.GetExtMod(2)->targets[0].target, 7);
             EXPECT_EQ(g.GetExtMod(3)->targets[0].target, 8);
         }},
        {"a destination without a source", "modDest0=\"1\" modSrc1=\"0\" modDest1=\"1\"",
         [](const Group& g, const Zone&) {
             // The first routing has no source attribute and the second has source 0. Both count
             // as having none and are removed.
             EXPECT_EQ(g.GetExtMod(0), nullptr);
             EXPECT_EQ(g.GetExtMod(1), nullptr);
         }},
        {"a source without a destination", "modSrc0=\"1\"",
         [](const Group& g, const Zone&) { EXPECT_EQ(g.GetExtMod(0), nullptr); }},
        {"destination 16 resets the routing", "modSrc2=\"1\" modDest2=\"16\"",
         [](const Group& g, const Zone&) { EXPECT_EQ(g.GetExtMod(2), nullptr); }},
        {"a later bad source wipes the routing", "modDest0=\"1\" modAmt0=\"20\" modSrc0=\"9\"",
         [](const Group& g, const Zone&) { EXPECT_EQ(g.GetExtMod(0), nullptr); }},
        {"a source keeps an earlier amount", "modAmt4=\"-30\" modDest4=\"1\" modSrc4=\"1\"",
         [](const Group& g, const Zone&) {
             // A valid source that is read last leaves the amount and destination already stored.
             // In the row with source 9 an invalid one, also read last, clears the whole routing.
             ASSERT_NE(g.GetExtMod(4), nullptr);
             EXPECT_FLOAT_EQ(g.GetExtMod(4)->targets[0].intensity, -0.3f);
         }},
        {"routings 6 and 7 are ignored", "modSrc6=\"1\" modDest6=\"1\" modSrc7=\"1\" modDest7=\"1\"",
         [](const Group& g, const Zone&) {
             // Numbers beyond the kit's routings must not spill into a place that exists, so each
             // place is examined.
             for (int i = 0; i < Group::ExtModCount; ++i)
                 EXPECT_EQ(g.GetExtMod(i), nullptr);
         }},
        {"destination 9 on the pitch envelope", "status=\"256\" modSrc3=\"1\" modDest3=\"9\"",
         [](const Group& g, const Zone&) {
             ASSERT_NE(g.GetExtMod(3), nullptr);
             EXPECT_EQ(g.GetExtMod(3)->targets[0].target, 16);
             // For an envelope target the index names the modulator's place: 0 for the volume
             // envelope, 1 for the pitch envelope.
             EXPECT_EQ(g.GetExtMod(3)->targets[0].targetObjIdx, 1);
         }},
        {"an envelope routing with its envelope on", "modSrc0=\"1\" modDest0=\"3\" status=\"160\" modSrc1=\"1\" modDest1=\"12\" status=\"416\"",
         [](const Group& g, const Zone&) {
             // The first routing is read before the status that switches its envelope on. Whether
             // it may stay can thus be decided only once the whole slot has been read. Status 416
             // is 256 + 128 + 32, which has both envelopes on.
             ASSERT_NE(g.GetExtMod(0), nullptr);
             EXPECT_EQ(g.GetExtMod(0)->targets[0].target, 73);
             EXPECT_EQ(g.GetExtMod(0)->targets[0].targetObjIdx, 0);
             ASSERT_NE(g.GetExtMod(1), nullptr);
             EXPECT_EQ(g.GetExtMod(1)->targets[0].target, 80);
             EXPECT_EQ(g.GetExtMod(1)->targets[0].targetObjIdx, 1);
         }},
        {"only routings to an envelope's times and levels need the envelope on", "modSrc0=\"1\" modDest0=\"3\" modSrc1=\"1\" modDest1=\"9\"",
         [](const Group& g, const Zone&) {
             // Without a status both envelopes are off. Destination 3 is dropped for that reason,
             // while destination 9 stays even though there is no pitch envelope record for it to
             // act on.
             EXPECT_EQ(g.GetExtMod(0), nullptr);
             ASSERT_NE(g.GetExtMod(1), nullptr);
             EXPECT_EQ(g.GetExtMod(1)->targets[0].target, 16);
             EXPECT_EQ(g.GetExtMod(1)->targets[0].targetObjIdx, 1);
         }},
        {"an envelope routing with its envelope off", "modSrc0=\"1\" modDest0=\"3\" modSrc1=\"1\" modDest1=\"11\" status=\"32\"",
         [](const Group& g, const Zone&) {
             // Status 32 comes last and switches on the volume envelope alone: destination 3
             // belongs to it and stays, destination 11 belongs to the pitch envelope and goes.
             ASSERT_NE(g.GetExtMod(0), nullptr);
             EXPECT_EQ(g.GetExtMod(1), nullptr);
         }},
        {"out-of-table codes", "modSrc0=\"1\" modDest0=\"19\" modSrc1=\"1\" modDest1=\"-2\" modSrc2=\"-1\" modDest2=\"1\"",
         [](const Group& g, const Zone&) {
             // Codes just past either end of the tables, 19, -2 and -1, must leave no routing
             // rather than be used as an index.
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ(g.GetExtMod(i), nullptr);
         }},
    });
}

TEST(KitImport, LayersTakeTheirVelocitiesLevelsAndLoops)
{
    KitFolder folder;
    struct Case {
        const char* name;
        std::string attributes;
        std::string layer;
        std::function<void(const Zone&)> check;
    };
    // The state of a zone that loops nothing: loop 0 is marked one-shot with a length of 1, and
    // the others are off. Most rejected fx loops must end in exactly this state, not in a
    // half-written loop 1.
    auto noLoopsButOneShot = [](const Zone& z) {
        EXPECT_EQ(z.loops[0].mode, SampleLoopOneShot);
        EXPECT_EQ(z.loops[0].loopStart, 0);
        EXPECT_EQ(z.loops[0].loopLength, 1);
        EXPECT_EQ(z.loops[0].changed, 1);
        for (int i = 1; i < Zone::LoopCount; ++i)
            EXPECT_EQ(z.loops[i].mode, SampleLoopOff) << i;
    };
    const Case cases[] = {
        {"velocities and levels", "volume=\"0.8\"", KitLayer("a.wav", "10", "90", "0.5"),
         [](const Zone& z) {
             EXPECT_EQ(z.lowVelocity, 10);
             EXPECT_EQ(z.highVelocity, 90);
             // The levels multiply: 0.8 of the slot times 0.5 of the layer.
             EXPECT_FLOAT_EQ(z.zoneVolume, 0.4f);
         }},
        {"an unreadable level is silence", "output=\"1\"", KitLayer("a.wav", "0", "127", "loud"),
         [](const Zone& z) { EXPECT_EQ(z.zoneVolume, 0.0f); }},
        {"fx loop", "status=\"1024\" fxstart=\"100\" fxlength=\"200\" fxcount=\"3\"", KitLayer("a.wav"),
         [](const Zone& z) {
             // The fx loop is written to loop 1. Loop 0 belongs to the loop stored in the sample
             // file or to the one-shot mark.
             const SampleLoop& loop = z.loops[1];
             EXPECT_EQ(loop.mode, SampleLoopUntilEnd);
             EXPECT_EQ(loop.loopStart, 100);
             EXPECT_EQ(loop.loopLength, 200);
             EXPECT_EQ(loop.loopCount, 3);
             EXPECT_EQ(loop.changed, 1);
             EXPECT_EQ(loop.version, 0);
             // A zone with an fx loop must not be marked one-shot as well.
             EXPECT_NE(z.loops[0].mode, SampleLoopOneShot);
         }},
        {"an fx loop of 4 frames", "status=\"1024\" fxstart=\"100\" fxlength=\"4\" fxcount=\"126\"", KitLayer("a.wav"),
         [](const Zone& z) {
             // These values lie at the edges: 4 frames is accepted where 3 is not, and 126 is
             // still a number of passes, while 127 means endless and is stored as 0.
             EXPECT_EQ(z.loops[1].mode, SampleLoopUntilEnd);
             EXPECT_EQ(z.loops[1].loopLength, 4);
             EXPECT_EQ(z.loops[1].loopCount, 126);
         }},
        {"fx loop count 127 is endless", "fxstart=\"100\" fxlength=\"200\" fxcount=\"127\" status=\"1024\"",
         KitLayer("a.wav"), [](const Zone& z) { EXPECT_EQ(z.loops[1].loopCount, 0); }},
        {"fx loop length 3", "status=\"1024\" fxstart=\"100\" fxlength=\"3\" fxcount=\"3\"", KitLayer("a.wav"),
         noLoopsButOneShot},
        {"fx loop count 0", "status=\"1024\" fxstart=\"100\" fxlength=\"300\" fxcount=\"0\"", KitLayer("a.wav"),
         noLoopsButOneShot},
        {"a status without 0x400 drops the fx loop", "fxstart=\"100\" fxlength=\"200\" fxcount=\"3\" status=\"0\"",
         KitLayer("a.wav"), noLoopsButOneShot},
        {"no status drops the fx loop", "fxstart=\"100\" fxlength=\"200\" fxcount=\"3\"", KitLayer("a.wav"),
         noLoopsButOneShot},
        {"a negative fx loop start sets no loop", "status=\"1024\" fxstart=\"-50\" fxlength=\"200\" fxcount=\"3\"",
         KitLayer("a.wav"), noLoopsButOneShot},
        {"an fx loop past the sample is held inside it", "status=\"1024\" fxstart=\"900\" fxlength=\"5000\" fxcount=\"2\"",
         KitLayer("a.wav"),
         [](const Zone& z) {
             // The start stays at 900 and the length gives way: of the 5000 frames asked for, 1000
             // - 900 = 100 are left.
             EXPECT_EQ(z.loops[1].loopStart, 900);
             EXPECT_EQ(z.loops[1].loopLength, 100);
         }},
        {"file loops cleared, fx loop set", "status=\"1024\" fxstart=\"10\" fxlength=\"20\" fxcount=\"1\"",
         KitLayer("looped.wav"),
         [](const Zone& z) {
             // Status 1024 lacks the bit 64, so the loop found in the file is switched off even
             // though an fx loop takes its own place beside it.
             EXPECT_EQ(z.loops[0].mode, SampleLoopOff);
             EXPECT_EQ(z.loops[1].loopStart, 10);
         }},
        {"file loops cleared, no fx loop", "status=\"0\"", KitLayer("looped.wav"), noLoopsButOneShot},
        {"file loops kept", "status=\"64\"", KitLayer("looped.wav"),
         [](const Zone& z) {
             // Status 64 keeps the file's loop. Its end, 899, counts as part of the loop, hence
             // 800 frames.
             EXPECT_EQ(z.loops[0].mode, SampleLoopUntilEnd);
             EXPECT_EQ(z.loops[0].loopStart, 100);
             EXPECT_EQ(z.loops[0].loopLength, 800);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        KitQuestions questions;
        EXPECT_EQ(LoadKit(*engine, folder.Write(KitText(KitSlot(c.attributes, c.layer)))), LegacyLoaded);
        Zone* zone = KitZone(*engine, 0);
        ASSERT_NE(zone, nullptr);
        c.check(*zone);
    }
}

TEST(KitImport, SamplePathsResolveBesideTheKitAndScansListThem)
{
    KitFolder folder;
    const std::string absolute = folder.samples + "/b.wav";
    // Turns a path of this machine into the backslash form a kit may hold, so that absolute paths
    // are tried in that form too.
    auto windowsForm = [](std::string text) {
        std::replace(text.begin(), text.end(), '/', '\\');
        return text;
    };
    // Mixes a subfolder, an absolute path, a way up through the parent folder, a missing relative
    // file and a missing absolute one. Each of the two slots has a file that exists and one that
    // does not, so the order across slots shows as well.
    const std::string kit = folder.Write(KitText(
        KitSlot("label=\"x\"", KitLayer("Kick\\Kick1.wav") + KitLayer(windowsForm(absolute)) + KitLayer("nothere.wav")) +
        KitSlot("label=\"y\"", KitLayer(windowsForm(folder.scratch / "elsewhere/gone.wav")) + KitLayer("..\\Rock Samples\\a.wav"))));
    auto engine = MakeEngine();
    KitQuestions questions;
    // The two scans split the five layers between them without overlap, each in the order of the
    // document.
    EXPECT_EQ(ScanKit(*engine, kit, true), (std::vector<std::string>{"nothere.wav", "gone.wav"}));
    EXPECT_EQ(ScanKit(*engine, kit, false), (std::vector<std::string>{"Kick1.wav", "b.wav", "a.wav"}));
    // A scan builds nothing.
    EXPECT_EQ(engine->rack.GetInstrument(0), nullptr);
    EXPECT_EQ(LoadKit(*engine, kit), LegacyLoaded);
    Instrument* instrument = engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    ASSERT_EQ(instrument->GetZoneCount(), 3);
    // Compares whole paths, which the scans above do not: a file of the same name in another
    // folder would be noticed here.
    EXPECT_EQ(Native(instrument->GetZone(0)->sample->filePath), folder.samples + "/Kick/Kick1.wav");
    EXPECT_EQ(Native(instrument->GetZone(1)->sample->filePath), absolute);
    // The second slot's first layer is missing, so its zone is the third of the instrument and
    // still has to point at group 1.
    EXPECT_EQ(instrument->GetZone(2)->groupIndex, 1);
}

TEST(KitImport, EachSlotStartsFromItsOwnSettingsAndTheKitTakesItsOutputsChannels)
{
    KitFolder folder;
    // The second slot's fx loop is not switched on by the first one's status.
    const std::string kit = folder.Write(
        KitText(KitSlot("status=\"1024\" fxstart=\"100\" fxlength=\"200\" fxcount=\"3\"") +
                KitSlot("fxstart=\"100\" fxlength=\"200\" fxcount=\"3\"")));
    auto engine = MakeEngine();
    KitQuestions questions;
    // Has to be set before the load, which takes the instrument's channel count from this output.
    engine->rack.outputs[0].numChannels = 4;
    EXPECT_EQ(LoadKit(*engine, kit), LegacyLoaded);
    Instrument* instrument = engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    ASSERT_EQ(instrument->GetZoneCount(), 2);
    EXPECT_EQ(instrument->GetZone(0)->loops[1].mode, SampleLoopUntilEnd);
    // Only the first slot's status holds the bit 1024. A status or loop carried over from it would
    // switch this loop on.
    EXPECT_EQ(instrument->GetZone(1)->loops[1].mode, SampleLoopOff);
    EXPECT_EQ(instrument->GetZone(1)->loops[0].mode, SampleLoopOneShot);
    EXPECT_EQ(instrument->channelCount, 4);
}

TEST(KitImport, SlotsStreamFromDiskWhereTheyCan)
{
    KitFolder folder;
    // Status 16 is the reverse bit; the two slots are otherwise alike in what decides on
    // streaming.
    const std::string kit =
        folder.Write(KitText(KitSlot("label=\"plain\"") + KitSlot("label=\"reversed\" status=\"16\"")));
    // The library stays bound while an engine is left.
    auto holder = MakeEngine();
    // Bound before the kit is loaded, because the playback mode is chosen during the load. The
    // engine made above keeps the library bound until the end of the test.
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    auto engine = MakeEngine();
    KitQuestions questions;
    EXPECT_EQ(LoadKit(*engine, kit), LegacyLoaded);
    Instrument* instrument = engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    ASSERT_EQ(instrument->GetGroupCount(), 2);
    EXPECT_EQ(instrument->GetGroup(0)->playbackMode.type, PlaybackStreaming);
    // Streamed voices play forwards only.
    EXPECT_EQ(instrument->GetGroup(1)->playbackMode.type, PlaybackSampler);
    // Falling back from streaming must not cost the reversed slot its zone.
    EXPECT_EQ(instrument->GetZoneCount(), 2);
}

TEST(KitImport, AnEmptyFileNameIsALayerWithoutSample)
{
    KitFolder folder;
    const std::string rock = folder.Write(KitText(KitSlot("label=\"k\"", KitLayer("") + KitLayer("a.wav"))));
    // No folder of samples beside this one.
    const std::string bare = folder.Write(KitText(KitSlot("label=\"k\"", KitLayer(""))), "Bare.kit");
    auto engine = MakeEngine();
    KitQuestions questions;
    // A layer without a file name is neither found nor missing. Listing it as missing would hold
    // up the load over a file that nobody can supply.
    EXPECT_EQ(ScanKit(*engine, rock, false), (std::vector<std::string>{"a.wav"}));
    EXPECT_EQ(ScanKit(*engine, bare, true), (std::vector<std::string>{}));
    EXPECT_EQ(LoadKit(*engine, rock), LegacyLoaded);
    Instrument* instrument = engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    ASSERT_EQ(instrument->GetZoneCount(), 1);
    EXPECT_EQ(Native(instrument->GetZone(0)->sample->filePath), folder.samples + "/a.wav");
    // An empty name raises no question either, neither in the scans nor in the load.
    EXPECT_TRUE(kitQuestions.empty());
}

TEST(KitImport, TheEngineLoadsAKitAfterItsScanFindsEverySample)
{
    KitFolder folder;
    const std::string whole = folder.Write(KitText(KitSlot("label=\"k\"", KitLayer("a.wav") + KitLayer("b.wav"))));
    // The first layer goes up from "Gaps Samples" and down into "Rock Samples", so it is found
    // although the kit has no folder of its own. The two other names are missing.
    const std::string gaps = folder.Write(
        KitText(KitSlot("label=\"k\"", KitLayer("..\\Rock Samples\\a.wav") + KitLayer("lost.wav")) + KitSlot("label=\"s\"", KitLayer("x\\y.wav"))),
        "Gaps.kit");
    auto engine = MakeEngine();
    KitQuestions questions;
    EXPECT_EQ(engine->LoadPatchFile(-1, NativePath(whole), true, false, false, false, false, nullptr), PatchLoaded);
    Instrument* instrument = engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->catIconIdx, 47);
    EXPECT_EQ(instrument->GetZoneCount(), 2);
    // Without a way to ask for the missing files the load stops, the rack
    // as it was; the scan named exactly the missing files.
    EXPECT_EQ(engine->LoadPatchFile(-1, NativePath(gaps), false, false, false, false, false, nullptr), PatchNotLoaded);
    std::vector<std::string> missing;
    for (const auto& [path, replacement] : engine->MissingSamples())
        missing.push_back(path.ToNativeText());
    // Missing files are reported at the place where the loader looked for them, with the backslash
    // turned into a folder step.
    EXPECT_EQ(missing, (std::vector<std::string>{folder.scratch / "Gaps Samples/lost.wav", folder.scratch / "Gaps Samples/x/y.wav"}));
    EXPECT_EQ(engine->rack.GetInstrument(128), nullptr);
    EXPECT_TRUE(kitQuestions.empty());
}

// An editor that answers whether to go on after a sample that does not load.
class KitAnsweringGui final : public GuiServices {
public:
    // Keeps the text before it answers, so that a test can check both how often it was asked and
    // about which file.
    bool AskYesNo(const char* text) override
    {
        questions.push_back(text);
        return answer;
    }
    // No by default: a question a test did not expect stops the load and shows in its result.
    bool answer = false;
    std::vector<std::string> questions;
};

TEST(KitImport, StoppingAtAnUnreadableSampleTakesTheKitBack)
{
    KitFolder folder;
    // The length is given because the text holds zero bytes; without it the string would end at
    // the first of them, after five characters. The file exists, so it passes as found and fails
    // only when it is read.
    WriteBytes(folder.samples + "/bad.wav", std::string("RIFF\x04\0\0\0WAVEjunk", 16));
    const std::string kit = folder.Write(KitText(KitSlot("label=\"k\"", KitLayer("a.wav") + KitLayer("bad.wav")) +
                                                 KitSlot("label=\"s\"", KitLayer("b.wav"))));
    struct Case {
        bool editor;
        bool goOn;
        int32_t result;
        int32_t zones;
    };
    // The cases are going on, stopping, and having no editor to ask, which counts as stopping. A
    // file that cannot be read thus differs from a missing one, which is left out without a
    // question.
    for (const Case& c : {Case{true, true, LegacyLoaded, 2}, Case{true, false, LegacyCancelled, -1},
                          Case{false, false, LegacyCancelled, -1}}) {
        SCOPED_TRACE(std::to_string(c.editor) + std::to_string(c.goOn));
        auto engine = MakeEngine();
        KitQuestions questions;
        KitAnsweringGui gui;
        gui.answer = c.goOn;
        if (c.editor)
            engine->guiServices = &gui;
        EXPECT_EQ(LoadKit(*engine, kit), c.result);
        // The editor object is declared after the engine and destroyed before it, so the engine
        // must let go of the pointer first.
        engine->guiServices = nullptr;
        if (c.editor) {
            ASSERT_EQ(gui.questions.size(), 1u);
            EXPECT_NE(gui.questions[0].find("bad.wav"), std::string::npos);
        }
        Instrument* instrument = engine->rack.GetInstrument(0);
        if (c.zones < 0) {
            // Stopping at the second layer also takes back the group and the zone that were
            // already made.
            EXPECT_EQ(instrument, nullptr);
            continue;
        }
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->GetZoneCount(), c.zones);
        // The slot with the unreadable sample keeps its group and its good layer; only the one
        // zone is left out.
        EXPECT_EQ(instrument->GetGroupCount(), 2);
    }
}

// Two kinds of damage: a document without usable content is refused and leaves the rack empty,
// while a readable one with absurd numbers loads with each value held in its range.
TEST(KitImport, DamagedKitsAreRefusedOrReadWithinRange)
{
    KitFolder folder;
    // The layers name a missing file, so that 5000 slots cost no sample reading; the limit under
    // test is that of the groups, 4096.
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += KitSlot("label=\"s\"", KitLayer("nothere.wav"));
    // About 1e20, beyond even an unsigned 64-bit integer, so that a conversion that wraps or
    // overflows would show in the ranges checked below.
    const std::string huge = "99999999999999999999";
    std::string extremes;
    for (const char* name : {"rootKey", "lowKey", "highKey", "muteGroup", "volume", "pan", "pitch", "sstart",
                             "fxstart", "fxlength", "fxcount", "vattack", "vhold", "vdecay", "vsustain", "vrelease",
                             "pdecay1", "pdecay2", "pbreak", "pamount", "waveshaper", "bitreduction", "modSrc0",
                             "modDest0", "modAmt0", "midiChannel"})
        extremes += std::string(name) + "=\"" + huge + "\" ";
    std::string negatives;
    for (const char* name : {"rootKey", "lowKey", "highKey", "muteGroup", "volume", "pan", "pitch", "sstart",
                             "fxstart", "fxlength", "fxcount", "vattack", "vhold", "vdecay", "vsustain", "vrelease",
                             "pdecay1", "pdecay2", "pbreak", "pamount", "waveshaper", "bitreduction", "modSrc0",
                             "modDest0", "modAmt0", "modSrc1", "modDest1", "modAmt1", "midiChannel"})
        negatives += std::string(name) + "=\"-" + huge + "\" ";
    struct Case {
        const char* name;
        std::string text;
        int32_t result;
        int32_t groups;
    };
    const Case cases[] = {
        {"no slot", KitText(""), LegacyParseFailed, -1},
        {"no layer", KitText("<SampleSlot index=\"0\" label=\"a\"></SampleSlot>\n"), LegacyParseFailed, -1},
        {"slot without attributes", KitText("<SampleSlot index=\"0\">" + KitLayer("a.wav") + "</SampleSlot>\n"),
         LegacyParseFailed, -1},
        {"unclosed quote", KitText(KitSlot("label=\"a")), LegacyParseFailed, -1},
        {"5000 slots", KitText(many), LegacyLoaded, 4096},
        {"huge numbers", KitText(KitSlot(extremes + "status=\"" + huge + "\"", KitLayer("a.wav", huge, huge, huge))),
         LegacyLoaded, 1},
        {"negative numbers", KitText(KitSlot(negatives + "status=\"-1\"", KitLayer("a.wav", "-" + huge, "-5", "-1"))),
         LegacyLoaded, 1},
        {"not numbers", KitText(KitSlot("volume=\"nan\" pan=\"inf\" pitch=\"-inf\" pbreak=\"nan\" vattack=\"x\"")),
         LegacyLoaded, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        KitQuestions questions;
        EXPECT_EQ(LoadKit(*engine, folder.Write(c.text)), c.result);
        Instrument* instrument = engine->rack.GetInstrument(0);
        // A negative count marks a document that is refused. The rack slot must then be empty, not
        // hold a partly built instrument.
        if (c.groups < 0) {
            EXPECT_EQ(instrument, nullptr);
            continue;
        }
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->GetGroupCount(), c.groups);
        for (const Zone* zone : instrument->zones) {
            EXPECT_GE(zone->lowKey, 0);
            EXPECT_LE(zone->highKey, 127);
            EXPECT_GE(zone->rootKey, 0);
            EXPECT_LE(zone->rootKey, 127);
            EXPECT_GE(zone->lowVelocity, 0);
            EXPECT_LE(zone->highVelocity, 127);
            // A comparison with a value that is not a number is false, so finiteness gets a check
            // of its own with a clear result. The row with nan and inf is aimed at this.
            EXPECT_TRUE(std::isfinite(zone->zoneVolume) && std::isfinite(zone->zonePan) && std::isfinite(zone->zoneTune));
            EXPECT_GE(zone->zonePan, -1.0f);
            EXPECT_LE(zone->zonePan, 1.0f);
            for (const SampleLoop& loop : zone->loops)
                if (loop.mode > 2) {
                    EXPECT_GE(loop.loopStart, 0);
                    // Added in 64 bits: two large 32-bit values could wrap to a negative sum and
                    // pass the check.
                    EXPECT_LE(int64_t(loop.loopStart) + loop.loopLength, zone->sample->frameCount);
                }
        }
        for (const Group* group : instrument->groups) {
            // Only the upper end is checked, since -1 is the valid value for no voice group.
            EXPECT_LT(group->voiceGroup, Instrument::VoiceGroupCount);
            EXPECT_GE(group->midiChannel, -1);
            EXPECT_LE(group->midiChannel, 16);
            EXPECT_TRUE(std::isfinite(group->playPosOffset.offset));
            for (int i = 0; i < Group::IntModCount; ++i)
                if (const IntMod* mod = group->GetIntMod(i)) {
                    // Envelopes that are off are null and skipped by the condition above.
                    EXPECT_TRUE(std::isfinite(mod->envelope.attack) && std::isfinite(mod->envelope.dbd_break));
                    EXPECT_GE(mod->envelope.sustain, 0.0f);
                    EXPECT_LE(mod->envelope.sustain, 1.0f);
                }
        }
    }
}

// A kit holds the room of its largest slot or layer, not of the whole
// document: slots of 200 attributes each and a slot of 5,000 layers load
// under a limit that all of them together pass many times over, while one
// slot past the limit still fails the load and takes the kit back.
TEST(KitImport, ALoadHoldsTheRoomOfItsLargestSlotNotOfTheWholeKit)
{
    // Passed to the loader as its limit on held text. It is expressed in the store's chunks so
    // that it follows a change of the chunk size.
    constexpr std::size_t Limit = 4 * LegacyValueStore::ChunkSize;
    // Repeats one attribute with a different value each time. Each copy takes about 15 characters,
    // so 200 make some 3,000 and 6000 over 90,000.
    auto attributes = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "volume=\"0." + std::to_string(100 + i) + "\" ";
        return text;
    };
    std::string slots;
    for (int s = 0; s < 60; ++s)
        slots += KitSlot("label=\"s" + std::to_string(s) + "\" " + attributes(200));
    // The 5,000 layers have empty file names: they cost the parser text but add no zone and read
    // no sample.
    std::string layers;
    for (int i = 0; i < 5000; ++i)
        layers += KitLayer("", std::to_string(i % 128), "127", "0." + std::to_string(100 + i));
    slots += KitSlot("label=\"layers\"", layers + KitLayer("b.wav"));
    KitFolder folder;
    const std::string many = folder.Write(KitText(slots));
    const std::string large = folder.Write(KitText(KitSlot("label=\"big\" " + attributes(6000))), "Large.kit");
    auto engine = MakeEngine();
    KitQuestions questions;
    // Built here rather than through LoadKit, since the limit is an argument of the constructor.
    LegacyPatchLoader loader(*engine, Limit);
    ASSERT_EQ(loader.LoadPatch(NativePath(many), false, 0, nullptr, true, false, false), LegacyLoaded);
    Instrument* instrument = engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    // Sixty slots of attributes and the one of layers. The zones also come to 61, since the last
    // slot gives just the zone of b.wav.
    EXPECT_EQ(instrument->GetGroupCount(), 61);
    ASSERT_EQ(instrument->GetZoneCount(), 61);
    // The last zone comes from the layer behind the 5,000 empty ones, so reaching it shows that
    // the slot was read to its end.
    EXPECT_EQ(Native(instrument->GetZone(60)->sample->filePath), folder.samples + "/b.wav");
    EXPECT_TRUE(kitQuestions.empty());

    LegacyPatchLoader small(*engine, Limit);
    // Uses another address, so that the instrument loaded above cannot be mistaken for this one.
    EXPECT_EQ(small.LoadPatch(NativePath(large), false, 128, nullptr, true, false, false), LegacyParseFailed);
    EXPECT_EQ(engine->rack.GetInstrument(128), nullptr);
    // The message about the text limit is the first one kept, since the kit before it raised none.
    ASSERT_EQ(kitQuestions.size(), 1u);
    EXPECT_NE(kitQuestions[0].find("<too much text in one patch>"), std::string::npos) << kitQuestions[0];
    // The same file loads under the default limit, so the refusal above came from the limit and
    // not from the text.
    LegacyPatchLoader roomy(*engine);
    EXPECT_EQ(roomy.LoadPatch(NativePath(large), false, 128, nullptr, true, false, false), LegacyLoaded);
    ASSERT_NE(engine->rack.GetInstrument(128), nullptr);
    EXPECT_EQ(engine->rack.GetInstrument(128)->GetGroupCount(), 1);
}

TEST(KitImport, TheOldVersionImportsWhereNoOneIsThereToAsk)
{
    KitFolder folder;
    auto engine = MakeEngine();
    // With no presenter installed the question about the version cannot be put, and the loader
    // goes on as if the answer had been yes. It is set here because this test uses no
    // KitQuestions.
    OV::GP::SetMessagePresenter(nullptr);
    EXPECT_EQ(LoadKit(*engine, folder.Write(KitText(KitSlot("label=\"k\""), "2.0"))), LegacyLoaded);
    Instrument* instrument = engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(instrument->GetZoneCount(), 1);
}

// A 48 kHz sample in the 44.1 kHz engine is stored converted: the slot's
// start and fx loop, given in frames of the file, land where they are in it.
TEST(KitImport, StartAndFxLoopCountFramesOfTheFile)
{
    KitFolder folder;
    RunPython("import math, struct, wave\n"
              "w = wave.open('" + folder.samples + "/48k.wav', 'wb')\n"
              "w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)\n"
              "w.writeframes(b''.join(struct.pack('<h', int(8000 * math.sin(n / 7))) for n in range(4800)))\n"
              "w.close()\n");
    auto engine = MakeEngine();
    // Another test in this file binds the streaming library. This makes sure it is gone again,
    // because the test relies on the sample being stored converted.
    ASSERT_FALSE(DfdBinding::Get().IsReady());
    KitQuestions questions;
    const std::string kit = folder.Write(KitText(KitSlot(
        "status=\"1024\" sstart=\"2400\" fxstart=\"960\" fxlength=\"2400\" fxcount=\"2\"", KitLayer("48k.wav"))));
    ASSERT_EQ(LoadKit(*engine, kit), LegacyLoaded);
    Group* group = KitGroup(*engine, 0);
    Zone* zone = KitZone(*engine, 0);
    ASSERT_NE(zone, nullptr);
    // With a ratio of 1 the frames of the file and the stored frames would be the same, and the
    // checks below could not tell them apart.
    ASSERT_NE(zone->sample->fileFramesPerStoredFrame, 1.0);
    // The start is a fraction of the sample, 2400 of 4800 frames, and so does not depend on the
    // rate it is stored at.
    EXPECT_NEAR(group->playPosOffset.offset, 0.5f, 1e-4);
    EXPECT_EQ(zone->loops[1].mode, SampleLoopUntilEnd);
    // At 44100 / 48000 the loop starts near stored frame 882 and runs for about 2205. Both are
    // converted back to frames of the file, with one frame allowed for rounding to whole stored
    // frames.
    EXPECT_NEAR(zone->FilePosition(zone->loops[1].loopStart), 960, 1);
    EXPECT_NEAR(zone->FilePosition(zone->loops[1].loopLength), 2400, 1);
    EXPECT_LE(int64_t(zone->loops[1].loopStart) + zone->loops[1].loopLength, zone->sample->frameCount);
}

// Fills the engine heap once the parser reaches a line: the records a
// slot's end makes after it find no room.
class HeapFillingReporter final : public ProgressReporter {
public:
    // Keeps a reference to the loader, which must outlive the reporter, in order to read the line
    // it has reached.
    HeapFillingReporter(const LegacyPatchLoader& loader, int32_t line) : loader_(loader), line_(line) {}
    void SetLayout(int32_t, int32_t) override {}
    void SetTitle(const char*) override {}
    void SetMeters(const float*, const char* const*, int32_t) override {}
    void AddStatusLine(const char*) override {}
    // The loader's question whether a flag was raised serves as a hook into the middle of the
    // parse. The heap is filled once, at the first call on or after the line, and the answer stays
    // false so that the load is not interrupted.
    bool TakeFlag(int32_t) override
    {
        if (loader_.lineNumber >= line_ && !full_)
            full_.emplace();
        return false;
    }
    bool Ask(const char*) override { return false; }
    // Gives the heap its room back. To be called once the load has returned, before the engine is
    // used further.
    void Release() { full_.reset(); }

private:
    const LegacyPatchLoader& loader_;
    int32_t line_;
    // Empty until the line is reached, so the group and the zone made before it still find room.
    std::optional<ExhaustedModelHeap> full_;
};

// A slot whose end finds the engine heap full leaves its envelopes,
// routings and inserts out; its group and zone stay, and the kit ends.
TEST(KitImport, ASlotEndWithoutHeapRoomLeavesItsRecordsOut)
{
    KitFolder folder;
    // Written out by hand instead of with KitSlot, which would close the slot on the same line as
    // its layer. Here the closing element has a line to itself, so the heap can fill between the
    // layer and the slot's end.
    const std::string kit = folder.Write(
        "<?xml version=\"1.0\"?>\n<PercivoPatch name=\"Rock\" version=\"3.3\">\n"
        "<SampleSlot index=\"0\" status=\"160\" modSrc0=\"1\" modDest0=\"1\" bitreduction=\"8\">" +
        KitLayer("a.wav") + "\n</SampleSlot>\n</PercivoPatch>\n");
    auto engine = MakeEngine();
    KitQuestions questions;
    LegacyPatchLoader loader(*engine);
    // Line 4 holds the slot's closing element.
    HeapFillingReporter reporter(loader, 4);
    EXPECT_EQ(loader.LoadPatch(NativePath(kit), false, 0, &reporter, true, false, false), LegacyLoaded);
    reporter.Release();
    Instrument* instrument = engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    ASSERT_EQ(instrument->GetGroupCount(), 1);
    EXPECT_EQ(instrument->GetZoneCount(), 1);
    const Group* group = instrument->GetGroup(0);
    // Status 160, the velocity routing and the eight bits would each have made a record here. With
    // a full heap they are left out one by one and the load still counts as successful.
    EXPECT_EQ(group->GetIntMod(0), nullptr);
    EXPECT_EQ(group->GetExtMod(0), nullptr);
    EXPECT_EQ(group->GetInsertEffect(1), nullptr);
}

// A full instrument refuses a layer's zone before its sample is read (an
// unreadable one asks nothing), and a slot's group; the refused slot's
// layers add nothing.
TEST(KitImport, AFullInstrumentRefusesLayersAndSlotsBeforeTheirSamples)
{
    KitFolder folder;
    WriteBytes(folder.samples + "/bad.wav", std::string("RIFF\x04\0\0\0WAVEjunk", 16));
    std::string layers;
    // Fills the zone list to its limit exactly, so that the next layer is the first one refused.
    for (int i = 0; i < Instrument::ListLimit; ++i)
        layers += KitLayer("a.wav");
    // Missing samples fill the group list without making a zone, so a zone in this case could only
    // come from the refused slot.
    std::string slots;
    for (int i = 0; i < Instrument::ListLimit; ++i)
        slots += KitSlot("label=\"s\"", KitLayer("nothere.wav"));
    struct Case {
        const char* name;
        std::string text;
        int32_t groups;
        int32_t zones;
    };
    // In both cases a readable sample is refused along with the unreadable one: b.wav after a full
    // zone list, and a.wav in the slot without a group. If they were accepted, the zone counts
    // would tell.
    const Case cases[] = {
        {"zones", KitText(KitSlot("label=\"k\"", layers + KitLayer("bad.wav") + KitLayer("b.wav"))), 1,
         Instrument::ListLimit},
        {"groups", KitText(slots + KitSlot("label=\"late\"", KitLayer("a.wav") + KitLayer("bad.wav"))),
         Instrument::ListLimit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        KitQuestions questions;
        // Answers no by default, so a question about bad.wav would also cancel the load and not
        // just appear in the list.
        KitAnsweringGui gui;
        engine->guiServices = &gui;
        EXPECT_EQ(LoadKit(*engine, folder.Write(c.text)), LegacyLoaded);
        engine->guiServices = nullptr;
        EXPECT_TRUE(gui.questions.empty());
        Instrument* instrument = engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        EXPECT_EQ(instrument->GetGroupCount(), c.groups);
        EXPECT_EQ(instrument->GetZoneCount(), c.zones);
    }
}

// The left channel of one note of key 60 from a kit loaded as a patch file
// into a sounding engine.
std::vector<float> RenderKitNote(const std::string& kit, int32_t velocity, int32_t frames)
{
    // Each render gets an engine of its own, so no voice or effect state from one kit can sound in
    // the next.
    SoundingEngine s;
    KitQuestions questions;
    EXPECT_EQ(s.engine->LoadPatchFile(0, NativePath(kit), true, false, false, false, false, nullptr), PatchLoaded);
    // The slots rendered have both their lowest and highest key at 60, which is also the root key
    // a slot has by default, so the sample plays at its own pitch.
    return s.Play({NoteOn(0, 60, velocity)}, frames).left;
}

// A 12 kHz sine through each slot's inserts against the slot without them:
// eight bits keep the tone where it is at its level (a rate cut would
// fold it down); a bitdepth routing of no amount leaves the signal as it
// was; on eight bits, one of full amount crushes a loud note further (the
// effect leaves bits it does not reduce alone, modulated or not).
TEST(KitImport, TheBitReductionInsertSoundsAsItsBitsAlone)
{
    KitFolder folder;
    // Half a second is 22050 frames, well beyond the 8192 rendered, so the end of the sample does
    // not enter the comparison.
    RunCommand("sox -n -r 44100 -b 16 -c 1 '" + folder.samples + "/high.wav' synth 0.5 sine 12000 vol 0.5");
    constexpr int32_t Frames = 8192;
    // The names serve as file names for the script below, which reads the four renders back by
    // them.
    const std::pair<const char*, const char*> slots[] = {
        {"plain", "lowKey=\"60\" highKey=\"60\""},
        {"bits8", "lowKey=\"60\" highKey=\"60\" bitreduction=\"8\""},
        {"routed0", "lowKey=\"60\" highKey=\"60\" modSrc0=\"1\" modDest0=\"14\" modAmt0=\"0\""},
        {"routed", "lowKey=\"60\" highKey=\"60\" bitreduction=\"8\" modSrc0=\"1\" modDest0=\"14\" modAmt0=\"-100\""},
    };
    for (const auto& [name, attributes] : slots) {
        // Full velocity, because source 1 of the routings is the velocity: at 127 the amount of
        // -100 acts in full.
        const std::vector<float> left =
            RenderKitNote(folder.Write(KitText(KitSlot(attributes, KitLayer("high.wav")))),
                          127, Frames);
        std::ofstream out(folder.scratch / (std::string(name) + ".f32"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(left.data()), std::streamsize(left.size() * sizeof(float)));
    }
    // The first 2048 frames are skipped to leave out the onset. The eight-bit tone must hold 95 %
    // of its energy within 200 Hz of 12 kHz and stay within 1 dB of the plain one; the routing of
    // no amount may differ by a millionth of the energy, and the full one must differ by more than
    // a tenth.
    const std::string report = RunPython(
        "import numpy as np\n"
        "def read(name):\n"
        "    return np.fromfile('" + folder.scratch.Path() + "/' + name + '.f32', dtype=np.float32)[2048:].astype(float)\n"
        "def near(x):\n"
        "    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2\n"
        "    f = np.fft.rfftfreq(len(x), 1 / 44100)\n"
        "    return spectrum[np.abs(f - 12000) < 200].sum(), spectrum.sum()\n"
        "plain, bits8, routed0, routed = (read(n) for n in ('plain', 'bits8', 'routed0', 'routed'))\n"
        "p, _ = near(plain); b, total = near(bits8)\n"
        "print('sounds', np.sqrt(np.mean(plain ** 2)) > 0.01)\n"
        "print('bits8 tone', b / total > 0.95, abs(10 * np.log10(b / p)) < 1)\n"
        "print('routed0 same', np.sum((routed0 - plain) ** 2) < 1e-6 * np.sum(plain ** 2))\n"
        "print('routed crushed', np.sum((routed - bits8) ** 2) > 0.1 * np.sum(bits8 ** 2))\n");
    // Comparing the whole text shows in one message which of the properties failed, and it also
    // fails when the script stops early.
    EXPECT_EQ(report, "sounds True\nbits8 tone True True\nrouted0 same True\nrouted crushed True\n");
}

} // namespace
