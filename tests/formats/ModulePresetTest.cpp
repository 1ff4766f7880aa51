// Module presets: every kind written from a random multi and applied to
// another slot comes back as it was written; the edge cases of where a
// preset lands, what it keeps and what a refused preset puts back.
#include "effects/modules/DelayDsp.h"
#include "effects/base/ModuleClassId.h"
#include "engine/model/EngineOutputChannel.h"
#include "engine/model/Group.h"
#include "engine/model/GroupSubRecords.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentRack.h"
#include "engine/model/InstrumentSlot.h"
#include "engine/modules/ModulatorRecords.h"
#include "formats/elements/EffectElements.h"
#include "formats/elements/GroupSettingsElements.h"
#include "formats/elements/ModuleLists.h"
#include "formats/elements/ModulatorElements.h"
#include "formats/elements/ModulePresetElement.h"
#include "formats/elements/MultiElement.h"
#include "formats/elements/PatchPaths.h"
#include "formats/elements/ScriptElement.h"
#include "formats/loader/XmlPatchLoader.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/formats/RandomModel.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/Commands.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The module of the kind at slot index of a place, written in one canonical
// form under the index `as`; empty when the place holds none. A chain is
// written whole.
std::string PresetModuleText(Engine& engine, int32_t address, int32_t group, int32_t index, int32_t kind, int32_t as)
{
    // An address below OutputSectionAddress names an instrument; from there on the difference is
    // the number of an output channel. The instrument stays null for an output, and that leads the
    // choice of chain below to the right branch.
    Instrument* instrument = address < OutputSectionAddress ? engine.rack.GetInstrument(address) : nullptr;
    // A negative group means the instrument level and leaves g null. The modulator, table and
    // playback mode cases below use g without a test, so their callers must pass a real group.
    Group* g = instrument != nullptr && group >= 0 ? instrument->GetGroup(group) : nullptr;
    // An output channel holds its effects by value, while the chain writer takes an array of
    // pointers. This local array bridges the two and has to live until the text is written, since
    // chain points into it.
    EffectSlot* outputSlots[EngineOutputChannel::InsertCount] = {};
    EffectSlot* const* chain = nullptr;
    int count = 0;
    if (address >= OutputSectionAddress) {
        EngineOutputChannel* output = engine.rack.GetOutput(address - OutputSectionAddress);
        for (int i = 0; i < EngineOutputChannel::InsertCount; ++i)
            outputSlots[i] = &output->effects[i];
        chain = outputSlots;
        count = EngineOutputChannel::InsertCount;
    } else if (g != nullptr) {
        chain = g->insertFx;
        count = Group::InsertSlotCount;
    } else if (instrument != nullptr) {
        // The kind decides between sends and inserts just at the instrument level; for a group or
        // an output the insert slots are used whatever the kind says.
        bool sends = kind == PresetSendEffect || kind == PresetSendChain;
        chain = sends ? instrument->sendEffects : instrument->insertEffects;
        count = Instrument::EffectSlotCount;
    }
    return WrittenText([&](File& file) {
        switch (kind) {
        case PresetInsertEffect:
        case PresetSendEffect:
            // The test comes before the dereference because a slot of an instrument or group can
            // be a null pointer. With nothing written, the returned text is empty.
            if (IsWritableEffect(chain[index]))
                WriteXml(*chain[index], file, as, 0, PathModeAsIs, Path(), 0);
            break;
        case PresetInsertChain:
        case PresetSendChain:
            WriteXmlEffectChain(file, 0, "FXChain", chain, count, PathModeAsIs, Path(), 0);
            break;
        case PresetIntMod:
            if (g->intMods[index] != nullptr)
                WriteXml(*g->intMods[index], file, as, 0);
            break;
        case PresetModTable:
            if (g->extMods[index] != nullptr)
                WriteXmlModTable(*g->extMods[index], file, 0);
            break;
        case PresetPlaybackMode: WriteXml(g->playbackMode, file, 0); break;
        case PresetScript: {
            ScriptSlot& slot = instrument->scriptSlots[index];
            // The index written is `as`, not the slot the script was read from, so the same script
            // in two different slots gives equal texts.
            WriteXml(slot, file, as, 0, slot.persistentVariables);
            break;
        }
        default: break;
        }
    });
}

// One instrument at address 0 with two groups, only group 1 selected, and
// the default outputs: the place presets are applied to.
std::unique_ptr<Engine> PresetTarget()
{
    auto engine = MakeEngine();
    engine->rack.SetDefaultOutputs();
    Instrument* in = AddInstrument(*engine, 0);
    in->AddGroup(-1);
    in->AddGroup(-1);
    // Group loads go by selectedForEdit, so with group 1 alone selected a test can tell a load
    // that follows the selection from one that follows the group number it was given.
    in->GetGroup(0)->selectedForEdit = 0;
    in->GetGroup(1)->selectedForEdit = 1;
    return engine;
}

// Takes the slot pointer by reference so that an empty slot can be filled in place, and returns
// the effect so that a caller can set further fields in the same statement.
EffectSlot& PresetEffect(EffectSlot*& slot, int32_t type)
{
    ProvideEffectSlot(slot);
    slot->effectType = type;
    return *slot;
}

} // namespace

// For each module the path is: save from the source, write the same module as expected text, load
// the file into a fresh target, write the target's slot and compare the two texts.
TEST(ModulePresets, EveryKindAppliedToAnotherSlotReadsBackAsWritten)
{
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 4, 3000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    options.slots = 1;
    options.groups = 2;
    MessageCapture capture;
    // Counts the successful loads per kind, indexed by the kind's value 0 to 7. Empty modules are
    // skipped silently, so without these counts a kind that was never stored would go unnoticed.
    int applied[8] = {};
    const Path preset = NativePath(scratch / "module.vqp");
    // No preset is loaded into this engine; it shows what an untouched group 0 looks like.
    auto pristine = PresetTarget();
    // The last document of each kind, checked by xmllint at the end.
    std::string documents[8];
    for (uint32_t seed : {11u}) {
        SCOPED_TRACE(seed);
        auto source = MakeEngine();
        FillRandomMulti(*source, seed, samples, options);
        // The module at index of the source saved as a preset and applied to
        // slot `to` of the target's instrument, group 1 or output 1.
        auto check = [&](int32_t address, int32_t group, int32_t index, int32_t kind, int32_t to) {
            // The file of the previous call has to go first, because its existence after the save
            // is the sign that this module was stored at all.
            std::filesystem::remove(scratch / "module.vqp");
            source->SaveModulePreset(preset, address, group, index, kind, Path(), 0, true);
            if (!std::filesystem::exists(scratch / "module.vqp"))
                return;
            const bool output = address >= OutputSectionAddress;
            // For an output the save takes channel and slot from outputSelection, not from the
            // address and index passed in. The low byte is the slot and the next byte the channel:
            // 259 is 1 * 256 + 3, channel 1 and slot 3.
            const int32_t slot = output ? source->outputSelection & 0xFF : index;
            const int32_t from = output ? OutputSectionAddress + (source->outputSelection >> 8 & 0xFF) : address;
            // Written under the index `to`, since the target's text will carry that index; under
            // the source's own index the two texts would differ even after a correct load.
            std::string expected = PresetModuleText(*source, from, group, slot, kind, to);
            auto target = PresetTarget();
            const int32_t targetAddress = output ? OutputSectionAddress + 1 : 0;
            // Output loads go to channel 1 while the source saves from channel 0, so a load that
            // ignored the target's selection would be noticed. For `to` 2 the value is 256 + 2 =
            // 258.
            target->outputSelection = output ? 1 << 8 | to : -1;
            // A table goes to a modulator of the same source that acts on
            // something (a unipolar one would hold its table at 0 or above).
            if (kind == PresetModTable) {
                ExtMod* mod = ProvideExtMod(target->rack.GetInstrument(0)->GetGroup(1)->extMods[to]);
                const ExtMod& own = *source->rack.GetInstrument(address)->GetGroup(group)->extMods[index];
                // The reset follows the copy, so that the table compared later comes from the
                // preset and not from this preparation.
                mod->CopyBody(own);
                mod->ResetModTable(false);
            }
            // A load leaves the editor state of the place as it is, yet that state is part of what
            // is compared. It is therefore made equal to the source's beforehand.
            if (kind == PresetScript)
                target->rack.GetInstrument(0)->scriptSlots[to].sourceEditorOpen =
                    source->rack.GetInstrument(address)->scriptSlots[index].sourceEditorOpen;
            SCOPED_TRACE(testing::Message() << "address " << address << " group " << group << " index " << index
                                            << " kind " << kind);
            // The group passed is 0 although group 1 is the selected one: the argument marks a
            // load at group level, and the selection decides where it lands. A failed ASSERT here
            // leaves the lambda, not the test.
            ASSERT_EQ(target->LoadModulePreset(preset, targetAddress, group < 0 ? -1 : 0, to, kind), 0);
            EXPECT_TRUE(SameText(PresetModuleText(*target, targetAddress, group < 0 ? -1 : 1, to, kind, to), expected));
            if (group >= 0) {
                EXPECT_TRUE(SameText(PresetModuleText(*target, 0, 0, to, kind, to),
                                     PresetModuleText(*pristine, 0, 0, to, kind, to)))
                    << "a group that is not selected takes nothing";
            }
            // Reached after the load has returned 0, so neither a skipped module nor a failed load
            // is counted.
            ++applied[kind];
            // Each call overwrites the document of its kind. It is written straight from the
            // source, because the checker at the end needs the bare XML without the preset file's
            // header.
            documents[kind] = WrittenText([&](File& f) {
                WriteXmlModulePreset(f, *source, address, group, index, kind, PathModeAsIs, Path(), Path());
            });
        };
        for (int32_t s = 0; s < options.slots; ++s) {
            InstrumentSlot& slot = *source->rack.GetSlot(s);
            for (int16_t program : slot.usedPrograms) {
                // Each instrument slot spans 128 programs: slot 0 with program 5 gives address 5,
                // and slot 2 with program 5 would give 261.
                int32_t address = s * 128 + program;
                Instrument& in = *source->rack.GetInstrument(address);
                for (int32_t i = 0; i < Instrument::EffectSlotCount; ++i) {
                    // The sum 7 is odd, so 7 - i never equals i, and a load that went back to the
                    // stored index would be caught. The sends shift by 3 instead: slot 0 goes to 3
                    // and slot 5 wraps to 0.
                    check(address, -1, i, PresetInsertEffect, 7 - i);
                    check(address, -1, i, PresetSendEffect, (i + 3) % 8);
                }
                // A chain is stored and applied whole, so the slot numbers 0 and 5 must make no
                // difference to the outcome.
                check(address, -1, 0, PresetInsertChain, 5);
                check(address, -1, 0, PresetSendChain, 2);
                for (int32_t i = 0; i < 5; ++i) {
                    ScriptSlot& script = in.scriptSlots[i];
                    // A script with changes not yet applied is refused by the save, so a flag set
                    // by the random filling would drop that script from the test.
                    script.touchedButNotApplied = false;
                    if (script.sourceText.Length() != 0)
                        in.PrepareScript(i);
                    // Slot 2 maps onto itself here, unlike in the effect loops; slots 0, 1, 3 and
                    // 4 do change places.
                    check(address, -1, i, PresetScript, 4 - i);
                }
                for (int32_t g = 0; g < in.GetGroupCount(); ++g) {
                    Group& group = *in.GetGroup(g);
                    for (int32_t i = 0; i < Group::InsertSlotCount; ++i)
                        check(address, g, i, PresetInsertEffect, 7 - i);
                    check(address, g, 0, PresetInsertChain, 3);
                    for (int32_t i = 0; i < Group::IntModCount; ++i)
                        check(address, g, i, PresetIntMod, 15 - i);
                    for (int32_t i = 0; i < Group::ExtModCount; ++i)
                        check(address, g, i, PresetModTable, 31 - i);
                    // Every playback mode that a preset stores.
                    for (int32_t type : {1, 2, 4, 5}) {
                        // The mode is forced on the source group just before each save, so
                        // coverage of the four modes does not depend on what the random filling
                        // picked.
                        group.playbackMode.type = type;
                        check(address, g, 0, PresetPlaybackMode, 0);
                    }
                }
            }
        }
        for (int32_t i = 0; i < EngineOutputChannel::InsertCount; ++i) {
            // With nothing above the low byte this selects channel 0 and slot i. The 5 added to
            // the address and the index 0 in the next call must both be ignored by the save.
            source->outputSelection = i;
            check(OutputSectionAddress + 5, -1, 0, PresetInsertEffect, 3 - i);
        }
    }
    std::string files;
    for (int kind = 0; kind < 8; ++kind) {
        EXPECT_GT(applied[kind], 0) << "kind " << kind << " was never stored";
        WriteBytes(scratch / ("kind" + std::to_string(kind) + ".xml"), documents[kind]);
        files += " " + scratch / ("kind" + std::to_string(kind) + ".xml");
    }
    // One run parses the last document of each kind. The comparisons above cannot show malformed
    // XML that our own reader accepts, and this can.
    RunCommand("xmllint --noout" + files);
    EXPECT_TRUE(capture.messages.empty());
}

namespace {

// The texts a place's effect chains, modulators and scripts are stored as.
std::string PresetPlaceDump(Engine& engine)
{
    // Covers the instrument at address 0 and its groups, not the outputs. Taken before and after a
    // load, the two dumps show whether anything in these places changed.
    Instrument& in = *engine.rack.GetInstrument(0);
    return WrittenText([&](File& file) {
        WriteXmlEffectChain(file, 0, "ProgramInsertFX", in.insertEffects, 8, PathModeAsIs, Path(), 0);
        WriteXmlEffectChain(file, 0, "ProgramSendFX", in.sendEffects, 8, PathModeAsIs, Path(), 0);
        WriteXmlScripts(file, 0, in.scriptSlots, nullptr, true);
        for (Group* g : in.groups)
            WriteXmlGroupModules(file, 0, *g);
    });
}

// Writes the whole rack, for the checks where a load could also have touched an output channel.
std::string MultiDocumentText(Engine& engine)
{
    return WrittenText([&](File& file) { WriteXml(engine.rack, file, 0, 0, Path(), false); });
}

} // namespace

// The steps build on one another: the source keeps its effects, `file` keeps the last preset
// saved, and the selected groups change on the way. Moving a step can change what a later one
// loads.
TEST(ModulePresets, PlacesKeepWhatTheyMustAndRefusalsPutTheChainBack)
{
    ScratchFolder scratch;
    MessageCapture capture;
    const Path file = NativePath(scratch / "preset.vqp");
    auto source = PresetTarget();
    Instrument& from = *source->rack.GetInstrument(0);
    auto target = PresetTarget();
    Instrument& to = *target->rack.GetInstrument(0);
    Group& selected = *to.GetGroup(1);

    // An insert chain with effects in slots 1 and 4 lands in 1 and 4 of an
    // emptied chain, whatever slot was chosen.
    PresetEffect(from.insertEffects[1], 8).outLevel = 0.25f;
    PresetEffect(from.insertEffects[4], 9).outLevel = 0.5f;
    std::string chainText = WrittenText([&](File& f) {
        WriteXmlModulePreset(f, *source, 0, -1, 0, PresetInsertChain, PathModeAsIs, Path(), Path());
    });
    EXPECT_NE(chainText.find("  <FXChain>\n    <V2_Effect index=\"1\""), std::string::npos) << chainText;
    EXPECT_NE(chainText.find("    <V2_Effect index=\"4\""), std::string::npos) << chainText;
    // Slot 6 is empty in the source and is also the slot chosen for the load, so neither call may
    // treat the number as the place of a single effect.
    source->SaveModulePreset(file, 0, -1, 6, PresetInsertChain, Path(), 0, false);
    // Slot 0 has no counterpart in the preset and shows the emptying, while slot 4 shows the
    // replacement. An emptied slot keeps its record, which is why slot 0 is asked for IsEmpty and
    // the unused slot 6 for null.
    PresetEffect(to.insertEffects[0], 10);
    PresetEffect(to.insertEffects[4], 20);
    EXPECT_EQ(target->LoadModulePreset(file, 0, -1, 6, PresetInsertChain), 0);
    EXPECT_TRUE(to.insertEffects[0]->IsEmpty()) << "the chain is emptied first";
    EXPECT_EQ(to.insertEffects[1]->effectType, 8);
    EXPECT_EQ(to.insertEffects[4]->effectType, 9);
    EXPECT_EQ(to.insertEffects[6], nullptr);

    // One effect written from slot 2 fills slot 6.
    PresetEffect(from.sendEffects[2], 17).outLevel = 0.125f;
    source->SaveModulePreset(file, 0, -1, 2, PresetSendEffect, Path(), 0, false);
    EXPECT_EQ(target->LoadModulePreset(file, 0, -1, 6, PresetSendEffect), 0);
    ASSERT_NE(to.sendEffects[6], nullptr);
    EXPECT_EQ(to.sendEffects[6]->effectType, 17);
    EXPECT_EQ(to.sendEffects[6]->outLevel, 0.125f);
    EXPECT_EQ(to.sendEffects[2], nullptr);

    // An internal modulator keeps the two assignments of the one it replaces
    // and takes every other setting from the preset.
    IntMod& lfo = *ProvideIntMod(from.GetGroup(0)->intMods[3]);
    lfo.kind = IntModLfo;
    lfo.targets[0] = {2, -1, 0.5f};
    lfo.targetCount = 1;
    lfo.frequency = 3.5f;
    source->SaveModulePreset(file, 0, 0, 3, PresetIntMod, Path(), 0, false);
    // This reference is read again after the load, so the test also relies on the modulator being
    // filled in place rather than exchanged for a new object.
    IntMod& kept = *ProvideIntMod(selected.intMods[9]);
    kept.kind = IntModEnvelope;
    kept.targets[0] = {3, -1, 0.75f};
    kept.targets[1] = {6, -1, -1.0f};
    // Both the count and the targets differ from the preset's single assignment to target 2, so a
    // load that took over either would show up below.
    kept.targetCount = 2;
    EXPECT_EQ(target->LoadModulePreset(file, 0, 0, 9, PresetIntMod), 0);
    EXPECT_EQ(kept.kind, IntModLfo);
    EXPECT_EQ(kept.frequency, 3.5f);
    EXPECT_EQ(kept.targetCount, 2);
    EXPECT_EQ(kept.targets[0].target, 3);
    EXPECT_EQ(kept.targets[1].target, 6);
    EXPECT_EQ(to.GetGroup(0)->intMods[9], nullptr) << "a group that is not selected";

    // A module of another kind than the place asks for changes nothing.
    std::string before = PresetPlaceDump(*target);
    // The file still holds the internal modulator saved above. A mismatch of kind counts as
    // nothing to do, so the result is 0, unlike the 1 of a refused effect.
    EXPECT_EQ(target->LoadModulePreset(file, 0, -1, 1, PresetInsertEffect), 0);
    EXPECT_TRUE(SameText(PresetPlaceDump(*target), before));

    // A reverb given to group insert slots is refused in every selected
    // group, reported once, and each chain is put back whole: the slots the
    // chain preset emptied first included.
    to.GetGroup(0)->selectedForEdit = 1;
    PresetEffect(from.insertEffects[0], 8);
    // The chain now holds effects in slots 0, 1, 4 and 5. The reverb is the last of them, so a
    // load working through the slots in order has already changed earlier ones when it is refused.
    PresetEffect(from.insertEffects[5], 17);
    source->SaveModulePreset(file, 0, -1, 0, PresetInsertChain, Path(), 0, false);
    PresetEffect(selected.insertFx[0], 6).outLevel = 0.375f;
    PresetEffect(selected.insertFx[5], 10);
    // The preset has no effect for slot 7, so this one would be lost through the emptying alone
    // and must come back too.
    PresetEffect(to.GetGroup(0)->insertFx[7], 9);
    before = PresetPlaceDump(*target);
    // Earlier messages are dropped so that the comparison below sees exactly what this one load
    // reports.
    capture.messages.clear();
    EXPECT_EQ(target->LoadModulePreset(file, 0, 1, 0, PresetInsertChain), 1);
    EXPECT_TRUE(SameText(PresetPlaceDump(*target), before));
    EXPECT_EQ(capture.messages, std::vector<std::string>{"this preset is not allowed here!"});
    // Slot 5 is the reverb itself, this time as a single effect: the refusal must not depend on
    // the chain form.
    source->SaveModulePreset(file, 0, -1, 5, PresetInsertEffect, Path(), 0, false);
    EXPECT_EQ(target->LoadModulePreset(file, 0, 1, 0, PresetInsertEffect), 1);
    EXPECT_TRUE(SameText(PresetPlaceDump(*target), before));
    // The loader alone puts a refused place back too.
    XmlPatchLoader loader(*target);
    EXPECT_EQ(loader.LoadPreset(file, 0, 1, 2, PresetInsertEffect), 1);
    EXPECT_TRUE(SameText(PresetPlaceDump(*target), before));
    // Leaves group 1 as the one selected group again; the later step without a selection has to
    // clear just that one.
    to.GetGroup(0)->selectedForEdit = 0;

    // A script keeps the place's editor state; a password closes it.
    ScriptSlot& script = from.scriptSlots[1];
    script.sourceText = String("on note\r\n  message(\"a\")\r\nend on");
    from.PrepareScript(1);
    source->SaveModulePreset(file, 0, -1, 1, PresetScript, Path(), 0, false);
    to.scriptSlots[3].sourceEditorOpen = true;
    EXPECT_EQ(target->LoadModulePreset(file, 0, -1, 3, PresetScript), 0);
    EXPECT_STREQ(to.scriptSlots[3].sourceText.Text(), script.sourceText.Text());
    EXPECT_TRUE(to.scriptSlots[3].sourceEditorOpen);
    EXPECT_NE(to.scripts[3], nullptr) << "made ready for its compile";
    // The editor of slot 3 is still open from the load before, so the next load has a state to
    // close.
    script.password = String("pw");
    source->SaveModulePreset(file, 0, -1, 1, PresetScript, Path(), 0, false);
    EXPECT_EQ(target->LoadModulePreset(file, 0, -1, 3, PresetScript), 0);
    EXPECT_FALSE(to.scriptSlots[3].sourceEditorOpen);

    // Nothing to store: no file, and a file that was there stays as it was.
    struct Empty {
        const char* name;
        // Group -1 stands for the instrument level and n is the slot. Source group 0 has its one
        // internal modulator in slot 3, so slot 4 is unused.
        int32_t group, n, kind;
    } empties[] = {
        {"playback mode 0", 0, 0, PresetPlaybackMode},
        {"an empty group chain", 1, 0, PresetInsertChain},
        {"an unused internal modulator", 0, 4, PresetIntMod},
        {"an empty script slot", -1, 6, PresetScript},
        {"a modulator at instrument level", -1, 3, PresetIntMod},
    };
    const Path empty = NativePath(scratch / "empty.vqp");
    for (const Empty& e : empties) {
        SCOPED_TRACE(e.name);
        source->SaveModulePreset(empty, 0, e.group, e.n, e.kind, Path(), 0, false);
        EXPECT_FALSE(std::filesystem::exists(scratch / "empty.vqp"));
    }
    scratch.WriteFile("empty.vqp", "previous");
    source->SaveModulePreset(empty, 0, 1, 0, PresetInsertChain, Path(), 0, false);
    EXPECT_EQ(ReadBytes(scratch / "empty.vqp"), "previous");

    // A script with changes not applied is not stored.
    script.touchedButNotApplied = true;
    capture.messages.clear();
    source->SaveModulePreset(empty, 0, -1, 1, PresetScript, Path(), 0, false);
    EXPECT_EQ(ReadBytes(scratch / "empty.vqp"), "previous");
    EXPECT_EQ(capture.messages, std::vector<std::string>{"could not save preset - please apply first"});

    // A group preset with no group selected loads nothing.
    to.GetGroup(1)->selectedForEdit = 0;
    before = PresetPlaceDump(*target);
    capture.messages.clear();
    // A valid modulator preset, so the load below can fail to change anything for no other reason
    // than the missing selection. The group number 1 passed there does not stand in for one.
    source->SaveModulePreset(file, 0, 0, 3, PresetIntMod, Path(), 0, false);
    EXPECT_EQ(target->LoadModulePreset(file, 0, 1, 2, PresetIntMod), 0);
    EXPECT_TRUE(SameText(PresetPlaceDump(*target), before));
    EXPECT_TRUE(capture.messages.empty());

    // A missing file; a preset given to a multi load.
    EXPECT_EQ(target->LoadModulePreset(NativePath(scratch / "none.vqp"), 0, -1, 0, PresetInsertEffect), -1);
    XmlPatchLoader multi(*target);
    // The file is still the intact modulator preset, so it is its kind that the multi load turns
    // down, not its contents.
    EXPECT_EQ(multi.LoadFile(file, LoadMulti, -1, nullptr, 0, false), LoadWrongKind);
}

TEST(ModulePresets, ImpulseFilesAreCopiedBesideThePresetAndOutputsUseTheSelection)
{
    ScratchFolder scratch;
    MessageCapture capture;
    std::vector<std::string> wavs = WriteTestWavs(scratch.Path(), 1, 400, 44100, 1);
    auto source = PresetTarget();
    Instrument& from = *source->rack.GetInstrument(0);
    EffectSlot& convolution = PresetEffect(from.insertEffects[2], 19);
    convolution.irc.irFile = NativePath(wavs[0]);
    // The preset goes into a folder of its own, apart from the wav, so that a copy beside the
    // preset cannot be confused with the original file.
    std::filesystem::create_directory(scratch / "presets");
    const Path file = NativePath(scratch / "presets/ir.vqp");
    // This save passes 1 where the others pass 0, and the wav then appears in an \"IR Samples\"
    // folder next to the preset.
    source->SaveModulePreset(file, 0, -1, 2, PresetInsertEffect, Path(), 1, false);
    const std::string copy = scratch / "presets/IR Samples/" + std::filesystem::path(wavs[0]).filename().string();
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_TRUE(convolution.irc.irFile.Equals(NativePath(wavs[0]))) << "the instrument keeps its own file";

    auto target = PresetTarget();
    EXPECT_EQ(target->LoadModulePreset(file, 0, -1, 0, PresetInsertEffect), 0);
    ASSERT_NE(target->rack.GetInstrument(0)->insertEffects[0], nullptr);
    // The loaded effect refers to the copy by its full path, not to the wav the source instrument
    // still uses.
    EXPECT_EQ(target->rack.GetInstrument(0)->insertEffects[0]->irc.irFile.ToNativeText(), copy);

    // The output section: the selected channel and, when saving, its slot.
    source->rack.SetDefaultOutputs();
    source->rack.outputs[1].effects[3].effectType = 9;
    source->rack.outputs[1].effects[3].outLevel = 0.625f;
    // With -1 there is no channel to save from, and the address must not supply one, although
    // output 1 holds an effect at this point.
    source->outputSelection = -1;
    const Path output = NativePath(scratch / "output.vqp");
    source->SaveModulePreset(output, OutputSectionAddress, -1, 0, PresetInsertEffect, Path(), 0, false);
    EXPECT_FALSE(std::filesystem::exists(scratch / "output.vqp")) << "no channel selected";
    source->outputSelection = 1 << 8 | 3;
    source->SaveModulePreset(output, OutputSectionAddress, -1, 0, PresetInsertEffect, Path(), 0, false);
    // Selects channel 2 with slot 0 in the low byte. The load takes the channel from here but the
    // slot from its argument, so the effect must arrive in slot 1.
    target->outputSelection = 2 << 8;
    EXPECT_EQ(target->LoadModulePreset(output, OutputSectionAddress, -1, 1, PresetInsertEffect), 0);
    EXPECT_EQ(target->rack.outputs[2].effects[1].effectType, 9);
    EXPECT_EQ(target->rack.outputs[2].effects[1].outLevel, 0.625f);

    // Another document behind a preset header (an output list holding
    // effects) changes nothing, in any place.
    std::string outputs = XmlDeclaration +
        WrittenText([&](File& f) { WriteXmlOutputs(source->rack, f, 0, 0, Path(), 0); });
    scratch.WriteFile("outputs.vqp", PatchImage({.kind = ModulePresetKind}, outputs));
    std::string before = MultiDocumentText(*target);
    // Each kind is tried on the output section and on the instrument, where kinds 0 to 4 go to the
    // selected group 1 and the others to the instrument level. Foreign contents count as nothing
    // to load, hence 0.
    for (int32_t kind = 0; kind < 8; ++kind) {
        EXPECT_EQ(target->LoadModulePreset(NativePath(scratch / "outputs.vqp"), OutputSectionAddress, -1, 3, kind), 0);
        EXPECT_EQ(target->LoadModulePreset(NativePath(scratch / "outputs.vqp"), 0, kind < 5 ? 1 : -1, 3, kind), 0);
    }
    EXPECT_TRUE(SameText(MultiDocumentText(*target), before));
    EXPECT_TRUE(capture.messages.empty());
}

TEST(ModulePresets, ALoadedInsertPresetRunsAndAChainGivenBackRunsAgain)
{
    ScratchFolder scratch;
    const Path file = NativePath(scratch / "insert.vqp");
    auto source = PresetTarget();
    Instrument& from = *source->rack.GetInstrument(0);
    auto target = PresetTarget();
    Instrument& to = *target->rack.GetInstrument(0);

    EffectSlot& delay = PresetEffect(from.insertEffects[2], EffectDelay);
    delay.delay.feedback = 0.5f;
    delay.outLevel = 0.75f;
    source->SaveModulePreset(file, 0, -1, 2, PresetInsertEffect, Path(), 0, false);
    // A send effect is set running first, so that the insert load has something in the other chain
    // it could have stopped.
    PresetEffect(to.sendEffects[0], EffectReverb);
    to.RebuildSendEffects(false);
    ASSERT_EQ(target->LoadModulePreset(file, 0, -1, 5, PresetInsertEffect), 0);
    // Refers to the slot, not to the module in it. The second load may replace the module, so
    // running.object is read anew for each check.
    const DspSlot& running = to.insertModules[5];
    ASSERT_TRUE(running.IsActive()) << "the loaded effect runs";
    EXPECT_EQ(EffectClassId(EffectDelay), running.object->classId);
    // The running module holds the stored feedback scaled by 0.98, here 0.49. Exact comparison
    // works because multiplying by 0.5 just halves the float without rounding.
    EXPECT_EQ(0.98f * 0.5f, static_cast<const DelayDsp*>(running.object)->feedback);
    EXPECT_EQ(0.75f, static_cast<const DspModule*>(running.object)->outLevel);
    EXPECT_TRUE(to.sendModules[0].IsActive()) << "the sends are rebuilt from their records";

    // A chain preset that cannot be read empties the chain for the load and
    // gives it back: the effects given back run again.
    EXPECT_NE(target->LoadModulePreset(NativePath(scratch / "missing.vqp"), 0, -1, 0, PresetInsertChain), 0);
    ASSERT_NE(nullptr, to.insertEffects[5]);
    EXPECT_EQ(EffectDelay, to.insertEffects[5]->effectType);
    // The record coming back is not enough; the module must have been started from it again, with
    // the same class and feedback as after the first load.
    ASSERT_TRUE(running.IsActive());
    EXPECT_EQ(EffectClassId(EffectDelay), running.object->classId);
    EXPECT_EQ(0.98f * 0.5f, static_cast<const DelayDsp*>(running.object)->feedback);
}
