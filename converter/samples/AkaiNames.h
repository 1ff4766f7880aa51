#pragma once
// Small services of the Akai reader shared with other formats' sample
// extractors: the Akai name code, the volume directory's size, name lists,
// tune values, and the stereo partner search.

#include "converter/files/ByteBuffer.h"
#include "converter/text/TextUtil.h"

#include <cstdint>
#include <string>
#include <string_view>

// The 12 Akai codes at position decoded; trailing spaces removed, or kept.
std::u16string AkaiNameToString(const ByteBuffer& buffer, int32_t position);
std::u16string AkaiNameToStringUntrimmed(const ByteBuffer& buffer, int32_t position);
// Writes the text as 12 Akai codes at position: characters without a code
// become 0 (the digit), positions past the text spaces.
void StringToAkaiName(ByteBuffer& buffer, int32_t position, std::u16string_view text);

// 3000 bytes (125 entries) when the first entry starts at block 0 or 1,
// else 12240 (510 entries).
int32_t AkaiDirectorySize(const ByteBuffer& volume);

// False for an empty name or one not in the list; else the first index.
bool FindNameIndex(const TextList& list, std::u16string_view name, int& index);
// Case-sensitive, trailing spaces ignored on both sides.
bool IsNameInList(const TextList& list, std::u16string_view name);

// The 16-bit tune (1/256 semitone) at position in cents, truncated.
int AkaiTuneToCents(const ByteBuffer& buffer, int32_t position);
// Stores cents times the single-precision 2.56, truncated.
void CentsToAkaiTune(int32_t position, ByteBuffer& buffer, int cents);
// 12 log2(nominal / actual), the quotient an integer.
float RateRatioToSemitones(int nominalRate, int actualRate);

// Empty for a name carrying one of the converter's stereo marks.
std::u16string BlankMarkedStereoName(std::u16string_view name);

// The containers FindStereoPartner searches.
enum StereoContainerKind : int {
    AkaiVolumeContainer = 2,
    SoundFontContainer = 206,
    KurzweilContainer = 212,
};

struct StereoPartner {
    std::u16string name;   // Akai and Kurzweil
    int32_t position = 0;  // the partner's header, record or object; 0 for none
    int status = 1;        // 1 mono, 2 partner found
    int32_t entry = 0;     // Akai: the partner's directory entry
};

// Finds the other half of a stereo pair named with an L/R suffix (or, in a
// SoundFont, linked to the sample) and records it in the used names. False
// when the sample itself was already taken as a partner.
bool FindStereoPartner(const ByteBuffer& container, std::u16string_view name, const TextList& sampleNames,
                       int32_t entryPosition, int32_t headerPosition, TextList& usedNames, StereoPartner& partner,
                       int containerKind);
