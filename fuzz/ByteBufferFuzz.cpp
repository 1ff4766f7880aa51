// Runs arbitrary sequences of byte-buffer operations, their offsets, counts
// and widths taken from the input. No access may reach outside the buffer,
// and the size must stay what each operation says.

#include "converter/files/ByteBuffer.h"

#include <cstdlib>
#include <cstring>

namespace {

// Reads the input as a small program for one buffer: a first number sizes it, then each round
// takes an operation byte and its operands until the bytes run out. The buffer keeps its contents
// from one operation to the next, so later operations meet whatever sizes earlier ones left. Reads
// past the end give zeros, so an operation begun on the last byte still gets all its operands, and
// the loop ends because each round uses at least one byte.
class Input {
public:
    Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool More() const { return at_ < size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Mostly small values, sometimes anything.
    int32_t Number()
    {
        const uint8_t kind = Byte();
        // Kinds 0 to 199 give -20 to 179; at the end of the input the zero byte makes this -20,
        // not 0.
        if (kind < 200)
            return kind - 20;
        int32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = static_cast<int32_t>(static_cast<uint32_t>(value) << 8 | Byte());
        return value;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Negative values pass unchanged so that the buffer meets them; others wrap into 0 to limit, so
// 5000 with limit 4096 becomes 903.
int32_t Limited(int32_t value, int32_t limit) { return value < 0 ? value : value % (limit + 1); }

volatile int64_t sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Input input(data, size);
    ByteBuffer buffer, other;
    buffer.Allocate(Limited(input.Number(), 4096));
    while (input.More()) {
        const int32_t before = buffer.Size();
        switch (input.Byte() % 16) {
        case 0: buffer.Resize(Limited(input.Number(), 65536)); break;
        case 1: {
            // Declarators are initialised left to right, which fixes the order in which the
            // operands leave the input.
            const int32_t stride = input.Number(), offset = input.Number(), length = input.Number();
            if (buffer.GetText(stride, offset, length).size() > static_cast<std::size_t>(before))
                std::abort();
            break;
        }
        case 2: buffer.GetIntLE(input.Number(), input.Byte() % 6); break;
        case 3: buffer.PutInt32LE(input.Number(), input.Number()); break;
        case 4: buffer.PutInt16BE(input.Number(), static_cast<int16_t>(input.Number())); break;
        case 5: buffer.GetDoubleBE(input.Number()); break;
        case 6: {
            other.Allocate(Limited(input.Number(), 1024));
            const int32_t offset = input.Number(), count = input.Number();
            buffer.Replace(other, offset, count);
            break;
        }
        case 7: buffer.RemoveRange(input.Number(), input.Number()); break;
        case 8:
            // The buffer is its own target here; the 1 MiB bound stops repeated rounds from
            // growing it without end.
            if (buffer.Size() < (1 << 20))
                buffer.AppendPaddedTo(buffer, input.Byte() & 1);
            break;
        case 9: buffer.PadToMultiple(Limited(input.Number(), 4096)); break;
        case 10: buffer.SwapSampleByteOrder(input.Byte()); break;
        case 11: {
            const int32_t offset = input.Number();
            const int64_t position = input.Number();
            // Exponents run to 47, but the check below tests for 19 or less before it shifts, so
            // the shift is at most 25 and fits 64 bits. With exponent 0, positions below 65535 *
            // 64 = 4194240 must read back.
            const int exponent = input.Byte() % 48;
            buffer.PutClusterPosition(offset, position, exponent);
            const int64_t read = buffer.GetClusterPosition(offset);
            // Within the record's 16-bit cluster and block numbers a
            // position reads back as written.
            if (offset >= 0 && int64_t(offset) + 8 <= buffer.Size() && position >= 0 && exponent <= 19 &&
                position < (int64_t(65535) << (exponent + 6)) && read != position)
                std::abort();
            break;
        }
        case 12: buffer.PutAnsiTextFixed(u"text \u20AC", input.Number(), Limited(input.Number(), 64)); break;
        case 13: buffer.Put7BitText(u"abcdefgh", input.Number()); break;
        case 14: buffer.ReadText(input.Number(), input.Number(), input.Number(), input.Byte() & 1, input.Byte() & 1); break;
        default: sink = buffer.GetPacked20(input.Number()) + buffer.GetPackedShifted(input.Number()); break;
        }
        // An empty buffer must hold a null pointer and a non-empty one must not.
        if (buffer.Size() < 0 || (buffer.Size() == 0) != (buffer.Data() == nullptr))
            std::abort();
    }
    return 0;
}
