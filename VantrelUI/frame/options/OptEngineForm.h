#pragma once
// The "Audio Engine" option page: the default volume of new instruments,
// CPU overload protection, multiprocessor support, MIDI output, and the
// interpolation of offline rendering. The row that would open the host's
// audio settings stays hidden in this plug-in.

#include "VantrelUI/frame/options/OptionPage.h"

class OptEngineForm final : public OptionPage {
public:
    static OV::VGX::Form* Create() { return new OptEngineForm; }

    static constexpr int32_t MinusSixDb = 37, ZeroDb = 38, OverloadMenu = 40, MultiProcessor = 27, MidiOutMenu = 41,
                             OfflineQualityMenu = 35, AudioSettings = 25;
    // The result of the close callback from the audio settings row.
    static constexpr int32_t AudioSettingsResult = 1;
    static constexpr int32_t MinusSixDbVolume = 600;

    // "-6dB" lit when the default volume is not 0, "0dB" when it is.
    void UpdateDefaultVolumeSwitches();
    // The default of the engine's "Volume" parameter follows the
    // preference at once, in decibels.
    static void ApplyDefaultVolume();

private:
    void RealizePage() override;
    void OnUserChange(int32_t id, int32_t message, void* data) override;
};
