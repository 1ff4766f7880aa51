// Random multis through the writers and the loader: load → save → load gives
// the same model and save → load → save the same text; the documents
// written are XML that libxml2 accepts and ElementTree reads back byte for
// byte.
#include "engine/model/Group.h"
#include "engine/model/Instrument.h"
#include "engine/model/InstrumentSlot.h"
#include "formats/elements/MultiElement.h"
#include "formats/elements/RackSlotElement.h"
#include "formats/loader/XmlPatchLoader.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/formats/RandomModel.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TextPatchReceiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

std::string MultiDocument(Engine& engine)
{
    return XmlDeclaration + WrittenText([&](File& file) { WriteXml(engine.rack, file, 0, 0, Path(), false); });
}

int32_t LoadMultiText(Engine& engine, const std::string& text)
{
    std::string image = PatchImage({.kind = MultiKind}, text);
    XmlPatchLoader loader(engine);
    int32_t result = loader.LoadMultiFromMemory(image.data(), uint32_t(image.size()), 0);
    // What the callers of a load do after it: scripts made ready for their
    // compile, key switches and the automation lookup.
    engine.FinishLoadedInstruments(-1, false);
    return result;
}

TEST(RoundTrip, RandomMultisComeBackAsTheyWere)
{
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 8, 3000, 44100, 1);
    RandomModelOptions options;
    options.textBytes = AllTextBytes();
    MessageCapture capture;
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        auto source = MakeEngine();
        FillRandomMulti(*source, seed, samples, options);
        std::string written = MultiDocument(*source);

        auto loaded = MakeEngine();
        ASSERT_EQ(LoadMultiText(*loaded, written), LoadOk);
        std::string loadedDump = DumpRack(*loaded);
        EXPECT_TRUE(SameText(MultiDocument(*loaded), written)) << "save, load, save";

        auto again = MakeEngine();
        ASSERT_EQ(LoadMultiText(*again, MultiDocument(*loaded)), LoadOk);
        EXPECT_TRUE(SameText(DumpRack(*again), loadedDump)) << "load, save, load";
    }
    EXPECT_TRUE(capture.messages.empty());
}

TEST(RoundTrip, WrittenDocumentsAreXmlThatOtherReadersAccept)
{
    ScratchFolder scratch;
    std::vector<std::string> samples = WriteTestWavs(scratch.Path(), 4, 3000, 44100, 2);
    RandomModelOptions options;
    options.textBytes = XmlTextBytes();
    auto engine = MakeEngine();
    FillRandomMulti(*engine, 8, samples, options);

    // An instrument, a bank, a multi and the outputs, each as its file holds
    // it: a header, then the compressed text.
    int32_t bankSlot = -1, instrumentAddress = -1;
    for (int32_t s = 0; s < InstrumentRack::SlotCount && (bankSlot < 0 || instrumentAddress < 0); ++s) {
        InstrumentSlot& slot = *engine->rack.GetSlot(s);
        if (slot.state == SlotMultiProgram && bankSlot < 0)
            bankSlot = s;
        if (!slot.usedPrograms.empty() && instrumentAddress < 0)
            instrumentAddress = s * 128 + slot.usedPrograms[0];
    }
    ASSERT_GE(bankSlot, 0);
    ASSERT_GE(instrumentAddress, 0);
    InstrumentRack& rack = engine->rack;
    std::string documents[] = {
        XmlDeclaration + WrittenText([&](File& file) {
            WriteXml(*rack.GetSlot(instrumentAddress / 128), file, instrumentAddress / 128, 0, 0, Path(),
                     instrumentAddress % 128, false);
        }),
        XmlDeclaration + WrittenText([&](File& file) {
            WriteXml(*rack.GetSlot(bankSlot), file, bankSlot, 0, 0, Path(), -1, false);
        }),
        MultiDocument(*engine),
        XmlDeclaration + WrittenText([&](File& file) { WriteXmlOutputs(rack, file, 0, 0, Path(), 0); }),
    };
    const char* names[] = {"instrument.vqi", "bank.vqb", "multi.vqm", "outputs.cfg"};
    uint16_t kinds[] = {InstrumentKind, BankKind, MultiKind, 0};
    for (int i = 0; i < 4; ++i) {
        // The output configuration's own header: its magic and version.
        std::string header =
            i == 3 ? std::string("\x73\xa6\x0f\x11\x00\x10\x01\x00", 8) : HeaderBytes({.kind = kinds[i]});
        WriteBytes(scratch / names[i], header + Compress(documents[i]));
    }

    // Python inflates the texts behind their headers and lists, in document
    // order, every name attribute and every V element's name and value, the
    // characters taken back to bytes.
    std::string script = "import sys, zlib, xml.etree.ElementTree as ET\n"
                         "for name, skip in [('instrument.vqi', 170), ('bank.vqb', 170), ('multi.vqm', 170),"
                         " ('outputs.cfg', 8)]:\n"
                         "    path = '" + scratch.Path() + "/' + name\n"
                         "    text = zlib.decompress(open(path, 'rb').read()[skip:])\n"
                         "    open(path + '.xml', 'wb').write(text)\n"
                         "    for e in ET.fromstring(text).iter():\n"
                         "        values = [e.get('name')] + ([e.get('value')] if e.tag == 'V' else [])\n"
                         "        if values[0] is not None:\n"
                         "            print(e.tag, ' '.join(v.encode('latin-1').hex() for v in values))\n"
                         "    print('end')\n";
    std::string listed = RunPython(script);
    RunCommand("xmllint --noout " + scratch / "instrument.vqi.xml" + " " + scratch / "bank.vqb.xml" + " " +
               scratch / "multi.vqm.xml" + " " + scratch / "outputs.cfg.xml");

    // The same list from our own reading of each document.
    class Listing final : public TextPatchReceiver {
    public:
        explicit Listing(const std::string& text) : TextPatchReceiver(text) {}
        void ReportParseError(const char* message) override { ADD_FAILURE() << message; }
        void BeginBank(const char* name, const char*) override { Head("V2_Bank", name); }
        void BeginRackSlot(const char*, const char* name, const char*, const char*) override
        {
            Head("V2_Container", name);
        }
        void BeginInstrument(const char*, const char* name, const char*) override { Head("V2_Program", name); }
        void BeginGroup(const char*, const char* name, const char*) override { Head("V2_Group", name); }
        // An Output's effects are applied before the Output, whose head
        // comes first in the document.
        void BeginOutput(int32_t) override { outputEffects_ = std::make_unique<std::ostringstream>(); }
        void ApplyElement(int32_t kind, XmlAttributeList* list1, XmlAttributeList* list2, XmlAttributeList* list3,
                          XmlAttributeList* list4) override
        {
            std::unique_ptr<XmlAttributeList> lists[] = {std::unique_ptr<XmlAttributeList>(list1),
                                                         std::unique_ptr<XmlAttributeList>(list2),
                                                         std::unique_ptr<XmlAttributeList>(list3),
                                                         std::unique_ptr<XmlAttributeList>(list4)};
            // The V pairs, less the head attributes the parser appends (an
            // Output's name and version, other elements' version) and the
            // slices' indexes; an Output's name comes first, as its head does.
            if (kind == ElementIntMod || kind == ElementExtMod) {
                // The targets' pairs less their indexes, the element's own
                // less its version, then the kind element's or table's
                // less their head attributes.
                for (const XmlAttribute& pair : list1->pairs)
                    if (std::string(pair.name) != "index")
                        Pair(pair);
                Pairs(*list2, list2->pairs.size() - 1);
                if (list3 != nullptr)
                    Pairs(*list3, list3->pairs.size() - (kind == ElementIntMod ? 2 : 1));
                return;
            }
            std::size_t count = list1->pairs.size();
            std::ostream& out = kind == ElementEffect && outputEffects_ ? *outputEffects_ : this->out;
            if (kind == ElementOutput) {
                count -= 2;
                out << "Output " << Hex(list1->pairs[count].value) << "\n";
            } else if (kind != ElementParameters && kind != ElementSample && kind != ElementSlices) {
                count -= 1;
            }
            for (std::size_t i = 0; i < count; ++i)
                if (kind != ElementSlices || std::string(list1->pairs[i].name) != "index")
                    out << "V " << Hex(list1->pairs[i].name) << " " << Hex(list1->pairs[i].value) << "\n";
            // An effect's kind element follows, less its head attributes
            // (a filter's type, the version).
            if (kind == ElementEffect)
                for (std::size_t i = 0; i + (list2->tag == KindFilter ? 2 : 1) < list2->pairs.size(); ++i)
                    out << "V " << Hex(list2->pairs[i].name) << " " << Hex(list2->pairs[i].value) << "\n";
            if (kind == ElementOutput && outputEffects_) {
                out << outputEffects_->str();
                outputEffects_.reset();
            }
        }
        void Pair(const XmlAttribute& pair) { out << "V " << Hex(pair.name) << " " << Hex(pair.value) << "\n"; }
        void Pairs(const XmlAttributeList& list, std::size_t count)
        {
            for (std::size_t i = 0; i < count; ++i)
                Pair(list.pairs[i]);
        }
        void Head(const char* tag, const char* name) { out << tag << " " << Hex(name) << "\n"; }
        static std::string Hex(const char* text)
        {
            static const char digits[] = "0123456789abcdef";
            std::string hex;
            for (const char* p = text; *p; ++p)
                hex += std::string{digits[(unsigned char)*p >> 4], digits[(unsigned char)*p & 15]};
            return hex;
        }
        std::ostringstream out;

    private:
        std::unique_ptr<std::ostringstream> outputEffects_;
    };
    std::string ours;
    for (const std::string& document : documents) {
        Listing listing(document);
        EXPECT_EQ(listing.Parse(), 0);
        ours += listing.out.str() + "end\n";
    }
    EXPECT_GT(std::count(listed.begin(), listed.end(), '\n'), 1000);
    EXPECT_TRUE(SameText(listed, ours));
}

} // namespace
