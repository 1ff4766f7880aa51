/*
 * Links the front object to its native peer: Create installs the peer and runs it, End passes the
 * request on, and OnEvent answers the peer's queries from the close permissions.
 */
#include "uia/src/dialogs/Dialog.h"

#include "uia/src/windows/EventCodes.h"

namespace OV::UIA {

bool Dialog::Create(const WindowParams& params, uint32_t mode)
{
    if (peer_ != nullptr || (mode & (DialogModal | DialogModeless)) == (DialogModal | DialogModeless))
        return false;
    mode_ = mode != 0 ? mode : DialogModal;
    auto* peer = new NativeDialogPeer(this, mode_);
    // Set before Run, so that handlers running inside it can already reach the peer through End.
    peer_ = peer;
    // A dialog deleted with its native window may be gone on return.
    return NativeDialogPeer::Run(peer, params);
}

void Dialog::End()
{
    if (auto* peer = dynamic_cast<NativeDialogPeer*>(peer_))
        peer->End();
}

bool Dialog::OnEvent(int32_t code, void* data)
{
    if (code != EventCloseQuery && code != EventCancelQuery)
        return WindowBase::OnEvent(code, data);
    uint32_t permission = code == EventCloseQuery ? DialogCloseBoxCloses : DialogCancelCloses;
    if (auto* query = static_cast<PermissionQuery*>(data))
        query->allowed = (closePermissions_ & permission) != 0 ? 1 : 0;
    return true;
}

} // namespace OV::UIA
