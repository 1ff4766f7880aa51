#pragma once
// What the tests of the editor's hub and form controllers share: a
// controller that logs what it hears and may act while it hears it, an
// owner that counts the ends of text entry it is asked for, names the
// window it was given and keeps the hint it shows, and a hub with
// controllers made and realized inside its lock.

#include "VantrelUI/forms/FormController.h"
#include "VantrelUI/forms/GuiContext.h"
#include "VantrelUI/forms/GuiContextOwner.h"
#include "gp/src/Screen/RectNodePool.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace FrameTesting {

// "name:address/kind" for each notification heard.
using Log = std::vector<std::string>;

class Subscriber : public FormController {
public:
    Subscriber(Log& log, std::string name, int32_t editAddress = -1)
        : log_(log), name_(std::move(name)), editAddress_(editAddress)
    {
    }
    ~Subscriber() override
    {
        if (destroyed_ != nullptr)
            *destroyed_ = true;
    }

    void OnNotify(const int16_t* address, int32_t kind) override
    {
        log_.push_back(name_ + ":" + std::to_string(*address) + "/" + std::to_string(kind));
        if (onNotify) {
            // The action may delete this controller: nothing of it is read
            // afterwards then.
            bool destroyed = false;
            destroyed_ = &destroyed;
            std::function<void(const int16_t*, int32_t)> act = onNotify;
            act(address, kind);
            if (!destroyed)
                destroyed_ = nullptr;
            return;
        }
        // As a view does: a match with the edit address refreshes.
        if (*address == int16_t(editAddress_))
            Refresh();
    }
    void Refresh() override
    {
        if (DeferRefreshWhileHidden())
            return;
        ++refreshes;
    }
    int32_t GetEditAddress() override { return editAddress_; }
    void OnKey() override { ++keys; }
    void OnSelectionToggled() override { ++toggles; }
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }

    const std::string& Name() const { return name_; }

    std::function<void(const int16_t*, int32_t)> onNotify;
    int refreshes = 0;
    int keys = 0;
    int toggles = 0;

private:
    Log& log_;
    std::string name_;
    int32_t editAddress_;
    bool* destroyed_ = nullptr;
};

class RecordingOwner : public GuiContextOwner {
public:
    void EndTextEditing(OV::VGX::Control* keep) override
    {
        ++endings;
        kept = keep;
        if (onEnd)
            onEnd();
    }
    window::WindowId GetOwnerWindow() const override { return ownerWindow; }
    void ShowHint(OV::UIA::Point position, OV::UIA::Size minimum, const char* text) override
    {
        hint = {true, position, minimum, text != nullptr ? text : ""};
    }
    void HideHint() override { hint.shown = false; }
    struct Hint {
        bool shown = false;
        OV::UIA::Point position;
        OV::UIA::Size minimum;
        std::string text;
    };
    Hint hint;
    int endings = 0;
    OV::VGX::Control* kept = nullptr;
    std::function<void()> onEnd;
    window::WindowId ownerWindow = 0;
};

struct Hub : public ::testing::Test {
    void SetUp() override { ASSERT_EQ(OV::GP::InitRegions(), 1); }
    void TearDown() override
    {
        controllers.clear();
        context.reset();
        OV::GP::ExitRegions();
    }

    // A controller realized inside the hub's lock, registered under the
    // kinds given; the fixture owns it unless the test takes it.
    Subscriber* Make(const std::string& name, std::vector<int32_t> kinds = {4}, int32_t editAddress = -1)
    {
        auto controller = std::make_unique<Subscriber>(log, name, editAddress);
        context->Lock();
        controller->Realize();
        context->Unlock();
        for (int32_t kind : kinds)
            controller->Register(kind);
        controllers.push_back(std::move(controller));
        return controllers.back().get();
    }
    // Deletes a controller the fixture owns.
    void Destroy(Subscriber* controller)
    {
        std::erase_if(controllers, [controller](const auto& held) { return held.get() == controller; });
    }
    // The editor's tick as far as the hub goes: nothing while a job holds
    // the busy count, else every pending notification.
    bool Tick()
    {
        OV::GP::ScopedLock<OV::GP::CriticalSection> busy(context->GetBusyLock());
        if (context->GetBusyCount() > 0)
            return false;
        context->DeliverPendingNotifications(true);
        return true;
    }

    Log log;
    RecordingOwner owner;
    std::unique_ptr<GuiContext> context = std::make_unique<GuiContext>(&owner);
    std::vector<std::unique_ptr<Subscriber>> controllers;
};

} // namespace FrameTesting
