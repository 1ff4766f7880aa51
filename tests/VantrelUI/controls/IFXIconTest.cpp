// The module icon (form 43) on the headless window system: the name and
// picture each kind of module shows in both looks, the look alone
// changing for an icon of no module or of a filter type without picture,
// the remove button hidden until a chain shows it, and the drag image's
// copy of another icon.
#include "VantrelUI/controls/IFXIcon.h"
#include "effects/base/ModuleClassId.h"
#include "tests/VantrelUI/controls/ControlsWindow.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"

#include <gtest/gtest.h>

#include <string>

namespace IFXIconTesting {

const char* const HostForm = R"(
form 61043
size 100 50

control 5 SubForm class IFXIcon
    rect 0 0 44 44
    class IFXIconForm
    form 43

control 6 SubForm class IFXIcon
    rect 50 0 94 44
    class IFXIconForm
    form 43
)";

} // namespace IFXIconTesting

struct ModuleIcon : public ControlsTesting::ControlsWindow {
    void SetUp() override
    {
        ControlsWindow::SetUp();
        Show(61043, IFXIconTesting::HostForm);
        icon = Find<IFXIcon>(5)->GetTypedForm();
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(icon->GetNameLabel(), nullptr);
        ASSERT_NE(icon->GetPictureLabel(), nullptr);
    }
    // name, module picture, background picture, name font, remove picture.
    static std::string Look(const IFXIconForm& form)
    {
        return form.GetNameLabel()->GetText() + "|" + std::to_string(form.GetPictureLabel()->item.GetPictureId()) +
               "|" + std::to_string(form.GetBackgroundLabel()->item.GetPictureId()) + "|" +
               std::to_string(form.GetNameLabel()->GetFontId()) + "|" +
               std::to_string(form.GetRemoveSwitch()->GetPictureId());
    }

    IFXIconForm* icon = nullptr;
};

// Each family of modules: the short subtype name where there is one, else
// the short type name; the pair's first picture in the plain look, its
// second in the selected one. Effects go by type whatever their subtype
// byte says.
TEST_F(ModuleIcon, EachModuleShowsItsShortNameAndPictureInBothLooks)
{
    struct Case {
        int32_t classId;
        const char* plain;
        const char* selected;
    };
    const Case cases[] = {
        {EffectClassId(EffectReverb), "Reverb|566|130|18|765", "Reverb|567|131|19|764"},
        {EffectClassId(EffectReverb, 9), "Reverb|566|130|18|765", "Reverb|567|131|19|764"},
        {EffectClassId(EffectCompressor), "Compr.|516|130|18|765", "Compr.|517|131|19|764"},
        {EffectClassId(EffectLimiter), "Lim.|1023|130|18|765", "Lim.|1024|131|19|764"},
        {EffectClassId(EffectGainer), "Gainer|1021|130|18|765", "Gainer|1022|131|19|764"},
        {EffectClassId(EffectSendLevels), "Sends|625|130|18|765", "Sends|633|131|19|764"},
        {EffectClassId(EffectFilter, 8), "LP 4|558|130|18|765", "LP 4|559|131|19|764"},
        {EffectClassId(EffectFilter, 17), "ladder|558|130|18|765", "ladder|559|131|19|764"},
        {EffectClassId(EffectFilter, 9), "HP 4|538|130|18|765", "HP 4|539|131|19|764"},
        {EffectClassId(EffectFilter, 10), "BP 4|512|130|18|765", "BP 4|513|131|19|764"},
        {EffectClassId(EffectFilter, 11), "BR 4|560|130|18|765", "BR 4|561|131|19|764"},
        {EffectClassId(EffectFilter, 13), "phs.|562|130|18|765", "phs.|563|131|19|764"},
        {EffectClassId(EffectFilter, 15), "vow.B|576|130|18|765", "vow.B|577|131|19|764"},
        {EffectClassId(EffectFilter, 19), "3x2|510|130|18|765", "3x2|511|131|19|764"},
        {EffectClassId(EffectFilter, 23), "EQ 2|528|130|18|765", "EQ 2|529|131|19|764"},
        {IntModClassId(IntModLfo, 1), "rect.|548|130|18|765", "rect.|549|131|19|764"},
        {IntModClassId(IntModLfo, 5), "multi|544|130|18|765", "multi|545|131|19|764"},
        {IntModClassId(IntModEnvelope, EnvelopeDbd), "DBD|518|130|18|765", "DBD|519|131|19|764"},
        {IntModClassId(IntModStepModulator, 3), "Step|574|130|18|765", "Step|575|131|19|764"},
        {IntModClassId(IntModEnvelopeFollower, 0), "Env Flw.|609|130|18|765", "Env Flw.|612|131|19|764"},
        {IntModClassId(IntModGlide, 0), "Glide|620|130|18|765", "Glide|624|131|19|764"},
        {MakeModuleClassId(ModuleCategoryExtMod, 1, 7), "velo.|532|130|18|765", "velo.|533|131|19|764"},
    };
    for (const Case& c : cases) {
        icon->SetSelected(false);
        icon->SetModule(c.classId);
        EXPECT_EQ(Look(*icon), c.plain) << std::hex << c.classId;
        icon->SetSelected(true);
        EXPECT_EQ(Look(*icon), c.selected) << std::hex << c.classId;
    }
}

// An icon of no module keeps the name and picture of the module it showed;
// filter types 5, 18, 20 and 21, effect types 12 and 13 and the source
// modules have no picture and keep the one shown, with the name that
// exists. Only background, font and remove button follow the look (the
// chorus turned selected first shows its selected picture).
TEST_F(ModuleIcon, IdsWithoutPictureKeepThePictureShownAndFollowTheLook)
{
    struct Case {
        int32_t classId;
        bool selected;
        const char* look;
    };
    const Case cases[] = {
        {NoModuleClassId, false, "Chorus|514|130|18|765"},
        {NoModuleClassId, true, "Chorus|515|131|19|764"},
        {EffectClassId(EffectFilter, 5), false, "Filter|514|130|18|765"},
        {EffectClassId(EffectFilter, 18), true, "Filter|515|131|19|764"},
        {EffectClassId(EffectFilter, 20), false, "Filter|514|130|18|765"},
        {EffectClassId(EffectFilter, 21), true, "Filter|515|131|19|764"},
        {EffectClassId(12), false, "|514|130|18|765"},
        {EffectClassId(13), true, "|515|131|19|764"},
        {MakeModuleClassId(ModuleCategorySource, 2, 0), false, "|514|130|18|765"},
    };
    for (const Case& c : cases) {
        icon->SetSelected(false);
        icon->SetModule(EffectClassId(EffectChorus));
        icon->SetSelected(c.selected);
        icon->SetModule(c.classId);
        EXPECT_EQ(Look(*icon), c.look) << std::hex << c.classId;
    }
    EXPECT_EQ(icon->GetModuleClassId(), MakeModuleClassId(ModuleCategorySource, 2, 0));
}

// The remove button is hidden and disabled once realized, shown by a chain,
// and its events are the icon's own: handled even without a chain panel
// behind the icon, while other controls' are not.
TEST_F(ModuleIcon, TheRemoveButtonIsHiddenUntilAChainShowsIt)
{
    OV::VGX::SwitchControl* remove = icon->GetRemoveSwitch();
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->IsVisible());
    EXPECT_FALSE(remove->IsEnabled());
    icon->ShowRemoveButton(true);
    EXPECT_TRUE(remove->IsVisible());
    EXPECT_TRUE(remove->IsEnabled());
    icon->Realize();
    EXPECT_TRUE(remove->IsVisible()) << "a second realize keeps the button";
    EXPECT_TRUE(icon->OnControlMessage(IFXIconForm::RemoveSwitch, 100001, nullptr));
    EXPECT_FALSE(icon->OnControlMessage(IFXIconForm::PictureLabel, 100001, nullptr));
    icon->ShowRemoveButton(false);
    EXPECT_FALSE(remove->IsVisible());
    EXPECT_FALSE(remove->IsEnabled());
}

// The copy takes name, background, picture and name font, whatever the
// module and look of the icon copying.
TEST_F(ModuleIcon, ACopyShowsWhatTheOtherIconShows)
{
    IFXIconForm* other = Find<IFXIcon>(6)->GetTypedForm();
    ASSERT_NE(other, nullptr);
    icon->SetModule(IntModClassId(IntModLfo, 0));
    icon->SetSelected(true);
    other->SetModule(EffectClassId(EffectDelay));
    other->CopyDisplay(*icon);
    EXPECT_EQ(Look(*other), "sine|553|131|19|765");
}
