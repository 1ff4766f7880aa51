#include "VantrelUI/frame/dialogs/DialogThread.h"

#include <atomic>
#include <thread>

namespace {

// Read by whichever thread asks for a dialog.
std::atomic<std::thread::id> dialogThread;

} // namespace

void SetDialogThread() { dialogThread.store(std::this_thread::get_id()); }

void ClearDialogThread() { dialogThread.store(std::thread::id()); }

bool OnDialogThread() { return dialogThread.load() == std::this_thread::get_id(); }
