// The patch parse alone: a receiver that takes every element of a text,
// counts its pairs and applies nothing, for the benchmarks that set our
// parser beside libxml2's SAX parser over the same text.
#pragma once

#include "tests/support/TextPatchReceiver.h"

#include <cstdint>
#include <string>

class ParseOnly final : public TextPatchReceiver {
public:
    explicit ParseOnly(const std::string& text) : TextPatchReceiver(text) {}
    void ReportParseError(const char*) override { failed = true; }
    void ApplyElement(int32_t, XmlAttributeList* list1, XmlAttributeList* list2, XmlAttributeList* list3,
                      XmlAttributeList* list4) override
    {
        elements += int64_t(list1->pairs.size());
        TextPatchReceiver::ApplyElement(0, list1, list2, list3, list4);
    }
    bool failed = false;
    int64_t elements = 0;
};
