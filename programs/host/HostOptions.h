#pragma once
// The command line of the offline host.

#include <string>
#include <vector>

struct ParameterChange {
    // The plug-in's parameter 0..511 (the host's control is index + 1).
    int index;
    double value;
    double seconds;
};

struct HostOptions {
    std::string module;
    std::string song;
    std::string output;
    int rate = 44100;
    int block = 512;
    int outputs = 2;
    std::string state;
    std::string saveState;
    // The multi, or the instrument or bank, the plug-in starts with; the
    // song's MIDI channel 1..16 the plug-in hears (0: every channel).
    std::string multi;
    std::string patch;
    int channel = 0;
    std::vector<ParameterChange> parameters;
    double tail = 10.0;
    // A longer song is refused rather than rendered until the disk is full.
    double maxSeconds = 3 * 3600.0;
    std::string installDir;
    // The folder of the plug-in's user and machine settings, kept when vhost
    // ends; empty: a temporary one, removed at the end.
    std::string settingsDir;
    // Each render call waits for its block's time on the clock, as a live
    // audio device's does: threads of the plug-in's own (its loads) keep
    // pace with the song instead of a bounce racing past them.
    bool paced = false;
    // Shows the plug-in's editor in a window of the host's instead of
    // rendering a song; it runs until the window closes or, when above 0,
    // for `seconds`.
    bool editor = false;
    double seconds = 0.0;
    bool quiet = false;
    bool help = false;
};

constexpr int MaxBlockFrames = 16384;
constexpr int MaxParameterIndex = 511;

// False with the reason for a command line it cannot take.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);
const char* HostUsage();
