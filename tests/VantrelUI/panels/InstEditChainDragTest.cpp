// The effect chains inside the instrument edit view of the editor's rack,
// driven by the mouse as the window hands it over: the panel of the
// instrument's inserts lies deep in nested forms, and an icon dragged
// along its row still follows the pointer and moves its effect.
#include "VantrelUI/panels/EffectChainModules.h"
#include "effects/base/ModuleClassId.h"
#include "tests/VantrelUI/panels/InstEditTesting.h"

#include <gtest/gtest.h>

#include <vector>

class EditViewChains : public InstEditTesting::EditView {
protected:
    void Move(OV::UIA::Point at)
    {
        screen->InjectMotion(window->GetHandle(), at.x, at.y);
        screen->Dispatch();
    }
    void Button(OV::UIA::Point at, bool pressed)
    {
        screen->InjectButton(window->GetHandle(), 1, pressed, at.x, at.y);
        screen->Dispatch();
    }
    std::vector<int32_t> InsertTypes() const
    {
        std::vector<int32_t> types;
        for (EffectSlot* slot : instrument->insertEffects)
            types.push_back(slot != nullptr ? slot->effectType : 0);
        return types;
    }
};

TEST_F(EditViewChains, AnInsertIconDraggedInTheEditViewMovesItsEffect)
{
    InstrumentEffect(instrument->insertEffects, 0, EffectCompressor);
    InstrumentEffect(instrument->insertEffects, 1, EffectLimiter);
    instrument->ifxVisible = true;
    Announce();
    auto* host = dynamic_cast<InstEditSubFormCtrl*>(View()->FindControl(InstEdit::InstrumentChain));
    ASSERT_NE(host, nullptr);
    auto* chain = dynamic_cast<IFXChainModule*>(host->GetForm());
    ASSERT_NE(chain, nullptr);
    ASSERT_TRUE(chain->GetIcon(1)->IsVisible());
    OV::UIA::Rect icon = chain->GetIcon(1)->GetRect();
    chain->RectToWindow(icon);
    OV::UIA::Rect first = chain->GetIcon(0)->GetRect();
    chain->RectToWindow(first);

    const OV::UIA::Point press{icon.left + 10, icon.top + 30};
    Move(press);
    Button(press, true);
    ASSERT_EQ(chain->GetDragSource(), 1);
    EXPECT_EQ(instrument->idxIFXBeingEdited, 1) << "the press selected the slot";
    EXPECT_EQ(chain->GetDragImage().GetRect(), icon) << "the image starts on the icon";
    // Far from the panel the image still follows the pointer.
    Move({20, 15});
    EXPECT_EQ(chain->GetDragImage().GetRect(), (OV::UIA::Rect{20, 15, 64, 59}));
    EXPECT_EQ(chain->GetDropPosition(), -1);
    const OV::UIA::Point to{first.left + 1, first.top + 5};
    Move(to);
    EXPECT_EQ(chain->GetDropPosition(), 0);
    Button(to, false);
    EXPECT_EQ(chain->GetDragSource(), -1);
    EXPECT_EQ(InsertTypes(), (std::vector<int32_t>{EffectLimiter, EffectCompressor, 0, 0, 0, 0, 0, 0}));
}
