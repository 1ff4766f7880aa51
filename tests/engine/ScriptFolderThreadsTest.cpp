// The editor side changes the installation and content-library folders
// while an instrument script's callbacks read them on another thread: every
// text read is one of the folders whole, never a mixture, and nothing races.
#include "tests/engine/SoundingEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace script_folder_threads_test {

TEST(ScriptFolderThreads, CallbacksReadWholeFoldersWhileTheEditorChangesThem)
{
    const String keptInstall = GetPreferences().installDir;
    const String keptContent = GetPreferences().contentDir;
    // Folders of different lengths, so that a torn read shows.
    const std::string folders[] = {"/a/", "/a much longer folder name/with/several/levels/"};
    GetPreferences().installDir = String(folders[0].c_str());
    GetPreferences().contentDir = String(folders[0].c_str());
    {
        SoundingEngine rig;
        rig.instrument->libraryID = 0;
        Script script;
        script.Bind(rig.engine.get(), 0, 0);
        script.Compile("on init\ndeclare @i\ndeclare @c\nend on\non note\n"
                       "@i := _get_folder($GET_FOLDER_INSTALL_DIR)\n"
                       "@c := _get_folder($GET_FOLDER_LIBRARY_DIR)\n"
                       "end on\n");
        ASSERT_EQ(nullptr, script.errorText.Text()) << script.errorText.Text();
        NoteRecord note;
        note.Reset();
        script.RunCallback(ScriptCallbackInit, note);

        std::atomic<bool> done{false};
        std::thread editor([&] {
            for (int i = 0; !done.load(); ++i) {
                GetPreferences().installDir = String(folders[i % 2].c_str());
                GetPreferences().contentDir = String(folders[(i + 1) % 2].c_str());
            }
        });
        int torn = 0;
        for (int i = 0; i < 4000; ++i) {
            script.RunCallback(ScriptCallbackNote, note);
            for (const char* name : {"@i", "@c"}) {
                char text[ScriptStringExpression::TextLimit + 1] = {};
                script.ReadStringVariable(script.FindVariable(name), false, 0, text);
                if (text != folders[0] && text != folders[1])
                    ++torn;
            }
        }
        done = true;
        editor.join();
        EXPECT_EQ(torn, 0);
    }
    GetPreferences().installDir = keptInstall;
    GetPreferences().contentDir = keptContent;
}

} // namespace script_folder_threads_test
