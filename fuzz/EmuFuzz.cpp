// Reads arbitrary bytes as E-mu media the way listing and conversion do.
// The first byte selects: 0 a disk image (its listing, every bank and
// preset it lists read into a bank image, every sample it lists written),
// 1 an Emulator III bank image, 2 an E4 bank file (given a table of
// contents when it has none, as its driver does), 3 an older bank after a
// line of text. Every bank image then has its samples written into a
// scratch folder and its presets mapped. Nothing may read outside the
// bytes, every walk must end, and every zone must come out with ranges
// inside the keyboard.

#include "converter/hardware/emu/EmuBank.h"
#include "converter/hardware/emu/EmuE3Driver.h"
#include "converter/hardware/emu/EmuE3Samples.h"
#include "converter/hardware/emu/EmuE4Driver.h"
#include "converter/hardware/emu/EmuE4Samples.h"
#include "converter/hardware/emu/EmuListing.h"
#include "converter/hardware/emu/EmuSampleDriver.h"
#include "converter/hardware/emu/EmuRead.h"
#include "converter/model/ZoneModel.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Feeds one input to the E-mu readers and ends the process when a zone breaks its ranges. The
// entry point turns the bytes into a scratch file or an image in memory. A disk goes through
// ListAndRead, which lists again whatever it finds, and bank images end in ConvertImage. Samples
// are extracted there first, because the file table given to extraction is then given to the
// preset translators. Zones they add reach ZoneChecker, which stores nothing.
class ZoneChecker : public CSampler {
public:
    void SetSourceObject(const SamplerObject*) override {}
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    int AddSample(CVantrelStruct& zone) override
    {
        const CWAVFileInfo& s = zone.sample;
        // Both ends are inclusive and may be equal: a zone on key 60 alone passes, 60 to 59
        // aborts. Aborting makes the fuzzer keep the input, whereas an error return could go
        // unnoticed in the caller.
        if (s.lowKey < 0 || s.highKey > 127 || s.lowKey > s.highKey || s.lowVelocity < 0 || s.highVelocity > 127 ||
            s.lowVelocity > s.highVelocity)
            std::abort();
        return 2;
    }
    int WriteFile(std::u16string_view, std::u16string_view, TextList&) override { return 2; }
    int SetFileTable(const FileTable&) override { return 2; }
    int AddFileEntry(std::u16string_view, std::u16string_view, std::u16string_view) override { return 2; }
    int GetFileEntryCount() const override { return 0; }
    void SetUseSampleIndex(const uint8_t*) override {}
    uint8_t UsesSampleIndex() const override { return 0; }
    void SetOutputOption(const int*) override {}
};

std::u16string SampleFolder()
{
    const std::string samples = FuzzFolder() + "/samples";
    // Emptied before each extraction, so files from an earlier one cannot pile up.
    // create_directory makes one level only, so the parent must exist.
    std::filesystem::remove_all(samples);
    std::filesystem::create_directory(samples);
    return FromOsPath(samples);
}

void ConvertImage(const ByteBuffer& image)
{
    ZoneChecker checker;
    FileTable table;
    // The bytes choose the branch, not the selector: an input sent in as an Emulator III image
    // takes the E4 path when its kind is 4 or more.
    if (GetEmuBankKind(image) < 4) {
        std::u16string baseName;
        ExtractEmuE3Samples(image, SampleFolder(), table, 198, baseName);
        const E3BankLayout layout = MakeE3BankLayout(image);
        for (int32_t k = 0; k < layout.presetSlots; ++k)
            TranslateEmuE3Preset(image, layout, table, checker, k);
        return;
    }
    ExtractEmuE4Samples(image, SampleFolder(), table, 198);
    // E4 images carry 512 bytes ahead of the file, so the contents length at file offset 16 is
    // read at 528 and the entries start at 532. The length is input, hence the cap.
    const int64_t length = std::min<int64_t>(image.GetUInt32BE(528), EmuMaximumTocBytes);
    for (int64_t k = 0; k < length && 532 + k + 32 <= image.Size(); k += 32) {
        const int32_t entry = static_cast<int32_t>(532 + k);
        // Widened before the addition, since an offset near the 32-bit maximum would wrap to a
        // small one and pass the bound below. File offset 1000 becomes 1512.
        const int64_t preset = int64_t(image.GetUInt32BE(entry + 8)) + 512;
        if (std::memcmp(image.Data() + entry, "E4P1", 4) == 0 && preset + 92 <= image.Size() &&
            std::memcmp(image.Data() + preset, "E4P1", 4) == 0)
            TranslateEmuE4Preset(image, table, checker, static_cast<int32_t>(preset), 271);
    }
}

void ListAndRead(const std::u16string& device, const SamplerObject& request, int depth)
{
    SamplerObjectList items;
    EnumerateEmuMedium(items, request, false, false);
    for (std::size_t i = 0; i < items.size() && i < 16; ++i) {
        const CSamplerObject& item = *items[i];
        CSamplerObject next;
        next.SetPathAndName(u"item", device);
        next.FileType = item.FileType;
        next.LocatorP = item.LocatorP;
        next.LocatorL = item.LocatorL;
        next.LocatorS = item.LocatorS;
        // Depths 0 to 3 are listed, 16 items each, so a directory that refers to itself cannot
        // recurse for ever.
        if (depth < 3)
            ListAndRead(device, next, depth + 1);
        if (item.FileType == 40 || item.FileType == 44 || item.FileType == 41 || item.FileType == 45) {
            ByteBuffer image;
            if (ReadEmu(device, image, item.LocatorL, item.LocatorP, item.FileType) == 2)
                ConvertImage(image);
        }
        if (item.FileType == 42 || item.FileType == 46) {
            ConversionOptions options{};
            SamplerObjectList written;
            TranslationCall call;
            call.request = &next;
            call.sourcePath = device;
            call.fileType = item.FileType;
            call.sampleFolder = SampleFolder();
            call.options = &options;
            call.written = &written;
            ConvertEmuSample(call);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 22))
        return 0;
    const uint8_t selector = data[0] % 4;
    ++data;
    --size;
    if (selector == 0) {
        const std::u16string device = u"{" + WriteFuzzFile("disk.img", data, size) + u"}";
        CSamplerObject request;
        request.SetPathAndName(u"disk", device);
        request.FileType = 11;
        ListAndRead(device, request, 0);
        return 0;
    }
    ByteBuffer image;
    image.Allocate(static_cast<int32_t>(size));
    // An input of the selector byte alone leaves nothing to copy.
    if (size > 0)
        std::memcpy(image.Data(), data, size);
    if (selector == 1) {
        ConvertImage(image);
        return 0;
    }
    if (selector == 3) {
        CSamplerObject request;
        request.SetPathAndName(u"bank", WriteFuzzFile("older.bank", data, size));
        request.FileType = 306;
        SamplerObjectList items;
        EnumerateEmuMedium(items, request, false, false);
        return 0;
    }
    const std::u16string path = WriteFuzzFile("bank.e4b", data, size);
    CSamplerObject request;
    request.SetPathAndName(u"bank", path);
    request.FileType = 222;
    SamplerObjectList items;
    EnumerateEmuBankFile(items, request, false, false);
    ByteBuffer prefixed;
    prefixed.Allocate(512);
    image.AppendTo(prefixed);
    // The size test covers the 4 bytes read at offset 12. The table goes in after the prefix,
    // because ConvertImage looks for it at the shifted offsets.
    if (size >= 16 && std::memcmp(data, "FORM", 4) == 0 && std::memcmp(data + 12, "TOC1", 4) != 0)
        InsertE4Toc(prefixed);
    ConvertImage(prefixed);
    return 0;
}
