#pragma once
// A group image as the 49116 bytes of the group block: the group's fields
// and records at fixed section offsets, each effect slot in 1048 bytes,
// each internal modulator in 1000 and each external one in 752, every field
// little-endian and one after the other inside its section. Reading checks
// every record as the patch reader checks what it reads: a text must end
// inside its field, counts and indexes stay inside their lists, and types,
// modes and sources name what exists.

#include "engine/editing/ClipBytes.h"

#include <cstddef>

struct GroupClipImage;

constexpr size_t GroupClipImageSize = 49116;

// Writes the image at the writer's position and moves it past the image.
void WriteGroupClipImage(ClipWriter& writer, const GroupClipImage& image);
// Reads an image at the reader's position and moves it past the image;
// false when the block ends inside it or a field is out of range.
bool ReadGroupClipImage(ClipReader& reader, GroupClipImage& image);
