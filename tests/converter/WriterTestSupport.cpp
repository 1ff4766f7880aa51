#include "tests/converter/WriterTestSupport.h"

#include "tests/support/Commands.h"

#include <zlib.h>

std::string InflatedDocument(const std::string& osPath, std::size_t headerSize)
{
    std::string bytes = ReadBytes(osPath);
    if (bytes.size() < headerSize)
        return "?";
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef*>(bytes.data() + headerSize);
    stream.avail_in = static_cast<uInt>(bytes.size() - headerSize);
    std::string text;
    char piece[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        text.append(piece, sizeof piece - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END ? text : "?";
}
