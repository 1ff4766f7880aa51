/*
 * Parses a standard MIDI file held in memory into flat lists of channel events, tempo changes and
 * time signatures, and converts between ticks and seconds. Read checks the header, then hands each
 * track chunk to ReadTrack, which appends to lists shared by all tracks. Read sorts those lists by
 * tick once the last track is in. The conversions and lookups walk them from the front and stop at
 * the first later change, so they need a Read that returned true.
 */
#include "platform/host/MidiFile.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t MetaEvent = 0xFF;
constexpr uint8_t SysexStart = 0xF0;
constexpr uint8_t SysexContinue = 0xF7;
constexpr uint8_t MetaTempo = 0x51;
constexpr uint8_t MetaTimeSignature = 0x58;
// Variable-length quantities hold at most 28 bits in 4 bytes.
constexpr int MaxQuantityBytes = 4;

// The data bytes that follow a channel status.
int DataBytes(uint8_t status)
{
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
    // messages two; the low nibble is the channel.
    uint8_t kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

} // namespace

// Bounds-checked reader over bytes it does not own. It keeps at <= size, since otherwise the
// unsigned subtraction in Left would wrap.
struct MidiFile::Cursor {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    size_t Left() const { return size - at; }
    bool Byte(uint8_t& value)
    {
        if (at >= size)
            return false;
        value = data[at++];
        return true;
    }
    // Seven bits per byte, high group first, the top bit marking that more follow: 0x81 0x48 gives
    // 1 << 7 | 0x48 = 200. On failure tooLong tells four bytes that all announce another from data
    // that simply ran out.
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
        // Compared with what is left rather than as at + n, which could overflow.
        if (n > Left())
            return false;
        at += n;
        return true;
    }
    bool Word32(uint32_t& value)
    {
        if (Left() < 4)
            return false;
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

// Starts from an empty object, so nothing of an earlier file survives; null data counts as an
// empty file. After a failure the lists may hold part of the file, unsorted.
bool MidiFile::Read(const uint8_t* data, size_t size, std::string& error)
{
    *this = MidiFile();
    Cursor file{data, data != nullptr ? size : 0};
    uint32_t headerLength = 0;
    uint16_t format = 0;
    uint16_t tracks = 0;
    uint16_t division = 0;
    if (file.Left() < 8 || std::memcmp(file.data, "MThd", 4) != 0) {
        error = "not a standard MIDI file";
        return false;
    }
    // The size check above covers these eight bytes, so the results of Skip and Word32 need no
    // test.
    file.Skip(4);
    file.Word32(headerLength);
    if (headerLength < 6 || headerLength > file.Left()) {
        error = "truncated or malformed header";
        return false;
    }
    // A header may be longer than the six bytes read here; the rest is stepped over.
    size_t headerEnd = file.at + headerLength;
    file.Word16(format);
    file.Word16(tracks);
    file.Word16(division);
    file.at = headerEnd;
    if (format > 1) {
        error = "MIDI file format " + std::to_string(format) + " is not supported";
        return false;
    }
    if (division == 0) {
        error = "time division 0";
        return false;
    }
    // The top bit marks a division in SMPTE frames, whereas the conversions here need ticks per
    // quarter note.
    if ((division & 0x8000) != 0) {
        error = "SMPTE time division is not supported";
        return false;
    }
    format_ = format;
    trackCount_ = tracks;
    division_ = division;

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
        // Chunks of other types are skipped without counting towards the tracks the header
        // announced.
        if (!isTrack) {
            file.Skip(length);
            continue;
        }
        Cursor chunk{file.data + file.at, length};
        file.Skip(length);
        if (!ReadTrack(chunk, error))
            return false;
        ++track;
    }
    // Stable, so events on the same tick keep their track order and, within a track, their file
    // order. For changes on one tick the later one therefore wins in the lookups.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const MidiFileEvent& a, const MidiFileEvent& b) { return a.tick < b.tick; });
    std::stable_sort(tempos_.begin(), tempos_.end(),
                     [](const MidiTempoChange& a, const MidiTempoChange& b) { return a.tick < b.tick; });
    std::stable_sort(signatures_.begin(), signatures_.end(),
                     [](const MidiTimeSignature& a, const MidiTimeSignature& b) { return a.tick < b.tick; });
    return true;
}

bool MidiFile::ReadTrack(Cursor& track, std::string& error)
{
    uint64_t tick = 0;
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
        // Every event's delta counts, meta events included, so the end is that of the longest
        // track even where it closes with silence.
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
            // Three bytes, high byte first, in microseconds per quarter note: 07 A1 20 is 500000,
            // or 120 quarters a minute.
            if (type == MetaTempo && length >= 3)
                tempos_.push_back({tick, uint32_t(body[0]) << 16 | uint32_t(body[1]) << 8 | body[2]});
            // The denominator is stored as a power of two: 6, 3 means 6/8. The bound of 31 keeps
            // the shift within a positive int.
            if (type == MetaTimeSignature && length >= 2 && body[1] < 31)
                signatures_.push_back({tick, body[0], 1 << body[1]});
            track.Skip(length);
            continue;
        }
        if (status == SysexStart || status == SysexContinue) {
            uint32_t length = 0;
            if (!track.Quantity(length, tooLong))
                return malformed(tooLong ? "variable-length quantity longer than 4 bytes" : "truncated track");
            if (!track.Skip(length))
                return malformed("system exclusive message reaches past the end of its track");
            // System exclusive data cancels running status, so the next event must bring its own
            // status byte.
            running = 0;
            continue;
        }
        MidiFileEvent event{tick, {}, 0};
        // Running status: the byte just read is already the first data byte of a message that
        // repeats the last channel status.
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
        // Fills up to the full message length. Under running status two bytes are already there,
        // so a note-on reads one more and a program change none.
        for (int n = DataBytes(event.bytes[0]) + 1; event.length < n; ++event.length) {
            uint8_t b = 0;
            if (!track.Byte(b))
                return malformed("truncated track");
            if (b >= 0x80)
                return malformed("status byte where a data byte belongs");
            event.bytes[event.length] = b;
        }
        // The limit spans the whole file, as events_ collects all tracks.
        if (events_.size() >= MaxEvents)
            return malformed("too many events");
        events_.push_back(event);
    }
    return true;
}

// Sums the stretches between tempo changes, each at the tempo in force before its change. At 480
// ticks per quarter and 500000 microseconds, 960 ticks last 960 * 500000 / 1e6 / 480 = 1 second.
double MidiFile::TickToSeconds(uint64_t tick) const
{
    double seconds = 0.0;
    uint64_t at = 0;
    uint32_t tempo = DefaultTempo;
    for (const MidiTempoChange& change : tempos_) {
        if (change.tick >= tick)
            break;
        seconds += double(change.tick - at) * tempo / 1e6 / division_;
        at = change.tick;
        tempo = change.microsecondsPerQuarter;
    }
    return seconds + double(tick - at) * tempo / 1e6 / division_;
}

// The inverse walk, giving a fractional tick. With 480 ticks per quarter, tempo 500000 and a
// change to 250000 at tick 480 (0.5 s), 1.0 s gives 480 + 0.5 * 1e6 / 250000 * 480 = 1440.
double MidiFile::SecondsToTicks(double seconds) const
{
    double at = 0.0;
    uint64_t tick = 0;
    uint32_t tempo = DefaultTempo;
    for (const MidiTempoChange& change : tempos_) {
        double next = at + double(change.tick - tick) * tempo / 1e6 / division_;
        if (next > seconds)
            break;
        at = next;
        tick = change.tick;
        tempo = change.microsecondsPerQuarter;
    }
    return double(tick) + (seconds - at) * 1e6 / tempo * division_;
}

uint32_t MidiFile::TempoAt(uint64_t tick) const
{
    uint32_t tempo = DefaultTempo;
    for (const MidiTempoChange& change : tempos_) {
        // A change exactly on the tick already applies.
        if (change.tick > tick)
            break;
        tempo = change.microsecondsPerQuarter;
    }
    return tempo;
}

MidiTimeSignature MidiFile::TimeSignatureAt(uint64_t tick) const
{
    // 4/4 holds until the first signature in the file.
    MidiTimeSignature signature{0, 4, 4};
    for (const MidiTimeSignature& change : signatures_) {
        if (change.tick > tick)
            break;
        signature = change;
    }
    return signature;
}
