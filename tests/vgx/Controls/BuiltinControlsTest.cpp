// The library's own control types as the start-up registers them: each
// under its type name and its alias, the scope first so that a program
// type of a built-in name registered after it would still lose to it.
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Controls/LevelMonitorControl.h"
#include "vgx/src/Controls/ScopeControl.h"
#include "vgx/src/Controls/SelectorControl.h"
#include "vgx/src/Controls/ShadeAreaControl.h"
#include "vgx/src/Controls/SubFormControl.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

TEST(BuiltinControls, EachTypeAndAliasMakesItsControlUnderTheNameAsked)
{
    Shutdown_VGX();
    OV::VGX::RegisterScopeControl();
    OV::VGX::RegisterBuiltinControlTypes();
    struct Case {
        const char* name;
        std::function<bool(OV::VGX::Control*)> is;
    };
    auto of = [](auto* typed) {
        return [](OV::VGX::Control* control) { return dynamic_cast<decltype(typed)>(control) != nullptr; };
    };
    const Case cases[] = {
        {"Selector", of((OV::VGX::SelectorControl*)nullptr)},
        {"selector.dll", of((OV::VGX::SelectorControl*)nullptr)},
        {"LevelMonitor", of((OV::VGX::LevelMonitorControl*)nullptr)},
        {"levelMonitor.dll", of((OV::VGX::LevelMonitorControl*)nullptr)},
        {"SubForm", of((OV::VGX::SubFormControl*)nullptr)},
        {"ShadeArea", of((OV::VGX::ShadeAreaControl*)nullptr)},
        {"Shade Area", of((OV::VGX::ShadeAreaControl*)nullptr)},
        {"Scope", of((OV::VGX::ScopeControl*)nullptr)},
        {"scope.dll", of((OV::VGX::ScopeControl*)nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<OV::VGX::Control> control(OV::VGX::CreateControlByTypeName(c.name));
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(c.is(control.get()));
        EXPECT_EQ(control->typeName, c.name);
    }
    for (const char* unknown : {"selector", "Subform", "levelmonitor.dll", "SubForm.dll"})
        EXPECT_EQ(OV::VGX::CreateControlByTypeName(unknown), nullptr) << unknown;

    // A program type registered later under a built-in name is not found.
    OV::VGX::RegisterControlType("Scope", []() -> OV::VGX::Control* { return new OV::VGX::ShadeAreaControl; });
    std::unique_ptr<OV::VGX::Control> scope(OV::VGX::CreateControlByTypeName("Scope"));
    EXPECT_NE(dynamic_cast<OV::VGX::ScopeControl*>(scope.get()), nullptr);
    Shutdown_VGX();
}
