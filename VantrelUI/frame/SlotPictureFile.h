#pragma once
// The picture file of a rack slot's wallpaper or icon: a TGA file on disk,
// or a plain-file member of a monolith container. Every byte is read
// through the window layer's TGA reader, and a member is read as a stream
// that ends where the member ends, so that a picture whose header claims
// more pixels than the member holds is refused rather than filled from the
// container's next member.

class Path;

namespace OV::UIA {
class Image;
}

// Replaces the picture's pixels with the file's; false, with the picture
// as it was, when the file or member cannot be found or is no TGA image
// the reader takes.
bool ReadSlotPicture(const Path& file, OV::UIA::Image& picture);
