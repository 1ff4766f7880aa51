#pragma once
// The headers at the start of patch files: the 170-byte ContainerFileHeader
// of every patch file this program writes, and the 36-byte PatchFileHeader
// of first-generation patch files. Both are written in the writing
// machine's byte order (little-endian here) and recognised in either.

#include <cstdint>

// The kind magic, the first word of either header. Instruments and banks
// share one.
enum PatchKindMagic : uint32_t {
    MultiMagic = 0xab85ef01,
    InstrumentMagic = 0x7fa89012,
    ModulePresetMagic = 0x10874353,
};

// The second kind magic of each kind in first-generation headers, as the
// converter library writes them; such a file loads like one with the first
// magic of its kind.
enum PatchKindAlternateMagic : uint32_t {
    MultiAlternateMagic = 0xa4d6e55a,
    InstrumentAlternateMagic = 0xb36ee55e,
    ModulePresetAlternateMagic = 0x74b5a69b,
};

enum PatchKind : uint16_t {
    MultiKind = 0,
    InstrumentKind = 1,
    BankKind = 2,
    ModulePresetKind = 3,
};

// The word at byte 10 that marks a ContainerFileHeader.
constexpr uint32_t PatchHeaderMark = 0x3e012a72;
// The header version of a ContainerFileHeader; first-generation headers hold
// a smaller one at the same place.
constexpr uint16_t ContainerHeaderVersion = 256;

// The program's version word and creator code ("Van2") for new headers.
uint32_t GetFileHeaderVersion();
uint32_t GetPatchCreatorCode();

struct ContainerFileHeader {
    static constexpr int Size = 170;

    uint32_t kindMagic = 0;
    uint32_t reserved4 = 0;
    uint16_t headerVersion = 0;
    uint32_t formatMagic = 0;
    uint16_t patchKind = 0;
    uint32_t writerVersion = 0;
    uint32_t productCode = 0;
    uint32_t creationTime = 0; // seconds since 1970
    uint16_t lineCount = 0;
    uint16_t reserved30 = 0;
    uint16_t zoneCount = 0;
    uint16_t groupCount = 0;
    uint16_t instrumentCount = 0;
    uint32_t sampleBytesLow = 0;
    uint32_t monolithFlag = 0; // 1: the samples follow as a monolith container
    uint32_t minReaderVersion = 0;
    uint32_t sampleBytesHigh = 0;
    uint32_t catIconIdx = 0;
    unsigned char author[8] = {};
    uint8_t cat1 = 0;
    uint8_t cat2 = 0;
    uint8_t cat3 = 0;
    unsigned char url[85] = {};
    uint16_t reserved154 = 0;
    uint16_t libraryID = 0;
    uint32_t loadingFlags = 0;
    unsigned char reserved162[8] = {};

    // A new header of the kind, made now; the fields the patch writer fills
    // are zero.
    void InitMulti();
    void InitInstrument();
    void InitBank();
    void InitModulePreset();

    // The fields of 170 bytes in the given byte order.
    static ContainerFileHeader Read(const unsigned char* bytes, bool bigEndian);
    // The header found in 170 bytes: read as stored, or else in the other
    // byte order; false when neither gives the mark at byte 10.
    static bool Recognise(const unsigned char* bytes, ContainerFileHeader& header);
    // In this machine's byte order.
    void Write(unsigned char* bytes) const;

private:
    void Init(uint32_t magic, PatchKind kind);
};

struct PatchFileHeader {
    static constexpr int Size = 36;

    // Only the two fields that tell such a header apart; the others belong to
    // the first-generation loader.
    uint32_t kindMagic = 0;
    uint16_t formatVersion = 0;

    static PatchFileHeader Read(const unsigned char* bytes, bool bigEndian);
    // A first-generation header in either byte order: one of the six kind
    // magics (first or alternate) and a version below 256.
    static bool IsFirstGeneration(const unsigned char* bytes);
};

// Whether the word is one of the three kind magics.
bool IsPatchKindMagic(uint32_t word);
// The first kind magic of the word's kind when the word is an alternate one;
// any other word as it is.
uint32_t PrimaryKindMagic(uint32_t word);
// 1 when the word is a kind magic with its bytes reversed, 0 when it is one
// as stored or none at all.
int IsSwappedHeaderMagic(uint32_t word);
