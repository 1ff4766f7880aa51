#pragma once
// What a picture needs besides its pixels: whether its alpha counts, how
// its equal frames are laid out and how many there are, and the border
// strips that stay unrepeated when it is drawn into a larger rectangle.

#include "gp/src/Streams/BinaryReader.h"
#include "gp/src/Streams/BinaryWriter.h"

#include <cstdint>

namespace OV::UIA {

constexpr int32_t FramesStacked = 1;
constexpr int32_t FramesSideBySide = 2;
constexpr int32_t BorderTopBottom = 1 << 0;
constexpr int32_t BorderLeftRight = 1 << 1;
// Version word, flag byte and seven 32-bit fields.
constexpr int32_t PictureAttributesRecordSize = 33;

class PictureAttributes {
public:
    virtual void SetHasAlpha(bool hasAlpha) { hasAlpha_ = hasAlpha; }
    // Side by side when true, stacked when false.
    virtual void SetHorizontalFrames(bool horizontal) { frameLayout_ = horizontal ? FramesSideBySide : FramesStacked; }
    virtual void SetFrameLayout(int32_t layout) { frameLayout_ = layout; }
    virtual void SetFrameCount(int32_t count) { frameCount_ = count; }
    virtual void SetTopBottomBorders(bool on) { SetBorderBit(BorderTopBottom, on); }
    virtual void SetLeftRightBorders(bool on) { SetBorderBit(BorderLeftRight, on); }
    virtual void SetTopBorder(int32_t pixels) { topBorder_ = pixels; }
    virtual void SetBottomBorder(int32_t pixels) { bottomBorder_ = pixels; }
    virtual void SetLeftBorder(int32_t pixels) { leftBorder_ = pixels; }
    virtual void SetRightBorder(int32_t pixels) { rightBorder_ = pixels; }
    // The 33-byte record in the reader's byte order, through the setters so
    // that a subclass passes every value on. The version is not checked.
    // Answers whether the stream is still good afterwards.
    virtual bool Read(OV::GP::BinaryReader& reader);
    virtual bool Write(OV::GP::BinaryWriter& writer);

    bool HasAlpha() const { return hasAlpha_; }
    int32_t GetFrameLayout() const { return frameLayout_; }
    int32_t GetFrameCount() const { return frameCount_; }
    int32_t GetBorderFlags() const { return borderFlags_; }
    int32_t GetTopBorder() const { return topBorder_; }
    int32_t GetBottomBorder() const { return bottomBorder_; }
    int32_t GetLeftBorder() const { return leftBorder_; }
    int32_t GetRightBorder() const { return rightBorder_; }
    // Every value of another set, through the setters.
    void ApplyAttributes(const PictureAttributes& from);

protected:
    PictureAttributes() = default;
    PictureAttributes(const PictureAttributes&) = default;
    PictureAttributes& operator=(const PictureAttributes&) = default;
    virtual ~PictureAttributes() = default;

private:
    void SetBorderBit(int32_t bit, bool on)
    {
        borderFlags_ = on ? borderFlags_ | bit : borderFlags_ & ~bit;
    }

    bool hasAlpha_ = false;
    int32_t frameLayout_ = FramesStacked;
    int32_t frameCount_ = 0;
    int32_t borderFlags_ = 0;
    int32_t topBorder_ = 0;
    int32_t bottomBorder_ = 0;
    int32_t leftBorder_ = 0;
    int32_t rightBorder_ = 0;
};

} // namespace OV::UIA
