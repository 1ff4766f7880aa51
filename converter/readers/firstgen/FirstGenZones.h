#pragma once
// First-generation zones as zone records: program values read once per
// conversion, group values (with the group's modulators, start criteria
// and filter) once per group, and each zone's own sample, ranges, tuning
// and loops on top of a copy of its group.
#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"

#include <string>
#include <string_view>

// A program or group record with the mark that its values have been read.
struct Vantrel1Record {
    CVantrelStruct values;
    bool read = false;
};

struct Vantrel1Program {
    Vantrel1Record record;
    // The voice counts of the program's voice groups, separated by "|".
    std::u16string voiceCounts;
};

// Fills zone from the zone text and its group's text; always 2.
int MapVantrel1Zone(CVantrelStruct& zone, std::u16string_view sourcePath, std::u16string_view sourceText,
                    std::u16string_view groupText, std::u16string_view zoneText, const FileTable& table,
                    Vantrel1Program& program, Vantrel1Record& group);

// The start criterion whose block starts at position: controller, key
// switch or cycling settings of the group.
void ReadVantrel1StartCriteria(std::size_t position, CVantrelStruct& group, std::u16string_view groupText);
