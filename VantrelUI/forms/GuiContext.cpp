#include "VantrelUI/forms/GuiContext.h"

#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/GuiContextOwner.h"

#include <algorithm>

std::atomic<GuiContext*> GuiContext::current_{nullptr};

namespace {

// Restores a flag or a pointer when the scope ends, however it ends.
template <typename Value>
class Restore {
public:
    Restore(Value& slot, Value value) : slot_(slot), saved_(slot) { slot = value; }
    ~Restore() { slot_ = saved_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    Value& slot_;
    Value saved_;
};

template <typename List>
void EraseFirst(List& list, FormController* controller)
{
    if (controller == nullptr)
        return;
    auto at = std::find(list.begin(), list.end(), controller);
    if (at != list.end())
        list.erase(at);
}

} // namespace

GuiContext::GuiContext(GuiContextOwner* owner) : owner_(owner)
{
    busyLock_.Create();
    try {
        guiLock_.Create();
    } catch (...) {
        busyLock_.Destroy();
        throw;
    }
}

GuiContext::~GuiContext()
{
    GuiContext* self = this;
    current_.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    registered_.clear();
    frameOwners_.clear();
    selectables_.clear();
    pending_.clear();
    // A lock is never destroyed while held: the levels its holder (the
    // thread destroying the hub) still holds are left first.
    while (nesting_ > 0)
        Unlock();
    guiLock_.Destroy();
    busyLock_.Destroy();
}

int32_t GuiContext::Lock()
{
    // Entered on every level: the lock is recursive for its holder, and any
    // other thread waits here until the holder has left every level.
    guiLock_.Enter();
    if (nesting_ == 0)
        current_.store(this, std::memory_order_release);
    return ++nesting_;
}

int32_t GuiContext::Unlock()
{
    if (nesting_ <= 0)
        return 0;
    if (--nesting_ == 0)
        current_.store(nullptr, std::memory_order_release);
    int32_t remaining = nesting_;
    guiLock_.Leave();
    return remaining;
}

void GuiContext::AdjustBusyCount(bool increment)
{
    OV::GP::ScopedLock<OV::GP::CriticalSection> guard(busyLock_);
    busyCount_.fetch_add(increment ? 1 : -1, std::memory_order_acq_rel);
}

void GuiContext::RegisterController(FormController* controller, int32_t kind)
{
    registered_.push_back({controller, kind, nextSerial_++});
}

void GuiContext::UnregisterController(FormController* controller)
{
    std::erase_if(registered_, [controller](const Registration& entry) { return entry.controller == controller; });
    // A sender that is gone excludes nobody, in the deliveries running and
    // in those waiting: another controller made at its address later must
    // still hear them.
    for (Delivery* delivery = delivery_; delivery != nullptr; delivery = delivery->outer)
        if (delivery->sender == controller)
            delivery->sender = nullptr;
    for (Pending& entry : pending_)
        if (entry.sender == controller)
            entry.sender = nullptr;
}

void GuiContext::PostNotification(const int16_t* address, FormController* sender)
{
    if (sender == nullptr)
        for (const Pending& entry : pending_)
            if (entry.address == *address)
                return;
    pending_.push_back({*address, sender});
}

void GuiContext::BroadcastNotification(const int16_t* address, FormController* sender) { Deliver(address, sender); }

void GuiContext::DeliverPendingNotifications(bool all)
{
    if (delivering_)
        return;
    Restore<bool> guard(delivering_, true);
    // What subscribers post meanwhile waits for the next tick.
    for (size_t n = pending_.size(); n > 0; --n) {
        // Appending leaves the queued records where they are, so the
        // subscribers may keep this one's address while they post.
        Pending& entry = pending_.front();
        Deliver(&entry.address, entry.sender);
        pending_.pop_front();
        if (!all)
            break;
    }
}

const GuiContext::Registration* GuiContext::EntryBefore(uint64_t serial) const
{
    auto at = std::lower_bound(registered_.begin(), registered_.end(), serial,
                               [](const Registration& entry, uint64_t value) { return entry.serial < value; });
    return at == registered_.begin() ? nullptr : &*(at - 1);
}

void GuiContext::Deliver(const int16_t* address, FormController* sender)
{
    Delivery delivery{sender, delivery_};
    Restore<Delivery*> chain(delivery_, &delivery);
    for (int32_t kind = 0; kind < NotificationKinds; ++kind) {
        // Walked by registration order rather than by place in the list:
        // subscribers may register and unregister controllers (themselves
        // among them) while they are told, and still every entry present
        // when the pass began and present when its turn comes is told
        // exactly once. Entries registered during the pass wait for a
        // later kind.
        uint64_t before = nextSerial_;
        while (const Registration* entry = EntryBefore(before)) {
            before = entry->serial;
            if (entry->kind == kind && entry->controller != delivery.sender)
                entry->controller->OnNotify(address, kind);
        }
    }
}

void GuiContext::RemoveSelectionFrameOwner(FormController* controller) { EraseFirst(frameOwners_, controller); }

bool GuiContext::IsFrameOwner(const FormController* controller) const
{
    return std::find(frameOwners_.begin(), frameOwners_.end(), controller) != frameOwners_.end();
}

void GuiContext::ClearSelectionFrames()
{
    if (clearingFrames_)
        return;
    Restore<bool> guard(clearingFrames_, true);
    const size_t count = frameOwners_.size();
    for (size_t i = 0; i < count && i < frameOwners_.size(); ++i)
        frameOwners_[i]->UpdateSelection(false);
}

void GuiContext::RemoveSelectable(FormController* controller) { EraseFirst(selectables_, controller); }

bool GuiContext::IsSelectable(const FormController* controller) const
{
    return std::find(selectables_.begin(), selectables_.end(), controller) != selectables_.end();
}

void GuiContext::DeselectAll()
{
    if (deselecting_)
        return;
    Restore<bool> guard(deselecting_, true);
    const size_t count = selectables_.size();
    for (size_t i = 0; i < count && i < selectables_.size(); ++i)
        selectables_[i]->SetSelected(false);
    if (owner_ != nullptr)
        owner_->EndTextEditing(nullptr);
}
