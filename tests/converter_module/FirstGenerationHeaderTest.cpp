// The 36-byte header of first-generation patches, as the converter writes
// it, read by the module's header functions, its first-generation loader
// and the python reader the tests share, in the converter's byte order and
// reversed field by field as a writer of the other byte order would have
// stored it; and the module's compressed stream reading the text behind it.
#include "converter/files/CompressedContainer.h"
#include "converter/files/OsPath.h"

#include "engine/core/Engine.h"
#include "engine/model/InstrumentRack.h"
#include "formats/legacy/LegacyPatchLoader.h"
#include "gp/src/Files/CompressedFile.h"
#include "gp/src/Files/FileTypeDetection.h"
#include "gp/src/Files/PatchHeader.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The header with every field reversed, by the widths of its fields: 32 bits
// at 0, 4 and 12 to 32, 16 bits at 8 and 10.
std::vector<uint8_t> Reversed(std::vector<uint8_t> header)
{
    // These eight 4-byte fields and the two 2-byte fields below add up to the full 36 bytes, so no
    // byte is left in its old order. The header must be at least that long. It is taken by value,
    // so the caller's copy stays as stored, and reversing twice gives the original back.
    for (int at : {0, 4, 12, 16, 20, 24, 28, 32})
        std::reverse(header.begin() + at, header.begin() + at + 4);
    // The format version 80, stored as the bytes 50 00 in hexadecimal, becomes 00 50.
    for (int at : {8, 10})
        std::reverse(header.begin() + at, header.begin() + at + 2);
    return header;
}

// What one kind of container should look like: the number given to the writer, the file name, the
// alternate magic found in the header and the primary magic it maps to.
struct KindCase {
    int kind;
    const char* file;
    uint32_t primary, alternate;
    const char* pythonKind;
    // The highest format version the first-generation loader reads for the
    // kind: the converter's 80 must pass it.
    uint16_t highestVersion;
};

// The order matters: the loader test uses the same index for its texts and for its Entry values.
// The preset row has no room to spare, since 0x50 is exactly the converter's 80.
const KindCase Kinds[] = {
    {InstrumentContainer, "one.vqi", InstrumentMagic, InstrumentAlternateMagic, "instrument", 0x80},
    {MultiContainer, "many.vqm", MultiMagic, MultiAlternateMagic, "multi", 0x80},
    {PresetContainer, "module.vqp", ModulePresetMagic, ModulePresetAlternateMagic, "preset", 0x50},
};

// Each kind is written once, and a second file is made from it with the header reversed. Both go
// through the module's header functions, and a single Python run at the end reads all six files.
TEST(FirstGenerationHeader, ConverterBytesReadByTheModuleAndThePythonReader)
{
    ScratchFolder folder;
    const std::string text = "<?xml version=\"1.0\"?>\r\n<OvSS_Program index=\"0\" name=\"P\" version=\"0.50\">"
                             "</OvSS_Program>";
    WriteBytes(folder / "text", text);
    // The script is gathered across the loop and run once; "want" holds the text that every file
    // must inflate to.
    std::string script = "import sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                         "import legacy_patch as lp\nwant = open('" + (folder / "text") + "', 'rb').read()\n";
    for (const KindCase& c : Kinds) {
        SCOPED_TRACE(c.file);
        // The last argument is a recognisable number that must come back from the Python reader as
        // the word at offset 28, in either byte order.
        ASSERT_EQ(WriteCompressedContainer(FromOsPath(folder / c.file), reinterpret_cast<const uint8_t*>(text.data()),
                                           text.size(), c.kind, 123456789),
                  ContainerWritten);
        const std::string file = ReadBytes(folder / c.file);
        // Guards the slices below, which take the first 36 bytes without a further check.
        ASSERT_GT(file.size(), size_t(PatchFileHeader::Size));
        const std::vector<uint8_t> stored(file.begin(), file.begin() + PatchFileHeader::Size);
        const std::vector<uint8_t> reversed = Reversed(stored);
        // Only the header changes; the compressed data behind it is a byte stream and is copied as
        // it is.
        WriteBytes(folder / (std::string(c.file) + ".reversed"),
                   std::string(reversed.begin(), reversed.end()) + file.substr(PatchFileHeader::Size));

        // Pairs each header with the byte order it was stored in, so both passes must give
        // identical values.
        for (bool bigEndian : {false, true}) {
            const std::vector<uint8_t>& bytes = bigEndian ? reversed : stored;
            const PatchFileHeader header = PatchFileHeader::Read(bytes.data(), bigEndian);
            EXPECT_EQ(header.kindMagic, c.alternate) << bigEndian;
            EXPECT_EQ(PrimaryKindMagic(header.kindMagic), c.primary) << bigEndian;
            EXPECT_EQ(header.formatVersion, 80) << bigEndian;
            EXPECT_LE(header.formatVersion, c.highestVersion) << bigEndian;
            // Once read in the right order, the magic must not count as swapped.
            EXPECT_EQ(IsSwappedHeaderMagic(header.kindMagic), 0) << bigEndian;
            // Takes the raw bytes without being told their order, so it has to recognise both
            // forms by itself.
            EXPECT_TRUE(PatchFileHeader::IsFirstGeneration(bytes.data())) << bigEndian;
            // Read in the wrong order the kind word is no magic at all.
            EXPECT_FALSE(IsPatchKindMagic(PrimaryKindMagic(PatchFileHeader::Read(bytes.data(), !bigEndian).kindMagic)));
            // A first-generation header is never taken for the current one:
            // the current header's mark is not at byte 10 in either order.
            for (bool order : {false, true}) {
                // Assembles bytes 10 to 13 in both orders: with order false byte 10 becomes the
                // lowest, with order true byte 13 does. That makes four combinations for each kind
                // over the two headers.
                uint32_t mark = 0;
                for (int i = 0; i < 4; ++i)
                    mark |= uint32_t(bytes[size_t(order ? 13 - i : 10 + i)]) << (8 * i);
                EXPECT_NE(mark, PatchHeaderMark) << bigEndian;
            }
        }
        // The file check has to accept both byte orders from the path alone.
        EXPECT_TRUE(CheckPatchFileMagic(NativePath(folder / c.file)));
        EXPECT_TRUE(CheckPatchFileMagic(NativePath(folder / (std::string(c.file) + ".reversed"))));

        // The module's compressed stream inflates the text behind the header.
        CompressedFile stream;
        // The stream is positioned by hand just past the header, since the compressed data starts
        // at byte 36.
        ASSERT_EQ(stream.Open(NativePath(folder / c.file), false, false, false, 0), 0);
        ASSERT_EQ(stream.Seek(PatchFileHeader::Size, false), 0);
        // The 16 extra bytes leave room for surplus output: a stream that gave more than the text
        // would make the strings differ in length instead of being cut off at the expected size.
        std::string inflated(text.size() + 16, '\0');
        // Trims the buffer to the number of bytes read, so a short read shows up as a mismatch
        // too.
        inflated.resize(stream.Read(inflated.data(), uint32_t(inflated.size())));
        EXPECT_FALSE(stream.InflateFailed());
        EXPECT_EQ(inflated, text);

        // Adds one line of output for each file, in the order of the expected text below. The
        // assert also has Python swap the header itself and checks that the reader then reports
        // the opposite byte order.
        for (const std::string& name : {std::string(c.file), std::string(c.file) + ".reversed"})
            script += "h, text = lp.read_file('" + (folder / name) + "')\n"
                      "print(h.kind, h.alternate, h.swapped, h.format_version, h.words[4], h.words[20], "
                      "h.words[28], text.encode('latin-1') == want)\n"
                      "assert lp.read_header(lp.swap_header(open('" + (folder / name) + "', 'rb').read())).swapped "
                      "!= h.swapped\n";
    }
    // Kind, alternate magic, byte order, format version, header size, the
    // word at 20 and the sample bytes.
    EXPECT_EQ(RunPython(script), "instrument True False 80 36 2 123456789 True\n"
                                 "instrument True True 80 36 2 123456789 True\n"
                                 "multi True False 80 36 2 123456789 True\n"
                                 "multi True True 80 36 2 123456789 True\n"
                                 "preset True False 80 36 2 123456789 True\n"
                                 "preset True True 80 36 2 123456789 True\n");
}

// The least documents of each kind the grammar takes: an instrument with
// one group, a multi holding it, a module preset of an empty compressor.
std::string HeaderTestProgram()
{
    // Kept apart from the group so that they can be placed between the polyphony and the groups of
    // the program.
    const std::string sends = "<FXDelay version=\"0.50\"/><FXChorus version=\"0.50\"/><FXFlanger version=\"0.50\"/>"
                              "<FXPhaser version=\"0.50\"/><FXReverb version=\"0.50\"/>";
    const std::string group =
        "<OvSS_Group index=\"0\" name=\"G\" version=\"0.60\"><Parameters><V name=\"volume\" value=\"1\"/>"
        "</Parameters><PlayPosOffset version=\"0.50\"/><LoopOffset version=\"0.50\"/><SendLevels version=\"0.50\"/>"
        "<Grain version=\"0.70\"/><Filter version=\"0.70\"/><FXCompressor version=\"0.60\"/>"
        "<FXLoFi version=\"0.60\"/><FXShaper version=\"0.60\"/><FXStereo version=\"0.70\"/>"
        "<FXDistortion version=\"0.60\"/><IntModulators/><ExtModulators/></OvSS_Group>";
    // Returned without an XML declaration, because the multi nests this text inside its bank
    // element and a declaration may stand only at the start of a document. The caller adds it.
    return "<OvSS_Program index=\"0\" name=\"P\" version=\"0.50\"><Parameters><V name=\"masterVolume\" "
           "value=\"1\"/></Parameters><Polyphony><VoiceGroup index=\"0\" version=\"0.60\"><V name=\"name\" "
           "value=\"v\"/></VoiceGroup></Polyphony>" +
           sends + "<Groups>" + group + "</Groups><Zones/></OvSS_Program>";
}

// Tries three kinds in two byte orders through three entries, 18 loads in all. Only the 6 whose
// entry matches the kind may succeed.
TEST(FirstGenerationHeader, TheLoaderTakesEachConverterHeaderForItsKindOnly)
{
    ScratchFolder folder;
    const std::string declaration = "<?xml version=\"1.0\"?>\r\n";
    // Listed in the order of Kinds: instrument, multi, module preset.
    const std::string texts[] = {
        declaration + HeaderTestProgram(),
        declaration + "<OvSS_Bank name=\"M\" version=\"0.60\"><Parameters><V name=\"numOutStereo\" value=\"4\"/>"
                      "</Parameters>" + HeaderTestProgram() + "</OvSS_Bank>",
        declaration + "<OvSS_Preset version=\"0.50\"><FXCompressor version=\"0.60\"/></OvSS_Preset>",
    };
    // The values 0, 1 and 2 equal the index of the matching kind, which lets the checks below
    // compare int(entry) with k.
    enum Entry { AsInstrument, AsMulti, AsModulePreset };
    // All files are written before any is loaded, because every preset attempt first needs the
    // instrument file, whatever kind is being tested.
    for (int k = 0; k < 3; ++k) {
        const KindCase& c = Kinds[k];
        ASSERT_EQ(WriteCompressedContainer(FromOsPath(folder / c.file),
                                           reinterpret_cast<const uint8_t*>(texts[k].data()), texts[k].size(), c.kind, 0),
                  ContainerWritten);
        const std::string file = ReadBytes(folder / c.file);
        const std::vector<uint8_t> reversed =
            Reversed(std::vector<uint8_t>(file.begin(), file.begin() + PatchFileHeader::Size));
        // The mark goes in front of the name here, so the file keeps its extension at the end.
        WriteBytes(folder / ("reversed-" + std::string(c.file)),
                   std::string(reversed.begin(), reversed.end()) + file.substr(PatchFileHeader::Size));
    }
    for (int k = 0; k < 3; ++k)
        for (const std::string prefix : {"", "reversed-"})
            for (Entry entry : {AsInstrument, AsMulti, AsModulePreset}) {
                const std::string name = prefix + Kinds[k].file;
                SCOPED_TRACE(name + " as entry " + std::to_string(entry));
                // A new engine for every attempt: an instrument left by an earlier load would
                // otherwise satisfy the rack check below.
                auto engine = std::make_unique<Engine>();
                int32_t result = 0;
                if (entry == AsModulePreset) {
                    // The preset needs an instrument to go into, so the plain instrument file is
                    // loaded first and must succeed; a failure here would say nothing about the
                    // preset's header.
                    LegacyPatchLoader target(*engine);
                    ASSERT_EQ(target.LoadPatch(NativePath(folder / Kinds[0].file), false, 0, nullptr, true, false,
                                               false),
                              LegacyLoaded);
                    LegacyPatchLoader loader(*engine);
                    result = loader.LoadModulePreset(NativePath(folder / name), 0, -1, 0, true);
                } else {
                    LegacyPatchLoader loader(*engine);
                    // The same call serves both entries: the multi flag is set and -1 passed for a
                    // multi, while an instrument goes to slot 0.
                    result = loader.LoadPatch(NativePath(folder / name), entry == AsMulti, entry == AsMulti ? -1 : 0,
                                              nullptr, true, false, false);
                }
                // A file of another kind must be refused because of its magic, not through some
                // later parsing error. With k = 1, for example, only AsMulti gives LegacyLoaded.
                EXPECT_EQ(result, int(entry) == k ? LegacyLoaded : LegacyWrongMagic);
                // Left out for presets, whose rack already holds the target instrument. For the
                // other entries a refused file must leave slot 0 empty, and a loaded multi must
                // fill it just as an instrument does.
                if (entry != AsModulePreset) {
                    EXPECT_EQ(engine->rack.GetInstrument(0) != nullptr, int(entry) == k);
                }
            }
}

} // namespace
