#include "formats/loader/XmlPatchTape.h"

#include "formats/xml/XmlPatchReceiver.h"

namespace {

const char* Text(const void* item) { return static_cast<const char*>(item); }

// The list an entry holds, handed over: the entry holds it no more.
XmlAttributeList* Take(const void*& item)
{
    auto* list = static_cast<XmlAttributeList*>(const_cast<void*>(item));
    item = nullptr;
    return list;
}

} // namespace

void XmlPatchTape::Add(Call call, int32_t number, const void* a, const void* b, const void* c, const void* d)
{
    entries_.push_back({call, number, {a, b, c, d}});
    bytes_ += sizeof(Entry);
    if (call == Apply)
        for (const void* item : {a, b, c, d})
            if (const auto* list = static_cast<const XmlAttributeList*>(item))
                bytes_ += sizeof(XmlAttributeList) + list->pairs.capacity() * sizeof(XmlAttribute);
}

void XmlPatchTape::Replay(XmlPatchReceiver& receiver)
{
    for (Entry& e : entries_) {
        const void** x = e.items;
        switch (e.call) {
        case Push: receiver.PushContext(e.number); break;
        case Pop: receiver.PopContext(); break;
        case BeginBank: receiver.BeginBank(Text(x[0]), Text(x[1])); break;
        case EndBank: receiver.EndBank(); break;
        case BeginRackSlot: receiver.BeginRackSlot(Text(x[0]), Text(x[1]), Text(x[2]), Text(x[3])); break;
        case EndRackSlot: receiver.EndRackSlot(); break;
        case BeginInstrument: receiver.BeginInstrument(Text(x[0]), Text(x[1]), Text(x[2])); break;
        case EndInstrument: receiver.EndInstrument(); break;
        case BeginGroup: receiver.BeginGroup(Text(x[0]), Text(x[1]), Text(x[2])); break;
        case EndGroup: receiver.EndGroup(); break;
        case BeginZone: receiver.BeginZone(Text(x[0]), Text(x[1]), Text(x[2])); break;
        case EndZone: receiver.EndZone(); break;
        case BeginPreset: receiver.BeginPreset(Text(x[0])); break;
        case BeginOutput: receiver.BeginOutput(e.number); break;
        case Apply:
            receiver.ApplyElement(e.number, Take(x[0]), Take(x[1]), Take(x[2]), Take(x[3]));
            break;
        }
    }
    entries_.clear();
    bytes_ = 0;
}

void XmlPatchTape::Clear()
{
    for (Entry& e : entries_)
        if (e.call == Apply)
            for (const void*& item : e.items)
                delete Take(item);
    entries_.clear();
    bytes_ = 0;
}
