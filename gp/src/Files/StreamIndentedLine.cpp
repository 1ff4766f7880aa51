#include "gp/src/Text/ClassicLocale.h"
#include "gp/src/Files/File.h"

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

std::size_t IndentOf(int units, int width) { return std::size_t(std::clamp(units, 0, MaximumUnits)) * std::size_t(width); }

// The file's line buffer with at least size bytes, the first indent of them
// spaces; answers the indent.
std::size_t PrepareLine(std::unique_ptr<char[]>& buffer, std::size_t& size, int units, int width,
                        std::size_t textLength)
{
    std::size_t indent = IndentOf(units, width);
    std::size_t needed = std::max(InitialBufferSize, indent + textLength + 2);
    if (!buffer || size < needed) {
        buffer = std::make_unique<char[]>(needed);
        size = needed;
    }
    std::memset(buffer.get(), ' ', indent);
    return indent;
}

// At most this many conversions are put together without printf.
constexpr int SimpleConversions = 8;

// Copies a piece of a line and answers the end of the copy. Most pieces are
// a few bytes long: two overlapping fixed-size moves copy them without a
// call, never touching a byte outside either range.
inline char* CopyPiece(char* out, const char* in, std::size_t n)
{
    if (n > 16 && n <= 32) {
        std::memcpy(out, in, 16);
        std::memcpy(out + n - 16, in + n - 16, 16);
    } else if (n >= 8 && n <= 16) {
        std::memcpy(out, in, 8);
        std::memcpy(out + n - 8, in + n - 8, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(out, in, 4);
        std::memcpy(out + n - 4, in + n - 4, 4);
    } else if (n > 0 && n < 4) {
        out[0] = in[0];
        out[n / 2] = in[n / 2];
        out[n - 1] = in[n - 1];
    } else if (n > 32) {
        std::memcpy(out, in, n);
    }
    return out + n;
}

// Writes n spaces (the indentation of a line) and answers their end.
inline char* FillSpaces(char* out, std::size_t n)
{
    static constexpr char Spaces[33] = "                                ";
    for (; n > 32; n -= 32, out += 32)
        std::memcpy(out, Spaces, 32);
    return CopyPiece(out, Spaces, n);
}

// Ends the line laid out in the buffer (indentation and text) and writes
// it in one write.
void FinishLine(File& file, char* buffer, std::size_t end)
{
    buffer[end] = '\n';
    file.Write(buffer, uint32_t(end + 1));
}

} // namespace

void Stream::WritePieceArray(File& file, int units, const std::string_view* pieces, std::size_t count,
                             std::size_t length)
{
    // Laid out in place where the file takes it so, else in the line buffer
    // and written in one write.
    std::size_t indent = IndentOf(units, file.indentWidth_);
    if (char* line = file.LineSpace(indent + length + 1)) {
        char* end = FillSpaces(line, indent);
        for (std::size_t i = 0; i < count; ++i)
            end = CopyPiece(end, pieces[i].data(), pieces[i].size());
        *end = '\n';
        file.LineWritten(indent + length + 1);
        ++file.linesWritten_;
        return;
    }
    std::size_t end = PrepareLine(file.lineBuffer_, file.lineBufferSize_, units, file.indentWidth_, length);
    for (std::size_t i = 0; i < count; ++i)
        end = std::size_t(CopyPiece(file.lineBuffer_.get() + end, pieces[i].data(), pieces[i].size()) -
                          file.lineBuffer_.get());
    FinishLine(file, file.lineBuffer_.get(), end);
    ++file.linesWritten_;
}

File& Stream::WriteIndentedLine(File& file, int units, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    // A format whose conversions are all plain %d, %x, %s or %%, at most
    // SimpleConversions of them (the tag lines), is put together from
    // literal texts and converted values, in order, without printf: none of
    // these depends on the locale. printf's bytes (a null text prints as
    // "(null)").
    std::string_view pieces[2 * SimpleConversions + 1];
    char numbers[SimpleConversions][12];
    std::size_t count = 0;
    std::size_t length = 0;
    auto add = [&](std::string_view piece) {
        pieces[count++] = piece;
        length += piece.size();
    };
    int converted = 0;
    bool simple = true;
    const char* text = format;
    for (const char* p = std::strchr(text, '%'); p != nullptr; p = std::strchr(text, '%')) {
        if (converted == SimpleConversions) {
            simple = false;
            break;
        }
        add(std::string_view(text, std::size_t(p - text)));
        text = p + 2;
        char* digits = numbers[converted++];
        switch (p[1]) {
        case '%':
            add("%");
            break;
        case 's': {
            const char* value = va_arg(arguments, const char*);
            add(value != nullptr ? value : "(null)");
            break;
        }
        case 'd':
            add(std::string_view(
                digits, std::size_t(std::to_chars(digits, digits + 12, va_arg(arguments, int)).ptr - digits)));
            break;
        case 'x':
            add(std::string_view(
                digits,
                std::size_t(std::to_chars(digits, digits + 12, va_arg(arguments, unsigned), 16).ptr - digits)));
            break;
        default:
            simple = false;
        }
        if (!simple)
            break;
    }
    va_end(arguments);
    if (simple) {
        va_end(again);
        add(text);
        WritePieceArray(file, units, pieces, count, length);
        return file;
    }
    // Indentation, text and line feed go out in one write.
    std::size_t indent = PrepareLine(file.lineBuffer_, file.lineBufferSize_, units, file.indentWidth_, 0);
    int formatted;
    {
        OV::GP::ScopedClassicLocale classic;
        formatted = FormatAt(file.lineBuffer_, file.lineBufferSize_, indent, format, again);
    }
    va_end(again);
    // A formatting error writes an empty line.
    FinishLine(file, file.lineBuffer_.get(), indent + std::size_t(std::max(formatted, 0)));
    ++file.linesWritten_;
    return file;
}
