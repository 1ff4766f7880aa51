#pragma once
// An impulse response drawn in one lane from a column table that the host
// fills, one {minimum, maximum} pair per pixel column of the control's
// width, with one draggable vertical marker at a fraction of the width that
// splits the early part ("er") from the "tail". The host writes the table
// and the marker position and redraws; the control tells its listeners once
// when a drag of the marker ends by a button release (message 100001 with
// the event record of the release), never when the form takes the mouse
// away. Its record is the control part alone.

#include "VantrelUI/controls/WaveColumns.h"
#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Resources/Font.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>
#include <span>
#include <vector>

class SimpleWaveFormDisplay : public OV::VGX::Control {
public:
    static OV::VGX::Control* Create() { return new SimpleWaveFormDisplay; }

    // The most columns the table keeps; a wider control draws silence
    // beyond them.
    static constexpr int32_t MaxColumns = 65536;

    // Gives the form's cursor back when the control goes while it shows it.
    ~SimpleWaveFormDisplay() override;
    bool OnEvent(int32_t code, void* data) override;
    // A new table for the new width, every column silent.
    void SetRect(const OV::UIA::Rect& rect) override;
    // Takes the font when it has an id and holds none yet.
    void Attach(OV::VGX::Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;

    // The labels' font (0: none); taken at once when attached.
    void SetFontId(int32_t fontId);
    int32_t GetFontId() const { return font_.id; }
    OV::VGX::Font* GetFont() const { return font_.object; }
    // Valid until the next SetRect.
    std::span<WaveColumn> GetColumns() { return columns_; }
    bool IsDragging() const { return dragging_; }

    // A fraction 0..1 of the width; below 0 (and NaN) no marker.
    float markerPosition = -1.0f;

private:
    bool HasMarker() const { return markerPosition >= 0.0f; }
    // The marker's column, trunc(left + width × position), held to 32 bits.
    int64_t MarkerColumn() const;
    // Within 8 pixels of the marker line, on the control's rows.
    bool OnMarker(int32_t x, int32_t y) const;
    bool OnButton(const OV::UIA::MouseButtonEvent& mouse);
    void OnMove(const OV::UIA::MouseMoveEvent& move);
    void EndDrag();
    void DrawMarker(OV::UIA::Image& image);

    std::vector<WaveColumn> columns_;
    OV::VGX::ResourceRef<OV::VGX::Font> font_;
    bool dragging_ = false;
    // A drag ended by a release: the listeners hear of it once the message
    // is handled.
    bool changed_ = false;
};
