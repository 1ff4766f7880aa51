// Reads arbitrary text as a drum-sampler kit the way the converter does:
// the listing of its samples, the quote check, the sample rows and every
// layer mapped into a zone. Nothing may read outside the text, and every
// zone must come out with keys and velocities on the keyboard and a sample
// row of the table.

#include "converter/dispatch/SourceEnumeration.h"
#include "converter/readers/kits/KitConversion.h"
#include "converter/readers/kits/KitText.h"
#include "converter/model/ZoneModel.h"
#include "fuzz/ConverterFuzzFiles.h"

#include <cstdlib>

namespace {

class CheckingWriter : public CSampler {
public:
    explicit CheckingWriter(const FileTable& table) : table_(table) {}
    void SetSourceObject(const SamplerObject*) override {}
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    int AddSample(CVantrelStruct& zone) override
    {
        const CWAVFileInfo& s = zone.sample;
        const bool onKeyboard = s.lowKey >= 0 && s.highKey <= 127 && s.lowVelocity >= 0 && s.highVelocity <= 127 &&
            s.rootKey >= 0 && s.rootKey <= 127;
        if (!onKeyboard || s.sampleIndex < 0 || s.sampleIndex >= static_cast<int>(table_.size()) ||
            zone.samplePath != table_[static_cast<std::size_t>(s.sampleIndex)][0])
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

private:
    const FileTable& table_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1 << 16))
        return 0;
    const std::u16string path = WriteFuzzFile("drums.kit", data, size);
    CSamplerObject request;
    request.SetPathAndName(u"drums", path);
    request.FileType = 263;
    SamplerObjectList items;
    EnumerateSource(items, request, false, false);

    std::u16string text;
    for (std::size_t i = 0; i < size && data[i] != 0; ++i)
        text += static_cast<char16_t>(data[i]);
    if (FindUnclosedKitQuote(text) != KitNotFound)
        return 0;
    MissingSampleRequest search;
    search.sourceFolder = FromOsPath(FuzzFolder() + "/");
    search.sourceType = 263;
    search.targetType = 271;
    TextList folders;
    FileTable table;
    if (CollectPercivoKitSamples(text, path, search, folders, table) != 2)
        std::abort();
    CheckingWriter writer(table);
    AddPercivoKitZones(writer, text, path, table);
    return 0;
}
