#pragma once
// The modulators of a first-generation group as the group's envelope, LFO
// and glide values and its modulation assignments.
#include "converter/model/ZoneModel.h"

#include <string_view>

// Internal modulators (LFOs, envelopes, glide) and external ones (velocity,
// controllers and other sources, with their transfer tables) of the group
// text, onto the group's record.
void MapVantrel1Modulators(std::u16string_view groupText, CVantrelStruct& group);
