#pragma once
// The file-system helpers every reader and writer of the converter goes
// through. Paths are converter paths (OsPath.h maps them for each system
// call); every call is synchronous on the caller's thread. Failures come
// back as empty or zero results; only the whole-file and range reads and the
// free-space check write to the session log.

#include "converter/files/ByteBuffer.h"

#include "platform/os/NativeFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// The folder, with its trailing separator, of the program that loaded the
// library; VANTREL_HOST_FOLDER (a file-system path) stands in for it when
// set, so that tests and the host program can choose it.
std::u16string GetModuleFolder();
// The system's temporary folder, with its trailing separator.
std::u16string GetTempFolder();

namespace FileUtil {

// Attribute bits of a file-system entry.
enum : uint32_t {
    AttributeReadOnly = 0x01,
    AttributeFolder = 0x10,
    AttributeNormal = 0x80,
};

struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// A new empty file in the temporary folder named from the prefix "xvt";
// empty when none can be made.
std::u16string MakeTempFileName();
bool FileExists(std::u16string_view path);
// 0 when nothing exists at the path.
uint32_t GetAttributes(std::u16string_view path);
void DeleteFile(std::u16string_view path);
// Replaces the target by a copy of the source; a failed copy leaves the
// target as it was. Failures are not reported.
void CopyFile(std::u16string_view target, std::u16string_view source);
// Creates the folder, and with createParents every missing folder above it
// from the top; errors are ignored.
void CreateFolderTree(std::u16string_view path, bool createParents);
void CreateFolder(std::u16string_view path);

// 0 when the file cannot be opened for reading.
int64_t GetFileSize64(std::u16string_view path);
// Null when nothing exists at the path; a file that is not open when it
// cannot be opened. Files and block devices open for reading only.
std::unique_ptr<os::NativeFile> OpenForRead(std::u16string_view path);
// Null when the path does not exist or cannot be opened.
Stream OpenStream(std::u16string_view path);
// The whole file. True with an empty buffer when the path does not exist;
// false, with the log line "<path> could not be read!", when it exists but
// cannot be read or holds more than 2^31 - 1 bytes.
bool ReadFileToBuffer(ByteBuffer& buffer, std::u16string_view path);
// The bytes from position on: length -1 (any negative length) to the end,
// a longer length cut at the end. As ReadFileToBuffer otherwise.
bool ReadFileRange(std::u16string_view path, ByteBuffer& buffer, int64_t position, int64_t length);
// The same bytes read into target from targetOffset on, where they must all
// fit (else false, nothing written): large reads land in their place
// without a buffer of their own. The target's bytes past what the file
// holds stay as they are; a failed read leaves its range zero.
bool ReadFileRangeInto(std::u16string_view path, ByteBuffer& target, int32_t targetOffset, int64_t position,
                       int64_t length);
// For a file smaller than 32,000,000 bytes its bytes up to the first zero
// byte as Windows-1252 text; empty otherwise. A file that begins with a
// first-generation container magic gives its inflated text instead, empty
// (and logged) when that does not inflate whole.
std::u16string ReadTextFile(std::u16string_view path);

// Positioned reads of an open file; each answers false when not all bytes
// could be read (the bytes not read are zeros, an integer is 0).
bool ReadBufferAt(os::NativeFile& file, int64_t position, ByteBuffer& buffer);
bool ReadInt32LEAt(os::NativeFile& file, int64_t position, int32_t& result);
bool ReadInt16LEAt(os::NativeFile& file, int64_t position, int16_t& result);
bool ReadInt32BEAt(os::NativeFile& file, int64_t position, int32_t& result);
// length bytes from position, decoded as ByteBuffer::GetText decodes them.
std::u16string ReadTextAt(int64_t position, os::NativeFile& file, int32_t length);
// The same on a C stream.
bool ReadByteAt(int64_t position, std::FILE* stream, uint8_t& result);
bool ReadInt32At(int64_t position, std::FILE* stream, int32_t& result);
bool ReadBigEndian32At(int64_t position, std::FILE* stream, int32_t& result);
std::u16string ReadTextAtStream(std::FILE* stream, int64_t position, int32_t length);

// True when the volume of the path's folder has at least bytesNeeded free
// for this process; otherwise logs "Out of space writing '<path>', <n> bytes
// required, <n> bytes free" and answers false.
bool CheckFreeSpace(std::u16string_view path, int64_t bytesNeeded);
// Appends all bytes of the buffer to the file (created when missing):
// 2 done, 1 the file could not be opened or not every byte was written,
// 4 not enough free space (nothing is touched).
int AppendBufferToFile(std::u16string_view path, const ByteBuffer& buffer);
// Appends bytes to a text file, creating it; failures lose the bytes.
void AppendBytesToTextFile(std::u16string_view path, std::string_view bytes);
// The 4 little-endian bytes of value at the 1-based position of a stream
// open for writing.
bool WriteInt32LEAt(int32_t value, std::FILE* stream, int64_t position);

} // namespace FileUtil
