#pragma once
// The patch writer: renders converted zones, their groups and programs as
// patch text in memory and writes the collected programs as one patch file,
// in the current dialect or the first-generation one.
#include "converter/model/CSampler.h"
#include "converter/writer/TextBuffer.h"
#include "converter/model/ZoneModel.h"

#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CVantrel : public CSampler {
public:
    static constexpr int VoiceGroupSlots = 128;

    CVantrel();

    void SetSourceObject(const SamplerObject* request) override;
    int AddProgram(std::u16string_view folder, std::u16string_view programName, bool writeNow,
                   TextList& writtenPaths) override;
    int AddSample(CVantrelStruct& zone) override;
    int WriteFile(std::u16string_view folder, std::u16string_view title, TextList& writtenPaths) override;
    int SetFileTable(const FileTable& table) override;
    int AddFileEntry(std::u16string_view a, std::u16string_view b, std::u16string_view c) override;
    int GetFileEntryCount() const override { return fileEntryCount; }
    void SetUseSampleIndex(const uint8_t* flag) override { useSampleIndex = *flag; }
    uint8_t UsesSampleIndex() const override { return useSampleIndex; }
    void SetOutputOption(const int* value) override { outputOption = *value; }

    // Prepares the next output file: program members, counters and voice
    // groups back to their start, and the dialect chosen again from the
    // converter's settings.
    void Reset();
    // The dialect an ini value of "Vantrel2" selects.
    static int DialectFromSetting(std::u16string_view value);

    void UpdateProgramParameters(const CVantrelStruct& zone, bool hasInstrumentVolume);
    // Renders the group of the zone just rendered; groupTuneCents is the
    // tuning the zone could not carry.
    void AddGroup(CVantrelStruct& zone, int groupTuneCents);
    // Groups with equal bodies become one; zones follow their group.
    void MergeDuplicateGroups();
    // One start criterion of the first kind (key switch, controller,
    // cycling) that the zone has and flags does not mark yet.
    bool SCMap(int index, const CVantrelStruct& zone, TextBuffer& buffer, std::array<bool, 3>& flags,
               int& cycleClass);
    void RenderPolyphony(TextBuffer& buffer, bool appendVoiceGroups) const;
    // Rewrites the zone's file references into the stored form, relative to
    // the program file where possible.
    void EncodeSampleReferences(TextBuffer& zoneText, std::u16string_view programPath);

    std::vector<TextBuffer> groupTexts;
    std::vector<TextBuffer> zoneTexts;
    // A rendered program, kept in its parts until its file is written: the
    // head of its body (parameters, polyphony, effects), then its groups and
    // its zones, each list wrapped in its element when written.
    struct ProgramText {
        TextBuffer head;
        std::vector<TextBuffer> groups;
        std::vector<TextBuffer> zones;

        // Hands the whole body to the sink's Append, part by part.
        template <typename Sink>
        void AppendTo(Sink& sink) const
        {
            sink.Append(head.View());
            sink.Append("<Groups>\r\n");
            for (const TextBuffer& group : groups)
                sink.Append(group.View());
            sink.Append("</Groups>\r\n<Zones>\r\n");
            for (const TextBuffer& zone : zones)
                sink.Append(zone.View());
            sink.Append("</Zones>\r\n");
        }
    };
    std::vector<ProgramText> programTexts;
    TextList programNames;
    TextList sampleFiles;
    std::unordered_set<std::u16string> sampleFileSet;
    int64_t totalSampleBytes = 0;
    // One identity key per rendered group (a hash of its body: groups with
    // equal bodies have equal keys); grows with the groups.
    std::vector<std::size_t> groupKeys;
    int lastProgramIndex = -1;
    std::array<std::u16string, 9> loopModeNames;
    std::array<std::u16string, 10> lfoWaveformNames;

    int programVolume = 0;
    double programPan = 0.0;
    double programTune = 0.0;
    int programOutput = 0;
    int programLowVelocity = 1, programHighVelocity = 127;
    int programLowKey = 0, programHighKey = 127;
    int polyphonyMode = 32;
    int programMidiChannel = -1;
    int programVolumeOffset = WriterInstrumentLevel;
    int maxVoicesSeen = -1;
    int cycleClassCounter = 0;

    uint8_t relativeReferences = 1;
    int dialect = FirstGenerationDialect;
    std::array<int, VoiceGroupSlots> voiceGroupMap{};
    int voiceGroupCount = 0;
    TextBuffer voiceGroupText;
    double firstPointSlope = 0.800000011920929;
    double innerPointSlope = 0.4000000059604645;
    double releaseSlopeComplement = 0.3;
    FileTable fileTable;
    int fileEntryCount = 0;
    uint8_t zonePlaybackFlag = 0;
    uint8_t useSampleIndex = 0;
    int outputOption = 0;
    // The filter names the module has no filter of that this conversion has
    // written as another one: each is logged once. Kept across files.
    std::unordered_set<std::u16string> substitutedFilterTypes;

private:
    std::u16string ElementPrefix() const;
    // Stored sample references already encoded for encodedReferencesBase
    // (the program's path and the reference switch), by written value.
    std::unordered_map<std::u16string, std::u16string> encodedReferences;
    // The same for whole sample sections (from "<Sample>" to the zone's
    // end), by their text as rendered; not for temporary samples.
    std::unordered_map<std::string, std::string> encodedSampleSections;
    std::u16string encodedReferencesBase;
    // Where zones, groups and their modulator blocks are rendered before
    // they are stored at their own length; kept for the next zone.
    TextBuffer zoneScratch;
    TextBuffer groupScratch;
    TextBuffer internalScratch;
    TextBuffer externalScratch;
    // A group body rendered from a zone's model (AppendGroupModel and the
    // writer state the body shows), with what the rendering did besides:
    // the log lines it wrote and the two zone members it may change. A zone
    // of the same model takes the body without rendering it again. The body
    // is that of group text `group`, after its first line.
    struct RenderedGroup {
        std::string model;
        std::size_t group = 0;
        std::size_t bodyKey = 0;
        std::u16string logLines;
        float ampRelease = 0.0f;
        float pitchBendUp = 0.0f;
    };
    // By a hash of the model; for the group texts of the program being
    // rendered, until they are merged or stored.
    std::unordered_multimap<std::size_t, RenderedGroup> renderedGroups;
    std::string modelScratch;
    int VoiceGroupOf(const CVantrelStruct& zone);
    // The group's body, after its opening line, into the group text: taken
    // from an equal model's rendering where there is one.
    void AppendGroupBody(CVantrelStruct& zone, int groupTuneCents, int voiceGroup, TextBuffer& group,
                         std::size_t& bodyKey);
    void RenderGroupBody(CVantrelStruct& zone, int groupTuneCents, int voiceGroup, TextBuffer& group);
};
