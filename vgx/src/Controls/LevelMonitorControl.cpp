/*
 * A meter that maps a level and a peak value to frames of one picture and draws the peak frame
 * over the level frame. Attach acquires the picture and splits its frames, level frames first and
 * peak frames last. UpdateFrames then derives both indices from the values, the counts and the
 * maximum, so it has to run after any of these change. Reading stores the picture id, maximum and
 * peak count, but the split waits for the next Attach.
 */
#include "vgx/src/Controls/LevelMonitorControl.h"

#include "gp/src/Common/FatalError.h"
#include "vgx/src/Detail/RecordFields.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Form.h"

#include <algorithm>

namespace OV::VGX {

namespace {

constexpr uint32_t RecordVersion = 3;
constexpr uint32_t OldRecordVersion = 2;
constexpr uint32_t ReferenceVersion = 1;

// The frame of `count` frames that shows value out of maximum; the product
// is taken in 64 bits so that a large value cannot wrap to a low frame.
uint32_t FrameFor(uint32_t value, uint32_t count, uint32_t maximum)
{
    // The maximum must not be 0. With 10 frames and a maximum of 255, value 128 gives 1280 / 255 =
    // frame 5, while 255 gives 10, which is held at the last frame, 9.
    uint64_t frame = uint64_t(value) * count / maximum;
    // For a count of 0 the subtraction wraps to the largest 32-bit number, but the product is 0
    // then, so the result is still 0.
    return uint32_t(std::min<uint64_t>(frame, uint32_t(count - 1)));
}

} // namespace

bool LevelMonitorControl::UpdateFrames()
{
    uint32_t maximum = std::max<uint32_t>(maximum_, 1);
    uint32_t level = FrameFor(level_, levelFrameCount_, maximum);
    uint32_t peak = FrameFor(peak_, peakFrameCount_, maximum);
    // Compared before the new indices are stored, so that SetLevel can skip the redraw when a
    // level change lands on the same frame.
    bool changed = level != levelFrame_ || peak != peakFrame_;
    levelFrame_ = level;
    peakFrame_ = peak;
    return changed;
}

void LevelMonitorControl::SetLevel(uint32_t level)
{
    if (level == level_)
        return;
    level_ = level;
    if (UpdateFrames())
        Invalidate(0);
}

void LevelMonitorControl::SetPicture(int32_t pictureId)
{
    Form* form = GetOwner();
    // Without a form there is no library to load from, so Switch gets null and a flag of 1.
    PictureLibrary* library = form != nullptr ? form->GetPictureLibrary() : nullptr;
    int32_t flag = form != nullptr ? form->GetResourceFlag() : 1;
    if (picture_.Switch(pictureId, library, flag) && picture_.object != nullptr)
        Invalidate(0);
}

void LevelMonitorControl::Attach(Form* form)
{
    Control::Attach(form);
    // Read may have set only the id, before there was a form; the picture itself is fetched here.
    if (form != nullptr && picture_.id != 0)
        if (PictureLibrary* library = form->GetPictureLibrary())
            picture_.Acquire(*library, form->GetResourceFlag());
    if (picture_.object != nullptr) {
        uint32_t frames = uint32_t(std::max(picture_.object->GetFrameCount(), 1));
        // Computed before the peak count is clamped on the next line. A picture of 12 frames with
        // 4 peak frames leaves 8 level frames; a peak count of 20 leaves none and is cut to 12.
        levelFrameCount_ = peakFrameCount_ < frames ? frames - peakFrameCount_ : 0;
        peakFrameCount_ = std::min(peakFrameCount_, frames);
    } else {
        levelFrameCount_ = peakFrameCount_ = 0;
    }
    // The old indices belong to the former split and could lie outside the new one.
    UpdateFrames();
    FitToPicture();
}

void LevelMonitorControl::Detach()
{
    // The picture goes back to the owner's library, so this comes before the base class detaches.
    if (Form* form = GetOwner())
        picture_.Release(form->GetPictureLibrary());
    Control::Detach();
}

void LevelMonitorControl::FitToPicture()
{
    if (picture_.object == nullptr)
        return;
    const OV::UIA::Rect& rect = GetRect();
    // The sums are taken in 64 bits and clamped, so a rectangle near the coordinate limit cannot
    // overflow.
    OV::UIA::Rect fitted{rect.left, rect.top, ClampToInt32(int64_t(rect.left) + picture_.object->GetFrameWidth()),
                         ClampToInt32(int64_t(rect.top) + picture_.object->GetFrameHeight())};
    if (fitted != rect)
        SetRect(fitted);
}

bool LevelMonitorControl::IsTransparent() const
{
    // Without a picture Draw paints nothing, so whatever lies behind must show through.
    return picture_.object == nullptr || picture_.object->HasAlpha();
}

void LevelMonitorControl::Draw(OV::UIA::Image& image)
{
    const OV::UIA::Image* picture = picture_.object;
    if (picture == nullptr)
        return;
    const OV::UIA::Rect& rect = GetRect();
    if (levelFrameCount_ != 0)
        image.DrawFrame(rect.left, rect.top, *picture, int32_t(levelFrame_));
    // Peak frames follow the level frames in the picture: with 8 level frames, peak frame 0 is
    // picture frame 8. Drawn second, it lies on top.
    if (peakFrameCount_ != 0)
        image.DrawFrame(rect.left, rect.top, *picture, int32_t(levelFrameCount_ + peakFrame_));
}

bool LevelMonitorControl::Read(OV::GP::BinaryReader& reader)
{
    if (!Control::Read(reader))
        return false;
    uint32_t version = 0;
    if (!ReadRecordVersion(reader, version, RecordVersion, "LevelMonitorControl_VGX", 250,
                           "Invalid LevelMonitor control resource version!"))
        return false;
    // The maximum is read into a local, so a failed read leaves the member as it was; the picture
    // id and peak count may already have been replaced.
    uint32_t ignored = 0, maximum = maximum_;
    bool read = false;
    if (version == RecordVersion) {
        read = ReadWordInto(reader, ignored) && ReadWordInto(reader, picture_.id) && ReadWordInto(reader, maximum) &&
               ReadWordInto(reader, peakFrameCount_);
    } else if (version == OldRecordVersion) {
        // The older record has eight words after its version. The second is the picture id, the
        // sixth the peak count and the seventh the maximum, the reverse order of version 3; the
        // others are skipped.
        int32_t pictureId = 0;
        read = ReadWordInto(reader, ignored) && ReadWordInto(reader, pictureId);
        if (read)
            SetPicture(pictureId);
        read = read && ReadWordInto(reader, ignored) && ReadWordInto(reader, ignored) &&
               ReadWordInto(reader, ignored) && ReadWordInto(reader, peakFrameCount_) &&
               ReadWordInto(reader, maximum) && ReadWordInto(reader, ignored);
    }
    // A version that neither branch handles also ends here, since read is still false.
    if (!read)
        return false;
    // A maximum of 0 would leave the frame choice without a divisor.
    SetMaximum(maximum);
    // The new maximum shifts the frames even though the level is unchanged.
    UpdateFrames();
    return OV::GP::StreamIsGood(reader.GetStream());
}

bool LevelMonitorControl::Write(OV::GP::BinaryWriter& writer)
{
    if (!Control::Write(writer))
        return false;
    // Written as version 3 even when the control was read from version 2; the order of the words
    // must match the version 3 branch of Read.
    writer.WriteUInt32(RecordVersion);
    writer.WriteUInt32(ReferenceVersion);
    writer.WriteUInt32(uint32_t(picture_.id));
    writer.WriteUInt32(maximum_);
    writer.WriteUInt32(peakFrameCount_);
    return OV::GP::StreamIsGood(writer.GetStream());
}

void RegisterLevelMonitorControl()
{
    RegisterControlTypeFromGetter(&LevelMonitorControl::TypeName, &LevelMonitorControl::Create);
    // A second name for the same creator.
    RegisterControlType("levelMonitor.dll", &LevelMonitorControl::Create);
}

} // namespace OV::VGX
