#pragma once
// A control that shows a whole form inside its rectangle. It holds the
// form in a form manager of its own, creates it when first attached (by a
// registered form class name, or a plain form) and loads it from its FRM
// id, passes it events, painting, dirty areas and timer ticks in its own
// coordinates, and answers the form's requests of its host by passing them
// on to its owner form shifted by the control's corner. The manager's
// coordinates are those of the owner form.
//
// Record after the control part, version 1: the form class name (a string
// with a 32-bit length) and the form id.

#include "vgx/src/Framework/Control.h"
#include "vgx/src/Framework/FormManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace OV::VGX {

class SubFormControl : public Control {
public:
    static const char* TypeName() { return "SubForm"; }
    static Control* Create() { return new SubFormControl; }

    SubFormControl();
    // The form goes first, then the manager.
    ~SubFormControl() override;

    bool OnEvent(int32_t code, void* data) override;
    // The embedded form takes the new size; the control then takes the
    // size the form ended with.
    void SetRect(const OV::UIA::Rect& rect) override;
    bool IsTransparent() const override;
    bool GetOpaqueArea(OV::GP::Region& region) const override;
    bool GetDirtyArea(OV::GP::Region& region, uint32_t mask) const override;
    void ClearDirty() override;
    // Creates and loads the form the first time, realizes it, and starts
    // the timer that ticks it.
    void Attach(Form* form) override;
    // The form is unrealized and kept.
    void Detach() override;
    void Update() override { SetManagerHost(); }
    bool Paint(OV::UIA::Image& image, const OV::GP::Region& region) override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;
    FormManager* GetSubFormManager() override { return &manager_; }
    // A control of the embedded form asks for a cursor.
    virtual void RequestCursor(OV::UIA::CursorHandle cursor) { SetCursor(cursor); }
    // The form of the class name, or a plain form; subclasses make their
    // own.
    virtual Form* CreateForm();

    // An attached control replaces its form at once; otherwise the id is
    // kept for the next attachment.
    void SetFormId(int32_t id);
    void SetFormClassName(const std::string& name) { formClassName_ = name; }
    // The manager's parent host is the owner form's host.
    void SetManagerHost();

    int32_t GetFormId() const { return formId_; }
    const std::string& GetFormClassName() const { return formClassName_; }
    Form* GetForm() const { return form_; }
    FormManager& GetManager() { return manager_; }
    bool IsTicking() const { return ticking_; }

private:
    // The host of the embedded form.
    class Manager final : public FormManager {
    public:
        explicit Manager(SubFormControl& control) : control_(control) {}
        ~Manager() override { RemoveAllForms(); }
        bool OnEvent(int32_t code, void* data) override { return control_.OnEvent(code, data); }
        void OnControlEnabledChanged(Control* control) override;
        void OnControlVisibilityChanged(Control* control) override;
        void RequestKeyboardFocus(Control* control, Form* form, bool focus) override;
        bool SetKeyReceiver(Control* control, bool receive) override;
        void OnLayoutChanged() override;
        bool SetCaptureForm(Form* form) override;
        bool ReleaseCaptureForm() override;
        void SetCursorForm(Form* form, OV::UIA::CursorHandle cursor) override;
        void ResetCursorForm() override;
        void FormRectToManager(const Form* form, OV::UIA::Rect& rect) const override;
        void FormPointToManager(const Form* form, OV::UIA::Point& point) const override;
        void ManagerPointToForm(const Form* form, OV::UIA::Point& point) const override;
        bool FormRectToScreen(const Form* form, OV::UIA::Rect& rect) override;
        bool FormRectToWindow(const Form* form, OV::UIA::Rect& rect) override;
        bool FormPointToScreen(const Form* form, OV::UIA::Point& point) override;
        bool FormPointToWindow(const Form* form, OV::UIA::Point& point) override;
        Control* FindTaggedControlAt(int32_t x, int32_t y, int32_t& tag) override;
        Control* FindControlByTag(int32_t tag) override;

    private:
        SubFormControl& control_;
    };

    // Sends an event whose record holds a point at pointOffset to the form,
    // the point made relative to the control and put back afterwards.
    bool SendShifted(int32_t code, void* data, size_t pointOffset);
    bool PassToForm(int32_t code, void* data);

    // Counts the events passing through to the form; the retired forms,
    // replaced from inside such an event, are deleted once none is left.
    class Passing;

    Manager manager_{*this};
    int32_t formId_ = 0;
    Form* form_ = nullptr;
    int32_t passing_ = 0;
    std::vector<std::unique_ptr<Form>> retired_;
    std::string formClassName_;
    bool ticking_ = false;
};

void RegisterSubFormControl();

} // namespace OV::VGX
