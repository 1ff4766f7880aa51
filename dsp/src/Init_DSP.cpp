#include "dsp/src/Init_DSP.h"

#include "gp/src/Common/FatalError.h"
#include "gp/src/Settings/Init_GP.h"

namespace {

// Assertion reports name this unit and the place of each check, as the
// library's reports always have.
constexpr const char* SourceName = "dsp/src/Init_DSP";
constexpr int SecondStartLine = 53;
constexpr OV::GP::VersionCheckLines CheckLines = {95, 98, 101};

bool initialised = false;

} // namespace

namespace OV::DSP {

void CheckVersion(uint32_t version, uint32_t build)
{
    OV::GP::CheckLibraryWords(SourceName, CheckLines, LibraryVersion, version, build);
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
