/*
 * Wraps a platform event that exists between Create and Destroy; without one, waits report failure
 * and Set answers 0.
 */
#include "gp/src/Common/Event.h"

#include "platform/os/Waitable.h"

#include <new>

namespace OV::GP {

int WaitForHandle(os::Waitable* handle, int milliseconds)
{
    // Every negative time becomes -1, as Wait passes: -5 turns into -1, 250 stays.
    return handle && handle->Wait(milliseconds < 0 ? -1 : milliseconds) ? 1 : 0;
}

int Event::Create(bool manualReset)
{
    if (handle_)
        return 1;
    handle_ = new (std::nothrow) os::Event(manualReset);
    return handle_ ? 1 : 0;
}

void Event::Destroy()
{
    if (handle_)
        handle_->Release();
    handle_ = nullptr;
}

int Event::Wait()
{
    // Success is 0 here but 1 in WaitFor.
    return WaitForHandle(handle_, -1) ? 0 : -1;
}

int Event::WaitFor(int milliseconds) { return WaitForHandle(handle_, milliseconds); }

int Event::Set()
{
    if (!handle_)
        return 0;
    handle_->Set();
    return 1;
}

void Event::Reset()
{
    if (handle_)
        handle_->Reset();
}

} // namespace OV::GP
