#pragma once
// The "Search / DB" option page: which locations the sample search and the
// instrument database go through, and the user's own search folders. Every
// change rebuilds the active search folders at once; the custom list and
// its buttons lie under a cover unless custom folders are the scope.

#include "VantrelUI/frame/options/OptionPage.h"

class OptSearchDBForm final : public OptionPage {
public:
    static OV::VGX::Form* Create() { return new OptSearchDBForm; }

    static constexpr int32_t FolderList = 37, Cover = 4, FixedDrives = 34, FixedAndNetworkDrives = 35,
                             CustomFolders = 36, AddButton = 38, RemoveButton = 39;
    static constexpr const char* CoveredText = "this folder is covered already by another folder / volume";

    void UpdateScopeSwitches();
    // A chosen folder joins the custom list unless an active folder covers
    // it already.
    void AddFolder();
    void FillFolderList();

private:
    void RealizePage() override;
    void OnUserChange(int32_t id, int32_t message, void* data) override;
};
