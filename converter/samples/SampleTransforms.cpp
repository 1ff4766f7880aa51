/*
 * Reworks 16-bit and wider sample data held in memory. ConvertSampleData joins two channel
 * buffers, choosing a specialised interleaving loop by width and swap flags. UnrollBackwardLoop
 * and PrepareRolandSampleLoop turn forward/backward loops into plain forward ones by writing the
 * backward pass out as data; the latter also patches the record in the image so that its addresses
 * fit the rendered words. The Roland filters run one shared routine per channel, with a stride
 * that steps over the other channel.
 */
#include "converter/samples/SampleTransforms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

constexpr std::array<int32_t, 19> RolandTaps = {1, -2, 5, -11, 25, -65, 176, -460, 9981, 32767,
                                                 9981, -460, 176, -65, 25, -11, 5, -2, 1};
// The sum of the 19 taps (2 * 9650 + 32767), so a steady signal keeps its level.
constexpr int32_t RolandDivisor = 52067;
// Half the divisor, rounded down; added before the division to round to the nearest value.
constexpr int32_t RolandRounding = 26033;

// One channel of count samples, stride values apart.
void FilterChannel(int16_t* samples, int32_t count, int stride)
{
    if (count <= 0)
        return;
    // The negative case reads samples[0], which is only right before the first output is written.
    // It is used only while the window is first filled; later calls ask for positions ahead of the
    // current one.
    const auto at = [&](int64_t k) -> int32_t {
        if (k < 0)
            return samples[0];
        return k < count ? samples[k * stride] : 0;
    };
    // The input is overwritten as the filter goes: keep the 9 samples
    // before the current one.
    std::array<int32_t, 19> window{};
    for (int i = 0; i < 19; ++i)
        window[i] = at(i - 9);
    for (int32_t k = 0; k < count; ++k) {
        int64_t sum = 0;
        for (int i = 0; i < 19; ++i) {
            const int64_t product = static_cast<int64_t>(window[i]) * RolandTaps[i];
            // Each product is rounded on its own, not the sum. Integer division cuts towards zero,
            // so the rounding term takes the product's sign: 26034 gives 1 and -26034 gives -1,
            // while 26033 gives 0.
            sum += (product + (product >= 0 ? RolandRounding : -RolandRounding)) / RolandDivisor;
        }
        std::rotate(window.begin(), window.begin() + 1, window.end());
        // The window now centres on sample k + 1, whose ninth follower is k + 10. That sample has
        // not been overwritten yet.
        window[18] = at(static_cast<int64_t>(k) + 10);
        // The negative taps can push a loud passage past the 16-bit range, so the sum is clamped
        // rather than left to wrap.
        samples[static_cast<int64_t>(k) * stride] = static_cast<int16_t>(std::clamp<int64_t>(sum, -32768, 32767));
    }
}

// A record's addresses are unsigned 24-bit word counts: a set top bit is a
// position far past the data, never one before it.
int32_t Field24(const ByteBuffer& image, int64_t offset)
{
    // A field not wholly inside the image reads as 0. The 64-bit offset keeps the addition from
    // overflowing for a large record offset.
    if (offset < 0 || offset + 3 > image.Size())
        return 0;
    return image.GetIntLE(static_cast<int32_t>(offset), 3) & 0xFFFFFF;
}

// Writes the low 24 bits, lowest byte first; a field that does not fit wholly inside the image is
// left unwritten.
void PutField24(ByteBuffer& image, int64_t offset, int32_t value)
{
    if (offset < 0 || offset + 3 > image.Size())
        return;
    for (int i = 0; i < 3; ++i)
        image.Data()[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// Words outside the image read as silence, so loop addresses past the data lengthen the result
// with zeros instead of failing.
int16_t Word(const ByteBuffer& image, int64_t dataPosition, int64_t index)
{
    const int64_t at = dataPosition + 2 * index;
    return at >= 0 && at + 2 <= image.Size() ? image.GetInt16LE(static_cast<int32_t>(at)) : 0;
}

// Both ends are included and the direction follows their order: from 5 to 3 appends words 5, 4 and
// 3, and equal ends append one word.
void AppendWords(std::vector<int16_t>& words, const ByteBuffer& image, int64_t dataPosition, int64_t from,
                 int64_t to)
{
    const int64_t step = from <= to ? 1 : -1;
    for (int64_t i = from; i != to + step; i += step)
        words.push_back(Word(image, dataPosition, i));
}

// Joins the two channels into frames of out; each channel's bytes are
// reversed where its flag says.
template <int Width, bool SwapFirst, bool SwapSecond>
void InterleaveChannels(uint8_t* __restrict out, const uint8_t* __restrict first, const uint8_t* __restrict second,
                        int64_t frames)
{
    // Whole 16- and 32-bit samples: the compiler turns these loops into
    // vector shuffles.
    if constexpr (Width == 2 || Width == 4) {
        using Sample = std::conditional_t<Width == 2, uint16_t, uint32_t>;
        const auto swap = [](Sample value) {
            if constexpr (Width == 2)
                return static_cast<Sample>(__builtin_bswap16(value));
            else
                return static_cast<Sample>(__builtin_bswap32(value));
        };
        for (int64_t k = 0; k < frames; ++k) {
            Sample left, right;
            // Copying through memcpy lets the channel buffers start at any address, aligned for
            // the sample type or not.
            std::memcpy(&left, first + Width * k, Width);
            std::memcpy(&right, second + Width * k, Width);
            if constexpr (SwapFirst)
                left = swap(left);
            if constexpr (SwapSecond)
                right = swap(right);
            std::memcpy(out + 2 * Width * k, &left, Width);
            std::memcpy(out + 2 * Width * k + Width, &right, Width);
        }
        return;
    }
    for (int64_t k = 0; k < frames; ++k) {
        uint8_t* frame = out + 2 * Width * k;
        const uint8_t* left = first + Width * k;
        const uint8_t* right = second + Width * k;
        for (int b = 0; b < Width; ++b) {
            frame[b] = left[SwapFirst ? Width - 1 - b : b];
            frame[Width + b] = right[SwapSecond ? Width - 1 - b : b];
        }
    }
}

// Turns the run-time flags into template arguments, so that the loops carry no flag test per
// sample. The mask drops the other flag bits before the switch.
template <int Width>
void InterleaveChannels(uint8_t* out, const uint8_t* first, const uint8_t* second, int64_t frames, int32_t flags)
{
    switch (flags & (SwapFirst | SwapSecond)) {
    case 0: InterleaveChannels<Width, false, false>(out, first, second, frames); break;
    case SwapFirst: InterleaveChannels<Width, true, false>(out, first, second, frames); break;
    case SwapSecond: InterleaveChannels<Width, false, true>(out, first, second, frames); break;
    default: InterleaveChannels<Width, true, true>(out, first, second, frames); break;
    }
}

} // namespace

void ConvertSampleData(int bitsPerSample, ByteBuffer& first, ByteBuffer& second, int32_t flags)
{
    const int width = bitsPerSample / 8;
    const int32_t original = first.Size();
    // Fewer than 8 bits gives width 0, which would divide by zero below; a shorter second buffer
    // would be read past its end. Both leave the buffers as they are.
    if (width <= 0 || second.Size() < original)
        return;
    if (flags & PlanarJoin) {
        // The first channel is set aside because its buffer is about to be allocated anew at twice
        // the size.
        ByteBuffer firstPart;
        firstPart.Allocate(original);
        std::memcpy(firstPart.Data(), first.Data(), static_cast<std::size_t>(original));
        if (flags & SwapFirst)
            firstPart.SwapSampleByteOrder(bitsPerSample);
        // The planar join swaps the caller's second buffer in place; the interleaving path only
        // reads it.
        if (flags & SwapSecond)
            second.SwapSampleByteOrder(bitsPerSample);
        first.Allocate(original * 2);
        std::memcpy(first.Data(), firstPart.Data(), static_cast<std::size_t>(original));
        std::memcpy(first.Data() + original, second.Data(), static_cast<std::size_t>(original));
        return;
    }
    if (original == 0)
        return;
    ByteBuffer joined;
    joined.AllocateFilled(original * 2, [&](uint8_t* out) {
        const uint8_t* left = first.Data();
        const uint8_t* right = second.Data();
        const int32_t frames = original / width;
        switch (width) {
        case 2: InterleaveChannels<2>(out, left, right, frames, flags); break;
        case 3: InterleaveChannels<3>(out, left, right, frames, flags); break;
        case 4: InterleaveChannels<4>(out, left, right, frames, flags); break;
        default: InterleaveChannels<1>(out, left, right, frames, flags); break;
        }
        // Past the joined frames: what the first channel held there (a
        // partial sample without a partner), then zeros.
        const int32_t joinedBytes = 2 * width * frames;
        // Seven bytes of 16-bit data make 3 frames, 12 joined bytes and 2 zeros.
        std::memset(out + joinedBytes, 0, static_cast<std::size_t>(2 * original - joinedBytes));
        // Holds only when not even one frame fits: a single byte at width 2 gives no joined bytes,
        // so that byte is kept and one zero follows.
        if (joinedBytes < original)
            std::memcpy(out + joinedBytes, left + joinedBytes, static_cast<std::size_t>(original - joinedBytes));
    });
    first = std::move(joined);
}

// loopEnd is inclusive, and frames after it are dropped. With a loop of 2..5, frames 0 to 5 stay,
// frames 4, 3, 2, 1 are appended and loopEnd becomes 9. The backward pass stops one frame before
// loopStart, so the jump back to frame 2 goes on smoothly without playing it twice.
void UnrollBackwardLoop(int32_t loopStart, ByteBuffer& data, int32_t& loopEnd, int channels)
{
    if (channels < 1 || loopEnd < loopStart || loopStart < 0)
        return;
    const int64_t frameBytes = 2 * static_cast<int64_t>(channels);
    const int64_t kept = frameBytes * (static_cast<int64_t>(loopEnd) + 1);
    const int64_t added = frameBytes * (static_cast<int64_t>(loopEnd) - loopStart + 1);
    // A loop reaching past the data, or a result too large for a 32-bit size, changes nothing.
    if (kept > data.Size() || kept + added > INT32_MAX)
        return;
    data.Resize(static_cast<int32_t>(kept + added));
    uint8_t* bytes = data.Data();
    int64_t out = kept;
    for (int64_t frame = static_cast<int64_t>(loopEnd) - 1; frame >= static_cast<int64_t>(loopStart) - 1; --frame) {
        // The last frame copied is loopStart - 1, which is -1 for a loop from frame 0; the maximum
        // turns it into frame 0.
        std::memcpy(bytes + out, bytes + frameBytes * std::max<int64_t>(frame, 0), static_cast<std::size_t>(frameBytes));
        out += frameBytes;
    }
    loopEnd += loopEnd - loopStart + 1;
}

RolandSampleLoop PrepareRolandSampleLoop(ByteBuffer& result, ByteBuffer& image, int32_t recordOffset,
                                         int32_t dataPosition, bool keepMode)
{
    // Only the rendered forward/backward loop replaces these 12 bytes; the other modes leave the
    // result at this size.
    result.Allocate(12);
    const int64_t record = recordOffset;
    const int mode = record + 36 < image.Size() && record >= 0 ? image.Data()[record + 36] : 0;
    RolandSampleLoop loop;
    loop.start = Field24(image, record + 17);
    // Modes 1 and 3 take the end of the data from a field of its own; the others end the data at
    // the loop end. The end is an inclusive word index, so 99 gives 200 bytes.
    const int32_t end = Field24(image, record + (mode == 1 || mode == 3 ? 33 : 25));
    loop.byteLength = 2 * end + 2;
    const int32_t ls = Field24(image, record + 21);
    const int32_t le = Field24(image, record + 25);
    loop.loopEnd = le;
    if (mode == 5 || mode == 6) {
        // The reversal stays inside the image even when the record claims more data than there is.
        const int64_t length = std::min<int64_t>(loop.byteLength, image.Size() - static_cast<int64_t>(dataPosition));
        // Swaps whole 16-bit words from both ends towards the middle, keeping the byte order
        // inside each: for 8 bytes, offsets 0 and 6, then 2 and 4.
        for (int64_t j = 0; j < (length - 1) / 2 && length - 2 - j > j; j += 2) {
            uint8_t* a = image.Data() + dataPosition + j;
            uint8_t* b = image.Data() + dataPosition + length - 2 - j;
            std::swap(a[0], b[0]);
            std::swap(a[1], b[1]);
        }
        // Here the data ends at le, so after the reversal word ls lies at le - ls.
        loop.loopValue = mode == 6 ? ls : le - ls;
        return loop;
    }
    if (mode == 4 && !keepMode) {
        std::vector<int16_t> words;
        // Everything from word 0 to le is kept in place, so start and ls stay valid and only the
        // end field is rewritten. With ls 10 and le 20, words 0 to 20 are followed by 19 down to
        // 10.
        if (loop.start <= ls) {
            AppendWords(words, image, dataPosition, 0, le);
            AppendWords(words, image, dataPosition, le - 1, ls);
            loop.loopEnd = 2 * le - ls - 3;
            loop.loopValue = loop.loopEnd - ls;
            PutField24(image, record + 25, loop.loopEnd);
        } else {
            // The sample starts inside its loop, so the part from start to le plays once, and the
            // loop is then one backward and one forward pass. With start 15, ls 10 and le 20,
            // front is 6 and 27 words come out; the loop covers places 6 to 26, 21 words.
            const int32_t length = le - ls + 1;
            const int32_t front = le - loop.start + 1;
            AppendWords(words, image, dataPosition, loop.start, le);
            AppendWords(words, image, dataPosition, le - 1, ls);
            AppendWords(words, image, dataPosition, ls, le);
            loop.start = 0;
            loop.loopEnd = front + 2 * length - 2;
            loop.loopValue = 2 * length - 1;
            // The rendered data begins at the old start, so all three addresses in the record are
            // rewritten relative to it.
            PutField24(image, record + 17, 0);
            PutField24(image, record + 21, front);
            PutField24(image, record + 25, loop.loopEnd);
        }
        result.Allocate(static_cast<int32_t>(words.size() * 2));
        for (std::size_t i = 0; i < words.size(); ++i)
            result.PutInt16LE(static_cast<int32_t>(2 * i), words[i]);
        loop.byteLength = result.Size();
        return loop;
    }
    // Reached by the remaining modes, and by mode 4 when keepMode is set: the data stays untouched
    // and the end moves back one word, so ls 10 and le 20 give 19 and 9.
    loop.loopEnd = le - 1;
    loop.loopValue = le - 1 - ls;
    return loop;
}

int FilterRolandSamplesMono(int16_t* samples, int32_t count)
{
    FilterChannel(samples, count, 1);
    return 1;
}

int FilterRolandSamplesStereo(int16_t* samples, int32_t count)
{
    // count covers both channels, so each has count / 2 samples; with an odd count the last value
    // is left unfiltered.
    FilterChannel(samples, count / 2, 2);
    FilterChannel(samples + 1, count / 2, 2);
    return 1;
}
