#pragma once
// LM-4 drum kits: a text file whose third line names the sample folder and
// whose lines of fifteen comma-separated fields describe one pad each. The
// kit becomes one instrument with one zone per pad; the samples stay where
// they are and are referenced.

#include "converter/model/CSampler.h"
#include "converter/sources/CSamplerObject.h"
#include "converter/drivers/Translation.h"
#include "converter/model/ZoneModel.h"

#include <string>
#include <string_view>
#include <vector>

// What the conversion and the listing read of a kit.
struct Lm4Kit {
    // The sample folder the pads' file names are relative to (without a
    // trailing separator).
    std::u16string sampleFolder;
    // The fields of every pad line, in file order.
    std::vector<TextList> pads;
};

// Fields of a pad line.
constexpr int Lm4PadFieldCount = 15;
constexpr int Lm4FieldSampleFile = 5;

// Splits the kit's text at CR LF; false (kit untouched) when it has fewer
// than three lines, so that it names no sample folder.
bool ReadLm4Kit(std::u16string_view kitPath, std::u16string_view text, Lm4Kit& kit);

// Fills the zone from one pad's fields; the table's rows name the located
// samples by their paths. Always 2.
int MapLM4Zone(CVantrelStruct& zone, const TextList& fields, const FileTable& table);

// The pad's level pair as a zone volume in decibels and a pan.
struct Lm4Level {
    int volume = 0;
    int pan = 0;
};
Lm4Level MapLm4Levels(double left, double right);

// A kit (281) as one instrument in the program folder: 2 when converted, 1
// without a writer, for a kit without a sample-folder line or when the user
// cancelled, 0 when the options cannot be read, else the sample search's
// answer.
int ConvertLM4(TranslationCall& call);

// The distinct sample files of a kit (a text beginning "vst samples,"
// below 1,000,000 bytes) as WAV or AIFF items.
void EnumerateLM4(SamplerObjectList& result, const SamplerObject& request, bool skipSamples, bool firstOnly);
