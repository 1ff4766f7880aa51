#pragma once
// A form of custom controls compiled from a source given by the test with
// the module's own schemas, shown in a window of the headless window
// system over the module's built fonts: tests press, drag and release
// through the native window and read the presented pixels.

#include "VantrelUI/frame/GuiClassTable.h"
#include "platform/window/HeadlessConnection.h"
#include "tests/support/Commands.h"
#include "tests/vgx/Framework/FormTesting.h"
#include "tests/vgx/Framework/HeadlessLayer.h"
#include "tests/vgx/ModuleResources.h"
#include "uia/src/windows/Window.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/Window.h"
#include "vgx/src/Resources/ResourceContainer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace ShownFormTesting {

struct ShownForm : public WidgetTesting::HeadlessLayer {
    void SetUp() override
    {
        HeadlessLayer::SetUp();
        RegisterFormsAndControls();
        const std::string records = VANTREL_RESOURCE_RECORDS;
        for (const char* type : {"PM", "PICTURE", "FM", "FNT", "TTFd"})
            for (const auto& file : std::filesystem::directory_iterator(records + "/" + type))
                SetModuleResource(type, std::stoi(file.path().filename().string()), ReadBytes(file.path().string()));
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

    // The form of the id compiled from the source, with the module's
    // schemas, placed in a new window that is shown and painted.
    void Show(int32_t formId, const std::string& source)
    {
        std::map<std::string, std::string> sources;
        for (const auto& file : std::filesystem::directory_iterator(VANTREL_SOURCE_DIR "/resources/forms"))
            if (file.path().extension() == ".schema")
                sources[file.path().filename().string()] = ReadBytes(file.path().string());
        sources["shown.form"] = source;
        std::map<int, std::string> compiled = FormTesting::CompileForms(sources, "", "");
        ASSERT_EQ(compiled.count(formId), 1u);
        SetModuleResource("FRM", formId, compiled[formId]);
        form = std::make_unique<OV::VGX::Form>();
        window = std::make_unique<OV::VGX::Window<OV::UIA::Window>>();
        window->SetResourceContainer(&resources);
        ASSERT_EQ(window->GetManager()->AddFormFromResource(form.get(), formId, true), 1u);
        OV::UIA::WindowParams params;
        params.mask = OV::UIA::ParamSize | OV::UIA::ParamPosition | OV::UIA::ParamClientSize;
        params.rect = {0, 0, 10, 10};
        window->Create(params);
        window->Show(true);
        id = window->GetHandle();
        ASSERT_NE(id, 0u);
        window->GetManager()->Update(nullptr);
        Ticks(1);
    }

    uint32_t Pixel(int32_t x, int32_t y) const
    {
        window::Rect geometry = screen->GetGeometry(id);
        return screen->GetPixels(id)[size_t(y) * size_t(geometry.Width()) + size_t(x)];
    }

    // Left-button gestures as the window system reports them; a tick
    // follows each, so that what they changed is painted and presented.
    static constexpr uint32_t LeftHeld = 0x100;
    void Press(int32_t x, int32_t y)
    {
        screen->InjectButton(id, 1, true, x, y);
        Ticks(1);
    }
    void Drag(int32_t x, int32_t y)
    {
        screen->InjectMotion(id, x, y, LeftHeld);
        Ticks(1);
    }
    void Hover(int32_t x, int32_t y)
    {
        screen->InjectMotion(id, x, y);
        Ticks(1);
    }
    void Release(int32_t x, int32_t y)
    {
        screen->InjectButton(id, 1, false, x, y, LeftHeld);
        Ticks(1);
    }

    OV::VGX::ResourceContainer resources;
    std::unique_ptr<OV::VGX::Form> form;
    std::unique_ptr<OV::VGX::Window<OV::UIA::Window>> window;
    window::WindowId id = 0;
};

} // namespace ShownFormTesting
