#pragma once
// The lists of module records inside the model elements: scripts,
// automation objects, effect chains and a group's playback, start criteria,
// offsets and modulators, each written with its records' own elements
// (effects: formats/EffectElements.h) or in its empty form.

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
void WriteXmlScripts(File& file, int level, ScriptSlot* slots, Script* const* scripts, bool pairWhenEmpty);
// An effect chain: the list element (ProgramInsertFX, ProgramSendFX,
// GroupInsertFX or FXChain) with the chain's written slots, each under its
// slot number; the empty form when none is written.
void WriteXmlEffectChain(File& file, int level, const char* element, EffectSlot* const* slots, int count,
                         int32_t pathMode, const Path& baseFolder, int32_t libraryId);
// A group's play-position and loop offsets, start criteria, playback mode,
// insert effects and internal and external modulators, in that order.
void WriteXmlGroupModules(File& file, int level, const Group& group);
