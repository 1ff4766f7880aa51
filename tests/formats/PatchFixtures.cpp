/*
 * Turns header fields and document text into patch images in memory, and turns engine state back
 * into text that tests can compare. An image is the raw header bytes followed directly by the
 * compressed text. In the other direction, a writer's output goes through a scratch file and comes
 * back as a string, and the rack dump puts it after the state listed slot by slot. Message boxes
 * are answered by a presenter that records them in static lists, so only one capture should live
 * at a time.
 */
#include "tests/formats/PatchFixtures.h"

#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/model/Zone.h"
#include "formats/elements/MultiElement.h"
#include "gp/src/Files/ByteOrder.h"
#include "gp/src/Files/CompressedMemoryStream.h"
#include "gp/src/Files/File.h"
#include "gp/src/Common/MessageBox.h"
#include "gp/src/Common/ResultCode.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The widths of the header's fields in order, to write it in the other byte
// order.
constexpr int FieldWidths[] = {4, 4, 2, 4, 2, 4, 4, 4, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 8, 1, 1, 1, 85, 2, 2, 4, 8};

// Answers as a user accepting the default would: defaultButton is an index into buttons, and the
// value there is returned at once, so no test waits on a dialog.
int Present(const char*, const char* text, const int* buttons, int, int defaultButton, int icon)
{
    MessageCapture::messages.push_back(text);
    MessageCapture::icons.push_back(icon);
    return buttons[defaultButton];
}

} // namespace

// Static because the presenter is a plain function with no object to reach. The lists outlive a
// capture and are emptied when the next one is constructed.
std::vector<std::string> MessageCapture::messages;
std::vector<int> MessageCapture::icons;

MessageCapture::MessageCapture()
{
    messages.clear();
    icons.clear();
    OV::GP::SetMessagePresenter(&Present);
}

// Removes the presenter instead of restoring an earlier one, so the end of a nested capture would
// also end the outer one.
MessageCapture::~MessageCapture() { OV::GP::SetMessagePresenter(nullptr); }

std::string Compress(const std::string& text)
{
    CompressedMemoryStream stream;
    EXPECT_EQ(stream.OpenMemory(nullptr, 0, true), ResultOk);
    if (!text.empty())
        stream.Write(text.data(), uint32_t(text.size()));
    // Closed before the buffer is read, so that the result is the finished stream and not a
    // partial one.
    stream.Close();
    // The size is passed explicitly because compressed bytes may contain zeros.
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetBufferSize());
}

std::string HeaderBytes(const HeaderFields& fields)
{
    ContainerFileHeader header;
    switch (fields.kind) {
    case MultiKind: header.InitMulti(); break;
    case BankKind: header.InitBank(); break;
    case ModulePresetKind: header.InitModulePreset(); break;
    default: header.InitInstrument(); break;
    }
    // Set after the Init call, which a kind without a case of its own shares with instruments.
    // Such a header still carries the requested number, so tests can build unknown kinds.
    header.patchKind = fields.kind;
    header.formatMagic = fields.mark;
    header.writerVersion = fields.writerVersion;
    header.minReaderVersion = fields.minReaderVersion;
    header.instrumentCount = fields.instrumentCount;
    unsigned char bytes[ContainerFileHeader::Size];
    header.Write(bytes);
    // Walks the header field by field, reversing those of 2 or 4 bytes: 01 02 03 04 becomes 04 03
    // 02 01. Other widths keep their bytes but still advance the pointer, so a wrong width would
    // misplace every later field.
    if (fields.swapped) {
        unsigned char* field = bytes;
        for (int width : FieldWidths) {
            if (width == 2 || width == 4)
                std::reverse(field, field + width);
            field += width;
        }
    }
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string PatchImage(const HeaderFields& header, const std::string& text)
{
    return HeaderBytes(header) + Compress(text);
}

std::string WrittenText(const std::function<void(File&)>& write)
{
    ScratchFolder scratch;
    File file;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_EQ(file.Open(NativePath(scratch / "written.xml"), true, true, false, NoFileType), ResultOk);
    write(file);
    // The file must be closed before it is read back, or buffered output could be missing.
    file.Close();
    return ReadBytes(scratch / "written.xml");
}

std::string DumpRack(Engine& engine)
{
    // What the writers do not store, first: they normalise the slot order
    // and clear the modified flags.
    InstrumentRack& rack = engine.rack;
    std::string dump = "rack version " + std::to_string(rack.version) + " modified " + std::to_string(rack.modified);
    for (int32_t entry : rack.reorderIdx)
        dump += " " + std::to_string(entry);
    dump += "\n";
    // The bound is inclusive, so this visits SlotCount + 1 slots, as does the loop that saves the
    // flags.
    for (int32_t s = 0; s <= InstrumentRack::SlotCount; ++s) {
        const InstrumentSlot* slot = rack.GetSlot(s);
        dump += "slot " + std::to_string(s) + " state " + std::to_string(slot->state) + " version " +
                std::to_string(slot->version) + " output " + std::to_string(slot->storedOutput) + " " +
                std::to_string(slot->currentOutput) + " programs";
        for (int16_t program : slot->usedPrograms) {
            const Instrument& in = *slot->GetInstrument(program);
            dump += " " + std::to_string(program) + " (version " + std::to_string(in.version) + " modified " +
                    std::to_string(in.modified) + " automation " + std::to_string(in.automation.GetCount());
            for (const Group* group : in.groups)
                dump += " group " + std::to_string(group->version) + " " + std::to_string(group->channelCount);
            for (const Zone* zone : in.zones) {
                dump += " zone " + std::to_string(zone->version) + " " + std::to_string(zone->loadedPurged) + " " +
                        std::to_string(zone->playStart);
                for (const SampleLoop& loop : zone->loops)
                    dump += " " + std::to_string(loop.version) + ":" + std::to_string(loop.mode);
            }
            dump += ")";
        }
        dump += "\n";
    }
    // Written, then the flags the writing cleared back as they were.
    std::vector<std::pair<Instrument*, bool>> modified;
    for (int32_t s = 0; s <= InstrumentRack::SlotCount; ++s) {
        for (int16_t program : rack.GetSlot(s)->usedPrograms) {
            Instrument* instrument = rack.GetSlot(s)->GetInstrument(program);
            modified.push_back({instrument, instrument->modified});
        }
    }
    bool rackModified = rack.modified;
    dump += WrittenText([&](File& file) { WriteXml(rack, file, 0, 0, Path(), false); });
    // Puts the flags back so that dumping does not change what a later check of them sees. The
    // slot order is not restored.
    rack.modified = rackModified;
    for (auto& [instrument, flag] : modified)
        instrument->modified = flag;
    return dump;
}

std::vector<std::string> WriteTestWavs(const std::string& folder, int count, int frames, int rate, int channels)
{
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(folder + "/tone" + std::to_string(i) + ".wav");
    // Each file holds a 16-bit sine peaking at 12000, the same value in every channel. File i
    // sounds at 110 + 10 * i Hz, so file 2 is at 130 Hz, and 2000 frames at 44100 Hz hold about
    // five cycles of file 0.
    std::string script = "import math, struct, wave\n"
                         "for i, path in enumerate([";
    for (const std::string& path : paths)
        script += "'" + path + "',";
    script += "]):\n"
              "    w = wave.open(path, 'wb')\n"
              "    w.setnchannels(" + std::to_string(channels) + ")\n"
              "    w.setsampwidth(2)\n"
              "    w.setframerate(" + std::to_string(rate) + ")\n"
              "    frames = [int(12000 * math.sin(2 * math.pi * (110 + 10 * i) * n / " + std::to_string(rate) +
              ")) for n in range(" + std::to_string(frames) + ")]\n"
              "    w.writeframes(b''.join(struct.pack('<' + 'h' * " + std::to_string(channels) +
              ", *([v] * " + std::to_string(channels) + ")) for v in frames))\n"
              "    w.close()\n";
    RunPython(script);
    return paths;
}

::testing::AssertionResult SameText(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    std::size_t at = 0, line = 1;
    // Stops at the first difference or at the end of the shorter text, counting the newlines
    // passed.
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        if (actual[at] == '\n')
            ++line;
        ++at;
    }
    std::size_t start = actual.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    // On a last line without a newline, find gives npos and substr cuts the huge length to what
    // remains.
    auto lineAt = [&](const std::string& text) { return text.substr(start, text.find('\n', start) - start); };
    return ::testing::AssertionFailure() << "line " << line << " differs:\n  actual:   " << lineAt(actual)
                                         << "\n  expected: " << lineAt(expected);
}
