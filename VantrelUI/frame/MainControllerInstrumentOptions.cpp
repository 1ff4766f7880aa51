#include "VantrelUI/frame/MainController.h"
#include "VantrelUI/frame/dialogs/FrameResources.h"
#include "VantrelUI/frame/instopts/InstrumentOptionsDialog.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"

#include <mutex>

namespace {

// The skin bitmap of the instrument at the address; empty without one. A
// load on another thread may run while the dialog is up and frees the
// instrument, so the read waits for it.
Path WallpaperOf(Engine& engine, int32_t address)
{
    std::unique_lock<std::recursive_mutex> loading = engine.LockLoads();
    const Instrument* instrument =
        address >= 0 && address < InstrumentRack::AddressLimit ? engine.GetRack().GetInstrument(address) : nullptr;
    return instrument != nullptr ? instrument->wallpaperFile : Path();
}

} // namespace

int32_t MainController::ShowInstrumentOptions(Engine* engine, int32_t address)
{
    FrameResources resources;
    if (engine == nullptr || !resources.IsOpen())
        return 0;
    const Path before = WallpaperOf(*engine, address);
    {
        InstrumentOptionsDialog dialog(resources.Get(), engine, address);
        dialog.Run(this, "Instrument Options", OV::UIA::DialogSystemMenu);
    }
    const Path after = WallpaperOf(*engine, address);
    if (!after.Equals(before)) {
        LoadSlotWallpaper(address / InstrumentRack::ProgramCount, after);
        UpdateLayout();
    }
    return 0;
}
