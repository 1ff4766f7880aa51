#pragma once
// The parameters a modulation assignment can move to within its module:
// the items of a router row's target menu, ids the target tags. The module
// is the one the assignment's current tag belongs to.

#include <cstdint>
#include <string>
#include <vector>

class Group;
class Instrument;

struct RouterTarget {
    std::string text;
    int32_t tag;
};

// For an assignment of tag and module index (insert slot or modulator
// slot) in the group of the instrument; sampleStart offers the sample
// start among the source's targets.
std::vector<RouterTarget> ListRouterTargets(const Instrument& instrument, const Group& group, int32_t tag,
                                            int32_t module, bool sampleStart);
