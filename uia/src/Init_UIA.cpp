#include "uia/src/Init_UIA.h"

#include "gp/src/Common/Init_GP.h"
#include "uia/src/DragDrop.h"
#include "uia/src/DrawingSet.h"
#include "uia/src/KeyCodes.h"

namespace {

constexpr const char* SourceName = "Init_UIA";
constexpr OV::GP::VersionCheckLines CheckLines = {205, 208, 211};

} // namespace

namespace OV::UIA {

void Init_UIA(uint32_t version, uint32_t build)
{
    OV::GP::CheckLibraryWords(SourceName, CheckLines, LibraryVersion, version, build);
}

} // namespace OV::UIA

bool InitWindowLayer(uint32_t version, uint32_t build)
{
    OV::GP::CheckVersion(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
    OV::UIA::Init_UIA(version, build);
    if (!OV::UIA::BuildKeyCodeTables() || !OV::UIA::CreateDefaultFont() || !OV::UIA::CreateDrawingCaches()) {
        WindowLayerShutdown();
        return false;
    }
    return true;
}

void WindowLayerShutdown()
{
    OV::UIA::ReleaseDragState();
    OV::UIA::ReleaseDrawingSet();
}
