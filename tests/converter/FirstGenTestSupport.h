#pragma once
// First-generation patch texts made in the test, and a conversion target
// that keeps a copy of every zone handed to it.
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using FirstGenEntries = std::vector<std::pair<std::string, std::string>>;

// '<V name="key" value="value"/>' lines.
std::string FirstGenValues(const FirstGenEntries& entries);
// A block of value lines wrapped in its element.
std::string FirstGenBlock(const std::string& tag, const FirstGenEntries& entries);
// An element of the given opening tag around the body.
std::string FirstGenElement(const std::string& openingTag, const std::string& body);
// A program of the parameters and polyphony counts, its groups' and zones'
// element texts listed in their blocks.
std::string FirstGenProgram(const FirstGenEntries& parameters, const std::vector<int>& voiceCounts,
                            const std::vector<std::string>& groups, const std::vector<std::string>& zones);
// A group of the parameters and extra body text.
std::string FirstGenGroup(int index, const FirstGenEntries& parameters, const std::string& extra = "");
// A zone of the group index, parameters and extra body text.
std::string FirstGenZone(int index, int group, const FirstGenEntries& parameters, const std::string& extra = "");

// A mono 16-bit 44.1 kHz WAV file of the frames (a ramp).
std::string FirstGenWave(int frames);

// What a conversion through the library entry handed back.
struct FirstGenHanded {
    int result = 0;
    std::vector<std::string> paths;
};
// Converts the first-generation patch at osPath into the folder through the
// converter's entry point, into a folder of the patch's name when asked.
FirstGenHanded ConvertFirstGenPatch(const std::string& osPath, const std::string& programFolder,
                                    bool folderPerPatch = false);

class FirstGenRecorder : public CSampler {
public:
    void SetSourceObject(const SamplerObject*) override { }
    int AddProgram(std::u16string_view, std::u16string_view, bool, TextList&) override { return 2; }
    int AddSample(CVantrelStruct& zone) override
    {
        zones.push_back(std::make_unique<CVantrelStruct>());
        zones.back()->CopyFrom(zone);
        return 2;
    }
    int WriteFile(std::u16string_view, std::u16string_view, TextList&) override { return 2; }
    int SetFileTable(const FileTable&) override { return 0; }
    int AddFileEntry(std::u16string_view, std::u16string_view, std::u16string_view) override { return 0; }
    int GetFileEntryCount() const override { return 0; }
    void SetUseSampleIndex(const uint8_t*) override { }
    uint8_t UsesSampleIndex() const override { return 0; }
    void SetOutputOption(const int*) override { }

    std::vector<std::unique_ptr<CVantrelStruct>> zones;
};

// The zones of a patch text as the driver maps them (no sample located).
std::vector<std::unique_ptr<CVantrelStruct>> MapFirstGenText(const std::string& text,
                                                             std::u16string_view sourcePath = u"C:\\p\\x.vqi");
