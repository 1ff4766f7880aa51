// A converter library for vdefault's checks: it hands every request on to
// the real converter library and notes in the file that
// VANTREL_CONVERSION_NOTES names one line a request: its file type and the
// number of extracted samples (items of file type 247) the real library
// reported for it.
#include "converter/interface/SamplerObject.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int32_t SampleItemType = 247;

using Entry = int (*)(void*, SamplerObject*, ConversionOptions*, StringListCallback, ProgressCallback,
                      ObjectListCallback, void*);

struct Relay {
    ObjectListCallback callback;
    void* context;
    long long samples;
};

int CountSamples(const SamplerObject* items, int32_t count, void* context)
{
    Relay& relay = *static_cast<Relay*>(context);
    for (int32_t i = 0; i < count; ++i)
        relay.samples += items[i].FileType == SampleItemType ? 1 : 0;
    return relay.callback != nullptr ? relay.callback(items, count, relay.context) : 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int GetSamplerObject(void* owner, SamplerObject* request,
                                                                      ConversionOptions* options,
                                                                      StringListCallback strings,
                                                                      ProgressCallback progress,
                                                                      ObjectListCallback objects, void* context)
{
    static void* const library = ::dlopen(VANTREL_CONVERTER_PATH, RTLD_NOW | RTLD_LOCAL);
    const auto entry = library != nullptr ? reinterpret_cast<Entry>(::dlsym(library, "GetSamplerObject")) : nullptr;
    if (entry == nullptr)
        return 0;
    Relay relay{objects, context, 0};
    const int result = entry(owner, request, options, strings, progress, CountSamples, &relay);
    if (const char* notes = std::getenv("VANTREL_CONVERSION_NOTES"); notes != nullptr)
        if (FILE* file = std::fopen(notes, "a"); file != nullptr) {
            std::fprintf(file, "%d %lld\n", int(request->FileType), relay.samples);
            std::fclose(file);
        }
    return result;
}
