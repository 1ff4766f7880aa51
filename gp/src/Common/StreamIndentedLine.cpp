#include "gp/src/Common/ClassicLocale.h"
#include "gp/src/Common/File.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

File& Stream::WriteIndentedLine(File& file, int units, const char* format, ...)
{
    static constexpr int BufferSize = 131'072;
    static constexpr int TextLimit = BufferSize - 2;
    static constexpr int MaximumUnits = 64;
    static const char spaces[MaximumUnits + 1] = "                                                                ";

    if (!file.lineBuffer_)
        file.lineBuffer_ = std::make_unique<char[]>(BufferSize);
    char* text = file.lineBuffer_.get();
    int length;
    {
        OV::GP::ScopedClassicLocale classic;
        va_list arguments;
        va_start(arguments, format);
        length = std::vsnprintf(text, TextLimit + 1, format, arguments);
        va_end(arguments);
    }
    // A formatting error writes an empty line; a longer text is cut.
    length = length < 0 ? 0 : std::min(length, TextLimit);

    for (int unit = 0; unit < std::min(units, MaximumUnits); ++unit)
        file.Write(spaces, static_cast<uint32_t>(file.indentWidth_));
    text[length] = '\n';
    file.Write(text, static_cast<uint32_t>(length + 1));
    ++file.linesWritten_;
    return file;
}
