#include "uia/src/Init_UIA.h"

#include "gp/src/Common/FatalError.h"
#include "gp/src/Common/Init_GP.h"

namespace {

constexpr const char* SourceName = "Init_UIA";
constexpr int VersionLine = 205;
constexpr int BuildLowLine = 208;
constexpr int BuildHighLine = 211;

} // namespace

namespace OV::UIA {

void Init_UIA(uint32_t version, uint32_t build)
{
    if (version != LibraryVersion)
        OV::GP::FatalError(SourceName, VersionLine, nullptr);
    if ((build & 0xFFFF) != 0x31)
        OV::GP::FatalError(SourceName, BuildLowLine, nullptr);
    if ((build >> 16) != 6)
        OV::GP::FatalError(SourceName, BuildHighLine, nullptr);
}

} // namespace OV::UIA

bool InitWindowLayer(uint32_t version, uint32_t build)
{
    OV::GP::CheckVersion(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
    OV::UIA::Init_UIA(version, build);
    return true;
}

void WindowLayerShutdown() {}
