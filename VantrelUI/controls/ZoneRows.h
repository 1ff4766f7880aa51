#pragma once
// The rows that the list views of the mapping editor (the zone map's list
// view and the zone list beside it) show: the instrument's group-and-zone
// index walked in order, every group taking a row and every zone a row
// while its group is open. Zones before the first group entry count as
// open. Entries that name no group or zone of the instrument are skipped.

#include <cstdint>
#include <vector>

class Instrument;

// Each row's entry: 100000 + g for group g, else a zone index.
std::vector<int32_t> ListRowEntries(const Instrument& instrument);
