/*
 * Keeps the writer's state between output files and the table of file entries. The constructor
 * sizes the table and runs Reset, which puts the per-file members back and picks the dialect that
 * ElementPrefix then follows. The table's rows are filled either in bulk or one at a time, and
 * both ways raise the same entry count.
 */
#include "converter/writer/CVantrel.h"

#include "converter/files/SessionLog.h"
#include "converter/writer/WrittenDialect.h"

CVantrel::CVantrel() : fileTable(FileTableRows)
{
    Reset();
}

int CVantrel::DialectFromSetting(std::u16string_view value)
{
    // The match is exact: "Yes" or " yes" selects the first generation.
    return value == u"yes" || value == u"true" || value == u"1" ? CurrentDialect : FirstGenerationDialect;
}

void CVantrel::Reset()
{
    programTexts.clear();
    programNames.clear();
    totalSampleBytes = 0;
    groupKeys.clear();
    // An entry names its group text by number, which would stand for another body in the next
    // file.
    renderedGroups.clear();
    voiceGroupCount = 0;
    fileEntryCount = 0;
    voiceGroupMap.fill(0);
    // The voice groups belong to the file just written, as their numbers do.
    voiceGroupText.Reset();
    lastProgramIndex = -1;
    // The order matters, as several places share a word: 1, 2, 4, 5, 6 and 8 give until_end, only
    // 3 gives until_release.
    loopModeNames = {u"no",       u"until_end", u"until_end", u"until_release", u"until_end",
                     u"until_end", u"until_end", u"no",        u"until_end"};
    lfoWaveformNames = {u"sine", u"triangle", u"sawtooth", u"rectangle", u"sawtooth",
                        u"sine", u"random",   u"random",   u"sawtooth",  u"sine"};
    programVolume = 0;
    programPan = 0.0;
    programTune = 0.0;
    programOutput = 0;
    programLowVelocity = 1;
    programHighVelocity = 127;
    programLowKey = 0;
    programHighKey = 127;
    polyphonyMode = 32;
    programMidiChannel = -1;
    programVolumeOffset = WriterInstrumentLevel;
    maxVoicesSeen = -1;
    cycleClassCounter = 0;
    firstPointSlope = 0.800000011920929;
    innerPointSlope = 0.4000000059604645;
    releaseSlopeComplement = 0.3;
    dialect = WrittenDialect();
    if (dialect == CurrentDialect)
        WriteLogLine(u"Creating Vantrel2 files");
}

void CVantrel::SetSourceObject(const SamplerObject*) {}

int CVantrel::SetFileTable(const FileTable& table)
{
    // Rows beyond the table's fixed height are dropped; a shorter table leaves the remaining rows
    // as they were.
    std::size_t rows = std::min<std::size_t>(table.size(), FileTableRows);
    for (std::size_t row = 0; row < rows; ++row) {
        if (table[row][0].empty())
            continue;
        ++fileEntryCount;
        fileTable[row] = table[row];
    }
    return fileEntryCount;
}

int CVantrel::AddFileEntry(std::u16string_view a, std::u16string_view b, std::u16string_view c)
{
    for (FileTableRow& row : fileTable) {
        // An empty first cell marks a free row. With none free the entry is dropped and the count
        // comes back unchanged.
        if (!row[0].empty())
            continue;
        row[0] = a;
        row[1] = b;
        row[2] = c;
        return ++fileEntryCount;
    }
    return fileEntryCount;
}

std::u16string CVantrel::ElementPrefix() const { return dialect == CurrentDialect ? u"V2_" : u"OvSS_"; }
