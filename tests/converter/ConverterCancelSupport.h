#pragma once
// A user who cancels a direct driver call at a chosen progress report and
// answers yes to every question, counting what the conversion asked.

#include "converter/ConverterDialogs.h"
#include "converter/SamplerObject.h"

#include <string_view>
#include <vector>

class YesDialogs : public ConverterDialogs {
public:
    bool AskYesNo(void*, std::u16string_view, std::u16string_view) override
    {
        ++asked;
        return true;
    }
    std::u16string ChooseFolder(void*, std::u16string_view) override { return {}; }
    std::u16string ChooseFile(void*, std::u16string_view, std::u16string_view, std::u16string_view) override
    {
        ++chosen;
        return {};
    }

    int asked = 0;
    int chosen = 0;
};

// The reports a conversion made; the one numbered cancelAt (from 1) asks to
// cancel.
struct ProgressSeen {
    int calls = 0;
    int cancelAt = -1;
    std::vector<float> fractions;
};

// A progress callback whose context is a ProgressSeen.
inline int SeeProgressAndCancel(ProgressEntry* entries, int32_t, int32_t, void* context)
{
    auto& seen = *static_cast<ProgressSeen*>(context);
    seen.fractions.push_back(entries[0].progress);
    if (++seen.calls == seen.cancelAt)
        entries[0].cancelRequested = 1;
    return 0;
}
