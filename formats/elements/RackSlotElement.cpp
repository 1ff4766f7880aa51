/*
 * A rack slot is written as a V2_Container element, and the pairs of its Parameters are applied
 * back to it. Writing puts out the parameters, the automation, the voice group and then the
 * instruments. Reading runs the pairs through a key table into a SlotReading, which carries the
 * slot together with the output reference. Only after that walk does the rack turn the reference
 * into the slot's current output. The slot's readParameters flag lets this happen once until it is
 * set again.
 */
#include "formats/elements/RackSlotElement.h"

#include "engine/model/EngineServices.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "formats/elements/InstrumentElement.h"
#include "formats/elements/ModuleLists.h"
#include "formats/elements/VoiceGroupElement.h"
#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlLines.h"
#include "gp/src/Files/File.h"

namespace {

// The slot being read and the output reference kept for after the walk.
struct SlotReading {
    // Held by reference, so the handlers change the caller's slot directly and a SlotReading must
    // not outlive it.
    InstrumentSlot& slot;
    int32_t outputReference = 0;
};

// The table's handlers receive a SlotReading, while keys such as IntegerKey<&S::libraryID> name
// members of InstrumentSlot; this leads from the one to the other.
InstrumentSlot& XmlFields(SlotReading& reading) { return reading.slot; }

// Only keeps the number; ReadXmlParameters looks the output up when all pairs have been walked.
bool ReadOutputReference(SlotReading& r, int32_t, const char* value)
{
    StoreXmlInteger(r.outputReference, value);
    return true;
}

// Goes through a 16-bit variable because WriteXml narrows the program number to the same width.
bool ReadProgramChange(SlotReading& r, int32_t, const char* value)
{
    int16_t program;
    StoreXmlInteger(program, value);
    r.slot.currentProgram = program;
    return true;
}

// The path is kept as stored and not resolved against a base folder, unlike a path read by
// ResolveStoredPath.
bool ReadOrigSubDir(SlotReading& r, int32_t, const char* value)
{
    r.slot.origSubDir.SetFromStoredText(std::string_view(value), false);
    return true;
}

const XmlKeyTable<SlotReading>& Keys()
{
    using S = InstrumentSlot;
    // Built at the first call and shared by all slots afterwards. "output" fills storedOutput and
    // is not written by WriteXml; the current output is decided by "outputMask". Volume and pan
    // are the two values read with a range.
    static const XmlKeyTable<SlotReading> keys({
        {"output", &IntegerKey<&S::storedOutput>},
        {"loadPurged", &BoolKey<&S::loadPurged>},
        {"tableOpen", &BoolKey<&S::tableOpen>},
        {"smallRackUnit", &BoolKey<&S::smallRackUnit>},
        {"auxSendsVisible", &BoolKey<&S::auxSendsVisible>},
        {"libraryID", &IntegerKey<&S::libraryID>},
        {"loadingFlags", &IntegerKey<&S::loadingFlags>},
        {"curProgramChangeNum", &ReadProgramChange},
        {"outputMask", &ReadOutputReference},
        {"volume", &HeldRealKey<&S::volume, VolumeRange>},
        {"pan", &HeldRealKey<&S::pan, PanRange>},
        {"origSubDir", &ReadOrigSubDir},
        {"origSaveMode", &IntegerKey<&S::origSaveMode>},
        {"origAbsolutePaths", &BoolKey<&S::origAbsolutePaths>},
        {"hasBeenSaved", &BoolKey<&S::hasBeenSaved>},
    });
    return keys;
}

// The type follows what is written as well as the slot's state: a multi-program slot written with
// program 3 is stored as "single_program", since its element then holds one instrument at most.
const char* TypeText(const InstrumentSlot& slot, int32_t program)
{
    return program < 0 && slot.state == SlotMultiProgram ? "multi_program" : "single_program";
}

// The instrument of program n when the slot writes it: all with program -1,
// else only that program's.
Instrument* WrittenInstrument(const InstrumentSlot& slot, int32_t n, int32_t program)
{
    // A null answer means there is nothing to write for n, either because another program was
    // asked for or because GetInstrument has none there.
    return program < 0 || n == program ? slot.GetInstrument(n) : nullptr;
}

} // namespace

int WriteXml(const InstrumentSlot& slot, File& file, int32_t index, int level, int32_t pathMode, const Path& baseFolder,
             int32_t program, bool purged)
{
    // A quote or ampersand in the name would break the attribute. The escaped copy has to live
    // until the head line is written, as the format call uses its text.
    String name = EscapeXmlText(slot.name.Text());
    Stream::WriteIndentedLine(file, level, "<V2_Container index=\"%d\" name=\"%s\" type=\"%s\" version=\"%s\">", index,
                              name.Text(), TypeText(slot, program),
                              XmlVersionText(InstrumentSlot::CurrentVersion).text);
    int p = level + 2;
    Stream::WriteIndentedLine(file, level + 1, "<Parameters>");
    WriteXmlBool(file, p, "loadPurged", slot.loadPurged);
    WriteXmlBool(file, p, "tableOpen", slot.tableOpen);
    WriteXmlBool(file, p, "smallRackUnit", slot.smallRackUnit);
    WriteXmlBool(file, p, "auxSendsVisible", slot.auxSendsVisible);
    WriteXmlInteger(file, p, "libraryID", slot.libraryID);
    WriteXmlInteger(file, p, "loadingFlags", slot.loadingFlags);
    // A program number outside -32768..32767 would not survive this narrowing.
    WriteXmlInteger(file, p, "curProgramChangeNum", int16_t(slot.currentProgram));
    EngineServices* engine = slot.GetEngine();
    // The rack makes the stored reference from the current output, and FindOutputByRef takes it
    // back when reading. Without an engine there is no rack to ask, and 0 is stored.
    WriteXmlInteger(file, p, "outputMask", engine != nullptr ? engine->GetRack().MakeOutputRef(slot.currentOutput) : 0);
    WriteXmlReal(file, p, "volume", slot.volume);
    WriteXmlReal(file, p, "pan", slot.pan);
    // An empty folder gets no line at all, so reading such an element does not touch origSubDir.
    if (!slot.origSubDir.IsEmpty())
        WriteXmlPath(file, p, "origSubDir", slot.origSubDir);
    WriteXmlInteger(file, p, "origSaveMode", slot.origSaveMode);
    WriteXmlBool(file, p, "origAbsolutePaths", slot.origAbsolutePaths);
    WriteXmlBool(file, p, "hasBeenSaved", slot.hasBeenSaved);
    Stream::WriteIndentedLine(file, level + 1, "</Parameters>");

    WriteXmlAutomation(file, level + 1, slot.automation);
    Stream::WriteIndentedLine(file, level + 1, "<Polyphony>");
    WriteXml(slot.polyphony, file, 0, level + 2);
    Stream::WriteIndentedLine(file, level + 1, "</Polyphony>");

    // The list holds one instrument at least, or takes its empty form: the
    // head directly followed by its closing tag would be unreadable.
    bool any = false;
    // Uses the same choice as the writing loop below, so the list form always agrees with what
    // follows.
    for (int32_t n = 0; n < InstrumentSlot::ProgramCount; ++n)
        any = any || WrittenInstrument(slot, n, program) != nullptr;
    if (!any) {
        Stream::WriteIndentedLine(file, level + 1, "<Programs/>");
    } else {
        Stream::WriteIndentedLine(file, level + 1, "<Programs>");
        // The program number is passed on as the index, so gaps in the bank are kept: instruments
        // at 0 and 5 are written with 0 and 5, not 0 and 1.
        for (int32_t n = 0; n < InstrumentSlot::ProgramCount; ++n)
            if (Instrument* instrument = WrittenInstrument(slot, n, program))
                WriteXml(*instrument, file, n, level + 2, pathMode, baseFolder, purged);
        Stream::WriteIndentedLine(file, level + 1, "</Programs>");
    }
    Stream::WriteIndentedLine(file, level, "</V2_Container>");
    return 1;
}

int32_t ReadXmlParameters(InstrumentSlot& slot, const XmlAttributeList& pairs)
{
    // A repeated block is reported as fully taken, so 15 pairs answer 15 although none is applied.
    if (!slot.readParameters)
        return int32_t(pairs.pairs.size());
    SlotReading reading{slot};
    int32_t taken = Keys().ApplyPairs(reading, pairs);
    EngineServices* engine = slot.GetEngine();
    // Has to follow the walk, because "outputMask" may come anywhere among the pairs. If it is
    // missing, reference 0 is looked up; without an engine the slot goes to output 0.
    slot.currentOutput = engine != nullptr ? engine->GetRack().FindOutputByRef(reading.outputReference) : 0;
    slot.readParameters = false;
    return taken;
}
