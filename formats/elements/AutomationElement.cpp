/*
 * Turns automation objects into XML elements and back. The address mode and the target parameter
 * travel as words, which ReadAddressMode and ReadParTag look up again on reading, while the other
 * fields go through the generic key readers. WriteXmlAutomation asks IsWritable before it hands an
 * object to WriteXml, which does not test the tag itself, so a direct caller has to ask first.
 */
#include "formats/elements/AutomationElement.h"

#include "engine/model/AutObj.h"
#include "formats/elements/ParameterTagNames.h"
#include "formats/xml/XmlKeyTable.h"
#include "formats/xml/XmlLines.h"
#include "gp/src/Files/File.h"

namespace {

constexpr uint16_t AutObjVersion = 0x60;
// The position in the table is the stored mode, so the order matters: mode 2 is written as
// "host_par" and that word reads back as 2.
constexpr const char* AddressModeNames[] = {"unknown", "midi_ctrl", "host_par"};

bool ReadAddressMode(AutObj& object, int32_t, const char* value)
{
    int32_t mode = FindXmlName(AddressModeNames, value);
    // An unknown word leaves the mode the object already had.
    if (mode < 0)
        return false;
    object.adressMode = uint8_t(mode);
    return true;
}

bool ReadParTag(AutObj& object, int32_t, const char* value)
{
    object.parTag = GetParameterTagByName(value);
    return true;
}

const XmlKeyTable<AutObj>& Keys()
{
    using A = AutObj;
    static const XmlKeyTable<AutObj> keys({
        {"version", &VersionKey<&A::version>},
        {"adressMode", &ReadAddressMode},
        {"softTakeOver", &BoolKey<&A::softTakeOver>},
        {"programSendFXIsInInsertChain", &BoolKey<&A::programSendFXIsInInsertChain>},
        {"adress", &IntegerKey<&A::adress>},
        {"parTag", &ReadParTag},
        {"objIdx", &IntegerKey<&A::objIdx>},
        {"rangeFrom", &RealKey<&A::rangeFrom>},
        {"rangeTo", &RealKey<&A::rangeTo>},
    });
    return keys;
}

} // namespace

bool IsWritable(const AutObj& object) { return GetParameterTagName(object.parTag) != nullptr; }

void WriteXml(const AutObj& object, File& file, int level)
{
    Stream::WriteIndentedLine(file, level, "<AutObj version=\"%s\">", XmlVersionText(AutObjVersion).text);
    int n = level + 1;
    // A mode of 3 or more has no word here, so the key is left out instead of indexing past the
    // table.
    if (object.adressMode < std::size(AddressModeNames))
        WriteXmlKeyword(file, n, "adressMode", AddressModeNames[object.adressMode]);
    WriteXmlBool(file, n, "softTakeOver", object.SoftTakeOver());
    WriteXmlBool(file, n, "programSendFXIsInInsertChain", object.programSendFXIsInInsertChain);
    WriteXmlInteger(file, n, "adress", object.adress);
    WriteXmlKeyword(file, n, "parTag", GetParameterTagName(object.parTag));
    WriteXmlInteger(file, n, "objIdx", object.objIdx);
    WriteXmlReal(file, n, "rangeFrom", object.RangeFrom());
    WriteXmlReal(file, n, "rangeTo", object.RangeTo());
    Stream::WriteIndentedLine(file, level, "</AutObj>");
}

void WriteXmlAutomation(File& file, int level, const AutObjArray& automation)
{
    uint32_t count = automation.GetCount();
    bool any = false;
    // Looks ahead for one writable object, because the opening line depends on it: a list whose
    // tags all lack names gives the same empty element as a list with no objects.
    for (uint32_t i = 0; i < count && !any; ++i)
        any = IsWritable(*automation.GetElement(i));
    if (!any) {
        Stream::WriteIndentedLine(file, level, "<Automation/>");
        return;
    }
    Stream::WriteIndentedLine(file, level, "<Automation>");
    for (uint32_t i = 0; i < count; ++i)
        if (IsWritable(*automation.GetElement(i)))
            WriteXml(*automation.GetElement(i), file, level + 1);
    Stream::WriteIndentedLine(file, level, "</Automation>");
}

int32_t ReadXml(AutObj& object, int32_t instrumentAddress, int32_t groupIdx, const XmlAttributeList& list)
{
    // Neither value is written by WriteXml nor has a key in the table, so both have to come from
    // the owner.
    object.instrumentAddress = instrumentAddress;
    object.groupIdx = groupIdx;
    return Keys().ApplyPairs(object, list);
}
