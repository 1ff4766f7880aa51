#pragma once
// The lists of module records inside the model elements: scripts,
// automation objects, effect chains and a group's playback, start criteria,
// offsets and modulators, each written with its records' own elements
// (effects: formats/elements/EffectElements.h) or in its empty form.

#include "formats/elements/AutomationElement.h"

#include <cstdint>
#include <vector>

class EffectSlot;
class File;
namespace OV::GP {
class CriticalSection;
}
class Group;
class Path;
class Script;
class ScriptSlot;
class String;

// The Scripts list of an instrument ("<Scripts/>" when empty) or of the multi
// (always "<Scripts>" and "</Scripts>"). The Scripts' values are taken under
// the processing lock when one is given, so that no callback changes them
// meanwhile.
void WriteXmlScripts(File& file, int level, ScriptSlot* slots, Script* const* scripts, bool pairWhenEmpty,
                     OV::GP::CriticalSection* processing = nullptr);
// The "name value" entries a slot is saved with: the values its Script holds
// now; those still waiting for the Script's init while they wait; the
// slot's stored list while no program holds them (no Script, or none
// compiled). The caller keeps callbacks from running meanwhile.
std::vector<String> PersistentValuesToSave(const ScriptSlot& slot, const Script* script);
// An effect chain: the list element (ProgramInsertFX, ProgramSendFX,
// GroupInsertFX or FXChain) with the chain's written slots, each under its
// slot number; the empty form when none is written.
void WriteXmlEffectChain(File& file, int level, const char* element, EffectSlot* const* slots, int count,
                         int32_t pathMode, const Path& baseFolder, int32_t libraryId);
// A group's play-position and loop offsets, start criteria, playback mode,
// insert effects and internal and external modulators, in that order.
void WriteXmlGroupModules(File& file, int level, const Group& group);
