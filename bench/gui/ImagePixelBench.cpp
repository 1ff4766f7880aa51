// The image's pixel loops on a 1024 x 768 back buffer against pixman's, in
// the same run: an opaque fill, a plain copy, a fill at alpha 128 and a copy
// blended by the source's alpha. pixman works on premultiplied pixels and
// blends by its own formula, so the words differ; the work per pixel is the
// same: one read and one write of the target, one read of the source.
#include "gp/src/Common/SystemInfo.h"
#include "uia/src/graphics/Image.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

namespace {

constexpr int Width = 1024;
constexpr int Height = 768;
constexpr uint32_t Features = OV::GP::FeatureMmx | OV::GP::FeatureSse | OV::GP::FeatureSse2;

// Source pixels of a picture with alpha: runs of opaque, clear and
// translucent pixels, as controls' pictures have them.
uint32_t PicturePixel(std::mt19937& random)
{
    uint32_t colour = random() & 0xFFFFFF;
    switch (random() % 3) {
    case 0:
        return colour | 0xFF000000;
    case 1:
        return 0;
    default:
        return colour | (random() % 254 + 1) << 24;
    }
}

struct Buffers {
    Buffers()
    {
        std::mt19937 random(1024);
        target.Resize(Width, Height, true);
        source.Resize(Width, Height, true);
        target.SelectRoutines(Features);
        for (int i = 0; i < Width * Height; ++i) {
            target.GetPixels()[i] = random() | 0xFF000000;
            source.GetPixels()[i] = PicturePixel(random);
        }
        peerTarget.assign(target.GetPixels(), target.GetPixels() + Width * Height);
        peerSource.resize(Width * Height);
        // pixman's sources are premultiplied.
        for (int i = 0; i < Width * Height; ++i) {
            uint32_t s = source.GetPixels()[i], a = s >> 24;
            uint32_t r = ((s >> 16) & 0xFF) * a / 255, g = ((s >> 8) & 0xFF) * a / 255, b = (s & 0xFF) * a / 255;
            peerSource[i] = a << 24 | r << 16 | g << 8 | b;
        }
        peerTargetImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, peerTarget.data(), Width * 4);
        peerSourceImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, Width, Height, peerSource.data(), Width * 4);
    }
    ~Buffers()
    {
        pixman_image_unref(peerTargetImage);
        pixman_image_unref(peerSourceImage);
    }

    OV::UIA::Image target, source;
    std::vector<uint32_t> peerTarget, peerSource;
    pixman_image_t* peerTargetImage;
    pixman_image_t* peerSourceImage;
};

Buffers& TheBuffers()
{
    static Buffers buffers;
    return buffers;
}

void Count(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * Width * Height); }

void OpaqueFill(benchmark::State& state)
{
    Buffers& b = TheBuffers();
    for (auto _ : state) {
        b.target.FillRect(0, 0, Width, Height, 0xFF336699);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void OpaqueFillPixman(benchmark::State& state)
{
    Buffers& b = TheBuffers();
    for (auto _ : state) {
        pixman_fill(b.peerTarget.data(), Width, 32, 0, 0, Width, Height, 0xFF336699);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void PlainCopy(benchmark::State& state)
{
    Buffers& b = TheBuffers();
    b.source.SetHasAlpha(false);
    for (auto _ : state) {
        b.target.DrawImage(0, 0, Width, Height, b.source, 0, 0);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void PlainCopyPixman(benchmark::State& state)
{
    Buffers& b = TheBuffers();
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, b.peerSourceImage, nullptr, b.peerTargetImage, 0, 0, 0, 0, 0, 0,
                                 Width, Height);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void HalfAlphaFill(benchmark::State& state)
{
    Buffers& b = TheBuffers();
    for (auto _ : state) {
        b.target.FillRect(0, 0, Width, Height, 0x80336699);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void HalfAlphaFillPixman(benchmark::State& state)
{
    Buffers& b = TheBuffers();
    // 0x80336699 premultiplied, in 16-bit components.
    pixman_color_t colour{0x1A1A, 0x3333, 0x4D4D, 0x8080};
    pixman_rectangle16_t all{0, 0, Width, Height};
    for (auto _ : state) {
        pixman_image_fill_rectangles(PIXMAN_OP_OVER, b.peerTargetImage, &colour, 1, &all);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void AlphaBlit(benchmark::State& state)
{
    Buffers& b = TheBuffers();
    b.source.SetHasAlpha(true);
    for (auto _ : state) {
        b.target.DrawImage(0, 0, Width, Height, b.source, 0, 0);
        benchmark::ClobberMemory();
    }
    Count(state);
}

void AlphaBlitPixman(benchmark::State& state)
{
    Buffers& b = TheBuffers();
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, b.peerSourceImage, nullptr, b.peerTargetImage, 0, 0, 0, 0, 0, 0,
                                 Width, Height);
        benchmark::ClobberMemory();
    }
    Count(state);
}

} // namespace

BENCHMARK(OpaqueFill);
BENCHMARK(OpaqueFillPixman);
BENCHMARK(PlainCopy);
BENCHMARK(PlainCopyPixman);
BENCHMARK(HalfAlphaFill);
BENCHMARK(HalfAlphaFillPixman);
BENCHMARK(AlphaBlit);
BENCHMARK(AlphaBlitPixman);
