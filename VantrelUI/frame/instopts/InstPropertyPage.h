#pragma once
// What the four pages of the instrument options dialog share: the engine
// and the instrument address the page area hands them, the instrument they
// name (looked up on every use), and Refresh, which reloads every control
// of the page from the instrument each time the page is shown. The page's
// writes go only into the instrument it showed: a load on another thread
// may replace it while the dialog is up. The small steps on switches,
// numeric fields and menus are those of the option pages.

#include "VantrelUI/forms/OwnerCheck.h"
#include "VantrelUI/frame/options/OptionPage.h"
#include "engine/parametertable/ParameterValue.h"

#include <cstdint>
#include <mutex>

class Engine;
class Instrument;

class InstPropertyPage : public OptionPage {
public:
    virtual void Refresh() {}
    virtual void SetTarget(Engine* engine, int32_t address)
    {
        engine_ = engine;
        address_ = address;
    }
    // Refresh, and the instrument it read becomes the one the page's writes
    // go into. With the load lock held.
    void ShowInstrument();
    // A tick shows the instrument again after a refused write.
    bool OnEvent(int32_t code, void* data) override;

protected:
    // Null without engine or without an instrument at the address.
    Instrument* GetInstrument() const;
    Engine* GetEngine() const { return engine_; }
    int32_t GetAddress() const { return address_; }
    // The load lock for a write, held only while the instrument at the
    // address is the one the page last showed; else no lock, the write is
    // not made and the page shows what is there on its next tick.
    std::unique_lock<std::recursive_mutex> LockLoadsForWrite();
    ShownInstrument& GetShown() { return shown_; }
    // Engine parameters 207..210 as the instrument stores them.
    ParameterValue ReadProperty(int32_t id) const;
    void WriteProperty(int32_t id, int32_t value);

private:
    Engine* engine_ = nullptr;
    int32_t address_ = -1;
    ShownInstrument shown_;
};

// The instrument page: voice stealing, the default key switch, MIDI
// transpose, key and velocity ranges, and the skin bitmap.
class InstPropertyPageInst final : public InstPropertyPage {
public:
    static OV::VGX::Form* Create() { return new InstPropertyPageInst; }

    static constexpr int32_t StealingMenu = 24, FadeTime = 60, KeySwitch = 61, Transpose = 62, LowKey = 63,
                             HighKey = 64, LowVelocity = 65, HighVelocity = 66, SkinName = 3, ClearSkin = 43,
                             ChooseSkin = 44, SkinLabel = 33;

    void Refresh() override;

private:
    void RealizePage() override;
    void OnUserChange(int32_t id, int32_t message, void* data) override;
    void ShowSkinName();
    void ChooseSkinBitmap();
};

// The "DFD & Load" page: the instrument's preload size for streamed
// samples, or the global one when the options override it.
class InstPropertyPageDFD final : public InstPropertyPage {
public:
    static OV::VGX::Form* Create() { return new InstPropertyPageDFD; }

    static constexpr int32_t PreloadSelector = 30, SizeLabel = 14, GlobalNote = 29;

    void Refresh() override;
    // Every notification of the selector counts: a release reloads.
    bool OnControlMessage(int32_t id, int32_t message, void* data) override;

private:
    void RealizePage() override;
    void OnUserChange(int32_t id, int32_t message, void* data) override;
    void ShowSize();
    // With the write's load lock held.
    void ReloadSamples();
};

// The controller page: the sustain pedal, the volume range and the
// standard controllers, as engine parameters 207..210.
class InstPropertyPageController final : public InstPropertyPage {
public:
    static OV::VGX::Form* Create() { return new InstPropertyPageController; }

    static constexpr int32_t SustainMenu = 24, AllNotesOff = 25, VolumeAndPan = 21, VolumeRangeMenu = 27;

    void Refresh() override;

private:
    void RealizePage() override;
    void OnUserChange(int32_t id, int32_t message, void* data) override;
};

// The "Infos" page: the category icon strip, three categories, the info
// text, the author and the web link.
class InstPropertyPageInfo final : public InstPropertyPage {
public:
    static OV::VGX::Form* Create() { return new InstPropertyPageInfo; }

    static constexpr int32_t IconList = 1, InfoText = 2, Author = 3, Category1 = 4, Category2 = 5,
                             Category3 = 6, WebLink = 7;

    void Refresh() override;
    // Also to the icon list and its form.
    void SetTarget(Engine* engine, int32_t address) override;

private:
    void RealizePage() override;
    void OnUserChange(int32_t id, int32_t message, void* data) override;
};
