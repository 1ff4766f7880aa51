#pragma once
// A SoundFont bank converted by the built converter library in either
// dialect, the way the module binds it, and an engine that loads the
// converted instruments and plays MIDI into them block by block as the
// plug-in does.

#include "converter/writer/TextBuffer.h"
#include "engine/core/Engine.h"
#include "engine/core/EngineHost.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ConvertedBank {
    // The instrument files in the order of the bank's presets that gave one.
    std::vector<std::string> instruments;
    int32_t samples = 0;
};

// Converts the bank into the folder (created), with "vconvert.ini" in the
// host folder the converter reads asking for the dialect.
ConvertedBank ConvertBank(const std::string& bank, const std::string& folder,
                          PatchDialect dialect = CurrentDialect);

// The first count presets of the bank in its listing order, each converted
// on its own into the folder (created): a few instruments of a large bank
// without converting all of it.
ConvertedBank ConvertBankPresets(const std::string& bank, const std::string& folder, int32_t count,
                                 PatchDialect dialect = CurrentDialect);

// The instrument files the built library writes, in the dialect, for one
// source item of the kind, offered under the display name; an item inside
// a medium image names its place there (a volume's first sector). The
// samples it extracts are AIFF files when aiffSamples is set, else WAV.
std::vector<std::string> ConvertSourceItem(const std::string& root, const std::string& source, int32_t type,
                                           const std::string& displayName, int32_t location = 0,
                                           PatchDialect dialect = CurrentDialect, bool aiffSamples = false);

// The instruments of a GigaStudio file of the shape that the test writer
// writes (version 3) into the folder under the file name, converted by
// instrument name: each of the names whose instrument file was written.
std::map<std::string, std::string> ConvertGigaShape(const std::string& root, const std::string& shape,
                                                    const std::string& fileName,
                                                    const std::vector<std::string>& names);

// Message boxes shown while the presenter below is installed, each answered
// with its default button.
extern std::vector<std::string> shownConverterMessages;
int RecordShownMessage(const char* caption, const char* text, const int* buttons, int count, int defaultButton,
                       int style);

struct SharedConversions {
    ConvertedBank first, current;
    std::string firstFolder, currentFolder;
};

// The bank in both dialects, converted once for all the tests that take it
// under the same name: the first process to hold the conversion folder's
// lock converts and writes the stamp last; the others wait for the lock and
// take the files while the stamp (the bank, the converter library and the
// test program) holds. Nothing may change the files.
SharedConversions ConvertShared(const std::string& bank, const std::string& name);

struct ConvertedMidiEvent {
    int64_t frame;
    uint8_t status, data1, data2;
};

class ConvertedPlayer {
public:
    explicit ConvertedPlayer(int32_t rate);
    ~ConvertedPlayer();

    // Loads an instrument file into the address (rack slot * 128 + program);
    // answers the patch load result.
    int32_t Load(int32_t address, const std::string& file);
    // Renders total frames with the events at their frames (in order) in
    // blocks of 512 frames; answers host channels 0 and 1 interleaved.
    std::vector<float> Play(const std::vector<ConvertedMidiEvent>& events, int64_t total);

    std::unique_ptr<Engine> engine;

private:
    class Host final : public EngineHost {
    public:
        void SendMidi(const HostMidiOutRecord&) override {}
        void ReportAutomation(int32_t, float, int32_t) override {}
        bool HasHostValue() const override { return false; }
        float GetHostValue() const override { return 0.0f; }
        bool HasHostInterface() const override { return true; }
    };
    Host host_;
};
