/*
 * Turns program names into storable ones; only a unit's low byte is tested, so U+00E9 becomes "_"
 * while U+0141 passes that test.
 */
#include "converter/writer/ProgramNames.h"

#include "converter/files/PathUtil.h"

std::u16string StoredProgramName(std::u16string_view programName)
{
    std::u16string name = PathUtil::MakeValidFileName(programName);
    for (char16_t& unit : name)
        if ((unit & 0xFF) > 127)
            unit = u'_';
    return name;
}

std::u16string ProgramFileName(std::u16string_view programName)
{
    return StoredProgramName(PathUtil::MakeFileNameComponent(programName));
}
