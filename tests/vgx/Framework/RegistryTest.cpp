// The two name tables: exact names, aliases that keep their own name in
// the control, the first registration winning, and emptied tables.
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/FormRegistry.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using OV::VGX::Control;
using OV::VGX::Form;

namespace RegistryTesting {

// Controls and forms that tell which creator made them.
struct MadeControl : Control {
    // The number is chosen by the creator lambda. Numbers start at 1 because the lookup helpers in
    // the tests return 0 when nothing was made.
    explicit MadeControl(int maker) : maker(maker) {}
    int maker;
};
struct MadeForm : Form {
    explicit MadeForm(int maker) : maker(maker) {}
    int maker;
};

} // namespace RegistryTesting

using RegistryTesting::MadeControl;
using RegistryTesting::MadeForm;

class Registries : public ::testing::Test {
protected:
    // The tables outlive a single test, so they are emptied before and after each one. An entry
    // left behind would win over a later one of the same name and would also show up in the
    // compared name lists.
    void SetUp() override { Shutdown_VGX(); }
    void TearDown() override { Shutdown_VGX(); }

    // The maker of the control the name creates (0 when none) and its
    // type name.
    static std::pair<int, std::string> Create(const char* name)
    {
        // Owns the new control, which is deleted on return. The result therefore carries copies of
        // the maker and the type name, not references into the control.
        std::unique_ptr<Control> control(OV::VGX::CreateControlByTypeName(name));
        if (!control)
            return {0, ""};
        // The cast is unchecked, so each creator registered by these tests must return a
        // MadeControl or null.
        return {static_cast<MadeControl&>(*control).maker, control->typeName};
    }
};

TEST_F(Registries, ControlNamesAreExactAliasesKeepTheirNameAndTheFirstRegistrationWins)
{
    OV::VGX::RegisterControlTypeFromGetter([] { return "Switch"; }, []() -> Control* { return new MadeControl(1); });
    // The alias shares maker 1 with "Switch", so only the type name shows which of the two names a
    // control was created under.
    EXPECT_EQ(OV::VGX::RegisterControlType("switch.dll", []() -> Control* { return new MadeControl(1); }), 0);
    OV::VGX::RegisterControlType("Scope", []() -> Control* { return new MadeControl(2); });
    // A program type under a name already taken, and a creator that makes
    // nothing.
    OV::VGX::RegisterControlType("Switch", []() -> Control* { return new MadeControl(3); });
    OV::VGX::RegisterControlType("Broken", []() -> Control* { return nullptr; });

    struct Case {
        const char* name;
        int maker;
        std::string typeName;
    };
    // A row with maker 0 pairs with an empty type name, as Create returns for no control. The near
    // misses differ from a registered name by case, a trailing space or a missing end. "Broken"
    // gives the same result although it is registered, because its creator returns null.
    for (const Case& k : std::vector<Case>{{"Switch", 1, "Switch"},
                                           {"switch.dll", 1, "switch.dll"},
                                           {"switch", 0, ""},
                                           {"Switch ", 0, ""},
                                           {"Swit", 0, ""},
                                           {"SWITCH.DLL", 0, ""},
                                           {"", 0, ""},
                                           {"Generic", 0, ""},
                                           {"Scope", 2, "Scope"},
                                           {"Broken", 0, ""},
                                           {nullptr, 0, ""}}) {
        SCOPED_TRACE(k.name != nullptr ? k.name : "(null)");
        EXPECT_EQ(Create(k.name), std::make_pair(k.maker, k.typeName));
    }
    EXPECT_TRUE(OV::VGX::IsControlTypeRegistered("switch.dll"));
    EXPECT_TRUE(OV::VGX::IsControlTypeRegistered("Broken")) << "its creator makes nothing, its entry is there";
    EXPECT_FALSE(OV::VGX::IsControlTypeRegistered("switch"));
    EXPECT_FALSE(OV::VGX::IsControlTypeRegistered(nullptr));
    // Five registrations give five names. The second "Switch" is listed although lookup stops at
    // the first, which is why maker 3 is never seen above.
    EXPECT_EQ(OV::VGX::GetControlTypeNames(),
              (std::vector<std::string>{"Switch", "switch.dll", "Scope", "Switch", "Broken"}))
        << "every entry in registration order, a repeated name too";

    OV::VGX::ClearControlRegistry();
    EXPECT_TRUE(OV::VGX::GetControlTypeNames().empty());
    EXPECT_FALSE(OV::VGX::IsControlTypeRegistered("Switch"));
    EXPECT_EQ(Create("Switch").first, 0);
    EXPECT_EQ(Create("Scope").first, 0);
    // A new number tells the new entry from the old one: had the first "Scope" survived the
    // clearing, it would win and give 2 instead of 4.
    OV::VGX::RegisterControlType("Scope", []() -> Control* { return new MadeControl(4); });
    EXPECT_EQ(Create("Scope").first, 4);
}

TEST_F(Registries, FormClassesAreFoundByExactNameAndEmptiedByTheShutDown)
{
    OV::VGX::RegisterFormClass("BrowserForm", []() -> Form* { return new MadeForm(1); });
    OV::VGX::RegisterFormClass("BrowserForm", []() -> Form* { return new MadeForm(2); });
    OV::VGX::RegisterFormClass("RackForm", []() -> Form* { return new MadeForm(3); });
    // Registered only for the last check, which shows that the shutdown empties the control table
    // along with the form classes.
    OV::VGX::RegisterControlType("Label", []() -> Control* { return new MadeControl(5); });
    auto maker = [](const char* name) {
        std::unique_ptr<Form> form(OV::VGX::CreateFormByClassName(name));
        return form ? static_cast<MadeForm&>(*form).maker : 0;
    };
    EXPECT_EQ(maker("BrowserForm"), 1);
    EXPECT_EQ(maker("RackForm"), 3);
    EXPECT_EQ(maker("rackform"), 0);
    EXPECT_EQ(maker(""), 0);
    EXPECT_EQ(OV::VGX::GetFormClassNames(), (std::vector<std::string>{"BrowserForm", "BrowserForm", "RackForm"}));

    // TearDown calls this again, so a shutdown on emptied tables has to work too.
    Shutdown_VGX();
    EXPECT_TRUE(OV::VGX::GetFormClassNames().empty());
    EXPECT_EQ(maker("BrowserForm"), 0);
    EXPECT_EQ(Create("Label").first, 0);
}

TEST(ResourceTarget, IsNewerThanEveryLibraryVersionSoWritersWriteTheirNewestLayout)
{
    EXPECT_EQ(OV::VGX::GetResourceTargetVersion(), 0x7FFFF000u);
    EXPECT_GT(OV::VGX::GetResourceTargetVersion(), OV::VGX::LibraryVersion);
}
