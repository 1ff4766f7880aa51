#pragma once
// A user who cancels a direct driver call at a chosen progress report and
// answers yes to every question, counting what the conversion asked.

#include "converter/drivers/ConverterDialogs.h"
#include "converter/interface/SamplerObject.h"
#include "converter/drivers/Translation.h"
#include "converter/dispatch/Dispatch.h"
#include "converter/drivers/Progress.h"
#include "converter/sources/CSamplerObject.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A direct driver call on a source item: the request, the options and a
// progress sink that cancels at the report numbered cancelAt.
struct DriverCall {
    CSamplerObject request;
    ConversionOptions options{};
    int32_t targetKind = 271;
    SamplerObjectList written;
    ProgressSeen seen;
    TranslationCall call;

    DriverCall(const std::u16string& source, FileType type, std::u16string_view name, const std::u16string& folder,
               int32_t block = 0, int32_t location = 0)
    {
        request.SetPathAndName(name, source);
        request.FileType = type;
        request.LocatorP = block;
        request.LocatorL = location;
        call.request = &request;
        call.sourcePath = source;
        call.fileType = type;
        call.position = &request.LocatorL;
        call.programFolder = folder;
        call.targetKind = &targetKind;
        call.options = &options;
        call.written = &written;
    }
    int Run(int (*driver)(TranslationCall&))
    {
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        ProgressSink sink{1, entries, SeeProgressAndCancel, &seen, 256};
        call.sink = &sink;
        const int result = driver(call);
        FreeProgressEntries(entries, 1);
        return result;
    }
    std::size_t Patches() const
    {
        return static_cast<std::size_t>(
            std::count_if(written.begin(), written.end(), [](const auto& item) { return item->FileType == 271; }));
    }
};

// A cancel confirmed at any report of a dispatched request after its own
// first one asks once, ends the conversion there and fails the request;
// the request runs to the end when nobody cancels, making more than
// minimumReports reports.
inline void ExpectACancelAtAnyReportFailsTheRequest(const SamplerObject& request, ConversionOptions& options,
                                                    int minimumReports)
{
    YesDialogs dialogs;
    SetConverterDialogs(&dialogs);
    const auto run = [&](int cancelAt, ProgressSeen& seen) {
        dialogs.asked = 0;
        seen.cancelAt = cancelAt;
        ProgressSink cancelling{};
        return DispatchTranslation(nullptr, request, &options, nullptr, SeeProgressAndCancel, nullptr, cancelling,
                                   &seen);
    };
    ProgressSeen whole;
    EXPECT_EQ(run(0, whole), 2);
    for (int cancelAt = 2; cancelAt <= whole.calls; ++cancelAt) {
        ProgressSeen seen;
        const int result = run(cancelAt, seen);
        SCOPED_TRACE(cancelAt);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(dialogs.asked, 1);
        EXPECT_EQ(seen.calls, cancelAt);
    }
    SetConverterDialogs(nullptr);
    EXPECT_GT(whole.calls, minimumReports);
}
