#pragma once
// A form whose content is one of several forms, its pages, held by a form
// manager of its own: the current page is shown, painted at the
// container's corner and hears every event; the others wait hidden. The
// pages' requests of their host go to the container's host with the
// container in their place. A container holds no controls and has no
// record of its own; the code that builds it adds its pages.

#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/FormManager.h"

#include <cstdint>

namespace OV::VGX {

class ContainerForm : public Form {
public:
    ContainerForm() = default;
    // The pages leave the manager; whoever made them deletes them, unless
    // the manager was told to own them.
    ~ContainerForm() override;

    bool OnEvent(int32_t code, void* data) override;
    bool LoadFromResource(int32_t) override { return false; }
    // Every page takes the container's size.
    void SetSize(OV::UIA::Size size) override;
    void SetShown(bool shown) override;
    bool IsTransparent() const override;
    void SetHost(FormManager* host) override;
    bool GetDirtyArea(OV::GP::Region& region, uint32_t word) override;
    void ClearDirty() override;
    // A container holds no controls: one given to it is deleted at once.
    void AddControl(Control* control) override;
    bool SetKeyReceiver(Control* control, bool receive) override;
    void SetCursor(Control*, OV::UIA::CursorHandle) override {}
    void ResetCursor() override;
    void UpdateControls() override;
    bool PaintControls(OV::UIA::Image& image, const OV::GP::Region& region) override;
    bool Read(OV::GP::BinaryReader&) override { return false; }
    bool Write(OV::GP::BinaryWriter&) override { return false; }
    Control* FindTaggedControlAt(int32_t x, int32_t y, int32_t& tag) override;
    Control* FindControlByTag(int32_t tag) override;
    // The first page of the resource id becomes current (and is shown when
    // the container is); an unknown id changes nothing.
    virtual void SetPage(int32_t resourceId);

    FormManager& GetManager() { return manager_; }
    Form* GetCurrentPage() const { return page_; }
    int32_t GetPreviousPageId() const { return previousPageId_; }

private:
    class Manager final : public FormManager {
    public:
        explicit Manager(ContainerForm& container) : container_(container) {}
        void SetParentHost(FormManager* manager) override;
        uint32_t AddFormBelow(Form* form, bool shown) override;
        void RemoveForm(Form* form) override;
        void RemoveAllForms() override;
        void ShowForm(Form* form, bool shown) override;
        bool ResizeForm(Form*, int32_t, int32_t) override { return false; }
        void OnControlEnabledChanged(Control* control) override;
        void OnControlVisibilityChanged(Control* control) override;
        void RequestKeyboardFocus(Control* control, Form* form, bool focus) override;
        bool SetKeyReceiver(Control* control, bool receive) override;
        void OnLayoutChanged() override;
        bool SetCaptureForm(Form* form) override;
        bool ReleaseCaptureForm() override;
        void SetCursorForm(Form* form, OV::UIA::CursorHandle cursor) override;
        void ResetCursorForm() override;
        // Pages lie at the container's corner.
        void FormRectToManager(const Form*, OV::UIA::Rect&) const override {}
        void FormPointToManager(const Form*, OV::UIA::Point&) const override {}
        void ManagerPointToForm(const Form*, OV::UIA::Point&) const override {}
        bool FormRectToScreen(const Form* form, OV::UIA::Rect& rect) override;
        bool FormRectToWindow(const Form* form, OV::UIA::Rect& rect) override;
        bool FormPointToScreen(const Form* form, OV::UIA::Point& point) override;
        bool FormPointToWindow(const Form* form, OV::UIA::Point& point) override;
        ResourceContainer* GetResourceContainer() override;

    private:
        ContainerForm& container_;
    };

    Manager manager_{*this};
    Form* page_ = nullptr;
    int32_t previousPageId_ = -1;
};

} // namespace OV::VGX
