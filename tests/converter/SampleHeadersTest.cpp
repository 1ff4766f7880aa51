// The sample header reader against libsndfile on sox-made files and
// against fixtures built field by field with python's struct.
#include "converter/samples/SampleHeaders.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Goes through the reader that opens the file itself. A failure to open is not reported here, so
// the caller sees whatever the info then holds, as the check on a missing file relies on.
CWAVFileInfo ReadHeaderOfFile(const ScratchFolder& scratch, const std::string& name, FileType code)
{
    CWAVFileInfo info;
    GetWAVInfoFromFile(scratch.Path(name), info, code);
    return info;
}

// Loads the file first and hands its bytes to the buffer reader. Running one fixture through both
// helpers shows whether the two entry points agree.
CWAVFileInfo ReadHeaderOfImage(const ScratchFolder& scratch, const std::string& name, FileType code)
{
    CWAVFileInfo info;
    GetWAVInfoFromBuffer(BufferOf(ReadBytes(scratch.Os(name))), info, code);
    return info;
}

// Uses soundfile, the Python binding of libsndfile, as the judge of frames, rate and channels. The
// remaining fields are worked out from the options given to sox.
TEST(SampleHeaders, AgreeWithLibsndfileOnSoxFiles)
{
    ScratchFolder scratch;
    std::string commands;
    std::vector<std::string> names;
    for (const char* extension : {"wav", "aif"})
        for (int bits : {8, 16, 24, 32})
            for (int channels : {1, 2}) {
                // The bit depth comes first in the name so that std::stoi can read it back later:
                // it stops at the dash, and "24-2.wav" gives 24.
                const std::string name = std::to_string(bits) + "-" + std::to_string(channels) + "." + extension;
                names.push_back(name);
                commands += "sox -n -b " + std::to_string(bits) + " -c " + std::to_string(channels) +
                            " -r 22050 '" + scratch.Os(name) + "' synth 1001s sine 300 && ";
            }
    // The commands are chained with &&, so "ok" is printed only if sox made every file.
    ASSERT_EQ(RunCommand(commands + "echo ok"), "ok\n");
    std::string script = "import soundfile\n";
    for (const std::string& name : names)
        script += "i=soundfile.info('" + scratch.Os(name) + "'); print(i.frames, i.samplerate, i.channels)\n";
    // The script prints one line per file in the order of names, and the loop below has to read
    // them in that same order.
    std::istringstream oracle(RunPython(script));
    for (const std::string& name : names) {
        int frames = 0, rate = 0, channels = 0;
        oracle >> frames >> rate >> channels;
        const bool wav = name.ends_with(".wav");
        const int bits = std::stoi(name);
        // The file read is given -1, so the reader must find out the kind itself, while the buffer
        // read is told 198 for WAV or 199 for AIFF.
        for (bool fromFile : {true, false}) {
            const CWAVFileInfo info = fromFile ? ReadHeaderOfFile(scratch, name, -1)
                                               : ReadHeaderOfImage(scratch, name, wav ? 198 : 199);
            EXPECT_EQ(info.sampleEnd, frames) << name << fromFile;
            EXPECT_EQ(info.sampleRate, rate) << name;
            EXPECT_EQ(info.channels, channels) << name;
            EXPECT_EQ(info.bitsPerSample, bits) << name;
            EXPECT_EQ(info.frameSize, channels * bits / 8) << name;
            EXPECT_EQ(info.byteOrder, wav ? 1 : 2) << name;
            // For 24-bit stereo a frame is 2 * 24 / 8 = 6 bytes, so 1001 frames make 6006 bytes.
            // Padding and later chunks must not be counted.
            EXPECT_EQ(info.dataLength, frames * info.frameSize) << name;
            EXPECT_EQ(info.loopCount, 0) << name;
            // An AIFF file without markers has no loop and no loop end.
            EXPECT_EQ(info.loopEnd, wav ? frames - 1 : 0) << name;
            EXPECT_EQ(info.rootKey, 60) << name;
        }
        // The data must end within the file, which fails if the offset points too far in.
        EXPECT_EQ(ReadBytes(scratch.Os(name)).size() >= static_cast<std::size_t>(
                      ReadHeaderOfFile(scratch, name, -1).dataOffset + frames * channels * bits / 8), true);
    }
}

// Fixtures written by python; each case names its file, kind and the
// fields expected.
constexpr const char* HeaderFixtures = R"PY(
import struct, sys
out = sys.argv[1]
def le(i, b): return i + struct.pack('<I', len(b)) + b + (b'\0' if len(b) % 2 else b'')
def be(i, b): return i + struct.pack('>I', len(b)) + b + (b'\0' if len(b) % 2 else b'')
def riff(*chunks): body = b'WAVE' + b''.join(chunks); return b'RIFF' + struct.pack('<I', len(body)) + body
def form(*chunks): body = b'AIFF' + b''.join(chunks); return b'FORM' + struct.pack('>I', len(body)) + body
def fmt(ch, bits, rate=44100): return le(b'fmt ', struct.pack('<HHIIHH', 1, ch, rate, rate*ch*bits//8, ch*bits//8, bits))
def smpl(note, fraction, loops, start, end, maker=0, product=0): return le(b'smpl', struct.pack('<9I', maker, product, 22675, note, fraction, 0, 0, loops, 0) + struct.pack('<6I', 0, 0, start, end, 0, 0))
def write(name, data): open(out + '/' + name, 'wb').write(data)
write('smpl.wav', riff(fmt(2, 16), le(b'data', b'\0' * 400), smpl(60, 0x80000000, 1, 10, 90)))
write('smpl-noloop.wav', riff(fmt(1, 16), le(b'data', b'\0' * 200), smpl(64, 0, 0, 10, 90)))
s5k = struct.pack('<II', 0x01000047, 94) + bytes(30) + bytes([57, 2, 0xFB, 0, 3, 0, 0, 0]) + struct.pack('<II', 7, 77)
write('s5000.wav', riff(fmt(1, 16), le(b'data', b'\0' * 200), le(b'smpl', s5k)))
s5k78 = bytearray(78); s5k78[0:8] = struct.pack('<II', 0x01000047, 94); s5k78[44:52] = struct.pack('<II', 12, 88)
s5k78[62:67] = bytes([59, 1, 0xFD, 0, 4]); s5k78[70:78] = struct.pack('<II', 7, 77)
write('s5000-loop.wav', riff(fmt(1, 16), le(b'data', b'\0' * 200), le(b'smpl', bytes(s5k78))))
mch = struct.pack('<II', 0x3568634D, 0x64614678) + bytes(4) + bytes([60]) + bytes(27) + struct.pack('<I', 2) + bytes(32) + struct.pack('<I', 33)
write('mch5.wav', riff(fmt(1, 16), le(b'data', b'\0' * 200), le(b'smpl', mch)))
write('named.wav', riff(fmt(1, 24), le(b'LIST', b'INFOINAM' + struct.pack('<I', 6) + b'Piano \0'), le(b'odd ', b'x'), le(b'data', b'\0' * 300)))
write('othername.wav', riff(fmt(1, 16), le(b'LIST', b'INFOICMT' + struct.pack('<I', 2) + b'c\0'), le(b'data', b'\0' * 20)))
write('emptychunk.wav', riff(fmt(1, 16), le(b'JUNK', b''), le(b'data', b'\0' * 20)))
write('pastend.wav', riff(fmt(1, 16), b'data' + struct.pack('<I', 0xFFFFFFF0) + b'\0' * 20))
write('nochannels.wav', riff(fmt(0, 16), le(b'data', b'\0' * 20)))
write('nobits.wav', riff(fmt(1, 0), le(b'data', b'\0' * 20)))
def comm(ch, bits, exponent, mantissa): return be(b'COMM', struct.pack('>hIh', ch, 10, bits) + bytes([0x40, exponent]) + struct.pack('>H', mantissa) + bytes(6))
def mark(*markers): return be(b'MARK', struct.pack('>H', len(markers)) + b''.join(struct.pack('>HI', i, p) + bytes([len(n)]) + n + (b'' if len(n) % 2 else b'\0') for i, p, n in markers))
def inst(root, begin, end, mode=1): return be(b'INST', bytes([root, 0xFE, 10, 100, 1, 120]) + struct.pack('>h', 0) + struct.pack('>hhh', mode, begin, end) + bytes(6))
ssnd = be(b'SSND', struct.pack('>II', 0, 0) + b'\0' * 40)
write('looped.aif', form(comm(1, 16, 14, 0xAC44), mark((1, 3, b'beg'), (2, 15, b'end')), inst(62, 1, 2), ssnd))
write('nomark.aif', form(comm(1, 16, 15, 0xBB80), inst(62, 1, 2), ssnd))
write('emptymark.aif', form(comm(1, 16, 14, 0xAC44), be(b'MARK', struct.pack('>HH', 0, 0)), inst(62, 1, 2), ssnd))
write('low.aif', form(comm(2, 16, 13, 0xAC44), be(b'APPL', b'abc'), ssnd))
write('hugeexp.aif', form(comm(1, 16, 0xFF, 0xFFFF), ssnd))
write('manymarks.aif', form(comm(1, 16, 14, 0xAC44), be(b'MARK', struct.pack('>H', 0xFFFF) + struct.pack('>HI', 5, 7) + b'\0\0'), ssnd))
akai = bytearray(192); akai[2] = 48; akai[3:15] = bytes([11, 12, 13, 10, 10, 10, 10, 10, 10, 10, 10, 10]); akai[16] = 1; akai[19] = 0
akai[20:22] = struct.pack('<h', 0x0180); akai[26:30] = struct.pack('<I', 100); akai[38:42] = struct.pack('<I', 90); akai[44:48] = struct.pack('<I', 40); akai[48] = 1; akai[138:140] = struct.pack('<H', 22050)
write('akai.s', bytes(akai) + b'\0' * 200)
def mpc(version):
    h = bytearray(512); h[1] = version; h[2:18] = b'Kick'.ljust(16); h[20] = 0xFE; h[21] = 2
    h[22:26] = struct.pack('<I', 5); h[26:30] = struct.pack('<I', 80); h[30:34] = struct.pack('<I', 100); h[34:38] = struct.pack('<I', 30); h[38] = 1; h[40:42] = struct.pack('<H', 32000)
    return bytes(h)
write('mpc2.snd', mpc(2)); write('mpc4.snd', mpc(4))
e5 = bytearray(512); e5[0:4] = b'FORM'; e5[4:8] = struct.pack('>I', 1292); e5[182:186] = struct.pack('<I', 182 + 20); e5[198:202] = struct.pack('<I', 182 + 40); e5[206:210] = struct.pack('<I', 182 + 80); e5[214:218] = struct.pack('<I', 48000); e5[220] = 1; e5[224] = 3
write('e5.ebl', bytes(e5))
eos = bytearray(80); eos[0:4] = b'E3S1'; eos[10:26] = b'Strings'.ljust(16); eos[62:66] = struct.pack('<I', 32000); eos[68] = 0x61
eos[30:62] = struct.pack('<8I', 192, 592, 392, 992, 292, 692, 392, 992)
write('eos.bin', bytes(eos))
# Sound Designer II resource fork: data area at 256, map at 512.
fork = bytearray(700); fork[4:8] = struct.pack('>I', 512)
def pstr(s): return bytes([len(s)]) + s
data = [pstr(b'3'), pstr(b'48000.000'), pstr(b'2'), bytes(6) + struct.pack('>hII', 1, 100, 900)]
pos = 0; offsets = []
for d in data: offsets.append(pos); fork[260 + pos:260 + pos + len(d)] = d; pos += len(d) + 4
fork[512 + 28:512 + 30] = struct.pack('>H', 1)
fork[512 + 30:512 + 38] = b'STR ' + struct.pack('>HH', 2, 0); fork[512 + 38:512 + 46] = b'sdLL' + struct.pack('>HH', 0, 0)
refs = 512 + 46
for k, (ident, offset) in enumerate([(1000, offsets[0]), (1001, offsets[1]), (1002, offsets[2]), (1000, offsets[3])]):
    fork[refs + 12 * k:refs + 12 * k + 12] = struct.pack('>hhII', ident, -1, offset, 0)
write('sd2.rsrc', bytes(fork))
)PY";

// One fixture with the values its header must give. The code names the format, fromImage picks the
// buffer reader over the file reader, and frames is compared with sampleEnd. The integers must
// stay in this order, because the table fills them by position.
struct HeaderCase {
    const char* file;
    FileType code;
    bool fromImage;
    int channels, bits, rate, frames, rootKey, fineTune, loopCount, loopMode, loopStart, loopEnd;
};

TEST(SampleHeaders, FieldByFieldFixturesAndMalformedFiles)
{
    ScratchFolder scratch;
    // The fixtures are made by a script run with the scratch folder as its argument. The test
    // stops here if it fails, since the cases would otherwise read files that do not exist.
    WriteBytes(scratch.Os("make.py"), HeaderFixtures);
    ASSERT_EQ(RunCommand("/usr/bin/python3 '" + scratch.Os("make.py") + "' '" + scratch.Os() + "' && echo ok"), "ok\n");
    // Files listed twice must give the same values from disk and from memory. In pastend.wav the
    // data chunk claims far more than the file holds, and the 20 bytes present count as 10 frames.
    // The AIFF rates test the exponent of the 80-bit number: mantissa 0xAC44 gives 44100 with
    // exponent byte 14 and 22050 with 13, and 0xBB80 with 15 gives 96000. The older mpc2.snd
    // ignores the stored rate and loop, which mpc4.snd uses.
    const HeaderCase cases[] = {
        // file, code, image, channels, bits, rate, frames, root, fine, loops, mode, loop start, loop end
        {"smpl.wav", 198, false, 2, 16, 44100, 100, 61, -50, 1, 2, 10, 90},
        {"smpl.wav", 198, true, 2, 16, 44100, 100, 61, -50, 1, 2, 10, 90},
        {"smpl-noloop.wav", 198, false, 1, 16, 44100, 100, 64, 0, 0, 0, 10, 90},
        {"s5000.wav", 198, false, 1, 16, 44100, 100, 57, -5, 1, 3, 0, 0},
        {"s5000-loop.wav", 198, true, 1, 16, 44100, 100, 59, -3, 1, 4, 12, 88},
        {"mch5.wav", 198, false, 1, 16, 44100, 100, 60, 0, 1, 6, 0, 0},
        {"named.wav", 198, false, 1, 24, 44100, 100, 60, 0, 0, 0, 0, 99},
        {"emptychunk.wav", 198, false, 1, 16, 44100, 10, 60, 0, 0, 0, 0, 9},
        {"pastend.wav", 198, false, 1, 16, 44100, 10, 60, 0, 0, 0, 0, 9},
        {"nochannels.wav", 198, false, 1, 16, 44100, 2000, 60, 0, 0, 0, 0, 1999},
        {"nobits.wav", 198, true, 1, 16, 44100, 0, 60, 0, 0, 0, 0, -1},
        {"looped.aif", 199, false, 1, 16, 44100, 20, 62, -2, 1, 2, 3, 15},
        {"looped.aif", 199, true, 1, 16, 44100, 20, 62, -2, 1, 2, 3, 15},
        {"nomark.aif", 199, false, 1, 16, 96000, 20, 62, -2, 0, 0, 0, 0},
        {"emptymark.aif", 199, false, 1, 16, 44100, 20, 62, -2, 0, 0, 0, 0},
        {"emptymark.aif", 199, true, 1, 16, 44100, 20, 62, -2, 0, 0, 0, 0},
        {"low.aif", 199, false, 2, 16, 22050, 10, 60, 0, 0, 0, 0, 0},
        {"manymarks.aif", 199, false, 1, 16, 44100, 20, 60, 0, 0, 0, 0, 19},
        {"akai.s", 201, false, 1, 16, 22050, 100, 48, 150, 1, 2, 50, 90},
        {"mpc2.snd", 240, false, 2, 16, 44100, 100, 60, -2, 0, 0, 5, 80},
        {"mpc4.snd", 240, false, 2, 16, 32000, 100, 60, -2, 1, 2, 50, 80},
        {"e5.ebl", 303, false, 2, 16, 48000, 250, 60, 0, 1, 2, 20, 40},
        {"eos.bin", 210, true, 2, 16, 32000, 196, 60, 0, 1, 2, 96, 147},
        {"sd2.rsrc", 218, true, 2, 24, 48000, 0, 60, 0, 1, 2, 100, 900},
    };
    for (const HeaderCase& c : cases) {
        const CWAVFileInfo info =
            c.fromImage ? ReadHeaderOfImage(scratch, c.file, c.code) : ReadHeaderOfFile(scratch, c.file, c.code);
        const std::string what = std::string(c.file) + (c.fromImage ? " image" : " file");
        EXPECT_EQ(info.channels, c.channels) << what;
        EXPECT_EQ(info.bitsPerSample, c.bits) << what;
        EXPECT_EQ(info.sampleRate, c.rate) << what;
        // AIFF frames come from the sound data, not from the count in COMM: looped.aif declares
        // 10, but its 40 bytes of 16-bit mono give 20. The resource fork sd2.rsrc holds no sound,
        // so its count is 0.
        EXPECT_EQ(info.sampleEnd, c.frames) << what;
        EXPECT_EQ(info.rootKey, c.rootKey) << what;
        // A tuning fraction of half a semitone or more rounds the root key up: note 60 with
        // 0x80000000 becomes 61 and -50 cents. The Akai value 0x0180 is in 256ths of a semitone,
        // so 384 / 256 gives 150 cents.
        EXPECT_EQ(info.fineTune, c.fineTune) << what;
        EXPECT_EQ(info.loopCount, c.loopCount) << what;
        EXPECT_EQ(info.loopMode, c.loopMode) << what;
        // Some formats store the loop's length instead of its start. In akai.s the end 90 less 40
        // gives 50, and in mpc4.snd 80 less 30 gives 50. The e5.ebl points are byte offsets
        // counted from 182, so 40 and 80 become 20 and 40.
        EXPECT_EQ(info.loopStart, c.loopStart) << what;
        EXPECT_EQ(info.loopEnd, c.loopEnd) << what;
    }
    // The stored name is "Piano" with a space and a zero, both of which are cut off. A chunk of
    // odd length stands between the name and the data, so the 100 frames expected above also prove
    // that its pad byte is skipped.
    EXPECT_EQ(N(ReadHeaderOfFile(scratch, "named.wav", 198).name), "Piano");
    // The INFO list here holds a comment (ICMT) and no INAM, and the comment must not be taken for
    // a name.
    EXPECT_EQ(N(ReadHeaderOfFile(scratch, "othername.wav", 198).name), "");
    // The short name comes from the file name, in capitals and without its extension, not from the
    // name stored inside.
    EXPECT_EQ(N(ReadHeaderOfFile(scratch, "named.wav", 198).shortName), "NAMED");
    // Akai names use their own character codes: 11, 12 and 13 are A, B and C, and the trailing 10s
    // are blanks that get trimmed.
    EXPECT_EQ(N(ReadHeaderOfFile(scratch, "akai.s", 201).name), "ABC");
    // The sound follows the header directly, so the offset is the header's 192 bytes.
    EXPECT_EQ(ReadHeaderOfFile(scratch, "akai.s", 201).dataOffset, 192 + 200 - 200);
    EXPECT_EQ(N(ReadHeaderOfFile(scratch, "mpc4.snd", 240).name), "Kick");
    // The key and velocity ranges come from the INST chunk, which the script fills with keys 10 to
    // 100 and velocities 1 to 120.
    const CWAVFileInfo aiff = ReadHeaderOfImage(scratch, "looped.aif", 199);
    EXPECT_EQ(aiff.lowKey, 10);
    EXPECT_EQ(aiff.highVelocity, 120);
    // A file read leaves the ranges to the caller's program.
    const CWAVFileInfo aiffFile = ReadHeaderOfFile(scratch, "looped.aif", 199);
    const CWAVFileInfo defaults;
    EXPECT_EQ(aiffFile.lowKey, defaults.lowKey);
    EXPECT_EQ(aiffFile.highKey, defaults.highKey);
    EXPECT_EQ(aiffFile.lowVelocity, defaults.lowVelocity);
    EXPECT_EQ(aiffFile.highVelocity, defaults.highVelocity);
    // A missing file raises no error and leaves a length of 4000 bytes. At two bytes a frame that
    // is also the 2000 frames expected of nochannels.wav, so a caller cannot tell from the length
    // that reading failed.
    EXPECT_EQ(ReadHeaderOfFile(scratch, "missing.wav", 198).dataLength, 4000);
}

TEST(SampleHeaders, SmallReaders)
{
    // One info serves all the loop types in turn, so the function must set both fields at each
    // call. Type 3, for example, has to clear the loop count that type 2 left at 1.
    CWAVFileInfo info;
    const std::pair<int, std::pair<int, int>> loopTypes[] = {
        {0, {0, 0}}, {1, {1, 2}}, {5, {1, 2}}, {2, {1, 6}}, {3, {0, 7}}, {4, {1, 3}},
        {7, {0, 1}}, {8, {1, 10}}, {9, {1, 11}}, {10, {1, 12}}, {20, {1, 12}}};
    // The types do not map in order: 1 and 5 share mode 2, types 3 and 7 set a mode without a
    // loop, and 20 gets the same mode 12 as 10.
    for (const auto& [type, expected] : loopTypes) {
        MapSmplLoopType(type, info);
        EXPECT_EQ(info.loopCount, expected.first) << type;
        EXPECT_EQ(info.loopMode, expected.second) << type;
    }
    // Code 251 needs the three marks at offsets 0, 8 and 16 and at least 2000 bytes. The second
    // check drops just the last byte, so only the length can make it fail.
    std::string preset(2000, '\0');
    preset.replace(0, 4, "CcnK");
    preset.replace(8, 4, "FPCh");
    preset.replace(16, 4, "VsSr");
    EXPECT_TRUE(CheckFxpChunkHeader(BufferOf(preset), 251));
    EXPECT_FALSE(CheckFxpChunkHeader(BufferOf(preset.substr(0, 1999)), 251));
    // Code 225 asks for no marks: a single byte is enough, and only an empty buffer is refused.
    EXPECT_TRUE(CheckFxpChunkHeader(BufferOf("x"), 225));
    EXPECT_FALSE(CheckFxpChunkHeader(ByteBuffer(), 225));

    int32_t a = 0, b = 0, c = 0;
    // The length of 17 must be given because the bytes contain zeros, at which a plain C string
    // would end. It covers the 16 written bytes and the closing zero. After the text, four bytes
    // are skipped and three little-endian integers are read: 2, 3 and 4.
    ReadExtrasLoopInfo(u"", BufferOf("...Extras 1" + std::string("\0\0\0\0\x02\0\0\0\x03\0\0\0\x04\0\0\0", 17)), a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({2, 3, 4}));
    // Without the marker the three values are set to 60, 4 and 4. The variables still hold 2, 3
    // and 4 from the call before, so this also shows that old values are overwritten.
    ReadExtrasLoopInfo(u"", BufferOf("nothing"), a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({60, 4, 4}));
}

} // namespace
