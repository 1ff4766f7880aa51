#pragma once
// The tail test of the filters that judge their tail by what they last
// wrote rather than by their memory.

#include "effects/DspModule.h"

#include <cmath>

// Whether keepActive is set or any of the last block's blockLength output
// samples of a channel below inputChannels exceeds 2^-20 in magnitude.
inline bool OutputAboveTail(const DspModule& module)
{
    if (module.keepActive)
        return true;
    for (int32_t c = 0; c < module.inputChannels && c < DspModule::MaxChannels; ++c) {
        if (module.output[c] == nullptr)
            continue;
        for (int32_t i = 0; i < module.blockLength; ++i)
            if (std::fabs(module.output[c][i]) > 0x1p-20f)
                return true;
    }
    return false;
}
