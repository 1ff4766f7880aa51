/*
 * Translates Akai name codes and tune values, and pairs the left and right halves of stereo
 * samples inside Akai volumes, SoundFonts and Kurzweil images. FindStereoPartner turns the
 * sample's name into a NameRule, hands it to the search for the container's kind, and settles the
 * result in one place. Each search walks that container's own records and takes the first
 * candidate whose name and header both fit. The list of used names is shared between calls: a
 * partner found for one sample is added to it, so that the partner is turned away when its own
 * call comes.
 */
#include "converter/samples/AkaiNames.h"

#include <array>
#include <cmath>

namespace {

// Code 10 is the space and has no case of its own: it falls to the default together with the codes
// above 40. Letters run from 11 (A) to 36 (Z).
char16_t DecodeAkai(uint8_t code)
{
    if (code <= 9)
        return static_cast<char16_t>(u'0' + code);
    if (code >= 11 && code <= 36)
        return static_cast<char16_t>(u'A' + code - 11);
    switch (code) {
    case 37: return u'#';
    case 38: return u'+';
    case 39: return u'-';
    case 40: return u'.';
    default: return u' ';
    }
}

// Only the low seven bits count, so a character above 127 takes the code of the ASCII character it
// folds onto. Lower-case letters are not raised: 'a' ends as 0, the code of the digit.
uint8_t EncodeAkai(char16_t character)
{
    const int c = character & 0x7F;
    if (c >= 'A' && c <= 'Z')
        return static_cast<uint8_t>(c - 'A' + 11);
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    switch (c) {
    case ' ': return 10;
    case '#': return 37;
    case '+': return 38;
    case '-': return 39;
    case '.': return 40;
    default: return 0;
    }
}

// Reads 0 outside the buffer, so the searches can probe header fields of a damaged container
// without checking each offset.
uint8_t Byte(const ByteBuffer& buffer, int64_t offset)
{
    return offset >= 0 && offset < buffer.Size() ? buffer.Data()[offset] : 0;
}

// The range is tested on the 64-bit offset before narrowing, so a large sum cannot wrap round to a
// position that looks valid.
int32_t BigEndian32(const ByteBuffer& buffer, int64_t offset)
{
    return offset >= 0 && offset <= INT32_MAX ? static_cast<int32_t>(buffer.GetUInt32BE(static_cast<int32_t>(offset)))
                                              : 0;
}

int32_t LittleEndian32(const ByteBuffer& buffer, int64_t offset)
{
    return offset >= 0 && offset <= INT32_MAX ? buffer.GetInt32LE(static_cast<int32_t>(offset)) : 0;
}

// The value comes back unsigned, 0 to 65535; a caller that needs the sign casts it to int16_t, as
// AkaiTuneToCents does.
int32_t LittleEndian16(const ByteBuffer& buffer, int64_t offset)
{
    return offset >= 0 && offset <= INT32_MAX ? buffer.GetUInt16LE(static_cast<int32_t>(offset)) : 0;
}

// A name shorter than two characters is all suffix and has an empty stem. "BASS -L" splits into
// "BASS " and "-L".
std::u16string_view LastTwo(std::u16string_view name) { return name.substr(name.size() < 2 ? 0 : name.size() - 2); }
std::u16string_view WithoutLastTwo(std::u16string_view name) { return name.substr(0, name.size() < 2 ? 0 : name.size() - 2); }

// The search state of one call: the sample's stem and the partner suffixes.
struct NameRule {
    // A view into the name given to FindStereoPartner, valid only during that call.
    std::u16string_view stem;
    std::array<std::u16string, 2> suffixes;
    const TextList* used;

    // The test for an empty suffix matters because unused entries of suffixes are empty strings:
    // without it an empty candidate would match them. A sample with no L/R suffix leaves both
    // entries empty and so accepts no name at all.
    bool Accepts(std::u16string_view candidate) const
    {
        const std::u16string_view suffix = LastTwo(candidate);
        return WithoutLastTwo(candidate) == stem && !suffix.empty() &&
               (suffix == suffixes[0] || suffix == suffixes[1]) && !IsNameInList(*used, candidate);
    }
};

// Rounds towards zero to a multiple of the step, so that values within one step compare equal. For
// kind 0x70 the step is 64, and 1000 and 1020 both become 960.
int32_t Quantised(int32_t value, int kind)
{
    const int32_t step = kind == 0x70 ? 64 : kind == 0xE8 ? 8 : 16;
    return value / step * step;
}

// Kind 2: the first entry of the volume's directory that names the other
// half and whose header agrees.
bool SearchAkaiVolume(const ByteBuffer& volume, const NameRule& rule, int32_t entryPosition, int32_t headerPosition,
                      StereoPartner& partner, std::u16string& found)
{
    // Takes the first byte that is not 0 at offsets 16, 32, 48 and so on. If there is none it
    // stays 0, which Quantised treats as a step of 16.
    int quantisation = 0;
    for (int64_t offset = 16; offset < volume.Size() && quantisation == 0; offset += 16)
        quantisation = Byte(volume, offset);
    const uint8_t ownType = Byte(volume, static_cast<int64_t>(entryPosition) + 16);
    const int64_t own = headerPosition;
    // Directory entries are 24 bytes: the name at 0, the type at 16 and the start block at 20.
    for (int32_t entry = 0; entry < AkaiDirectorySize(volume); entry += 24) {
        const uint8_t type = Byte(volume, entry + 16);
        if ((type != 0x73 && type != 0xF3) || entry == entryPosition || type != ownType)
            continue;
        // The name comes back without trailing spaces, so a length of 12 means that the suffix
        // stands in the last two of the twelve places.
        const std::u16string candidate = AkaiNameToString(volume, entry);
        if (candidate.size() != 12 || !rule.Accepts(candidate))
            continue;
        // Start blocks count units of 8192 bytes: block 5 puts the header at 40960. The position
        // is stored before the header is compared, so a rejected candidate leaves it behind;
        // FindStereoPartner clears it when no pair is found.
        const int64_t other = static_cast<int64_t>(LittleEndian16(volume, entry + 20)) * 8192;
        partner.position = static_cast<int32_t>(other);
        // Reduced to 0 or 1, so headers holding 1 and 3 here still agree.
        const auto loops = [&](int64_t header) { return std::min<int>(Byte(volume, header + 16), 1); };
        if (loops(own) != loops(other) || Byte(volume, own + 19) != Byte(volume, other + 19) ||
            LittleEndian32(volume, own + 26) != LittleEndian32(volume, other + 26) ||
            LittleEndian32(volume, own + 30) != LittleEndian32(volume, other + 30) ||
            LittleEndian16(volume, own + 138) != LittleEndian16(volume, other + 138))
            continue;
        // The values at 38 and 44 are compared only when the own header's byte 16 is set and its
        // byte 19 is below 2. They need to agree only after rounding, so small differences between
        // the halves do not part them.
        if (Byte(volume, own + 16) != 0 && Byte(volume, own + 19) < 2 &&
            (Quantised(LittleEndian32(volume, own + 38), quantisation) !=
                 Quantised(LittleEndian32(volume, other + 38), quantisation) ||
             Quantised(LittleEndian32(volume, own + 44), quantisation) !=
                 Quantised(LittleEndian32(volume, other + 44), quantisation)))
            continue;
        partner.entry = entry;
        found = candidate;
        return true;
    }
    return false;
}

// The size in bytes of one SoundFont sample header, the name in its first 20 bytes.
constexpr int32_t SoundFontRecord = 46;

bool SearchSoundFont(const ByteBuffer& file, const NameRule& rule, const TextList& names, int32_t chunk,
                     int32_t own, StereoPartner& partner, std::u16string& found)
{
    // The chunk's size follows its four-letter name and is read as unsigned. It includes the
    // terminal record: 460 bytes are ten records, nine of them samples.
    const int64_t count = static_cast<uint32_t>(LittleEndian32(file, static_cast<int64_t>(chunk) + 4)) / SoundFontRecord;
    // End and loop positions count from the start of the whole sample pool. Taking off the
    // record's own start (field 20) makes two samples comparable: 1000 to 5000 and 5046 to 9046
    // are both 4000 long.
    const auto relative = [&](int64_t record, int field) {
        return LittleEndian32(file, record + field) - LittleEndian32(file, record + 20);
    };
    const auto sameShape = [&](int64_t record) {
        return LittleEndian32(file, record + 36) == LittleEndian32(file, own + 36) &&
               relative(record, 24) == relative(own, 24) && relative(record, 28) == relative(own, 28) &&
               relative(record, 32) == relative(own, 32);
    };
    // Types 2 and 4 are SoundFont's right and left samples, whose link field holds the index of
    // the other half.
    const int type = LittleEndian16(file, static_cast<int64_t>(own) + 44);
    if (type == 2 || type == 4) {
        // A link pairs only with another sample of the list (the terminal
        // record is none) that has the same length, rate and loop: its
        // frames are read alongside this sample's.
        const int64_t link = LittleEndian16(file, static_cast<int64_t>(own) + 42);
        const int64_t linked = link * SoundFontRecord + chunk + 8;
        if (link + 1 < count && linked != own && linked + SoundFontRecord <= file.Size() && sameShape(linked)) {
            // The used names are the names the caller gave the samples (made
            // unique), so the partner is known by the same name when met.
            const std::u16string candidate = link < static_cast<int64_t>(names.size())
                                                 ? names[static_cast<std::size_t>(link)]
                                                 : file.GetText(1, static_cast<int32_t>(linked), 20);
            // A linked partner that is already used does not end the search; the names are tried
            // next.
            if (!IsNameInList(*rule.used, candidate)) {
                partner.position = static_cast<int32_t>(linked);
                found = candidate;
                return true;
            }
        }
    }
    // Entry k of the names belongs to record k, so the loop stops at the shorter of the two and
    // leaves out the terminal record.
    for (int64_t k = 0; k + 1 < count && k < static_cast<int64_t>(names.size()); ++k) {
        const int64_t record = chunk + 8 + SoundFontRecord * k;
        if (record == own || !rule.Accepts(names[static_cast<std::size_t>(k)]))
            continue;
        // A pair found by name must also share root key and pitch correction, which a linked pair
        // need not.
        if (Byte(file, record + 40) != Byte(file, own + 40) || Byte(file, record + 41) != Byte(file, own + 41) ||
            !sameShape(record))
            continue;
        partner.position = static_cast<int32_t>(record);
        found = names[static_cast<std::size_t>(k)];
        return true;
    }
    return false;
}

bool SearchKurzweil(const ByteBuffer& image, const NameRule& rule, int32_t own, StereoPartner& partner,
                    std::u16string& found)
{
    const int64_t end = BigEndian32(image, 4);
    // The signed 16-bit value at 8 moves the start of the header, which lies 12 bytes past the
    // data position worked out in the loop.
    const auto header = [&](int64_t object) {
        return object + 20 + static_cast<int16_t>(image.GetInt16BE(static_cast<int32_t>(object + 8)));
    };
    const int64_t ownHeader = header(own);
    // Objects follow one another from byte 32. A stored size of -100 puts the next one 100 bytes
    // on.
    for (int64_t object = 32; object + 5 < end && object + 5 < image.Size();) {
        const int32_t size = BigEndian32(image, object);
        const int64_t next = object - static_cast<int64_t>(size);
        // An object stereo by its own two headers is no one's other half.
        const int64_t data = object + 8 + static_cast<int16_t>(image.GetInt16BE(static_cast<int32_t>(object + 8)));
        const bool ownStereo = data + 4 <= image.Size() && image.GetInt16BE(static_cast<int32_t>(data + 2)) == 1;
        // The two low bits of the type byte are ignored, so 0x98 to 0x9B all count as samples.
        if ((Byte(image, object + 4) & ~3) == 0x98 && object != own && !ownStereo) {
            const std::u16string candidate = image.GetText(1, static_cast<int32_t>(object + 10), 18);
            const int64_t other = header(object);
            bool agrees = rule.Accepts(candidate) && BigEndian32(image, other) == BigEndian32(image, ownHeader) &&
                          BigEndian32(image, other + 28) == BigEndian32(image, ownHeader + 28);
            if (agrees && !(Byte(image, static_cast<int64_t>(own) + 13) & 0x80))
                agrees = BigEndian32(image, other + 16) - BigEndian32(image, other + 8) ==
                             BigEndian32(image, ownHeader + 16) - BigEndian32(image, ownHeader + 8) &&
                         BigEndian32(image, other + 20) - BigEndian32(image, other + 8) ==
                             BigEndian32(image, ownHeader + 20) - BigEndian32(image, ownHeader + 8);
            if (agrees) {
                partner.position = static_cast<int32_t>(object);
                found = candidate;
                return true;
            }
        }
        // Sizes are stored negative; any other value would not advance.
        if (size >= 0)
            break;
        object = next;
    }
    return false;
}

} // namespace

std::u16string AkaiNameToString(const ByteBuffer& buffer, int32_t position)
{
    return TextUtil::TrimRight(AkaiNameToStringUntrimmed(buffer, position));
}

// Positions outside the buffer read as code 0, so a name wholly past the end comes out as twelve
// '0' characters, not as spaces.
std::u16string AkaiNameToStringUntrimmed(const ByteBuffer& buffer, int32_t position)
{
    std::u16string name;
    for (int i = 0; i < 12; ++i)
        name.push_back(DecodeAkai(Byte(buffer, static_cast<int64_t>(position) + i)));
    return name;
}

void StringToAkaiName(ByteBuffer& buffer, int32_t position, std::u16string_view text)
{
    for (int i = 0; i < 12; ++i) {
        const int64_t at = static_cast<int64_t>(position) + i;
        // Places outside the buffer are skipped one by one, so a name at the very end is written
        // in part. Text beyond 12 characters is dropped.
        if (at >= 0 && at < buffer.Size())
            buffer.Data()[at] = i < static_cast<int>(text.size()) ? EncodeAkai(text[i]) : 10;
    }
}

// The value at 20 is the start block of the first entry. The long directory reaches past one block
// of 8192 bytes, so data starting at block 0 or 1 leaves room only for the short one.
int32_t AkaiDirectorySize(const ByteBuffer& volume)
{
    return LittleEndian16(volume, 20) <= 1 ? 3000 : 12240;
}

// Compares exactly, trailing spaces included, unlike IsNameInList. The index is left untouched
// when the result is false.
bool FindNameIndex(const TextList& list, std::u16string_view name, int& index)
{
    if (name.empty())
        return false;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) {
            index = static_cast<int>(i);
            return true;
        }
    return false;
}

bool IsNameInList(const TextList& list, std::u16string_view name)
{
    const std::u16string_view trimmed = TextUtil::TrimRightView(name);
    for (const std::u16string& entry : list)
        if (TextUtil::TrimRightView(entry) == trimmed)
            return true;
    return false;
}

// The factor is 100 / 256. A stored 128 gives 50 cents; 0xFF80 is read as -128 and gives -50.
int AkaiTuneToCents(const ByteBuffer& buffer, int32_t position)
{
    const auto value = static_cast<int16_t>(LittleEndian16(buffer, position));
    return static_cast<int>(value * 0.390625);
}

void CentsToAkaiTune(int32_t position, ByteBuffer& buffer, int cents)
{
    // The single-precision 2.56 lies just below 2.56, so 100 cents are stored as 255. A double
    // constant would change the stored bytes.
    const auto value = static_cast<int16_t>(static_cast<int>(cents * static_cast<double>(2.56f)));
    if (position >= 0 && static_cast<int64_t>(position) + 2 <= buffer.Size())
        buffer.PutInt16LE(position, value);
}

// 44100 over 22050 gives 12 semitones, while 48000 over 44100 truncates to a quotient of 1 and
// gives 0.
float RateRatioToSemitones(int nominalRate, int actualRate)
{
    const int quotient = actualRate == 0 ? 0 : nominalRate / actualRate;
    return static_cast<float>(12.0 * std::log(static_cast<double>(quotient)) / std::log(2.0));
}

std::u16string BlankMarkedStereoName(std::u16string_view name)
{
    if (name.starts_with(u"+R+C+S+") || name.starts_with(u"#R#C#S#"))
        return {};
    return std::u16string(name);
}

// Call it for the samples in turn with the same usedNames. For "BASS -L" it finds "BASS -R" and
// records that name; the later call for "BASS -R" returns false. A sample without a partner
// returns true with status 1.
bool FindStereoPartner(const ByteBuffer& container, std::u16string_view name, const TextList& sampleNames,
                       int32_t entryPosition, int32_t headerPosition, TextList& usedNames, StereoPartner& partner,
                       int containerKind)
{
    partner.status = 1;
    if (IsNameInList(usedNames, name))
        return false;
    partner.position = 0;
    NameRule rule{WithoutLastTwo(name), {}, &usedNames};
    const std::u16string_view suffix = LastTwo(name);
    // Kurzweil names pair only with the same dash form. Elsewhere " L" may also pair with "-R", so
    // both forms are set.
    if (containerKind == KurzweilContainer) {
        if (suffix == u"-L")
            rule.suffixes = {u"-R", u""};
        else if (suffix == u"-R")
            rule.suffixes = {u"-L", u""};
    } else if (suffix == u" L" || suffix == u"-L") {
        rule.suffixes = {u" R", u"-R"};
    } else if (suffix == u" R" || suffix == u"-R") {
        rule.suffixes = {u" L", u"-L"};
    }
    std::u16string found;
    bool paired = false;
    // entryPosition is the directory entry in an Akai volume but the sample header chunk in a
    // SoundFont; the Kurzweil search does not take it.
    if (containerKind == AkaiVolumeContainer)
        paired = SearchAkaiVolume(container, rule, entryPosition, headerPosition, partner, found);
    else if (containerKind == SoundFontContainer)
        paired = SearchSoundFont(container, rule, sampleNames, entryPosition, headerPosition, partner, found);
    else if (containerKind == KurzweilContainer)
        paired = SearchKurzweil(container, rule, headerPosition, partner, found);
    if (!paired) {
        partner.position = 0;
        return true;
    }
    partner.status = 2;
    // Only the partner's name is recorded, not the sample's own.
    usedNames.push_back(found);
    if (containerKind != SoundFontContainer)
        partner.name = found;
    return true;
}
