// vhost: renders a standard MIDI file through the plug-in module to a float
// WAV file, driving the module through its entry points as an audio host
// would.
#include "programs/host/EditorHost.h"
#include "programs/host/HostInstance.h"
#include "programs/host/MidiFile.h"
#include "programs/host/WavOutput.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// The length of the pointer array each render call passes. Since --outputs takes only 2 or 16, the
// channels written never exceed it.
constexpr int PlugInOutputs = 16;
// The resolution of the transport position handed to the plug-in, whatever division the song has.
// At 480 ticks per quarter note, song tick 720 is 1.5 quarter notes and becomes 1440000.
constexpr int64_t TicksPerQuarter = 960000;
// -120 dBFS.
constexpr float SilenceLevel = 1e-6f;
// How long the tail must stay below SilenceLevel without a break before the rendering ends early.
constexpr double SilenceSeconds = 1.0;

// Returns the exit code, so that main can report and leave in one statement.
int Fail(const std::string& file, const std::string& cause)
{
    std::fprintf(stderr, "vhost: %s: %s\n", file.c_str(), cause.c_str());
    return 1;
}

// Up to six significant digits without trailing zeros: 10800 gives "10800", 12.5 gives "12.5".
std::string FormatSeconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", seconds);
    return text;
}

// The song's channel messages as host events at frame positions.
std::vector<KitMidiEvent> ScheduleEvents(const MidiFile& song, int rate)
{
    std::vector<KitMidiEvent> events;
    events.reserve(song.GetEvents().size());
    for (const MidiFileEvent& event : song.GetEvents()) {
        KitMidiEvent out{};
        // Rounds to the nearest frame: 0.5 s at 44100 is frame 22050. Read has sorted the events
        // by tick, so the positions come out in rising order.
        out.position = std::llround(song.TickToSeconds(event.tick) * rate);
        // A message can be shorter than the array; the bytes after it stay zero from the
        // initialiser.
        std::copy(event.bytes, event.bytes + event.length, out.bytes);
        events.push_back(out);
    }
    return events;
}

// Only the channel messages of one MIDI channel (0..15) go on.
void KeepChannel(std::vector<KitMidiEvent>& events, int channel)
{
    // The low four bits of a channel status are the zero-based channel: 0x93 is removed unless
    // channel is 3. A first byte outside 0x80..0xEF names no channel and stays.
    auto other = [channel](const KitMidiEvent& event) {
        return event.bytes[0] >= 0x80 && event.bytes[0] < 0xF0 && (event.bytes[0] & 0x0F) != channel;
    };
    events.erase(std::remove_if(events.begin(), events.end(), other), events.end());
}

// The song's state at a block's first frame. It reports playing throughout; the render loop
// overrides that for the tail.
KitTransport TransportAt(const MidiFile& song, double seconds)
{
    double tick = song.SecondsToTicks(seconds);
    MidiTimeSignature signature = song.TimeSignatureAt(uint64_t(tick));
    KitTransport transport{};
    transport.playing = 1;
    // Microseconds per quarter note become quarter notes per minute: 500000 gives 120.
    transport.tempo = 60e6 / song.TempoAt(uint64_t(tick));
    transport.numerator = signature.numerator;
    transport.denominator = signature.denominator;
    transport.position = int64_t(tick / song.GetTicksPerQuarter() * TicksPerQuarter);
    return transport;
}

class Progress {
public:
    // Shown only on a terminal, so that a redirected error stream gets no carriage returns.
    Progress(bool shown, double total) : shown_(shown && ::isatty(STDERR_FILENO)), total_(total) {}
    void Show(double seconds)
    {
        // Only every 64th block prints, which keeps small blocks from flooding the terminal.
        if (shown_ && ++calls_ % 64 == 0)
            std::fprintf(stderr, "\rvhost: %.1f / %.1f s", seconds, total_);
    }
    void Done()
    {
        // The padding overwrites what is left of the longer progress line.
        if (shown_)
            std::fprintf(stderr, "\rvhost: done%*s\n", 24, "");
    }

private:
    bool shown_;
    double total_;
    long calls_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "vhost: %s\n%s", error.c_str(), HostUsage());
        return 1;
    }
    if (options.help) {
        std::fputs(HostUsage(), stdout);
        return 0;
    }
    if (options.editor)
        return RunEditorHost(options);

    // The song and the state are read and checked before the output is opened, so a bad input ends
    // the run first.
    std::vector<uint8_t> bytes;
    MidiFile song;
    if (!ReadWholeFile(options.song, bytes, error) || !song.Read(bytes.data(), bytes.size(), error))
        return Fail(options.song, error);
    if (song.GetLengthSeconds() > options.maxSeconds)
        return Fail(options.song, "the song lasts " + FormatSeconds(song.GetLengthSeconds()) +
                                      " s, longer than the limit of " + FormatSeconds(options.maxSeconds) +
                                      " s (--max-seconds)");
    std::vector<uint8_t> state;
    if (!options.state.empty() && !ReadWholeFile(options.state, state, error))
        return Fail(options.state, error);

    WavOutput output;
    if (!output.Open(options.output, options.outputs, options.rate, error))
        return Fail(options.output, "cannot be written (" + error + ")");
    HostInstance instance;
    std::string failed;
    if (!StartInstance(options, state, instance, failed, error))
        return Fail(failed, error);
    // Both point into the instance, which therefore has to outlive the loop and the saving of the
    // state.
    const KitEntryTable& kit = instance.host.Table();
    KitProcessHandle* process = instance.host.Process();
    // A file rendering is a bounce, paced or not: the plug-in renders
    // offline, and pacing changes when blocks are asked for, not their sound.
    kit.SetRenderState(process, KitRenderOffline);

    std::vector<KitMidiEvent> events = ScheduleEvents(song, options.rate);
    // The option counts channels from 1, with 0 for no filter; KeepChannel counts from 0.
    if (options.channel > 0)
        KeepChannel(events, options.channel - 1);
    // The whole song is queued once, ahead of the first block, with positions counted from the
    // start of the song.
    kit.QueueMidi(process, events.data(), int32_t(events.size()));
    std::vector<ParameterChange> changes = options.parameters;
    // Stable, so that changes given for the same time are applied in command line order and the
    // last one stands.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const ParameterChange& a, const ParameterChange& b) { return a.seconds < b.seconds; });

    const int block = options.block;
    // One run of `block` floats per channel: channel c starts at c * block.
    std::vector<float> channels(size_t(PlugInOutputs) * size_t(block));
    float* pointers[PlugInOutputs];
    // Outputs that are not written get a null pointer; the array keeps its full length.
    for (int c = 0; c < PlugInOutputs; ++c)
        pointers[c] = c < options.outputs ? channels.data() + size_t(c) * size_t(block) : nullptr;
    std::vector<float> interleaved(size_t(options.outputs) * size_t(block));

    const int64_t songFrames = std::llround(song.GetLengthSeconds() * options.rate);
    const int64_t tailFrames = std::llround(options.tail * options.rate);
    const int64_t silenceFrames = std::llround(SilenceSeconds * options.rate);
    Progress progress(!options.quiet, double(songFrames) / options.rate);
    size_t nextChange = 0;
    int64_t silentRun = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t position = 0;; position += block) {
        // Computed from the frame count each time, so rounding errors do not add up over a long
        // song.
        double seconds = double(position) / options.rate;
        // Waits for a time measured from the start, not from the previous block, so one late block
        // does not delay those after it.
        if (options.paced)
            std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(seconds)));
        // Changes take effect at block starts. At 44100 with blocks of 512, one set for 0.01 s
        // waits for the second block, at about 0.0116 s; one at 0 comes before the first.
        for (; nextChange < changes.size() && changes[nextChange].seconds <= seconds; ++nextChange)
            kit.SetControlValue(process, changes[nextChange].index + 1,
                                KitContinuousToControl(changes[nextChange].value));
        KitTransport transport = TransportAt(song, seconds);
        transport.playing = position < songFrames ? 1 : 0;
        kit.SetTransport(process, &transport);
        KitRenderCall call{nullptr, 0, pointers, PlugInOutputs, block, block, 0, position, 0};
        kit.Render(process, &call);
        kit.Idle(process);

        bool silent = true;
        for (int f = 0; f < block; ++f)
            for (int c = 0; c < options.outputs; ++c) {
                float value = pointers[c][f];
                // Frame by frame for the file: with 2 outputs, frame 3 of channel 1 lands at 7.
                interleaved[size_t(f) * size_t(options.outputs) + size_t(c)] = value;
                silent = silent && std::fabs(value) < SilenceLevel;
            }
        if (!output.Write(interleaved.data(), block))
            return Fail(options.output, "cannot be written");
        progress.Show(seconds);

        int64_t end = position + block;
        // Silence inside the song does not count towards the end.
        if (end < songFrames)
            continue;
        // A block counts only if it is silent in every written channel. At 44100 with blocks of
        // 512 it takes 87 in a row to reach one second. With a tail of 0 the loop ends with the
        // block that reaches the song's end.
        silentRun = silent ? silentRun + block : 0;
        if (silentRun >= silenceFrames || end - songFrames >= tailFrames)
            break;
    }
    progress.Done();

    // The state is saved first: if that fails, the output is not committed.
    if (!options.saveState.empty() && !SaveState(instance, options.saveState, error))
        return Fail(options.saveState, error);
    if (!output.Commit(error))
        return Fail(options.output, "cannot be written (" + error + ")");
    return 0;
}
