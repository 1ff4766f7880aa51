// Current-dialect patch files of the converter, read by the module's own
// header check, compressed stream and stored-path reader.
#include "converter/writer/CVantrel.h"
#include "converter/files/OsPath.h"

#include "gp/src/Files/CompressedFile.h"
#include "gp/src/Paths/Path.h"
#include "gp/src/Files/PatchHeader.h"
#include "platform/os/Utf8.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Writes a patch of one program and then of two into a temporary folder tree, and reads each file
// back in stages. The header fields are checked first, then the text the module's stream inflates
// is compared with a plain zlib inflation of the same bytes, and last each sample reference in
// that text is resolved to a file on disk. The scratch folder owns the whole tree and deletes it
// when the test ends.
class ModuleScratch {
public:
    ModuleScratch()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/vconvert-module-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    ~ModuleScratch() { std::filesystem::remove_all(root_); }
    std::string Os(const std::string& name) const { return root_ + "/" + name; }

private:
    std::string root_;
};

// Stops at the first result other than Z_OK, be it the stream's end or an error, and returns what
// came out so far; damaged data therefore shows only as a difference in the caller's comparison.
std::string Inflate(const std::string& bytes)
{
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    std::string text;
    char piece[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        text.append(piece, sizeof piece - stream.avail_out);
    }
    inflateEnd(&stream);
    return text;
}

TEST(ModuleReadsWriterFiles, HeaderStreamAndSampleReferences)
{
    ModuleScratch scratch;
    // Names that strain XML escaping, path storage and UTF-8 handling; the double quote would end
    // the attribute value early if it were written unescaped.
    const std::string names[] = {"plain", "a&b", "100%", "caf\xc3\xa9", "\xc4\x80", "ctl\x01", "q'uote\""};
    std::filesystem::create_directories(scratch.Os("Lib/Samples"));
    for (const std::string& name : names)
        WriteBytes(scratch.Os("Lib/Samples/" + name + ".wav"), "RIFF");
    for (int programs : {1, 2}) {
        CVantrel writer;
        writer.dialect = CurrentDialect;
        TextList written;
        for (int p = 0; p < programs; ++p) {
            for (const std::string& name : names) {
                auto zone = std::make_unique<CVantrelStruct>();
                zone->samplePath = FromOsPath(scratch.Os("Lib/Samples/" + name + ".wav"));
                writer.AddSample(*zone);
            }
            // Takes up the samples added just before it, so the order of these calls matters.
            writer.AddProgram(FromOsPath(scratch.Os("Lib/Patches")), u"Prog", false, written);
        }
        writer.WriteFile(FromOsPath(scratch.Os("Lib/Patches")), u"Module", written);
        ASSERT_EQ(written.size(), 1u);
        std::string file = ToOsPath(written[0]);
        std::string bytes = ReadBytes(file);
        ASSERT_GT(bytes.size(), 170u);

        ContainerFileHeader header;
        ASSERT_TRUE(ContainerFileHeader::Recognise(reinterpret_cast<const unsigned char*>(bytes.data()), header));
        EXPECT_EQ(header.kindMagic, InstrumentMagic);
        EXPECT_EQ(header.patchKind, programs == 1 ? InstrumentKind : BankKind);
        EXPECT_EQ(header.headerVersion, ContainerHeaderVersion);
        EXPECT_EQ(header.writerVersion, GetFileHeaderVersion());
        EXPECT_LE(header.minReaderVersion, GetFileHeaderVersion());
        EXPECT_EQ(header.instrumentCount, programs);
        // Each sample file holds the 4 bytes of "RIFF", so 7 names give 28, also with two
        // programs: a shared sample counts once.
        EXPECT_EQ(header.sampleBytesLow, 4u * std::size(names));

        CompressedFile stream;
        ASSERT_EQ(stream.Open(NativePath(file), false, false, false, 0), 0);
        ASSERT_EQ(stream.Seek(ContainerFileHeader::Size, false), 0);
        std::string text;
        char piece[4096];
        while (uint32_t got = stream.Read(piece, sizeof piece))
            text.append(piece, got);
        // A read of 0 ends the loop, so this check tells a failed inflation from a normal end.
        EXPECT_FALSE(stream.InflateFailed());
        stream.Close();
        EXPECT_EQ(text, Inflate(bytes.substr(ContainerFileHeader::Size)));
        EXPECT_TRUE(text.ends_with("</V2_Container>"));

        // Every reference, its entities decoded as the module's scanner
        // decodes them, names its sample from the patch file's folder.
        int references = 0;
        for (std::size_t at = text.find("\"file_ex2\" value=\""); at != std::string::npos;
             at = text.find("\"file_ex2\" value=\"", at + 1)) {
            // The searched text is 18 characters long, so the value starts right behind its
            // opening quote.
            std::size_t start = at + 18;
            std::string value = text.substr(start, text.find('"', start) - start);
            std::string decoded = os::Utf16ToUtf8(UnescapeXmlText(os::Utf8ToUtf16(value)));
            Path sample;
            sample.SetFromStoredText(std::string_view(decoded), false);
            sample.MakeAbsolute(NativeFolder(scratch.Os("Lib/Patches")));
            // References follow the order of adding; with two programs the eighth, index 7, wraps
            // to the first name.
            const std::string& expected = names[references % std::size(names)];
            EXPECT_TRUE(std::filesystem::exists(sample.ToNativeText())) << sample.ToNativeText();
            // Compares file identity, so a differently spelled path to the same file passes.
            EXPECT_TRUE(std::filesystem::equivalent(sample.ToNativeText(), scratch.Os("Lib/Samples/" + expected + ".wav")))
                << decoded;
            ++references;
        }
        // Without this count, a text with no references would pass the loop unchecked.
        EXPECT_EQ(references, programs * static_cast<int>(std::size(names)));
    }
}

} // namespace
