/*
 * Works out which kind of medium a device or path holds and gives it as a number. A path that
 * starts with a digit carries the code inside that number, so nothing is read. For a path that
 * starts with a brace, the first three sectors are read and compared with known marks in a fixed
 * order, where the first match decides. GetDeviceType hands the code over as text, and
 * MediumCodeOfPath turns it back into a number.
 */
#include "converter/files/DiskSectors.h"

#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"

#include <cmath>

namespace {

// The offset counts bytes from the start of the three sectors read, so 512 is the start of the
// second and 1024 of the third.
struct Signature {
    std::u16string_view text;
    int32_t offset;
};

bool TextAt(const ByteBuffer& sectors, Signature signature)
{
    return sectors.GetText(1, signature.offset, static_cast<int32_t>(signature.text.size())) == signature.text;
}

bool AnyTextAt(const ByteBuffer& sectors, std::initializer_list<Signature> signatures)
{
    for (Signature signature : signatures)
        if (TextAt(sectors, signature))
            return true;
    return false;
}

bool BytesAt(const ByteBuffer& sectors, int32_t offset, std::initializer_list<uint8_t> bytes)
{
    int32_t at = offset;
    // The size is checked before each byte, so an image too short for the mark simply does not
    // match.
    for (uint8_t byte : bytes)
        if (at >= sectors.Size() || sectors.Data()[at++] != byte)
            return false;
    return true;
}

// The medium code of the first three sectors of a device; the two tests
// that need further sectors read them from the device.
int DetectMedium(std::u16string_view device, ByteBuffer& sectors)
{
    if (AnyTextAt(sectors, {{u"EMU3", 0}, {u"EMX2", 0}}))
        return 11;
    if (BytesAt(sectors, 128, {0x3B, 0x34, 0x40, 0x41, 0x45, 0x4E, 0x4A}) || TextAt(sectors, {u"h-u2", 19}))
        return 10;
    // A ".gkh" image carries its disk's marks behind a prefix of its own.
    const int32_t ensoniq = IsEnsoniqGkhImage(device) ? EnsoniqGkhPrefix : 0;
    if (BytesAt(sectors, 550 + ensoniq, {'I', 'D'}) && BytesAt(sectors, 1052 + ensoniq, {'O', 'S'}))
        return 12;
    if (AnyTextAt(sectors, {{u"S770", 4}, {u"DJ-70", 4}}))
        return 14;
    if (AnyTextAt(sectors, {{u"BD", 1024}, {u"PM", 512}, {u"ER", 0}}))
        return 15;
    if (TextAt(sectors, {u"YAMAHA_dev3", 0}) && TextAt(sectors, {u"YAMAHA_dev3", 512}))
        return 16;
    if (TextAt(sectors, {u"Peavey  DPM-SP", 0}))
        return 25;
    if (AnyTextAt(sectors, {{u"ROLAND S-50", 2}, {u"ROLAND S-550", 2}}))
        return 26;
    // This test and the one for sector 32 read over the buffer, so both must return at once: later
    // tests would compare the wrong sectors.
    if (sectors.GetUInt16LE(0) == 128) {
        ReadDiskSectors(device, 128, 1, sectors);
        return BytesAt(sectors, 0, {'c'}) ? 9 : 0;
    }
    if (TextAt(sectors, {u"ASTE", 32}) || sectors.GetInt32LE(0) == 8416791)
        return 24;
    if ((BytesAt(sectors, 0, {235}) && TextAt(sectors, {u"MPC2000", 3})) || TextAt(sectors, {u"MPC2KXL", 43}) ||
        (BytesAt(sectors, 0, {233}) && TextAt(sectors, {u"MPC-60", 3})))
        return 8;
    if (AnyTextAt(sectors, {{u"KCDM", 3}, {u"KMSI", 3}, {u"IINSIGNIA", 2}, {u"**Y>BIHC", 3}, {u")bV11IHC", 3},
                            {u"(H+xCIHC", 3}}))
        return 13;
    if (BytesAt(sectors, 0, {0xFA, 0x33, 0xC0, 0x8E})) {
        ReadDiskSectors(device, 32, 3, sectors);
        return TextAt(sectors, {u"FWB, LLC", 3}) ? 13 : 0;
    }
    return 0;
}

} // namespace

bool IsEnsoniqGkhImage(std::u16string_view device)
{
    return PathUtil::GetExtensionLower(TextUtil::BraceContent(device)) == u".gkh";
}

std::u16string GetDeviceType(std::u16string_view device)
{
    ByteBuffer sectors;
    const int read = ReadDiskSectors(device, 0, 3, sectors);
    WriteLogLine(u"Return value in GetDeviceType: " + TextUtil::IntToString(read));
    WriteLogLine(u"DeviceCode: " + std::u16string(device));
    // A read that fails gives its status "1" as the answer, which cannot be mistaken for a medium:
    // DetectMedium returns 0 or codes from 8 up.
    if (read != 2 || sectors.IsEmpty())
        return TextUtil::IntToString(read);
    return TextUtil::IntToString(DetectMedium(device, sectors));
}

int MediumCodeOfPath(std::u16string_view path)
{
    if (StartsWithDigit(path)) {
        const std::u16string separator = PathUtil::DetectSeparator(path);
        // Any digits beyond a 32-bit number leave the medium bits as they are.
        const double number = TextUtil::ToFloat(path.substr(0, path.find(separator)));
        // Bits 6 to 11 hold the code: 706 is 11 * 64 + 2, so it gives 11. The remainder keeps the
        // cast in range.
        return (static_cast<int64_t>(std::fmod(number, 4294967296.0)) >> 6) & 63;
    }
    if (path.starts_with(u'{'))
        return static_cast<int>(TextUtil::ToFloat(GetDeviceType(path)));
    return 0;
}
