#include "VantrelUI/forms/ModuleHelpText.h"

#include "effects/base/ModuleClassId.h"
#include "gp/src/Text/Utf16String.h"
#include "uia/src/windows/Module.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

namespace {

// Resource ids by the subtype of the filter effect; 0 for none.
constexpr int32_t FilterTexts[] = {
    0,    0,    1000, 1004, 1007, 0,    1001, 1005, 1002, 1006, 1008, 1009, 1003,
    1016, 1017, 1018, 1011, 1012, 0,    1010, 0,    0,    1013, 1014, 1015,
};

// By effect type; the filter goes by its subtype.
constexpr int32_t EffectTexts[] = {
    0, 0, 2003, 2004, 2005, 2007, 2001, 0, 2002, 2006, 2000, 2014, 0, 0, 2011, 2010, 2009, 2012, 2008, 2015, 2013,
};

// By internal modulator kind, the envelopes by their shape.
constexpr int32_t LfoText = 3011;
constexpr int32_t EnvelopeTexts[] = {3008, 3010, 3009};
constexpr int32_t StepModulatorText = 3012;
constexpr int32_t EnvelopeFollowerText = 3013;
constexpr int32_t GlideText = 3014;

// By external source.
constexpr int32_t ExternalTexts[] = {0, 3004, 3005, 3006, 3003, 0, 3002, 3000, 3001, 3007};
constexpr int32_t ExternalKind = 1;

template <typename Table>
int32_t Lookup(const Table& table, int32_t index)
{
    return index >= 0 && index < int32_t(std::size(table)) ? table[index] : 0;
}

int32_t IntModText(int32_t kind, int32_t subtype)
{
    switch (kind) {
    case IntModLfo: return LfoText;
    case IntModEnvelope: return Lookup(EnvelopeTexts, subtype);
    case IntModStepModulator: return StepModulatorText;
    case IntModEnvelopeFollower: return EnvelopeFollowerText;
    case IntModGlide: return GlideText;
    default: return 0;
    }
}

// Every byte of the resource, however long: the reader is drained in
// pieces rather than trusted to a fixed buffer.
std::string ReadWhole(OV::GP::BinaryReader& reader)
{
    std::string bytes;
    int64_t remaining = reader.RemainingBytes();
    if (remaining > 0)
        bytes.reserve(size_t(remaining));
    char piece[4096];
    for (;;) {
        size_t got = reader.ReadBytes(piece, sizeof piece);
        bytes.append(piece, got);
        if (got < sizeof piece)
            return bytes;
    }
}

// The little-endian code units after the two bytes of the byte-order mark;
// an odd last byte belongs to no unit.
std::u16string CodeUnits(const std::string& bytes)
{
    std::u16string units;
    if (bytes.size() < 2)
        return units;
    units.reserve((bytes.size() - 2) / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        units += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    return units;
}

// The resource id of the class id's help text; 0 when it has none.
int32_t HelpTextId(int32_t classId)
{
    const int32_t kind = ModuleKindOf(classId);
    const int32_t subtype = ModuleSubtypeOf(classId);
    switch (ModuleCategoryOf(classId)) {
    case ModuleCategoryIntMod: return IntModText(kind, subtype);
    case ModuleCategoryExtMod: return kind == ExternalKind ? Lookup(ExternalTexts, subtype) : 0;
    case ModuleCategoryEffect: return kind == EffectFilter ? Lookup(FilterTexts, subtype) : Lookup(EffectTexts, kind);
    default: return 0;
    }
}

} // namespace

String GetModuleHelpText(int32_t classId)
{
    const int32_t id = HelpTextId(classId);
    const OV::UIA::Module* module = OV::UIA::GetModule();
    if (id == 0 || module == nullptr)
        return String();
    std::string bytes;
    {
        std::unique_ptr<OV::GP::ResourceBinaryReader> reader =
            module->OpenResource(id, "TEXT", OV::GP::LeastSignificantFirst);
        if (reader == nullptr)
            return String();
        bytes = ReadWhole(*reader);
    }
    // The conversion stops at the first zero unit, if any.
    return Utf16String::ToAnsi(CodeUnits(bytes));
}
