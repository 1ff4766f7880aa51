/*
 * Computes each power in double precision, rounding only when stored.
 */
#include "modulation/OctaveTable.h"

#include <cmath>

float OctaveTable[OctaveTableSize];

void InitOctaveTable()
{
    for (int32_t k = 0; k < OctaveTableSize; ++k)
        OctaveTable[k] = float(std::exp2(double(k) / 100.0));
}
