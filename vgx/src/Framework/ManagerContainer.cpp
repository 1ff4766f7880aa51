/*
 * Holds a window's manager together with the flag that says whether to delete it.
 */
#include "vgx/src/Framework/ManagerContainer.h"

#include "vgx/src/Framework/WindowManager.h"

namespace OV::VGX {

ManagerContainer::ManagerContainer(ManagerContainer* parent, WindowManager* manager, bool owns)
    : parent_(parent), manager_(manager), ownsManager_(owns)
{
    if (manager_ == nullptr) {
        manager_ = new WindowManager;
        // A manager made here has no other owner, whatever the caller passed for owns.
        ownsManager_ = true;
    }
    if (parent_ != nullptr)
        resourceContainer_ = parent_->GetResourceContainer();
}

ManagerContainer::~ManagerContainer()
{
    if (ownsManager_)
        delete manager_;
}

void ManagerContainer::SetManager(WindowManager* manager, bool owns)
{
    // Passing the manager already held changes only the ownership; deleting it would leave
    // manager_ dangling.
    if (ownsManager_ && manager_ != nullptr && manager_ != manager)
        delete manager_;
    manager_ = manager;
    ownsManager_ = owns;
}

} // namespace OV::VGX
