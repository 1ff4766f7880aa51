#pragma once
// What the form and form-manager tests share: a control that logs what it
// hears and may act while it runs, a control that draws a text panel read
// from its record (as a label does), a host that logs the form's requests,
// and forms compiled by the resource tools from sources given in the test.

#include "tests/support/Commands.h"
#include "vgx/src/Detail/TextPanelItem.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Framework/Form.h"
#include "vgx/src/Framework/FormManager.h"

#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace FormTesting {

// "name:code" for each event heard, with the point for mouse events.
using Log = std::vector<std::string>;

class Probe : public OV::VGX::Control {
public:
    Probe(Log& log, const char* name, OV::UIA::Rect rect = {}, int32_t id = 0) : log_(log), name_(name)
    {
        SetRect(rect);
        SetId(id);
    }
    bool OnEvent(int32_t code, void* data) override
    {
        std::string entry = name_ + ":" + std::to_string(code);
        if (code >= OV::UIA::FirstMouseEvent && code <= OV::UIA::LastMouseEvent) {
            int32_t xy[2];
            std::memcpy(xy, data, sizeof xy);
            entry += "@" + std::to_string(xy[0]) + "," + std::to_string(xy[1]);
        }
        log_.push_back(entry);
        bool answered = answer;
        if (action) {
            // The action may delete this control: nothing of it is used
            // afterwards then.
            bool destroyed = false;
            bool* outer = destroyed_;
            destroyed_ = &destroyed;
            std::function<void(int32_t)> act = action;
            act(code);
            if (destroyed) {
                if (outer != nullptr)
                    *outer = true;
                return answered;
            }
            destroyed_ = outer;
        }
        return answered || Control::OnEvent(code, data);
    }
    ~Probe() override
    {
        if (destroyed_ != nullptr)
            *destroyed_ = true;
    }
    // Runs while the control handles an event.
    std::function<void(int32_t code)> action;
    bool answer = false;

private:
    Log& log_;
    std::string name_;
    bool* destroyed_ = nullptr;
};

// A control of one text panel: its record is the control part and the
// panel's record.
class Plate : public OV::VGX::Control {
public:
    void Attach(OV::VGX::Form* form) override
    {
        Control::Attach(form);
        AcquireTextPanelResources(look);
    }
    void Detach() override
    {
        ReleaseTextPanelResources(look);
        Control::Detach();
    }
    bool Read(OV::GP::BinaryReader& reader) override { return Control::Read(reader) && look.Read(reader); }
    bool Write(OV::GP::BinaryWriter& writer) override { return Control::Write(writer) && look.Write(writer); }
    void Draw(OV::UIA::Image& image) override
    {
        look.Draw(image, GetRect(), 0, image.IsClipping() ? image.GetClipRect() : GetRect(), nullptr, false);
    }
    OV::VGX::TextPanelItem look;
};

inline const char* const PlateSchema = "type Plate\n    look textpanel\n";

// Logs what the forms ask of their host; answers key-receiver requests
// with the request.
class Host : public OV::VGX::FormManager {
public:
    explicit Host(Log* log = nullptr) : log_(log) {}
    ~Host() override { RemoveAllForms(); }
    void OnControlEnabledChanged(OV::VGX::Control*) override { Note("enabled"); }
    void OnControlVisibilityChanged(OV::VGX::Control*) override { Note("visibility"); }
    void RequestKeyboardFocus(OV::VGX::Control* control, OV::VGX::Form*, bool focus) override
    {
        Note(focus ? "focus" : "unfocus");
        focusControl = focus ? control : nullptr;
    }
    bool SetKeyReceiver(OV::VGX::Control*, bool receive) override { return receive; }
    bool FormRectToScreen(const OV::VGX::Form*, OV::UIA::Rect&) override { return false; }
    bool FormRectToWindow(const OV::VGX::Form*, OV::UIA::Rect&) override { return false; }
    bool FormPointToScreen(const OV::VGX::Form*, OV::UIA::Point&) override { return false; }
    bool FormPointToWindow(const OV::VGX::Form*, OV::UIA::Point&) override { return false; }
    OV::VGX::ResourceContainer* GetResourceContainer() override { return container; }

    OV::VGX::ResourceContainer* container = nullptr;
    OV::VGX::Control* focusControl = nullptr;

private:
    void Note(const char* what)
    {
        if (log_ != nullptr)
            log_->push_back(std::string("host:") + what);
    }
    Log* log_;
};

// Logs the events a form hears, before the form routes them.
class LoggedForm : public OV::VGX::Form {
public:
    LoggedForm(Log& log, const char* name) : log_(log), name_(name) {}
    bool OnEvent(int32_t code, void* data) override
    {
        std::string entry = name_ + ":" + std::to_string(code);
        if (code >= OV::UIA::FirstMouseEvent && code <= OV::UIA::LastMouseEvent) {
            int32_t xy[2];
            std::memcpy(xy, data, sizeof xy);
            entry += "@" + std::to_string(xy[0]) + "," + std::to_string(xy[1]);
        }
        log_.push_back(entry);
        if (action)
            action(code);
        return Form::OnEvent(code, data);
    }
    std::function<void(int32_t code)> action;

private:
    Log& log_;
    std::string name_;
};

inline std::string Unhex(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out += char(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// The FRM records the tools' compiler makes of the sources (file name →
// text), by form id; the picture and font ids are those the maps list.
inline std::map<int, std::string> CompileForms(const std::map<std::string, std::string>& sources,
                                               const std::string& pictures, const std::string& fonts)
{
    std::string folder = std::string(VANTREL_TEST_BINARY_DIR) + "/compiled_forms." + std::to_string(getpid());
    RunCommand("rm -rf '" + folder + "' && mkdir -p '" + folder + "'");
    for (const auto& [name, text] : sources)
        WriteBytes(folder + "/" + name, text);
    std::string listing = RunPython("import sys\nsys.dont_write_bytecode = True\nsys.path.insert(0, '" VANTREL_SOURCE_DIR
                                    "/tools/resources')\nimport forms\n"
                                    "built = forms.compile_folder('" +
                                    folder + "', {'pictures': {" + pictures + "}, 'fonts': {" + fonts +
                                    "}})\n"
                                    "for ident, data in sorted(built.items()):\n"
                                    "    print(ident, data.hex())\n");
    RunCommand("rm -rf '" + folder + "'");
    std::map<int, std::string> forms;
    size_t start = 0;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        std::string line = listing.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t space = line.find(' ');
        if (space != std::string::npos)
            forms[std::stoi(line.substr(0, space))] = Unhex(line.substr(space + 1));
        start = end == std::string::npos ? listing.size() : end + 1;
    }
    return forms;
}

} // namespace FormTesting
