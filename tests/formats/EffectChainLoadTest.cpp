// Effects through the loader: each chain takes the effects it accepts into
// the slot its index names, refuses the others and rolls the load back, and
// resolves impulse files against the patch's folder.
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "formats/elements/EffectElements.h"
#include "formats/elements/ModulePresetElement.h"
#include "formats/elements/MultiElement.h"
#include "formats/elements/RackSlotElement.h"
#include "formats/loader/XmlPatchLoader.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

using EffectBuild = std::function<void(Engine&, Instrument&)>;

// The slot made an effect of the type.
EffectSlot& PlaceEffect(EffectSlot*& slot, int32_t type)
{
    // The parameter is a reference to the chain's own pointer, so a slot provided here stays in
    // the chain after the call, and the next line can rely on it being non-null.
    ProvideEffectSlot(slot);
    slot->effectType = type;
    return *slot;
}

// A multi whose instrument 0 of slot 0 has two groups, built further by the
// function; the writers do not check what the chains hold.
std::string EffectMultiText(const EffectBuild& build)
{
    // The source engine exists only to be written out; the load under test goes into another
    // engine. Default outputs are set before the build because some builds write straight into
    // outputs[0].
    auto source = MakeEngine();
    source->rack.SetDefaultOutputs();
    Instrument* in = AddInstrument(*source, 0);
    // The two groups are added before the build runs, since the builds reach them as GetGroup(0)
    // and GetGroup(1).
    in->AddGroup(-1);
    in->AddGroup(-1);
    build(*source, *in);
    return XmlDeclaration +
        WrittenText([&](File& file) { WriteXml(source->rack, file, 0, 0, Path(), false); });
}

// Loads the text into the engine as a whole multi and answers the loader's own result code, so
// callers can compare refusals as well as successes.
int32_t LoadEffectMulti(Engine& engine, const std::string& text)
{
    // The loader is given an image marked as a multi instead of the bare text. The image is a
    // local that outlives the load reading from it.
    std::string image = PatchImage({.kind = MultiKind}, text);
    XmlPatchLoader loader(engine);
    return loader.LoadMultiFromMemory(image.data(), uint32_t(image.size()), 0);
}

// Each case is built in a source engine, written to text and loaded into a fresh engine. One case
// alone is meant to load, so the slot checks at the end of the loop body are written for that
// case.
TEST(EffectChainLoading, EachChainRefusesWhatItCannotHold)
{
    // A case that must be refused carries 10 as its result, the accepting one 0.
    struct Case {
        const char* name;
        EffectBuild build;
        int32_t result;
    } cases[] = {
        {"a compressor in a send chain", [](Engine&, Instrument& in) { PlaceEffect(in.sendEffects[2], 2); }, 10},
        {"a reverb in a group chain",
         [](Engine&, Instrument& in) { PlaceEffect(in.GetGroup(1)->insertFx[0], 17); }, 10},
        {"a phaser, the lowest send type, in a group chain",
         [](Engine&, Instrument& in) { PlaceEffect(in.GetGroup(0)->insertFx[3], 14); }, 10},
        {"send levels in a send chain", [](Engine&, Instrument& in) { PlaceEffect(in.sendEffects[1], 11); }, 10},
        {"a gainer in a group chain", [](Engine&, Instrument& in) { PlaceEffect(in.GetGroup(0)->insertFx[7], 20); },
         10},
        {"a second panner in a group",
         [](Engine&, Instrument& in) {
             // Slots 1 and 4 are not neighbours: the second panner is refused wherever in the
             // chain it sits.
             PlaceEffect(in.GetGroup(0)->insertFx[1], 5);
             PlaceEffect(in.GetGroup(0)->insertFx[4], 5);
         },
         10},
        {"a second panner in the instrument's inserts",
         [](Engine&, Instrument& in) {
             PlaceEffect(in.insertEffects[0], 5);
             PlaceEffect(in.insertEffects[7], 5);
         },
         10},
        {"a second panner in an output's inserts",
         [](Engine& e, Instrument&) {
             // An output holds its effect slots as plain members, not as pointers, so there is
             // nothing to provide and the type is set directly.
             e.rack.outputs[0].effects[1].effectType = 5;
             e.rack.outputs[0].effects[3].effectType = 5;
         },
         10},
        {"a reverb in a send chain and one panner per group and chain",
         [](Engine& e, Instrument& in) {
             // Types 17, 19, 14 and 20 are all fit for a send chain. The gainer, 20, was refused
             // in a group chain above but passes here and in the instrument's inserts; the send
             // levels, 11, are the reverse and pass in a group.
             PlaceEffect(in.sendEffects[0], 17);
             PlaceEffect(in.sendEffects[7], 19);
             PlaceEffect(in.sendEffects[3], 14);
             PlaceEffect(in.sendEffects[4], 20);
             // With this one the document holds four panners: one in each group, one in the
             // instrument's inserts and one in an output. All load, which shows that the limit of
             // one is counted per chain and not per instrument or multi.
             PlaceEffect(in.GetGroup(0)->insertFx[0], 5);
             PlaceEffect(in.GetGroup(1)->insertFx[7], 5);
             PlaceEffect(in.GetGroup(1)->insertFx[6], 11);
             PlaceEffect(in.insertEffects[3], 5);
             PlaceEffect(in.insertEffects[4], 20);
             e.rack.outputs[0].effects[2].effectType = 5;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine for each case keeps an instrument loaded by one case from hiding a failed
        // rollback in the next.
        auto engine = MakeEngine();
        int32_t result = LoadEffectMulti(*engine, EffectMultiText(c.build));
        ASSERT_EQ(result, c.result);
        if (result != LoadOk) {
            // The refused effect may sit in a group or even in an output, yet the whole instrument
            // has to be gone, not just the chain concerned.
            EXPECT_EQ(engine->rack.GetInstrument(0), nullptr) << "rolled back";
            continue;
        }
        // Reached by the accepting case alone, so the types below are those its build placed, each
        // under the index it was given there.
        Instrument& in = *engine->rack.GetInstrument(0);
        EXPECT_EQ(in.sendEffects[0]->effectType, 17);
        EXPECT_EQ(in.sendEffects[7]->effectType, 19);
        EXPECT_EQ(in.sendEffects[3]->effectType, 14);
        EXPECT_EQ(in.sendEffects[4]->effectType, 20);
        EXPECT_EQ(in.GetGroup(1)->insertFx[7]->effectType, 5);
        EXPECT_EQ(in.GetGroup(1)->insertFx[6]->effectType, 11);
        EXPECT_EQ(in.insertEffects[4]->effectType, 20);
        EXPECT_EQ(in.insertEffects[0], nullptr) << "a slot the document does not name is not created";
        EXPECT_EQ(engine->rack.outputs[0].effects[2].effectType, 5);
    }

    // An instrument file is rolled back from its target address alone.
    ScratchFolder scratch;
    auto source = MakeEngine();
    // A limiter, type 3, in a send slot is the effect that makes this load stop.
    PlaceEffect(AddInstrument(*source, 0)->sendEffects[1], 3);
    std::string text = XmlDeclaration + WrittenText([&](File& file) {
                           WriteXml(*source->rack.GetSlot(0), file, 0, 0, 0, Path(), 0, false);
                       });
    WriteBytes(scratch / "i.vqi", PatchImage({}, text));
    auto engine = MakeEngine();
    // An unrelated instrument at address 130 stands for what was in the rack before. The load aims
    // at address 5, so a rollback that cleared more than its target would take this one away too.
    AddInstrument(*engine, 130)->name = String("kept");
    XmlPatchLoader loader(*engine);
    EXPECT_EQ(loader.LoadFile(NativePath(scratch / "i.vqi"), LoadInstrument, 5, nullptr, 0, false), LoadStopped);
    EXPECT_EQ(engine->rack.GetInstrument(5), nullptr);
    ASSERT_NE(engine->rack.GetInstrument(130), nullptr);
}

// The line of a V name in the text after from, removed.
void RemoveEntryAfter(std::string& text, const std::string& from, const std::string& name)
{
    // The search begins at the given marker, so entries of the same name before it are passed
    // over. The closing quote in the pattern matters: without it, outLevel would also match
    // outLevelDry. If the marker is not found, the search starts past the end and the check below
    // reports it.
    std::size_t at = text.find("<V name=\"" + name + "\"", text.find(from));
    // A failed ASSERT leaves this helper only; the calling test goes on with its text unchanged.
    ASSERT_NE(at, std::string::npos) << name;
    // Erases from the character after the previous line break up to and including the next one.
    // With breaks at 40 and 75, it starts at 41 and takes 35 characters, 41 to 75, so no blank
    // line is left behind.
    text.erase(text.rfind('\n', at) + 1, text.find('\n', at) - text.rfind('\n', at));
}

// Unlike the slots of the other chains, an output's slot is not reset
// before its element is read (a bank load resets the whole output section
// at its head; a preset lands in a slot as it is).
TEST(EffectChainLoading, AnOutputSlotKeepsWhatItsElementLeavesOut)
{
    ScratchFolder scratch;
    auto reverb = std::make_unique<EffectSlot>();
    reverb->SetDefaults();
    reverb->effectType = 17;
    std::string effect = WrittenText([&](File& file) { WriteXml(*reverb, file, 0, 0, 0, Path(), 0); });
    // One entry is taken from the slot's own values and one from the reverb's, so both levels of
    // the element are seen to leave a field alone.
    RemoveEntryAfter(effect, "<V2_Effect", "outLevel");
    RemoveEntryAfter(effect, "<V2_Effect", "roomsize");
    WriteBytes(scratch / "reverb.vqp",
               PatchImage({.kind = ModulePresetKind},
                          XmlDeclaration + "<V2_Preset version=\"1.0\">\n" + effect + "</V2_Preset>\n"));

    auto engine = MakeEngine();
    engine->rack.SetDefaultOutputs();
    // The element was written as index 0 but is loaded into slot 1: for a preset the slot comes
    // from the arguments of LoadPreset, not from the element's index.
    EffectSlot& output = engine->rack.outputs[0].effects[1];
    // These values differ from what the element would bring, 1 for outLevel and 0.5 for color, so
    // a kept field and an overwritten one can be told apart.
    output.outLevel = 0.5f;
    output.reverb.roomsize = 0.25f;
    output.reverb.color = 0.125f;
    XmlPatchLoader loader(*engine);
    EXPECT_EQ(loader.LoadPreset(NativePath(scratch / "reverb.vqp"), OutputSectionAddress, -1, 1, PresetInsertEffect),
              LoadOk);
    EXPECT_EQ(output.effectType, 17);
    EXPECT_EQ(output.outLevel, 0.5f);
    EXPECT_EQ(output.reverb.roomsize, 0.25f);
    EXPECT_EQ(output.reverb.color, 0.5f) << "the element's own value";
}

// An effect is written under a valid index and the text is then edited, as no slot of a chain
// could produce such a number. Unlike a refused effect, a stray index does not stop the load: the
// element is passed over.
TEST(EffectChainLoading, IndexesOutsideTheirChainNameNoSlot)
{
    // Each build places a single effect, so the first match of the old head is the right one to
    // replace.
    struct Case {
        const char* name;
        EffectBuild build;
        std::string from, to;
    } cases[] = {
        {"index 8 in a group chain",
         [](Engine&, Instrument& in) { PlaceEffect(in.GetGroup(0)->insertFx[7], 2); }, "<V2_Effect index=\"7\"",
         "<V2_Effect index=\"8\""},
        {"index 4 in an output chain", [](Engine& e, Instrument&) { e.rack.outputs[0].effects[3].effectType = 17; },
         "<V2_Effect index=\"3\"", "<V2_Effect index=\"4\""},
        {"a negative index", [](Engine&, Instrument& in) { PlaceEffect(in.sendEffects[0], 17); },
         "<V2_Effect index=\"0\"", "<V2_Effect index=\"-1\""},
        {"a huge index", [](Engine&, Instrument& in) { PlaceEffect(in.insertEffects[0], 9); },
         "<V2_Effect index=\"0\"", "<V2_Effect index=\"99999999999\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = EffectMultiText(c.build);
        std::size_t at = text.find(c.from);
        // If the writer's head ever took another form, the text would stay unedited and the case
        // would test a valid index instead.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.from.size(), c.to);
        auto engine = MakeEngine();
        EXPECT_EQ(LoadEffectMulti(*engine, text), LoadOk);
        Instrument& in = *engine->rack.GetInstrument(0);
        // Every slot of the three chains is looked at, so an index clamped or wrapped into range,
        // such as 8 becoming 7 or 0, would be noticed.
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(in.GetGroup(0)->insertFx[i], nullptr);
            EXPECT_EQ(in.insertEffects[i], nullptr);
            EXPECT_EQ(in.sendEffects[i], nullptr);
        }
        // Output slots always exist, so an unused one shows as type 0 and not as a null pointer.
        for (const EffectSlot& slot : engine->rack.outputs[0].effects)
            EXPECT_EQ(slot.effectType, 0);
    }
}

TEST(EffectChainLoading, ImpulseFilesBesideThePatchMissingOnesAndMergedMultis)
{
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "ir");
    std::filesystem::create_directories(scratch / "patch/IR Samples");
    // Two files share the name hall.wav, one at the original place and one in the patch's sample
    // folder, so the path found after a load tells which of the two was chosen. Their content
    // plays no part; they only have to exist.
    WriteBytes(scratch / "ir/hall.wav", "RIFF");
    WriteBytes(scratch / "patch/IR Samples/hall.wav", "RIFF");
    auto source = MakeEngine();
    source->rack.SetDefaultOutputs();
    Instrument* in = AddInstrument(*source, 0);
    // Four convolution effects: two use the hall file, which exists, and one send effect and one
    // output name files that do not. The missing ones must be reported once each and the hall not
    // at all.
    PlaceEffect(in->sendEffects[0], 19).irc.irFile = NativePath(scratch / "ir/hall.wav");
    PlaceEffect(in->sendEffects[1], 19).irc.irFile = NativePath(scratch / "ir/missing.wav");
    PlaceEffect(in->insertEffects[2], 19).irc.irFile = NativePath(scratch / "ir/hall.wav");
    source->rack.outputs[0].effects[0].effectType = 19;
    source->rack.outputs[0].effects[0].irc.irFile = NativePath(scratch / "ir/gone.wav");
    // The base given to the writer is the folder the multi is saved in below, so a path stored
    // relative to the patch resolves to the same place when it is loaded.
    Path base = NativeFolder(scratch / "patch");
    for (int32_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        std::string text = XmlDeclaration + WrittenText([&](File& file) {
                               WriteXml(source->rack, file, 0, mode, base, false);
                           });
        // Each round overwrites the same file. After the loop it holds the text of mode 2, which
        // the merging load at the end reads.
        WriteBytes(scratch / "patch/m.vqm", PatchImage({.kind = MultiKind}, text));

        // A collecting load reports the impulse files that are missing.
        std::vector<Path> missing;
        auto engine = MakeEngine();
        XmlPatchLoader collector(*engine);
        EXPECT_EQ(collector.CollectFileReferences(NativePath(scratch / "patch/m.vqm"), missing, true), LoadOk);
        std::string reported;
        // Joining the paths into one string checks their number, their order and their text in a
        // single comparison.
        for (const Path& path : missing)
            reported += path.ToNativeText() + ";";
        std::string folder = mode == 2 ? scratch / "patch/IR Samples/" : scratch / "ir/";
        EXPECT_EQ(reported, folder + "gone.wav;" + folder + "missing.wav;") << "the outputs come first";
        EXPECT_EQ(engine->rack.GetInstrument(0), nullptr) << "nothing is built";

        // The collecting load built nothing, so the same engine can take the real load.
        XmlPatchLoader loader(*engine);
        // Missing impulse files do not fail the load; the effects concerned come in with an empty
        // path.
        ASSERT_EQ(loader.LoadFile(NativePath(scratch / "patch/m.vqm"), LoadMulti, -1, nullptr, 0, false), LoadOk);
        Instrument& loaded = *engine->rack.GetInstrument(0);
        // Modes 0 and 1 lead back to the original file, mode 2 to the one of the same name in the
        // patch's sample folder.
        std::string kept = mode == 2 ? scratch / "patch/IR Samples/hall.wav" : scratch / "ir/hall.wav";
        EXPECT_EQ(loaded.sendEffects[0]->irc.irFile.ToNativeText(), kept);
        EXPECT_EQ(loaded.insertEffects[2]->irc.irFile.ToNativeText(), kept);
        EXPECT_TRUE(loaded.sendEffects[1]->irc.irFile.IsEmpty()) << "a missing file nobody located";
        EXPECT_TRUE(engine->rack.outputs[0].effects[0].irc.irFile.IsEmpty());
    }

    // Merged behind the occupied slots, a multi's instrument insert effects
    // and output chains are passed over; its send effects are read.
    auto engine = MakeEngine();
    AddInstrument(*engine, 0);
    // The output slot is reset first: the file carries a convolution effect for this very slot, so
    // 19 would show here if the output chains were read.
    engine->rack.outputs[0].effects[0].SetDefaults();
    XmlPatchLoader loader(*engine);
    ASSERT_EQ(loader.LoadFile(NativePath(scratch / "patch/m.vqm"), LoadMulti, -1, nullptr, 0, true), LoadOk);
    // The file's instrument 0 arrives at address 128, because address 0 is taken and the last
    // argument of LoadFile asks for a merge.
    Instrument* merged = engine->rack.GetInstrument(128);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->insertEffects[2], nullptr);
    ASSERT_NE(merged->sendEffects[0], nullptr);
    EXPECT_EQ(merged->sendEffects[0]->effectType, 19);
    EXPECT_EQ(engine->rack.outputs[0].effects[0].effectType, 0);
}

} // namespace
