/*
 * Checks the MIDI file reader in three ways: against the Python library mido on real songs,
 * against small files built byte by byte whose results or refusals are known, and against limits
 * on memory and lookup steps for a very long tempo map. The built files come from Bytes, which
 * makes track data, and Smf, which wraps it in chunks; Parse hands the result to a fresh MidiFile.
 */
#include "programs/host/MidiFile.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The shell expands the pattern and ls sorts the names. An empty list does not pass unnoticed, as
// the test that uses it asks for at least 30 songs.
std::vector<std::string> Songs()
{
    std::istringstream list(RunCommand(std::string("ls ") + SongFolder + "/*.mid"));
    std::vector<std::string> songs;
    for (std::string line; std::getline(list, line);)
        songs.push_back(line);
    return songs;
}

// The length is passed along, so zero bytes in the data do not end it.
bool Parse(const std::string& bytes, MidiFile& file, std::string& error)
{
    return file.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error);
}

// A header chunk and the given track chunks.
std::string Smf(uint16_t format, uint16_t division, const std::vector<std::string>& tracks, int declared = -1)
{
    // The brace lists build strings from single characters, which keeps zero bytes that a C string
    // would end at. MIDI files store numbers with the high byte first.
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto be16 = [](uint16_t v) { return std::string{char(v >> 8), char(v)}; };
    // `declared` lets the header announce another number of tracks than follows; -1 announces the
    // true one. The cases below patch fixed places in this layout: the header's length at bytes 4
    // to 7, the first track's length at 18 to 21 and its data from 22.
    std::string out = "MThd" + be32(6) + be16(format) + be16(uint16_t(declared < 0 ? tracks.size() : declared)) +
                      be16(division);
    for (const std::string& track : tracks)
        out += "MTrk" + be32(uint32_t(track.size())) + track;
    return out;
}

// Takes ints so that values above 127 can be written without casts.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += char(v);
    return out;
}

} // namespace

TEST(MidiFile, AgreesWithMidoOnEverySongOfTheCollection)
{
    std::vector<std::string> songs = Songs();
    ASSERT_GE(songs.size(), 30u);
    // mido's messages per song: absolute ticks of the channel messages of all
    // tracks merged, their bytes, and the song's length in seconds.
    std::string script = "import mido\n"
                         "for path in [" ;
    for (const std::string& song : songs)
        script += "'" + song + "',";
    // The sort goes by tick and then by track, and Python's sort is stable, so messages of one
    // track at one tick keep their order. The reader has to merge its tracks in the same way. repr
    // prints the length with enough digits to give back the same double.
    script += "]:\n"
              "    f = mido.MidiFile(path)\n"
              "    print('song', path, repr(f.length), f.ticks_per_beat)\n"
              "    events = []\n"
              "    for i, track in enumerate(f.tracks):\n"
              "        t = 0\n"
              "        for m in track:\n"
              "            t += m.time\n"
              "            if not m.is_meta and m.type != 'sysex':\n"
              "                events.append((t, i, m.bytes()))\n"
              "    events.sort(key=lambda e: (e[0], e[1]))\n"
              "    for t, i, b in events:\n"
              "        print(t, ' '.join(str(x) for x in b))\n";
    std::istringstream expected(RunPython(script));

    std::string line;
    // The first "song" line is read ahead. After that, the inner loop stops on the next song's
    // line and leaves it in `line` for the following round.
    std::getline(expected, line);
    for (const std::string& song : songs) {
        ASSERT_EQ(line.rfind("song " + song + " ", 0), 0u) << line;
        // Skips "song " and the space after the path, 6 characters beside the path itself.
        std::istringstream header(line.substr(6 + song.size()));
        double length = 0.0;
        int division = 0;
        header >> length >> division;
        MidiFile file;
        std::string error;
        ASSERT_TRUE(Parse(ReadBytes(song), file, error)) << song << ": " << error;
        EXPECT_EQ(file.GetTicksPerQuarter(), division) << song;
        // The tolerance grows with the length, as rounding errors do: 1e-9 seconds up to one
        // second, 2e-7 for a song of 200 seconds.
        EXPECT_NEAR(file.GetLengthSeconds(), length, 1e-9 * std::max(1.0, length)) << song;
        size_t index = 0;
        while (std::getline(expected, line) && line.rfind("song ", 0) != 0) {
            std::istringstream fields(line);
            uint64_t tick = 0;
            fields >> tick;
            // Stops before reading past the reader's events when mido has more; the comparison
            // after the loop catches the reverse.
            ASSERT_LT(index, file.GetEvents().size()) << song;
            const MidiFileEvent& event = file.GetEvents()[index++];
            EXPECT_EQ(event.tick, tick) << song << " event " << index;
            for (int b = 0, value = 0; fields >> value; ++b)
                ASSERT_EQ(event.bytes[b], value) << song << " event " << index;
        }
        EXPECT_EQ(index, file.GetEvents().size()) << song;
    }
}

TEST(MidiFile, TempoMapAndRunningStatus)
{
    // 96 ticks per quarter; 120 bpm, then 60 bpm from tick 96.
    std::string track = Bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo 500000
                               0x00, 0x90, 60, 100,                      // note on
                               0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // tick 96: tempo 1000000
                               0x00, 62, 90,                             // running status
                               0x60, 0x80, 60, 0,                        // tick 192
                               0x00, 0xFF, 0x58, 0x04, 3, 3, 24, 8,      // 3/8
                               0x00, 0xFF, 0x2F, 0x00});
    MidiFile file;
    std::string error;
    ASSERT_TRUE(Parse(Smf(0, 96, {track}), file, error)) << error;
    // Three channel messages; tempo, time signature and end of track are not events.
    ASSERT_EQ(file.GetEvents().size(), 3u);
    // The second note came without a status byte, and the event must carry the one it inherits.
    EXPECT_EQ(file.GetEvents()[1].bytes[0], 0x90);
    EXPECT_EQ(file.GetEvents()[1].bytes[1], 62);
    EXPECT_EQ(file.GetEndTick(), 192u);
    // 96 ticks at 500000 microseconds per quarter last 0.5 s, and the next 96 at 1000000 last 1 s,
    // so tick 192 is at 1.5 s. The time 1.0 s lies 0.5 s into the slower part: 96 + 48 = 144
    // ticks.
    EXPECT_DOUBLE_EQ(file.TickToSeconds(96), 0.5);
    EXPECT_DOUBLE_EQ(file.GetLengthSeconds(), 1.5);
    EXPECT_DOUBLE_EQ(file.SecondsToTicks(1.0), 144.0);
    EXPECT_EQ(file.TempoAt(100), 1000000u);
    // The file stores the denominator as a power of two: 3 stands for 8.
    EXPECT_EQ(file.TimeSignatureAt(192).numerator, 3);
    EXPECT_EQ(file.TimeSignatureAt(192).denominator, 8);
}

TEST(MidiFile, MalformedFilesAreRefusedWithTheirReason)
{
    std::string good = Bytes({0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    std::string whole = Smf(1, 96, {good, good});
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Each case carries one kind of damage and the exact text expected for it. "track cut"
    // shortens the data while the chunk still declares its old length; "five-byte length" sets the
    // continuation bit in four bytes running; "tempo 0" comes after a delta of 0x10, hence tick 16
    // in its message.
    const Case cases[] = {
        {"empty", "", "not a standard MIDI file"},
        {"no header", "RIFF....WAVE", "not a standard MIDI file"},
        {"header cut", whole.substr(0, 10), "truncated or malformed header"},
        {"short header length", Smf(0, 96, {}).replace(7, 1, 1, char(5)), "truncated or malformed header"},
        {"track cut", whole.substr(0, whole.size() - 3), "chunk reaches past the end of the file"},
        {"tracks missing", Smf(1, 96, {good}, 3), "truncated: 1 of 3 tracks present"},
        {"chunk past end", Smf(0, 96, {good}).replace(18, 4, Bytes({0x7F, 0xFF, 0xFF, 0xFF})),
         "chunk reaches past the end of the file"},
        {"five-byte length", Smf(0, 96, {Bytes({0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100})}),
         "variable-length quantity longer than 4 bytes"},
        {"division 0", Smf(0, 0, {good}), "time division 0"},
        {"SMPTE division", Smf(0, 0xE728, {good}), "SMPTE time division is not supported"},
        {"format 2", Smf(2, 96, {good}), "MIDI file format 2 is not supported"},
        {"data byte first", Smf(0, 96, {Bytes({0x00, 60, 100})}), "data byte without a status"},
        {"status as data", Smf(0, 96, {Bytes({0x00, 0x90, 0x90, 100})}), "status byte where a data byte belongs"},
        {"message cut", Smf(0, 96, {Bytes({0x00, 0x90, 60})}), "truncated track"},
        {"meta past track", Smf(0, 96, {Bytes({0x00, 0xFF, 0x01, 0x40, 'a'})}),
         "meta event reaches past the end of its track"},
        {"sysex past track", Smf(0, 96, {Bytes({0x00, 0xF0, 0x40, 1, 2})}),
         "system exclusive message reaches past the end of its track"},
        // Time would stand still: every later event at one instant.
        {"tempo 0", Smf(0, 96, {Bytes({0x00, 0x90, 60, 100, 0x10, 0xFF, 0x51, 0x03, 0, 0, 0, 0x10, 0x80, 60, 0})}),
         "tempo of 0 microseconds per quarter note at tick 16"},
    };
    for (const Case& c : cases) {
        MidiFile file;
        std::string error;
        EXPECT_FALSE(Parse(c.bytes, file, error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
    MidiFile file;
    std::string error;
    // The undamaged file must be read, which shows that the refusals come from the damage. Two
    // notes on and two off make 4 events.
    EXPECT_TRUE(Parse(whole, file, error)) << error;
    EXPECT_EQ(file.GetEvents().size(), 4u);
}

namespace {

// The peak resident kilobytes of this process so far.
long PeakKilobytes()
{
    // Linux counts this in kilobytes, and it never falls, so a difference shows only growth beyond
    // the earlier peak.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(MidiFile, ManyTempoChangesAreScheduledInOnePass)
{
    // 1.2 MB: at every tick a tempo change, 10 and 30 microseconds per
    // quarter by turns, and a controller message; one tick per quarter.
    const int changes = 110000;
    std::string track;
    for (int j = 0; j < changes; ++j) {
        // The first delta is 0 and the others are 1, so change j stands at tick j. With the
        // controller message a round takes 7 + 4 = 11 bytes, 1210000 in all.
        track += Bytes({j == 0 ? 0x00 : 0x01, 0xFF, 0x51, 0x03, 0, 0, j % 2 == 0 ? 10 : 30});
        track += Bytes({0x00, 0xB0, 0x07, 0x64});
    }
    track += Bytes({0x01, 0xFF, 0x2F, 0x00});
    const std::string bytes = Smf(0, 1, {track});
    ASSERT_GT(bytes.size(), 1200000u);

    // Read once the input is built, so that the growth measured is that of reading and asking.
    const long before = PeakKilobytes();
    MidiFile file;
    std::string error;
    ASSERT_TRUE(Parse(bytes, file, error)) << error;
    ASSERT_EQ(file.GetEvents().size(), size_t(changes));
    // What the host asks: every event's time, then the transport at the
    // start of every block of 512 frames at 44100 Hz.
    std::vector<double> times;
    for (const MidiFileEvent& event : file.GetEvents())
        times.push_back(file.TickToSeconds(event.tick));
    std::vector<uint32_t> tempos;
    const double length = file.GetLengthSeconds();
    for (double seconds = 0.0; seconds < length; seconds += 512.0 / 44100.0) {
        const double tick = file.SecondsToTicks(seconds);
        tempos.push_back(file.TempoAt(uint64_t(tick)));
        EXPECT_EQ(file.TimeSignatureAt(uint64_t(tick)).numerator, 4);
    }
    EXPECT_LT(PeakKilobytes() - before, 200 * 1024);
    // One pass sums the map; every lookup after it is a binary search of
    // at most bit_width(changes) + 1 entries, where a walk from the start
    // would look at half the map each time.
    const uint64_t lookups = times.size() + 1 + 3 * tempos.size();
    // bit_width(110000) is 17, so a lookup may take 18 steps. That allows about 2.1 million steps
    // in total, where walks over half the map would need some 6 billion.
    EXPECT_LE(file.GetMapSteps(), changes + lookups * uint64_t(std::bit_width(unsigned(changes)) + 1));

    // Two ticks last 40 microseconds.
    EXPECT_NEAR(length, changes * 20e-6, 1e-9);
    // j / 2 counts the finished pairs of 40 microseconds, and an odd tick adds the 10 of the fast
    // tick before it: tick 3 is at 40 + 10 = 50 microseconds.
    for (int j : {0, 1, 2, 3, 999, 1000, changes - 1})
        EXPECT_NEAR(times[size_t(j)], (j / 2) * 40e-6 + (j % 2) * 10e-6, 1e-9) << j;
    // 5 microseconds after tick j is half a tick where a tick lasts 10, and a sixth where it lasts
    // 30.
    for (int j : {0, 1, 2, 777, changes - 2})
        EXPECT_NEAR(file.SecondsToTicks(times[size_t(j)] + 5e-6), j + (j % 2 == 0 ? 0.5 : 1.0 / 6.0), 1e-6) << j;
    // The 2.2 seconds hold about 190 blocks; the check keeps the loop below from passing on an
    // empty list.
    ASSERT_GT(tempos.size(), 100u);
    for (uint32_t tempo : tempos)
        EXPECT_TRUE(tempo == 10 || tempo == 30) << tempo;
}
