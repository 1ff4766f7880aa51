/*
 * Checks how a path is turned into a file type code, from its name, its content and, for one kind,
 * the folders around it. A Python script writes the sample files and prints each name with its
 * expected code, and one loop compares them with DetectFileType. Folders, missing files and
 * relative paths are tried apart from that loop. The last test covers RefineLoopFileType, which
 * looks for loop chunks in a WAV or AIFF, and IsConvertibleFile, which accepts or refuses a file
 * as a source.
 */
#include "converter/sources/SourceDetection.h"

#include "tests/converter/ConverterTestSupport.h"
#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

// Python writes one file per rule of the detection (and its edges) and
// prints each file's name with the code it must get.
const char* const Fixtures = R"(
import os, struct
folder = os.environ['FIXTURES']
def put(name, code, data):
    path = os.path.join(folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, 'wb').write(data)
    print(name, code)
def at(size, *parts):
    data = bytearray(size)
    for offset, value in parts:
        data[offset:offset + len(value)] = value
    return bytes(data)
put('empty.fxp', 251, b'')
put('empty.efe', 192, b'')
put('empty', 0, b'')
put('byte50.efe', 192, at(1024, (50, b'\x03')))
put('byte50.efa', 193, at(1024, (50, b'\x03')))
put('negative.efe', 192, at(1024, (572, b'\x80\x00')))
put('neither.efe', 0, at(1024, (572, b'\x7f\xff')))
put('short.efe', 0, at(30))
put('cut-at-573.efe', 0, at(573, (572, b'\x80')))
put('form.ins', 227, b'FORM' + bytes(20))
put('riff.ins', 227, b'RIFF' + bytes(20))
put('crlf.ins', 192, b'\r\nEnsoniq')
put('other.ins', 0, b'XXXX' + bytes(20))
put('lone-cr.ins', 0, b'\r')
put('o1.bnk', 355, at(512, (24, b'O1Fine')))
put('plain.bnk', 203, at(512, (24, b'Other!')))
put('short.bnk', 203, b'x')
put('vsss.fxp', 251, at(512, (0, b'CcnK'), (16, b'VsSS')))
put('vssr.fxp', 251, at(512, (0, b'CcnK'), (16, b'VsSr')))
put('bank.fxp', 0, at(512, (0, b'CcnK'), (16, b'FBCh')))
put('other.fxp', 0, at(512, (16, b'VsSr')))
put('lm4.txt', 281, b'kit\r\nvst samples, 1\r\n')
put('case.txt', 0, b'VST Samples, 1')
put('plug.dat', 291, b'PluG' + bytes(8))
put('other.dat', 0, b'Plug' + bytes(8))
put('Library/Sounds/in.sou', 220, b'x')
put('Library/Waves/w', 0, b'x')
put('Upper/SOUNDS/in.sou', 220, b'x')
put('Upper/waves/w', 0, b'x')
put('Alone/sounds/in.sou', 0, b'x')
put('Elsewhere/in.sou', 0, b'x')
put('one.krz', 212, at(32, (12, struct.pack('>i', 1))))
put('negative.k25', 212, at(32, (12, struct.pack('>i', -7))))
put('two.k26', 0, at(32, (12, struct.pack('>i', 2))))
put('short.krz', 0, at(10))
for name, kind in [('s5.out', b'S5'), ('sdash.out', b'S-'), ('s7.sdk', b'S7'), ('s3.out', b'S3'), ('w.sdk', b'W-')]:
    put(name, 264 if name.endswith('.out') else 265, at(512, (4, kind)))
put('sys772.out', 0, at(512, (4, b'S7'), (33, b'SYS-772 Sound Disk')))
put('other.out', 0, at(512, (4, b'XX')))
put('text.wav', 198, b'not a sound at all')
put('any.gig', 202, b'x')
put('riffwave', 198, b'RIFF\0\0\0\0WAVE')
put('riffavi', 0, b'RIFF\0\0\0\0AVI ')
put('aiff', 199, b'FORM\0\0\0\0AIFF')
for i, kind in enumerate([b'SCsi', b'SCin', b'SCsd', b'SCss', b'MixD']):
    put('samplecell%d' % i, 227, b'FORM\0\0\0\0' + kind)
for i, kind in enumerate([b'Sd2f', b'Sd2a', b'SFIL']):
    put('sd2-%d' % i, 218, b'FORM\0\0\0\0' + kind)
put('formother', 0, b'FORM\0\0\0\0ILBM')
put('psys', 223, b'PSYS' + bytes(16))
for i, kind in enumerate([b'TBOS', b'SOBT', b'JBOS', b'SOBJ']):
    put('exs%d' % i, 225, at(32, (16, kind)))
put('vssr', 251, at(32, (16, b'VsSr')))
put('unity', 275, b'data' + bytes(16))
put('mapfile', 221, at(32, (8, b'OVMapFile')))
put('unknown', 0, b'ABCDEFGHIJKLMNOP')
put('tiny', 0, b'RI')
)";

TEST(SourceDetection, EveryRuleGivesItsCode)
{
    ScratchFolder scratch;
    // The script reads FIXTURES from its environment, so the variable must be set before Python
    // starts. The 1 replaces a value that is already there.
    setenv("FIXTURES", scratch.Os().c_str(), 1);
    std::istringstream expected(RunPython(Fixtures));
    std::string name;
    int code, count = 0;
    while (expected >> name >> code) {
        // The w files are there just to put a Waves folder beside Sounds: in.sou gets 220 with
        // such a neighbour, whatever the case of the letters, and 0 in Alone/sounds without it.
        if (name.ends_with("/w"))
            continue;
        EXPECT_EQ(DetectFileType(scratch.Path(name)), code) << name;
        ++count;
    }
    // The loop ends quietly when the output stops or a code does not parse, so the total shows
    // that nothing was lost. The script prints 66 pairs, and skipping the two that end in /w
    // leaves 64.
    EXPECT_EQ(count, 64);
}

TEST(SourceDetection, FoldersNamesAndMissingFiles)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch.Os("plain folder"));
    std::filesystem::create_directories(scratch.Os("looks like.sf2"));
    EXPECT_EQ(DetectFileType(scratch.Path("plain folder")), 0);
    EXPECT_EQ(DetectFileType(scratch.Path("looks like.sf2")), 206);
    EXPECT_EQ(DetectFileType(scratch.Path("missing.fxp")), 251) << "an unopenable file is accepted by its extension";
    EXPECT_EQ(DetectFileType(scratch.Path("missing")), 0);

    // A path that begins with WHALE (a relative one) is a Sound Designer file
    // unless its extension has a test of its own.
    scratch.Write("whale01", "x");
    // Mixed letters show that the prefix is matched without regard to case and that it wins over
    // .sf2, which would give 206.
    scratch.Write("WhAlE.sf2", "x");
    scratch.Write("whale.fxp", "x");
    // The working directory belongs to the whole process, so it is saved and put back. The checks
    // in between use EXPECT, which goes on after a failure; an ASSERT there would return early and
    // leave later tests in the scratch folder.
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(::chdir(scratch.Os().c_str()), 0);
    EXPECT_EQ(DetectFileType(u"whale01"), 218);
    EXPECT_EQ(DetectFileType(u"WhAlE.sf2"), 218);
    EXPECT_EQ(DetectFileType(u"whale.fxp"), 0);
    ASSERT_EQ(::chdir(previous.c_str()), 0);
    EXPECT_EQ(DetectFileType(scratch.Path("whale01")), 0) << "a full path begins with its drive";
}

TEST(SourceDetection, LoopFilesAndConvertibleFiles)
{
    ScratchFolder scratch;
    RunCommand("cd '" + scratch.Os() + "' && sox -q -n -r 8000 -c 1 -b 16 plain.wav synth 0.01 sine 440 && "
               "sox -q -n -r 8000 -c 1 -b 16 plain.aif synth 0.01 sine 440");
    // Each call of add appends one chunk to a copy: id, length 5, five bytes and a zero that pads
    // the odd length. The file grows by 14 bytes, and the size at byte 4 becomes the new length
    // less 8. The last argument picks the byte order, big-endian for AIFF and little-endian for
    // WAV.
    RunPython(R"(
import struct
folder = ')" + scratch.Os() + R"('
def add(source, target, cid, big):
    data = bytearray(open(folder + '/' + source, 'rb').read())
    chunk = cid + struct.pack('>I' if big else '<I', 5) + b'12345\0'
    data += chunk
    data[4:8] = struct.pack('>I' if big else '<I', len(data) - 8)
    open(folder + '/' + target, 'wb').write(bytes(data))
add('plain.wav', 'acid.wav', b'strc', False)
add('plain.aif', 'apple.aif', b'trns', True)
add('plain.aif', 'strc.aif', b'strc', True)
)");
    // The type passed in decides which chunk counts: strc turns 198 into 229 and trns turns 199
    // into 369, but strc in an AIFF changes nothing. Type 206 comes back as given although
    // acid.wav holds the chunk.
    EXPECT_EQ(RefineLoopFileType(scratch.Path("acid.wav"), 198), 229);
    EXPECT_EQ(RefineLoopFileType(scratch.Path("plain.wav"), 198), 198);
    EXPECT_EQ(RefineLoopFileType(scratch.Path("apple.aif"), 199), 369);
    EXPECT_EQ(RefineLoopFileType(scratch.Path("strc.aif"), 199), 199);
    EXPECT_EQ(RefineLoopFileType(scratch.Path("acid.wav"), 206), 206);

    for (const char* name : {"bank.akp", "patch.vqi", "loop.rex", "loop.rx2", "tone.wav", "thing.zzz", "image.iso"})
        scratch.Write(name, "x");
    EXPECT_TRUE(IsConvertibleFile(scratch.Path("bank.akp")));
    // Having a type is not enough to be convertible: a .wav name is detected as 198, yet tone.wav
    // is refused.
    for (const char* name : {"patch.vqi", "loop.rex", "loop.rx2", "tone.wav", "thing.zzz", "image.iso"})
        EXPECT_FALSE(IsConvertibleFile(scratch.Path(name))) << name;
}

} // namespace
