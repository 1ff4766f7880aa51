// The library's own control types in the registry: each name and alias
// makes its control class, and a type the program registered first under
// a built-in name keeps answering.
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

TEST(BuiltinControlTypes, EveryNameAndAliasMakesItsControl)
{
    OV::VGX::ClearControlRegistry();
    // A deliberately wrong maker takes the name "Label" before the built-in types are registered.
    // The first case below therefore expects a SwitchControl; a LabelControl there would mean that
    // the later registration had replaced the earlier one.
    OV::VGX::RegisterControlType("Label", []() -> OV::VGX::Control* { return new OV::VGX::SwitchControl; });
    OV::VGX::RegisterBuiltinControlTypes();
    struct Case {
        const char* name;
        std::function<bool(OV::VGX::Control*)> isIt;
    };
    const Case cases[] = {
        {"Label", [](OV::VGX::Control* c) { return dynamic_cast<OV::VGX::SwitchControl*>(c) != nullptr; }},
        {"Switch", [](OV::VGX::Control* c) { return dynamic_cast<OV::VGX::SwitchControl*>(c) != nullptr; }},
        {"switch.dll", [](OV::VGX::Control* c) { return dynamic_cast<OV::VGX::SwitchControl*>(c) != nullptr; }},
        {"ButtonMenu", [](OV::VGX::Control* c) { return dynamic_cast<OV::VGX::ButtonMenu*>(c) != nullptr; }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<OV::VGX::Control> made(OV::VGX::CreateControlByTypeName(c.name));
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_TRUE(c.isIt(made.get())) << c.name;
        // The control keeps the name it was asked for, so one made through the alias "switch.dll"
        // does not report "Switch".
        EXPECT_EQ(made->typeName, c.name);
    }
    // Names are matched by exact case: "Switch" is found above, "switch" is not.
    EXPECT_EQ(OV::VGX::CreateControlByTypeName("switch"), nullptr);
    EXPECT_EQ(OV::VGX::CreateControlByTypeName("PopupMenu"), nullptr) << "menus are made by their owners";
    EXPECT_FALSE(OV::VGX::IsControlTypeRegistered("AboutContentSubForm")) << "the about box registers it when it opens";
    // The registry is shared by the whole process, so the false "Label" must not stay behind for
    // later tests.
    OV::VGX::ClearControlRegistry();
}
