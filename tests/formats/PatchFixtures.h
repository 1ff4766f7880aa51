#pragma once
// What the patch format tests build their documents and check their models
// with: patch images (header and compressed text) made in memory, the text a
// writer produces, a dump of the rack's stored state, the messages shown,
// and sample files written at test time.

#include "engine/core/Engine.h"
#include "gp/src/Files/PatchHeader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class File;

// The declaration every written document starts with.
inline const std::string XmlDeclaration = "<?xml version=\"1.0\"?>\n";

// The fields of a patch header the loader checks, as a test sets them.
struct HeaderFields {
    uint16_t kind = InstrumentKind;
    uint32_t mark = PatchHeaderMark;
    uint32_t writerVersion = GetFileHeaderVersion();
    uint32_t minReaderVersion = GetFileHeaderVersion();
    uint16_t instrumentCount = 1;
    // Written in the other byte order.
    bool swapped = false;
};

std::string Compress(const std::string& text);
std::string PatchImage(const HeaderFields& header, const std::string& text);
// The patch header bytes alone.
std::string HeaderBytes(const HeaderFields& header);

// What a writer wrote into a file.
std::string WrittenText(const std::function<void(File&)>& write);

// The stored state of the rack: the multi as written (every slot with its
// instruments, the outputs) and the slot states.
std::string DumpRack(Engine& engine);

// Equal texts; otherwise the first line that differs, with its number.
::testing::AssertionResult SameText(const std::string& actual, const std::string& expected);

// Captures the messages shown while it lives.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    static std::vector<std::string> messages;
    // The icon of each message box, in the same order.
    static std::vector<int> icons;
};

// Writes mono or stereo 16-bit WAV files of sine tones (frames each) at a
// rate; answers their UTF-8 paths.
std::vector<std::string> WriteTestWavs(const std::string& folder, int count, int frames, int rate, int channels);
