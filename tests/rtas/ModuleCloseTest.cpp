// The module's opens and closes: every route (the host's open and close
// hooks, the exported pair, the load hook's attach and detach) counts on one
// open count; the last close deletes the group and lets the resource file go,
// and a close with nothing open changes nothing.
#include "platform/rtas/EffectGroup.h"
#include "platform/rtas/HostServices.h"
#include "platform/os/DynamicLibrary.h"
#include "rtas/ModuleMain.h"
#include "tests/support/FailingAllocation.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

const char SecondLoad = 0;

enum Step { HookOpen, HookClose, ExportedOpen, ExportedClose, Attach, Detach };

void Take(Step step)
{
    switch (step) {
    case HookOpen: EXPECT_EQ(OpenPlugInModule(), 0); break;
    case HookClose: EXPECT_EQ(ClosePlugInModule(), 0); break;
    case ExportedOpen: EXPECT_EQ(WinPlugInOpen(73), 0); break;
    case ExportedClose: EXPECT_EQ(WinPlugInClose(), 0); break;
    // The test process has no host hook: a further load opens the module
    // itself and its unload closes that open.
    case Attach: EXPECT_TRUE(DllMain(&SecondLoad, ModuleProcessAttach)); break;
    case Detach: EXPECT_TRUE(DllMain(&SecondLoad, ModuleProcessDetach)); break;
    }
}

struct CloseCase {
    const char* name;
    std::vector<Step> steps;
    // After each step: whether the group exists (and the resource file is
    // registered with it).
    std::vector<bool> open;
};

TEST(ModuleClose, EveryRouteSharesOneCountAndTheLastCloseReleases)
{
    const CloseCase cases[] = {
        {"two opens, two closes", {HookOpen, HookOpen, HookClose, HookClose}, {true, true, true, false}},
        {"open, close, open, close", {HookOpen, HookClose, HookOpen, HookClose}, {true, false, true, false}},
        // A close with nothing open must not leave the next open without
        // a group.
        {"close with nothing open", {HookClose, ExportedClose, HookOpen, HookClose}, {false, false, true, false}},
        {"hook and exported routes", {HookOpen, ExportedOpen, ExportedClose, HookClose}, {true, true, true, false}},
        {"load hook's own open", {ExportedOpen, Attach, ExportedClose, Detach}, {true, true, true, false}},
        {"load hook closes last", {Attach, ExportedOpen, HookClose, Detach}, {true, true, true, false}},
    };
    const std::string file = GetResourceFilePath();
    ASSERT_FALSE(file.empty());
    // The test environment's load opened the module once; start closed.
    ASSERT_EQ(WinPlugInClose(), 0);
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(GetKitGroup(), nullptr);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            Take(c.steps[i]);
            EXPECT_EQ(GetKitGroup() != nullptr, c.open[i]);
            EXPECT_EQ(GetRegisteredResourceFile(), c.open[i] ? file : "");
        }
    }
    ASSERT_EQ(WinPlugInOpen(73), 0);
}

TEST(ModuleClose, AFailedFirstOpenLeavesTheLastCloseNothingToRelease)
{
    // How many allocations the open makes before it builds the group: the
    // name of the module's own file.
    long before = 0;
    for (;; ++before) {
        FailAllocationAfter(before);
        try {
            os::LoadedFileOf(reinterpret_cast<const void*>(&OpenPlugInModule));
        } catch (const std::bad_alloc&) {
            continue;
        }
        FailAllocationAfter(-1);
        if (!AllocationFailed())
            break;
    }
    ASSERT_EQ(WinPlugInClose(), 0);
    ASSERT_EQ(GetKitGroup(), nullptr);

    FailAllocationAfter(before);
    EXPECT_NE(OpenPlugInModule(), 0);
    FailAllocationAfter(-1);
    ASSERT_TRUE(AllocationFailed());
    EXPECT_EQ(GetKitGroup(), nullptr);
    EXPECT_EQ(GetRegisteredResourceFile(), "");
    EXPECT_EQ(ClosePlugInModule(), 0);
    EXPECT_EQ(GetKitGroup(), nullptr);
    EXPECT_EQ(GetRegisteredResourceFile(), "");

    // The count is back at 0: the next open makes the group.
    ASSERT_EQ(WinPlugInOpen(73), 0);
    EXPECT_NE(GetKitGroup(), nullptr);
    EXPECT_EQ(GetRegisteredResourceFile(), GetResourceFilePath());
}

} // namespace
