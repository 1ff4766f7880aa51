/*
 * Checks that destroying an editor stops processing on the host instance it still holds, exactly
 * once. Inner scopes end each editor's life at a known point, while the host outlives them and
 * keeps the count.
 */
#include "engine/core/EngineHost.h"
#include "engine/core/GuiServices.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The overrides give neutral answers; only the calls to DisableProcessing are counted.
class CountingHost final : public EngineHost {
public:
    void SendMidi(const HostMidiOutRecord&) override {}
    void ReportAutomation(int32_t, float, int32_t) override {}
    bool HasHostValue() const override { return false; }
    float GetHostValue() const override { return 0.0f; }
    bool HasHostInterface() const override { return true; }
    void DisableProcessing() override { ++disabled; }

    int disabled = 0;
};

class Editor final : public GuiServices {};

} // namespace

// An editor that goes stops the processing of the instance it was given,
// once; one given no instance stops nothing.
TEST(GuiServicesRelease, AGoingEditorStopsItsInstancesProcessingOnce)
{
    CountingHost host;
    {
        Editor unattached;
    }
    EXPECT_EQ(host.disabled, 0);
    {
        Editor editor;
        editor.SetPlugInInstance(&host);
        EXPECT_EQ(host.disabled, 0) << "not while it lives";
    }
    EXPECT_EQ(host.disabled, 1);
    {
        // Setting the instance back to null detaches the editor, so the count stays at 1 from the
        // block before.
        Editor forgotten;
        forgotten.SetPlugInInstance(&host);
        forgotten.SetPlugInInstance(nullptr);
    }
    EXPECT_EQ(host.disabled, 1);
}
