#pragma once
// The "Load / Import" option page: how patches load, how the converter
// imports other formats, and the main library folder, chosen again until
// it holds the factory library or the chooser is cancelled.

#include "VantrelUI/frame/options/OptionPage.h"

class OptLoadSaveForm final : public OptionPage {
public:
    static OV::VGX::Form* Create() { return new OptLoadSaveForm; }

    static constexpr int32_t ChooseLibrary = 48, LibraryField = 4, LoadPurged = 33, LimitNames = 34,
                             SeparateKeyswitches = 27, AbsolutePaths = 25, AsAiff = 38, AsWav = 37,
                             MapBulkSamples = 42, ForceDfd = 47, UnwindAutomation = 51;

    void UpdateSampleFormatSwitches();
    void UpdateLibraryPathField();
    void ChooseLibraryFolder();

private:
    void RealizePage() override;
    void OnUserChange(int32_t id, int32_t message, void* data) override;
};
