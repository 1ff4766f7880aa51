#pragma once
// The hub that every form controller of one editor window shares:
// - the GUI lock, a recursive lock that views take while they build and
//   attach sub-forms or walk engine objects; while it is held it is the
//   current context, so that a controller realized inside it finds its hub;
// - the busy count, raised by long jobs from any thread; while it is above
//   0 the editor's timer tick does nothing;
// - address-changed notifications: whoever changes the engine objects at an
//   instrument address tells every other registered controller, at once
//   (broadcast) or at the next tick (posted);
// - the controllers that show a selection frame and those that take part
//   in exclusive selection.
//
// Everything but the busy count belongs to the GUI thread; another thread
// that takes the GUI lock waits until the holder has left every level.

#include "VantrelUI/forms/ParameterCalls.h"
#include "gp/src/Common/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

class Engine;
class FormController;
class GuiContextOwner;

// The address that stands for the whole multi (0xFFFF).
constexpr int16_t MultiAddress = -1;
// Registration kinds run from 0 to 7; every subscriber of a kind is told
// before any of the next.
constexpr int32_t NotificationKinds = 8;

class GuiContext {
public:
    // Both locks created, no engine, empty lists.
    explicit GuiContext(GuiContextOwner* owner);
    // Empties the lists without calling the controllers (they are gone by
    // then), drops the undelivered notifications and destroys the locks.
    ~GuiContext();
    GuiContext(const GuiContext&) = delete;
    GuiContext& operator=(const GuiContext&) = delete;

    // The context whose GUI lock is held, null while none is.
    static GuiContext* Current() { return current_.load(std::memory_order_acquire); }

    // Enters the GUI lock; answers the new nesting count.
    int32_t Lock();
    // Leaves one level; the last one stops being the current context. An
    // Unlock without a Lock is ignored. Answers the remaining count.
    int32_t Unlock();

    // +1 or -1 under the busy lock, from any thread; not clamped.
    void AdjustBusyCount(bool increment);
    // The tick holds this from its busy test to the end of its engine work,
    // so a thread raising the count waits for a running tick to finish.
    OV::GP::CriticalSection& GetBusyLock() { return busyLock_; }
    int32_t GetBusyCount() const { return busyCount_.load(std::memory_order_acquire); }

    // Appends an entry; a controller registered n times hears each
    // notification n times. A kind outside 0..7 is never told.
    void RegisterController(FormController* controller, int32_t kind);
    // Every entry of the controller goes; it is excluded from nothing after.
    void UnregisterController(FormController* controller);

    // Queues the notification for the next tick. One without sender is
    // dropped while any notification for the same address waits; one with
    // a sender is always queued.
    void PostNotification(const int16_t* address, FormController* sender);
    // Tells every registered controller but the sender now, kind 0 to 7 in
    // turn, the latest registered first within a kind.
    void BroadcastNotification(const int16_t* address, FormController* sender);
    // Delivers the notifications queued before it began, oldest first (all
    // of them, or only the oldest); those posted meanwhile wait for the
    // next call. Nothing while a delivery runs.
    void DeliverPendingNotifications(bool all);
    size_t GetPendingCount() const { return pending_.size(); }

    void AddSelectionFrameOwner(FormController* controller) { frameOwners_.push_back(controller); }
    // The first occurrence; nothing for null.
    void RemoveSelectionFrameOwner(FormController* controller);
    bool IsFrameOwner(const FormController* controller) const;
    // Hides every owner's frame; nothing while it runs already.
    void ClearSelectionFrames();
    void AddSelectable(FormController* controller) { selectables_.push_back(controller); }
    // The first occurrence; nothing for null.
    void RemoveSelectable(FormController* controller);
    bool IsSelectable(const FormController* controller) const;
    // Deselects every selectable controller and ends text entry in the
    // owner's window; nothing while it runs already.
    void DeselectAll();

    Engine* GetEngine() const { return engine_; }
    void SetEngine(Engine* engine) { engine_ = engine; }
    // How the bound controls reach the engine's parameters; null puts the
    // direct calls back.
    ParameterCalls& GetParameterCalls() { return *parameterCalls_; }
    void SetParameterCalls(ParameterCalls* calls) { parameterCalls_ = calls != nullptr ? calls : &directCalls_; }
    GuiContextOwner* GetOwner() const { return owner_; }

    // Set by the browser views: the library menus are built anew before
    // they are next shown.
    bool libraryMenusStale = false;

private:
    struct Registration {
        FormController* controller;
        int32_t kind;
        // Rises with every registration: entries keep its order.
        uint64_t serial;
    };
    struct Pending {
        int16_t address;
        FormController* sender;
    };
    // One delivery in progress; deliveries nest when a subscriber
    // broadcasts. Each excludes its own sender until that one unregisters.
    struct Delivery {
        FormController* sender;
        Delivery* outer;
    };

    void Deliver(const int16_t* address, FormController* sender);
    // The latest entry registered before serial, or null.
    const Registration* EntryBefore(uint64_t serial) const;

    static std::atomic<GuiContext*> current_;

    OV::GP::CriticalSection busyLock_;
    std::atomic<int32_t> busyCount_{0};
    bool clearingFrames_ = false;
    Engine* engine_ = nullptr;
    ParameterCalls directCalls_;
    ParameterCalls* parameterCalls_ = &directCalls_;
    GuiContextOwner* owner_;
    OV::GP::CriticalSection guiLock_;
    int32_t nesting_ = 0;
    Delivery* delivery_ = nullptr;
    std::vector<Registration> registered_;
    uint64_t nextSerial_ = 0;
    std::vector<FormController*> frameOwners_;
    std::vector<FormController*> selectables_;
    bool deselecting_ = false;
    std::deque<Pending> pending_;
    bool delivering_ = false;
};
