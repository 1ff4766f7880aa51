#pragma once
// The loaded model of an instrument as a table of named fields, one line
// each ("file<TAB>record<TAB>field<TAB>value"), for a python oracle to
// compare by name: ranges, root keys, tunings, levels and pans of the
// instrument, its groups and zones, the zones' loops and sample frames,
// the voice groups, the internal and external modulators, each group's
// source, start criteria and offsets, and the occupied effect slots of the
// groups' and the instrument's chains.

#include <ostream>
#include <string>

class Instrument;

void DumpFields(std::ostream& out, const std::string& file, const Instrument& instrument);
