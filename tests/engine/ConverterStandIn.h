#pragma once
// A stand-in for the converter library while it lives: a scratch
// installation with its temporary conversions folder, and a converter whose
// every conversion first runs the test's hook, then copies a prepared WAV
// file into the folder it is asked to fill and reports it.

#include "converter/interface/SamplerObject.h"
#include "gp/src/Paths/ConverterBinding.h"
#include "gp/src/Paths/ConverterLocation.h"
#include "gp/src/Paths/InstallFolder.h"
#include "gp/src/Paths/Path.h"
#include "tests/support/ExternalTools.h"

#include <filesystem>
#include <functional>
#include <string>

class ConverterStandIn {
public:
    ConverterStandIn(const std::string& installation, const std::string& wav)
    {
        std::filesystem::create_directories(installation + "/Temporary Conversions");
        Installation() = NativePath(installation + "/");
        Prepared() = wav;
        InstallFolderSource = [] { return Installation(); };
        ConverterEntry = Convert;
    }
    ~ConverterStandIn()
    {
        ConverterEntry = nullptr;
        InstallFolderSource = nullptr;
        Installation().Clear();
        Hook() = nullptr;
    }
    ConverterStandIn(const ConverterStandIn&) = delete;
    ConverterStandIn& operator=(const ConverterStandIn&) = delete;

    // Runs at the start of every conversion.
    static std::function<void()>& Hook()
    {
        static std::function<void()> hook;
        return hook;
    }
    // A location inside a bank file, as the container browser gives it. A
    // patch's load looks for the bank file whatever the type; path
    // operations apply to the bank's path only for a type the converter
    // opens from the one bank file.
    static Path BankLocation(const char16_t* bank = u"/library/bank.sf2", int32_t fileType = 1)
    {
        ConverterLocation location;
        location.FileType = fileType;
        ConverterLocation::SetText(location.SourcePath, bank);
        Path path;
        path.SetConverterLocation(location);
        return path;
    }

private:
    static Path& Installation()
    {
        static Path path;
        return path;
    }
    static std::string& Prepared()
    {
        static std::string file;
        return file;
    }
    static int Convert(void*, SamplerObject* request, ConversionOptions*, StringListCallback, ProgressCallback,
                       ObjectListCallback objects, void* context)
    {
        if (Hook())
            Hook()();
        Path destination;
        destination.Parse(request->DestSamplePath, ConverterSourceSeparators);
        const std::string target = destination.ToNativeText() + "/converted.wav";
        std::filesystem::copy_file(Prepared(), target, std::filesystem::copy_options::overwrite_existing);
        std::u16string text;
        NativePath(target).BuildText(text, ConverterSourceSeparators);
        SamplerObject item = {};
        ConverterLocation::SetText(item.SourcePath, text);
        item.FileType = 198; // a WAV file
        const int result = objects(&item, 1, context);
        delete[] item.SourcePath;
        return result;
    }
};
