#include "formats/ModuleLists.h"

#include "engine/Group.h"
#include "formats/XmlLines.h"
#include "gp/src/Common/File.h"

void WriteXmlScripts(File& file, int level, const ScriptSlot*, Script* const*, bool pairWhenEmpty)
{
    if (!pairWhenEmpty) {
        Stream::WriteIndentedLine(file, level, "<Scripts/>");
        return;
    }
    Stream::WriteIndentedLine(file, level, "<Scripts>");
    Stream::WriteIndentedLine(file, level, "</Scripts>");
}

void WriteXmlAutomation(File& file, int level, const AutObjArray&)
{
    Stream::WriteIndentedLine(file, level, "<Automation/>");
}

void WriteXmlEffectChain(File& file, int level, const char* element, EffectSlot* const*, int, int32_t, const Path&,
                         int32_t)
{
    Stream::WriteIndentedLine(file, level, "<%s/>", element);
}

void WriteXmlGroupModules(File& file, int level, const Group&)
{
    Stream::WriteIndentedLine(file, level, "<PlayPosOffset version=\"%s\"/>",
                              XmlVersionText(PlayPosOffset::CurrentVersion).text);
    Stream::WriteIndentedLine(file, level, "<LoopOffset version=\"%s\"/>",
                              XmlVersionText(LoopOffset::CurrentVersion).text);
    Stream::WriteIndentedLine(file, level, "<GroupStart/>");
    Stream::WriteIndentedLine(file, level, "<PlaybackMode version=\"%s\"/>",
                              XmlVersionText(PlaybackMode::CurrentVersion).text);
    Stream::WriteIndentedLine(file, level, "<GroupInsertFX/>");
    Stream::WriteIndentedLine(file, level, "<IntModulators/>");
    Stream::WriteIndentedLine(file, level, "<ExtModulators/>");
}
