#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/forms/LibraryMenus.h"
#include "engine/core/LoadLock.h"

#include "uia/src/windows/EventCodes.h"
#include "uia/src/windows/KeyCodes.h"

FormController::~FormController()
{
    ForgetLibraryMenuListener(this);
    if (context_ != nullptr) {
        // Every entry, not only the first: a controller whose frame was
        // removed and made again is listed twice, and no entry may outlive
        // it.
        while (context_->IsFrameOwner(this))
            context_->RemoveSelectionFrameOwner(this);
        while (context_->IsSelectable(this))
            context_->RemoveSelectable(this);
        if (registered_) {
            context_->UnregisterController(this);
            registered_ = false;
        }
    }
}

bool FormController::OnEvent(int32_t code, void* data)
{
    OV::VGX::DeletionWatch watch(lifetime_);
    bool handled = Form::OnEvent(code, data);
    if (watch.Deleted())
        return handled;
    if (code == OV::UIA::EventTimerTick) {
        if (refreshOnTick_) {
            refreshOnTick_ = false;
            Refresh();
        }
        RefreshComboControls();
    }
    if (handled || data == nullptr)
        return handled;
    switch (code) {
    case OV::UIA::EventKeyDown: {
        const auto* key = static_cast<const OV::UIA::KeyEvent*>(data);
        int32_t number = int32_t(key->keyCode) & OV::UIA::KeyNumberMask;
        if (IsSelectionFrameShown() && (number == OV::UIA::KeyDelete || number == OV::UIA::KeyBackspace)) {
            // OnKey may remove the form's module and with it the form:
            // nothing of it is read afterwards.
            OnKey();
            return true;
        }
        return false;
    }
    case OV::UIA::EventMouseButton: {
        const auto* button = static_cast<const OV::UIA::MouseButtonEvent*>(data);
        if (button->button == 1 && button->action != 2)
            HandleClick(button->x, button->y, (button->modifiers & OV::UIA::ModifierShift) != 0,
                        (button->modifiers & OV::UIA::ModifierCtrl) != 0);
        return false;
    }
    default:
        return false;
    }
}

void FormController::SetShown(bool shown)
{
    Form::SetShown(shown);
    if (shown && refreshPending_) {
        refreshPending_ = false;
        Refresh();
    }
}

void FormController::Realize()
{
    Form::Realize();
    // A form realized again (its background changed, or loaded anew) stays
    // with the hub it registered with, even outside the lock.
    if (context_ != nullptr)
        return;
    context_ = GuiContext::Current();
    // A frame made before the hub was known joins the frame owners now, so
    // that another form's selection still hides it.
    if (context_ != nullptr && selectionFrame_ != nullptr)
        context_->AddSelectionFrameOwner(this);
}

std::unique_lock<std::recursive_mutex> FormController::TryLockLoadsForRefresh()
{
    std::unique_lock<std::recursive_mutex> loading = TryLockLoadsOf(GetEngine());
    if (LoadHeld(loading))
        RefreshOnNextTick();
    return loading;
}

bool FormController::DeferRefreshWhileHidden()
{
    refreshPending_ = !IsShown();
    return refreshPending_;
}

void FormController::Register(int32_t kind)
{
    if (context_ == nullptr)
        return;
    registered_ = true;
    context_->RegisterController(this, kind);
}

Engine* FormController::GetEngine() const { return context_ != nullptr ? context_->GetEngine() : nullptr; }

window::WindowId FormController::GetOwnerWindow() const
{
    GuiContextOwner* owner = context_ != nullptr ? context_->GetOwner() : nullptr;
    return owner != nullptr ? owner->GetOwnerWindow() : 0;
}

void FormController::PostNotification(const int16_t* address, bool includeSelf)
{
    if (context_ == nullptr)
        return;
    int16_t own = int16_t(GetEditAddress());
    context_->PostNotification(address != nullptr ? address : &own, includeSelf ? nullptr : this);
}

void FormController::BroadcastNotification(const int16_t* address, bool includeSelf)
{
    if (context_ == nullptr)
        return;
    int16_t own = int16_t(GetEditAddress());
    context_->BroadcastNotification(address != nullptr ? address : &own, includeSelf ? nullptr : this);
}
