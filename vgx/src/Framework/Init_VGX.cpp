/*
 * Starts the library in an order in which each step rests on those before it, and undoes it in one
 * routine. Two flags in this file carry the state between the calls: one says the start-up
 * finished, the other that a use of the node pool is held. A start-up that throws part way goes
 * through the same shut-down, so that routine copes with steps that never ran.
 */
#include "vgx/src/Framework/Init_VGX.h"

#include "gp/src/Screen/CursorScope.h"
#include "gp/src/Common/FatalError.h"
#include "gp/src/Settings/Init_GP.h"
#include "gp/src/Screen/RectNodePool.h"
#include "uia/src/Init_UIA.h"
#include "vgx/src/Detail/ScrollView.h"
#include "vgx/src/Framework/ControlCursor.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/FormRegistry.h"

namespace {

constexpr const char* SourceName = "Init_VGX";
constexpr int SecondStartLine = 57;
constexpr OV::GP::VersionCheckLines CheckLines = {114, 117, 120};

bool initialised = false;
// The shut-down gives back only the use of the node pool the start-up
// took, so that it never ends a use that another library holds.
bool holdsNodePool = false;

} // namespace

bool Init_VGX(uint32_t version, uint32_t build)
{
    if (initialised)
        OV::GP::FatalError(SourceName, SecondStartLine, nullptr);
    OV::GP::CheckVersion(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
    OV::UIA::Init_UIA(OV::UIA::LibraryVersion, OV::UIA::LibraryBuild);
    OV::GP::CheckLibraryWords(SourceName, CheckLines, OV::VGX::LibraryVersion, version, build);
    try {
        OV::GP::InitRegions();
        // Set only after InitRegions has returned: if that throws, the flag stays false and the
        // shut-down in the handler gives no use back.
        holdsNodePool = true;
        SetWidgetCursorHandler(OV::VGX::SetControlCursor);
        OV::VGX::CreateDefaultScrollStyle();
        // Comes last, so IsInitialised does not answer true while a later step can still throw.
        initialised = true;
        return true;
    } catch (...) {
        Shutdown_VGX();
        return false;
    }
}

uint32_t OV::VGX::GetResourceTargetVersion() { return ResourceTargetVersion; }

bool OV::VGX::IsInitialised() { return initialised; }

void Shutdown_VGX()
{
    OV::VGX::ClearFormRegistry();
    OV::VGX::ClearControlRegistry();
    SetWidgetCursorHandler(nullptr);
    OV::VGX::DestroyDefaultScrollStyle();
    if (holdsNodePool)
        OV::GP::ExitRegions();
    holdsNodePool = false;
    initialised = false;
}
