#pragma once
// The samples of a SoundFont 2 bank as sample files: every playable sample
// written as a WAV or AIFF file (left and right halves joined into one
// stereo file, 24-bit where the bank carries the low bytes), listed in the
// written-files table by sample number and as sample items; and the
// conversion of one such item on its own.

#include "converter/model/CSampler.h"
#include "converter/readers/soundfont/SoundFontReader.h"
#include "converter/drivers/Translation.h"

#include "platform/os/NativeFile.h"

#include <memory>

// The frames of a bank's samples: 16-bit points, with their low bytes from
// the "sm24" chunk when it covers every point.
class SoundFontSampleSource {
public:
    // False, with a log line, when the file cannot be opened.
    bool Open(std::u16string_view path, const SoundFontFile& file);
    int BitsPerSample() const { return lowBytes_ >= 0 ? 24 : 16; }
    // The points [start, start + count) as little-endian frames; false when
    // the file could not give them all.
    bool Read(int64_t start, int64_t count, ByteBuffer& data) const;

private:
    std::unique_ptr<os::NativeFile> file_;
    int64_t sampleData_ = 0;
    int64_t lowBytes_ = -1;
};

// Reads the bank's structure into file and layout and writes its samples
// into the folder (a file name taken already gets a number). Row n of the
// table names sample n's file: column 0 the path, 1 the sample's name (a
// stereo pair's common name), 2 the running number among the filled rows,
// 3 the partner's sample number for a stereo file; the row of a sample
// written as a partner, or not written, stays empty. Each sample written
// is listed as a sample item (247). Answers 2 when a file was written; 1
// when the bank cannot be read or has no playable sample; a failed write's
// code ends the extraction.
int ExtractSoundFontSamples(std::u16string_view sourcePath, SoundFontFile& file, SoundFontLayout& layout,
                            std::u16string_view sampleFolder, FileType sampleType, FileTable& table,
                            SamplerObjectList& items);

// One sample item (247) of a bank written as a WAV file; refused (1) when
// its locators name no playable sample of the file.
int ConvertSoundFontSample(TranslationCall& call);
// A whole bank (206) or one of its presets (243) as instruments.
int ConvertSoundFont(TranslationCall& call);
