#pragma once
// GigaStudio files for the converter's tests, written at test time by the
// Debian library's writer (tests/giga_fixtures): three instruments
// ("Piano", "Strings", "Bells") and five samples in pool order ("Kick",
// "Pad Stereo", "Bell 24", "Release Noise", "Unused").

#include "tests/converter/ConverterTestSupport.h"

#include <string>

// The file-system path of the written file.
std::string WriteGig(const ScratchFolder& folder, int version, const std::string& name = "test.gig");

// Moves the last two pool entries of a version 3 file into the extension
// file "<name without .gig>.gx01" beside it, with its own pool table and
// wave pool, and names that file in an "xfil" chunk; the moved entries'
// names left in the ".gig" become "Stale".
void MoveToExtensionFile(const std::string& gigPath);
