/*
 * Starts every factor at 1 and, when copying from another SendLevelsDsp, takes over its levels but
 * not its factors.
 */
#include "effects/modules/SendLevelsDsp.h"

SendLevelsDsp::SendLevelsDsp()
{
    for (float& factor : factors)
        factor = 1.0f;
}

void SendLevelsDsp::CopySettings(const DspObject& other)
{
    DspModule::CopySettings(other);
    if (const auto* sends = dynamic_cast<const SendLevelsDsp*>(&other))
        for (int32_t k = 0; k < Sends; ++k)
            levels[k] = sends->levels[k];
}
