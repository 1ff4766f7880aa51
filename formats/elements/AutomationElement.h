#pragma once
// The AutObj element: one automation object of a rack slot, instrument or
// group, its target parameter stored by name. Objects whose tag has no name
// are not written (they would read back bound to another parameter).

#include "gp/src/Memory/AutomationArrays.h"

#include <cstdint>

class AutObj;
class File;
class XmlAttributeList;

// Whether the object is written: its tag is named.
bool IsWritable(const AutObj& object);
void WriteXml(const AutObj& object, File& file, int level);
// The Automation list of an owner: its writable objects, or the empty form.
void WriteXmlAutomation(File& file, int level, const AutObjArray& automation);
// Takes the owner's instrument address and group index, then applies the
// pairs; answers the pairs taken.
int32_t ReadXml(AutObj& object, int32_t instrumentAddress, int32_t groupIdx, const XmlAttributeList& list);
