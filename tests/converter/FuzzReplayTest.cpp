// Short runs of the converter's fuzz entries (fuzz/*Fuzz.cpp) on inputs
// made from well-formed seeds by random changes and on random bytes; the
// long runs belong to the fuzzers. An entry that finds a fault aborts.
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Declared by hand with C linkage, so the names must match the fuzz entries' own definitions
// exactly; the shared signature lets RunEntry take each as an Entry.
extern "C" int ChunkFinderFuzzInput(const uint8_t* data, std::size_t size);
extern "C" int ByteBufferFuzzInput(const uint8_t* data, std::size_t size);
extern "C" int SourceDetectionFuzzInput(const uint8_t* data, std::size_t size);
extern "C" int IniReaderFuzzInput(const uint8_t* data, std::size_t size);
extern "C" int SampleHeaderFuzzInput(const uint8_t* data, std::size_t size);
extern "C" int AkaiImageFuzzInput(const uint8_t* data, std::size_t size);
extern "C" int AkaiFileFuzzInput(const uint8_t* data, std::size_t size);
extern "C" int GigaFuzzInput(const uint8_t* data, std::size_t size);

namespace {

using Entry = int (*)(const uint8_t*, std::size_t);

std::string Riff()
{
    // The explicit lengths keep the zero bytes: built from the bare literal, the string would end
    // after five characters.
    return std::string("RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0", 20) + std::string(16, '\1') +
           std::string("LIST\x0c\0\0\0INFOdata\0\0\0\0", 20);
}

std::string Form()
{
    // The first literal is split after \x1e because the A of AIFF is a hex digit and would be read
    // into the escape.
    return std::string("FORM\0\0\0\x1e" "AIFFCOMM\0\0\0\x03", 20) + std::string("abc\0SSND\0\0\0\x02xy", 14);
}

// Needs at least one seed text, since the pick divides by their number. The fixed generator seed
// repeats the same inputs on every run, so a failing run number can be reproduced.
void RunEntry(Entry entry, const std::vector<std::string>& seeds, unsigned seed)
{
    std::mt19937 random(seed);
    for (int run = 0; run < 150; ++run) {
        std::string input;
        // Every third run, 50 of the 150, uses 0 to 1023 random bytes; the others start from a
        // seed text.
        if (run % 3 == 2) {
            input.resize(random() % 1024);
            for (char& byte : input)
                byte = static_cast<char>(random());
        } else {
            input = seeds[random() % seeds.size()];
            // Zero to five changes, so some seeds go in unaltered. A cut at position 0 empties the
            // input, and the loop must stop there because the next position is taken modulo its
            // size.
            for (unsigned changes = random() % 6; changes > 0 && !input.empty(); --changes) {
                const std::size_t at = random() % input.size();
                switch (random() % 3) {
                case 0: input[at] = static_cast<char>(random()); break;
                case 1: input.resize(at); break;
                default: {
                    const std::size_t count = random() % 9;
                    const char filler = static_cast<char>(random());
                    input.insert(at, std::string(count, filler));
                    break;
                }
                }
            }
        }
        // A nonzero answer ends only this RunEntry, and the test goes on with its next entry; an
        // abort ends the whole process.
        ASSERT_EQ(entry(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0) << run;
    }
}

TEST(ConverterFuzzTargets, ShortRunsOfEveryEntryRunClean)
{
    RunEntry(ChunkFinderFuzzInput, {Riff(), Form()}, 1);
    RunEntry(ByteBufferFuzzInput, {std::string(64, '\x05'), "\x10\x01\x02\x03\x0b\x00\x00\x00\x00\x00\x10\x01"}, 2);
    RunEntry(SourceDetectionFuzzInput,
        {"\x0b" + Riff(), "\x0a" + Form(), std::string("\x01\r\nins", 6), std::string(600, '\x08')}, 3);
    // These texts mix CRLF, lone LF and lone CR line ends with doubled and leading equals signs.
    RunEntry(IniReaderFuzzInput, {"a=1\r\nCopySamples = \"yes\"\n;x=2\rb==c", "\xff=\xfe\r\r\n= x"}, 4);
    RunEntry(SampleHeaderFuzzInput, {Riff(), Form(), std::string(600, '\x60')}, 5);
}

TEST(ConverterFuzzTargets, ShortRunsOfTheAkaiEntriesRunClean)
{
    const std::string seeds = std::string(VANTREL_SOURCE_DIR) + "/fuzz/";
    // With a single seed, all 100 changed inputs derive from this one image.
    RunEntry(AkaiImageFuzzInput, {ReadBytes(seeds + "AkaiImageFuzz/s1000-volume.img")}, 6);
    RunEntry(AkaiFileFuzzInput,
             {ReadBytes(seeds + "AkaiFileFuzz/program.akp"), ReadBytes(seeds + "AkaiFileFuzz/multi.akm"),
              ReadBytes(seeds + "AkaiFileFuzz/volume.ak1"), ReadBytes(seeds + "AkaiFileFuzz/pulsar.p"),
              ReadBytes(seeds + "AkaiFileFuzz/mesa.s3p"), ReadBytes(seeds + "AkaiFileFuzz/multi.s3p")},
             7);
}

TEST(ConverterFuzzTargets, ShortRunsOfTheGigaStudioEntryRunClean)
{
    const std::string seeds = std::string(VANTREL_SOURCE_DIR) + "/fuzz/GigaFuzz/";
    RunEntry(GigaFuzzInput, {ReadBytes(seeds + "v2.gig.in"), ReadBytes(seeds + "compressed-stereo.in")}, 8);
}

} // namespace
