/*
 * Converts patch-file headers between raw bytes and structs, and tells the two header generations
 * apart. Recognition tries little-endian first, then big-endian, and settles on the order in which
 * a known value appears: the mark at byte 10 for the 170-byte header, the kind magic in the first
 * word for the older one. Writing uses this machine's order alone, so a header read from a swapped
 * file is stored unswapped.
 */
#include "gp/src/Files/PatchHeader.h"

#include "gp/src/Files/ByteOrder.h"

#include <cstring>
#include <ctime>
#include <initializer_list>

uint32_t GetFileHeaderVersion() { return 0x02010101; }

uint32_t GetPatchCreatorCode() { return 0x56616E32; }

bool IsPatchKindMagic(uint32_t word)
{
    return word == MultiMagic || word == InstrumentMagic || word == ModulePresetMagic;
}

uint32_t PrimaryKindMagic(uint32_t word)
{
    switch (word) {
    case MultiAlternateMagic: return MultiMagic;
    case InstrumentAlternateMagic: return InstrumentMagic;
    case ModulePresetAlternateMagic: return ModulePresetMagic;
    default: return word;
    }
}

// Only the first magics count here: an alternate magic gives 0 in either byte order. As an
// example, 0x01ef85ab reverses to MultiMagic, 0xab85ef01, and gives 1.
int IsSwappedHeaderMagic(uint32_t word)
{
    if (IsPatchKindMagic(word))
        return 0;
    return IsPatchKindMagic(ReverseBytes32(word)) ? 1 : 0;
}

// The whole struct is reset before the fields are set, so a header object can be used again
// without carrying over counts or texts from its earlier use.
void ContainerFileHeader::Init(uint32_t magic, PatchKind kind)
{
    *this = ContainerFileHeader{};
    kindMagic = magic;
    headerVersion = ContainerHeaderVersion;
    formatMagic = PatchHeaderMark;
    patchKind = kind;
    writerVersion = GetFileHeaderVersion();
    productCode = GetPatchCreatorCode();
    creationTime = static_cast<uint32_t>(std::time(nullptr));
}

void ContainerFileHeader::InitMulti() { Init(MultiMagic, MultiKind); }
void ContainerFileHeader::InitInstrument() { Init(InstrumentMagic, InstrumentKind); }
// A bank carries the instrument magic, so patchKind is what tells the two apart.
void ContainerFileHeader::InitBank() { Init(InstrumentMagic, BankKind); }
void ContainerFileHeader::InitModulePreset() { Init(ModulePresetMagic, ModulePresetKind); }

// The stored layout is packed: formatMagic sits at byte 10, where a compiler would normally align
// it to 12. That is why each field is loaded from its own offset instead of copying the struct
// whole. Write repeats the same offsets, and a change to one must be made in the other.
ContainerFileHeader ContainerFileHeader::Read(const unsigned char* bytes, bool bigEndian)
{
    auto u16 = [&](int offset) { return LoadU16(bytes + offset, bigEndian); };
    auto u32 = [&](int offset) { return LoadU32(bytes + offset, bigEndian); };
    ContainerFileHeader header;
    header.kindMagic = u32(0);
    header.reserved4 = u32(4);
    header.headerVersion = u16(8);
    header.formatMagic = u32(10);
    header.patchKind = u16(14);
    header.writerVersion = u32(16);
    header.productCode = u32(20);
    header.creationTime = u32(24);
    header.lineCount = u16(28);
    header.reserved30 = u16(30);
    header.zoneCount = u16(32);
    header.groupCount = u16(34);
    header.instrumentCount = u16(36);
    header.sampleBytesLow = u32(38);
    header.monolithFlag = u32(42);
    header.minReaderVersion = u32(46);
    header.sampleBytesHigh = u32(50);
    header.catIconIdx = u32(54);
    // Byte arrays and single bytes have no byte order and are copied as they stand.
    std::memcpy(header.author, bytes + 58, sizeof header.author);
    header.cat1 = bytes[66];
    header.cat2 = bytes[67];
    header.cat3 = bytes[68];
    std::memcpy(header.url, bytes + 69, sizeof header.url);
    header.reserved154 = u16(154);
    header.libraryID = u16(156);
    header.loadingFlags = u32(158);
    std::memcpy(header.reserved162, bytes + 162, sizeof header.reserved162);
    return header;
}

// When neither order fits, header is left holding the big-endian reading, so it is of use only
// after true.
bool ContainerFileHeader::Recognise(const unsigned char* bytes, ContainerFileHeader& header)
{
    for (bool bigEndian : {false, true}) {
        header = Read(bytes, bigEndian);
        if (header.formatMagic == PatchHeaderMark)
            return true;
    }
    return false;
}

void ContainerFileHeader::Write(unsigned char* bytes) const
{
    StoreU32(bytes + 0, kindMagic);
    StoreU32(bytes + 4, reserved4);
    StoreU16(bytes + 8, headerVersion);
    StoreU32(bytes + 10, formatMagic);
    StoreU16(bytes + 14, patchKind);
    StoreU32(bytes + 16, writerVersion);
    StoreU32(bytes + 20, productCode);
    StoreU32(bytes + 24, creationTime);
    StoreU16(bytes + 28, lineCount);
    StoreU16(bytes + 30, reserved30);
    StoreU16(bytes + 32, zoneCount);
    StoreU16(bytes + 34, groupCount);
    StoreU16(bytes + 36, instrumentCount);
    StoreU32(bytes + 38, sampleBytesLow);
    StoreU32(bytes + 42, monolithFlag);
    StoreU32(bytes + 46, minReaderVersion);
    StoreU32(bytes + 50, sampleBytesHigh);
    StoreU32(bytes + 54, catIconIdx);
    std::memcpy(bytes + 58, author, sizeof author);
    bytes[66] = cat1;
    bytes[67] = cat2;
    bytes[68] = cat3;
    std::memcpy(bytes + 69, url, sizeof url);
    StoreU16(bytes + 154, reserved154);
    StoreU16(bytes + 156, libraryID);
    StoreU32(bytes + 158, loadingFlags);
    std::memcpy(bytes + 162, reserved162, sizeof reserved162);
}

// Touches the first 10 bytes only: the word at 0 and the version at 8.
PatchFileHeader PatchFileHeader::Read(const unsigned char* bytes, bool bigEndian)
{
    PatchFileHeader header;
    header.kindMagic = LoadU32(bytes, bigEndian);
    header.formatVersion = LoadU16(bytes + 8, bigEndian);
    return header;
}

bool PatchFileHeader::IsFirstGeneration(const unsigned char* bytes)
{
    for (bool bigEndian : {false, true}) {
        PatchFileHeader header = Read(bytes, bigEndian);
        // The order that yields a kind magic also decides how the version is read. Version bytes
        // 00 01 are 256 in little-endian, not first-generation, though big-endian would make them
        // 1; trying the second order after a match would give a wrong yes.
        if (IsPatchKindMagic(PrimaryKindMagic(header.kindMagic)))
            return header.formatVersion < ContainerHeaderVersion;
    }
    return false;
}
