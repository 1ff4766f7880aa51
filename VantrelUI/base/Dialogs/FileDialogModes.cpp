/*
 * Answers from constant tables what a file chooser shows for a numeric mode, and tests file names
 * against a filter's patterns. The mode number is an index into one table whose entries point at
 * the filter lists above it, so callers get references to static data that they need not release.
 * Numbers outside that table, like the gaps inside it, give a plain save dialog.
 */
#include "VantrelUI/base/Dialogs/FileDialogModes.h"

#include <cctype>
#include <iterator>

namespace {

constexpr FileFilter Instruments[] = {{"Vantrel Instruments (*.vqi)", "*.vqi"}};
constexpr FileFilter Banks[] = {{"Vantrel Instrument Banks (*.vqb)", "*.vqb"}};
constexpr FileFilter Multis[] = {{"Vantrel Multi-Instruments (*.vqm)", "*.vqm"}};
constexpr FileFilter Presets[] = {{"Vantrel Module Presets (*.vqp)", "*.vqp"}};
constexpr FileFilter Midi[] = {{"MIDI files (*.mid)", "*.mid"}};
constexpr FileFilter Patches[] = {
    {"All Vantrel Patch Types (*.vqi / *.vqb / *.vqm)", "*.vqi;*.vqb;*.vqm"},
    {"Vantrel Instruments (*.vqi)", "*.vqi"},
    {"Vantrel Banks (*.vqb)", "*.vqb"},
    {"Vantrel Multis (*.vqm)", "*.vqm"},
};
constexpr FileFilter Samples[] = {
    {"All Sample Types", "*.wav;*.aif;*.aiff;*.snd;*.vqs"},
    {"WAV Samples (*.wav)", "*.wav"},
    {"AIFF Samples (*.aif / *.aiff)", "*.aif;*.aiff"},
    {"MPC Samples (*.snd)", "*.snd"},
    {"Monolith container (*.vqs)", "*.vqs"},
};
constexpr FileFilter Programs[] = {{"executable files", "*", true}};
constexpr FileFilter Pictures[] = {{"TGA bitmap files (*.tga)", "*.tga"}};

// Takes the filter list by array reference, so that the count N comes from the list itself and
// cannot drift from it.
template <std::size_t N>
constexpr FileDialogMode Entry(FileDialogKind kind, const FileFilter (&filters)[N], const char* extension,
                               const char* title)
{
    return {kind, filters, int32_t(N), extension, title};
}

constexpr FileDialogMode PlainSave{FileDialogKind::Save, nullptr, 0, nullptr, nullptr};

// The position is the mode number, so inserting or removing an entry shifts every later mode. The
// last entry sits at 20, which is FileDialogRequest::FolderBrowser, and HasSavePanel relies on the
// saves at 2 to 5.
constexpr FileDialogMode Modes[] = {
    PlainSave, // 0
    PlainSave, // 1
    Entry(FileDialogKind::Save, Instruments, "vqi", "Save Instrument"),
    Entry(FileDialogKind::Save, Banks, "vqb", "Save Instrument Bank"),
    Entry(FileDialogKind::Save, Multis, "vqm", "Save Multi-Instrument"),
    Entry(FileDialogKind::Save, Presets, "vqp", "Save Preset"),
    PlainSave, // 6
    Entry(FileDialogKind::Save, Instruments, "vqi", "Save Instrument"),
    Entry(FileDialogKind::Save, Multis, "vqm", "Save Multi-Instrument"),
    Entry(FileDialogKind::Save, Midi, "mid", "Save MIDI file"),
    PlainSave, // 10
    PlainSave, // 11
    Entry(FileDialogKind::Open, Instruments, nullptr, nullptr),
    Entry(FileDialogKind::Open, Banks, nullptr, nullptr),
    Entry(FileDialogKind::Open, Multis, nullptr, nullptr),
    Entry(FileDialogKind::Open, Patches, nullptr, nullptr),
    Entry(FileDialogKind::Open, Samples, nullptr, "Locate Sample"),
    Entry(FileDialogKind::Open, Programs, nullptr, nullptr),
    Entry(FileDialogKind::Open, Pictures, nullptr, nullptr),
    PlainSave, // 19
    {FileDialogKind::Folder, nullptr, 0, nullptr, "select folder"},
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The casts are needed because tolower is undefined for negative values other than EOF, and a
    // plain char may be signed.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

const FileDialogMode& GetFileDialogMode(int32_t mode)
{
    if (mode < 0 || mode >= int32_t(std::size(Modes)))
        return PlainSave;
    return Modes[mode];
}

bool MatchesFilter(std::string_view pattern, std::string_view fileName)
{
    while (!pattern.empty()) {
        std::size_t end = pattern.find(';');
        std::string_view one = pattern.substr(0, end);
        pattern = end == std::string_view::npos ? std::string_view() : pattern.substr(end + 1);
        if (one == "*" || one == "*.*")
            return true;
        // Compares the end of the name with the pattern less its star: "*.wav" takes ".WAV" from
        // offset 4 of "Kick.WAV" and matches. The length test must come first, or a short name
        // would make the subtraction wrap.
        if (one.size() > 1 && one[0] == '*' && fileName.size() >= one.size() - 1 &&
            EqualsIgnoringCase(fileName.substr(fileName.size() - (one.size() - 1)), one.substr(1)))
            return true;
    }
    return false;
}
