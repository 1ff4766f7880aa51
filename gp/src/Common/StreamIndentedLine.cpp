#include "gp/src/Common/ClassicLocale.h"
#include "gp/src/Common/File.h"

#include <algorithm>
#include <charconv>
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

// A format whose conversions are all plain %d, %x, %s or %%, at most
// SimpleConversions of them: the tag lines. None of these depends on the
// locale, so their pieces can be put side by side without printf.
constexpr int SimpleConversions = 8;

bool IsSimpleFormat(const char* format)
{
    int conversions = 0;
    for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p + 2, '%')) {
        if (std::strchr("dxs%", p[1]) == nullptr || p[1] == '\0' || ++conversions > SimpleConversions)
            return false;
    }
    return true;
}

// Ends the line laid out in the buffer (indentation and text) and writes
// it in one write.
void FinishLine(File& file, char* buffer, std::size_t end)
{
    buffer[end] = '\n';
    file.Write(buffer, uint32_t(end + 1));
}

} // namespace

void Stream::WritePieceArray(File& file, int units, const std::string_view* pieces, std::size_t count)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i)
        length += pieces[i].size();
    std::size_t end = PrepareLine(file.lineBuffer_, file.lineBufferSize_, units, file.indentWidth_, length);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(file.lineBuffer_.get() + end, pieces[i].data(), pieces[i].size());
        end += pieces[i].size();
    }
    FinishLine(file, file.lineBuffer_.get(), end);
    ++file.linesWritten_;
}

File& Stream::WriteIndentedPieces(File& file, int units, std::initializer_list<std::string_view> pieces)
{
    WritePieceArray(file, units, pieces.begin(), pieces.size());
    return file;
}

File& Stream::WriteIndentedLine(File& file, int units, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (IsSimpleFormat(format)) {
        // Literal texts and converted values, in order; printf's bytes
        // (a null text prints as "(null)").
        std::string_view pieces[2 * SimpleConversions + 1];
        char numbers[SimpleConversions][12];
        std::size_t count = 0;
        int converted = 0;
        const char* text = format;
        for (const char* p = std::strchr(text, '%'); p != nullptr; p = std::strchr(text, '%')) {
            pieces[count++] = std::string_view(text, std::size_t(p - text));
            text = p + 2;
            if (p[1] == '%') {
                pieces[count++] = "%";
            } else if (p[1] == 's') {
                const char* value = va_arg(arguments, const char*);
                pieces[count++] = value != nullptr ? value : "(null)";
            } else {
                char* digits = numbers[converted++];
                char* end = p[1] == 'd' ? std::to_chars(digits, digits + 12, va_arg(arguments, int)).ptr
                                        : std::to_chars(digits, digits + 12, va_arg(arguments, unsigned), 16).ptr;
                pieces[count++] = std::string_view(digits, std::size_t(end - digits));
            }
        }
        pieces[count++] = text;
        va_end(arguments);
        WritePieceArray(file, units, pieces, count);
        return file;
    }
    // Indentation, text and line feed go out in one write.
    std::size_t indent = PrepareLine(file.lineBuffer_, file.lineBufferSize_, units, file.indentWidth_, 0);
    int length;
    {
        OV::GP::ScopedClassicLocale classic;
        length = FormatAt(file.lineBuffer_, file.lineBufferSize_, indent, format, arguments);
    }
    va_end(arguments);
    // A formatting error writes an empty line.
    FinishLine(file, file.lineBuffer_.get(), indent + std::size_t(std::max(length, 0)));
    ++file.linesWritten_;
    return file;
}
