// The modulation source menus of a group at a controller's address and
// module index, and the names of modulation target tags.
#include "VantrelUI/forms/ModulationMenus.h"
#include "VantrelUI/forms/ModulationTargetNames.h"
#include "effects/base/ModuleClassId.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/modules/ModulatorRecords.h"
#include "tests/VantrelUI/frame/FrameTesting.h"
#include "tests/VantrelUI/frame/MenuItems.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using MenuItems::Item;

// A panel of the group at its address and module index.
class ModulationPanel : public FormController {
public:
    // The address and group index are fixed at construction, so a test can build panels that point
    // at the fixture's group, at another index or at nothing, and see how the menu filling copes.
    ModulationPanel(int32_t address, int32_t group) : address_(address), group_(group) {}
    void Refresh() override {}
    bool OnControlMessage(int32_t, int32_t, void*) override { return false; }
    int32_t GetEditAddress() override { return address_; }
    int32_t GetModuleIndex() override { return group_; }

private:
    int32_t address_;
    int32_t group_;
};

// Gives each test an engine with one instrument at Address and a realized panel for that
// instrument's second group. Tests put modulators into that group and then let the panel fill
// menus from it.
struct ModulationMenusTest : public FrameTesting::Hub {
    void SetUp() override
    {
        // The hub's set-up must run first, since the steps below use its context. The engine is
        // set on the context before the panel is realized.
        Hub::SetUp();
        engine = MakeEngine();
        context->SetEngine(engine.get());
        Instrument* instrument = AddInstrument(*engine, Address);
        // With the first group ensured, the added one has index 1. The panel therefore needs its
        // index as well as its address to find the right group.
        instrument->EnsureGroup();
        instrument->AddGroup(-1);
        group = instrument->GetGroup(1);
        // Realizing inside the lock ties the panel to the hub. The loose panel further down is
        // realized without it and sees no engine.
        context->Lock();
        panel->Realize();
        context->Unlock();
    }
    void TearDown() override
    {
        // Taken down in reverse: the panel goes while hub and engine still exist, and the context
        // drops its engine pointer before the engine is deleted.
        panel.reset();
        context->SetEngine(nullptr);
        engine.reset();
        Hub::TearDown();
    }
    // A modulator record in the slot, named, with these target tags.
    IntMod& Modulator(int32_t slot, int32_t kind, const char* name, std::vector<int16_t> tags)
    {
        // A slot may already hold a record from an earlier case, so kind, name and count are all
        // written again. Targets past the new count keep what they held. The tag list must fit the
        // record's target array.
        IntMod& modulator = *ProvideIntMod(group->intMods[slot]);
        modulator.kind = kind;
        modulator.name = String(name);
        modulator.targetCount = int32_t(tags.size());
        for (size_t i = 0; i < tags.size(); ++i)
            modulator.targets[i].target = tags[i];
        // Handed back so that a case can change the record further, such as lowering the target
        // count below the tags written.
        return modulator;
    }

    // This is 263; the tests take the next address, 264, as a place without an instrument.
    static constexpr int32_t Address = 2 * 128 + 7;
    std::unique_ptr<Engine> engine;
    Group* group = nullptr;
    std::unique_ptr<ModulationPanel> panel = std::make_unique<ModulationPanel>(Address, 1);
};

namespace {

// In menu order, as the vectors are compared item by item. The ids run from 1 to 9 with 5 left
// out.
const std::vector<Item> ExpectedExternalSources = {
    {"pitch bend", 1}, {"poly. aftertouch", 2}, {"mono. aftertouch", 3},   {"midi CC", 4},
    {"key position", 6}, {"velocity", 7},       {"rls. velocity", 8},      {"rls. trig. counter", 9},
};

// A missing sub-menu yields a marker item instead of an empty list, so the comparison fails with a
// readable text and cannot pass for a sub-menu that is merely empty.
std::vector<Item> SubMenuItems(const OV::VGX::PopupMenu& menu, int32_t index)
{
    const OV::VGX::PopupMenu* sub = MenuItems::SubMenuOf(menu, index);
    return sub != nullptr ? MenuItems::ItemsOf(*sub) : std::vector<Item>{{"no sub-menu", 0}};
}

} // namespace

TEST_F(ModulationMenusTest, SourceMenuOffersExternalSourcesAndNewModulatorsByKind)
{
    OV::VGX::PopupMenu menu;
    // Whatever the menu held goes, sub-menus and all.
    menu.AppendItem("stale", nullptr, 99);
    menu.SetItemSubMenu(0, new OV::VGX::PopupMenu);
    MenuItems::SubMenuOf(menu, 0)->AppendItem("deeper", nullptr, 98);
    // The first pass must clear the stale item, the second what the first one put in. A fill that
    // only appended would show eight items at the second pass.
    for (int fill = 0; fill < 2; ++fill) {
        SCOPED_TRACE(fill);
        panel->FillModulationSourceMenu(&menu);
        EXPECT_EQ(MenuItems::ItemsOf(menu), (std::vector<Item>{{"External Sources", -1},
                                                               {"LFOs", -1},
                                                               {"Envelopes", -1},
                                                               {"Others", -1}}))
            << "no modulator exists yet";
        EXPECT_EQ(SubMenuItems(menu, 0), ExpectedExternalSources);
        // The low byte is the subtype, and the menu does not follow its order: triangle, subtype
        // 2, stands before rectangle, subtype 1.
        EXPECT_EQ(SubMenuItems(menu, 1), (std::vector<Item>{{"sine", 0x10100},
                                                            {"triangle", 0x10102},
                                                            {"rectangle", 0x10101},
                                                            {"sawtooth", 0x10103},
                                                            {"random", 0x10104},
                                                            {"multi", 0x10105}}));
        EXPECT_EQ(SubMenuItems(menu, 2),
                  (std::vector<Item>{{"ahdsr", 0x10200}, {"flexible envelope", 0x10201}, {"dbd", 0x10202}}));
        EXPECT_EQ(SubMenuItems(menu, 3), (std::vector<Item>{{"32x step modulator", 0x10300},
                                                            {"envelope follower", 0x10400},
                                                            {"glide", 0x10500}}));
    }
    // The new modulators' ids are the class ids the engine builds them by.
    for (const auto& [id, kind, subtype] : std::vector<std::tuple<int32_t, int32_t, int32_t>>{
             {0x10102, IntModLfo, 2}, {0x10201, IntModEnvelope, EnvelopeFlexible}, {0x10500, IntModGlide, 0}})
        EXPECT_EQ(id, IntModClassId(kind, subtype));
    // Short texts are the texts.
    EXPECT_EQ(MenuItems::Dump(menu).find(" short "), std::string::npos);
}

TEST_F(ModulationMenusTest, ExistingModulatorsAreListedByWhatTheyDrive)
{
    const struct {
        const char* name;
        // Takes the fixture as an argument because the case table is built from lambdas that
        // capture nothing.
        std::function<void(ModulationMenusTest&)> setUp;
        std::vector<Item> existing; // empty: no "Existing" item at all
    } cases[] = {
        {"one target: no others", [](auto& t) { t.Modulator(0, IntModLfo, "LFO 1", {6}); },
         {{"LFO 1 [-> pitch]", 0x50000}}},
        {"two targets, the first one named", [](auto& t) { t.Modulator(3, IntModEnvelope, "Env", {6, 23}); },
         {{"Env [-> pitch & others]", 0x50300}}},
        {"only the third target set: listed, the first one has no name",
         [](auto& t) { t.Modulator(2, IntModStepModulator, "Steps", {0, 0, 97}); },
         {{"Steps [->  & others]", 0x50200}}},
        {"a first target without name", [](auto& t) { t.Modulator(1, IntModGlide, "Glide", {4}); },
         {{"Glide [-> ]", 0x50100}}},
        {"slot 15", [](auto& t) { t.Modulator(15, IntModEnvelopeFollower, "Follow", {128}); },
         {{"Follow [-> step 32]", 0x50F00}}},
        {"slots in order, those that drive nothing left out",
         [](auto& t) {
             // Filled before slot 5 but expected after it, which shows that the list follows the
             // slots and not the order of creation. The slot sits in the id's second byte: slot 9
             // gives 0x50900, slot 15 gives 0x50F00.
             t.Modulator(9, IntModLfo, "late", {73, 74, 75});
             t.Modulator(1, IntModLfo, "no targets", {});
             t.Modulator(2, IntModLfo, "all tags 0", {0, 0});
             // The kind alone decides here: the target is a named one, yet a free slot is not
             // listed.
             t.Modulator(3, IntModFree, "free slot", {6});
             // Tag 6 stays in the second target, but with the count lowered to 1 only the first
             // target, tag 0, is in use, so the modulator drives nothing.
             t.Modulator(4, IntModLfo, "tag past the count", {0, 6}).targetCount = 1;
             t.Modulator(5, IntModLfo, "early", {59});
         },
         {{"early [-> send 0]", 0x50500}, {"late [-> attack & others]", 0x50900}}},
        {"nothing counts", [](auto& t) { t.Modulator(0, IntModLfo, "idle", {0}); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one group and its records outlive a case, so the earlier ones are marked
        // free. Otherwise they would turn up in the next case's list.
        for (IntMod*& slot : group->intMods)
            if (slot != nullptr)
                slot->kind = IntModFree;
        c.setUp(*this);
        OV::VGX::PopupMenu menu;
        panel->FillModulationSourceMenu(&menu);
        // Filled twice so that a second "Existing" item, or doubled entries below it, would show.
        panel->FillModulationSourceMenu(&menu);
        if (c.existing.empty()) {
            EXPECT_EQ(menu.GetItemCount(), 4u);
            continue;
        }
        // Stops the test on a wrong count, because the lines below dereference item 4.
        ASSERT_EQ(menu.GetItemCount(), 5u);
        EXPECT_EQ(menu.GetItem(4)->text, "Existing");
        EXPECT_EQ(menu.GetItem(4)->id, -1);
        EXPECT_EQ(SubMenuItems(menu, 4), c.existing);
        for (const Item& item : c.existing)
            EXPECT_EQ(ModuleCategoryOf(item.id), ExistingModulatorCategory) << "what the owners look for";
    }
}

TEST_F(ModulationMenusTest, WithoutTheGroupOnlyNewSourcesAreOffered)
{
    // Without a modulator that drives something, even the right panel would offer four items and
    // the cases could not be told apart.
    Modulator(0, IntModLfo, "LFO", {6});
    const struct {
        const char* name;
        int32_t address;
        int32_t group;
        // Whether the group is found: five items with "Existing", four without.
        bool engine;
    } cases[] = {
        {"the group itself", Address, 1, true},      {"another group index", Address, 2, false},
        {"no group index", Address, -1, false},      {"an empty place of the rack", Address + 1, 1, false},
        {"no address", -1, 1, false},                {"an address past the rack", 1 << 20, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModulationPanel other(c.address, c.group);
        context->Lock();
        other.Realize();
        context->Unlock();
        OV::VGX::PopupMenu menu;
        other.FillModulationSourceMenu(&menu);
        EXPECT_EQ(menu.GetItemCount(), c.engine ? 5u : 4u);
    }
    // Same address and group index as the panel that finds the modulator, so only the missing hub
    // can make the difference.
    ModulationPanel loose(Address, 1);
    loose.Realize();
    OV::VGX::PopupMenu menu;
    loose.FillModulationSourceMenu(&menu);
    EXPECT_EQ(menu.GetItemCount(), 4u) << "a controller without hub sees no engine";
}

TEST_F(ModulationMenusTest, ExternalSourceMenuNeverOffersSourceFiveAndCarriesNoCategory)
{
    OV::VGX::PopupMenu menu;
    // Carries the id of the sine entry in the full source menu, so a leftover would break both the
    // list and the category check.
    menu.AppendItem("stale", nullptr, 0x10100);
    for (int fill = 0; fill < 2; ++fill) {
        FormController::FillExternalSourceMenu(&menu);
        EXPECT_EQ(MenuItems::ItemsOf(menu), ExpectedExternalSources);
    }
    for (size_t i = 0; i < menu.GetItemCount(); ++i) {
        // Category 0 keeps these ids apart from those of existing modulators, such as 0x50000.
        EXPECT_EQ(ModuleCategoryOf(menu.GetItem(int32_t(i))->id), 0);
        EXPECT_NE(menu.GetItem(int32_t(i))->id, 5);
    }
}

TEST(ModulationTargetNames, EveryNamedTagAndNoOther)
{
    std::map<int32_t, std::string> named = {
        {2, "volume"},         {3, "pan"},           {6, "pitch"},         {7, "loop start"},
        {8, "loop length"},    {10, "formant"},      {11, "grain size"},   {12, "speed"},
        {16, "intensity (add)"}, {17, "intensity"},  {18, "frequency"},    {19, "pulsewidth"},
        {23, "cutoff"},        {24, "resonance"},    {34, "3x2 shift"},    {35, "3x2 type"},
        {36, "3x2 amount"},    {39, "distortion"},   {42, "stereo"},       {45, "saturation"},
        {48, "bitdepth"},      {49, "sample rate"},  {50, "noise"},        {53, "distance"},
        {54, "angle"},         {55, "offset x"},     {56, "offset y"},     {70, "play pos"},
        {71, "play direction"}, {73, "attack"},      {74, "hold"},         {75, "decay"},
        {76, "sustain"},       {77, "release"},      {78, "decay1"},       {79, "break"},
        {80, "decay2"},
    };
    // The series: three EQ bands, then numbered runs.
    for (int32_t band = 1; band <= 3; ++band) {
        // Each band takes three tags in a row: band 1 has 25, 26 and 27, band 3 has 31, 32 and 33.
        named[22 + 3 * band] = "eq freq " + std::to_string(band);
        named[23 + 3 * band] = "eq bw " + std::to_string(band);
        named[24 + 3 * band] = "eq gain " + std::to_string(band);
    }
    for (int32_t n = 0; n < 8; ++n) {
        // Sends are numbered from 0, levels and times from 1: tag 59 is "send 0", 81 is "level1"
        // and 96 is "time8".
        named[59 + n] = "send " + std::to_string(n);
        named[81 + n] = "level" + std::to_string(n + 1);
        named[89 + n] = "time" + std::to_string(n + 1);
    }
    for (int32_t n = 1; n <= 32; ++n)
        named[96 + n] = "step " + std::to_string(n);
    const std::vector<int32_t> unnamed = {4,  5,  9,  13, 14, 15, 20, 21, 22, 37, 38, 40, 41,
                                          43, 44, 46, 47, 51, 52, 57, 58, 67, 68, 69, 72};
    // 102 named and 25 unnamed tags. A run that overwrote an entry of the table would make the map
    // smaller and the sum fall short.
    EXPECT_EQ(named.size() + unnamed.size(), 127u) << "tags 2 to 128";

    // Goes well beyond the table on both sides, so negative tags and those above 128 are shown to
    // give null too.
    for (int32_t tag = -300; tag <= 300; ++tag) {
        SCOPED_TRACE(tag);
        const char* name = GetModulationTargetName(tag);
        auto found = named.find(tag);
        if (found == named.end()) {
            EXPECT_EQ(name, nullptr);
            continue;
        }
        // A null name must end the test here, as the next line compares it with a string by its
        // text.
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name, found->second);
    }
    for (int32_t tag : {0, 1, 4, 129, -1})
        EXPECT_EQ(GetModulationTargetName(tag), nullptr) << tag;
    // Cut down to 16 bits this tag would be 6 and come back as "pitch".
    EXPECT_EQ(GetModulationTargetName(0x10000 + 6), nullptr) << "no wrap into the table";
}
