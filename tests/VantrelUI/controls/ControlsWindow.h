#pragma once
// The custom controls on the headless window system: the module's own
// built resources handed to the test executable's module, the editor's
// control types registered before the library's, and a form compiled from
// a source in the test shown in a window whose pixels the tests probe.

#include "VantrelUI/frame/GuiClassTable.h"
#include "resources/ModuleResources.h"
#include "tests/vgx/Controls/WidgetForms.h"
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "tests/vgx/ModuleResources.h"
#include "tests/vgx/RecordBytes.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/BuiltinControls.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ControlsTesting {

class ControlsWindow : public WidgetTesting::HeadlessLayer {
protected:
    void SetUp() override
    {
        HeadlessLayer::SetUp();
        RegisterFormsAndControls();
        OV::VGX::RegisterBuiltinControlTypes();
        for (const os::Resource& resource : ModuleResourceTable())
            SetModuleResource(resource.type, resource.id,
                              std::string(reinterpret_cast<const char*>(resource.data), resource.size));
        ASSERT_TRUE(resources.Open(1, 1));
    }
    void TearDown() override
    {
        if (window != nullptr) {
            window->Close();
            window->GetManager()->RemoveAllForms();
        }
        window.reset();
        form.reset();
        resources.Close();
        HeadlessLayer::TearDown();
    }

    // Compiles the form source (its id given in it) with the module's
    // schemas and shows it in a window of its size; the form's own pictures
    // and fonts are those listed.
    void Show(int32_t formId, const std::string& source, const std::string& pictures = "",
              const std::string& fonts = "")
    {
        for (const auto& [id, bytes] : WidgetTesting::CompileWithModuleSchemas({{"shown.form", source}}, pictures, fonts))
            SetModuleResource("FRM", id, bytes);
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        form = std::make_unique<OV::VGX::Form>();
        ASSERT_EQ(window->GetManager()->AddFormFromResource(form.get(), formId, true), 1u);
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 10, 10};
        window->Create(params);
        window->Show(true);
        window->GetManager()->Update(nullptr);
        ASSERT_NE(window->GetHandle(), 0u);
    }

    // The form record the module carries of the id; empty when none.
    static std::string ModuleFormRecord(int32_t id)
    {
        for (const os::Resource& resource : ModuleResourceTable())
            if (std::string(resource.type) == "FRM" && resource.id == id)
                return std::string(reinterpret_cast<const char*>(resource.data), resource.size);
        return "";
    }

    // A form of the module's resources, taken over and loaded as its owner
    // loads it.
    std::unique_ptr<OV::VGX::Form> Load(OV::VGX::Form* form, int32_t id)
    {
        std::unique_ptr<OV::VGX::Form> loaded(form);
        loaded->SetResourceContainer(&resources);
        EXPECT_TRUE(loaded->LoadFromResource(id)) << id;
        return loaded;
    }
    // The bytes the form writes back.
    static std::string Written(OV::VGX::Form& form)
    {
        return RecordTesting::WrittenBy([&](OV::GP::BinaryWriter& writer) { return form.Write(writer); });
    }

    // The window's pixel at a point of the form.
    uint32_t Pixel(int32_t x, int32_t y) const
    {
        window::WindowId id = window->GetHandle();
        window::Rect geometry = screen->GetGeometry(id);
        return screen->GetPixels(id)[size_t(y) * size_t(geometry.Width()) + size_t(x)];
    }

    template <class ControlType>
    ControlType* Find(int32_t id) const
    {
        return dynamic_cast<ControlType*>(form->FindControl(id));
    }

    OV::VGX::ResourceContainer resources;
    std::unique_ptr<OV::VGX::Window<OV::UIA::Window>> window;
    std::unique_ptr<OV::VGX::Form> form;
};

} // namespace ControlsTesting
