#pragma once
// The conversion of one program (".m5p") or multi (".m5m") into one
// instrument whose zones refer to the sample files where they lie under
// each program's bank folder; a multi's programs all go into the one
// instrument, slot by slot.

#include "converter/drivers/Translation.h"

#include <string>
#include <vector>

// A sample some keygroup names, where its name puts it, and the number the
// sample search is given for it.
struct MachFiveSampleReference {
    std::u16string path;
    int number = 0;
};

// Each sample the keygroups of the listed programs name, once, in the
// order first met; the k-th (from 1) is numbered n + k, n being the number
// of entries of the list, empty ones included. A damaged program is
// logged.
std::vector<MachFiveSampleReference> MachFiveSampleReferences(const std::vector<std::u16string>& programs);

int ConvertMachFive(TranslationCall& call);
