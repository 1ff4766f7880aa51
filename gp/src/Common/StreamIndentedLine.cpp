#include "gp/src/Common/ClassicLocale.h"
#include "gp/src/Common/File.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t InitialBufferSize = 131'072;
constexpr int MaximumUnits = 64;

// Formats into the buffer from offset on; answers the text's length, -1 on a
// formatting error. A buffer too small for the text is replaced by one that
// holds it, the offset's bytes and a line feed.
int FormatAt(std::unique_ptr<char[]>& buffer, std::size_t& size, std::size_t offset, const char* format,
             va_list arguments)
{
    va_list again;
    va_copy(again, arguments);
    int length = std::vsnprintf(buffer.get() + offset, size - offset, format, arguments);
    if (length >= 0 && offset + std::size_t(length) + 1 >= size) {
        std::size_t needed = offset + std::size_t(length) + 2;
        auto larger = std::make_unique<char[]>(needed);
        std::memcpy(larger.get(), buffer.get(), offset);
        buffer = std::move(larger);
        size = needed;
        length = std::vsnprintf(buffer.get() + offset, size - offset, format, again);
    }
    va_end(again);
    return length;
}

// The file's line buffer with at least size bytes, the first indent of them
// spaces; answers the indent.
std::size_t PrepareLine(std::unique_ptr<char[]>& buffer, std::size_t& size, int units, int width,
                        std::size_t textLength)
{
    std::size_t indent = std::size_t(std::clamp(units, 0, MaximumUnits)) * std::size_t(width);
    std::size_t needed = std::max(InitialBufferSize, indent + textLength + 2);
    if (!buffer || size < needed) {
        buffer = std::make_unique<char[]>(needed);
        size = needed;
    }
    std::memset(buffer.get(), ' ', indent);
    return indent;
}

} // namespace

File& Stream::WriteIndentedPieces(File& file, int units, std::initializer_list<std::string_view> pieces)
{
    std::size_t length = 0;
    for (std::string_view piece : pieces)
        length += piece.size();
    std::size_t end = PrepareLine(file.lineBuffer_, file.lineBufferSize_, units, file.indentWidth_, length);
    for (std::string_view piece : pieces) {
        std::memcpy(file.lineBuffer_.get() + end, piece.data(), piece.size());
        end += piece.size();
    }
    file.lineBuffer_[end] = '\n';
    file.Write(file.lineBuffer_.get(), uint32_t(end + 1));
    ++file.linesWritten_;
    return file;
}

File& Stream::WriteIndentedLine(File& file, int units, const char* format, ...)
{
    // A line without conversions is its format.
    if (std::strchr(format, '%') == nullptr)
        return WriteIndentedPieces(file, units, {format});
    // Indentation, text and line feed go out in one write.
    std::size_t indent = PrepareLine(file.lineBuffer_, file.lineBufferSize_, units, file.indentWidth_, 0);
    int length;
    {
        OV::GP::ScopedClassicLocale classic;
        va_list arguments;
        va_start(arguments, format);
        length = FormatAt(file.lineBuffer_, file.lineBufferSize_, indent, format, arguments);
        va_end(arguments);
    }
    // A formatting error writes an empty line.
    std::size_t end = indent + std::size_t(std::max(length, 0));
    file.lineBuffer_[end] = '\n';
    file.Write(file.lineBuffer_.get(), uint32_t(end + 1));
    ++file.linesWritten_;
    return file;
}
