#pragma once
// Raw 512-byte sectors of sampler media: CD drives given by number and disk
// images (a file or a block device, optionally inside a "{...}" prefix).
// Media are opened for reading only and read at 64-bit positions; nothing
// here writes to a medium.

#include "converter/files/ByteBuffer.h"
#include "converter/text/TextUtil.h"

#include <cstdint>
#include <string>
#include <string_view>

// count sectors from startSector into the buffer, whose first byte is the
// first requested sector's. A device that starts with a digit is a CD drive
// (its number before any "\" selects /dev/sr<number mod 8>); any other is an
// image. Answers 2, or 1 when the medium cannot be read; an unreadable drive
// leaves count zeroed sectors. A request for no sectors leaves the buffer
// empty; one that starts at a negative sector, or so far that its bytes have
// no 64-bit position, answers 1 with an empty buffer.
int ReadDiskSectors(std::u16string_view device, int64_t startSector, int32_t count, ByteBuffer& buffer);
// The same sectors read into target from targetOffset on, so that large
// reads need no buffer of their own. What the medium does not hold leaves
// the target's bytes as they are; a request that does not fit in the target
// answers 1 and writes nothing.
int ReadDiskSectorsInto(std::u16string_view device, int64_t startSector, int32_t count, ByteBuffer& target,
                        int32_t targetOffset);
inline int ReadDiskSectorsAt(ByteBuffer& buffer, int64_t startSector, int32_t count, std::u16string_view device)
{
    return ReadDiskSectors(device, startSector, count, buffer);
}
// The drive read itself, on the operating-system path of a CD device: whole
// 2048-byte CD sectors covering the request, then the requested part.
int ReadCdSectors(const std::string& osDevice, int64_t startSector, int32_t count, ByteBuffer& buffer);

// Appends one text per CD drive the sector reader can reach (/dev/sr0 to
// /dev/sr7, as /sys/block lists them), ending with the drive's number, and
// logs each drive found.
void ListCdDrives(TextList& list);
// The same from a given folder of block devices.
void ListCdDrivesIn(const std::string& blockFolder, TextList& list);

// A ".gkh" image holds the disk behind 58 bytes of its own: its blocks,
// directories and allocation table all lie that much further on. The
// medium detection looks past them as the Ensoniq readers do.
constexpr int32_t EnsoniqGkhPrefix = 58;
bool IsEnsoniqGkhImage(std::u16string_view device);

// The medium code of a drive or image from signatures in its first
// sectors, as decimal text: the read's result when it failed or read
// nothing, 0 for an unknown medium.
std::u16string GetDeviceType(std::u16string_view device);

// The medium code of a drive or image request path (0 for any other path):
// bits 6 to 11 of a drive number, or the detected medium of an image.
int MediumCodeOfPath(std::u16string_view path);
