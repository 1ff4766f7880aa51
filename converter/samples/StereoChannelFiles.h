#pragma once
// One channel of a stereo sample file already written (WAV, AIFF or the
// E5 sample form) written again as a mono file beside it, and the removal
// of the extracted file of a sample whose data stays in its container.

#include "converter/model/CSampler.h"
#include "converter/sources/FileTypes.h"

#include <string>
#include <string_view>

struct ChannelFileRequest {
    // The stereo sample file.
    std::u16string path;
    // The sample's display name, 12 characters, its 11th the separator
    // before the channel letter ("PIANO C3  -L").
    std::u16string displayName;
    // Row `row` receives the new file's path and its display name.
    FileTable* names = nullptr;
    int row = 0;
    bool right = false;
};

// Writes the chosen channel of the file as a new mono file and enters it in
// the name table: 2 when written, 1 when the file could not be read or the
// write failed, 4 when the volume lacks the space. A file that is not a
// stereo WAV, AIFF or E5 sample writes nothing and answers 2; its row gets
// no path.
int ExtractStereoChannelFile(const ChannelFileRequest& request);

// The names of a sample held inside its container (first name, and the
// second channel's name or an empty text).
struct SampleNamePair {
    std::u16string first;
    std::u16string second;
};

// For the container sample kinds (206, 212, 213, 214, 258): deletes the
// file extracted as folder + the pair's first name (made a valid file name)
// + the kind's extension, hands out its path and names and empties the
// pair. For the SoundFont kind the first name is not handed out. Other
// kinds change nothing. result is always 0.
void RemoveEmbeddedSampleFile(std::u16string_view folder, std::u16string& path, std::u16string& firstName,
                              std::u16string& secondName, SampleNamePair& pair, FileType sampleType, int& result);
