#include "vgx/src/Fields/ValueDrag.h"

#include <algorithm>
#include <cmath>

namespace OV::VGX {

double DragValue(uint32_t mode, double anchor, int32_t dy, double sensitivity, double minimum, double maximum)
{
    // Nothing sensible follows from an anchor or a sensitivity that is not
    // a number, or from an infinite one (which gives not-a-number at dy 0).
    if (!std::isfinite(anchor) || !std::isfinite(sensitivity))
        return anchor;
    bool logarithmic = mode == DragLogarithmic && anchor > 0 && minimum > 0 && maximum > 0;
    if (logarithmic) {
        double decade = std::log10(anchor) - dy * sensitivity;
        decade = std::max(std::min(decade, std::log10(maximum)), std::log10(minimum));
        return std::pow(10.0, decade);
    }
    if (mode == DragLinear || mode == DragLogarithmic)
        return anchor - dy * sensitivity;
    return anchor;
}

} // namespace OV::VGX
