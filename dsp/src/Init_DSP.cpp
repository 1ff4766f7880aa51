#include "dsp/src/Init_DSP.h"

#include "gp/src/Common/FatalError.h"
#include "gp/src/Common/Init_GP.h"

namespace {

// Assertion reports name this unit and the place of each check, as the
// library's reports always have.
constexpr const char* SourceName = "dsp/src/Init_DSP";
constexpr int SecondStartLine = 53;
constexpr int VersionLine = 95;
constexpr int BuildLowLine = 98;
constexpr int BuildHighLine = 101;

bool initialised = false;

} // namespace

namespace OV::DSP {

void CheckVersion(uint32_t version, uint32_t build)
{
    if (version != LibraryVersion)
        OV::GP::FatalError(SourceName, VersionLine, nullptr);
    if ((build & 0xFFFF) != 0x31)
        OV::GP::FatalError(SourceName, BuildLowLine, nullptr);
    if ((build >> 16) != 6)
        OV::GP::FatalError(SourceName, BuildHighLine, nullptr);
}

} // namespace OV::DSP

int Init_DSP(uint32_t version, uint32_t build)
{
    if (initialised)
        OV::GP::FatalError(SourceName, SecondStartLine, nullptr);
    OV::GP::CheckVersion(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
    OV::DSP::CheckVersion(version, build);
    initialised = true;
    return 1;
}

void Exit_DSP() { initialised = false; }

bool IsDspInitialised() { return initialised; }
