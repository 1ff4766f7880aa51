// Feeds arbitrary bytes to the TGA reader of the window layer. It must never
// read or write past its buffers, must refuse what it cannot decode leaving
// the image as it was, and what it accepts must have the size its header
// says, within the 8192 × 8192 cap; an accepted picture is then drawn
// whole, framed and bordered into a small image.

#include "gp/src/Streams/StreamReaders.h"
#include "uia/src/graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    OV::GP::MemoryBinaryReader reader;
    reader.OpenOnData(OV::GP::StreamModeRead, bytes.data(), bytes.size());
    OV::UIA::Image picture;
    if (!picture.Resize(1, 1, true))
        std::abort();
    picture.PixelAt(0, 0) = 0x01020304;
    if (!picture.ReadTGA(reader, true)) {
        if (picture.GetWidth() != 1 || picture.GetHeight() != 1 || picture.PixelAt(0, 0) != 0x01020304)
            std::abort();
        return 0;
    }
    if (size < 18)
        std::abort();
    int64_t width = data[12] | data[13] << 8;
    int64_t height = data[14] | data[15] << 8;
    if (picture.GetWidth() != width || picture.GetHeight() != height || width * height > OV::UIA::MaxTgaPixels)
        std::abort();
    OV::UIA::Image target;
    if (!target.Resize(24, 24, true))
        std::abort();
    target.FillRect(0, 0, 24, 24, 0xFF808080);
    target.DrawImage(-3, -3, 30, 30, picture, 0, 0);
    picture.SetFrameCount(1 + data[0] % 4);
    picture.SetHorizontalFrames(data[1] & 1);
    target.DrawFrame(2, 2, picture, data[2] % 5);
    picture.SetTopBottomBorders(true);
    picture.SetLeftRightBorders(true);
    picture.SetTopBorder(data[3] % 4);
    picture.SetBottomBorder(data[4] % 4);
    picture.SetLeftBorder(data[5] % 4);
    picture.SetRightBorder(data[6] % 4);
    target.DrawBorderedPicture({1, 1, 23, 20}, picture, data[7] % 5);
    return 0;
}
