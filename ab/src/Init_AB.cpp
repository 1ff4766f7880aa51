/*
 * Starts the layer after checking the versions of its libraries and of the caller, and keeps one
 * flag that Exit_AB clears so that a new start-up is possible.
 */
#include "ab/src/Init_AB.h"

#include "dsp/src/Init_DSP.h"
#include "gp/src/Common/FatalError.h"
#include "gp/src/Settings/Init_GP.h"

namespace {

constexpr const char* SourceName = "ab\\src\\Init_AB";

bool initialised = false;

} // namespace

bool Init_AB(uint32_t version, uint32_t build)
{
    if (initialised)
        OV::GP::FatalError(SourceName, __LINE__, nullptr);
    OV::GP::CheckVersion(OV::GP::LibraryVersion, OV::GP::LibraryBuild);
    OV::DSP::CheckVersion(OV::DSP::LibraryVersion, OV::DSP::LibraryBuild);
    if (version != OV::AB::LibraryVersion)
        OV::GP::FatalError(SourceName, __LINE__, nullptr);
    if ((build & 0xFFFF) != 0x31)
        OV::GP::FatalError(SourceName, __LINE__, nullptr);
    // Together with the low-half test above, this range admits a single build, 0x60031: 0x70031
    // passes the first test and fails here.
    if (build < 0x60000 || build > 0x6FFFF)
        OV::GP::FatalError(SourceName, __LINE__, nullptr);
    try {
        Init_DSP(OV::DSP::LibraryVersion, OV::DSP::LibraryBuild);
        initialised = true;
        return true;
    } catch (...) {
        // Exit_DSP thus also runs after an Init_DSP that threw.
        Exit_AB();
        return false;
    }
}

void Exit_AB()
{
    Exit_DSP();
    initialised = false;
}

bool IsAbInitialised() { return initialised; }
