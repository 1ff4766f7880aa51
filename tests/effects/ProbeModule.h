#pragma once
// The least effect module: it passes its inputs through the output stage,
// so the base class and its stages can be tested on their own.

#include "effects/base/DspModule.h"

class ProbeModule final : public ModuleClass<ProbeModule> {
public:
    bool UsesOwnBuffers() const override { return ownBuffers; }
    void Process(int32_t row, bool replace) override
    {
        WriteDry(row, blockLength, replace, false);
        WriteOutput(row, blockLength, replace, true);
    }

    bool ownBuffers = true;
};
