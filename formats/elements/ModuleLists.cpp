/*
 * Writes the script and modulator lists and strings a group's module elements together in their
 * stored order. Each list is scanned first for an entry to write, which decides between the empty
 * form and a pair of tags; the writing pass then applies the same test again. A script's values
 * are gathered by PersistentValuesToSave before its element is written.
 */
#include "formats/elements/ModuleLists.h"

#include "engine/model/Group.h"
#include "gp/src/Files/ScriptSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "formats/elements/GroupSettingsElements.h"
#include "formats/elements/ModulatorElements.h"
#include "formats/elements/PatchPaths.h"
#include "formats/elements/ScriptElement.h"
#include "formats/xml/XmlLines.h"
#include "gp/src/Common/CriticalSection.h"
#include "gp/src/Files/File.h"
#include "script/Script.h"

namespace {

// Script slots 0..4 are stored; the others exist only while running.
constexpr int StoredScriptCount = 5;

// A modulator list with the records that can be written, or its empty form.
template <typename Record, std::size_t N>
void WriteXmlModulators(File& file, int level, const char* element, Record* const (&records)[N])
{
    bool any = false;
    for (const Record* record : records)
        any = any || (record != nullptr && IsWritable(*record));
    if (!any) {
        Stream::WriteIndentedLine(file, level, "<%s/>", element);
        return;
    }
    Stream::WriteIndentedLine(file, level, "<%s>", element);
    // Skipped records leave gaps, since i is the slot number and not a running count: records in
    // slots 0 and 3 are written with indexes 0 and 3.
    for (std::size_t i = 0; i < N; ++i)
        if (records[i] != nullptr && IsWritable(*records[i]))
            WriteXml(*records[i], file, int32_t(i), level + 1);
    Stream::WriteIndentedLine(file, level, "</%s>", element);
}

} // namespace

void WriteXmlScripts(File& file, int level, ScriptSlot* slots, Script* const* scripts, bool pairWhenEmpty,
                     OV::GP::CriticalSection* processing)
{
    // An instrument's slot is stored once compiled; a multi slot whenever it
    // has a source.
    auto used = [&](int i) {
        return slots[i].sourceText.Length() != 0 && (scripts == nullptr || scripts[i] != nullptr);
    };
    bool any = false;
    for (int i = 0; i < StoredScriptCount; ++i)
        any = any || used(i);
    if (!any && !pairWhenEmpty) {
        Stream::WriteIndentedLine(file, level, "<Scripts/>");
        return;
    }
    Stream::WriteIndentedLine(file, level, "<Scripts>");
    for (int i = 0; i < StoredScriptCount; ++i)
        if (used(i)) {
            auto take = [&] { return PersistentValuesToSave(slots[i], scripts != nullptr ? scripts[i] : nullptr); };
            // The lock is held only while the values are copied out. WriteXml works on that copy
            // after the lock is released, so file output does not hold up processing.
            std::vector<String> values;
            if (processing != nullptr) {
                OV::GP::ScopedLock<OV::GP::CriticalSection> guard(*processing);
                values = take();
            } else {
                values = take();
            }
            WriteXml(slots[i], file, i, level + 1, values);
        }
    Stream::WriteIndentedLine(file, level, "</Scripts>");
}

std::vector<String> PersistentValuesToSave(const ScriptSlot& slot, const Script* script)
{
    if (script == nullptr)
        return slot.persistentVariables;
    // Waiting values come before live ones: the variables have not received them yet, so saving
    // the variables now would lose what was loaded.
    if (!script->pendingPersistentValues.empty())
        return script->pendingPersistentValues;
    // Both must be missing. A Script with callbacks but no variables still goes on to the query
    // below.
    if (script->callbacks == nullptr && script->variables.empty())
        return slot.persistentVariables;
    std::vector<String> values;
    script->GetPersistentVariables(values);
    return values;
}

void WriteXmlGroupModules(File& file, int level, const Group& group)
{
    WriteXml(group.playPosOffset, file, level);
    WriteXml(group.loopOffset, file, level);
    WriteXmlGroupStart(group.startCriteria, file, level);
    WriteXml(group.playbackMode, file, level);
    // Groups hold no convolution, the one effect whose file the path mode
    // places.
    WriteXmlEffectChain(file, level, "GroupInsertFX", group.insertFx, Group::InsertSlotCount, PathModeAsIs, Path(), 0);
    WriteXmlModulators(file, level, "IntModulators", group.intMods);
    WriteXmlModulators(file, level, "ExtModulators", group.extMods);
}
