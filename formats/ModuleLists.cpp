/*
 * Writes a group's module records as indented XML lines into the caller's file, handing each
 * record to its own writer. A modulator list takes one of two forms, settled before its first line
 * goes out: a single self-closing element, or a tag pair around entries one level deeper.
 */
#include "formats/ModuleLists.h"

#include "engine/Group.h"
#include "engine/ModulatorRecords.h"
#include "formats/GroupSettingsElements.h"
#include "formats/ModulatorElements.h"
#include "formats/XmlLines.h"
#include "gp/src/Common/File.h"

namespace {

// A modulator list with the records that can be written, or its empty form.
template <typename Record, std::size_t N>
void WriteXmlModulators(File& file, int level, const char* element, Record* const (&records)[N])
{
    // The forms differ from the first tag on, so this pass must use the same null and IsWritable
    // test as the writing loop below.
    bool any = false;
    for (const Record* record : records)
        any = any || (record != nullptr && IsWritable(*record));
    if (!any) {
        Stream::WriteIndentedLine(file, level, "<%s/>", element);
        return;
    }
    Stream::WriteIndentedLine(file, level, "<%s>", element);
    // Each entry gets its array position, not a running count: with only slots 0 and 3 writable,
    // the numbers passed are 0 and 3.
    for (std::size_t i = 0; i < N; ++i)
        if (records[i] != nullptr && IsWritable(*records[i]))
            WriteXml(*records[i], file, int32_t(i), level + 1);
    Stream::WriteIndentedLine(file, level, "</%s>", element);
}

} // namespace

void WriteXmlScripts(File& file, int level, const ScriptSlot*, Script* const*, bool pairWhenEmpty)
{
    if (!pairWhenEmpty) {
        Stream::WriteIndentedLine(file, level, "<Scripts/>");
        return;
    }
    Stream::WriteIndentedLine(file, level, "<Scripts>");
    Stream::WriteIndentedLine(file, level, "</Scripts>");
}

void WriteXmlEffectChain(File& file, int level, const char* element, EffectSlot* const*, int, int32_t, const Path&,
                         int32_t)
{
    Stream::WriteIndentedLine(file, level, "<%s/>", element);
}

void WriteXmlGroupModules(File& file, int level, const Group& group)
{
    WriteXml(group.playPosOffset, file, level);
    WriteXml(group.loopOffset, file, level);
    WriteXmlGroupStart(group.startCriteria, file, level);
    WriteXml(group.playbackMode, file, level);
    Stream::WriteIndentedLine(file, level, "<GroupInsertFX/>");
    // The slot count is deduced from the member's array type; a plain pointer would not match the
    // template.
    WriteXmlModulators(file, level, "IntModulators", group.intMods);
    WriteXmlModulators(file, level, "ExtModulators", group.extMods);
}
