#pragma once
// What ties a window to the window manager that shows its forms: every
// window class of the GUI that shows forms derives from a window of the
// window layer and from this. The container owns its manager or shares one,
// and hands its resource container to every form placed there without one.

#include "vgx/src/Resources/ResourceContainer.h"

namespace OV::UIA {
class WindowBase;
}

namespace OV::VGX {

class WindowManager;

class ManagerContainer {
public:
    // Without a manager a new one is made and owned. With a parent the
    // resource container is the parent's.
    ManagerContainer(ManagerContainer* parent, WindowManager* manager, bool owns);
    ManagerContainer(const ManagerContainer&) = delete;
    ManagerContainer& operator=(const ManagerContainer&) = delete;
    // Deletes an owned manager.
    virtual ~ManagerContainer();

    // The window that shows the manager.
    virtual OV::UIA::WindowBase* GetWindow() = 0;
    // Replaces the manager, deleting an owned one.
    virtual void SetManager(WindowManager* manager, bool owns);
    virtual void SetResourceContainer(ResourceContainer* container) { resourceContainer_ = container; }

    WindowManager* GetManager() const { return manager_; }
    ManagerContainer* GetParentContainer() const { return parent_; }
    ResourceContainer* GetResourceContainer() const { return resourceContainer_; }
    bool OwnsManager() const { return ownsManager_; }

private:
    ManagerContainer* parent_;
    WindowManager* manager_;
    ResourceContainer* resourceContainer_ = nullptr;
    bool ownsManager_;
};

} // namespace OV::VGX
