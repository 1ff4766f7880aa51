// A driver for samples inside SoundFont files that "extracts" the sample by
// copying the source file, which is a WAV file, into the sample folder.
#include "converter/files/FileUtil.h"
#include "converter/files/PathUtil.h"
#include "converter/drivers/Translation.h"
#include "converter/dispatch/Dispatch.h"

namespace {

int CopySampleDriver(TranslationCall& call)
{
    FileUtil::CreateFolderTree(call.sampleFolder, true);
    const std::u16string target = PathUtil::AddTrailingSeparator(call.sampleFolder) + u"extracted.wav";
    FileUtil::CopyFile(target, call.sourcePath);
    if (!FileUtil::FileExists(target))
        return ResultFailed;
    auto item = std::make_unique<CSamplerObject>();
    item->SetPathAndName(u"extracted.wav", target);
    item->FileType = 198;
    call.written->push_back(std::move(item));
    return ResultDone;
}

__attribute__((constructor)) void InstallTestDriver() { SetTranslationDriver(247, CopySampleDriver); }

} // namespace
