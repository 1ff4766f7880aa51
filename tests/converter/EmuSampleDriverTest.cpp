/*
 * Checks the conversion of single Emu sample items, from listing to written file. A Python script
 * first builds a bank file and a disk image in a scratch folder and pickles the words and loops it
 * put in. ListOf then enumerates those sources, and the listed items go one by one through
 * ConvertEmuSample. Python reads the results back and compares them with the pickle, so the
 * expected values come from the script that built the media and not from the converter.
 */
#include "converter/hardware/emu/EmuSampleDriver.h"

#include "converter/dispatch/SourceEnumeration.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The macro must expand to a string literal, since it is joined to its neighbours at compile time.
// Scripts are appended after a line that sets folder, which SampleMedia needs.
const std::string SamplePrelude = "import sys, struct\nsys.path.insert(0, '" VANTREL_SOURCE_DIR "/tests/support')\n"
                                  "from emu_media import *\n";

// An E4 bank (a mono and a two-channel sample) as a file and on a disk
// beside an Emulator III bank of one mono sample; the words of each by name.
// On the disk the E4 bank takes every second block, its second sample
// lying past its first block.
const char* const SampleMedia = R"(
import pickle
mono = [(i * 31) % 5000 - 2500 for i in range(20000)]
left, right = [i % 700 for i in range(2500)], [-(i % 500) for i in range(2500)]
e4 = e4_bank([e4_preset(0, 'P', [e4_voice([e4_zone(0)])]), e4_sample(0, 'Mono', mono, loop=True),
              e4_chunk(b'E3S1', 1, 'Pair', e3_sample('Pair', left, right=right)[17:])])[0]
open(folder + 'bank.e4b', 'wb').write(e4)
bare = [(i * 7) % 900 for i in range(3000)]
e3 = e3_bank(3, [e3_preset('P', [(e3_voice(0, 3), None)], 3)], [e3_sample('Bare', bare, loop=True, loop_frames=(100, 2000))])[0]
disk([('E3', e3, b'E3B0'), ('E4', e4, b'E4B0')], exponent=0, fragmented=(1,), path=folder + 'disk.img')
# The loops as the banks give them: start, and end on the frame after the
# loop (the banks count their sample ends so too).
pickle.dump({'Mono': (mono, 1, (0, 19999)), 'Pair': ([v for p in zip(left, right) for v in p], 2, None),
             'Bare': (bare, 1, (100, 2000))}, open(folder + 'expect.pickle', 'wb'))
)";

// Lists what a source holds at one place. A location of 0 is passed for a whole file or disk, and
// a listed bank's LocatorL to go one level down into that bank. The returned list owns its items,
// so it must outlive pointers taken from them.
SamplerObjectList ListOf(std::u16string_view source, int32_t type, int32_t partition, int32_t location)
{
    CSamplerObject request;
    request.SetPathAndName(u"request", source);
    request.FileType = type;
    request.LocatorP = partition;
    request.LocatorL = location;
    request.LocatorS = 1;
    SamplerObjectList result;
    EnumerateSource(result, request, false, false);
    return result;
}

// Converts the same five items in two passes, ten files in all, and leaves the comparison of
// words, channels and loops to one Python run at the end.
TEST(EmuSampleDriver, SampleItemsOfFilesAndMediaBecomeFilesOfTheirWords)
{
    const ScratchFolder folder;
    // SampleMedia forms its paths as folder + 'bank.e4b', so the value must end in a slash.
    RunPython(SamplePrelude + "folder = '" + folder.Os() + "/'\n" + SampleMedia);
    // The sample items: two of the bank file, two of the disk's E4 bank and
    // the one of its Emulator III bank.
    std::vector<const CSamplerObject*> items;
    const SamplerObjectList file = ListOf(folder.Path("bank.e4b"), 222, 0, 0);
    const std::u16string disk = u"{" + folder.Path("disk.img") + u"}";
    const SamplerObjectList banks = ListOf(disk, 11, 0, 0);
    // Guards the indexing below. The banks are expected in the order the script gave them to
    // disk(): E3 first, listed as type 40, then E4, listed as type 44.
    ASSERT_EQ(banks.size(), 2u);
    const SamplerObjectList e3 = ListOf(disk, 40, 0, banks[0]->LocatorL);
    const SamplerObjectList e4 = ListOf(disk, 44, 0, banks[1]->LocatorL);
    // The banks hold a preset too, so the items are filtered by type. The pointers stay valid
    // because all three lists live until the test ends.
    for (const SamplerObjectList* list : {&file, &e3, &e4})
        for (const auto& item : *list)
            if (item->FileType == 42 || item->FileType == 46)
                items.push_back(item.get());
    ASSERT_EQ(items.size(), 5u);
    std::string rows;
    for (const FileType type : {198, 199}) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const CSamplerObject& item = *items[i];
            SCOPED_TRACE(N(item.DisplayName));
            CSamplerObject request;
            request.CopyFrom(item);
            ConversionOptions options{};
            // Word 17 is the only option that differs between the passes. The reader picks its
            // loop check by the extension of the written file.
            options.words[17] = type == 199 ? 1 : 0;
            SamplerObjectList written;
            TranslationCall call;
            call.request = &request;
            call.sourcePath = item.SourcePath;
            call.fileType = item.FileType;
            // Mono and Pair occur both in the file and on the disk, so each conversion gets a
            // folder of its own, such as out198_0, and equal names cannot meet.
            call.sampleFolder = folder.Path("out" + std::to_string(type) + "_" + std::to_string(i));
            call.options = &options;
            call.written = &written;
            std::filesystem::create_directories(ToOsPath(call.sampleFolder));
            ASSERT_EQ(ConvertEmuSample(call), 2);
            ASSERT_EQ(written.size(), 1u);
            rows += N(item.DisplayName) + "|" + ToOsPath(written[0]->SourcePath) + "\n";
        }
    }
    WriteBytes(folder.Os("rows.txt"), rows);
    // A failed assert stops the script before it prints ok. For Bare, with the loop (100, 2000), a
    // WAV must hold 100 and 1999, an AIFF file markers at 100 and 2000. Pair has no loop, so only
    // its interleaved words are compared.
    EXPECT_EQ(RunPython(SamplePrelude + "folder = '" + folder.Os() + "/'\n" + R"(
import pickle, soundfile
expect = pickle.load(open(folder + 'expect.pickle', 'rb'))
for line in open(folder + 'rows.txt'):
    name, path = line.rstrip('\n').split('|')
    want, channels, loop = expect[name]
    data, rate = soundfile.read(path, dtype='int16', always_2d=True)
    assert data.shape[1] == channels, (name, data.shape)
    assert data.flatten().tolist() == want, (path, len(data.flatten()), len(want))
    if loop is None:
        continue
    raw = open(path, 'rb').read()
    if path.endswith('.wav'):
        # A WAV loop ends on its last frame.
        at = raw.find(b'smpl')
        assert struct.unpack('<I', raw[at + 36:at + 40])[0] == 1, path
        assert struct.unpack('<II', raw[at + 52:at + 60]) == (loop[0], loop[1] - 1), (path, raw[at + 52:at + 60])
    else:
        # An AIFF loop's end marker stands on the frame after it.
        at = raw.find(b'MARK')
        positions, p = [], at + 10
        for _ in range(struct.unpack('>H', raw[at + 8:at + 10])[0]):
            positions.append(struct.unpack('>I', raw[p + 2:p + 6])[0])
            p += 6 + 1 + raw[p + 6]
            p += (p - at) % 2
        assert sorted(positions)[-2:] == list(loop), (path, positions)
print('ok')
)"),
              "ok\n");
}

TEST(EmuSampleDriver, InTranslateModeASampleItemBecomesAnInstrumentToo)
{
    const ScratchFolder folder;
    RunPython(SamplePrelude + "folder = '" + folder.Os() + "/'\n" + SampleMedia);
    const SamplerObjectList items = ListOf(folder.Path("bank.e4b"), 222, 0, 0);
    const CSamplerObject* mono = nullptr;
    for (const auto& item : items)
        if (N(item->DisplayName) == "Mono")
            mono = item.get();
    // Ends the test if the bank listed no Mono, before the pointer is followed.
    ASSERT_NE(mono, nullptr);
    CSamplerObject request;
    request.CopyFrom(*mono);
    const std::u16string programs = folder.Path("programs");
    ConversionOptions options{};
    // Together with programFolder and targetKind, which the test above leaves unset, this brings a
    // second entry into the written list.
    options.words[15] = 1;
    int32_t targetKind = 271;
    SamplerObjectList written;
    TranslationCall call;
    call.request = &request;
    call.sourcePath = mono->SourcePath;
    call.fileType = mono->FileType;
    call.sampleFolder = folder.Path("samples");
    call.programFolder = programs;
    call.targetKind = &targetKind;
    call.options = &options;
    call.written = &written;
    std::filesystem::create_directories(ToOsPath(call.sampleFolder));
    ASSERT_EQ(ConvertEmuSample(call), 2);
    // The instrument of the written sample, then the sample itself.
    ASSERT_EQ(written.size(), 2u);
    // The instrument carries the kind asked for through targetKind.
    EXPECT_EQ(written[0]->FileType, 271);
    EXPECT_TRUE(std::filesystem::exists(ToOsPath(written[0]->SourcePath)));
    EXPECT_EQ(N(written[1]->DisplayName), "Mono");
}

} // namespace
