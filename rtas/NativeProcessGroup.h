#pragma once
// The plug-in group the host sees: name, version, maker, signature,
// category and one effect type per stem format ('ovSS' stereo in, 'ovMS'
// mono in, both stereo out), each creating the plug-in's render processes.

#include "platform/rtas/EffectGroup.h"

#include <cstdint>

namespace OV::RTAS {

struct StemRecord {
    uint32_t identifier;
    int32_t inputFormat;
    int32_t outputFormat;
    bool skip;
};

class NativeProcessGroup final : public CEffectGroupMIDI {
public:
    static constexpr uint32_t GroupVersion = 0x10002;
    static constexpr int32_t GroupOption = 14;

    NativeProcessGroup();

    // Appends a stem record to the module's list unless skip is set.
    static void AddStemRecord(uint32_t identifier, int32_t inputFormat, int32_t outputFormat, bool skip);
    static int32_t GetStemRecordCount();

protected:
    void CreateEffectTypes() override;
};

} // namespace OV::RTAS
