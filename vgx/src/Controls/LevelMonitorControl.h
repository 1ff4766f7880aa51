#pragma once
// A meter: one frame of a multi-frame picture chosen by a level, and on top
// of it one of the picture's last frames chosen by a peak value. The
// picture's frames are split into level frames and peak frames when the
// control is attached.
//
// Record after the control part, version 3: picture reference version (1),
// picture id, maximum, peak frame count. Version 2 is also read.

#include "uia/src/graphics/Image.h"
#include "vgx/src/Detail/ResourceRef.h"
#include "vgx/src/Framework/Control.h"

#include <cstdint>

namespace OV::VGX {

class LevelMonitorControl : public Control {
public:
    static const char* TypeName() { return "LevelMonitor"; }
    static Control* Create() { return new LevelMonitorControl; }

    bool IsTransparent() const override;
    void Attach(Form* form) override;
    void Detach() override;
    void Draw(OV::UIA::Image& image) override;
    bool Read(OV::GP::BinaryReader& reader) override;
    bool Write(OV::GP::BinaryWriter& writer) override;

    // Invalidates only when a shown frame changes.
    void SetLevel(uint32_t level);
    // The frame split follows at the next attachment.
    void SetPicture(int32_t pictureId);
    // The level the last level frame shows; 0 is held at 1, the frame
    // choice divides by it.
    void SetMaximum(uint32_t maximum) { maximum_ = maximum != 0 ? maximum : 1; }
    void SetPeakFrameCount(uint32_t count) { peakFrameCount_ = count; }

    uint32_t GetLevel() const { return level_; }
    uint32_t GetMaximum() const { return maximum_; }
    uint32_t GetLevelFrameCount() const { return levelFrameCount_; }
    uint32_t GetPeakFrameCount() const { return peakFrameCount_; }
    uint32_t GetLevelFrame() const { return levelFrame_; }
    uint32_t GetPeakFrame() const { return peakFrame_; }
    int32_t GetPictureId() const { return picture_.id; }
    OV::UIA::Image* GetPicture() const { return picture_.object; }

private:
    // True when either frame index changed.
    bool UpdateFrames();
    void FitToPicture();

    ResourceRef<OV::UIA::Image> picture_;
    uint32_t levelFrameCount_ = 0;
    uint32_t peakFrameCount_ = 0;
    uint32_t maximum_ = 255;
    uint32_t level_ = 0;
    // Nothing sets it yet: the first peak frame is the one drawn.
    uint32_t peak_ = 0;
    uint32_t levelFrame_ = 0;
    uint32_t peakFrame_ = 0;
};

void RegisterLevelMonitorControl();

} // namespace OV::VGX
