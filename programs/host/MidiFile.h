#pragma once
// A standard MIDI file read from memory: formats 0 and 1, ticks per quarter
// note, the channel messages of every track merged into one list in time
// order, the tempo and time-signature maps, and the song's length. Every
// length and count in the file is checked against the bytes that remain;
// a file that breaks the format (or sets a tempo of 0, which would stop
// time) is refused with the reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MidiFileEvent {
    uint64_t tick;
    // A channel message: status and one or two data bytes.
    uint8_t bytes[3];
    uint8_t length;
};

struct MidiTempoChange {
    uint64_t tick;
    uint32_t microsecondsPerQuarter;
    // When the change happens, from the start of the song.
    double seconds;
};

struct MidiTimeSignature {
    uint64_t tick;
    int32_t numerator;
    int32_t denominator;
};

class MidiFile {
public:
    // Limits that keep a hostile file from claiming unbounded memory.
    static constexpr size_t MaxEvents = 16u << 20;
    static constexpr uint32_t DefaultTempo = 500000;

    // False with the reason when the bytes are no readable MIDI file.
    bool Read(const uint8_t* data, size_t size, std::string& error);

    int32_t GetFormat() const { return format_; }
    int32_t GetTrackCount() const { return trackCount_; }
    int32_t GetTicksPerQuarter() const { return division_; }
    // Channel messages of all tracks by time; at equal times in track order.
    const std::vector<MidiFileEvent>& GetEvents() const { return events_; }
    const std::vector<MidiTempoChange>& GetTempoChanges() const { return tempos_; }
    const std::vector<MidiTimeSignature>& GetTimeSignatures() const { return signatures_; }
    // The latest end of any track, in ticks.
    uint64_t GetEndTick() const { return endTick_; }

    // A tick as seconds from the start through the tempo map. The map's
    // times are summed once, when the file is read, so each of these
    // lookups is a binary search, however many tempo changes a song has.
    double TickToSeconds(uint64_t tick) const;
    double GetLengthSeconds() const { return TickToSeconds(endTick_); }
    // The inverse: the (fractional) tick at a time.
    double SecondsToTicks(double seconds) const;
    // The tempo (microseconds per quarter) and time signature at a tick.
    uint32_t TempoAt(uint64_t tick) const;
    MidiTimeSignature TimeSignatureAt(uint64_t tick) const;
    // The tempo and signature entries looked at so far, by the pass that
    // sums the map's times and by every lookup: what the map has cost.
    uint64_t GetMapSteps() const { return mapSteps_; }

private:
    struct Cursor;
    bool ReadTrack(Cursor& track, std::string& error);
    // Seconds of a stretch of ticks at a tempo.
    double Span(uint64_t ticks, uint32_t tempo) const;

    int32_t format_ = 0;
    int32_t trackCount_ = 0;
    int32_t division_ = 0;
    std::vector<MidiFileEvent> events_;
    std::vector<MidiTempoChange> tempos_;
    std::vector<MidiTimeSignature> signatures_;
    uint64_t endTick_ = 0;
    mutable uint64_t mapSteps_ = 0;
};
