/*
 * Switches between the browser's views with a row of tabs, showing one host at a time and
 * remembering the choice in the preferences. Realize looks up the hosts and tabs once per loaded
 * form and records the row's measurements, which SetSize later uses to stretch it. A tab click
 * passes through OnControlMessage to SelectView, which stores the index and calls ShowView.
 */
#include "VantrelUI/browser/BrowserPanel.h"

#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/browser/BrowserView.h"
#include "vgx/src/Controls/SwitchControl.h"

namespace {

// The tabs' push buttons look alike in either state: the caption tells the
// lit tab, in bold, from the others. Narrow faces keep "Database" whole on
// the narrowest panel.
constexpr int32_t LitTabFont = 36, UnlitTabFont = 9;

} // namespace

BrowserViewSubFormControl* BrowserPanel::GetHost(int32_t index) const
{
    return index >= 0 && index < ViewCount ? hosts_[size_t(index)] : nullptr;
}

OV::VGX::SwitchControl* BrowserPanel::GetTab(int32_t index) const
{
    return index >= 0 && index < ViewCount ? dynamic_cast<OV::VGX::SwitchControl*>(tabs_[size_t(index)]) : nullptr;
}

bool BrowserPanel::LoadFromResource(int32_t resourceId)
{
    // Cleared before the load, so that no pointer to an earlier form's controls remains and the
    // next Realize looks them up again.
    setUp_ = false;
    hosts_ = {};
    tabs_ = {};
    tabWidths_ = {};
    tabRow_ = {};
    return Form::LoadFromResource(resourceId);
}

void BrowserPanel::Realize()
{
    Form::Realize();
    // The base class is realized on each call, but a second pass here would add the listener again
    // and measure tabs that may already be stretched.
    if (setUp_)
        return;
    setUp_ = true;
    const int32_t width = Form::GetSize().width;
    tabRow_.recordedWidth = width;
    bool first = true;
    for (size_t i = 0; i < ViewCount; ++i) {
        hosts_[i] = dynamic_cast<BrowserViewSubFormControl*>(FindControl(HostIds[i]));
        tabs_[i] = FindControl(TabIds[i]);
        if (tabs_[i] == nullptr)
            continue;
        const OV::UIA::Rect& rect = tabs_[i]->GetRect();
        tabWidths_[i] = rect.Width();
        tabs_[i]->AddListener(this);
        if (first)
            tabRow_.left = rect.left;
        first = false;
        // Overwritten by each tab found, so the last one sets the margin; the left edge comes from
        // the first.
        tabRow_.rightMargin = width - rect.right;
    }
    // Calls ShowView rather than SelectView, as restoring the stored view need not write it back.
    ShowView(GetPreferences().lastBrowserView.load());
}

void BrowserPanel::SetSize(OV::UIA::Size size)
{
    Form::SetSize(size);
    // A host is resized only when its tab exists too, matching ShowView, which skips a view
    // without a tab.
    for (size_t i = 0; i < ViewCount; ++i)
        if (tabs_[i] != nullptr && hosts_[i] != nullptr)
            hosts_[i]->SetRect({0, 0, size.width, size.height});
    StretchButtonRow(tabs_, tabWidths_, tabRow_, size.width, tabs_[ViewCount - 1]);
}

bool BrowserPanel::OnControlMessage(int32_t controlId, int32_t, void*)
{
    for (int32_t i = 0; i < ViewCount; ++i)
        if (controlId == TabIds[size_t(i)]) {
            SelectView(i);
            break;
        }
    // Answers false even after a tab click has been handled.
    return false;
}

void BrowserPanel::SelectView(int32_t index)
{
    GetPreferences().lastBrowserView = index;
    ShowView(index);
}

void BrowserPanel::ShowView(int32_t index)
{
    // An index that matches no view hides the hosts and unlights the tabs it reaches.
    for (int32_t i = 0; i < ViewCount; ++i) {
        OV::VGX::SwitchControl* tab = GetTab(i);
        if (tab == nullptr)
            continue;
        const bool shown = i == index;
        if (BrowserViewSubFormControl* host = hosts_[size_t(i)]) {
            // A hidden host is disabled as well as made invisible.
            host->SetVisible(shown);
            host->SetEnabled(shown);
        }
        tab->SetValue(shown ? 1 : 0);
        tab->SetFont(shown ? LitTabFont : UnlitTabFont);
    }
}

void BrowserPanel::ApplyPreferencesToViews()
{
    // Hidden views are updated too; a host without a form is passed over.
    for (BrowserViewSubFormControl* host : hosts_)
        if (host != nullptr)
            if (BrowserView* view = host->GetTypedForm())
                view->ApplyPreferences();
}
