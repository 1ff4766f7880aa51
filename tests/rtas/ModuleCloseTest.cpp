// The module's opens and closes: every route (the host's open and close
// hooks, the exported pair, the load hook's attach and detach) counts on one
// open count; the last close deletes the group and lets the resource file go,
// and a close with nothing open changes nothing.
#include "gp/src/Settings/RegistryStore.h"
#include "platform/rtas/EffectGroup.h"
#include "platform/rtas/HostServices.h"
#include "rtas/ModuleMain.h"
#include "tests/support/Commands.h"
#include "uia/src/windows/Module.h"
#include "uia/src/windows/WindowClasses.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
    TakeKitCallLog();
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(GetKitGroup(), nullptr);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            Take(c.steps[i]);
            EXPECT_EQ(GetKitGroup() != nullptr, c.open[i]);
            EXPECT_EQ(GetRegisteredResourceFile(), c.open[i] ? file : "");
        }
        // Once per cycle of a first open and a last close: the resource
        // file is registered and released, and the group is deleted before
        // the file goes.
        int32_t cycles = 0;
        for (size_t i = 0; i < c.open.size(); ++i)
            cycles += int32_t(!c.open[i] && i > 0 && c.open[i - 1]);
        KitCallLog log = TakeKitCallLog();
        EXPECT_EQ(log.resourceRegistrations, cycles);
        EXPECT_EQ(log.resourceReleases, cycles);
        EXPECT_EQ(log.groupDeletions, cycles);
        EXPECT_EQ(log.groupDeletionsWhileRegistered, cycles);
    }
    ASSERT_EQ(WinPlugInOpen(73), 0);
}

TEST(ModuleClose, AFailedFirstOpenLeavesTheLastCloseNothingToRelease)
{
    ASSERT_EQ(WinPlugInClose(), 0);
    ASSERT_EQ(GetKitGroup(), nullptr);
    TakeKitCallLog();

    FailNextKitGroupCreation();
    EXPECT_NE(OpenPlugInModule(), 0);
    EXPECT_EQ(GetKitGroup(), nullptr);
    EXPECT_EQ(GetRegisteredResourceFile(), "");
    EXPECT_EQ(ClosePlugInModule(), 0);
    EXPECT_EQ(GetKitGroup(), nullptr);
    EXPECT_EQ(GetRegisteredResourceFile(), "");
    KitCallLog log = TakeKitCallLog();
    EXPECT_EQ(log.resourceRegistrations, 1);
    EXPECT_EQ(log.resourceReleases, 1) << "the open let its file go itself";
    EXPECT_EQ(log.groupDeletions, 0);

    // The count is back at 0: the next open makes the group.
    ASSERT_EQ(WinPlugInOpen(73), 0);
    EXPECT_NE(GetKitGroup(), nullptr);
    EXPECT_EQ(GetRegisteredResourceFile(), GetResourceFilePath());
}

// Out of memory in the first open is a failed open, answered through the C
// export like a group not made: nothing is left registered, the host's
// close balances the count, and the next open makes the group.
TEST(ModuleClose, AnOpenOutOfMemoryFailsAndTheNextOpenWorks)
{
    ASSERT_EQ(WinPlugInClose(), 0);
    ASSERT_EQ(GetKitGroup(), nullptr);
    TakeKitCallLog();

    ExhaustMemoryAtNextResourceRegistration();
    int32_t result = 0;
    EXPECT_NO_THROW(result = WinPlugInOpen(73));
    EXPECT_NE(result, 0);
    EXPECT_EQ(GetKitGroup(), nullptr);
    EXPECT_EQ(GetRegisteredResourceFile(), "");
    EXPECT_EQ(WinPlugInClose(), 0);
    KitCallLog log = TakeKitCallLog();
    EXPECT_EQ(log.resourceRegistrations, 0);
    EXPECT_EQ(log.groupDeletions, 0);

    ASSERT_EQ(WinPlugInOpen(73), 0);
    EXPECT_NE(GetKitGroup(), nullptr);
    EXPECT_EQ(GetRegisteredResourceFile(), GetResourceFilePath());
}

// The last close lets go of the group and the resource file only: the
// window layer's module keeps its handle, the window classes stay
// registered and the settings are not written. The module opens again.
TEST(ModuleClose, TheLastCloseLeavesTheModulesSharedStateAlone)
{
    ASSERT_TRUE(OV::UIA::RegisterWindowClasses());
    OV::UIA::Module* module = OV::UIA::GetModule();
    ASSERT_NE(module, nullptr);
    const void* instance = module->GetInstance();
    ASSERT_NE(instance, nullptr);
    const bool moduleOpen = module->IsOpen();
    const std::string className = OV::UIA::GetWindowClassName(OV::UIA::WindowClassKind::Normal);
    ASSERT_NE(className, "");
    const char* folder = std::getenv("VANTREL_SETTINGS_DIR");
    ASSERT_NE(folder, nullptr);
    // The start-up wrote nothing of the user's: a value of the user's, so
    // that there is a settings file to be left alone.
    ASSERT_EQ(OV::GP::GetRegistryStore()->WriteInt("ModuleCloseMark", 1, false), 1);
    const std::string settings = std::string(folder) + "/settings.conf";
    const std::string stored = ReadBytes(settings);
    ASSERT_NE(stored, "");

    ASSERT_EQ(WinPlugInClose(), 0);
    ASSERT_EQ(GetKitGroup(), nullptr);
    EXPECT_EQ(OV::UIA::GetModule(), module);
    EXPECT_EQ(module->GetInstance(), instance);
    EXPECT_EQ(module->IsOpen(), moduleOpen);
    EXPECT_EQ(OV::UIA::GetWindowClassName(OV::UIA::WindowClassKind::Normal), className);
    EXPECT_EQ(ReadBytes(settings), stored);

    ASSERT_EQ(WinPlugInOpen(73), 0);
    EXPECT_NE(GetKitGroup(), nullptr);
    EXPECT_EQ(GetRegisteredResourceFile(), GetResourceFilePath());
}

} // namespace
