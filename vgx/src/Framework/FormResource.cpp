// The form resource: the form record read into a form (its controls made
// by name through the control registry) and written back in the newest
// layout.
#include "vgx/src/Framework/Form.h"

#include "gp/src/Common/FatalError.h"
#include "gp/src/Paths/Path.h"
#include "vgx/src/Framework/Control.h"
#include "vgx/src/Framework/ControlRegistry.h"
#include "vgx/src/Framework/Init_VGX.h"

#include <memory>

namespace OV::VGX {

namespace {

constexpr uint32_t FirstNewLayoutVersion = 4;
constexpr uint32_t ChildVersion = 1;
// Library versions that wrote forms before the resizable fields existed.
constexpr uint32_t OldTargetVersions[] = {0x3000000, 0x3000004};

bool Good(const OV::GP::BinaryReader& reader) { return OV::GP::StreamIsGood(reader.GetStream()); }

// The name and extension of a type name that old forms stored with the
// drive and folders of the control's file.
std::string FileNamePart(const char* typeName)
{
    ::Path path;
    path.Parse(typeName, WindowsSeparators);
    ::String name = path.GetFileNamePath().ToText(WindowsSeparators);
    return name.Text() != nullptr ? name.Text() : "";
}

class ChainLink;

// The innermost of the forms being loaded on this thread. A plain pointer:
// a thread-local object with a destructor would pin the module in memory
// for as long as the host's thread lives, so that it could never unload.
thread_local const ChainLink* innermostLoad = nullptr;

// Holds an id on the thread's chain of loading forms while its form loads;
// the links live on the stack of the nested loads.
class ChainLink {
public:
    explicit ChainLink(int32_t resourceId) : resourceId_(resourceId), outer_(innermostLoad) { innermostLoad = this; }
    ChainLink(const ChainLink&) = delete;
    ChainLink& operator=(const ChainLink&) = delete;
    ~ChainLink() { innermostLoad = outer_; }

    int32_t GetResourceId() const { return resourceId_; }
    const ChainLink* GetOuter() const { return outer_; }

private:
    int32_t resourceId_;
    const ChainLink* outer_;
};

} // namespace

bool Form::IsBeingLoaded(int32_t resourceId)
{
    for (const ChainLink* link = innermostLoad; link != nullptr; link = link->GetOuter())
        if (link->GetResourceId() == resourceId)
            return true;
    return false;
}

bool Form::LoadFromResource(int32_t resourceId)
{
    resourceId_ = -1;
    RemoveAllControls();
    Unrealize();
    std::unique_ptr<OV::GP::ResourceBinaryReader> reader;
    if (resourceContainer_ != nullptr)
        reader = resourceContainer_->OpenResourceStream(resourceId, ResourceContainer::FormType());
    if (!reader)
        return false;
    ChainLink link(resourceId);
    // A form cut short keeps the controls read until then.
    Read(*reader);
    reader.reset();
    resourceId_ = resourceId;
    Realize();
    return true;
}

bool Form::ReadBackground(OV::GP::BinaryReader& reader, uint32_t version)
{
    if (version == 1) {
        int32_t pictureId = reader.ReadInt32();
        if (!Good(reader))
            return false;
        SetBackgroundMode(PanelPicture);
        SetBackgroundPicture(pictureId);
        return true;
    }
    // The panel's reader changes the picture id under a held picture: let
    // go of it first.
    background_.ReleasePicture(GetPictureLibrary());
    bool read = background_.Read(reader);
    if (realized_)
        background_.AcquirePicture(GetPictureLibrary(), GetResourceFlag());
    SetDirtyFlag();
    return read;
}

bool Form::Read(OV::GP::BinaryReader& reader)
{
    uint32_t version = reader.ReadUInt32();
    if (!Good(reader))
        return false;
    if (version > FormVersion)
        OV::GP::FatalError("Form_VGX", 1877, "Invalid Form resource version!");
    // No form was ever stored as version 0.
    if (version == 0 || !ReadBackground(reader, version))
        return false;
    if (version >= 3) {
        uint32_t width = reader.ReadUInt32();
        uint32_t height = reader.ReadUInt32();
        if (!Good(reader))
            return false;
        // Held as stored; a side below 1 paints nothing.
        size_ = {int32_t(width), int32_t(height)};
        SetDirtyFlag();
    }
    if (version >= 5) {
        uint8_t resizable = reader.ReadUInt8();
        if (!Good(reader))
            return false;
        resizable_ = resizable != 0;
        if (resizable_) {
            uint32_t width = reader.ReadUInt32();
            uint32_t height = reader.ReadUInt32();
            if (!Good(reader))
                return false;
            minimumSize_ = {int32_t(width), int32_t(height)};
            defaultSize_ = size_;
        }
    }
    // Each child is read before the next is asked for: a count larger than
    // the record ends at the first child that is not there.
    uint32_t count = reader.ReadUInt32();
    if (!Good(reader))
        return false;
    RemoveAllControls();
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadChild(reader, version < FirstNewLayoutVersion))
            return false;
    return Good(reader);
}

Control* Form::CreateChild(const std::string& typeName, const std::string& className)
{
    Control* control = nullptr;
    if (!className.empty())
        control = CreateControlByTypeName(className.c_str());
    if (control == nullptr)
        return CreateControlByTypeName(typeName.c_str());
    // Made by its class: the record keeps the type name it was stored
    // with, so that a program without the class still falls back to it.
    control->typeName = typeName;
    return control;
}

bool Form::ReadChild(OV::GP::BinaryReader& reader, bool oldLayout)
{
    std::unique_ptr<Control> control;
    int32_t id = 0;
    OV::UIA::Rect rect;
    if (oldLayout) {
        id = reader.ReadInt32();
        rect.left = reader.ReadInt32();
        rect.top = reader.ReadInt32();
        rect.right = reader.ReadInt32();
        rect.bottom = reader.ReadInt32();
        int64_t start = reader.GetStream() != nullptr ? reader.GetStream()->Tell() : -1;
        uint32_t recordVersion = reader.ReadUInt32();
        std::unique_ptr<char[]> name = reader.ReadShortString();
        if (!Good(reader) || start < 0)
            return false;
        std::string typeName = recordVersion < 4 ? FileNamePart(name.get()) : std::string(name.get());
        control.reset(CreateControlByTypeName(typeName.c_str()));
        // The control reads its record from the start.
        reader.GetStream()->Seek(start, OV::GP::SeekFromStart);
    } else {
        reader.ReadUInt32();
        id = reader.ReadInt32();
        std::string typeName = reader.ReadString();
        std::string className = reader.ReadString();
        if (!Good(reader))
            return false;
        control.reset(CreateChild(typeName, className));
        if (control != nullptr && !className.empty())
            control->className = className;
    }
    // An unknown type cannot be stepped over: the rest of the form is lost.
    if (control == nullptr || !control->Read(reader))
        return false;
    control->SetId(id);
    if (oldLayout)
        control->SetRect(rect);
    AddControl(control.release());
    return Good(reader);
}

bool Form::Write(OV::GP::BinaryWriter& writer)
{
    uint32_t target = GetResourceTargetVersion();
    uint32_t version = FormVersion;
    for (uint32_t old : OldTargetVersions)
        if (target == old)
            version = 4;
    writer.WriteUInt32(version);
    background_.Write(writer);
    writer.WriteUInt32(uint32_t(size_.width));
    writer.WriteUInt32(uint32_t(size_.height));
    if (version >= 5) {
        writer.WriteUInt8(resizable_ ? 1 : 0);
        if (resizable_) {
            writer.WriteUInt32(uint32_t(minimumSize_.width));
            writer.WriteUInt32(uint32_t(minimumSize_.height));
        }
    }
    // A control made in code without a type name could not be made again
    // from its record, and reading stops at a child it cannot make, losing
    // every child after it: such a control is left out, as one of a
    // negative id is.
    auto stored = [](const Control* control) { return control->GetId() >= 0 && !control->typeName.empty(); };
    uint32_t count = 0;
    for (const Control* control : controls_)
        count += stored(control) ? 1 : 0;
    writer.WriteUInt32(count);
    for (Control* control : controls_) {
        if (!stored(control))
            continue;
        writer.WriteUInt32(ChildVersion);
        writer.WriteUInt32(uint32_t(control->GetId()));
        writer.WriteString(control->typeName);
        writer.WriteString(control->className);
        if (!control->Write(writer))
            return false;
    }
    return OV::GP::StreamIsGood(writer.GetStream());
}

} // namespace OV::VGX
