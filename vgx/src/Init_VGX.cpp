/*
 * Brings up the UIA library first, then makes a version or build mismatch with the caller fatal;
 * shutting down empties the form and control registries.
 */
#include "vgx/src/Init_VGX.h"

#include "gp/src/Common/FatalError.h"
#include "uia/src/Init_UIA.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/FormRegistry.h"

bool Init_VGX(uint32_t version, uint32_t build)
{
    OV::UIA::Init_UIA(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild);
    OV_GP_ASSERT(version == OV::VGX::LibraryVersion, nullptr);
    // 0x00060031 splits into high half 6 and low half 0x31.
    OV_GP_ASSERT((build & 0xFFFF) == 0x31 && (build >> 16) == 6, nullptr);
    return true;
}

uint32_t OV::VGX::GetResourceTargetVersion() { return ResourceTargetVersion; }

void Shutdown_VGX()
{
    OV::VGX::ClearFormRegistry();
    OV::VGX::ClearControlRegistry();
}
