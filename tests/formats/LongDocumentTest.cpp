// Documents too long to record whole: a multi of banks saved by the module
// loads back equal when the loader reads it twice (checked, then applied as
// it is read) as when it records it, from a file and as a state image; an
// instrument of as many zones as the engine keeps is recorded whole, and
// loads as when read twice; and a document whose values add up to more than
// one load's arena could ever hold loads, its values given back at the end
// of each object.
#include "engine/core/ZoneSampleResult.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/elements/MultiElement.h"
#include "formats/elements/RackSlotElement.h"
#include "formats/PatchFileLayer.h"
#include "formats/loader/XmlPatchLoader.h"
#include "formats/xml/XmlValueArena.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/formats/RandomModel.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FieldTable.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// What a loaded multi holds, counted: slots with banks, instruments, groups
// and zones.
struct MultiCounts {
    double banks = 0, instruments = 0, groups = 0, zones = 0;
};

MultiCounts CountMulti(Engine& engine)
{
    MultiCounts counts;
    for (int32_t s = 0; s < InstrumentRack::SlotCount; ++s) {
        const InstrumentSlot& slot = *engine.rack.GetSlot(s);
        counts.banks += slot.state == SlotMultiProgram;
        for (int16_t program : slot.usedPrograms) {
            const Instrument& instrument = *slot.GetInstrument(program);
            counts.instruments += 1;
            counts.groups += double(instrument.groups.size());
            counts.zones += double(instrument.zones.size());
        }
    }
    return counts;
}

std::string MultiText(Engine& engine)
{
    return WrittenText([&](File& file) { WriteXml(engine.rack, file, 0, 0, Path(), false); });
}

TEST(LongDocument, ASixteenSlotMultiOfBanksSavedByTheModuleLoadsBackEqualRecordedOrReadTwice)
{
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 4, 2000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    options.slots = 16;
    options.banksOnly = true;
    options.instrumentsPerSlot = 6;
    options.groups = 2;
    options.zones = 2;
    MessageCapture capture;
    auto source = MakeEngine();
    FillRandomMulti(*source, 5, samples, options);
    std::string file = scratch / "gm.vqm";
    ASSERT_EQ(source->SavePatchFile(-1, NativePath(file), Path(), 0, false, true, -1, false), 0);
    // The header's line count keeps the low 16 bits of the text's.
    EXPECT_EQ(RunPython("import struct, zlib\n"
                        "data = open('" + file + "', 'rb').read()\n"
                        "lines = zlib.decompress(data[170:]).count(b'\\n')\n"
                        "print(lines > 65535, struct.unpack_from('<H', data, 28)[0] == lines % 65536)\n"),
              "True True\n");
    std::string saved = MultiText(*source);
    MultiCounts expected = CountMulti(*source);
    ASSERT_EQ(expected.banks, 16);
    // The same multi as the host's state image (which refers to samples by
    // their full paths).
    InstallPatchFileServices();
    const uint8_t* data = nullptr;
    int32_t size = source->WriteStateStream(-1, data);
    ASSERT_GT(size, 0);
    std::string image(reinterpret_cast<const char*>(data), std::size_t(size));

    // A record limit far below the document's: every entry point reads it
    // twice.
    constexpr std::size_t Small = 64 << 10;
    struct Load {
        const char* name;
        std::function<int32_t(Engine&)> load;
    } loads[] = {
        {"the module's patch loading",
         [&](Engine& e) { return e.LoadPatchFile(-1, NativePath(file), true, false, false, false, false, nullptr); }},
        {"a file read twice",
         [&](Engine& e) {
             XmlPatchLoader loader(e, Small);
             int32_t result = loader.LoadFile(NativePath(file), LoadMulti, -1, nullptr, 0, false);
             e.FinishLoadedInstruments(-1, false);
             return result;
         }},
        {"a file recorded whole",
         [&](Engine& e) {
             XmlPatchLoader loader(e, std::size_t(64) << 20);
             int32_t result = loader.LoadFile(NativePath(file), LoadMulti, -1, nullptr, 0, false);
             e.FinishLoadedInstruments(-1, false);
             return result;
         }},
        {"a state image read twice",
         [&](Engine& e) {
             XmlPatchLoader loader(e, Small);
             int32_t result = loader.LoadMultiFromMemory(image.data(), uint32_t(image.size()), 0);
             e.FinishLoadedInstruments(-1, false);
             return result;
         }},
    };
    for (const Load& load : loads) {
        SCOPED_TRACE(load.name);
        auto loaded = MakeEngine();
        ASSERT_EQ(load.load(*loaded), 0);
        MultiCounts counts = CountMulti(*loaded);
        ExpectFields({
            {"banks", counts.banks, expected.banks},
            {"instruments", counts.instruments, expected.instruments},
            {"groups", counts.groups, expected.groups},
            {"zones", counts.zones, expected.zones},
        });
        EXPECT_TRUE(SameText(MultiText(*loaded), saved));
    }

    // A collecting load read twice finds what a recorded one finds.
    auto engine = MakeEngine();
    std::vector<Path> recorded, twice;
    constexpr std::size_t Whole = std::size_t(64) << 20;
    ASSERT_EQ(XmlPatchLoader(*engine, Whole).CollectFileReferences(NativePath(file), recorded, false), LoadOk);
    ASSERT_EQ(XmlPatchLoader(*engine, Small).CollectFileReferences(NativePath(file), twice, false), LoadOk);
    ASSERT_EQ(twice.size(), recorded.size());
    EXPECT_GE(recorded.size(), std::size_t(expected.zones));
    for (std::size_t i = 0; i < recorded.size(); ++i)
        EXPECT_EQ(twice[i].ToNativeText(), recorded[i].ToNativeText()) << i;
    EXPECT_TRUE(capture.messages.empty());
}

std::string FirstSlotText(Engine& engine)
{
    return WrittenText([&](File& file) { WriteXml(*engine.rack.GetSlot(0), file, 0, 0, 0, Path(), 0, false); });
}

TEST(LongDocument, AnInstrumentOfTheMostZonesIsRecordedWholeAndLoadsAsWhenReadTwice)
{
    // As many zones as an instrument keeps, 64 to a group, each with its own
    // keys and velocities.
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 8, 300, 44100, 1);
    MessageCapture capture;
    auto source = MakeEngine();
    source->rack.CreateInstrument(0, false);
    Instrument& instrument = *source->rack.GetInstrument(0);
    for (int32_t z = 0; z < Instrument::ListLimit; ++z) {
        if (z % 64 == 0)
            instrument.AddGroup(-1);
        int32_t index = instrument.AddZone(z / 64);
        ASSERT_EQ(source->LoadZoneSample(0, index, NativePath(samples[std::size_t(z) % samples.size()]), Path(),
                                         false, true, true),
                  ZoneSampleLoaded);
        Zone& zone = *instrument.GetZone(index);
        zone.lowKey = zone.highKey = int16_t(z % 128);
        zone.lowVelocity = zone.highVelocity = int16_t(1 + z / 128);
    }
    std::string file = scratch / "widest.vqi";
    ASSERT_EQ(source->SavePatchFile(0, NativePath(file), Path(), 0, false, true, 0, false), 0);
    std::string saved = FirstSlotText(*source);

    // With the loader's own limit the record holds it, and the text is read
    // once; below what it records, the text is read twice.
    struct Limit {
        const char* name;
        std::size_t bytes;
    } limits[] = {{"the loader's record limit", XmlPatchLoader::RecordLimit}, {"a small limit", 64 << 10}};
    std::vector<uint64_t> read;
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.name);
        auto engine = MakeEngine();
        XmlPatchLoader loader(*engine, limit.bytes);
        ASSERT_EQ(loader.LoadFile(NativePath(file), LoadInstrument, 0, nullptr, 0, false), LoadOk);
        ASSERT_NE(engine->rack.GetInstrument(0), nullptr);
        EXPECT_EQ(engine->rack.GetInstrument(0)->GetZoneCount(), Instrument::ListLimit);
        EXPECT_TRUE(SameText(FirstSlotText(*engine), saved));
        read.push_back(loader.inputBytes);
    }
    EXPECT_EQ(read[1], 2 * read[0]);
    EXPECT_TRUE(capture.messages.empty());
}

// Writes a compressed patch image whose text is made of the pieces in turn,
// without holding the whole text.
void WriteCompressedImage(const std::string& path, const std::string& header,
                          const std::function<bool(std::string&)>& nextPiece)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(header.data(), 1, header.size(), out);
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 1), Z_OK);
    std::vector<unsigned char> buffer(1 << 20);
    std::string piece;
    bool more = true;
    while (more) {
        piece.clear();
        more = nextPiece(piece);
        zs.next_in = reinterpret_cast<unsigned char*>(piece.data());
        zs.avail_in = uInt(piece.size());
        do {
            zs.next_out = buffer.data();
            zs.avail_out = uInt(buffer.size());
            deflate(&zs, more ? Z_NO_FLUSH : Z_FINISH);
            std::fwrite(buffer.data(), 1, buffer.size() - zs.avail_out, out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    std::fclose(out);
}

TEST(LongDocument, ValuesBeyondWhatOneArenaHoldsLoad)
{
    // Bank programs, each with a parameter no reader takes whose value is as
    // long as a value may be: together more than one load's arena may hold.
    const int programs = int(XmlValueArena::LoadLimit / XmlValueArena::ValueLimit) + 2;
    const std::string longValue(XmlValueArena::ValueLimit - 16, 'v');
    ScratchFolder scratch;
    std::string file = scratch / "long.vqm";
    int next = -1;
    WriteCompressedImage(file, HeaderBytes({.kind = MultiKind}), [&](std::string& piece) {
        if (next < 0)
            piece = XmlDeclaration + "<V2_Bank name=\"long\" version=\"1.0\">\n<Parameters/>\n<Outputs/>\n<Slots>\n"
                    "<V2_Container index=\"0\" name=\"bank\" type=\"multi_program\" version=\"0.50\">\n"
                    "<Parameters/>\n<Polyphony>\n<VoiceGroup index=\"0\" version=\"1.0\">\n"
                    "<V name=\"maxVoices\" value=\"64\"/>\n</VoiceGroup>\n</Polyphony>\n<Programs>\n";
        else if (next < programs)
            piece = "<V2_Program index=\"" + std::to_string(next) + "\" name=\"p" + std::to_string(next) +
                    "\" version=\"1.0\">\n<Parameters>\n<V name=\"notes\" value=\"" + longValue +
                    "\"/>\n</Parameters>\n<Scripts/>\n<Polyphony>\n<VoiceGroup index=\"0\" version=\"1.0\">\n"
                    "<V name=\"maxVoices\" value=\"64\"/>\n</VoiceGroup>\n</Polyphony>\n<ProgramInsertFX/>\n"
                    "<ProgramSendFX/>\n<Groups/>\n<Zones/>\n</V2_Program>\n";
        else
            piece = "</Programs>\n</V2_Container>\n</Slots>\n</V2_Bank>\n";
        return ++next <= programs;
    });
    MessageCapture capture;
    auto engine = MakeEngine();
    XmlPatchLoader loader(*engine);
    EXPECT_EQ(loader.LoadFile(NativePath(file), LoadMulti, -1, nullptr, 0, false), LoadOk);
    EXPECT_EQ(engine->rack.GetSlot(0)->usedPrograms.size(), std::size_t(programs));
    EXPECT_TRUE(capture.messages.empty()) << capture.messages.front();
}

} // namespace
