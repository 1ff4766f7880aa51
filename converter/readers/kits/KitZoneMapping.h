#pragma once
// One sample layer of a kit cell as a zone of the converter's model: the
// cell's keys, tune, level, pan, status bits, envelopes and its eight
// modulation routings, the layer's velocity range and sample.

#include "converter/model/CSampler.h"
#include "converter/model/ZoneModel.h"
#include "converter/readers/kits/KitText.h"

// Fills the zone for the layer whose sample is the table's row; always 2.
int MapPercivoKitZone(CVantrelStruct& zone, const KitElement& cell, const KitElement& layer, const FileTable& table,
                      int row);
// Adds the cell's routings ("modSrc0".."modSrc7" with their destinations and
// amounts); a routing outside the kit's codes or of amount 0 adds nothing.
void MapPercivoKitModulations(CVantrelStruct& zone, const KitElement& cell);
