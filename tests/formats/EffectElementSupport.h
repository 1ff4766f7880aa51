#pragma once
// Effect slots through their writer and, by the patch parser, back through
// their reader.

#include "engine/modules/EffectSlot.h"
#include "formats/elements/EffectElements.h"
#include "gp/src/Paths/Path.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/support/TextPatchReceiver.h"

#include <memory>
#include <string>

// The V2_Effect text of a slot, written at indentation 0 as slot 0.
inline std::string EffectSlotText(const EffectSlot& slot, int32_t pathMode = 0, const Path& base = Path(),
                                  int32_t libraryId = 0)
{
    return WrittenText([&](File& file) { WriteXml(slot, file, 0, 0, pathMode, base, libraryId); });
}

// Parses one V2_Effect text (inside a preset document) and keeps its two
// lists, whose texts live as long as the reader.
class EffectTextReader final : public TextPatchReceiver {
public:
    explicit EffectTextReader(const std::string& effectText)
        : text_(XmlDeclaration + "<V2_Preset version=\"1.0\">\n" + effectText + "</V2_Preset>\n")
    {
        SetInput(text_);
        parsed = Parse() == 0 && effect != nullptr && kind != nullptr;
    }

    // Applies the element to the slot as the loader's chains do.
    int32_t ReadInto(EffectSlot& slot, const Path& base = Path(), int32_t libraryId = 0) const
    {
        return parsed ? ReadXml(slot, *effect, *kind, base, libraryId) : -1;
    }

    bool parsed = false;
    std::unique_ptr<XmlAttributeList> effect, kind;

private:
    void ApplyElement(int32_t kindCode, XmlAttributeList* list1, XmlAttributeList* list2, XmlAttributeList* list3,
                      XmlAttributeList* list4) override
    {
        delete list3;
        delete list4;
        if (kindCode == ElementEffect) {
            effect.reset(list1);
            kind.reset(list2);
        } else {
            delete list1;
            delete list2;
        }
    }
    std::string text_;
};

// The text read into a reset slot; false when it did not parse.
inline bool ReadEffectSlotText(EffectSlot& slot, const std::string& text, const Path& base = Path(),
                               int32_t libraryId = 0)
{
    slot.SetDefaults();
    EffectTextReader reader(text);
    reader.ReadInto(slot, base, libraryId);
    return reader.parsed;
}
