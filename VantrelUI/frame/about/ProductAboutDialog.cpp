#include "VantrelUI/frame/about/ProductAboutDialog.h"

#include "VantrelUI/forms/GuiContextOwner.h"
#include "VantrelUI/frame/dialogs/FrameResources.h"
#include "VantrelUI/forms/EditorDialog.h"
#include "effects/convolution/ConvolutionExtension.h"
#include "engine/core/DfdBinding.h"
#include "gp/src/Common/FatalError.h"
#include "gp/src/Settings/RegistryStore.h"
#include "samples/files/ConverterLibrary.h"
#include "uia/src/windows/Module.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Detail/ControlEvents.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Forms/ContainerForm.h"
#include "vgx/src/Framework/FormManager.h"

#include <string>

namespace {

constexpr int32_t CreditsText = 14;
constexpr int32_t ModuleVersionLine = 16;
constexpr int32_t DfdVersionLine = 18;
constexpr int32_t ConverterVersionLine = 19;
constexpr int32_t IrcVersionLine = 20;
constexpr int32_t ContentVersionLine = 21;
constexpr uint32_t CreditsFrameColour = 0xFFFFFFFF;

// A control of the about page that must be of the type; the report names
// the about box, whose resources are at fault, and the line of the check
// that failed, which tells the control. The caller's line comes from the
// builtin that g++ and clang share: libstdc++'s std::source_location needs
// one that clang 14, the fuzz build's compiler, does not have.
template <typename Type>
Type& Require(OV::VGX::Form& page, int32_t id, int line = __builtin_LINE())
{
    auto* control = dynamic_cast<Type*>(page.FindControl(id));
    if (control == nullptr)
        OV::GP::FatalError("AboutDialog", line, nullptr);
    return *control;
}

// "<what> version: <text>", or "<what> version: -" for a library not loaded.
std::string VersionLine(const char* what, bool loaded, const char* text)
{
    return std::string(what) + " version: " + (loaded ? text : "-");
}

std::string ContentVersion()
{
    std::string text = "-";
    if (OV::GP::RegistryStore* store = OV::GP::GetRegistryStore())
        store->ReadString("ContentVersion", "-", text, OV::GP::ReadUserThenMachineKey);
    return text;
}

} // namespace

ProductAboutDialog::ProductAboutDialog() = default;

void ProductAboutDialog::BindControls(OV::VGX::Form& form)
{
    StandardAboutDialog::BindControls(form);
    if (form.GetResourceId() == AboutPageFormId) {
        FillAboutPage(form);
        return;
    }
    // The switch panel: after the dialog's own listener has shown the page.
    OV::VGX::AboutPageInfo info;
    if (!GetPageInfo(form, 0, info) || info.mainSwitch == 0)
        return;
    for (int32_t id : {info.mainSwitch, info.secondSwitch, info.thirdSwitch})
        if (OV::VGX::Control* button = form.FindControl(id))
            button->AddListener(&refresh_);
}

bool ProductAboutDialog::PageRefresh::OnControlMessage(int32_t, int32_t message, void*)
{
    if (message != OV::VGX::MessageCommitted)
        return false;
    if (OV::VGX::Form* page = dialog_.FindAboutPage())
        dialog_.FillAboutPage(*page);
    // The dialog's own listener has handled the switch already.
    return false;
}

OV::VGX::Form* ProductAboutDialog::FindAboutPage() const
{
    OV::VGX::ContainerForm* pages = GetPageArea();
    if (pages == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < pages->GetManager().GetCount(); ++i)
        if (OV::VGX::Form* page = pages->GetManager().GetForm(i); page->GetResourceId() == AboutPageFormId)
            return page;
    return nullptr;
}

void ProductAboutDialog::FillAboutPage(OV::VGX::Form& page)
{
    Require<OV::VGX::TextEditControl>(page, CreditsText).lineColour = CreditsFrameColour;

    std::string moduleVersion;
    if (OV::UIA::Module* module = OV::UIA::GetModule())
        module->GetFileVersion(moduleVersion);
    Require<OV::VGX::LabelControl>(page, ModuleVersionLine).SetTextString(moduleVersion);

    const DfdBinding& dfd = DfdBinding::Get();
    Require<OV::VGX::LabelControl>(page, DfdVersionLine)
        .SetTextString(VersionLine("DFD", dfd.IsReady(), dfd.GetVersionText()));
    Require<OV::VGX::LabelControl>(page, IrcVersionLine)
        .SetTextString(VersionLine("IRC", IsConvolutionExtensionLoaded(), GetConvolutionVersionText()));
    Require<OV::VGX::LabelControl>(page, ConverterVersionLine)
        .SetTextString(VersionLine("VConvert", IsConverterLibraryBound(), GetConverterVersionText()));
    Require<OV::VGX::LabelControl>(page, ContentVersionLine).SetTextString("Library Version: " + ContentVersion());
}

int32_t ShowAboutDialog(GuiContextOwner* owner)
{
    FrameResources resources(ProductAboutDialog::ResourceMapId, ProductAboutDialog::ResourceMapId);
    if (!resources.IsOpen())
        return 0;
    ProductAboutDialog dialog;
    dialog.Setup(resources.Get());
    OV::UIA::WindowParams params;
    params.mask = OV::UIA::ParamBackground;
    params.flags = OV::UIA::DialogSystemMenu;
    if (OV::UIA::WindowBase* parent = owner != nullptr ? owner->GetEditorWindow() : nullptr) {
        params.parent = parent;
        params.mask |= OV::UIA::ParamParent;
    }
    params.SetTitle("About");
    if (OpenDialogForm(dialog, params) == 0)
        return 0;
    return dialog.GetResult();
}
