#pragma once
// The V2_Container element: one rack slot with its parameters, automation,
// voice group and the instruments of its bank.

#include <cstdint>

class File;
class InstrumentSlot;
class Path;
class XmlAttributeList;

// Writes the element at the level with the slot number as index: every
// instrument of the bank with program -1, else only that program's (a
// "single_program" slot). Answers 1.
int WriteXml(const InstrumentSlot& slot, File& file, int32_t index, int level, int32_t pathMode, const Path& baseFolder,
             int32_t program, bool purged);
// Applies the pairs of the slot's Parameters, only the first time after the
// slot's reset (later calls count every pair and change nothing); the
// output comes from the stored output reference. Answers the pairs taken.
int32_t ReadXmlParameters(InstrumentSlot& slot, const XmlAttributeList& pairs);
