#pragma once
// The editor's main controller with its rack area on the headless window
// system: the rack, its header bar and its page lists reached through the
// area, and the view preferences the area reads put back after each test.

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/rack/InstList.h"
#include "VantrelUI/rack/Multi.h"
#include "VantrelUI/rack/MultiControlsNonEditForm.h"
#include "VantrelUI/rack/RackPanel.h"
#include "tests/VantrelUI/rack/HeaderTesting.h"
#include "vgx/src/Controls/SwitchControl.h"

namespace RackTesting {

class Rack : public HeaderTesting::Header {
protected:
    void SetUp() override
    {
        const Preferences& p = GetPreferences();
        saved_[0] = p.masterVisible;
        saved_[1] = p.outputsVisible;
        saved_[2] = p.keyboardVisible;
        saved_[3] = p.showMultiScript;
        SetViews(false, false, false);
        GetPreferences().showMultiScript = false;
        Header::SetUp();
        ASSERT_NE(Area(), nullptr);
        ASSERT_NE(RackView(), nullptr);
        ASSERT_NE(Bar(), nullptr);
    }
    void TearDown() override
    {
        Header::TearDown();
        Preferences& p = GetPreferences();
        p.masterVisible = saved_[0];
        p.outputsVisible = saved_[1];
        p.keyboardVisible = saved_[2];
        p.showMultiScript = saved_[3];
    }
    static void SetViews(bool master, bool outputs, bool keyboard)
    {
        Preferences& p = GetPreferences();
        p.masterVisible = master;
        p.outputsVisible = outputs;
        p.keyboardVisible = keyboard;
    }

    RackPanel* Area() const { return controller->GetRackPanel(); }
    Multi* RackView() const { return Area()->GetMulti(); }
    MultiControlsNonEditForm* Bar() const { return RackView()->GetHeaderBar(); }
    InstList* List(int32_t page) const { return RackView()->GetList(page); }
    // A click on a control of the header bar as its listener hears it.
    void Press(int32_t id) { Bar()->OnControlMessage(id, 100001, nullptr); }
    // The multi told to every view, the rack included.
    void NotifyMulti() { RackView()->BroadcastNotification(&MultiAddress, true); }

private:
    bool saved_[4] = {};
};

// (value, font id) of a switch.
inline std::pair<uint32_t, int32_t> Lit(OV::VGX::SwitchControl* control)
{
    return {control->GetState(), control->item.GetFontId()};
}

} // namespace RackTesting
