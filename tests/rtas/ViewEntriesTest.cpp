#include "tests/rtas/KitHost.h"
#include "uia/src/windows/NativeDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A process with a view of its own, standing for a plug-in that has one.
class ViewedProcess : public CEffectProcessMIDI {
public:
    bool AttachView(uint64_t hostWindow) override
    {
        attachedTo = hostWindow;
        return true;
    }
    void DetachView() override { attachedTo = 0; }
    void GetViewSize(int32_t& width, int32_t& height) override
    {
        width = 320;
        height = 200;
    }
    int32_t GetViewDescriptor() override { return 7; }
    void DispatchView() override { ++dispatches; }

    uint64_t attachedTo = 0;
    int dispatches = 0;
};

struct ResizeRecord {
    int calls = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Writes through the context unchecked, so whoever registers it must pass a live ResizeRecord if a
// resize can follow.
void RecordResize(void* context, int32_t width, int32_t height)
{
    auto* record = static_cast<ResizeRecord*>(context);
    ++record->calls;
    record->width = width;
    record->height = height;
}

} // namespace

// Without a window system the plug-in's editor cannot be shown: its
// process answers that it has no view, and every other view entry is
// harmless.
TEST(ViewEntries, WithoutAWindowSystemThePlugInAnswersNoViewAndStaysHarmless)
{
    // The connection and both variables are cleared before the instance is created, so that it
    // finds no display to open its editor on.
    OV::UIA::SetNativeConnection(nullptr);
    unsetenv("DISPLAY");
    unsetenv("VANTREL_WINDOW");
    KitHost host;
    KitProcessHandle* process = host.Create();
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(host.kit.OpenView(process, 0x200001), 0);
    // Starting from -1 shows that the zeros were written by the call.
    int32_t width = -1, height = -1;
    host.kit.GetViewSize(process, &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(host.kit.GetViewDescriptor(process), -1);
    host.kit.DispatchView(process);
    host.kit.SetViewResizeCallback(process, &RecordResize, nullptr);
    host.kit.CloseView(process);
}

TEST(ViewEntries, ReachTheProcessesView)
{
    const KitEntryTable& kit = *static_cast<const KitEntryTable*>(_PI_GetRoutineDescriptor(KitEntryTableSelector));
    ViewedProcess viewed;
    // The handle has to be the address of the CEffectProcessMIDI part; reinterpret_cast adjusts no
    // address, so the static_cast picks that base first.
    auto* process = reinterpret_cast<KitProcessHandle*>(static_cast<CEffectProcessMIDI*>(&viewed));
    EXPECT_EQ(kit.OpenView(process, 0), 0) << "a view needs the host's window";
    EXPECT_EQ(kit.OpenView(process, 0x200001), 1);
    EXPECT_EQ(viewed.attachedTo, 0x200001u);
    int32_t width = 0, height = 0;
    kit.GetViewSize(process, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_EQ(kit.GetViewDescriptor(process), 7);
    kit.DispatchView(process);
    kit.DispatchView(process);
    EXPECT_EQ(viewed.dispatches, 2);

    ResizeRecord record;
    // No callback is set yet, so this request must leave the record alone; the count of 1 after
    // the next request confirms it.
    viewed.RequestHostResize(10, 10);
    kit.SetViewResizeCallback(process, &RecordResize, &record);
    viewed.RequestHostResize(400, 300);
    EXPECT_EQ(record.calls, 1) << "only once the host gave its callback";
    EXPECT_EQ(record.width, 400);
    EXPECT_EQ(record.height, 300);
    // A null callback ends the reports: the 1 by 1 request below leaves the count at 1.
    kit.SetViewResizeCallback(process, nullptr, nullptr);
    viewed.RequestHostResize(1, 1);
    EXPECT_EQ(record.calls, 1);

    kit.CloseView(process);
    EXPECT_EQ(viewed.attachedTo, 0u);
}
