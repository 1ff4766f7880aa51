// The module's knob, fader and value-field forms as the controls read them:
// each has its size, background and parts with the pictures, fonts, ranges
// and steps the controls rely on, and writes back the bytes it was compiled
// to, so the schemas store what the controls read.
#include "VantrelUI/controls/ComboFaderSubForm.h"
#include "VantrelUI/controls/ComboKnobSubForm.h"
#include "VantrelUI/controls/ValueEditSubForm.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Fields/ValueEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <memory>

namespace ParameterFormsTesting {

// A control is looked up by its id and its type together, so one call checks both that the part
// exists and that it is of the class the controls cast it to.
struct ParameterForms : public ControlsTesting::ControlsWindow {
    template <class Type>
    static Type* Part(OV::VGX::Form& form, int32_t id)
    {
        // The result is null both for an id the form lacks and for a control of another class, so
        // a caller must test it before use. The form keeps ownership of the control.
        return dynamic_cast<Type*>(form.FindControl(id));
    }
};

// The knob selector's and the ring's settings.
void ExpectKnobSelector(const OV::VGX::SelectorControl& selector, int32_t picture)
{
    // The picture is the only setting passed in, because knob and ring must agree on all the
    // others. The caller has already tested the selector for null, since a reference cannot show a
    // missing part.
    EXPECT_EQ(selector.GetHandlePictureId(), picture);
    EXPECT_TRUE(selector.framesMode);
    EXPECT_TRUE(selector.vertical);
    EXPECT_EQ(selector.GetStepCount(), 1024);
    EXPECT_FLOAT_EQ(selector.dragSpeed, 0.12f);
    EXPECT_FLOAT_EQ(selector.fineFactor, 0.2f);
    EXPECT_FLOAT_EQ(selector.GetDefaultValue(), 0.0f);
    EXPECT_EQ(selector.resetMode, OV::VGX::ResetCtrlClick);
}

TEST_F(ParameterForms, EveryKnobFormHasItsPicturesFontsAndParts)
{
    // The rows below fill these fields by position, and since all are plain integers, a swapped
    // pair would still compile.
    struct Case {
        int32_t id, background, ring, knob, valueFont, unitFont;
    };
    for (Case c : {Case{1, 18, 298, 17, 25, 27}, Case{2, 87, 296, 17, 16, 28}, Case{9, 18, 297, 17, 25, 27},
                   Case{11, 101, 297, 17, 25, 27}, Case{35, 407, 296, 17, 16, 28}, Case{59, 431, 296, 17, 16, 28},
                   Case{86, 31, 346, 17, 17, 32}, Case{111, 507, 296, 508, 16, 28}, Case{167, 101, 298, 17, 25, 27},
                   Case{194, 87, 339, 17, 16, 28}}) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<OV::VGX::Form> form = Load(new ComboKnobSubForm, c.id);
        // Form 59 is two pixels wider than the others, and its unit menu sits two pixels further
        // right, so the menu ends one pixel inside the form in both layouts (86 of 87, 88 of 89).
        const int32_t width = c.id == 59 ? 89 : 87;
        EXPECT_EQ(form->GetSize(), (OV::UIA::Size{width, 39}));
        EXPECT_EQ(form->GetBackground().GetPictureId(), c.background);
        auto* knob = Part<OV::VGX::SelectorControl>(*form, 1);
        auto* ring = Part<OV::VGX::SelectorControl>(*form, 6);
        auto* value = Part<OV::VGX::LabelControl>(*form, 2);
        auto* unit = Part<OV::VGX::ButtonMenu>(*form, 3);
        auto* name = Part<OV::VGX::LabelControl>(*form, 4);
        // A missing part ends the whole test here, not just this form, because the checks below
        // dereference all five pointers.
        ASSERT_TRUE(knob && ring && value && unit && name);
        // The 21-pixel knob sits centred in the 37-pixel ring with 8 pixels on each side: 9 - 1 on
        // the left and 38 - 30 on the right.
        EXPECT_EQ(knob->GetRect(), (OV::UIA::Rect{9, 9, 30, 30}));
        EXPECT_EQ(knob->GetLayer(), 6u);
        ExpectKnobSelector(*knob, c.knob);
        EXPECT_EQ(ring->GetRect(), (OV::UIA::Rect{1, 1, 38, 38}));
        EXPECT_EQ(ring->GetLayer(), 5u);
        ExpectKnobSelector(*ring, c.ring);
        EXPECT_EQ(value->GetRect(), (OV::UIA::Rect{46, 23, 75, 39}));
        EXPECT_EQ(value->GetFontId(), c.valueFont);
        EXPECT_EQ(value->GetText(), "000.0");
        // The menu overlaps the right end of the value label, which reaches to 75: by 4 pixels
        // from 71, or by 2 from 73 in form 59.
        EXPECT_EQ(unit->GetRect(), c.id == 59 ? (OV::UIA::Rect{73, 22, 88, 37}) : (OV::UIA::Rect{71, 22, 86, 37}));
        EXPECT_EQ(unit->GetLayer(), 3u);
        EXPECT_EQ(unit->item.GetFontId(), c.unitFont);
        EXPECT_TRUE(unit->showSelection);
        EXPECT_EQ(name->GetRect(), (OV::UIA::Rect{47, 2, 87, 14}));
        EXPECT_EQ(name->GetText(), "<**>");
        // The byte comparison also catches a stored property that no check above names.
        EXPECT_EQ(Written(*form), ModuleFormRecord(c.id));
    }
    // The bare knob: its ring and the knob, nothing else.
    std::unique_ptr<OV::VGX::Form> bare = Load(new ComboKnobSubForm, 38);
    EXPECT_EQ(bare->GetSize(), (OV::UIA::Size{37, 37}));
    // Exactly two controls, together with the two lookups below, proves that value, unit and name
    // are absent.
    EXPECT_EQ(bare->GetControls().size(), 2u);
    ASSERT_NE(Part<OV::VGX::SelectorControl>(*bare, 6), nullptr);
    EXPECT_EQ(Part<OV::VGX::SelectorControl>(*bare, 6)->GetRect(), (OV::UIA::Rect{0, 0, 37, 37}));
    ExpectKnobSelector(*Part<OV::VGX::SelectorControl>(*bare, 6), 296);
    ASSERT_NE(Part<OV::VGX::SelectorControl>(*bare, 1), nullptr);
    // The same 8-pixel margin as in the full forms, with both rectangles moved up and left by one
    // pixel.
    EXPECT_EQ(Part<OV::VGX::SelectorControl>(*bare, 1)->GetRect(), (OV::UIA::Rect{8, 8, 29, 29}));
    ExpectKnobSelector(*Part<OV::VGX::SelectorControl>(*bare, 1), 508);
    EXPECT_EQ(Written(*bare), ModuleFormRecord(38));
}

TEST_F(ParameterForms, EveryFaderFormHasItsSizeHandleAndLayers)
{
    struct Case {
        int32_t id;
        bool bipolar;
        OV::UIA::Size size;
        int32_t handle;
        bool vertical;
    };
    // Direction has its own column because the handle picture does not settle it: 155 serves the
    // vertical forms 98 and 99 and also the horizontal 143.
    for (Case c : {Case{42, false, {87, 16}, 426, false}, Case{46, false, {87, 16}, 427, false},
                   Case{82, false, {75, 12}, 272, false}, Case{98, false, {17, 88}, 155, true},
                   Case{99, false, {17, 88}, 155, true}, Case{143, false, {89, 16}, 155, false},
                   Case{146, false, {89, 16}, 104, false}, Case{151, false, {75, 12}, 272, false},
                   Case{144, true, {89, 20}, 268, false}, Case{152, true, {75, 15}, 273, false},
                   Case{164, true, {179, 21}, 358, false}}) {
        SCOPED_TRACE(c.id);
        // The cast gives both branches of the conditional the common base type, as the two form
        // classes are unrelated pointer types to it.
        std::unique_ptr<OV::VGX::Form> form =
            Load(c.bipolar ? static_cast<OV::VGX::Form*>(new ComboFaderSubFormBi) : new ComboFaderSubFormUni, c.id);
        EXPECT_EQ(form->GetSize(), c.size);
        // Background, track, bar, frame (and the bipolar centre mark).
        const int32_t background = c.bipolar ? 33 : 5, track = c.bipolar ? 35 : 12, frame = c.bipolar ? 36 : 4;
        // The bar has id 31 in both families, while background, track and frame have an id for
        // each. The layers leave 6 for the fader checked below.
        for (auto [id, layer] : {std::pair{background, 0u}, {track, 3u}, {31, 4u}, {frame, 5u}}) {
            ASSERT_NE(Part<OV::VGX::LabelControl>(*form, id), nullptr) << id;
            EXPECT_EQ(Part<OV::VGX::LabelControl>(*form, id)->GetLayer(), layer) << id;
        }
        EXPECT_EQ(Part<OV::VGX::LabelControl>(*form, background)->GetRect(),
                  (OV::UIA::Rect{0, 0, c.size.width, c.size.height}));
        if (c.bipolar) {
            auto* mark = Part<OV::VGX::LabelControl>(*form, 1);
            ASSERT_NE(mark, nullptr);
            EXPECT_EQ(mark->GetRect().right - mark->GetRect().left, 3);
            EXPECT_EQ(mark->GetRect().top, 0);
            // The mark's middle column must be the form's centre column. For width 89 that is 89 /
            // 2 = 44, so the mark starts at 43 and covers 43 to 45. The bipolar widths are all
            // odd, so the centre is exact.
            EXPECT_EQ(mark->GetRect().left + 1, c.size.width / 2);
        }
        auto* fader = Part<OV::VGX::SelectorControl>(*form, 30);
        ASSERT_NE(fader, nullptr);
        EXPECT_EQ(fader->GetLayer(), 6u);
        EXPECT_EQ(fader->GetHandlePictureId(), c.handle);
        EXPECT_EQ(fader->vertical, c.vertical);
        // Unlike the knob's selectors, a fader does not use frames mode, and it has 65536 steps
        // where they have 1024.
        EXPECT_FALSE(fader->framesMode);
        EXPECT_EQ(fader->GetStepCount(), 65536);
        EXPECT_EQ(fader->dragMode, OV::VGX::DragRelative);
        EXPECT_FLOAT_EQ(fader->dragSpeed, 1.0f);
        EXPECT_FLOAT_EQ(fader->fineFactor, 0.2f);
        EXPECT_EQ(fader->resetMode, OV::VGX::ResetCtrlClick);
        EXPECT_EQ(Written(*form), ModuleFormRecord(c.id));
    }
}

TEST_F(ParameterForms, TheValueFieldFormHasItsCaptionBoxAndArrows)
{
    std::unique_ptr<OV::VGX::Form> form = Load(new ValueEditSubForm, 28);
    EXPECT_EQ(form->GetSize(), (OV::UIA::Size{46, 14}));
    EXPECT_TRUE(form->IsResizable());
    ASSERT_NE(Part<OV::VGX::LabelControl>(*form, 1), nullptr);
    auto* box = Part<OV::VGX::ValueEditControl>(*form, 4);
    ASSERT_NE(box, nullptr);
    // By printf rules the number is padded to three places, so 7 becomes two spaces and a 7. The
    // conversion takes an integer, which is why the value type is checked with it.
    EXPECT_EQ(box->format, "%3d");
    EXPECT_EQ(box->valueType, OV::VGX::ValueInteger);
    for (int32_t arrow : {2, 3}) {
        auto* label = Part<OV::VGX::LabelControl>(*form, arrow);
        ASSERT_NE(label, nullptr) << arrow;
        // Only the size and layer of the arrows are checked one by one; their positions are
        // covered by the byte comparison at the end.
        EXPECT_EQ(label->GetRect().right - label->GetRect().left, 3);
        EXPECT_EQ(label->GetRect().bottom - label->GetRect().top, 3);
        EXPECT_EQ(label->GetLayer(), 4u);
    }
    EXPECT_EQ(Written(*form), ModuleFormRecord(28));
}

} // namespace ParameterFormsTesting
