#pragma once
// The plug-in description record: who the plug-in is to the host and to the
// audio-block layer. A constant, complete before any code of the module runs.

#include <cstdint>

namespace OV::AB {

struct PlugInDescription {
    uint32_t recordVersion;
    const char* name;
    uint32_t version;
    uint32_t reserved;
    int32_t parameterCount;
    int32_t secondCount;
    int32_t thirdCount;
    uint8_t classId[16];
    uint8_t secondClassId[16];
    uint32_t reserved2;
    // '2SvO' stored little-endian: the bytes in memory read "2SvO".
    uint32_t plugInId;
    int32_t category;
};

const PlugInDescription& GetPlugInDescription();
// The first 32-bit word of the class identifier (little-endian): the
// signature the plug-in group gives the host.
uint32_t GetPlugInSignature();
// The host-automatable parameter slots: the record's parameter count (512).
int32_t GetHostAutomationSlotCount();

} // namespace OV::AB
