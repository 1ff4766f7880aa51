// Documents the writer produces, read by independent tools: python's zlib
// and ElementTree, and xmllint.
#include "tests/converter/WriterTestSupport.h"

#include "tests/support/Commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

// A python literal of a UTF-16 text, unit by unit (lone surrogates too).
std::string PythonText(std::u16string_view text)
{
    std::string literal = "'";
    for (char16_t unit : text) {
        // A backslash, the u, four digits and the terminator take 7 of the 8 places.
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
        literal += escape;
    }
    return literal + "'";
}

// A python expression of a file-system path, byte by byte.
std::string PythonPath(const std::string& path)
{
    std::string hex;
    // The unsigned type matters: where char is signed, byte c3 would widen to ffffffc3 and be cut
    // to "fff" in the small buffer.
    for (unsigned char c : path) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
    }
    // The surrogateescape handler carries bytes that are not valid UTF-8 through the decoding, so
    // python opens the same file name.
    return "bytes.fromhex('" + hex + "').decode('utf-8', 'surrogateescape')";
}

// Checks each written file: header, stream, xmllint, group references,
// the root's name and the sample references resolved from the folder.
const char* const CrossCheckScript = R"(
import os, struct, subprocess, tempfile, zlib
import xml.etree.ElementTree as ET
def pdec(s):
    out, i = [], 0
    while i < len(s):
        if s[i] != '%':
            out.append(s[i]); i += 1
        elif s[i + 1] == '%':
            out.append('%'); i += 2
        else:
            out.append(chr(int(s[i + 1:i + 5], 16))); i += 5
    return ''.join(out)
def resolve(folder, v):
    assert v[0] == '@', v
    path, i = folder, 1
    while i < len(v):
        c = v[i]
        if c == 'b':
            path = os.path.dirname(path); i += 1
        elif c in 'Ff':
            j = i + 1 + (5 if c == 'F' else 0)
            n, m = int(v[j:j + 3]), int(v[j + 3:j + 6])
            path = os.path.join(path, pdec(v[j + 6:j + 6 + n])); i = j + 6 + n + m
        else:
            n = int(v[i + 1:i + 4]); name = pdec(v[i + 4:i + 4 + n]); i += 4 + n
            path = '/' if c == 'v' else os.path.join(path, name)
    return path
results = []
for path, title, samples in files:
    data = open(path, 'rb').read()
    if data[:4] == struct.pack('<I', 0x7fa89012):
        assert struct.unpack('<I', data[10:14])[0] == 0x3e012a72
        rest = data[170:]
    else:
        assert struct.unpack('<I', data[4:8])[0] == 36
        rest = data[36:]
    doc = zlib.decompress(rest)
    with tempfile.NamedTemporaryFile(suffix='.xml') as f:
        f.write(doc); f.flush()
        lint = subprocess.run(['xmllint', '--noout', f.name], capture_output=True)
    root = ET.fromstring(doc)
    programs = [e for e in root.iter() if e.tag.endswith('_Program')]
    zones = groups = 0
    for p in programs:
        count = len([g for g in p.find('Groups')])
        groups += count
        for z in p.find('Zones'):
            zones += 1
            assert 0 <= int(z.get('groupIdx')) < count, (path, z.get('groupIdx'), count)
    named = title is None or pdec(root.get('name')) == title
    folder = os.path.dirname(path)
    refs = [v.get('value') for v in root.iter('V') if v.get('name', '').startswith('file_ex')]
    found = all(os.path.samefile(resolve(folder, r), samples[k % len(samples)]) for k, r in enumerate(refs))
    results.append('%s %d %d %d %s %s %s' % (os.path.basename(path)[-4:], lint.returncode, len(programs), zones,
                                            groups > 0, named, found and len(refs) == zones))
print('\n'.join(results))
)";

// Writes four files, one or three programs in each dialect, and compares one line of script output
// per file with the line built here.
TEST(WriterCrossCheck, VariedZonesGiveWellFormedDocumentsInBothDialects)
{
    ScratchFolder folder;
    std::vector<std::string> samples;
    for (int k = 0; k < 3; ++k) {
        samples.push_back(folder.Os("Samples/s" + std::to_string(k) + ".wav"));
        // The content is filler, not audio. The script checks only that a reference leads to the
        // same file on disk.
        folder.Write("Samples/s" + std::to_string(k) + ".wav", std::string(100 + k, 'x'));
    }
    std::string files = "files = [\n";
    std::string expected;
    for (int dialect : {2, 3}) {
        for (int programs : {1, 3}) {
            auto writer = MakeWriter(dialect);
            TextList written;
            // Runs on across programs because the script compares reference k of the whole file
            // with sample k % 3. The second program therefore starts with zone 40 and sample 1,
            // not with sample 0 again.
            int zone = 0;
            for (int p = 0; p < programs; ++p) {
                for (int z = 0; z < 40; ++z, ++zone) {
                    auto record = MakeWriterZone(folder.Path("Samples/s" + std::to_string(zone % 3) + ".wav"));
                    // Dialect 3 starts its pattern at 100 instead of 0, so the two dialects do not
                    // render the same set of zones.
                    FillVariedZone(*record, zone + 100 * (dialect - 2));
                    writer->AddSample(*record);
                }
                // Turns the zones added since the last program into one more program. The file
                // itself comes from WriteFile, after the loop.
                writer->AddProgram(folder.Path("Out"), u"P" + TextUtil::IntToString(p), false, written);
            }
            std::u16string title = u"D" + TextUtil::IntToString(dialect) + u"N" + TextUtil::IntToString(programs);
            writer->WriteFile(folder.Path("Out"), title, written);
            // Stops the test here on any other count, since written[0] is read next.
            ASSERT_EQ(written.size(), 1u);
            // None makes the script skip its check of the root's name, which is done for the other
            // three files.
            files += "  (" + PythonPath(ToOsPath(written[0])) + ", " +
                (dialect == 2 && programs == 1 ? std::string("None") : PythonText(title)) + ", [";
            for (const std::string& sample : samples)
                files += PythonPath(sample) + ", ";
            files += "]),\n";
            // A single program gives .vqi in both dialects; with several, the extension depends on
            // the dialect.
            std::string extension = programs == 1 ? ".vqi" : dialect == 2 ? ".vqm" : ".vqb";
            // The 0 is the exit code of xmllint, which means that the document is well formed.
            expected += extension + " 0 " + std::to_string(programs) + " ";
            expected += "ZONES True True True\n";
        }
    }
    files += "]\n";
    // The list must come first, because the script loops over the name files.
    std::string output = RunPython(files + CrossCheckScript);
    // Zones are skipped by their own rules; count what each file holds.
    std::string normalised;
    // Relies on a newline after each line, the last one included, which python's print supplies.
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find('\n', at);
        std::string line = output.substr(at, end - at);
        std::size_t fourth = 0;
        // Steps over three fields to the zone count. In ".vqi 0 1 37 True True True" the count
        // starts at index 9, and the line becomes ".vqi 0 1 ZONES True True True".
        for (int field = 0; field < 3; ++field)
            fourth = line.find(' ', fourth) + 1;
        std::size_t after = line.find(' ', fourth);
        EXPECT_GT(std::stoi(line.substr(fourth, after - fourth)), 0) << line;
        normalised += line.substr(0, fourth) + "ZONES" + line.substr(after) + "\n";
        at = end + 1;
    }
    EXPECT_EQ(normalised, expected);
}

// Puts twelve awkward titles through both dialects, each as program name, file title and slice
// text, with eleven awkward sample names below them. The script runs once, over all 24 files.
TEST(WriterCrossCheck, HostileNamesKeepDocumentsAndFileNamesValid)
{
    ScratchFolder folder;
    const std::string sampleNames[] = {
        "q\"uote'", "a<b>", "a&b", "100%", "ctl\x01\x1f", "caf\xc3\xa9", "\xc4\x80", std::string(200, 'L'), "CON",
        "..x", "sp ace",
    };
    std::vector<std::string> samples;
    for (const std::string& name : sampleNames) {
        samples.push_back(folder.Os("S/" + name + ".wav"));
        folder.Write("S/" + name + ".wav", "x");
    }
    const std::u16string titles[] = {
        u"q\"uote'", u"a<b>&c", u"100%", u"ctl\x01\x1f\x7f", u"caf\u00e9", u"\u0100", std::u16string(1, char16_t(0xDC00)),
        std::u16string(1000, u'T'), u"CON", u"..", u"a/b\\c:d", u"..\\..\\up",
    };
    std::string files = "files = [\n";
    std::string expected;
    for (const std::u16string& title : titles) {
        for (int dialect : {2, 3}) {
            auto writer = MakeWriter(dialect);
            TextList written;
            for (int p = 0; p < 2; ++p) {
                for (std::size_t s = 0; s < samples.size(); ++s) {
                    auto zone = MakeWriterZone(FromOsPath(samples[s]));
                    // One key per sample, 0 to 10, so no two zones of a program share a key.
                    zone->sample.lowKey = zone->sample.highKey = static_cast<int>(s);
                    zone->slicePositions = title;
                    zone->isSlice = 1;
                    writer->AddSample(*zone);
                }
                writer->AddProgram(folder.Path("Out"), title, false, written);
            }
            writer->WriteFile(folder.Path("Out"), title, written);
            ASSERT_EQ(written.size(), 1u);
            std::string os = ToOsPath(written[0]);
            // The file must lie directly in Out: separators and ".." in a title may not move it to
            // another folder.
            EXPECT_EQ(std::filesystem::path(os).parent_path(), std::filesystem::path(folder.Os("Out")));
            // The script undoes the percent escapes before it compares names, so even a lone
            // surrogate such as DC00 has to come back unchanged.
            files += "  (" + PythonPath(os) + ", " + PythonText(title) + ", [";
            for (const std::string& sample : samples)
                files += PythonPath(sample) + ", ";
            files += "]),\n";
            std::string extension = dialect == 2 ? ".vqm" : ".vqb";
            // No zone may be skipped here, so the count is exact: two programs of 11 samples give
            // 22.
            expected += extension + " 0 2 " + std::to_string(2 * samples.size()) + " True True True\n";
        }
    }
    files += "]\n";
    EXPECT_EQ(RunPython(files + CrossCheckScript), expected);
}

} // namespace
