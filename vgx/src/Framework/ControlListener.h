#pragma once
// What a control reports to: objects registered with a control receive its
// messages (a user's choice, a focus change, a started or ended edit) with
// the sending control's id.

#include <cstdint>

namespace OV::VGX {

class ControlListener {
public:
    // True when the listener handled the message.
    virtual bool OnControlMessage(int32_t controlId, int32_t message, void* record) = 0;

protected:
    ~ControlListener() = default;
};

} // namespace OV::VGX
