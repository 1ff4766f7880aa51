#pragma once
// A sounding engine whose instrument has one zone for a sample inside a bank
// file, which the converter stand-in converts: a stereo tone of 3,000 frames
// written into the rig's own scratch folder. The stand-in is set up before
// the engine and outlives it.
#include "tests/engine/ConverterStandIn.h"
#include "tests/engine/EngineFixture.h"
#include "tests/engine/SoundingEngine.h"
#include "tests/gp/Common/ScratchFolder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class ConvertedTone {
protected:
    ConvertedTone() : converter(folder.Path(), Written(folder)) {}

    ScratchFolder folder;
    ConverterStandIn converter;

private:
    static std::string Written(const ScratchFolder& folder)
    {
        const std::filesystem::path wav = std::filesystem::path(folder.Path()) / "tone.wav";
        WriteTestWav(wav, 44100, 2, std::vector<int16_t>(6000, 1200));
        return wav.string();
    }
};

class ConvertedZoneEngine : private ConvertedTone, public SoundingEngine {
public:
    // The zone's load of its sample from the bank, as a streamed zone's.
    int32_t LoadZone()
    {
        return engine->LoadZoneSample(0, zone, ConverterStandIn::BankLocation(), Path(), false, true, false);
    }

    const int32_t zone = instrument->AddZone(0);
};
