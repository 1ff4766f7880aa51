/*
 * Turns the command line into a HostOptions or a reason for refusing it. One pass over the
 * arguments checks numeric values as they are read and collects the bare words as files. Rules
 * that involve several options wait until the pass is over, so that options can come in any order.
 * The mode then decides: the editor takes no files and no option that only a song reads, while a
 * rendering needs two files. After a failure the options can be partly filled in, so the caller
 * must not use them.
 */
#include "programs/host/HostOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Takes a whole decimal number within low..high, both included. On failure value keeps what it
// had. The range is checked before the cast, so bounds that fit an int keep the result intact.
bool ParseInt(const char* text, long low, long high, int& value)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise count here.
    errno = 0;
    long parsed = std::strtol(text, &end, 10);
    // Empty text leaves end at its start, and "48k" leaves it at the k; both are refused.
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = int(parsed);
    return true;
}

// Reads the characters from begin up to end, which may be a piece of a longer argument; strtod
// needs the terminated copy. Both limits are included, and value changes only on success.
bool ParseNumber(const char* begin, const char* end, double low, double high, double& value)
{
    std::string text(begin, end);
    char* stop = nullptr;
    double parsed = std::strtod(text.c_str(), &stop);
    // strtod also accepts "inf" and "nan". A NaN compares false with both limits, so the range
    // check alone would let it through.
    if (text.empty() || stop != text.c_str() + text.size() || !std::isfinite(parsed) || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// I=V[@SEC]
bool ParseParameter(const char* text, ParameterChange& change)
{
    // "7=0.5@2" splits into index 7, value 0.5 and time 2 s.
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr)
        return false;
    const char* at = std::strchr(equals, '@');
    const char* valueEnd = at != nullptr ? at : text + std::strlen(text);
    double index = 0.0;
    // The index goes through the number parser, so "7.0" is taken as 7, and the comparison with
    // its floor refuses "7.5".
    if (!ParseNumber(text, equals, 0, MaxParameterIndex, index) || index != std::floor(index))
        return false;
    change.index = int(index);
    // Without a time the change belongs to the start of the song.
    change.seconds = 0.0;
    if (!ParseNumber(equals + 1, valueEnd, 0.0, 1.0, change.value))
        return false;
    // An @ with nothing after it is refused, as empty text is not a number.
    return at == nullptr || ParseNumber(at + 1, text + std::strlen(text), 0.0, 1e6, change.seconds);
}

// What the plug-in starts with comes from one place only, and a patch file
// takes the place of the default multi of vhost's own installation folder.
bool CheckStartingPatch(const HostOptions& options, std::string& error)
{
    // The result below is read from error, so error must be empty on entry; ParseHostOptions gets
    // here only when nothing has failed before.
    bool starting = !options.multi.empty() || !options.patch.empty();
    if (!options.multi.empty() && !options.patch.empty())
        error = "--multi and --patch cannot be combined";
    else if (starting && !options.state.empty())
        error = "--state restores the whole plug-in: not with --multi or --patch";
    else if (starting && !options.installDir.empty())
        error = "--multi and --patch use vhost's own installation folder: not with --install-dir";
    return error.empty();
}

} // namespace

// The ranges and defaults here are plain text, repeated from the parser and from HostOptions; a
// change there has to be made here too.
const char* HostUsage()
{
    return "usage: vhost [options] SONG.mid OUT.wav\n"
           "       vhost --editor [--seconds S] [options, but none of a song's: --channel, --param, --tail,\n"
           "                      --max-seconds, --outputs, --paced]\n"
           "  --module PATH        the plug-in module (default: Vantrel2.so beside vhost)\n"
           "  --rate HZ            sample rate (44100)\n"
           "  --block N            frames per render call, 1..16384 (512)\n"
           "  --outputs 2|16       output channels written (2)\n"
           "  --state FILE         restore the plug-in's state chunk from FILE\n"
           "  --save-state FILE    save the plug-in's state chunk to FILE\n"
           "  --multi FILE         start from the multi FILE (.vqm)\n"
           "  --patch FILE         start from the instrument or bank FILE (.vqi, .vqb) in the first slot\n"
           "  --channel N          the plug-in hears only the song's MIDI channel N (1..16)\n"
           "  --param I=V[@SEC]    set parameter I (0..511) to V (0..1) at SEC seconds\n"
           "  --tail SEC           longest tail after the song (10); it ends after 1 s below -120 dBFS\n"
           "  --max-seconds SEC    refuse a song longer than SEC seconds, 1..1000000 (10800)\n"
           "  --install-dir DIR    the plug-in's installation folder (default: a temporary one)\n"
           "  --settings-dir DIR   the plug-in's settings folder, kept at the end (default: a temporary one)\n"
           "  --paced              render each block at its time on the clock, as live playing does\n"
           "  --quiet              no progress line (with --editor: no count of the blocks rendered)\n"
           "  --editor             show the plug-in's editor in a window until it closes (or until\n"
           "                       SIGINT or SIGTERM; the state is saved either way)\n"
           "  --seconds S          with --editor: close it after S seconds, 0..1000000 (0: never)\n"
           "  --help               this text\n";
}

// A single-valued option given twice keeps its last value, while each --param adds a change. The
// error string is expected to be empty on entry.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error)
{
    std::vector<std::string> files;
    bool secondsGiven = false;
    // The first option that only rendering a song reads: the editor would
    // ignore it, and a user who gave it expects it to count.
    std::string songOption;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // Sees only option names: a value has already been stepped over by next.
        if (songOption.empty() && (option == "--param" || option == "--tail" || option == "--outputs" ||
                                   option == "--paced" || option == "--max-seconds" || option == "--channel"))
            songOption = option;
        // Advances the loop's own index, so the value is not read again as an option. It takes any
        // text, even with a leading dash: "--tail -1" gets as far as the range check and fails
        // there.
        auto next = [&](const char*& value) {
            if (i + 1 >= argc) {
                error = option + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        const char* value = nullptr;
        if (option == "--help") {
            // Ends the parse at once, so the arguments after it and the checks on combinations no
            // longer matter. A mistake before it is still reported.
            options.help = true;
            return true;
        } else if (option == "--quiet") {
            options.quiet = true;
        } else if (option == "--paced") {
            options.paced = true;
        } else if (option == "--editor") {
            options.editor = true;
        } else if (option == "--seconds") {
            // If the value is missing, this message replaces the one from next. The other numeric
            // options work the same way.
            if (!next(value) || !ParseNumber(value, value + std::strlen(value), 0.0, 1e6, options.seconds)) {
                error = "--seconds takes 0 to 1000000 seconds";
                return false;
            }
            // Kept apart from the number, since 0 is both the default and a value that can be
            // given.
            secondsGiven = true;
        } else if (option == "--module" || option == "--state" || option == "--save-state" ||
                   option == "--install-dir" || option == "--settings-dir") {
            if (!next(value))
                return false;
            // The last branch stands for --install-dir, so a new option in the condition above
            // needs its own branch here, or it would overwrite installDir.
            std::string& target = option == "--module"     ? options.module
                                  : option == "--state"    ? options.state
                                  : option == "--save-state" ? options.saveState
                                  : option == "--settings-dir" ? options.settingsDir
                                                           : options.installDir;
            target = value;
        } else if (option == "--multi" || option == "--patch") {
            if (!next(value))
                return false;
            (option == "--multi" ? options.multi : options.patch) = value;
        } else if (option == "--channel") {
            // Stored as given, from 1; the default 0 cannot be entered and keeps meaning every
            // channel.
            if (!next(value) || !ParseInt(value, 1, 16, options.channel)) {
                error = "--channel takes a MIDI channel from 1 to 16";
                return false;
            }
        } else if (option == "--rate") {
            if (!next(value) || !ParseInt(value, 1000, 384000, options.rate)) {
                error = "--rate takes a sample rate from 1000 to 384000";
                return false;
            }
        } else if (option == "--block") {
            if (!next(value) || !ParseInt(value, 1, MaxBlockFrames, options.block)) {
                error = "--block takes 1 to 16384 frames";
                return false;
            }
        } else if (option == "--outputs") {
            // ParseInt lets 2 to 16 through; the second test drops the counts in between.
            if (!next(value) || !ParseInt(value, 2, 16, options.outputs) ||
                (options.outputs != 2 && options.outputs != 16)) {
                error = "--outputs takes 2 or 16";
                return false;
            }
        } else if (option == "--tail") {
            if (!next(value) || !ParseNumber(value, value + std::strlen(value), 0.0, 3600.0, options.tail)) {
                error = "--tail takes 0 to 3600 seconds";
                return false;
            }
        } else if (option == "--max-seconds") {
            if (!next(value) || !ParseNumber(value, value + std::strlen(value), 1.0, 1e6, options.maxSeconds)) {
                error = "--max-seconds takes 1 to 1000000 seconds";
                return false;
            }
        } else if (option == "--param") {
            ParameterChange change{};
            if (!next(value) || !ParseParameter(value, change)) {
                error = "--param takes I=V[@SEC] with I 0..511 and V 0..1";
                return false;
            }
            // Kept in command line order; main sorts them by time later.
            options.parameters.push_back(change);
        } else if (option.size() > 1 && option[0] == '-') {
            // The size test lets a lone "-" through as a file name.
            error = "unknown option " + option;
            return false;
        } else {
            files.push_back(option);
        }
    }
    if (secondsGiven && !options.editor) {
        error = "--seconds goes with --editor";
        return false;
    }
    // Decided before the count of files, because the editor wants none where a rendering wants
    // two.
    if (options.editor) {
        if (!files.empty()) {
            error = "--editor takes no song and no output file";
            return false;
        }
        if (!songOption.empty()) {
            error = songOption + " is for rendering a song: not with --editor";
            return false;
        }
        return CheckStartingPatch(options, error);
    }
    if (files.size() != 2) {
        error = "a MIDI file and an output file are needed";
        return false;
    }
    // The order of the two bare words alone tells the song from the output.
    options.song = files[0];
    options.output = files[1];
    return CheckStartingPatch(options, error);
}
