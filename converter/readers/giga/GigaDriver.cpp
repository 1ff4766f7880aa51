/*
 * Converts a GigaStudio file, or one instrument of it, into sample files and target patches, and
 * can also extract a single wave. ConvertGiga sets up writer, options, folders and names in a
 * GigaConversion, whose ConvertSamples runs first and enters the path of each usable sample in a
 * table indexed by pool entry. ConvertInstrument then turns dimension regions into zones through
 * that table and skips a zone whose row has no path. Cancelling or a failed write ends the run
 * early, yet the patch files noted until then are still listed for the caller. ConvertGigaSample
 * works apart from this, from the pool index and size stored in a sample item.
 */
#include "converter/readers/giga/GigaDriver.h"

#include "converter/model/CSampler.h"
#include "converter/files/ChunkFinder.h"
#include "converter/drivers/DriverSetup.h"
#include "converter/samples/ExtractedSamples.h"
#include "converter/files/FileUtil.h"
#include "converter/sources/FolderSearch.h"
#include "converter/text/NoteNames.h"
#include "converter/files/OsPath.h"
#include "converter/files/PathUtil.h"
#include "converter/files/SessionLog.h"
#include "converter/text/UniqueFileNames.h"
#include "converter/writer/ProgramNames.h"
#include "converter/model/ZoneSteps.h"
#include "converter/readers/giga/GigaMapping.h"
#include "converter/readers/giga/GigaRegionZones.h"
#include "converter/readers/giga/GigaSamples.h"
#include "converter/readers/slices/SliceConversion.h"

#include "platform/os/FileSystem.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int32_t GigaSourceKind = 202;
constexpr FileType GigaSampleType = 370;
constexpr int32_t WaveHeadBytes = 144;

struct Progress {
    TranslationCall& call;
    // The first, second and last of the caller's entries.
    bool Report(int entry, std::u16string_view text, double fraction)
    {
        // Entries count from three before the end of the list: with 5 entries, 0 means index 2 and
        // 1 means index 3. Shorter lists are held at index 0, and a negative entry is passed on as
        // -1.
        const int index = entry < 0 ? -1 : std::max(call.sink->count - 3 + entry, 0);
        uint8_t cancel = ReportProgress(*call.sink, fraction, text, index) ? 1 : 0;
        // A true result tells the caller to stop and return.
        return AskCancelOperation(cancel, call.owner);
    }
};

// The state of one run. The vectors sampleNames, unused and table are indexed by pool entry and
// must have poolEntryCount elements before ConvertSamples runs.
struct GigaConversion {
    explicit GigaConversion(TranslationCall& c) : call(c) {}

    TranslationCall& call;
    // This binds to call, which therefore has to be declared first: members are initialised in
    // declaration order.
    Progress progress{call};
    std::unique_ptr<CSampler> writer;
    GigaFileInfo info;
    std::vector<std::u16string> instrumentNames, groupNames, sampleNames;
    std::vector<int32_t> releaseOffsets;
    std::vector<uint8_t> unused;
    FileTable table;
    TextList written;
    // The patch files written so far: an instrument that keeps a name
    // another one kept too must not overwrite that one's patch.
    UniqueFileNames patchNames{ProgramFileExtensionSize};
    // With this set no sample file is written; the table gets constructed paths instead, so that
    // ConvertInstrument does not skip the zones.
    bool reference = false;
    bool aiff = false;
    bool keyboardPasses = false;
    bool keepLongNames = false;
    std::u16string sampleFolder;
    std::u16string outputPath;
    std::u16string programName;

    std::u16string GroupFolder(int32_t g) const
    {
        return PathUtil::AddTrailingSeparator(PathUtil::AddTrailingSeparator(sampleFolder) +
                                              PathUtil::MakePathComponent(groupNames[std::size_t(g)]));
    }

    // 2 when the samples are done, 1 or 3 when the user cancelled, or the
    // code of a failed write.
    int ConvertSamples();
    int ConvertInstrument(int32_t k, int32_t position, TextList& usedNames);
};

int GigaConversion::ConvertSamples()
{
    GigaPoolCursor cursor;
    OpenGigaWavePool(call.sourcePath, info, cursor);
    // A pool that cannot be opened does not end the conversion. The table rows stay empty, so
    // ConvertInstrument finds no sample for its zones and adds none.
    if (!cursor.file || !cursor.file->IsOpen()) {
        WriteLogLine(cursor.path + u" could not be opened; no samples converted");
        return ResultDone;
    }
    const int32_t count = info.poolEntryCount;
    const std::u16string extension = aiff ? u".aif" : u".wav";
    std::vector<uint8_t> groupUsed(groupNames.size(), 0);
    // Two entries of equal names in one folder never share a file: the
    // second takes the next numbered name no entry took.
    UniqueFileNames files;
    // One buffer for every entry: entries of similar sizes reuse its bytes.
    ByteBuffer image;
    int result = ResultDone;
    for (int32_t i = 0; i < count && result == ResultDone; ++i) {
        const int64_t position = GetGigaSamplePosition(cursor, i);
        const std::u16string& name = sampleNames[std::size_t(i)];
        // Samples move the progress from 0.05 towards 0.5: entry 50 of 100 reports 0.275.
        const double fraction = 0.05 + 0.45 * i / count;
        int64_t size = 0;
        std::u16string path;
        if (reference) {
            if (progress.Report(-1, u"Referencing Sample #" + TextUtil::IntToString(i + 1), fraction))
                return ResultFailed;
            if (position >= 0)
                table[std::size_t(i)][0] = PathUtil::AddTrailingSeparator(call.sourcePath) + TextUtil::IntToString(i) + u".pellumo";
        } else if (position >= 0) {
            ByteBuffer head;
            head.Allocate(8);
            FileUtil::ReadBufferAt(*cursor.file, position, head);
            // The length at byte 4 leaves out the 8 bytes of the chunk's own head, so 1000 means
            // 1008 bytes to read. Going through uint32_t keeps a length of 2 GB or more from
            // turning negative, and the test below can refuse it.
            size = int64_t(uint32_t(head.GetInt32LE(4))) + 8;
            // The minimum of 12 leaves room for the 4-byte group number behind the 8-byte head,
            // INT32_MAX is the most the cast for Allocate can carry, and the last test keeps the
            // read inside the file.
            const bool fits = size >= 12 && size <= INT32_MAX && size <= cursor.fileSize - position;
            if (!fits)
                WriteLogLine(u"GigaStudio wave " + TextUtil::IntToString(i) + u" reaches past the end of " +
                             cursor.path + u"; skipped");
            bool read = false;
            int32_t g = -1;
            // Entries marked unused are not loaded, but they still get their name and number in
            // the table and an item in the list.
            if (fits && !unused[std::size_t(i)]) {
                image.Allocate(int32_t(size));
                read = FileUtil::ReadBufferAt(*cursor.file, position, image);
                // The group number is the last four bytes of the entry, taken before
                // PrepareWaveImage gets the buffer.
                g = image.GetInt32LE(image.Size() - 4);
            }
            // Samples of a file with one group, or of no named group, lie in
            // the sample folder itself.
            const bool grouped = groupNames.size() != 1 && g >= 0 && g < int32_t(groupNames.size());
            if (read && groupNames.size() > 1 && !grouped)
                WriteLogLine(u"GigaStudio wave " + TextUtil::IntToString(i) + u" names group " +
                             TextUtil::IntToString(g) + u", which the file does not list; written to the sample folder");
            if (grouped)
                groupUsed[std::size_t(g)] = 1;
            int sampleResult = ResultFailed;
            // With one group the folder is known without the group number, so even an entry that
            // was not read gets a path, and a file already lying there can be used for it.
            if (read || groupNames.size() == 1) {
                const std::u16string folder = grouped ? GroupFolder(g) : PathUtil::AddTrailingSeparator(sampleFolder);
                path = files.Take(folder + PathUtil::MakeFileNameComponent(name), extension);
                // An existing file is taken as it is and not written again.
                if (FileUtil::FileExists(path)) {
                    sampleResult = ResultDone;
                    WriteLogLine(u"Found Sample #" + TextUtil::IntToString(i) + u": " + name);
                } else if (read) {
                    if (progress.Report(-1, u"Writing Sample #" + TextUtil::IntToString(i + 1) + u" - " +
                                                TextUtil::Quote(name), fraction))
                        return ResultStop;
                    // An entry with nothing to write is skipped; a write
                    // that fails (the volume full, the folder unwritable)
                    // ends the conversion with its code.
                    if (!writer->IsCancelled() && PrepareWaveImage(image, aiff)) {
                        sampleResult = WriteSampleImage(path, image);
                        if (sampleResult != ResultDone) {
                            WriteLogLine(u"Sample #" + TextUtil::IntToString(i) + u" could not be written to " + path);
                            // This ends the loop, but only after the entry has its table row and
                            // list item.
                            result = sampleResult;
                        }
                    }
                }
            }
            // Column 0 stays empty for an entry without a file, which is how ConvertInstrument
            // knows to skip its zones.
            if (sampleResult == ResultDone)
                table[std::size_t(i)][0] = path;
            else
                path.clear();
        }
        table[std::size_t(i)][1] = name;
        table[std::size_t(i)][2] = TextUtil::IntToString(i);
        table[std::size_t(i)][3] = TextUtil::IntToString(position);

        auto item = std::make_unique<CSamplerObject>();
        item->SetPathAndName(name, reference ? std::u16string() : path);
        item->FileType = GigaSampleType;
        // Pool index and full chunk size identify the wave for ConvertGigaSample, which refuses an
        // item whose size does not match the file. The size is 0 for an entry without a position
        // and in reference mode.
        item->LocatorL = i;
        item->LocatorS = int32_t(std::clamp<int64_t>(size, 0, INT32_MAX));
        item->Translate = 0;
        item->IsFolder = 0;
        call.written->push_back(std::move(item));
    }
    WriteLogLine(u"After ->WAV");
    // ConvertGiga made a folder for each group beforehand, and those of groups no loaded entry
    // named are removed again. Cancelling returns before this point and leaves them.
    if (!reference && groupNames.size() > 1)
        for (std::size_t g = 0; g < groupNames.size(); ++g)
            if (!groupUsed[g])
                os::RemoveFolder(ToOsPath(PathUtil::RemoveTrailingSeparator(GroupFolder(int32_t(g)))).c_str());
    return result;
}

int GigaConversion::ConvertInstrument(int32_t k, int32_t position, TextList& usedNames)
{
    const ByteBuffer& list = info.instrumentList;
    std::u16string name = k < int32_t(instrumentNames.size()) ? instrumentNames[std::size_t(k)] : std::u16string();
    WriteLogLine(u"Inst is " + TextUtil::Quote(name));
    name = ProgramFileName(name);
    // With keepLongNames a name of 28 to 31 characters is neither numbered nor entered in
    // usedNames, so two instruments may share it; patchNames then keeps their files apart.
    if (!(keepLongNames && name.size() >= 28 && name.size() <= 31)) {
        name = MakeUniqueName(name, usedNames, -1);
        usedNames.push_back(name);
    }
    const int32_t last = int32_t(instrumentNames.size());
    // The max keeps the divisor from being 0 when the file gave no instrument names.
    if (progress.Report(1, u"Converting " + TextUtil::Quote(name) + u" (Instrument #" + TextUtil::IntToString(k + 1) + u")",
                        double(k) / std::max(last, 1)))
        return ResultFailed;
    const int64_t ewg = FindChunk(list, u"3ewg", position);
    WriteLogLine(u"After Pointers");
    const std::vector<int32_t> regions = GigaRegionPositions(list, position);
    int32_t passes = 1;
    // The largest slot count among the regions sets the number of passes: 1, 4 and 2 slots give 4.
    // Each pass walks the regions again under its own number z.
    if (keyboardPasses)
        for (const int32_t region : regions)
            passes = std::max(passes, GigaKeyboardSlots(list, region, info.slotCount));
    // Stays false if no zone could be added, and then no patch is written for the instrument.
    bool added = false;
    for (int32_t z = 0; z < passes; ++z) {
        for (std::size_t r = 0; r < regions.size(); ++r) {
            const std::u16string regionText = u"Converting Region #" + TextUtil::IntToString(int64_t(r) + 1);
            if (progress.Report(-1, regionText, -1))
                return ResultFailed;
            const GigaRegionZones zones =
                ReadGigaRegionZones(list, regions[r], info.slotCount, keyboardPasses, z, passes);
            // Only the first count elements of the type array are searched, so the end of that
            // part, not of the array, means not found.
            const auto types = zones.dimensions.type;
            const bool keyboard = std::find(types.begin(), types.begin() + zones.dimensions.count, GigaDimKeyboard) !=
                                  types.begin() + zones.dimensions.count;
            const int32_t keyRange = keyboard && !zones.zones.empty() ? FindGigaKeyRangeList(list, regions[r]) : -1;
            for (const GigaDimensionZone& zone : zones.zones) {
                if (progress.Report(-1, regionText + u"; SubRegion #" + TextUtil::IntToString(zone.index + 1), -1))
                    return ResultFailed;
                // The pool index comes from the file and goes straight into the table lookup that
                // follows, so a number beyond the table has to be caught here.
                if (zone.poolIndex >= int32_t(table.size())) {
                    WriteLogLine(u"GigaStudio dimension region at " + TextUtil::IntToString(zone.list) +
                                 u" names wave " + TextUtil::IntToString(zone.poolIndex) + u" beyond the pool of " +
                                 TextUtil::IntToString(int64_t(table.size())) + u"; skipped");
                    continue;
                }
                if (table[std::size_t(zone.poolIndex)][0].empty())
                    continue;
                // Gathers what MapGigaZone is given for this one zone. The 3ewg position is capped
                // because it is handed over as 32 bits.
                GigaZoneSource source{list,
                                      zone.list,
                                      regions[r],
                                      int32_t(std::min<int64_t>(ewg, INT32_MAX)),
                                      table,
                                      zones.lowKey,
                                      zones.highKey,
                                      zone.lowVelocity,
                                      zone.highVelocity,
                                      zone.poolIndex,
                                      zones.dimensions,
                                      zone.low,
                                      zone.high,
                                      releaseOffsets,
                                      keyRange};
                WriteLogLine(u"Before Ref " + TextUtil::IntToString(zone.list));
                // AddZone receives the mapping as a callback that fills the record. ResultStop
                // ends the conversion, ResultDone marks the instrument as having a zone, and after
                // other answers the loop simply goes on.
                const int answer = AddZone(
                    *writer, [&](CVantrelStruct& target) { return MapGigaZone(target, source); }, ZoneStepRule::Giga);
                WriteLogLine(u"After Ref " + TextUtil::IntToString(zone.list));
                if (answer == ResultStop)
                    return ResultStop;
                added = added || answer == ResultDone;
            }
        }
    }
    if (added) {
        WriteLogLine(u"Before Return " + TextUtil::Quote(name));
        if (progress.Report(-1, u"Cleaning up Vantrel Instrument" + TextUtil::Quote(name) + u"...", 0.5))
            return ResultFailed;
        // The program keeps its name; only its file is numbered when an
        // earlier instrument of this conversion wrote that file.
        const std::u16string fileName = patchNames.Take(name);
        // The third argument is false when patchNames had to number the file; WriteFile then
        // follows with the numbered name.
        writer->AddProgram(outputPath, name, fileName == name, written);
        if (fileName != name)
            writer->WriteFile(outputPath, fileName, written);
        WriteLogLine(u"After Return " + TextUtil::Quote(name));
    }
    WriteLogLine(u"Ctr now at " + TextUtil::IntToString(position));
    return ResultDone;
}

// The entries this instrument's dimension regions use stay; the others
// are marked unused.
std::vector<uint8_t> UnusedSamples(const GigaFileInfo& info, int32_t instrument)
{
    // The pool starts out wholly unused and the entries found are cleared, so an instrument that
    // names no wave leaves each one marked.
    std::vector<uint8_t> unused(std::size_t(info.poolEntryCount), 1);
    std::vector<int32_t> used;
    MarkGigaInstrumentSamples(VantrelTargetKind, instrument, info.instrumentList, used, info.slotCount);
    for (const int32_t w : used) {
        if (w < info.poolEntryCount)
            unused[std::size_t(w)] = 0;
        else
            WriteLogLine(u"GigaStudio dimension region names wave " + TextUtil::IntToString(w) +
                         u" beyond the pool of " + TextUtil::IntToString(info.poolEntryCount));
    }
    return unused;
}

} // namespace

int ConvertGiga(TranslationCall& call)
{
    GigaConversion c(call);
    if (CreateTargetWriter(c.writer, call.targetKind, &GigaSourceKind) != ResultDone)
        return ResultFailed;
    ReadGiga(call.sourcePath, c.info);
    ReadGigaInstrumentList(call.sourcePath, c.info);
    // Zero means wanted: unless an instrument is matched below, no entry is marked unused.
    c.unused.assign(std::size_t(c.info.poolEntryCount), 0);

    // One instrument, or all of them.
    const std::vector<int32_t> instruments = GigaInstrumentPositions(c.info);
    int32_t first = 0, last = int32_t(instruments.size());
    // A missing position counts as 0, and 0 or less selects the whole file.
    const int32_t selector = call.position ? *call.position : 0;
    if (selector > 0) {
        // The selector counts from the start of the file and the positions from the start of the
        // instrument list, so the base is added before comparing: base 5000 and position 240 match
        // 5240. Without a match the range stays empty and the instrument loop has nothing to do.
        first = last = 0;
        for (std::size_t k = 0; k < instruments.size(); ++k)
            if (c.info.instrumentListBase + instruments[k] == selector) {
                first = int32_t(k);
                last = first + 1;
                c.unused = UnusedSamples(c.info, instruments[k]);
            }
        if (last == 0)
            WriteLogLine(u"GigaStudio instrument at " + TextUtil::IntToString(selector) + u" is not in the file");
    }

    std::u16string ignored;
    DriverSwitches switches;
    // This value stands if the options cannot be read, and nothing is converted then.
    int result = ResultFailed;
    if (ReadConversionOptions(ignored, *call.options, &GigaSourceKind, call.programFolder, u"", switches)) {
        c.aiff = switches.writeAiff != 0;
        c.reference = switches.copyReferenced != 0;
        c.keepLongNames = switches.b != 0;
        c.keyboardPasses = call.options->words[16] > 0;
        c.programName = TextUtil::RemoveWhitespace(PathUtil::RemoveExtension(PathUtil::GetFileName(call.sourcePath)));
        c.outputPath = TextUtil::TrimRight(call.programFolder);
        // The extra folder depends on how many instruments the file holds, so it is added even
        // when just one was selected.
        if (instruments.size() > 1)
            c.outputPath = PathUtil::AddTrailingSeparator(c.outputPath) + PathUtil::MakePathComponent(c.programName);
        c.sampleFolder = PathUtil::AddTrailingSeparator(TextUtil::TrimRight(call.sampleFolder)) +
                         PathUtil::MakePathComponent(c.programName);
        FileUtil::CreateFolderTree(c.outputPath, true);
        FileUtil::CreateFolderTree(c.sampleFolder, true);
        // Nor one that an earlier item of the request, or an earlier file of
        // its run, wrote into the folder.
        TakeWrittenProgramNames(call, c.outputPath, c.patchNames);

        ReadGigaNames(call.sourcePath, c.info, GigaInstrumentNames | GigaGroupNames | GigaSampleNames,
                      c.instrumentNames, c.groupNames, c.sampleNames);
        // ConvertSamples indexes the names by pool entry, so the list is brought to exactly that
        // length; entries without a name get an empty one.
        c.sampleNames.resize(std::size_t(c.info.poolEntryCount));
        GetGigaReleaseStartOffsets(call.sourcePath, c.info, c.releaseOffsets);
        // Group folders must exist before samples are written into them; ConvertSamples removes
        // those that stay unused.
        if (c.groupNames.size() > 1 && !c.reference)
            for (std::size_t g = 0; g < c.groupNames.size(); ++g)
                FileUtil::CreateFolderTree(PathUtil::RemoveTrailingSeparator(c.GroupFolder(int32_t(g))), true);
        uint8_t notCancelled = 0;
        // The writer is handed the address of a local, so writer calls that may look at the flag
        // have to stay inside this block.
        c.writer->SetCancelFlag(&notCancelled);
        c.table.assign(std::size_t(c.info.poolEntryCount), FileTableRow{});

        // The lambda lets each early return set the result and still reach the listing of written
        // files below.
        result = [&] {
            if (c.progress.Report(0, u"Converting " + PathUtil::GetFileName(call.sourcePath), 0) ||
                c.progress.Report(1, u"Converting samples...", 0))
                return int(ResultFailed);
            const int samples = c.ConvertSamples();
            if (samples != ResultDone)
                return samples;
            // The table goes to the writer after ConvertSamples, because the sample paths are
            // filled in there.
            c.writer->SetFileTable(c.table);
            if (c.progress.Report(1, u"Converting Instruments...", 0))
                return int(ResultFailed);
            // Shared by the instruments of the run, so that a repeated name is numbered across the
            // whole file.
            TextList usedNames;
            for (int32_t k = first; k < last; ++k) {
                const int instrument = c.ConvertInstrument(k, instruments[std::size_t(k)], usedNames);
                if (instrument != ResultDone)
                    return instrument;
            }
            if (c.progress.Report(-1, u"Finished translating " + TextUtil::Quote(c.programName), 1.0))
                return int(ResultFailed);
            return int(ResultDone);
        }();
    }
    // Runs after failure and cancelling too, so that patches already on disk are reported.
    for (std::size_t i = 0; i < c.written.size(); ++i)
        AddSourceObject(*call.written, c.written[i], int(i));
    return result;
}

int ConvertGigaSample(TranslationCall& call)
{
    const SamplerObject& request = *call.request;
    GigaFileInfo info;
    ReadGiga(call.sourcePath, info);
    // The item's file holds its own pool table, indexed by the same pool
    // index whether it is the ".gig" file or one of its extension files,
    // which only version 3 files have.
    GigaPoolCursor cursor;
    // The slot count is needed to find the wave in the pool; without a vers chunk it is 8,
    // whatever ReadGiga put in info.
    const int32_t slotCount = FindChunkInFile(call.sourcePath, u"vers", 12) > 0 ? info.slotCount : 8;
    const int64_t position = LocateGigaWave(cursor, call.sourcePath, slotCount, request.LocatorL);
    const GigaWaveHead head = position >= 0 ? ReadGigaWaveHead(cursor, position) : GigaWaveHead{};
    // The wave must be found, have the size noted in the item and end within the file. The
    // position is tested first, as head is left empty without one. The match with LocatorS, which
    // ConvertSamples stores as 32 bits, also keeps the cast for Allocate below from losing
    // anything.
    if (position < 0 || head.size != request.LocatorS || head.size > cursor.fileSize - position) {
        WriteLogLine(call.sourcePath + u": the sample item names no wave of the file");
        return ResultFailed;
    }
    ByteBuffer image;
    image.Allocate(int32_t(head.size));
    if (!FileUtil::ReadBufferAt(*cursor.file, position, image))
        return ResultFailed;
    const FileType type = SingleSampleFileType(call.options);
    const std::u16string path = SingleSampleOutputPath(call, head.name, type);
    // The sample is processed further and listed only once its file is written; a failed write
    // returns its own code.
    const int written = WriteWaveImage(image, type == 199, path);
    if (written != ResultDone)
        return written;
    ConvertWrittenSample(call, path);
    AddSourceObject(*call.written, path, -1);
    return ResultDone;
}
