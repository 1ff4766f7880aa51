/*
 * Builds first-generation patch texts as plain strings and runs them, or a patch on disk, through
 * the converter. Value lines are wrapped into elements and finished group and zone elements go
 * into the program, so a test composes its text from the inside out. MapFirstGenText then maps
 * such a text in memory and returns the recorded zones, while ConvertFirstGenPatch sends a file
 * through the full entry and collects the paths reported back.
 */
#include "tests/converter/FirstGenTestSupport.h"

#include "converter/readers/firstgen/FirstGenDriver.h"
#include "converter/readers/firstgen/FirstGenMarkup.h"

#include "converter/dispatch/Session.h"

#include "tests/converter/ConverterTestSupport.h"

std::string FirstGenValues(const FirstGenEntries& entries)
{
    std::string text;
    // Keys and values go in unescaped, so a caller passes them in the form the markup needs.
    for (const auto& [key, value] : entries)
        text += "<V name=\"" + key + "\" value=\"" + value + "\"/>\r\n";
    return text;
}

std::string FirstGenElement(const std::string& openingTag, const std::string& body)
{
    // The closing name ends at the first space; a tag without attributes has none, and substr then
    // takes it whole.
    const std::string name = openingTag.substr(0, openingTag.find(' '));
    return "<" + openingTag + ">\r\n" + body + "</" + name + ">\r\n";
}

std::string FirstGenBlock(const std::string& tag, const FirstGenEntries& entries)
{
    return FirstGenElement(tag, FirstGenValues(entries));
}

std::string FirstGenProgram(const FirstGenEntries& parameters, const std::vector<int>& voiceCounts,
                            const std::vector<std::string>& groups, const std::vector<std::string>& zones)
{
    std::string polyphony;
    // The position becomes the index: {8, 4} gives index 0 with maxNumVoices 8 and index 1 with 4.
    for (std::size_t i = 0; i < voiceCounts.size(); ++i)
        polyphony += FirstGenBlock("VoiceGroup index=\"" + std::to_string(i) + "\" version=\"0.60\"",
                                   {{"maxNumVoices", std::to_string(voiceCounts[i])}});
    std::string body =
        FirstGenBlock("Parameters", parameters) + FirstGenElement("Polyphony", polyphony) + "<Groups>\r\n";
    for (const std::string& group : groups)
        body += group;
    body += "</Groups>\r\n<Zones>\r\n";
    for (const std::string& zone : zones)
        body += zone;
    body += "</Zones>\r\n";
    return "<?xml version=\"1.0\"?>\r\n" +
        FirstGenElement("OvSS_Program index=\"0\" name=\"P\" version=\"0.50\"", body);
}

std::string FirstGenGroup(int index, const FirstGenEntries& parameters, const std::string& extra)
{
    return FirstGenElement("OvSS_Group index=\"" + std::to_string(index) + "\" name=\"g\" version=\"0.60\"",
                           FirstGenBlock("Parameters", parameters) + extra);
}

std::string FirstGenZone(int index, int group, const FirstGenEntries& parameters, const std::string& extra)
{
    return FirstGenElement("OvSS_Zone index=\"" + std::to_string(index) + "\" groupIdx=\"" + std::to_string(group) +
                               "\" version=\"0.60\"",
                           FirstGenBlock("Parameters", parameters) + extra);
}

std::vector<std::unique_ptr<CVantrelStruct>> MapFirstGenText(const std::string& text, std::u16string_view sourcePath)
{
    const std::u16string wide = U(text);
    FirstGenRecorder recorder;
    AddVantrel1Zones(recorder, sourcePath, wide, ReadVantrel1(wide, u"Groups", u"OvSS_Group"),
                     ReadVantrel1(wide, u"Zones", u"OvSS_Zone"), FileTable(FileTableRows));
    // Return does not move a member by itself, and a vector of unique_ptr cannot be copied.
    return std::move(recorder.zones);
}

std::string FirstGenWave(int frames)
{
    const auto le = [](uint32_t value, int size) {
        std::string bytes;
        // Lowest byte first: 44100 (0xAC44) in four bytes is 44 AC 00 00.
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>(value >> (8 * i)));
        return bytes;
    };
    std::string data;
    // Read as signed samples, the steps of 7 reach 32767 at frame 4681 and continue from -32762 at
    // frame 4682.
    for (int i = 0; i < frames; ++i)
        data += le(static_cast<uint32_t>(i * 7) & 0xffff, 2);
    // The RIFF size counts the 36 header bytes after it plus the samples: 100 frames give 236 here
    // and 200 in the data chunk.
    return "RIFF" + le(36 + static_cast<uint32_t>(data.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
        le(44100, 4) + le(88200, 4) + le(2, 2) + le(16, 2) + "data" + le(static_cast<uint32_t>(data.size()), 4) + data;
}

namespace {

int FirstGenSeeItems(const SamplerObject* items, int32_t count, void* context)
{
    auto& handed = *static_cast<FirstGenHanded*>(context);
    for (int i = 0; i < count; ++i)
        handed.paths.push_back(N(items[i].SourcePath));
    return 0;
}

} // namespace

FirstGenHanded ConvertFirstGenPatch(const std::string& osPath, const std::string& programFolder, bool folderPerPatch)
{
    // The request holds bare pointers into these strings, so they must live until the call
    // returns.
    std::u16string source = U(osPath), display = U("patch"), programs = U(programFolder);
    SamplerObject request{};
    request.SourcePath = source.data();
    request.DisplayName = display.data();
    request.DestProgramPath = programs.data();
    request.DestSamplePath = programs.data();
    request.FileType = 271;
    request.Translate = 1;
    ConversionOptions options{};
    options.words[14] = 1;
    options.words[2] = folderPerPatch ? 1 : 0;
    FirstGenHanded handed;
    handed.result = GetSamplerObject(nullptr, &request, &options, nullptr, nullptr, FirstGenSeeItems, &handed);
    return handed;
}
