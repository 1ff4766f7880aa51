/*
 * Holds the one constant record that describes the plug-in and derives the host's signature and
 * slot count from it, so each value is changed in one place.
 */
#include "ab/src/PlugInDescription.h"

#include "gp/src/Common/ProductName.h"

namespace OV::AB {

namespace {

constexpr PlugInDescription Description = {
    0x102,
    ProductName,
    0x00020101,
    1,
    512,
    1,
    1,
    {0x4F, 0x76, 0x53, 0x32, 0x1D, 0x5E, 0x47, 0x8A, 0x9B, 0x31, 0x64, 0xC2, 0x0E, 0x7A, 0x53, 0x10},
    {0x4F, 0x76, 0x53, 0x33, 0x82, 0x4C, 0x4B, 0x19, 0xA0, 0x6E, 0x2D, 0x95, 0x3C, 0x11, 0x78, 0xE4},
    0,
    uint32_t('2') | uint32_t('S') << 8 | uint32_t('v') << 16 | uint32_t('O') << 24,
    0x800,
};

} // namespace

const PlugInDescription& GetPlugInDescription() { return Description; }

uint32_t GetPlugInSignature()
{
    // Casting before shifting matters: a uint8_t promotes to int, where 0x80 or more shifted by 24
    // reaches the sign bit.
    const uint8_t* id = Description.classId;
    return uint32_t(id[0]) | uint32_t(id[1]) << 8 | uint32_t(id[2]) << 16 | uint32_t(id[3]) << 24;
}

int32_t GetHostAutomationSlotCount() { return Description.parameterCount; }

} // namespace OV::AB
