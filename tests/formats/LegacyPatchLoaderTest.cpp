// The first-generation reader on whole files: where programs land (a
// target address, a multi, an appended multi), the header test in both byte
// orders, plain-text kits, samples inside bank files, loops, voice groups
// and modulators read into their records, module presets, cancellation,
// parse errors and the values from a file that name no record.
#include "engine/core/DfdBinding.h"
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/EffectSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "engine/core/ProgressReporter.h"
#include "engine/model/VoiceGroup.h"
#include "engine/model/Zone.h"
#include "formats/legacy/LegacyPatchLoader.h"
#include "formats/containers/MonolithContainerReader.h"
#include "formats/containers/MonolithFormat.h"
#include "formats/containers/MonolithWriter.h"
#include "gp/src/Files/MonolithReader.h"
#include "samples/core/Sample.h"
#include "VantrelUI/base/Preferences.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/BankSampleZones.h"
#include "tests/formats/MonolithLibrary.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Builds first-generation patches as XML text, packs them behind a header as compressed images,
// loads them into fresh engines and compares rack, records and messages with what the text asked
// for. Data runs from the Ld* builders through LdImage and LegacyFiles to a LegacyPatchLoader,
// made by a test itself or by LoadFile. Several tests splice elements in by searching for the
// exact text a builder wrote, so the builders' spelling is part of the tests. Two reporters take
// the place of the progress window: one cancels on a condition, the other records what it is
// shown.
std::string LdV(const std::string& name, const std::string& value)
{
    return "<V name=\"" + name + "\" value=\"" + value + "\"/>";
}

// A group with every element it needs; `modulators` replaces the empty
// modulator lists.
std::string LdGroup(const std::string& name, const std::string& parameters = "",
                    const std::string& modulators = "<IntModulators/><ExtModulators/>")
{
    // The module elements stand here in their empty form. Tests search for strings such as <Grain
    // version="1.0"/> and replace them with filled elements; if the spelling changed here, find
    // would give npos and replace would throw. The extra parameters follow volume in the same
    // list, so a repeated volume entry comes after the 0.5.
    return "<OvSS_Group index=\"0\" name=\"" + name + "\" version=\"0.80\"><Parameters>" + LdV("volume", "0.5") +
        parameters + "</Parameters>"
        "<PlayPosOffset version=\"1.0\"/><LoopOffset version=\"1.0\"/><SendLevels version=\"1.0\"/>"
        "<Grain version=\"1.0\"/><Filter version=\"1.0\"/><FXCompressor version=\"1.0\"/>"
        "<FXLoFi version=\"1.0\"/><FXShaper version=\"1.0\"/><FXStereo version=\"1.0\"/>"
        "<FXDistortion version=\"1.0\"/>" +
        modulators + "</OvSS_Group>";
}

// A zone whose sample is named by the pair key: "file" (a path text) or
// "file_ex" (a stored path).
std::string LdZone(int group, const std::string& file, const std::string& loops = "<Loops/>",
                   const std::string& key = "file")
{
    // The keys 10 and 100 are fixed so that a test can recognise the zone by them. The group
    // number is written unchecked, which lets tests name groups that do not exist, such as -1 or
    // 1000000000.
    return "<OvSS_Zone index=\"0\" groupIdx=\"" + std::to_string(group) + "\" version=\"0.80\"><Parameters>" +
        LdV("lowKey", "10") + LdV("highKey", "100") + "</Parameters>" + loops + "<Sample>" + LdV(key, file) + "</Sample></OvSS_Zone>";
}

// The index is text so that tests can write numbers no slot has. Voice group 0 is written first
// with 8 voices, and further voice groups follow it. Without zones the short form <Zones/> is
// written, but without groups the text is <Groups></Groups>, and the test of the default group
// searches for exactly that.
std::string LdProgram(const std::string& index, const std::string& name, const std::string& groups,
                      const std::string& zones = "", const std::string& voiceGroups = "")
{
    return "<OvSS_Program index=\"" + index + "\" name=\"" + name + "\" version=\"0.80\"><Parameters>" +
        LdV("masterVolume", "0.5") + "</Parameters><Polyphony><VoiceGroup index=\"0\" version=\"0.60\">" +
        LdV("maxNumVoices", "8") + "</VoiceGroup>" + voiceGroups +
        "</Polyphony><FXDelay version=\"1.0\"/><FXChorus version=\"1.0\"/><FXFlanger version=\"1.0\"/>"
        "<FXPhaser version=\"1.0\"/><FXReverb version=\"1.0\"/>"
        "<Groups>" +
        groups + "</Groups>" + (zones.empty() ? "<Zones/>" : "<Zones>" + zones + "</Zones>") + "</OvSS_Program>";
}

// The parameter x keeps the list from being empty and marks the place where a test can put bank
// options instead.
std::string LdBank(const std::string& programs, const std::string& name = "bank")
{
    return "<OvSS_Bank name=\"" + name + "\" version=\"0.80\"><Parameters>" + LdV("x", "1") + "</Parameters>" +
        programs + "</OvSS_Bank>";
}

std::string LdDocument(const std::string& body) { return "<?xml version=\"1.0\"?>\n" + body + "\n"; }

// The 36-byte header (kind magic, format version at byte 8) and the
// compressed text.
std::string LdImage(uint32_t magic, uint16_t version, const std::string& text, bool swapped = false)
{
    std::string header(LegacyPatchLoader::HeaderSize, '\0');
    // The low byte goes first, or the high byte when swapped: a magic of 0x11223344 is stored as
    // 44 33 22 11, or swapped as 11 22 33 44. The swap touches only the header fields; the
    // compressed text behind them is the same in both forms.
    for (int i = 0; i < 4; ++i)
        header[std::size_t(i)] = char(magic >> (swapped ? 24 - 8 * i : 8 * i));
    // The version is two bytes wide. Version 256 is stored as 00 01, so a reader that looked at
    // byte 8 alone would see version 0 and accept it; the header test has a row for this.
    header[8] = char(swapped ? version >> 8 : version);
    header[9] = char(swapped ? version : version >> 8);
    return header + Compress(text);
}

// Version 0x80 is the highest one the header test sees accepted for an instrument, since 0x81 is
// answered with LegacyTooNew there.
std::string InstrumentImage(const std::string& text) { return LdImage(LegacyPatchLoader::InstrumentMagic, 0x80, text); }
std::string MultiImage(const std::string& text) { return LdImage(LegacyPatchLoader::MultiMagic, 0x80, text); }

// Gives a test its own folder. Tests write different contents under one name in a loop and load
// each before writing the next, so they depend on a write replacing the earlier file.
struct LegacyFiles {
    ScratchFolder scratch;
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = scratch / name;
        WriteBytes(path, bytes);
        return path;
    }
};

// Makes a new loader for each load, so nothing a loader keeps can pass from one load to the next.
// Tests that read lineNumber or TotalLines(), or set a limit on the value store, make their loader
// themselves.
int32_t LoadFile(Engine& engine, const std::string& path, bool multi, int32_t address, bool append = false,
                 ProgressReporter* reporter = nullptr)
{
    LegacyPatchLoader loader(engine);
    return loader.LoadPatch(NativePath(path), multi, address, reporter, true, false, append);
}

// Looks only at the first address of each slot. An instrument elsewhere in a slot is not found:
// with 128 addresses to a slot, address 300 is number 44 of slot 2 and would be missing from the
// list.
std::vector<int32_t> Addresses(Engine& engine)
{
    std::vector<int32_t> found;
    for (int32_t a = 0; a < InstrumentRack::AddressLimit; a += InstrumentRack::ProgramCount)
        if (engine.rack.GetInstrument(a) != nullptr)
            found.push_back(a);
    return found;
}

// An empty address and an instrument without a name text both give "(none)", so a failed
// comparison prints something readable instead of reading through a null pointer.
std::string NameAt(Engine& engine, int32_t address)
{
    Instrument* instrument = engine.rack.GetInstrument(address);
    return instrument != nullptr && instrument->name.Text() != nullptr ? instrument->name.Text() : "(none)";
}

// Answers the cancel question yes once the line counter passes a line.
class CancellingReporter final : public ProgressReporter {
public:
    // The condition is handed in as a function because it usually looks at the loader that is
    // running. What it refers to has to outlive the load.
    explicit CancellingReporter(std::function<bool()> cancelNow) : cancelNow_(std::move(cancelNow)) {}
    void SetLayout(int32_t, int32_t) override {}
    void SetTitle(const char* text) override { title = text; }
    void SetMeters(const float*, const char* const*, int32_t) override {}
    void AddStatusLine(const char*) override {}
    // The loader polls this while it reads, so the function runs in the middle of a load. One test
    // uses that to start a second load inside the first.
    bool TakeFlag(int32_t) override { return cancelNow_(); }
    // Answering yes confirms a cancel. Error messages arrive here too when a load has a reporter,
    // so the list holds questions and errors in the order they were shown.
    bool Ask(const char* text) override
    {
        asked.push_back(text);
        return true;
    }
    std::string title;
    std::vector<std::string> asked;

private:
    std::function<bool()> cancelNow_;
};

// An index in the file counts slots while a target counts addresses, so index 5 means address 5 *
// 128 = 640. The multi skips index 2 to show whether gaps between programs survive.
TEST(LegacyPatchLoader, ProgramsLandWhereTheirIndexOrTheTargetSays)
{
    LegacyFiles files;
    const std::string single = files.Write("one.vqi", InstrumentImage(LdDocument(LdProgram("5", "five", LdGroup("g")))));
    const std::string multi = files.Write(
        "m.vqm", MultiImage(LdDocument(LdBank(LdProgram("0", "a", LdGroup("g")) + LdProgram("1", "b", LdGroup("g")) +
                                              LdProgram("3", "c", LdGroup("g"))))));
    struct Case {
        const char* name;
        std::string file;
        bool multi;
        int32_t address;
        bool append;
        int32_t occupiedUpTo;
        int32_t result;
        std::vector<int32_t> addresses;
    };
    // An address of -1 leaves the choice to the index in the file. Appending moves the indexes
    // behind the last held slot: with slots 0 to 9 held the offset is 10, so programs 0, 1 and 3
    // land in slots 10, 11 and 13, and slot 12 stays empty.
    const Case cases[] = {
        {"an instrument at a target address", single, false, 300, false, -1, LegacyLoaded, {}},
        {"an instrument at its own index", single, false, -1, false, -1, LegacyLoaded, {5 * 128}},
        {"a multi by its indexes", multi, true, -1, false, -1, LegacyLoaded, {0, 128, 3 * 128}},
        {"a multi ignores the target", multi, true, 700, false, -1, LegacyLoaded, {0, 128, 3 * 128}},
        {"appended behind slot 9", multi, true, -1, true, 9, LegacyLoaded,
         {0, 128, 2 * 128, 3 * 128, 4 * 128, 5 * 128, 6 * 128, 7 * 128, 8 * 128, 9 * 128, 10 * 128, 11 * 128,
          13 * 128}},
        {"appended until it does not fit", multi, true, -1, true, 61, LegacyNoRoom, {}},
        {"appended to a full rack", multi, true, -1, true, 63, LegacyNoRoom, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        // With occupiedUpTo at -1 the loop does not run and the rack stays empty.
        for (int32_t s = 0; s <= c.occupiedUpTo; ++s)
            AddInstrument(*engine, s * 128)->EnsureGroup();
        EXPECT_EQ(LoadFile(*engine, c.file, c.multi, c.address, c.append), c.result);
        // Address 300 is not the first of its slot, so Addresses() cannot show it and the name is
        // asked for instead. Slot 5, which the file's own index names, must stay empty.
        if (c.address == 300) {
            EXPECT_EQ(NameAt(*engine, 300), "five");
            EXPECT_EQ(engine->rack.GetInstrument(5 * 128), nullptr);
        } else if (c.occupiedUpTo == 61) {
            // Programs 0 and 1 went to slots 62 and 63; program 3 did not fit.
            EXPECT_EQ(NameAt(*engine, 62 * 128), "a");
            // The offset is 62 here, so program 3 would need slot 65 while the last slot is 63.
            // The load answers LegacyNoRoom, yet the two programs placed before that point stay in
            // the rack.
            EXPECT_EQ(NameAt(*engine, 63 * 128), "b");
        } else if (c.occupiedUpTo == 63) {
            EXPECT_EQ(Addresses(*engine).size(), 64u);
        } else {
            EXPECT_EQ(Addresses(*engine), c.addresses);
        }
        // The value -1 means that no load is running. It is checked after the refused loads as
        // well, since a load that ends early has to reset it too.
        EXPECT_EQ(engine->loadProgress, -1.0f);
    }
    // A refusal releases the load for the next one.
    auto engine = MakeEngine();
    for (int32_t s = 0; s < 64; ++s)
        AddInstrument(*engine, s * 128)->EnsureGroup();
    EXPECT_EQ(LoadFile(*engine, multi, true, -1, true), LegacyNoRoom);
    // A target address needs no free slot. Address 130 is the third one of slot 1, and the load
    // succeeds although all 64 slots are held.
    EXPECT_EQ(LoadFile(*engine, single, false, 130), LegacyLoaded);
}

TEST(LegacyPatchLoader, ABankGivesItsSlotsTheChannelSoloAndMuteOfTheirPrograms)
{
    LegacyFiles files;
    // Puts the parameters directly behind masterVolume, inside the program's own list. The search
    // text has to match what LdProgram writes, value included.
    auto program = [](const char* index, const std::string& parameters) {
        std::string text = LdProgram(index, "p", LdGroup("g"));
        const std::string master = LdV("masterVolume", "0.5");
        text.replace(text.find(master), master.size(), master + parameters);
        return text;
    };
    const std::string path = files.Write(
        "c.vqm", MultiImage(LdDocument(LdBank(program("0", LdV("muteMode", "solo") + LdV("midiChannel", "3")) +
                                              program("1", LdV("muteMode", "mute") + LdV("midiChannel", "5")) +
                                              program("2", LdV("midiChannel", "-1"))))));
    auto engine = MakeEngine();
    ASSERT_EQ(LoadFile(*engine, path, true, -1), LegacyLoaded);
    const InstrumentRack& rack = engine->rack;
    // Slot 2 comes from a program with a stored channel of -1 and is expected on channel 2, the
    // number of its own slot. The other two take the stored channel as it stands.
    struct Expected {
        int32_t slot;
        int16_t channel;
        bool solo, mute;
    };
    // A slot that is not soloed takes no solo from the others.
    for (Expected e : {Expected{0, 3, true, false}, Expected{1, 5, false, true}, Expected{2, 2, false, false}}) {
        SCOPED_TRACE(e.slot);
        EXPECT_EQ(rack.midiChannel[e.slot], e.channel);
        EXPECT_EQ((rack.slotFlags[e.slot] & SlotSoloed) != 0, e.solo);
        EXPECT_EQ((rack.slotFlags[e.slot] & SlotMuted) != 0, e.mute);
    }
}

// The engine options a multi of the first generation carries are read and
// left: outputs and streaming stay as this machine has them.
TEST(LegacyPatchLoader, AMultisEngineOptionsChangeNeitherOutputsNorStreaming)
{
    LegacyFiles files;
    std::string bank = LdBank(LdProgram("0", "p", LdGroup("g")));
    const std::string options = LdV("numOutStereo", "2") + LdV("numOutMono", "7") +
        LdV("streamingBufferSize", "999") + LdV("numStreamingVoices", "3");
    // The options take the place of the x parameter, which puts them into the parameter list of
    // the bank and not into that of its program.
    bank.replace(bank.find(LdV("x", "1")), LdV("x", "1").size(), options);
    const std::string path = files.Write("options.vqm", MultiImage(LdDocument(bank)));
    auto engine = MakeEngine();
    engine->rack.SetDefaultOutputs();
    Preferences& preferences = GetPreferences();
    // Gathers the streaming preferences and the channel count of each output into one list.
    // Comparing two such lists also notices an output that was added or removed, because the
    // lengths then differ.
    auto state = [&] {
        std::vector<int64_t> values{preferences.dfdEasyMode.load(), preferences.dfdEasyModeMem.load(),
                                    preferences.dfdChannelSlotSize.load(), preferences.dfdNumChannelSlots.load()};
        for (const EngineOutputChannel& output : engine->rack.outputs)
            values.push_back(output.numChannels);
        return values;
    };
    const std::vector<int64_t> before = state();
    ASSERT_EQ(LoadFile(*engine, path, true, -1), LegacyLoaded);
    // Without this check, a load that placed nothing at all would pass the comparison below.
    ASSERT_NE(engine->rack.GetInstrument(0), nullptr);
    EXPECT_EQ(state(), before);
}

TEST(LegacyPatchLoader, TheHeaderDecidesByMagicVersionAndByteOrder)
{
    LegacyFiles files;
    const std::string program = LdDocument(LdProgram("0", "p", LdGroup("g")));
    const std::string preset = LdDocument("<OvSS_Preset version=\"0.50\"><FXDelay version=\"1.0\"/></OvSS_Preset>");
    struct Case {
        const char* name;
        std::string fileName;
        std::string bytes;
        bool multi;
        int32_t result;
    };
    // A wrong kind and a version that is too new give different answers. Bare text is taken under
    // the name a.kit but refused as a wrong magic under a.vqi, and a kit with a header loads as
    // well. The cut image keeps its 36 header bytes and 24 bytes of compressed text, so the header
    // passes and the failure has to come from the text.
    const Case cases[] = {
        {"primary magic", "a.vqi", LdImage(LegacyPatchLoader::InstrumentMagic, 0x80, program), false, LegacyLoaded},
        {"alternate magic", "a.vqi", LdImage(LegacyPatchLoader::InstrumentAlternateMagic, 0x60, program), false,
         LegacyLoaded},
        {"swapped header", "a.vqi", LdImage(LegacyPatchLoader::InstrumentMagic, 0x80, program, true), false,
         LegacyLoaded},
        {"version 0x81", "a.vqi", LdImage(LegacyPatchLoader::InstrumentMagic, 0x81, program), false, LegacyTooNew},
        {"version 256", "a.vqi", LdImage(LegacyPatchLoader::InstrumentMagic, 256, program), false, LegacyTooNew},
        {"a multi's magic for an instrument", "a.vqi", LdImage(LegacyPatchLoader::MultiMagic, 0x80, program), false,
         LegacyWrongMagic},
        {"an instrument's magic for a multi", "a.vqm", LdImage(LegacyPatchLoader::InstrumentMagic, 0x80, program),
         true, LegacyWrongMagic},
        {"no header", "a.vqi", program, false, LegacyWrongMagic},
        {"shorter than a header", "a.vqi", std::string(20, '\x12'), false, LegacyWrongMagic},
        {"a kit file is plain text", "a.kit", program, false, LegacyLoaded},
        {"a kit with a header", "a.KIT", InstrumentImage(program), false, LegacyLoaded},
        {"a cut compressed text", "a.vqi", InstrumentImage(program).substr(0, 60), false, LegacyParseFailed},
        {"a damaged compressed text", "a.vqi",
         [&] {
             std::string bytes = InstrumentImage(program);
             // The damage starts at byte 50, behind the 36-byte header, and leaves the last 8
             // bytes alone. An exclusive or with a value other than 0 changes each byte it hits,
             // so the text is damaged for certain while magic and version still pass.
             for (std::size_t i = 50; i < bytes.size() - 8; i += 7)
                 bytes[i] = char(bytes[i] ^ 0x5a);
             return bytes;
         }(),
         false, LegacyParseFailed},
        {"a missing file", "", "", false, LegacyCannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture capture;
        auto engine = MakeEngine();
        // An empty file name marks the row whose file is never written.
        std::string path = c.fileName.empty() ? files.scratch / "missing.vqi" : files.Write(c.fileName, c.bytes);
        EXPECT_EQ(LoadFile(*engine, path, c.multi, -1), c.result);
        // Checks both directions: a load that succeeds fills slot 0, and one that is refused or
        // fails leaves it empty.
        EXPECT_EQ(engine->rack.GetInstrument(0) != nullptr, c.result == LegacyLoaded);
    }
    // Module presets read up to version 0x50.
    for (uint16_t version : {uint16_t(0x50), uint16_t(0x51)}) {
        auto engine = MakeEngine();
        AddInstrument(*engine, 0)->EnsureGroup();
        std::string path = files.Write("p.vqp", LdImage(LegacyPatchLoader::PresetMagic, version, preset));
        LegacyPatchLoader loader(*engine);
        // A group of -1 aims the preset at the instrument itself, while 0 or more names one of its
        // groups.
        EXPECT_EQ(loader.LoadModulePreset(NativePath(path), 0, -1, 0, false),
                  version == 0x50 ? LegacyLoaded : LegacyTooNew);
    }
}

TEST(LegacyPatchLoader, SwappedHeadersReadTheirSamplePathsWithTheOtherSeparators)
{
    LegacyFiles files;
    struct Case {
        bool swapped;
        const char* file;
    };
    // Both rows name the same file relative to the patch. The ordinary file separates folders with
    // a backslash. The swapped one uses colons, where a leading colon marks a path relative to the
    // folder of the patch.
    for (Case c : {Case{false, "sub\\x.wav"}, Case{true, ":sub:x.wav"}}) {
        SCOPED_TRACE(c.file);
        const std::string text = LdDocument(LdProgram("0", "p", LdGroup("g"), LdZone(0, c.file)));
        std::string path = files.Write("s.vqi", LdImage(LegacyPatchLoader::InstrumentMagic, 0x80, text, c.swapped));
        auto engine = MakeEngine();
        LegacyPatchLoader loader(*engine);
        std::vector<Path> missing;
        // The sample is never written, so the scan has to list it as missing, and the listed path
        // shows how the separators were read.
        EXPECT_EQ(loader.ScanPatch(NativePath(path), missing, true), LegacyLoaded);
        ASSERT_EQ(missing.size(), 1u);
        EXPECT_EQ(missing[0].ToNativeText(), files.scratch / "sub/x.wav");
        EXPECT_TRUE(Addresses(*engine).empty()) << "a scan changes nothing";
    }
}

TEST(LegacyPatchLoader, ZonesLoopsVoiceGroupsAndModulatorsReachTheirRecords)
{
    LegacyFiles files;
    std::vector<std::string> wavs = WriteTestWavs(files.scratch.Path(), 1, 4000, 44100, 1);
    const std::string wav = std::filesystem::path(wavs[0]).filename().string();
    // Loops 9 and -1 carry a start of 7. If either of them were written to loop 2, the check for a
    // start of 100 further down would fail.
    const std::string loops = "<Loops><Loop index=\"2\" version=\"0.80\">" + LdV("loopStart", "100") +
        LdV("loopLength", "500") + "</Loop><Loop index=\"9\" version=\"0.80\">" + LdV("loopStart", "7") +
        "</Loop><Loop index=\"-1\" version=\"0.80\">" + LdV("loopStart", "7") + "</Loop></Loops>";
    // Internal modulators 1 and 2 differ in the version of their Arpegg element, 0.5 against 0.60,
    // and that decides about the sign: the same step of 0.25 is expected as -0.25 in the first and
    // as 0.25 in the second. Indexes 16 and 1000000000, and 32 among the external ones, must not
    // stop the load. The XSync refers to modulator 13, which this group does not define.
    const std::string modulators =
        "<IntModulators>"
        "<OvSS_IntMod index=\"1\" version=\"0.60\">" + LdV("target", "volume") + LdV("intensity", "1") +
        "<Arpegg type=\"\" version=\"0.5\">" + LdV("step_0", "0.25") + LdV("step_1", "-0.5") + "</Arpegg></OvSS_IntMod>"
        "<OvSS_IntMod index=\"2\" version=\"0.60\">" + LdV("target", "volume") + LdV("intensity", "1") +
        "<Arpegg type=\"\" version=\"0.60\">" + LdV("step_0", "0.25") + "</Arpegg></OvSS_IntMod>"
        "<OvSS_IntMod index=\"16\" version=\"0.60\">" + LdV("target", "pan") + "<LFO type=\"sine\" version=\"0.6\">" +
        LdV("frequency", "2") + "</LFO></OvSS_IntMod>"
        "<OvSS_IntMod index=\"1000000000\" version=\"0.60\">" + LdV("target", "pan") +
        "<LFO type=\"sine\" version=\"0.6\">" + LdV("frequency", "2") + "</LFO></OvSS_IntMod>"
        "<OvSS_IntMod index=\"4\" version=\"0.60\">" + LdV("target", "pan") + LdV("target_99", "volume") +
        "<LFO type=\"sine\" version=\"0.6\">" + LdV("frequency", "2") + "</LFO></OvSS_IntMod>"
        "<OvSS_IntMod index=\"5\" version=\"0.60\">" + LdV("target", "pan") +
        "<XSync type=\"\" version=\"0.6\">" + LdV("modIdx", "13") + "</XSync></OvSS_IntMod>"
        "</IntModulators><ExtModulators>"
        "<OvSS_ExtMod index=\"3\" version=\"0.80\">" + LdV("target", "pan") + LdV("intensity", "1") +
        LdV("source", "midiCC") + "<ModTable version=\"0.1\">" + LdV("t0", "0.5") + LdV("t127", "0.75") +
        "</ModTable></OvSS_ExtMod>"
        "<OvSS_ExtMod index=\"6\" version=\"0.50\">" + LdV("target", "volume") + LdV("intensity", "-0.5") +
        LdV("source", "velocity") + "<ModTable version=\"0.1\">" + LdV("t0", "0.25") + LdV("t127", "0.5") +
        "</ModTable></OvSS_ExtMod>"
        "<OvSS_ExtMod index=\"32\" version=\"0.80\">" + LdV("target", "pan") + LdV("source", "midiCC") +
        "</OvSS_ExtMod>"
        "</ExtModulators>";
    // The voice group of index 64 stands before the one of index 2, so passing over it must not
    // keep the next one from being read.
    const std::string voiceGroups = "<VoiceGroup index=\"64\" version=\"0.60\">" + LdV("maxNumVoices", "3") +
        "</VoiceGroup><VoiceGroup index=\"2\" version=\"0.60\">" + LdV("maxNumVoices", "5") + "</VoiceGroup>";
    const std::string text = LdDocument(LdProgram("0", "p", LdGroup("g", "", modulators),
                                                  LdZone(0, wav, loops) + LdZone(0, "gone.wav") + LdZone(7, wav),
                                                  voiceGroups));
    const std::string path = files.Write("z.vqi", InstrumentImage(text));
    auto engine = MakeEngine();
    // A missing sample and a zone of an unknown group do not fail the load. They only cost the
    // zones concerned, so the answer is still LegacyLoaded.
    ASSERT_EQ(LoadFile(*engine, path, false, -1), LegacyLoaded);
    Instrument* instrument = engine->rack.GetInstrument(0);
    ASSERT_NE(instrument, nullptr);
    EXPECT_EQ(NameAt(*engine, 0), "p");
    // The zone whose sample is missing and the one of a group that does not
    // exist are gone.
    ASSERT_EQ(instrument->GetZoneCount(), 1);
    Zone* zone = instrument->GetZone(0);
    ASSERT_NE(zone->sample, nullptr);
    EXPECT_EQ(zone->lowKey, 10);
    EXPECT_EQ(zone->GetLoop(2)->loopStart, 100);
    EXPECT_EQ(zone->GetLoop(2)->loopLength, 500);
    // Voice group 2 takes its 5 voices from the added element, while voice group 0 keeps the 8
    // that LdProgram writes, so neither element spilled into the other's record.
    EXPECT_EQ(instrument->voiceGroups[2].maxNumVoices, 5);
    EXPECT_EQ(instrument->voiceGroups[0].maxNumVoices, 8);
    ASSERT_EQ(instrument->GetGroupCount(), 1);
    Group* group = instrument->GetGroup(0);
    EXPECT_EQ(group->name.Text(), std::string("g"));
    // Old step modulators on volume alone ran with the other sign.
    ASSERT_NE(group->GetIntMod(1), nullptr);
    EXPECT_EQ(group->GetIntMod(1)->kind, IntModStepModulator);
    EXPECT_EQ(group->GetIntMod(1)->arpegg.steps[0], -0.25f);
    EXPECT_EQ(group->GetIntMod(1)->arpegg.steps[1], 0.5f);
    ASSERT_NE(group->GetIntMod(2), nullptr);
    EXPECT_EQ(group->GetIntMod(2)->arpegg.steps[0], 0.25f);
    // target_99 names no entry: only the first target is read.
    ASSERT_NE(group->GetIntMod(4), nullptr);
    EXPECT_EQ(group->GetIntMod(4)->targetCount, 1);
    // An XSync naming no modulator is dropped.
    EXPECT_TRUE(group->GetIntMod(5) == nullptr || group->GetIntMod(5)->kind == IntModFree);
    // The table inside the external modulator is its own.
    ExtMod* source = group->GetExtMod(3);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->useModTable);
    EXPECT_NEAR(source->modTable[0], 0.5f, 1e-6f);
    EXPECT_NEAR(source->modTable[127], 0.75f, 1e-6f);
    // Older velocity sources with a negative first intensity ran their table
    // upside down.
    ExtMod* velocity = group->GetExtMod(6);
    ASSERT_NE(velocity, nullptr);
    EXPECT_TRUE(velocity->useModTable);
    // Each checked entry v becomes 1 - v and stays in its place: 0.25 at t0 turns into 0.75, and
    // 0.5 at t127 remains 0.5. If the order of the table were reversed instead, entry 0 would be
    // 0.5.
    EXPECT_NEAR(velocity->modTable[0], 0.75f, 1e-6f);
    EXPECT_NEAR(velocity->modTable[127], 0.5f, 1e-6f);
}

// A zone whose sample lies inside a bank file, stored as the converter's
// place in the bank (a file made elsewhere: this system writes the dialect
// with plain paths only), loads through the converter while the bank is
// there, and is a missing sample once it is gone, as in the current dialect.
TEST(LegacyPatchLoader, ZonesOfSamplesInsideBankFilesLoadWhileTheBankIsThere)
{
    BankSampleFolder folder;
    const std::string file = folder.scratch / "b.vqi";
    for (const BankSamplePlace& place : folder.places) {
        SCOPED_TRACE(place.name);
        const std::string stored = place.location.ToStoredText().Text();
        // The leading # marks the stored form of a location. The check makes sure that the zone
        // below really uses that form and not a plain path.
        ASSERT_EQ(stored[0], '#');
        // The key file_ex tells the reader that the value is a stored path; under the key file the
        // same text would be taken as path text.
        const std::string zone = LdZone(0, stored, "<Loops/>", "file_ex");
        WriteBytes(file, InstrumentImage(LdDocument(LdProgram("0", "p", LdGroup("g"), zone))));
        ExpectTheBankSampleZone(file, place);
    }
}

// The effect type of the first slot of a chain holding one, or 0.
int32_t FirstEffect(EffectSlot* const* slots, int count)
{
    // A slot can be a null pointer or hold an empty module, and both are passed over. The count is
    // passed in so that a caller can leave out slots at the end of the chain.
    for (int i = 0; i < count; ++i)
        if (slots[i] != nullptr && !slots[i]->IsEmpty())
            return slots[i]->effectType;
    return 0;
}

TEST(LegacyPatchLoader, EffectElementsReachTheChainTheirVersionAndOwnerName)
{
    LegacyFiles files;
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        int32_t instrumentInsert;
        int32_t groupInsert;
        int32_t send;
    };
    // The three numbers are the first effect found among the instrument's inserts, the group's
    // inserts and the sends, with 0 for none. Each row therefore also checks that the effect did
    // not land in one of the other two chains. The two lo-fi rows lie on either side of the
    // version where the owner changes.
    const Case cases[] = {
        {"a group's lo-fi of 0.50 belongs to the instrument", "<FXLoFi version=\"1.0\"/>",
         "<FXLoFi version=\"0.50\"><V name=\"bypass\" value=\"no\"/></FXLoFi>", EffectLoFi, 0, 0},
        {"a group's lo-fi of 0.51 is the group's", "<FXLoFi version=\"1.0\"/>",
         "<FXLoFi version=\"0.51\"><V name=\"bypass\" value=\"no\"/></FXLoFi>", 0, EffectLoFi, 0},
        {"a program's reverb is a send", "<FXReverb version=\"1.0\"/>",
         "<FXReverb version=\"1.0\"><V name=\"returnLevel\" value=\"1\"/></FXReverb>", 0, 0, EffectReverb},
        {"empty forms place nothing", "", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = LdDocument(LdProgram("0", "p", LdGroup("g")));
        // The last row has nothing to search for and loads the program as LdProgram wrote it, with
        // its effect elements in their empty form.
        if (c.from[0] != 0)
            text.replace(text.find(c.from), std::strlen(c.from), c.to);
        auto engine = MakeEngine();
        ASSERT_EQ(LoadFile(*engine, files.Write("e.vqi", InstrumentImage(text)), false, 0), LegacyLoaded);
        Instrument* instrument = engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        // The send-levels module the conversion places in the last insert
        // slot is left out of the insert comparison.
        EXPECT_EQ(FirstEffect(instrument->insertEffects, Instrument::EffectSlotCount - 1), c.instrumentInsert);
        EXPECT_EQ(FirstEffect(instrument->GetGroup(0)->insertFx, Group::InsertSlotCount - 1), c.groupInsert);
        EXPECT_EQ(FirstEffect(instrument->sendEffects, Instrument::EffectSlotCount), c.send);
    }
}

TEST(LegacyPatchLoader, APresetReplacesAModulatorButKeepsItsTargets)
{
    LegacyFiles files;
    // The element carries its own index 9 and a volume target, and the test expects neither to be
    // used: the call names slot 3, and the targets already there stay.
    const std::string preset = LdDocument("<OvSS_Preset version=\"0.50\"><OvSS_IntMod index=\"9\" version=\"0.60\">" +
                                          LdV("target", "volume") + "<LFO type=\"square\" version=\"0.6\">" +
                                          LdV("frequency", "7") + "</LFO></OvSS_IntMod></OvSS_Preset>");
    const std::string path = files.Write("p.vqp", LdImage(LegacyPatchLoader::PresetMagic, 0x50, preset));
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    instrument->EnsureGroup();
    Group* group = instrument->GetGroup(0);
    IntMod* existing = group->ProvideLegacyIntMod(3);
    ASSERT_NE(existing, nullptr);
    existing->kind = IntModLfo;
    // The target 70 and intensity 0.25 are set by hand, and the preset gives no intensity at all.
    // If the targets were taken from the file, the checks at the end would fail.
    existing->targets[0].target = 70;
    existing->targets[0].intensity = 0.25f;
    existing->targetCount = 1;
    LegacyPatchLoader loader(*engine);
    EXPECT_EQ(loader.LoadModulePreset(NativePath(path), 0, 0, 3, false), LegacyLoaded);
    IntMod* mod = group->GetIntMod(3);
    ASSERT_NE(mod, nullptr);
    // The frequency 7 comes from the preset and shows that the modulator was replaced, while the
    // targets below still hold the values set above.
    EXPECT_EQ(mod->frequency, 7.0f);
    EXPECT_EQ(mod->targetCount, 1);
    EXPECT_EQ(mod->targets[0].target, 70);
    EXPECT_EQ(mod->targets[0].intensity, 0.25f);
    EXPECT_EQ(group->GetIntMod(9), nullptr) << "the slot aimed at decides, not the element's index";
}

TEST(LegacyPatchLoader, CancellingKeepsTheFinishedProgramsAndRemovesTheOneBeingRead)
{
    LegacyFiles files;
    std::string programs;
    for (int i = 0; i < 3; ++i)
        programs += "\n" + LdProgram(std::to_string(i), "p" + std::to_string(i), "\n" + LdGroup("g") + "\n");
    const std::string path = files.Write("m.vqm", MultiImage(LdDocument(LdBank(programs))));
    auto engine = MakeEngine();
    // The third program opens on line 9; line 10 holds its group.
    LegacyPatchLoader loader(*engine);
    // The reporter looks at the loader by reference, so the loader has to be made first. The
    // condition holds only while the counter stands at 10, inside the third program.
    CancellingReporter reporter([&] { return loader.lineNumber == 10; });
    EXPECT_EQ(loader.LoadPatch(NativePath(path), true, -1, &reporter, true, false, false), LegacyCancelled);
    EXPECT_EQ(reporter.asked, std::vector<std::string>{"really cancel?"});
    EXPECT_EQ(reporter.title, "loading patch...");
    // The two finished programs keep their slots. The third had begun, and its half-read
    // instrument is taken out again, so slot 2 is empty.
    EXPECT_EQ(Addresses(*engine), (std::vector<int32_t>{0, 128}));

    // Text the cancel left unread still goes through the grammar: an error
    // in it is reported, but the load still answers a cancel.
    const std::string broken = files.Write("b.vqm", MultiImage(LdDocument(LdBank(programs + "\n<OvSS_Zones/>"))));
    auto other = MakeEngine();
    LegacyPatchLoader second(*other);
    CancellingReporter cancelling([&] { return second.lineNumber == 10; });
    EXPECT_EQ(second.LoadPatch(NativePath(broken), true, -1, &cancelling, true, false, false), LegacyCancelled);
    ASSERT_EQ(cancelling.asked.size(), 2u);
    EXPECT_EQ(cancelling.asked[0], "really cancel?");
    // Searching backwards from position 0 can only match at the start of the text, so this is a
    // test for the prefix. The line number and the detail behind it are left open.
    EXPECT_EQ(cancelling.asked[1].rfind("ERROR parsing input file at line ", 0), 0u) << cancelling.asked[1];
}

TEST(LegacyPatchLoader, AParseErrorTakesBackOnlyWhatTheLoadMade)
{
    LegacyFiles files;
    // The grammar does not take this element at the places where the rows insert it, behind the
    // programs of a bank or behind a group, and that is what makes the parse fail.
    const std::string broken = "<OvSS_Zones/>";
    struct Case {
        const char* name;
        std::string file;
        bool multi;
        bool append;
        std::vector<int32_t> addresses;
    };
    // The rack holds instruments at 0 and 128 before each load. A multi that is not appended
    // leaves the rack empty when it fails, so those two are gone as well. An appended multi and a
    // single instrument take back their own programs only, and both held instruments stay.
    const Case cases[] = {
        {"a multi", files.Write("a.vqm", MultiImage(LdDocument(LdBank(LdProgram("0", "a", LdGroup("g")) +
                                                                      LdProgram("1", "b", LdGroup("g")) + broken)))),
         true, false, {}},
        {"an appended multi", files.Write("b.vqm", MultiImage(LdDocument(LdBank(LdProgram("0", "a", LdGroup("g")) +
                                                                                 broken)))),
         true, true, {0, 128}},
        {"an instrument", files.Write("c.vqi", InstrumentImage(LdDocument(LdProgram("0", "a", LdGroup("g") + broken)))),
         false, false, {0, 128}},
        {"an unclosed quote", files.Write("d.vqi", InstrumentImage(LdDocument("<OvSS_Program index=\"0\" name=\"a"))),
         false, false, {0, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        AddInstrument(*engine, 0)->EnsureGroup();
        AddInstrument(*engine, 128)->EnsureGroup();
        MessageCapture capture;
        // Instruments are aimed at slot 5, which is free beforehand, so anything left behind by
        // the failed load would show up as address 640.
        EXPECT_EQ(LoadFile(*engine, c.file, c.multi, c.multi ? -1 : 5 * 128, c.append), LegacyParseFailed);
        EXPECT_EQ(Addresses(*engine), c.addresses);
        ASSERT_EQ(capture.messages.size(), 1u);
        EXPECT_EQ(capture.messages[0].rfind("ERROR parsing input file at line ", 0), 0u) << capture.messages[0];
    }

    // A preset never takes its target.
    const std::string preset = files.Write(
        "p.vqp", LdImage(LegacyPatchLoader::PresetMagic, 0x50,
                         LdDocument("<OvSS_Preset version=\"0.50\"><FXDelay version=\"1.0\"><V name=\"x\"/>"
                                    "</FXDelay></OvSS_Preset>")));
    auto engine = MakeEngine();
    AddInstrument(*engine, 0)->EnsureGroup();
    MessageCapture capture;
    LegacyPatchLoader loader(*engine);
    // The V element without a value is what breaks this preset, since the same module in its empty
    // form loads elsewhere. The instrument existed before the load and must not be removed with
    // it.
    EXPECT_EQ(loader.LoadModulePreset(NativePath(preset), 0, -1, 0, false), LegacyParseFailed);
    EXPECT_NE(engine->rack.GetInstrument(0), nullptr);
}

TEST(LegacyPatchLoader, IndexesOutsideTheirRecordsLoadNothing)
{
    LegacyFiles files;
    struct Case {
        const char* name;
        std::string programs;
        std::vector<int32_t> addresses;
    };
    // A valid program 2 follows each bad one and has to arrive at 2 * 128 = 256, which shows that
    // the bad index is passed over and reading goes on. For 1000000000 the address would be
    // 128000000000, beyond an int32_t, so a bound has to be applied to the index before it is
    // multiplied.
    const Case cases[] = {
        {"program -1", LdProgram("-1", "x", LdGroup("g")) + LdProgram("2", "y", LdGroup("g")), {256}},
        {"program 64", LdProgram("64", "x", LdGroup("g")) + LdProgram("2", "y", LdGroup("g")), {256}},
        {"program 10^9", LdProgram("1000000000", "x", LdGroup("g")) + LdProgram("2", "y", LdGroup("g")), {256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        std::string path = files.Write("i.vqm", MultiImage(LdDocument(LdBank(c.programs))));
        EXPECT_EQ(LoadFile(*engine, path, true, -1), LegacyLoaded);
        EXPECT_EQ(Addresses(*engine), c.addresses);
        EXPECT_EQ(NameAt(*engine, 256), "y");
    }
    // Appended, an index below 0 names no slot either: moved by the offset
    // it would land on an instrument the rack held before.
    {
        auto engine = MakeEngine();
        for (int32_t s = 0; s <= 9; ++s) {
            Instrument* held = AddInstrument(*engine, s * 128);
            held->EnsureGroup();
            held->name = String("held");
        }
        std::string path = files.Write(
            "n.vqm", MultiImage(LdDocument(LdBank(LdProgram("-1", "x", LdGroup("g")) + LdProgram("0", "y", LdGroup("g"))))));
        EXPECT_EQ(LoadFile(*engine, path, true, -1, true), LegacyLoaded);
        // With slots 0 to 9 held the offset is 10, and -1 + 10 = 9 would be a valid slot that is
        // already held. The name shows that the instrument there was not replaced.
        EXPECT_EQ(NameAt(*engine, 9 * 128), "held");
        EXPECT_EQ(NameAt(*engine, 10 * 128), "y");
        // Ten instruments were held before and one was added, so the program of index -1 was not
        // placed in some other slot either.
        EXPECT_EQ(Addresses(*engine).size(), 11u);
    }
    // Presets aimed at what does not exist.
    const std::string preset =
        files.Write("p.vqp", LdImage(LegacyPatchLoader::PresetMagic, 0x50,
                                     LdDocument("<OvSS_Preset version=\"0.50\"><OvSS_IntMod index=\"1\" "
                                                "version=\"0.60\">" +
                                                LdV("target", "volume") + "<LFO type=\"sine\" version=\"0.6\">" +
                                                LdV("frequency", "7") + "</LFO></OvSS_IntMod></OvSS_Preset>")));
    struct Target {
        int32_t address, group, slot;
    };
    // The rows name a group that does not exist, two modulator slots that do not exist, an address
    // without an instrument and an address behind the rack, which ends at 64 * 128 = 8192.
    for (Target t : {Target{0, 5, 1}, Target{0, 0, 16}, Target{0, 0, 1000000000}, Target{128, 0, 1},
                     Target{8192 + 64, -1, 0}}) {
        SCOPED_TRACE(std::to_string(t.address) + " " + std::to_string(t.group) + " " + std::to_string(t.slot));
        auto engine = MakeEngine();
        AddInstrument(*engine, 0)->EnsureGroup();
        std::string before = DumpRack(*engine);
        LegacyPatchLoader loader(*engine);
        // The answer is LegacyLoaded although the preset found no place, because the file itself
        // was read without an error. Only comparing the dumps shows that nothing was changed.
        EXPECT_EQ(loader.LoadModulePreset(NativePath(preset), t.address, t.group, t.slot, false), LegacyLoaded);
        EXPECT_TRUE(SameText(DumpRack(*engine), before));
    }
}

TEST(LegacyPatchLoader, AFinishedDocumentStaysWhenTextBehindItFailsToParse)
{
    LegacyFiles files;
    // The extra element stands behind the end of the program and of its document, so the
    // instrument is complete when the parser meets it.
    const std::string path = files.Write(
        "t.vqi", InstrumentImage(LdDocument(LdProgram("0", "whole", LdGroup("g"))) + "<OvSS_Zones/>\n"));
    auto engine = MakeEngine();
    MessageCapture capture;
    // The load answers LegacyParseFailed and still leaves an instrument, so that answer alone does
    // not mean that nothing was loaded. Compare the earlier test, where the error lies inside the
    // program and the instrument is removed.
    EXPECT_EQ(LoadFile(*engine, path, false, 3 * 128), LegacyParseFailed);
    EXPECT_EQ(NameAt(*engine, 3 * 128), "whole");
    EXPECT_EQ(capture.messages.size(), 1u);
}

// Looks at the first zone only. No zone, or a zone without a sample, counts as not streaming, so a
// result of false says little unless the zone is known to be there.
bool ZoneStreams(const Instrument& instrument)
{
    const Zone* zone = instrument.GetZoneCount() > 0 ? instrument.zones[0] : nullptr;
    return zone != nullptr && zone->sample != nullptr && zone->sample->streamed != 0;
}

TEST(LegacyPatchLoader, GroupsStreamFromDiskOnlyWhereTheirSamplesCan)
{
    LegacyFiles files;
    const std::string wav =
        std::filesystem::path(WriteTestWavs(files.scratch.Path(), 1, 100000, 44100, 1)[0]).filename().string();
    // With an empty type the Grain element stays in its empty form, which the rows below treat as
    // a sampler group. Reverse is written as yes or no among the group's parameters.
    auto program = [&](const std::string& type, bool reverse) {
        std::string text = LdDocument(LdProgram("0", "p", LdGroup("g", LdV("reverse", reverse ? "yes" : "no")),
                                                LdZone(0, wav)));
        const std::string grain = "<Grain version=\"1.0\"/>";
        if (!type.empty())
            text.replace(text.find(grain), grain.size(), "<Grain version=\"1.0\">" + LdV("type", type) + "</Grain>");
        return text;
    };
    // The library stays bound while an engine is left.
    auto holder = MakeEngine();
    ASSERT_TRUE(DfdBinding::Get().LoadFrom(VANTREL_DFD_LIBRARY_FOLDER));
    Preferences& preferences = GetPreferences();
    struct Case {
        const char* name;
        std::string text;
        uint32_t magic;
        bool forceFromDisk;
        bool fromState;
        int32_t mode;
    };
    // Streaming can come from the group's own type, from the alternate magic or from the
    // preference. A reversed group plays from memory in both rows that try it, and the preference
    // does not count when the patch comes from the host's state. The three values behind the magic
    // are the preference, the state and the expected mode.
    const Case cases[] = {
        {"a streaming group", program("streaming", false), LegacyPatchLoader::InstrumentMagic, false, false,
         PlaybackStreaming},
        {"a reversed one plays from memory", program("streaming", true), LegacyPatchLoader::InstrumentMagic, false,
         false, PlaybackSampler},
        {"the alternate magic streams sampler groups", program("", false),
         LegacyPatchLoader::InstrumentAlternateMagic, false, false, PlaybackStreaming},
        {"so does the preference", program("", false), LegacyPatchLoader::InstrumentMagic, true, false,
         PlaybackStreaming},
        {"but not from the host's state", program("", false), LegacyPatchLoader::InstrumentMagic, true, true,
         PlaybackSampler},
        {"nor when reversed", program("", true), LegacyPatchLoader::InstrumentAlternateMagic, false, false,
         PlaybackSampler},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The preferences are shared by the whole process, so each row sets this one and it is
        // switched off again behind the loop. Otherwise later tests would load their sampler
        // groups streamed.
        preferences.importPreV2ForceDFD = c.forceFromDisk;
        auto engine = MakeEngine();
        const std::string image = LdImage(c.magic, 0x80, c.text);
        LegacyPatchLoader loader(*engine);
        if (c.fromState) {
            // The state's folder is none: the sample is named whole.
            std::string whole = files.scratch / wav;
            // The patch text separates folders with backslashes, so the native path has to be
            // rewritten before it replaces the file name.
            std::replace(whole.begin(), whole.end(), '/', '\\');
            std::string text = c.text;
            text.replace(text.find(wav), wav.size(), whole);
            const std::string state = LdImage(c.magic, 0x80, text);
            ASSERT_EQ(loader.LoadMemory(state.data(), uint32_t(state.size()), 0, true), LegacyLoaded);
        } else {
            ASSERT_EQ(loader.LoadPatch(NativePath(files.Write("s.vqi", image)), false, 0, nullptr, true, false, false),
                      LegacyLoaded);
        }
        Instrument* instrument = engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        ASSERT_EQ(instrument->GetZoneCount(), 1);
        EXPECT_EQ(instrument->GetGroup(0)->playbackMode.type, c.mode);
        // The mode of the group and the way its sample was loaded have to agree. A streaming group
        // with its sample held in memory, or the reverse, would fail here.
        EXPECT_EQ(ZoneStreams(*instrument), c.mode == PlaybackStreaming);
    }
    preferences.importPreV2ForceDFD = false;

    // A preset that switches a group to or from streaming loads its samples
    // anew, streamed or held in memory.
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    instrument->EnsureGroup();
    int32_t z = instrument->AddZone(0);
    ASSERT_EQ(engine->LoadZoneSample(0, z, NativePath(files.scratch / wav), Path(), false, true, true), ZoneSampleLoaded);
    // The sample starts out held in memory, so the first preset below really has something to
    // change.
    ASSERT_FALSE(ZoneStreams(*instrument));
    // The order covers a change into streaming, one out of it and one back in, all on the same
    // instrument, so each step starts from what the last preset left.
    for (const char* type : {"streaming", "time_machine", "streaming"}) {
        SCOPED_TRACE(type);
        const std::string preset = files.Write(
            "g.vqp", LdImage(LegacyPatchLoader::PresetMagic, 0x50,
                             LdDocument("<OvSS_Preset version=\"0.50\"><Grain version=\"1.0\">" + LdV("type", type) +
                                        "</Grain></OvSS_Preset>")));
        LegacyPatchLoader loader(*engine);
        EXPECT_EQ(loader.LoadModulePreset(NativePath(preset), 0, 0, -1, false), LegacyLoaded);
        const bool streaming = std::strcmp(type, "streaming") == 0;
        EXPECT_EQ(instrument->GetGroup(0)->playbackMode.type, streaming ? PlaybackStreaming : PlaybackTimeMachine);
        EXPECT_EQ(ZoneStreams(*instrument), streaming);
    }
}

TEST(LegacyPatchLoader, AGrainPresetPreparesTheAnalysesOfItsMode)
{
    LegacyFiles files;
    const std::string wav = WriteTestWavs(files.scratch.Path(), 1, 20000, 44100, 1)[0];
    auto engine = MakeEngine();
    Instrument* instrument = AddInstrument(*engine, 0);
    instrument->EnsureGroup();
    int32_t z = instrument->AddZone(0);
    ASSERT_EQ(engine->LoadZoneSample(0, z, NativePath(wav), Path(), false, true, true), ZoneSampleLoaded);
    // The test keeps this reference through all the presets and so relies on the sample staying
    // the same object. The presets here choose time_machine and time_machine2, neither of which
    // the test expects to stream.
    Sample& sample = *instrument->GetZone(z)->sample;
    // Each preset gets a new loader but is applied to the same group, so the effects add up from
    // call to call.
    auto apply = [&](const char* type, const char* grainSize) {
        const std::string preset = files.Write(
            "a.vqp", LdImage(LegacyPatchLoader::PresetMagic, 0x50,
                             LdDocument("<OvSS_Preset version=\"0.50\"><Grain version=\"1.0\">" + LdV("type", type) +
                                        LdV("analysisGrainSize", grainSize) + "</Grain></OvSS_Preset>")));
        LegacyPatchLoader loader(*engine);
        EXPECT_EQ(loader.LoadModulePreset(NativePath(preset), 0, 0, -1, false), LegacyLoaded);
    };
    // Without this starting point, the checks below could not tell an analysis made by the preset
    // from one made when the sample was loaded.
    ASSERT_FALSE(sample.grains.markers.Exists());
    apply("time_machine", "0");
    EXPECT_TRUE(sample.grains.markers.Exists());
    EXPECT_FALSE(sample.slices.markers.Exists());
    // The slices are analysed anew for another grain size, although the
    // sample has them already and the mode stays.
    apply("time_machine2", "1");
    EXPECT_TRUE(sample.slices.markers.Exists());
    EXPECT_EQ(sample.slices.resolution, 1);
    // The slice markers exist already and the mode does not change, so only a comparison of the
    // grain size can trigger this analysis. The resolution has to go from 1 to 3.
    apply("time_machine2", "3");
    EXPECT_EQ(sample.slices.resolution, 3);
}

TEST(LegacyPatchLoader, ALoadOfTheSameKindIsRefusedOnlyWhileOneRunsOnThisThread)
{
    LegacyFiles files;
    const std::string path =
        files.Write("n.vqi", InstrumentImage(LdDocument(LdProgram("0", "p", "\n" + LdGroup("g") + "\n"))));
    auto engine = MakeEngine();
    auto other = MakeEngine();
    // The value -100 marks a nested load that has not run yet. The reporter is asked repeatedly
    // during the outer load, and this mark makes the nested load and scan run once, on the first
    // occasion.
    int32_t nested = -100;
    int32_t nestedScan = -100;
    LegacyPatchLoader loader(*engine);
    CancellingReporter reporter([&] {
        if (nested == -100) {
            // The nested load uses another engine and another loader and is refused all the same,
            // so the refusal goes by the thread and the kind of load, not by the engine.
            nested = LoadFile(*other, path, false, 0);
            LegacyPatchLoader scanner(*other);
            std::vector<Path> list;
            nestedScan = scanner.ScanPatch(NativePath(path), list, true);
        }
        return false;
    });
    EXPECT_EQ(loader.LoadPatch(NativePath(path), false, 0, &reporter, true, false, false), LegacyLoaded);
    // A refused load answers LegacyParseFailed, the same as a file that cannot be read, and places
    // nothing in its engine.
    EXPECT_EQ(nested, LegacyParseFailed);
    EXPECT_EQ(nestedScan, LegacyLoaded) << "a scan is another kind";
    EXPECT_EQ(other->rack.GetInstrument(0), nullptr);
    // The very load that was refused succeeds once the outer one has ended, so the file was not
    // the reason and the refusal does not outlast the running load.
    EXPECT_EQ(LoadFile(*other, path, false, 0), LegacyLoaded);
}

TEST(LegacyPatchLoader, ALoadHoldsTheRoomOfItsLargestElementNotOfTheWholeDocument)
{
    // Groups of 200 entries each: one element takes a few chunks of the
    // store, the 60 together far more than the limit.
    constexpr std::size_t Limit = 4 * LegacyValueStore::ChunkSize;
    // The same entry is repeated with different numbers, so the list grows in text and in entries
    // while the group still has one volume.
    auto parameters = [](int entries) {
        std::string text;
        for (int i = 0; i < entries; ++i)
            text += LdV("volume", "0." + std::to_string(100 + i));
        return text;
    };
    std::string groups;
    for (int g = 0; g < 60; ++g)
        groups += LdGroup("g" + std::to_string(g), parameters(200));
    LegacyFiles files;
    const std::string many = files.Write("many.vqi", InstrumentImage(LdDocument(LdProgram("0", "many", groups))));
    // This file puts 6000 entries into one list, whereas the other spreads 60 * 200 = 12000 over
    // its groups. The file with twice as many entries has to load and this one has to fail, so the
    // limit applies to one element at a time.
    const std::string large =
        files.Write("large.vqi", InstrumentImage(LdDocument(LdProgram("0", "large", LdGroup("g", parameters(6000))))));
    auto engine = MakeEngine();
    LegacyPatchLoader loader(*engine, Limit);
    ASSERT_EQ(loader.LoadPatch(NativePath(many), false, 0, nullptr, true, false, false), LegacyLoaded);
    ASSERT_NE(engine->rack.GetInstrument(0), nullptr);
    EXPECT_EQ(engine->rack.GetInstrument(0)->GetGroupCount(), 60);
    // One list past the limit still fails the load, and what it made goes.
    LegacyPatchLoader small(*engine, Limit);
    MessageCapture capture;
    // The target is slot 1, so the instrument the first load put at 0 is not touched by this
    // failure.
    EXPECT_EQ(small.LoadPatch(NativePath(large), false, 128, nullptr, true, false, false), LegacyParseFailed);
    EXPECT_EQ(engine->rack.GetInstrument(128), nullptr);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_NE(capture.messages[0].find("<too much text in one patch>"), std::string::npos) << capture.messages[0];
    // A loader without a limit of its own reads the same file, so the failure above came from the
    // limit and not from the text.
    LegacyPatchLoader roomy(*engine);
    EXPECT_EQ(roomy.LoadPatch(NativePath(large), false, 128, nullptr, true, false, false), LegacyLoaded);
}

TEST(LegacyPatchLoader, AFileOfAnotherKindIsRefusedWithoutTouchingTheRack)
{
    LegacyFiles files;
    const std::string bank = LdDocument(LdBank(LdProgram("0", "x", LdGroup("g")) + LdProgram("1", "y", LdGroup("g")) +
                                               LdProgram("5", "z", LdGroup("g"))));
    // The header says instrument while the text holds a bank. Magic and version pass, so the
    // refusal can only come from what the text contains.
    const std::string instrumentOfBank = InstrumentImage(bank);
    const std::string multiNotInstrument = "ERROR: this file holds a multi, not an instrument.\nNothing was loaded.";
    const std::string notPreset = "ERROR: this file holds an instrument or a multi, not a module preset.\nNothing was loaded.";
    struct Case {
        const char* name;
        // Each row brings its own call, because the refusal has to work through files, through
        // memory and through module presets, and these take different arguments.
        std::function<int32_t(Engine&)> load;
        std::string message;
    };
    const Case cases[] = {
        {"an instrument file holding a multi",
         [&](Engine& engine) { return LoadFile(engine, files.Write("b.vqi", instrumentOfBank), false, 3 * 128); },
         multiNotInstrument},
        {"the same at its own index",
         [&](Engine& engine) { return LoadFile(engine, files.Write("b.vqi", instrumentOfBank), false, -1); },
         multiNotInstrument},
        {"an instrument held in memory",
         [&](Engine& engine) {
             LegacyPatchLoader loader(engine);
             return loader.LoadMemory(instrumentOfBank.data(), uint32_t(instrumentOfBank.size()), 3 * 128, true);
         },
         multiNotInstrument},
        {"a preset file holding a multi",
         [&](Engine& engine) {
             LegacyPatchLoader loader(engine);
             return loader.LoadModulePreset(
                 NativePath(files.Write("b.vqp", LdImage(LegacyPatchLoader::PresetMagic, 0x50, bank))), 0, -1, 0, false);
         },
         notPreset},
        {"a preset file holding an instrument",
         [&](Engine& engine) {
             LegacyPatchLoader loader(engine);
             return loader.LoadModulePreset(
                 NativePath(files.Write("p.vqp", LdImage(LegacyPatchLoader::PresetMagic, 0x50,
                                                         LdDocument(LdProgram("0", "x", LdGroup("g")))))),
                 1 * 128, 0, 2, false);
         },
         notPreset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        for (int32_t address : {0, 128}) {
            Instrument* held = AddInstrument(*engine, address);
            held->EnsureGroup();
            held->name = String("held");
        }
        // Names of its own for the rack and the two instruments make the dump differ if the load
        // renames the rack or replaces an instrument.
        engine->rack.name = String("mine");
        const std::string before = DumpRack(*engine);
        MessageCapture capture;
        EXPECT_EQ(c.load(*engine), LegacyParseFailed) << "a failure, not a cancel by the user";
        EXPECT_EQ(capture.messages, std::vector<std::string>{c.message});
        // Equal dumps show that the refusal came before anything was cleared or placed, in
        // contrast to a multi that fails in the middle of its text.
        EXPECT_TRUE(SameText(DumpRack(*engine), before));
        EXPECT_EQ(Addresses(*engine), (std::vector<int32_t>{0, 128}));
    }
}

TEST(LegacyPatchLoader, AMemberOfAContainerEndsWithItsOwnBytes)
{
    LegacyFiles files;
    // The reader is installed for the whole process, so the last line of the test takes it out
    // again.
    InstallMonolithReader();
    const std::string instrumentText = LdDocument(LdProgram("0", "inside", "\n" + LdGroup("g") + "\n"));
    const std::string kitText = "<?xml version=\"1.0\"?>\n<PercivoPatch name=\"K\" version=\"3.3\">\n"
                                "<SampleSlot index=\"0\" label=\"k\"><Sample file=\"kick.wav\" lowVelo=\"0\" "
                                "highVelo=\"127\" layerVolume=\"1.0\"/></SampleSlot>\n</PercivoPatch>\n";
    // Behind each member lies text of many lines, and bytes no patch holds.
    const std::string behind = std::string(500, '\n') + "<OvSS_Zones/>\"" + std::string(100, '\n');
    MonolithWriter writer;
    // Each patch is followed by a text member, so the bytes right behind the patch are ones it
    // must not read.
    writer.root.AddFile(MonolithKindPatch, u"a.vqi", NativePath(files.Write("member.vqi", InstrumentImage(instrumentText))));
    writer.root.AddFile(MonolithKindFile, u"a.txt", NativePath(files.Write("behind-a.txt", behind)));
    writer.root.AddFile(MonolithKindPatch, u"b.kit", NativePath(files.Write("member.kit", kitText)));
    writer.root.AddFile(MonolithKindFile, u"b.txt", NativePath(files.Write("behind-b.txt", behind)));
    const std::string container = files.scratch / "lib.vqs";
    ASSERT_TRUE(writer.WriteContainer(NativePath(container), nullptr, 0));
    auto member = [&](const char* name) {
        Path path;
        EXPECT_TRUE(path.MakeContainerMember(NativePath(container), MemberPath(name, false)));
        return path;
    };
    auto lines = [](const std::string& text) { return int32_t(std::count(text.begin(), text.end(), '\n')); };

    auto engine = MakeEngine();
    LegacyPatchLoader loader(*engine);
    EXPECT_EQ(loader.LoadPatch(member("a.vqi"), false, 0, nullptr, true, false, false), LegacyLoaded);
    // The text behind the member holds 500 + 100 = 600 line breaks. Had the loader counted past
    // the end of the member, the total would be too high even without a parse error.
    EXPECT_EQ(loader.TotalLines(), lines(instrumentText));
    EXPECT_EQ(NameAt(*engine, 0), "inside");

    std::vector<Path> missing;
    LegacyPatchLoader scanner(*engine);
    EXPECT_EQ(scanner.ScanPatch(member("b.kit"), missing, true), LegacyLoaded);
    EXPECT_EQ(scanner.TotalLines(), lines(kitText));
    // The kit names kick.wav, which is not among the four members, so a scan of the right bytes
    // finds exactly this one sample missing.
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].GetFileNamePath().GetDisplayText().Text(), std::string("kick.wav"));
    MessageCapture capture;
    LegacyPatchLoader kitLoader(*engine);
    kitLoader.LoadPatch(member("b.kit"), false, 5 * 128, nullptr, true, false, false);
    EXPECT_EQ(kitLoader.TotalLines(), lines(kitText));
    // The answer of the kit load is not checked, and other messages are allowed. What must not
    // appear is a parse error, which the text behind the member would cause if it were read.
    for (const std::string& message : capture.messages)
        EXPECT_EQ(message.find("ERROR parsing input file"), std::string::npos) << message;
    SetMonolithReader(nullptr);
}

// Records what a load shows in the progress window.
class LdReporter final : public ProgressReporter {
public:
    // The member steps has the same name as the parameter, so the list is reached through this.
    void SetLayout(int32_t steps, int32_t cancellable) override { this->steps.push_back({steps, cancellable}); }
    void SetTitle(const char* text) override { title = text; }
    void SetMeters(const float* values, const char* const* texts, int32_t) override
    {
        // Only the first meter is kept. Its fraction is stored on each call but its text only when
        // it changes, so the texts form a short list of phases while the fractions show how often
        // the meter was set.
        fractions.push_back(values[0]);
        if (meterTexts.empty() || meterTexts.back() != texts[0])
            meterTexts.push_back(texts[0]);
    }
    void AddStatusLine(const char* text) override { statusTexts.push_back(text); }
    // Never asks for a cancel, so a load with this reporter runs to its end.
    bool TakeFlag(int32_t) override { return false; }
    bool Ask(const char* text) override
    {
        asked.push_back(text);
        return true;
    }
    std::vector<std::pair<int32_t, int32_t>> steps;
    std::string title;
    std::vector<float> fractions;
    std::vector<std::string> meterTexts;
    std::vector<std::string> statusTexts;
    std::vector<std::string> asked;
};

TEST(LegacyPatchLoader, TheProgressWindowFollowsTheLinesProgramsAndSamples)
{
    LegacyFiles files;
    const std::string wav =
        std::filesystem::path(WriteTestWavs(files.scratch.Path(), 1, 1000, 44100, 1)[0]).filename().string();
    // The line breaks put the programs, their groups and the zone on lines of their own, so the
    // loader sets its meter both inside and outside a program.
    const std::string text =
        LdDocument("\n" + LdBank("\n" + LdProgram("0", "first", "\n" + LdGroup("g") + "\n", "\n" + LdZone(0, wav)) +
                                 "\n" + LdProgram("1", "second", "\n" + LdGroup("g") + "\n") + "\n"));
    const std::string path = files.Write("p.vqm", MultiImage(text));
    auto engine = MakeEngine();
    LdReporter reporter;
    LegacyPatchLoader loader(*engine);
    ASSERT_EQ(loader.LoadPatch(NativePath(path), true, -1, &reporter, true, false, false), LegacyLoaded);
    // The layout is set once for the whole multi, with one step and with cancelling allowed, and
    // not again for each program.
    EXPECT_EQ(reporter.steps, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    EXPECT_EQ(reporter.title, "loading patch...");
    // Outside a program the meter says it loads; inside one, whose program.
    EXPECT_EQ(reporter.meterTexts, (std::vector<std::string>{"loading...", "first", "loading...", "second", "loading..."}));
    const int32_t lines = int32_t(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(loader.TotalLines(), lines);
    ASSERT_EQ(reporter.fractions.size(), std::size_t(lines));
    // The meter is set at each line break with the number of the line that begins there. This text
    // has 11 line breaks, so the first call shows 2/11, the tenth 11/11, and the last would be
    // 12/11 and is held at 1.
    for (std::size_t i = 0; i < reporter.fractions.size(); ++i)
        EXPECT_FLOAT_EQ(reporter.fractions[i], std::min(1.0f, float(1.0 / lines) * float(i + 2))) << i;
    // The one sample is announced by its file name alone, without the folder.
    EXPECT_EQ(reporter.statusTexts, std::vector<std::string>{wav});
    EXPECT_TRUE(reporter.asked.empty());
    EXPECT_EQ(engine->loadProgress.load(), -1.0f);
}

TEST(LegacyPatchLoader, AProgramWithoutGroupsGetsOneDefaultGroup)
{
    LegacyFiles files;
    for (const char* groups : {"<Groups/>", "<Groups></Groups>"}) {
        SCOPED_TRACE(groups);
        std::string text = LdDocument(LdProgram("0", "empty", ""));
        // The search text is 17 characters long and is what LdProgram writes for an empty list of
        // groups. The first round replaces it with the short form and the second with itself.
        text.replace(text.find("<Groups></Groups>"), 17, groups);
        auto engine = MakeEngine();
        LdReporter reporter;
        LegacyPatchLoader loader(*engine);
        MessageCapture capture;
        ASSERT_EQ(loader.LoadPatch(NativePath(files.Write("e.vqi", InstrumentImage(text))), false, 0, nullptr, true,
                                   false, false),
                  LegacyLoaded);
        EXPECT_EQ(capture.messages,
                  std::vector<std::string>{"ERROR: the loaded instrument contains no groups!\ncreating default group"});
        ASSERT_NE(engine->rack.GetInstrument(0), nullptr);
        EXPECT_EQ(engine->rack.GetInstrument(0)->GetGroupCount(), 1);
        // With a progress window the message goes there.
        auto other = MakeEngine();
        LegacyPatchLoader windowed(*other);
        ASSERT_EQ(windowed.LoadPatch(NativePath(files.Write("e.vqi", InstrumentImage(text))), false, 0, &reporter,
                                     true, false, false),
                  LegacyLoaded);
        EXPECT_EQ(reporter.asked,
                  std::vector<std::string>{"ERROR: the loaded instrument contains no groups!\ncreating default group"});
        // The count is still 1 after the second load, so with a reporter the message went to the
        // window only and was not shown twice.
        EXPECT_EQ(capture.messages.size(), 1u);
    }
}

TEST(LegacyPatchLoader, AThousandProgramsOverflowTheParserAndTakeBackWhatTheyMade)
{
    LegacyFiles files;
    std::string programs;
    // The remainder keeps each index between 0 and 63: program 64 names slot 0 again. The slots
    // stay valid, so the load has to fail for the number of programs and not for an index.
    for (int i = 0; i < 1000; ++i)
        programs += LdProgram(std::to_string(i % 64), "p", LdGroup("g")) + "\n";
    const std::string path = files.Write("k.vqm", MultiImage(LdDocument(LdBank(programs))));
    auto engine = MakeEngine();
    MessageCapture capture;
    EXPECT_EQ(LoadFile(*engine, path, true, -1), LegacyParseFailed);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].rfind("ERROR parsing input file at line ", 0), 0u) << capture.messages[0];
    EXPECT_NE(capture.messages[0].find("<parser stack overflow>"), std::string::npos) << capture.messages[0];
    // Many programs were complete before the parser ran out of room, and all of them have to be
    // taken back.
    EXPECT_TRUE(Addresses(*engine).empty());
}

TEST(LegacyPatchLoader, ACancelledBankStillGivesItsLoadedSlotsTheirSettings)
{
    LegacyFiles files;
    std::string programs;
    for (int i = 0; i < 3; ++i) {
        std::string program = LdProgram(std::to_string(i), "p", "\n" + LdGroup("g") + "\n");
        const std::string master = LdV("masterVolume", "0.5");
        // The channel is 10 plus the index, so it differs from the slot's own number and shows
        // that it came from the file. Only program 1 is muted.
        program.replace(program.find(master), master.size(),
                        master + LdV("midiChannel", std::to_string(10 + i)) + (i == 1 ? LdV("muteMode", "mute") : ""));
        programs += "\n" + program;
    }
    const std::string path = files.Write("m.vqm", MultiImage(LdDocument(LdBank(programs))));
    auto engine = MakeEngine();
    LegacyPatchLoader loader(*engine);
    CancellingReporter reporter([&] { return loader.lineNumber == 10; });
    EXPECT_EQ(loader.LoadPatch(NativePath(path), true, -1, &reporter, true, false, false), LegacyCancelled);
    EXPECT_EQ(Addresses(*engine), (std::vector<int32_t>{0, 128}));
    // The channels and the mute belong to the slots and are checked after a cancel, so they must
    // not depend on the bank being read to its end.
    EXPECT_EQ(engine->rack.midiChannel[0], 10);
    EXPECT_EQ(engine->rack.midiChannel[1], 11);
    EXPECT_NE(engine->rack.slotFlags[1] & SlotMuted, 0u);
    EXPECT_EQ(engine->rack.slotFlags[0] & SlotMuted, 0u);
}

TEST(LegacyPatchLoader, RecordIndexesPastEitherEndLoadNothing)
{
    LegacyFiles files;
    const std::string wav =
        std::filesystem::path(WriteTestWavs(files.scratch.Path(), 1, 1000, 44100, 1)[0]).filename().string();
    // Returns both modulator lists, because the text given to LdGroup replaces its two empty ones
    // together.
    auto intMod = [](const std::string& index) {
        return "<IntModulators><OvSS_IntMod index=\"" + index + "\" version=\"0.60\">" + LdV("target", "pan") +
            "<LFO type=\"sine\" version=\"0.6\">" + LdV("frequency", "2") + "</LFO></OvSS_IntMod></IntModulators>"
            "<ExtModulators/>";
    };
    auto extMod = [](const std::string& index) {
        return "<IntModulators/><ExtModulators><OvSS_ExtMod index=\"" + index + "\" version=\"0.80\">" +
            LdV("target", "pan") + LdV("source", "midiCC") + "<ModTable version=\"0.1\">" + LdV("t0", "0.5") +
            "</ModTable></OvSS_ExtMod></ExtModulators>";
    };
    auto voiceGroup = [](const std::string& index) {
        return "<VoiceGroup index=\"" + index + "\" version=\"0.60\">" + LdV("maxNumVoices", "3") + "</VoiceGroup>";
    };
    // An internal modulator may have a record as long as it is marked free, but an external one
    // must have none. Looking through the whole arrays also finds a modulator that was written to
    // a wrong but valid index.
    auto noModulators = [](const Group& group) {
        for (int i = 0; i < Group::IntModCount; ++i)
            if (group.intMods[i] != nullptr && group.intMods[i]->kind != IntModFree)
                return false;
        for (int i = 0; i < Group::ExtModCount; ++i)
            if (group.extMods[i] != nullptr)
                return false;
        return true;
    };
    struct Case {
        const char* name;
        std::string groups, zones, voiceGroups;
    };
    // Each row puts one bad index into an otherwise valid program, so whatever turns up afterwards
    // can only come from that element.
    const Case cases[] = {
        {"zone of group -1", LdGroup("g"), LdZone(-1, wav), ""},
        {"zone of group 10^9", LdGroup("g"), LdZone(1000000000, wav), ""},
        {"voice group -1", LdGroup("g"), "", voiceGroup("-1")},
        {"voice group 10^9", LdGroup("g"), "", voiceGroup("1000000000")},
        {"internal modulator -1", LdGroup("g", "", intMod("-1")), "", ""},
        {"external modulator -1", LdGroup("g", "", extMod("-1")), "", ""},
        {"external modulator 32", LdGroup("g", "", extMod("32")), "", ""},
        {"external modulator 10^9", LdGroup("g", "", extMod("1000000000")), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        const std::string path =
            files.Write("x.vqi", InstrumentImage(LdDocument(LdProgram("0", "p", c.groups, c.zones, c.voiceGroups))));
        ASSERT_EQ(LoadFile(*engine, path, false, 0), LegacyLoaded);
        Instrument* instrument = engine->rack.GetInstrument(0);
        ASSERT_NE(instrument, nullptr);
        ASSERT_EQ(instrument->GetGroupCount(), 1);
        // The sample these zones name does exist, so a missing zone is due to its group number and
        // not to its file.
        EXPECT_EQ(instrument->GetZoneCount(), 0);
        EXPECT_TRUE(noModulators(*instrument->GetGroup(0)));
        // Only the elements with a bad index ask for 3 voices. Finding that number in one of the
        // voice groups would mean that the element was written there after all.
        for (int v = 0; v < Instrument::VoiceGroupCount; ++v)
            EXPECT_NE(instrument->voiceGroups[v].maxNumVoices, 3) << v;
    }

    // Effect presets aimed at slots outside the chains.
    const std::string delay = files.Write(
        "d.vqp", LdImage(LegacyPatchLoader::PresetMagic, 0x50,
                         LdDocument("<OvSS_Preset version=\"0.50\"><FXDelay version=\"1.0\">" + LdV("mix", "0.5") +
                                    "</FXDelay></OvSS_Preset>")));
    // The value -1 is left out of this list because the Grain presets above pass it as a valid
    // slot.
    for (int32_t slot : {8, -2, 1000000000}) {
        SCOPED_TRACE(slot);
        auto engine = MakeEngine();
        AddInstrument(*engine, 0)->EnsureGroup();
        const std::string before = DumpRack(*engine);
        LegacyPatchLoader loader(*engine);
        EXPECT_EQ(loader.LoadModulePreset(NativePath(delay), 0, -1, slot, false), LegacyLoaded);
        EXPECT_TRUE(SameText(DumpRack(*engine), before));
    }
}

TEST(LegacyPatchLoader, APresetThatFailsItsHeaderStillRebuildsItsTarget)
{
    // A pending reorder is what a rebuild of the chain carries out: it shows
    // that the rebuild ran.
    LegacyFiles files;
    const std::string notPreset = files.Write("i.vqp", InstrumentImage(LdDocument(LdProgram("0", "x", LdGroup("g")))));
    const std::string tooNew = files.Write(
        "n.vqp", LdImage(LegacyPatchLoader::PresetMagic, 0x51,
                         LdDocument("<OvSS_Preset version=\"0.50\"><FXDelay version=\"1.0\"/></OvSS_Preset>")));
    struct Case {
        const char* name;
        std::string file;
        int32_t group;
        int32_t result;
    };
    for (const Case& c : {Case{"the instrument, wrong magic", notPreset, -1, LegacyWrongMagic},
                          Case{"a group, wrong magic", notPreset, 0, LegacyWrongMagic},
                          Case{"the instrument, too new", tooNew, -1, LegacyTooNew}}) {
        SCOPED_TRACE(c.name);
        auto engine = MakeEngine();
        Instrument* instrument = AddInstrument(*engine, 0);
        instrument->EnsureGroup();
        // Both requests are set, on the instrument and on its group, so the test can see which of
        // the two the preset's rebuild carries out.
        instrument->reorderRequest = true;
        instrument->GetGroup(0)->reorderRequest = 1;
        const std::string before = DumpRack(*engine);
        LegacyPatchLoader loader(*engine);
        EXPECT_EQ(loader.LoadModulePreset(NativePath(c.file), 0, c.group, 0, false), c.result);
        // Only the target is rebuilt. Aimed at group 0, the group's request is used up and the
        // instrument's stays; aimed at the instrument with -1, it is the other way round.
        EXPECT_EQ(instrument->reorderRequest, c.group >= 0);
        EXPECT_EQ(instrument->GetGroup(0)->reorderRequest, c.group >= 0 ? 0 : 1);
        // The preset was refused at its header, so apart from the reorder request nothing in the
        // rack may differ.
        EXPECT_TRUE(SameText(DumpRack(*engine), before));
    }
}

} // namespace
