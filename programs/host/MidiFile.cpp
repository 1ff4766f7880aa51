/*
 * Reads a standard MIDI file of format 0 or 1 into lists of channel messages, tempo changes and
 * time signatures, then converts between ticks and seconds. Read walks the chunks with a Cursor,
 * and ReadTrack adds each track to the shared lists, counting its ticks from 0. Read then sorts
 * the lists by tick and gives every tempo change its time in seconds. The lookups are binary
 * searches over these lists, so they need a Read that succeeded. They also count their comparisons
 * in mapSteps_.
 */
#include "programs/host/MidiFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t MetaEvent = 0xFF;
constexpr uint8_t SysexStart = 0xF0;
// Treated like SysexStart: a length follows, and that many bytes are skipped.
constexpr uint8_t SysexContinue = 0xF7;
constexpr uint8_t MetaTempo = 0x51;
constexpr uint8_t MetaTimeSignature = 0x58;
// Variable-length quantities hold at most 28 bits in 4 bytes.
constexpr int MaxQuantityBytes = 4;

// The data bytes that follow a channel status.
int DataBytes(uint8_t status)
{
    // The low four bits are the channel and do not affect the length: 0xC5 (program change) has
    // one data byte, 0x95 (note on) two. Meant for statuses 0x80 to 0xEF only.
    uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

} // namespace

// A reader over borrowed bytes that refuses to pass their end. Multi-byte numbers are big-endian,
// as the format stores them. A failed Byte, Skip, Word32 or Word16 leaves the position alone; a
// failed Quantity may have moved it.
struct MidiFile::Cursor {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    // The subtraction is unsigned, so `at` must never pass `size`; code that sets it directly has
    // to keep to that.
    size_t Left() const { return size - at; }
    bool Byte(uint8_t& value)
    {
        if (at >= size)
            return false;
        value = data[at++];
        return true;
    }
    // Seven bits per byte, highest first, with the top bit set on all but the last: 0x81 0x48 is 1
    // * 128 + 72 = 200. On failure, tooLong tells an overlong number from data that ran out.
    bool Quantity(uint32_t& value, bool& tooLong)
    {
        value = 0;
        tooLong = false;
        for (int i = 0; i < MaxQuantityBytes; ++i) {
            uint8_t b = 0;
            if (!Byte(b))
                return false;
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0)
                return true;
        }
        tooLong = true;
        return false;
    }
    bool Skip(size_t n)
    {
        // Compared with what is left rather than adding n to the position, which could overflow.
        if (n > Left())
            return false;
        at += n;
        return true;
    }
    bool Word32(uint32_t& value)
    {
        if (Left() < 4)
            return false;
        // Widened before the shift, because a first byte of 0x80 or more moved up 24 bits does not
        // fit a signed int.
        value = uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
        at += 4;
        return true;
    }
    bool Word16(uint16_t& value)
    {
        if (Left() < 2)
            return false;
        value = uint16_t(data[at] << 8 | data[at + 1]);
        at += 2;
        return true;
    }
};

// Starts from an empty object, so it can be called again. After a failure, what was read up to
// then stays in the lists.
bool MidiFile::Read(const uint8_t* data, size_t size, std::string& error)
{
    *this = MidiFile();
    // Null data counts as an empty file and fails the signature check.
    Cursor file{data, data != nullptr ? size : 0};
    uint32_t headerLength = 0;
    uint16_t format = 0;
    uint16_t tracks = 0;
    uint16_t division = 0;
    // Eight bytes are the signature and the length, so the two reads after this check cannot fail.
    if (file.Left() < 8 || std::memcmp(file.data, "MThd", 4) != 0) {
        error = "not a standard MIDI file";
        return false;
    }
    file.Skip(4);
    file.Word32(headerLength);
    // Six bytes hold the three fields read below, whose results are therefore not checked.
    if (headerLength < 6 || headerLength > file.Left()) {
        error = "truncated or malformed header";
        return false;
    }
    // A header may be longer than its known fields; the rest is stepped over.
    size_t headerEnd = file.at + headerLength;
    file.Word16(format);
    file.Word16(tracks);
    file.Word16(division);
    file.at = headerEnd;
    // Format 2 holds independent sequences, which do not share the one time line the tracks are
    // merged on here.
    if (format > 1) {
        error = "MIDI file format " + std::to_string(format) + " is not supported";
        return false;
    }
    if (division == 0) {
        error = "time division 0";
        return false;
    }
    if ((division & 0x8000) != 0) {
        // The top bit marks a division in frames per second instead of ticks per quarter note.
        error = "SMPTE time division is not supported";
        return false;
    }
    format_ = format;
    trackCount_ = tracks;
    division_ = division;

    // Only track chunks are counted. Any other chunk is skipped, and since each takes at least
    // eight bytes the loop comes to an end.
    for (size_t track = 0; track < tracks;) {
        uint32_t length = 0;
        if (file.Left() < 8) {
            error = "truncated: " + std::to_string(track) + " of " + std::to_string(tracks) + " tracks present";
            return false;
        }
        bool isTrack = std::memcmp(file.data + file.at, "MTrk", 4) == 0;
        file.Skip(4);
        file.Word32(length);
        if (length > file.Left()) {
            error = "chunk reaches past the end of the file";
            return false;
        }
        if (!isTrack) {
            file.Skip(length);
            continue;
        }
        // The track gets a cursor of its own, so a malformed event cannot read into the next
        // chunk.
        Cursor chunk{file.data + file.at, length};
        file.Skip(length);
        if (!ReadTrack(chunk, error))
            return false;
        ++track;
    }
    // Stable, so events at the same tick keep their file order: a note off written before a note
    // on still comes first.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.tick < b.tick; });
    std::stable_sort(tempos_.begin(), tempos_.end(),
                     [](const MidiTempoChange& a, const MidiTempoChange& b) { return a.tick < b.tick; });
    std::stable_sort(signatures_.begin(), signatures_.end(),
                     [](const MidiTimeSignature& a, const MidiTimeSignature& b) { return a.tick < b.tick; });
    uint64_t at = 0;
    uint32_t tempo = DefaultTempo;
    double seconds = 0.0;
    for (MidiTempoChange& change : tempos_) {
        ++mapSteps_;
        // The stretch up to a change runs at the tempo before it. With division 480, a change to
        // 500000 at tick 0 and another at tick 960 get 0 s and 1 s.
        seconds += Span(change.tick - at, tempo);
        change.seconds = seconds;
        at = change.tick;
        tempo = change.microsecondsPerQuarter;
    }
    return true;
}

bool MidiFile::ReadTrack(Cursor& track, std::string& error)
{
    uint64_t tick = 0;
    // 0 means no running status, which no real status can equal.
    uint8_t running = 0;
    auto malformed = [&error](const char* what) {
        error = what;
        return false;
    };
    while (track.Left() > 0) {
        uint32_t delta = 0;
        bool tooLong = false;
        if (!track.Quantity(delta, tooLong))
            return malformed(tooLong ? "variable-length quantity longer than 4 bytes" : "truncated track");
        tick += delta;
        // Every delta counts, also one before a meta event, so the end can lie after the last
        // channel message. The longest track decides.
        endTick_ = std::max(endTick_, tick);
        uint8_t status = 0;
        if (!track.Byte(status))
            return malformed("truncated track");
        if (status == MetaEvent) {
            uint8_t type = 0;
            uint32_t length = 0;
            if (!track.Byte(type) || !track.Quantity(length, tooLong))
                return malformed(tooLong ? "variable-length quantity longer than 4 bytes" : "truncated track");
            if (length > track.Left())
                return malformed("meta event reaches past the end of its track");
            const uint8_t* body = track.data + track.at;
            // Three bytes, highest first: 07 A1 20 is 500000 microseconds per quarter note.
            if (type == MetaTempo && length >= 3) {
                const uint32_t tempo = uint32_t(body[0]) << 16 | uint32_t(body[1]) << 8 | body[2];
                // A tempo of 0 would later be a divisor, in SecondsToTicks and in the transport's
                // tempo.
                if (tempo == 0) {
                    error = "tempo of 0 microseconds per quarter note at tick " + std::to_string(tick);
                    return false;
                }
                tempos_.push_back({tick, tempo, 0.0});
            }
            // The denominator is stored as a power of two: 06 03 is 6/8. The limit of 31 keeps the
            // shift within a positive int; a signature beyond it is ignored.
            if (type == MetaTimeSignature && length >= 2 && body[1] < 31)
                signatures_.push_back({tick, body[0], 1 << body[1]});
            // The body was read through a pointer, so the cursor still stands at its start.
            track.Skip(length);
            continue;
        }
        if (status == SysexStart || status == SysexContinue) {
            uint32_t length = 0;
            if (!track.Quantity(length, tooLong))
                return malformed(tooLong ? "variable-length quantity longer than 4 bytes" : "truncated track");
            if (!track.Skip(length))
                return malformed("system exclusive message reaches past the end of its track");
            // A system exclusive message ends the running status; the next channel message must
            // bring its own.
            running = 0;
            continue;
        }
        MidiFileEvent event{tick, {}, 0};
        // Running status: this byte is already the first data byte. After 90 3C 64, a delta and 40
        // 64 make another note on.
        if (status < 0x80) {
            if (running == 0)
                return malformed("data byte without a status");
            event.bytes[0] = running;
            event.bytes[1] = status;
            event.length = 2;
        } else if (status >= 0xF0) {
            return malformed("system message inside a track");
        } else {
            running = status;
            event.bytes[0] = status;
            event.length = 1;
        }
        // The length counts the status too. A program change under running status is already
        // complete with two bytes, and the loop does not run.
        for (int n = DataBytes(event.bytes[0]) + 1; event.length < n; ++event.length) {
            uint8_t b = 0;
            if (!track.Byte(b))
                return malformed("truncated track");
            if (b >= 0x80)
                return malformed("status byte where a data byte belongs");
            event.bytes[event.length] = b;
        }
        // The limit covers all tracks together, as they share the list.
        if (events_.size() >= MaxEvents)
            return malformed("too many events");
        events_.push_back(event);
    }
    return true;
}

// The time of a stretch at one tempo: 480 ticks at 500000 with division 480 last 0.5 s.
double MidiFile::Span(uint64_t ticks, uint32_t tempo) const { return double(ticks) * tempo / 1e6 / division_; }

double MidiFile::TickToSeconds(uint64_t tick) const
{
    // The last change before the tick.
    auto next = std::lower_bound(tempos_.begin(), tempos_.end(), tick,
                                 [this](const MidiTempoChange& change, uint64_t at) {
                                     ++mapSteps_;
                                     return change.tick < at;
                                 });
    if (next == tempos_.begin())
        return Span(tick, DefaultTempo);
    // If the change at tick 960 and 1 s sets 250000, tick 1440 with division 480 is 1 + 0.25 =
    // 1.25 s. A tick exactly on a change is reached from the one before, which gives the same
    // time.
    const MidiTempoChange& change = *(next - 1);
    return change.seconds + Span(tick - change.tick, change.microsecondsPerQuarter);
}

// The inverse of TickToSeconds. The result keeps its fraction, which callers cut off for the
// lookups by tick.
double MidiFile::SecondsToTicks(double seconds) const
{
    // The last change at or before the time; the changes' times never
    // decrease, as no tempo is 0.
    auto next = std::upper_bound(tempos_.begin(), tempos_.end(), seconds,
                                 [this](double at, const MidiTempoChange& change) {
                                     ++mapSteps_;
                                     return at < change.seconds;
                                 });
    if (next == tempos_.begin())
        return seconds * 1e6 / DefaultTempo * division_;
    const MidiTempoChange& change = *(next - 1);
    // With the same changes, 1.25 s gives 960 + 0.25 * 1e6 / 250000 * 480 = 1440.
    return double(change.tick) + (seconds - change.seconds) * 1e6 / change.microsecondsPerQuarter * division_;
}

// A change exactly at the tick already counts, and of several at one tick the last in file order
// wins.
uint32_t MidiFile::TempoAt(uint64_t tick) const
{
    auto next = std::upper_bound(tempos_.begin(), tempos_.end(), tick,
                                 [this](uint64_t at, const MidiTempoChange& change) {
                                     ++mapSteps_;
                                     return at < change.tick;
                                 });
    return next == tempos_.begin() ? DefaultTempo : (next - 1)->microsecondsPerQuarter;
}

MidiTimeSignature MidiFile::TimeSignatureAt(uint64_t tick) const
{
    auto next = std::upper_bound(signatures_.begin(), signatures_.end(), tick,
                                 [this](uint64_t at, const MidiTimeSignature& change) {
                                     ++mapSteps_;
                                     return at < change.tick;
                                 });
    // Until the first signature the song is in 4/4, the format's default.
    return next == signatures_.begin() ? MidiTimeSignature{0, 4, 4} : *(next - 1);
}
