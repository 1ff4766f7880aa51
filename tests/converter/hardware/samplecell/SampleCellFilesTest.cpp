// SampleCell files: "dfID" chunks and their walk, the one-instrument bank,
// and SampleCell I instruments in SampleCell II form, against the bytes a
// python writer builds from the formats' descriptions.

#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/hardware/samplecell/SampleCellFiles.h"
#include "converter/hardware/samplecell/SampleCellSc1.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs the Python writer once per test into a scratch folder; the expected bytes come from there,
// independent of the converter's own code. The folder path is passed in single quotes for the
// shell.
struct SampleCellFixtures {
    ScratchFolder folder;
    SampleCellFixtures()
    {
        RunCommand("/usr/bin/python3 " VANTREL_SOURCE_DIR "/tests/converter/hardware/samplecell/samplecell_files.py '" +
                   folder.Os() + "'");
    }
    std::string Bytes(const std::string& name) const { return ReadBytes(folder.Os(name)); }
};

// Uses the converter's own builder, so the banks assembled below rest on the first test, which
// compares these bytes with the Python writer's.
std::string Chunk(std::u16string_view type, int32_t number, std::u16string_view name)
{
    ByteBuffer chunk;
    BuildDfIDChunk(chunk, type, number, name);
    return BytesOf(chunk);
}

// The size counts the four type bytes and the body but not the first eight, and no pad byte is
// added: "sound one" gives size 13 and a file of 21 bytes.
std::string FormFile(const std::string& type, const std::string& body)
{
    const uint32_t size = static_cast<uint32_t>(4 + body.size());
    return "FORM" + std::string{char(size >> 24), char(size >> 16), char(size >> 8), char(size)} + type + body;
}

TEST(SampleCellFiles, ChunksAndBanksHoldTheWritersBytes)
{
    const SampleCellFixtures files;
    const std::string first = Chunk(u"AIFF", 1234, u"Kick 808");
    const std::string second = Chunk(u"SCin", -78, u"Piano");
    // A chunk is 19 bytes plus its name, here 19 + 8. The length is odd, and the comparison below
    // shows that the next chunk follows directly, without padding.
    EXPECT_EQ(first.size(), 27u);
    EXPECT_EQ(first + second, files.Bytes("chunks.bin"));
    // The negative number has to come back as -78, so the field is read as signed.
    const DfIDRecord parsed = ParseDfIDRecord(BufferOf(second), 0);
    EXPECT_EQ(N(parsed.type), "SCin");
    EXPECT_EQ(parsed.number, -78);
    EXPECT_EQ(N(parsed.name), "Piano");

    ByteBuffer prepended = BufferOf("data");
    PrependDfIDChunk(1234, u"AIFF", prepended, u"Kick 808");
    EXPECT_EQ(BytesOf(prepended), first + "data");

    // The buffer is wrapped in place; the path is handed over along with the bytes.
    ByteBuffer wrapped = BufferOf(files.Bytes("Lead.sci"));
    WrapSampleCellFile(U(files.folder.Os("Lead.sci")), wrapped);
    EXPECT_EQ(BytesOf(wrapped), files.Bytes("wrapped.bin"));
}

TEST(SampleCellFiles, EntriesAreFoundByTypeNumberAndName)
{
    // The files are 21, 22 and 22 bytes long, so a walk that rounded sizes up to even would miss
    // the entries behind the first.
    const std::string a = FormFile("AIFF", "sound one");
    const std::string b = FormFile("AIFF", "sound two!");
    const std::string c = FormFile("SCin", "instrument");
    const std::string body = Chunk(u"AIFF", 1040, u"Snare") + a + Chunk(u"AIFF", 1041, u"Snare") + b +
                             Chunk(u"SCin", -78, u"Kit") + c;
    const std::string header(512, 'h');
    const std::string bank = FormFile("MixD", "");
    struct Case {
        const char* what;
        std::string buffer;
        std::u16string type;
        int32_t number;
        std::u16string name;
        int64_t expected;
    };
    // An entry's offset is that of the file behind its dfID chunk. With the bank's form ending at
    // 524 and a 24-byte chunk for "Snare", the first file is at 548 and the second at 548 + 21 +
    // 24 = 593.
    const int64_t inBank = 512 + bank.size();
    const int64_t chunk = Chunk(u"AIFF", 1040, u"Snare").size();
    // The walk starts at 512, or at 0 when the buffer itself begins with a form, where the second
    // Snare lies at 12 + 21 + 48 = 81. Type, number and name must all match, with case. A size
    // past the buffer ends the walk, so "After" is not found although its bytes are there.
    const std::vector<Case> cases = {
        {"first of two names", header + bank + body, u"AIFF", 1040, u"Snare", inBank + chunk},
        {"second by its number", header + bank + body, u"AIFF", 1041, u"Snare", inBank + chunk + int64_t(a.size()) + chunk},
        {"last", header + bank + body, u"SCin", -78, u"Kit", int64_t(512 + bank.size() + body.size() - c.size())},
        {"type differs", header + bank + body, u"SCsi", -78, u"Kit", -1},
        {"case differs", header + bank + body, u"AIFF", 1040, u"snare", -1},
        {"from 0 for a form", bank + body, u"AIFF", 1041, u"Snare", int64_t(bank.size() + a.size()) + 2 * chunk},
        // A chunk inside the name header is not looked at.
        {"header skipped", (std::string(16, 'h') + Chunk(u"AIFF", 1, u"X") + a).append(512, 'h').substr(0, 512) + bank,
         u"AIFF", 1, u"X", -1},
        {"file size past the buffer", header + bank + Chunk(u"AIFF", 1, u"Big") + "FORM\x7F\xFF\xFF\xFF" +
                                          Chunk(u"AIFF", 2, u"After") + a,
         u"AIFF", 2, u"After", -1},
        {"chunk size past the buffer", header + bank + "dfID\x7F\xFF\xFF\xFF", u"AIFF", 1, u"X", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindDfIDEntry(BufferOf(c.buffer), c.type, c.number, c.name), c.expected) << c.what;
    EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find("runs past the bank buffer"), std::string::npos);
}

TEST(SampleCellFiles, SampleCellIInstrumentsBecomeTheWritersForms)
{
    const SampleCellFixtures files;
    for (const char* name : {"mono", "stereo", "empty-annotation"}) {
        // Filled beforehand to show that the conversion replaces the target's content and does not
        // append to it.
        ByteBuffer target = BufferOf("old bytes");
        EXPECT_EQ(ConvertSC1ToSC2(BufferOf(files.Bytes(std::string(name) + ".sc1")), target), 2);
        EXPECT_EQ(BytesOf(target), files.Bytes(std::string(name) + ".sc2")) << name;
    }
}

TEST(SampleCellFiles, DamagedSampleCellIInstrumentsAreCut)
{
    const SampleCellFixtures files;
    const std::string mono = files.Bytes("mono.sc1");
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* logged;
    };
    const auto put32 = [](std::string& b, std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(v >> (24 - 8 * i));
    };
    // The offsets belong to mono.sc1 as the Python writer lays it out, so a change to that writer
    // has to be followed here. The annotation's length is at 256 and the first section's size at
    // 272, with its range count in bytes 278 and 279, where 7F FF reads as 32767.
    const std::vector<Case> cases = {
        {"annotation past the file", [&](std::string& b) { put32(b, 256, 0xFFFFFFFFu); }, "annotation runs past"},
        {"first section past the file", [&](std::string& b) { put32(b, 261 + 11, 0x7FFFFFFFu); }, "section 1 runs past"},
        {"file cut inside the key ranges", [&](std::string& b) { b.resize(261 + 11 + 150); }, "runs past the file"},
        {"range count 32767", [&](std::string& b) { b[261 + 11 + 6] = 0x7F, b[261 + 11 + 7] = char(0xFF); },
         "runs past its section"},
        {"short file", [&](std::string& b) { b.resize(100); }, "runs past the file"},
    };
    for (const Case& c : cases) {
        std::string damaged = mono;
        c.damage(damaged);
        ByteBuffer target;
        // Damage is cut and logged but does not make the conversion fail, so the result stays 2
        // even for the 100-byte file.
        EXPECT_EQ(ConvertSC1ToSC2(BufferOf(damaged), target), 2) << c.what;
        // Whatever was cut, the form's size holds its bytes.
        EXPECT_EQ(target.GetUInt32BE(4) + 8u, uint32_t(target.Size())) << c.what;
        EXPECT_NE(ReadBytes(ToOsPath(SessionLogPath())).find(c.logged), std::string::npos) << c.what;
    }
}

} // namespace
