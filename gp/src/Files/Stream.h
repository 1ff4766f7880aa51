#pragma once
// The byte stream that all file input and output of the module goes through,
// with the helpers shared by the writers and the sample readers: indented
// text lines, stream-to-stream copies and RIFF/IFF chunk search.
//
// Positions and sizes are answered in 32 bits, as the file formats hold
// them; a stream that cannot answer gives 0xFFFFFFFF for a position and 0
// for a size.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

class File;
class Path;

// One RIFF/IFF chunk: the caller sets the id (and the form type where one is
// used), four characters read as a big-endian number ("RIFF" is 0x52494646);
// a search fills in the size and the position where the contents begin.
struct ChunkLocator {
    uint32_t id = 0;
    uint32_t formType = 0;
    uint32_t size = 0;
    uint32_t position = 0;
};

// Four characters as a big-endian number, the form of file type codes and
// chunk ids.
constexpr uint32_t FourCharCode(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

// The file type code of callers that have none.
constexpr uint32_t NoFileType = FourCharCode("XXXX");

class Stream {
public:
    // ResultOk or a ResultCode; the file type code is the caller's
    // description of the contents and is not interpreted.
    virtual int Open(const Path& path, bool write, bool create, bool direct, uint32_t fileType) = 0;
    virtual bool IsOpen() const = 0;
    virtual uint32_t Tell() = 0;
    // From the start, or from the current position when relative. ResultOk
    // or ResultSeekFailed.
    virtual int Seek(int32_t offset, bool relative) = 0;
    virtual uint32_t GetSize() = 0;
    virtual void Close() = 0;
    // Also true when the position or size cannot be read.
    virtual bool IsAtEnd() = 0;
    // The count of bytes read or written; 0 on failure.
    virtual uint32_t Read(void* buffer, uint32_t n) = 0;
    virtual uint32_t Write(const void* buffer, uint32_t n) = 0;
    virtual ~Stream() = default;

    // Writes one line: min(units, 64) indentation units of the file's
    // indent width in spaces, the formatted text (whole, however long;
    // numbers in the "C" locale) and a line feed, in one write. Counts the
    // line in the file.
    static File& WriteIndentedLine(File& file, int units, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // The same line made of texts put side by side, without formatting.
    // Their lengths are added up here, where the call's literal pieces are
    // known when compiled.
    static File& WriteIndentedPieces(File& file, int units, std::initializer_list<std::string_view> pieces)
    {
        std::size_t length = 0;
        for (std::string_view piece : pieces)
            length += piece.size();
        WritePieceArray(file, units, pieces.begin(), pieces.size(), length);
        return file;
    }

    // Copies n bytes from the source into this stream: 1 when all of them
    // were read and written, 0 when either stream is closed or a read or a
    // write fell short. n of 0 or less copies nothing and answers 1.
    int CopyFrom(Stream& source, int32_t n);

    // The chunk finders report a size that reaches past the end of the
    // stream cut to what the stream holds, so that a truncated file can be
    // read as far as it goes and never beyond.
    //
    // Searches from the current position for a top-level container ("RIFF"
    // with form "WAVE", "FORM" with "AIFF") and skips others. The size is
    // the stored one, which counts the form type. 1 found, 0 not.
    int FindFormChunk(ChunkLocator& locator, bool bigEndianSize, int alignment);

    // Searches the contents of a found container for a chunk with the
    // locator's id (and form type, when the chunks carry one, whose four
    // bytes are then not counted in the size). 1 found, 0 not.
    int FindSubChunk(ChunkLocator& locator, const ChunkLocator& parent, bool bigEndianSize,
                     bool hasFormType, int alignment);

private:
    // length: the pieces' sizes added up.
    static void WritePieceArray(File& file, int units, const std::string_view* pieces, std::size_t count,
                                std::size_t length);
};
