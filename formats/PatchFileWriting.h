#pragma once
// Writing a patch image (the patch header, then the zlib-compressed XML
// text) to a file without ever destroying the file it replaces.

#include <cstdint>
#include <functional>

class CompressedMemoryStream;
class File;
class Path;
struct ContainerFileHeader;

// Writes the text with writeText into a compressed stream in memory (the
// header gets the stream's line count), then the header and the compressed
// bytes into a temporary file beside the target, renamed over it only when
// the text was compressed whole and every byte was written. False (the
// previous file as it was) otherwise.
bool WritePatchImage(const Path& target, ContainerFileHeader& header, const std::function<void(File&)>& writeText,
                     bool countLines);
// The same image in memory: header and compressed text in one stream,
// which the caller has opened for writing (and, after closing it, asks
// whether writing failed).
void WritePatchImage(CompressedMemoryStream& stream, const ContainerFileHeader& header,
                     const std::function<void(File&)>& writeText);
// Writes bytes to a new file at the target in the same safe way.
bool WriteFileSafely(const Path& target, const void* bytes, uint32_t size);
// The one message of a save that could not be completed; -1.
int32_t ReportSaveFailure(const Path& target);
// The same for a patch, bank or multi: "could not save patch!", then the
// file and that the previous one is kept; -1.
int32_t ReportPatchSaveFailure(const Path& target);
