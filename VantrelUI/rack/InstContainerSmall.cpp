/*
 * Adds program stepping and a program read-out to the shared one-line slot view. Each override
 * runs the common handler and the bank's part beside it; Realize must have found the controls
 * before Refresh has anything to show the program in. A tick or a notification for the slot brings
 * the read-out up to date.
 */
#include "VantrelUI/rack/InstContainerSmall.h"

#include "engine/core/LoadLock.h"
#include "engine/model/InstrumentRack.h"
#include "uia/src/windows/EventCodes.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Fields/TextEditControl.h"

void InstContainerSmall::Realize()
{
    RealizeCommon();
    if (realized_)
        return;
    // RealizeCommon is repeated on each call, but the listeners below must be added just once.
    realized_ = true;
    program_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(ProgramLabel));
    name_ = dynamic_cast<OV::VGX::TextEditControl*>(FindControl(NameField));
    next_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(NextSwitch));
    previous_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(PreviousSwitch));
    for (OV::VGX::Control* control : {static_cast<OV::VGX::Control*>(program_), static_cast<OV::VGX::Control*>(name_),
                                      static_cast<OV::VGX::Control*>(next_),
                                      static_cast<OV::VGX::Control*>(previous_)})
        if (control != nullptr) {
            // None of the four takes the focus, and only the two step switches report here; the
            // number and name are for display.
            control->focusable = false;
            if (control == next_ || control == previous_)
                control->AddListener(this);
        }
    Register(4);
}

void InstContainerSmall::Refresh()
{
    // Tested before the lock, so a hidden line does not try for it at all.
    if (DeferRefreshWhileHidden())
        return;
    // A readout of the slot's output, which a load on another thread gives
    // again: while a load holds the lock the view skips its turn for the
    // next tick.
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsForRefresh();
    if (LoadHeld(loading))
        return;
    RefreshCommon();
    ShowBankProgram(program_, name_);
}

void InstContainerSmall::OnNotify(const int16_t* address, int32_t)
{
    // A negative address is refused first, because -1 / ProgramCount gives 0 and would match slot
    // 0.
    if (editAddress >= 0 && *address >= 0 && *address / InstrumentRack::ProgramCount == Slot())
        Refresh();
}

bool InstContainerSmall::OnEvent(int32_t code, void* data)
{
    if (!IsHostVisible())
        return true;
    // Reached only while the host shows the view, so the watch rests while it is hidden.
    if (code == OV::UIA::EventTimerTick)
        WatchBankProgram();
    return HandleTickCompact(code, data);
}

bool InstContainerSmall::OnControlMessage(int32_t id, int32_t message, void* record)
{
    const bool handled = OnControlEvent(id, message, record);
    OnBankControlEvent(id, message);
    return handled;
}
