#pragma once
// Unity banks converted: every sample record written as a sample file,
// then each program (or the one asked for) as an instrument of its two
// layers' keymap zones; and one sample record on its own as a WAV file and
// an instrument.

#include "converter/model/CSampler.h"
#include "converter/drivers/Translation.h"
#include "converter/readers/unity/UnityBank.h"

// Writes every sample record of the bank into folder as files of
// sampleType (big-endian data swapped for the little-endian kinds): row j
// of the table names sample j's file and name, and each written file is
// listed as a sample item (371) with its record's offset. A sample the bank
// cannot give (its record cut by the walk) has no file and an empty row.
// A loop end past the last frame is cut to it, a loop that still does not
// lie in the frames dropped (both logged).
// 2 when every sample was written; the first failed write ends the
// extraction with its code (4: no space).
int ExtractUnitySamples(std::u16string_view sourcePath, const UnityBankLayout& bank, std::u16string_view folder,
                        FileType sampleType, FileTable& table, SamplerObjectList& items);

// One program's bytes: its name, 600 bytes from its fixed block on and
// 64 KB from its body on.
struct UnityProgram {
    std::u16string name;
    ByteBuffer fixed;
    ByteBuffer body;
};
// False when the program's name or the block after its fixed block does
// not lie in the 64 KB read at offset.
bool ReadUnityProgram(std::u16string_view sourcePath, int32_t offset, int32_t kind, UnityProgram& program);
// Hands the keymap zones of one layer (0 or 1) of the program to the
// writer: none when the layer is not in use, names no keymap or one the
// bank does not hold (logged), and no zone without a sample record.
void AddUnityLayerZones(CSampler& writer, std::u16string_view sourcePath, const UnityBankLayout& bank,
                        const UnityProgram& program, int32_t layer, const FileTable& table);

// A whole bank (275) or one program of it (351, the 1-based number at the
// call's position).
int ConvertUnity(TranslationCall& call);
// One sample item (371, the record's file offset at the call's position).
int ConvertUnitySample(TranslationCall& call);
