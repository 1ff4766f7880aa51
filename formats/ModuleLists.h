#pragma once
// The lists of module records inside the model elements: scripts,
// automation objects, effect chains and a group's playback, start criteria,
// offsets and modulators. Their elements are the modulation, script,
// automation and effect records' own; until those are written, each list is
// written in its empty form (which the grammar accepts where it stands), and
// the loader applies nothing of what a document holds of them.

#include "formats/AutomationElement.h"

#include <cstdint>

class EffectSlot;
class File;
class Group;
class Path;
class Script;
class ScriptSlot;

// The Scripts list of an instrument ("<Scripts/>" when empty) or of the multi
// (always "<Scripts>" and "</Scripts>").
void WriteXmlScripts(File& file, int level, const ScriptSlot* slots, Script* const* scripts, bool pairWhenEmpty);
// An effect chain: the list element (ProgramInsertFX, ProgramSendFX,
// GroupInsertFX or FXChain) with the chain's slots.
void WriteXmlEffectChain(File& file, int level, const char* element, EffectSlot* const* slots, int count,
                         int32_t pathMode, const Path& baseFolder, int32_t libraryId);
// A group's play-position and loop offsets, start criteria, playback mode,
// insert effects and internal and external modulators, in that order.
void WriteXmlGroupModules(File& file, int level, const Group& group);
