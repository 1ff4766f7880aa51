// The module panel base: the four addressing answers, the refresh on its
// own address only (once per delivery, registered once however often it is
// realized), and ConfigureSendKnobs' pictures, knob forms and 7-pixel shift
// on panels of the three chains.
#include "VantrelUI/rack/ModulePanel.h"
#include "engine/parametertable/EngineParameterTable.h"
#include "tests/VantrelUI/controls/ParameterControlsWindow.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Menus/ButtonMenu.h"

#include <map>
#include <string>

namespace ModulePanelTesting {

using namespace ParameterControlsTesting;

// A panel that counts its refreshes and handles no control message, so the tests see just what the
// base does. Its module index is the base's own answer, which makes it a panel of a group.
class CountingPanel : public ModulePanel {
public:
    void Refresh() override { ++refreshes; }
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
    int refreshes = 0;
};

// An instrument-level panel: no group.
class InstrumentPanel : public CountingPanel {
public:
    int32_t GetModuleIndex() override { return -1; }
};

// A panel form on the background given, with a large knob (form 1), small
// ones (forms 9 and 2), a bare knob (form 38), a value field and a label.
std::string PanelSource(const std::string& background)
{
    // The background number is pasted into the form's text. The form's id, 61104, is the one
    // ShowPanel loads, and the control ids are the ones the tests look up.
    return R"(
form 61104
size 300 60
background bordered )" + background + R"(

control 11 ComboKnob
    rect 10 10 97 49
    form 1

control 12 ComboKnob
    rect 100 10 187 49
    form 9

control 13 ComboKnob
    rect 190 10 277 49
    form 2

control 16 ComboKnob
    rect 250 20 287 57
    form 38

control 14 ValueEditEx
    rect 10 44 60 58

control 15 Label
    rect 280 10 290 20
)";
}

struct Panels : public ParameterControlsWindow {
    // The panel of the form, shown, realized inside the hub's lock.
    void ShowPanel(CountingPanel* panel, const std::string& background)
    {
        // The form has to be compiled and stored as a module resource before the window can load
        // it by its id below.
        for (const auto& [id, bytes] : WidgetTesting::CompileWithModuleSchemas({{"panel.form", PanelSource(background)}}, background, ""))
            SetModuleResource("FRM", id, bytes);
        // A new window on each call replaces the last one. A caller that shows several panels in
        // turn removes the forms first, because the panels belong to the test and not to the
        // window.
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        context->Lock();
        ASSERT_EQ(window->GetManager()->AddFormFromResource(panel, 61104, true), 1u);
        context->Unlock();
        shown = panel;
    }
    void TearDown() override
    {
        // A test that never called ShowPanel may have no window. Otherwise the forms go first,
        // then the window, then what the base fixture set up.
        if (window != nullptr)
            window->GetManager()->RemoveAllForms();
        window.reset();
        ParameterControlsWindow::TearDown();
    }
    ComboKnob* Knob(int32_t id) const { return dynamic_cast<ComboKnob*>(shown->FindControl(id)); }
    std::map<int32_t, OV::UIA::Rect> Rects() const
    {
        // Keyed by control id, so that positions taken before and after a change can be compared
        // control by control; this needs the ids in a form to be unique.
        std::map<int32_t, OV::UIA::Rect> rects;
        for (OV::VGX::Control* control : shown->GetControls())
            rects[control->GetId()] = control->GetRect();
        return rects;
    }

    // Not owned: it points to the test's panel and is set by ShowPanel, which has to run before
    // Knob or Rects.
    OV::VGX::Form* shown = nullptr;
};


// Before it is realized a panel answers with defaults. Afterwards the edit address comes from the
// engine's rack, and the module index from the shown group of the instrument at that address.
TEST_F(Panels, AddressingFollowsTheEditedInstrumentAndItsShownGroup)
{
    CountingPanel panel;
    EXPECT_EQ(panel.GetModuleSlot(), -1);
    EXPECT_EQ(panel.GetPanelMode(), 0);
    EXPECT_EQ(panel.GetModuleClassId(), 0);
    EXPECT_EQ(panel.GetEditAddress(), -1) << "no engine yet";
    EXPECT_EQ(panel.GetModuleIndex(), 0);
    context->Lock();
    panel.Realize();
    panel.Realize();
    context->Unlock();
    instrument->AddGroup(-1);
    instrument->AddGroup(-1);
    // A group other than 0, since 0 is also the answer without an instrument: a 2 can only have
    // come from the instrument.
    instrument->activeGroupIdx = 2;
    struct Case {
        int32_t edited;
        int32_t moduleIndex;
    };
    for (Case c : {Case{-1, 0}, Case{Address, 2}, Case{Address + 1, 0}}) {
        SCOPED_TRACE(c.edited);
        engine->rack.editedAddress = c.edited;
        EXPECT_EQ(panel.GetEditAddress(), c.edited);
        EXPECT_EQ(panel.GetModuleIndex(), c.moduleIndex) << "0, not -1, without an instrument";
    }
    // These three fields are handed out as they stand. A fixed address replaces the -1 that
    // GetModuleSlot gave at the start.
    panel.fixedAddress = 5;
    panel.panelMode = 2;
    panel.moduleClassId = 0x40B00;
    EXPECT_EQ(panel.GetModuleSlot(), 5);
    EXPECT_EQ(panel.GetPanelMode(), 2);
    EXPECT_EQ(panel.GetModuleClassId(), 0x40B00);
}

// A refresh needs the address told to equal the edited one, and that one to be a real address: -1
// told while -1 is edited refreshes nothing. Realizing twice must not register twice, or one
// broadcast would count 2.
TEST_F(Panels, ARegisteredPanelRefreshesOnceForItsOwnAddressOnly)
{
    CountingPanel panel;
    context->Lock();
    panel.Realize();
    panel.Realize();
    context->Unlock();
    EXPECT_TRUE(panel.IsRegistered());
    // The last slot's last program: the widest address a 16-bit field holds.
    constexpr int32_t Widest = 63 * 128 + 127;
    AddInstrument(*engine, Widest);
    // The address told is handed over by pointer as a 16-bit value, while the edited one has 32
    // bits. The widest case, 63 x 128 + 127 = 8191, checks that the two still compare equal.
    struct Case {
        int32_t edited;
        int16_t notified;
        int refreshes;
    };
    for (Case c : {Case{-1, -1, 0}, Case{-1, int16_t(Address), 0}, Case{Address, int16_t(Address), 1},
                   Case{Address, -1, 0}, Case{Address, int16_t(Address + 1), 0}, Case{Widest, int16_t(Widest), 1}}) {
        SCOPED_TRACE(testing::Message() << c.edited << " told " << c.notified);
        engine->rack.editedAddress = c.edited;
        panel.refreshes = 0;
        context->BroadcastNotification(&c.notified, nullptr);
        EXPECT_EQ(panel.refreshes, c.refreshes) << "registered once, under kind 4";
        panel.refreshes = 0;
        for (int32_t kind : {0, 4, 7})
            panel.OnNotify(&c.notified, kind);
        EXPECT_EQ(panel.refreshes, 3 * c.refreshes) << "whatever the kind";
    }
}

// With a group the picture is 309 whatever the mode. Without one the mode chooses: 0 gives 456, 1
// gives 458 and 2 gives 502, the one that also shifts the controls. Forms 9 and 2 both end as the
// small form, while form 1 becomes the large one.
TEST_F(Panels, ConfigureSendKnobsTakesTheChainsPicturesAndKnobForms)
{
    struct Case {
        const char* background;
        bool group;
        int32_t mode;
        int32_t picture;
        int32_t large, small;
        int32_t shift;
    };
    for (Case c : {Case{"455", true, 0, 309, 1, 9, 0}, Case{"309", true, 2, 309, 1, 9, 0},
                   Case{"305", false, 0, 456, 194, 194, 0}, Case{"503", false, 1, 458, 194, 194, 0},
                   Case{"306", false, 2, 502, 111, 111, 7}, Case{"457", false, 2, 502, 111, 111, 7}}) {
        SCOPED_TRACE(c.background);
        // The kind of panel decides the chain through GetModuleIndex: the instrument-level one
        // answers -1, the other does not.
        std::unique_ptr<CountingPanel> panel =
            c.group ? std::make_unique<CountingPanel>() : std::make_unique<InstrumentPanel>();
        panel->panelMode = c.mode;
        ShowPanel(panel.get(), c.background);
        ASSERT_NE(Knob(11), nullptr);
        // What each knob was given before: a binding and caption, a tempo
        // unit, a send-target menu.
        Knob(11)->BindParameter(TuneTag, false);
        Knob(11)->SetCaption("\xAE");
        Knob(12)->SetSecondaryParameter(302, false);
        Knob(13)->SetAuxTargetMenu();
        // Taken once, ahead of both calls, so the expected shift adds up: with 7 pixels a call,
        // the knob at left 10 stands at 3 after the first and at -4 after the second.
        const std::map<int32_t, OV::UIA::Rect> before = Rects();

        // The second call starts from the picture and forms the first one left behind. These have
        // to be recognized in turn, and the knobs must keep their bindings and menus through it.
        for (int call = 1; call <= 2; ++call) {
            SCOPED_TRACE(call);
            ConfigureSendKnobs(*panel);
            EXPECT_EQ(panel->GetBackground().GetPictureId(), c.picture);
            EXPECT_EQ(Knob(11)->GetFormId(), c.large);
            EXPECT_EQ(Knob(12)->GetFormId(), c.small);
            EXPECT_EQ(Knob(13)->GetFormId(), c.small);
            EXPECT_EQ(Knob(16)->GetFormId(), 38) << "a knob of another form keeps it";
            for (const auto& [id, rect] : Rects()) {
                const OV::UIA::Rect& was = before.at(id);
                EXPECT_EQ(rect, (OV::UIA::Rect{was.left - call * c.shift, was.top, was.right - call * c.shift,
                                               was.bottom}))
                    << "control " << id << ": every control moves in the output section, each call";
            }
            // Name, unit caption and menu sit in the knob's form, which is exchanged when its
            // number changes. They are read through GetKnobForm after the call, to show that the
            // knob has set up the new form as it had the old one.
            EXPECT_EQ(Knob(11)->GetParameterId(), TuneTag);
            EXPECT_EQ(Knob(11)->GetKnobForm()->nameText->GetText(), GetEngineParameterName(TuneTag));
            EXPECT_EQ(Knob(11)->GetKnobStepCount(), 24);
            EXPECT_EQ(Knob(11)->GetKnobForm()->unitButton->item.GetText(), "\xAE");
            EXPECT_EQ(Knob(12)->GetCaptionMode(), CaptionTempoSync);
            EXPECT_TRUE(Knob(12)->GetKnobForm()->unitButton->IsEnabled());
            EXPECT_EQ(Knob(12)->GetKnobForm()->unitButton->GetMenu().GetItemCount(), 17u);
            EXPECT_EQ(Knob(13)->GetCaptionMode(), CaptionSendTarget);
            EXPECT_EQ(Knob(13)->GetKnobForm()->unitButton->GetMenu().GetItemCount(), 6u);
        }
        // The panel is destroyed at the end of this pass, so the window has to let go of it first.
        window->GetManager()->RemoveAllForms();
    }
}

// Background 664 is none of those the function acts on. The picture tells most here: a group's
// panel that was taken would end with 309, whereas forms 1 and 9 are also what a group's knobs are
// given.
TEST_F(Panels, ConfigureSendKnobsLeavesAPanelOfAnotherBackgroundAlone)
{
    CountingPanel panel;
    panel.panelMode = 2;
    ShowPanel(&panel, "664");
    Knob(11)->BindParameter(TuneTag, false);
    const std::map<int32_t, OV::UIA::Rect> before = Rects();
    ConfigureSendKnobs(panel);
    EXPECT_EQ(panel.GetBackground().GetPictureId(), 664);
    EXPECT_EQ(Knob(11)->GetFormId(), 1);
    EXPECT_EQ(Knob(12)->GetFormId(), 9);
    EXPECT_EQ(Knob(11)->GetParameterId(), TuneTag);
    EXPECT_EQ(Rects(), before);
    // The panel is a local of this test and the window outlives it, so the form is removed before
    // the panel goes out of scope.
    window->GetManager()->RemoveAllForms();
}

} // namespace ModulePanelTesting
