#pragma once
// A patch document parsed from text in memory. Every structure callback does
// nothing and every element's lists are released, so a receiver overrides
// only what it watches. The text is the caller's and outlives the parse.

#include "formats/xml/XmlPatchReceiver.h"

#include <algorithm>
#include <cstring>
#include <string_view>

class TextPatchReceiver : public XmlPatchReceiver {
public:
    void ReportParseError(const char*) override {}
    void PushContext(int32_t) override {}
    void PopContext() override {}
    void BeginBank(const char*, const char*) override {}
    void EndBank() override {}
    void BeginRackSlot(const char*, const char*, const char*, const char*) override {}
    void EndRackSlot() override {}
    void BeginInstrument(const char*, const char*, const char*) override {}
    void EndInstrument() override {}
    void BeginGroup(const char*, const char*, const char*) override {}
    void EndGroup() override {}
    void BeginZone(const char*, const char*, const char*) override {}
    void EndZone() override {}
    void BeginPreset(const char*) override {}
    void BeginOutput(int32_t) override {}
    void ApplyElement(int32_t, XmlAttributeList* list1, XmlAttributeList* list2, XmlAttributeList* list3,
                      XmlAttributeList* list4) override
    {
        delete list1;
        delete list2;
        delete list3;
        delete list4;
    }

protected:
    explicit TextPatchReceiver(std::string_view text = {}) : input_(text) { arena.Start(); }
    // For a receiver that builds its text itself, once it is built.
    void SetInput(std::string_view text)
    {
        input_ = text;
        position_ = 0;
    }

private:
    int ReadInput(char* buffer, int maxBytes) override
    {
        std::size_t n = std::min(std::size_t(std::max(maxBytes, 0)), input_.size() - position_);
        std::memcpy(buffer, input_.data() + position_, n);
        position_ += n;
        return int(n);
    }

    std::string_view input_;
    std::size_t position_ = 0;
};
