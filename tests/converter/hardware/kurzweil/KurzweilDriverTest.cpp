// The Kurzweil driver's progress points: a cancel confirmed at any of them
// ends the conversion with 1 and writes no instrument.

#include "converter/hardware/kurzweil/KurzweilDriver.h"
#include "converter/hardware/mpc/MpcDriver.h"

#include "converter/drivers/ConverterDialogs.h"

#include "tests/converter/ConverterCancelSupport.h"
#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

namespace {

// Pass 0 cancels nothing and shows how many reports a full conversion makes; passes 1 to 4 each
// cancel at the report of that number.
TEST(KurzweilDriver, ACancelAtAnyProgressPointEndsWithOne)
{
    const ScratchFolder folder;
    // The smallest library with two programs: both play keymap 300, which uses sample 200, so the
    // second program still has work to do after the first is written.
    RunPython("import struct, sys\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
              "/tests/converter/hardware/kurzweil')\nfrom kurzweil_library import *\nF = '" +
              folder.Os() + R"(/'
L = Library()
L.sample(200, 'LOW', 60)
L.keymap(300, 200, 1, 2, [bytes(256)], single=True)
L.program(1, 'ONE', [dict(lo=40, hi=50, maps=(300, 0))])
L.program(2, 'TWO', [dict(lo=60, hi=70, maps=(300, 0))])
open(F + 'lib.krz', 'wb').write(L.build())
)");
    YesDialogs dialogs;
    // The dialogs are set for the whole process, while the object is local to this test.
    SetConverterDialogs(&dialogs);
    // Reading, extracting and the two programs' parsing reports.
    for (int cancelAt = 0; cancelAt <= 4; ++cancelAt) {
        SCOPED_TRACE(cancelAt);
        dialogs.asked = 0;
        CSamplerObject request;
        request.SetPathAndName(u"lib", folder.Path("lib.krz"));
        request.FileType = 212;
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        ProgressSeen seen;
        seen.cancelAt = cancelAt;
        // The sink hands each report to SeeProgressAndCancel together with "seen", which counts
        // the calls and holds the number to cancel at.
        ProgressSink sink{1, entries, SeeProgressAndCancel, &seen, 256};
        ConversionOptions options{};
        int32_t targetKind = 271, zero = 0;
        SamplerObjectList written;
        TranslationCall call;
        call.request = &request;
        call.sourcePath = folder.Path("lib.krz");
        call.fileType = 212;
        call.position = &zero;
        // Every pass writes to folders of its own, so no pass meets files left by the one before.
        call.programFolder = folder.Path("p" + std::to_string(cancelAt));
        call.sampleFolder = folder.Path("s" + std::to_string(cancelAt));
        call.targetKind = &targetKind;
        call.options = &options;
        call.sink = &sink;
        call.written = &written;
        const int result = ConvertKurzweil(call);
        FreeProgressEntries(entries, 1);
        // Uncancelled there are four reports; otherwise the cancelled one must be the last, with
        // no further report on the way out.
        EXPECT_EQ(seen.calls, cancelAt == 0 ? 4 : cancelAt);
        EXPECT_EQ(result, cancelAt == 0 ? 2 : 1);
        // The user is asked to confirm once per cancel and never without one.
        EXPECT_EQ(dialogs.asked, cancelAt == 0 ? 0 : 1);
        // Only items of type 271, the target kind, count as instruments; other entries in the list
        // are passed over.
        int instruments = 0;
        for (const auto& item : written)
            instruments += item->FileType == 271 ? 1 : 0;
        // A cancel at the second program's report keeps the first one's.
        EXPECT_EQ(instruments, cancelAt == 0 ? 2 : cancelAt == 4 ? 1 : 0);
    }
    // Must run before "dialogs" goes out of scope, or the pointer would dangle. The loop uses
    // EXPECT, not ASSERT, so a failed check still reaches this line.
    SetConverterDialogs(nullptr);
}

// A request without a source path is refused with 1 by both drivers, never
// thrown out of them.
TEST(KurzweilDriver, AnEmptySourcePathIsRefused)
{
    const ScratchFolder folder;
    // Both drivers get the same call, with neither the request's path nor call.sourcePath set.
    for (const auto driver : {ConvertKurzweil, ConvertMPC}) {
        CSamplerObject request;
        request.FileType = 212;
        ConversionOptions options{};
        int32_t targetKind = 271, zero = 0;
        SamplerObjectList written;
        ProgressEntry* entries = CreateProgressEntries(1, 256);
        ProgressSink sink{1, entries, nullptr, nullptr, 256};
        TranslationCall call;
        call.request = &request;
        call.fileType = 212;
        call.position = &zero;
        call.sink = &sink;
        call.programFolder = folder.Path("p");
        call.sampleFolder = folder.Path("s");
        call.targetKind = &targetKind;
        call.options = &options;
        call.written = &written;
        // Starts at 0, so the 1 expected below can only come from the driver.
        int result = 0;
        // EXPECT_NO_THROW catches an exception and goes on, so the entries are freed in either
        // case.
        EXPECT_NO_THROW(result = driver(call));
        FreeProgressEntries(entries, 1);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(written.empty());
    }
}

} // namespace
