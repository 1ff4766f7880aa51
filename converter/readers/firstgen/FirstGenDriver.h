#pragma once
// Converting a first-generation instrument or bank patch into the current
// patch format: the zones of its first program become one instrument.
#include "converter/model/CSampler.h"
#include "converter/drivers/Translation.h"

#include <string_view>

int ConvertVantrel1(TranslationCall& call);

// Maps every zone of the patch text, in list order, with its group's text
// and hands it to the target. A zone that names no group is mapped with
// group 0 (logged).
void AddVantrel1Zones(CSampler& target, std::u16string_view sourcePath, std::u16string_view text,
                      const TextList& groups, const TextList& zones, const FileTable& table);
