/*
 * Checks that GigaStudio pool samples come out as WAV and AIFF files with the right frames.
 * Entries are raw LIST "wave" bytes from two sources: WaveEntries cuts them out of a .gig that
 * WriteGig makes, and a Python script builds compressed ones. Both go through Write, where the
 * tests expect 2 for a written file and 1 for a refused entry. The results are held against sox,
 * gigextract or the script's own PCM, so these programs must be installed.
 */
#include "converter/files/ChunkFinder.h"
#include "converter/files/FileUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/readers/giga/GigaFile.h"
#include "converter/readers/giga/GigaSamples.h"

#include "tests/converter/GigaTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every pool entry's LIST "wave", as the driver reads it.
std::vector<std::string> WaveEntries(const std::u16string& path)
{
    // ReadGiga has to fill info first: opening the pool takes it, and the loop below takes its
    // entry count.
    GigaFileInfo info;
    ReadGiga(path, info);
    GigaPoolCursor cursor;
    OpenGigaWavePool(path, info, cursor);
    std::vector<std::string> entries;
    for (int32_t i = 0; i < info.poolEntryCount; ++i) {
        const int64_t position = GetGigaSamplePosition(cursor, i);
        ByteBuffer entry;
        // Reads from cursor.path, not path, since a pool entry may lie in an extension file beside
        // the .gig. A failed read is reported but its entry is still added, so the indices keep to
        // the pool order.
        EXPECT_TRUE(FileUtil::ReadFileRange(cursor.path, entry, position, ReadGigaWaveHead(cursor, position).size));
        entries.push_back(BytesOf(entry));
    }
    return entries;
}

int Write(const std::string& entry, bool aiff, const std::u16string& path)
{
    // A fresh buffer for each call leaves the caller's entry as it was, so one entry can be
    // written several times.
    ByteBuffer image = BufferOf(entry);
    return WriteWaveImage(image, aiff, path);
}

// The test files' samples are sox's sines (channels, bits, seed as the
// writer gives them); the extraction, in WAV and AIFF, holds sox's frames
// and the dump tool's.
TEST(GigaSamples, ExtractedFramesEqualSoxsFramesAndTheDumpToolsExtractionInWavAndAiff)
{
    ScratchFolder folder;
    // In pool order, because gigextract's file names are built from them by index.
    const char* names[] = {"Kick", "Pad Stereo", "Bell 24", "Release Noise", "Unused"};
    std::string pairs;
    for (const int version : {2, 3}) {
        const std::string v = std::to_string(version);
        const std::string gig = WriteGig(folder, version, "v" + v + ".gig");
        // The placeholder file puts the folder there before gigextract writes into it.
        folder.Write("theirs" + v + "/.keep", "");
        RunCommand("gigextract '" + gig + "' '" + folder.Os("theirs" + v) + "' >/dev/null");
        const std::vector<std::string> entries = WaveEntries(FromOsPath(gig));
        // Must stop the test on failure: the loop indexes names by entry, and that array has five
        // elements.
        ASSERT_EQ(entries.size(), 5u);
        for (std::size_t i = 0; i < entries.size(); ++i)
            for (const bool aiff : {false, true}) {
                const std::string ours = "ours" + v + "_" + std::to_string(i) + (aiff ? ".aif" : ".wav");
                ASSERT_EQ(Write(entries[i], aiff, folder.Path(ours)), 2) << ours;
                // One Python tuple for each written file. gigextract counts from 1 while the last
                // member counts from 0 to index the sox list: entry 2 of version 3 as AIFF pairs
                // ours3_2.aif with "theirs3/3_Bell 24.wav" and 2.
                pairs += "('" + folder.Os(ours) + "', '" + folder.Os("theirs" + v + "/" + std::to_string(i + 1) + "_" +
                                                                      names[i] + ".wav") + "', " + std::to_string(i) +
                         "),\n";
            }
    }
    // Two versions, five entries and two formats make 20 pairs, and each must match both
    // references. Reading everything as int32 puts 16 and 24 bits on one scale, sox's -D turns off
    // the dither that would spoil exact equality, and the check for a peak above 0 keeps silence
    // from passing.
    EXPECT_EQ(RunPython(R"(
import soundfile, numpy, subprocess
pairs = [)" + pairs + R"(]
# Channels, bits and seed of each sample, as the writer makes them.
made = [(1, 16, 1), (2, 16, 2), (1, 24, 3), (1, 16, 4), (1, 16, 5)]
sox = []
for k, (channels, bits, seed) in enumerate(made):
    path = ')" + folder.Os("sox") + R"(%d.wav' % k
    sines = ['sine', str(110 * seed)] + (['sine', str(165 * seed)] if channels == 2 else [])
    subprocess.run(['sox', '-D', '-R', '-r', '44100', '-n', '-r', '44100', '-e', 'signed-integer', '-b', str(bits),
                    '-c', str(channels), path, 'synth', '300s'] + sines + ['vol', '0.5'], check=True)
    sox.append(soundfile.read(path, dtype='int32', always_2d=True)[0])
same = made_by_sox = 0
for ours, theirs, k in pairs:
    a, ra = soundfile.read(ours, dtype='int32', always_2d=True)
    b, rb = soundfile.read(theirs, dtype='int32', always_2d=True)
    same += int(ra == rb and a.shape == b.shape and numpy.array_equal(a, b) and len(a) == 300)
    made_by_sox += int(a.shape == sox[k].shape and numpy.array_equal(a, sox[k]) and numpy.abs(a).max() > 0)
print(same, made_by_sox, len(pairs))
)"),
              "20 20 20\n");
}

TEST(GigaSamples, AnEntryIsWrittenInPlaceOfAnOlderFileAndAFailedWriteWritesNothing)
{
    ScratchFolder folder;
    const std::vector<std::string> entries = WaveEntries(FromOsPath(WriteGig(folder, 3)));
    // Longer than the new file, whose data take 600 bytes (300 mono frames of 16 bits), so any of
    // the old content left behind would show as x's.
    folder.Write("kick.wav", std::string(5000, 'x'));
    ASSERT_EQ(Write(entries[0], false, folder.Path("kick.wav")), 2);
    const std::string written = ReadBytes(folder.Os("kick.wav"));
    EXPECT_EQ(written.substr(0, 4), "RIFF");
    EXPECT_EQ(written.find("xxxx"), std::string::npos);
    // The group index and what follows it are gone; the data stay.
    EXPECT_EQ(written.find("3gix"), std::string::npos);
    // The 600 bytes start at the chunk id: 8 of id and size, then 592 of samples.
    EXPECT_NE(written.find(entries[0].substr(entries[0].find("data"), 600)), std::string::npos);

    // The folder does not exist, so the file cannot be opened. Any result but 2 will do here.
    EXPECT_NE(Write(entries[0], false, folder.Path("missing/kick.wav")), 2);
    EXPECT_FALSE(FileUtil::FileExists(folder.Path("missing/kick.wav")));
    std::string empty = entries[0];
    // Clears the size that follows the four id bytes; the sample bytes stay in the entry, but the
    // chunk now declares none.
    empty.replace(empty.find("data") + 4, 4, std::string(4, '\0'));
    EXPECT_EQ(Write(empty, false, folder.Path("empty.wav")), 1);
    EXPECT_FALSE(FileUtil::FileExists(folder.Path("empty.wav")));
}

// Compressed entries made from smooth tones by an encoder written apart
// from the decoder: every mode pair, short last frames, mono and stereo,
// and entries whose frame table does not fit their data.
const char* CompressedEntries = R"(
import struct, numpy, sys
folder = sys.argv[1]
F = 2048
def tone(n, period, phase):
    k = numpy.arange(n)
    return numpy.round(9000 * numpy.sin(2 * numpy.pi * k / period + phase)).astype(numpy.int64)
def encode_channel(x):
    # Start so that the first byte is 0: d is the first step, y one step
    # before the first sample.
    d = int(x[0]) - int(x[1]) if len(x) > 1 else 0
    y = int(x[0]) + d
    header = struct.pack('<hh', y, d)
    out = bytearray()
    for v in x:
        dn = y - int(v)
        b = d - dn
        assert -128 <= b <= 127
        out.append(b & 0xff)
        d, y = dn, int(v)
    return header, out
def frame(channels, modes, block):
    head = bytes([modes[0], modes[1] if channels == 2 else 0])
    starts, bodies = b'', []
    for c in range(channels):
        if modes[c] == 1:
            s, body = encode_channel(block[:, c])
            starts += s
            bodies.append(body)
        else:
            bodies.append(b''.join(struct.pack('<h', int(v)) for v in block[:, c]))
    width = [1 if modes[c] == 1 else 2 for c in range(channels)]
    inter = bytearray()
    for k in range(len(block)):
        for c in range(channels):
            inter += bodies[c][k * width[c]:(k + 1) * width[c]]
    return head + starts + bytes(inter)
def chunk(cid, data):
    return cid + struct.pack('<I', len(data)) + data + (b'\0' if len(data) % 2 else b'')
def entry(channels, pattern, last, count_words=None, per_frame=F):
    n = F * (len(pattern) - 1) + last
    pcm = numpy.stack([tone(n, 180 + 40 * c, c) for c in range(channels)], axis=1)
    data = b''
    for i, modes in enumerate(pattern):
        data += frame(channels, modes, pcm[i * F:min((i + 1) * F, n)])
    fmt = struct.pack('<HHIIHH', 1, channels, 44100, 44100 * 2 * channels, 2 * channels, 16)
    words = count_words if count_words is not None else len(pattern) * channels
    ewav = struct.pack('<IIII', 0, 0, per_frame, words)
    body = b'wave' + chunk(b'fmt ', fmt) + chunk(b'data', data) + chunk(b'ewav', ewav) + chunk(b'3gix', struct.pack('<I', 1))
    return b'LIST' + struct.pack('<I', len(body)) + body, pcm.astype('<i2').tobytes()
cases = {
    'mono': entry(1, [(0, 0), (1, 0), (1, 0)], 777),
    'stereo': entry(2, [(0, 0), (1, 0), (0, 1), (1, 1), (1, 1)], 1001),
    'stereo_full_last': entry(2, [(1, 1), (0, 0)], 2048),
    'frames_past_data': entry(1, [(1, 0), (1, 0)], 10, count_words=1 << 30),
    'zero_frame_length': entry(1, [(1, 0)], 10, per_frame=0),
    'unknown_mode': entry(2, [(2, 0), (1, 1)], 100),
}
for name, (image, pcm) in cases.items():
    open(folder + '/' + name + '.entry', 'wb').write(image)
    open(folder + '/' + name + '.pcm', 'wb').write(pcm)
print(len(cases))
)";

TEST(GigaSamples, CompressedFramesDecodeToTheirSourceAndInconsistentOnesAreRefused)
{
    ScratchFolder folder;
    folder.Write("make.py", CompressedEntries);
    // The script prints its number of cases last, so "6" shows that it wrote every file.
    ASSERT_EQ(RunCommand("/usr/bin/python3 '" + folder.Os("make.py") + "' '" + folder.Os() + "'"), "6\n");
    struct Case {
        // The stem shared by the case's .entry, .pcm and .wav files.
        const char* name;
        bool decodes;
    };
    // The refused ones claim 2^30 frame words for two frames of data, give a frame length of 0, or
    // open with a mode byte of 2. Of the others, "mono" has two full frames and a short one: 2 *
    // 2048 + 777 = 4873 samples, or 9746 bytes of PCM.
    for (const Case c : {Case{"mono", true}, Case{"stereo", true}, Case{"stereo_full_last", true},
                         Case{"frames_past_data", false}, Case{"zero_frame_length", false},
                         Case{"unknown_mode", false}}) {
        const std::string out = std::string(c.name) + ".wav";
        EXPECT_EQ(Write(ReadBytes(folder.Os(std::string(c.name) + ".entry")), false, folder.Path(out)),
                  c.decodes ? 2 : 1)
            << c.name;
        if (!c.decodes) {
            // A refusal must leave no file behind, and there is no PCM to compare.
            EXPECT_FALSE(FileUtil::FileExists(folder.Path(out))) << c.name;
            continue;
        }
        const ByteBuffer wav = BufferOf(ReadBytes(folder.Os(out)));
        // The search starts at 12, past "RIFF", the size and "WAVE". The position found is that of
        // the chunk's id, so its size is at +4 and its samples at +8.
        const int64_t data = FindChunk(wav, u"data", 12);
        ASSERT_GT(data, 0) << c.name;
        const std::string pcm = ReadBytes(folder.Os(std::string(c.name) + ".pcm"));
        EXPECT_EQ(wav.GetInt32LE(int32_t(data + 4)), int32_t(pcm.size())) << c.name;
        // The substring runs to the end of the file, so this also demands that nothing follows the
        // samples. A plain comparison keeps binary data out of the failure message.
        EXPECT_TRUE(BytesOf(wav).substr(std::size_t(data + 8)) == pcm) << c.name;
        EXPECT_EQ(wav.GetInt32LE(4), wav.Size() - 8) << c.name;
    }
    // Flushed first so that the messages of the refusals above are in the file when it is read.
    FlushSessionLog();
    const std::string log = ReadBytes(ToOsPath(SessionLogPath()));
    EXPECT_NE(log.find("GigaStudio compressed sample not decoded: its frames do not fit its data"), std::string::npos);
    EXPECT_NE(log.find("GigaStudio compressed sample not decoded: a frame has unknown mode bytes"), std::string::npos);
}

} // namespace
