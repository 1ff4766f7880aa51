// Zones whose samples lie inside bank files, as a patch stores them: the
// converter's places of such samples, a scratch folder with the one bank
// file there and the converter's stand-in, and the check of a patch file
// holding one such zone in its program 0, whichever dialect wrote it.
#pragma once

#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "engine/model/Zone.h"
#include "formats/PatchFileLoading.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/Path.h"
#include "samples/core/Sample.h"
#include "tests/engine/ConverterStandIn.h"
#include "tests/engine/EngineFixture.h"
#include "tests/formats/PatchFixtures.h"
#include "tests/gp/Common/ScratchFolder.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct BankSamplePlace {
    const char* name;
    Path location;
    // Whether the source the place names is there.
    bool found;
    // Where a load from the scratch folder finds it, when that is not the
    // location itself: a bank named relative to the patch.
    Path fromPatch{};

    const Path& Loaded() const { return fromPatch.IsEmpty() ? location : fromPatch; }
};

// The scratch folder holds bank.sf2; gone.sf2 and gone.iso are not there.
// The stand-in converts every place into a tone of its own. The patch is
// loaded from another working folder (the test's own, never the fresh
// scratch folder), so a relative bank is found only beside the patch.
struct BankSampleFolder {
    BankSampleFolder()
    {
        std::ofstream(scratch / "bank.sf2") << "bank";
        std::u16string there, gone, goneImage;
        NativePath(scratch / "bank.sf2").ToWideText(there, SlashSeparators);
        NativePath(scratch / "gone.sf2").ToWideText(gone, SlashSeparators);
        NativePath(scratch / "gone.iso").ToWideText(goneImage, SlashSeparators);
        Path sourceless;
        {
            ConverterLocation location;
            location.FileType = 1;
            sourceless.SetConverterLocation(location);
        }
        constexpr int32_t SoundFontSample = 247; // the kind the converter gives a sample inside a SoundFont bank
        places = {
            {"a SoundFont sample inside a bank that is there",
             ConverterStandIn::BankLocation(there.c_str(), SoundFontSample), true},
            {"a SoundFont sample inside a bank that is gone",
             ConverterStandIn::BankLocation(gone.c_str(), SoundFontSample), false},
            {"the bank itself, there", ConverterStandIn::BankLocation(there.c_str(), 206), true},
            {"the bank itself, gone", ConverterStandIn::BankLocation(gone.c_str(), 206), false},
            {"the bank itself, named relative to the patch", ConverterStandIn::BankLocation(u"bank.sf2", 206), true,
             ConverterStandIn::BankLocation(there.c_str(), 206)},
            {"a place inside a disk image that is gone", ConverterStandIn::BankLocation(goneImage.c_str()), false},
            {"a place without a source, that only the converter can tell", sourceless, true},
        };
    }

    ScratchFolder scratch;
    ConverterStandIn converter{scratch.Path(), WriteTestWavs(scratch.Path(), 1, 3000, 44100, 2)[0]};
    std::vector<BankSamplePlace> places;
};

// The patch file, loaded directly and scan-first without an editor, gives
// the zone back through the converter while the place's source is there; a
// gone source is a missing sample: the scan reports it (no editor: nothing
// loads) and a direct load goes on without the zone.
inline void ExpectTheBankSampleZone(const std::string& file, const BankSamplePlace& place)
{
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "scanned first");
        auto engine = MakeEngine();
        MessageCapture capture;
        const int32_t result = engine->LoadPatchFile(-1, NativePath(file), direct, false, false, false, false, nullptr);
        EXPECT_TRUE(capture.messages.empty());
        if (!direct && !place.found) {
            EXPECT_EQ(result, PatchNotLoaded) << "a missing sample and no editor to locate it";
            ASSERT_EQ(engine->samplePathReplacements.size(), 1u);
            continue;
        }
        ASSERT_EQ(result, PatchLoaded);
        const Instrument* loaded = engine->rack.GetInstrument(0);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetZoneCount(), place.found ? 1 : 0);
        if (place.found) {
            EXPECT_TRUE(loaded->GetZone(0)->sample->filePath.Equals(place.Loaded()));
        }
    }
}
