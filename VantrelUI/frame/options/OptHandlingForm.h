#pragma once
// The "Handling" option page: computer keyboard playing and its velocity,
// the solo mode, the browser's double click and file order, the root key
// of new zones, the MIDI channel of loaded patches, and the wave editor and
// installation folder, which change only through their choosers.

#include "VantrelUI/frame/options/OptionPage.h"

class OptHandlingForm final : public OptionPage {
public:
    static OV::VGX::Form* Create() { return new OptHandlingForm; }

    static constexpr int32_t WaveEditorField = 3, InstallDirField = 4, KeyboardVelocity = 62, DefaultRootKey = 66,
                             UseKeyboard = 33, DoubleClickLoads = 25, FilesFirst = 27, ChannelMenu = 45,
                             InstallDirButton = 48, WaveEditorButton = 43, SoloInPlace = 37, SoloLatch = 38;
    // The item of the channel menu that keeps first-generation channels.
    static constexpr int32_t KeepV1ChannelItem = 2;
    // Asked of the opener when the browser must list its folders anew.
    static constexpr int32_t RefreshBrowserResult = 2;
    // The chooser mode of a program file.
    static constexpr int32_t ProgramChooser = 17;

    void UpdateSoloModeSwitches();
    void UpdateChannelMenu();
    void UpdatePathFields();
    void ChooseWaveEditor();
    void ChooseInstallDir();

private:
    void RealizePage() override;
    void OnUserChange(int32_t id, int32_t message, void* data) override;
};
