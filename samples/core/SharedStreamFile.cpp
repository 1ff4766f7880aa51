/*
 * Builds the table on the first call and returns entries by reference.
 */
#include "samples/core/SharedStreamFile.h"

SharedStreamFile& GetSharedStreamFile(int32_t i)
{
    static SharedStreamFile table[SharedStreamFile::TableSize];
    return table[i];
}
