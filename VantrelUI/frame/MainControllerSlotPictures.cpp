// The rack slots' wallpapers and icons: each slot has a picture id of the
// module (772 + slot, 925 + slot) whose placeholder the slot's file
// replaces while the entry is loaded. The loaders ask for them from
// whatever thread loads; pictures are the GUI thread's, so another thread's
// request waits in a queue that the next tick works through, and the
// loader never waits for the editor's tick. Before the first tick the loader
// loads the picture itself, after a request another thread performs at once
// then, and holds that tick back meanwhile.
#include "VantrelUI/frame/MainController.h"

#include "VantrelUI/frame/SlotPictureFile.h"
#include "vgx/src/Resources/PictureLibrary.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <utility>

namespace {

bool IsRackSlot(int32_t slot) { return slot >= 0 && slot < SlotPictureCount; }

} // namespace

void MainController::LoadSlotWallpaper(int32_t slot, const Path& path) { RequestSlotPicture(slot, false, path); }

void MainController::LoadSlotIcon(int32_t slot, const Path& path) { RequestSlotPicture(slot, true, path); }

int32_t MainController::GetSlotWallpaperId(int32_t slot) const
{
    return IsRackSlot(slot) && slotWallpapers_[slot].loaded ? FirstSlotWallpaperPicture + slot : -1;
}

int32_t MainController::GetSlotIconId(int32_t slot) const
{
    return IsRackSlot(slot) && slotIcons_[slot].loaded ? FirstSlotIconPicture + slot : -1;
}

void MainController::RequestSlotPicture(int32_t slot, bool icon, const Path& path)
{
    if (!IsRackSlot(slot))
        return;
    if (OnGuiThread()) {
        LoadSlotPicture(slot, icon, path);
        return;
    }
    {
        // Before the first tick the picture is loaded here, with that tick
        // held back until it is.
        std::lock_guard<std::recursive_mutex> atOnce(atOnceLock_);
        if (HowToAnswer() == Answering::AtOnce) {
            LoadSlotPicture(slot, icon, path);
            return;
        }
    }
    std::lock_guard<std::mutex> hold(slotPictureQueueLock_);
    slotPictureQueue_.push_back({slot, icon, path});
}

void MainController::LoadQueuedSlotPictures()
{
    std::vector<QueuedSlotPicture> queued;
    {
        std::lock_guard<std::mutex> hold(slotPictureQueueLock_);
        queued.swap(slotPictureQueue_);
    }
    for (const QueuedSlotPicture& request : queued)
        LoadSlotPicture(request.slot, request.icon, request.path);
}

OV::VGX::PictureLibrary* MainController::GetSlotPictureLibrary()
{
    OV::VGX::ResourceContainer* resources = GetResourceContainer();
    return resources != nullptr ? resources->GetPictureLibrary() : nullptr;
}

void MainController::ReleaseSlotPicture(SlotPictureEntry& entry)
{
    if (!entry.loaded)
        return;
    entry.loaded = false;
    OV::VGX::PictureLibrary* pictures = GetSlotPictureLibrary();
    if (entry.picture != nullptr && pictures != nullptr)
        pictures->Release(uint32_t(entry.pictureId));
    entry.picture = nullptr;
}

void MainController::LoadSlotPicture(int32_t slot, bool icon, const Path& path)
{
    SlotPictureEntry& entry = icon ? slotIcons_[slot] : slotWallpapers_[slot];
    ReleaseSlotPicture(entry);
    // Without a file the slot shows its placeholder again.
    OV::VGX::PictureLibrary* pictures = GetSlotPictureLibrary();
    if (path.IsEmpty() || pictures == nullptr)
        return;
    entry.loaded = true;
    entry.pictureId = (icon ? FirstSlotIconPicture : FirstSlotWallpaperPicture) + slot;
    entry.picture = pictures->Acquire(uint32_t(entry.pictureId), 0);
    // A file that cannot be read leaves the placeholder in its place.
    if (entry.picture != nullptr)
        ReadSlotPicture(path, *entry.picture);
}
