/*
 * Loads and unloads the module fifty times the way a host would and checks that nothing stays
 * behind, then inspects its symbols and dependencies from outside with nm and readelf. Each
 * session reaches the kit's entry table through the module's descriptor export and drives two
 * processes through that table. The thread count taken before the first load is the yardstick for
 * every session, so a leaked thread fails the load that left it.
 */
#include "platform/os/DynamicLibrary.h"
#include "platform/rtas/PlugInKitTable.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <sstream>
#include <set>
#include <vector>

namespace {

using TakeHooks = void (*)(KitModuleHook* open, KitModuleHook* close);

int32_t AnswerGestalt(void*, uint32_t selector) { return selector == KitFourCC("vqta") ? 1 : 0; }

// One host session: load, open, two instances (rendered when asked), close,
// unload.
void RunSession(bool hooked, TakeHooks takeHooks, bool render)
{
    void* module = dlopen(ModulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    KitModuleHook open = nullptr;
    KitModuleHook close = nullptr;
    if (hooked) {
        takeHooks(&open, &close);
        ASSERT_NE(open, nullptr);
        ASSERT_EQ(open(), 0);
    }
    auto describe = reinterpret_cast<KitGetRoutineDescriptor>(dlsym(module, "_PI_GetRoutineDescriptor"));
    ASSERT_NE(describe, nullptr);
    auto* kit = static_cast<const KitEntryTable*>(describe(KitEntryTableSelector));
    ASSERT_NE(kit, nullptr);
    KitHostServices services{&AnswerGestalt, nullptr, nullptr, 4};
    kit->SetHostServices(&services);

    KitProcessHandle* processes[2] = {};
    const uint32_t types[2] = {KitFourCC("ovSS"), KitFourCC("ovMS")};
    for (int i = 0; i < 2; ++i) {
        int32_t error = 0;
        processes[i] = kit->CreateProcess(types[i], &error);
        ASSERT_NE(processes[i], nullptr) << error;
    }
    if (render) {
        std::vector<float> buffers(16 * 256);
        float* outputs[16];
        // Channel c starts at c * 256, so channel 15 takes floats 3840 to 4095, the end of the
        // buffer.
        for (int c = 0; c < 16; ++c)
            outputs[c] = buffers.data() + c * 256;
        for (KitProcessHandle* process : processes) {
            kit->SetSampleRate(process, 48000);
            // Eight blocks a process, at positions 0 to 1792. Both processes write into the same
            // buffers, since the sound itself is not examined.
            for (int64_t position = 0; position < 2048; position += 256) {
                KitRenderCall call{nullptr, 0, outputs, 16, 256, 256, 0, position, 0};
                kit->Render(process, &call);
            }
        }
    }
    for (KitProcessHandle* process : processes)
        kit->DeleteProcess(process);
    // The services sit on this function's stack, so the kit is given null before they go out of
    // scope. This comes before dlclose, as the table is reached through the loaded module.
    kit->SetHostServices(nullptr);
    if (hooked)
        close();
    dlclose(module);
}

} // namespace

TEST(ModuleLoad, FiftyLoadsWithTwoInstancesLeaveNoThreadAndUnloadCompletely)
{
    PrivateSettings settings("module_load");
    int threads = CountThreads();
    // The first half plays a host without the open-and-close hook (the
    // module opens itself as it loads), the second one a host with it.
    void* hookLibrary = nullptr;
    TakeHooks takeHooks = nullptr;
    for (int i = 0; i < 50; ++i) {
        bool hooked = i >= 25;
        // Loaded once, at load 25, and kept until the last session is over; loading it earlier
        // would bring the hook into the first half. RTLD_GLOBAL offers its symbols to libraries
        // loaded later.
        if (hooked && hookLibrary == nullptr) {
            hookLibrary = dlopen(VANTREL_HOST_HOOK_PATH, RTLD_NOW | RTLD_GLOBAL);
            ASSERT_NE(hookLibrary, nullptr) << dlerror();
            takeHooks = reinterpret_cast<TakeHooks>(dlsym(hookLibrary, "TakeHostHooks"));
        }
        // Loads 0, 10 and 20 render without the hook, 30 and 40 with it, so both halves cover
        // rendered and idle instances.
        RunSession(hooked, takeHooks, i % 10 == 0);
        ASSERT_FALSE(os::IsLibraryLoaded(ModulePath())) << "load " << i;
        ASSERT_EQ(CountThreads(), threads) << "load " << i;
    }
    dlclose(hookLibrary);
}

TEST(ModuleLoad, ExportsOnlyTheEntryPointsAndLinksNoSoundFileLibrary)
{
    std::istringstream symbols(RunCommand("nm -D --defined-only '" + ModulePath() + "'"));
    std::set<std::string> names;
    // With --defined-only each line has an address, a kind and a name; undefined symbols have no
    // address and would shift the columns.
    for (std::string address, kind, name; symbols >> address >> kind >> name;)
        names.insert(name);
    // Comparing whole sets fails on a missing export as well as on an extra one.
    EXPECT_EQ(names, (std::set<std::string>{"GetVersionText", "NewPlugIn", "OVUIAEntry", "WinPlugInClose",
                                            "WinPlugInOpen", "_PI_GetRoutineDescriptor"}));
    EXPECT_EQ(RunCommand("readelf -d '" + ModulePath() + "'").find("libsndfile"), std::string::npos);
    // The host program does link the library, which shows that the search above would find the
    // name if it were there.
    EXPECT_NE(RunCommand("readelf -d '" + HostProgram() + "'").find("libsndfile"), std::string::npos);
}
