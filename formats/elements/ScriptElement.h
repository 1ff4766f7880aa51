#pragma once
// The Script element: one script slot's source text (escaped onto one
// line), editing state, password, description and persistent values.

#include <cstdint>
#include <vector>

class File;
class ScriptSlot;
class String;
class XmlAttributeList;

// Writes slot index at the level with the persistent variable entries
// ("name value"); a slot with a password is left with its editor closed.
void WriteXml(ScriptSlot& slot, File& file, int32_t index, int level, const std::vector<String>& variables);
// Applies a parsed element; a new password of two or more characters takes
// back the user's unlocking. Answers the pairs taken.
int32_t ReadXml(ScriptSlot& slot, const XmlAttributeList& list);
