#pragma once
// Lets a walk that calls out of an object notice that the object was
// deleted meanwhile, as when a button's listener closes its dialog by
// deleting the form. The object holds a Watchable; the walk puts a
// DeletionWatch on the stack for it and asks the watch after each call out,
// before it reads anything of the object again. Watches of one object nest
// as the calls do; nothing is allocated.

namespace OV::VGX {

class DeletionWatch;

class Watchable {
public:
    Watchable() = default;
    Watchable(const Watchable&) = delete;
    Watchable& operator=(const Watchable&) = delete;
    // Every watch standing for the object learns of its end.
    ~Watchable();

private:
    friend class DeletionWatch;
    DeletionWatch* innermost_ = nullptr;
};

class DeletionWatch {
public:
    explicit DeletionWatch(Watchable& object) : object_(&object), outer_(object.innermost_)
    {
        object.innermost_ = this;
    }
    DeletionWatch(const DeletionWatch&) = delete;
    DeletionWatch& operator=(const DeletionWatch&) = delete;
    ~DeletionWatch()
    {
        if (object_ != nullptr)
            object_->innermost_ = outer_;
    }
    bool Deleted() const { return object_ == nullptr; }

private:
    friend class Watchable;
    Watchable* object_;
    DeletionWatch* outer_;
};

inline Watchable::~Watchable()
{
    for (DeletionWatch* watch = innermost_; watch != nullptr; watch = watch->outer_)
        watch->object_ = nullptr;
}

} // namespace OV::VGX
