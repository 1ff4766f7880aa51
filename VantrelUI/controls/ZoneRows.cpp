/*
 * Flattens the index in one pass, carrying the open state of the latest valid group on to the
 * zones after it.
 */
#include "VantrelUI/controls/ZoneRows.h"

#include "engine/model/Group.h"
#include "engine/model/Instrument.h"

std::vector<int32_t> ListRowEntries(const Instrument& instrument)
{
    std::vector<int32_t> rows;
    bool open = true;
    for (int32_t entry : instrument.groupZoneIndex) {
        if (entry >= Instrument::GroupIndexMarker) {
            int32_t g = entry - Instrument::GroupIndexMarker;
            // Skipped without touching open, so following zones keep the previous group's state.
            if (g >= instrument.GetGroupCount())
                continue;
            open = instrument.GetGroup(g)->zonesVisibleInMapListView != 0;
        } else if (!open || entry < 0 || entry >= instrument.GetZoneCount()) {
            continue;
        }
        rows.push_back(entry);
    }
    return rows;
}
