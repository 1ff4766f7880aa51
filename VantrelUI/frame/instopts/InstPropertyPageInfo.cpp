/*
 * Binds the icon strip, three category menus and three text fields to one instrument. SetTarget
 * and RealizePage pass the engine, the address and the page's record of the shown instrument down
 * to the strip, Refresh copies the instrument into the controls, and OnUserChange writes the
 * edited field back while it holds the load lock. The engine calls take several fields at once;
 * those not edited are passed as null or -1.
 */
#include "VantrelUI/base/Preferences.h"
#include "VantrelUI/frame/instopts/CatIconList.h"
#include "VantrelUI/frame/instopts/InstPropertyPage.h"
#include "engine/core/Engine.h"
#include "engine/model/Instrument.h"
#include "vgx/src/Fields/TextEditControl.h"
#include "vgx/src/Menus/ButtonMenu.h"
#include "vgx/src/Menus/PopupMenu.h"

#include <mutex>
#include <span>

namespace {

// The longest author and web link that are written; a longer entry is cut, not refused.
constexpr size_t AuthorLimit = 8, WebLinkLimit = 85;

// The item ids are the positions; the blanks are part of the texts.
constexpr const char* Category1Texts[] = {
    "Other", "Piano", "Guitar", "Bass", "Drums", "Keyboard", "Synthesizer", "Strings", "Brass", "Organ",
    "Vocal", "Mallet", "Athmosphere", "Loop/Beat", "Pad", "Lead", "Soundeffect", "Woodwinds", "Percussion"};
constexpr const char* Category2Texts[] = {
    "Other",   "Acoustic", "Electric", "Solo",   "Ensemble", "Analog",     "Digital",   "Synthetic", "Mixed",
    "Ethnic",  "Steel",    "Surround", "Synced", "VTL",      "Convoluted", "Sequenced", "Spacious"};
constexpr const char* Category3Texts[] = {
    "Other", "Noisy", "Metallic", "Clean ",    "Distorted", "Dark",    "Light", "Groovy", "Harmonic",
    "Melodic", "Full", "Hard",    "Dissonant", "Intense",   "Relaxed", "Big ",  "Small",  "Soft"};

// The position becomes the stored category, so texts can't be reordered without changing what
// existing instruments show: "Bass" is 3 in the first menu. New ones belong at the end.
void Fill(OV::VGX::ButtonMenu* menu, std::span<const char* const> texts)
{
    if (menu == nullptr)
        return;
    menu->GetMenu().RemoveAllItems();
    for (size_t i = 0; i < texts.size(); ++i)
        menu->GetMenu().AppendItem(texts[i], nullptr, int32_t(i));
}

// A std::string can't be built from a null pointer, so a String without text becomes the empty
// text here.
const char* TextOf(const String& text) { return text.Text() != nullptr ? text.Text() : ""; }

} // namespace

void InstPropertyPageInfo::SetTarget(Engine* engine, int32_t address)
{
    InstPropertyPage::SetTarget(engine, address);
    // The strip may not exist yet when the target arrives; RealizePage then passes it on. The
    // strip gets a pointer to the page's own record, so both judge a write by the same shown
    // instrument.
    if (auto* icons = Find<CatIconListSubFormControl>(IconList))
        icons->SetTarget(engine, address, &GetShown());
}

void InstPropertyPageInfo::RealizePage()
{
    if (auto* icons = Find<CatIconListSubFormControl>(IconList)) {
        icons->SetTarget(GetEngine(), GetAddress(), &GetShown());
        icons->Fit();
    }
    Listen({InfoText, Author, WebLink, Category1, Category2, Category3});
    if (auto* info = Find<OV::VGX::TextEditControl>(InfoText))
        info->SetReadOnly(false);
    Fill(Menu(Category1), Category1Texts);
    Fill(Menu(Category2), Category2Texts);
    Fill(Menu(Category3), Category3Texts);
}

void InstPropertyPageInfo::Refresh()
{
    if (auto* icons = Find<CatIconListSubFormControl>(IconList))
        if (CatIconListSubForm* form = icons->GetIconForm())
            form->Refresh();
    const Instrument* instrument = GetInstrument();
    if (instrument == nullptr)
        return;
    for (auto [id, text] : {std::pair{InfoText, &instrument->instrumentCredits},
                            std::pair{Author, &instrument->instrumentAuthor},
                            std::pair{WebLink, &instrument->instrumentURL}})
        if (auto* field = Find<OV::VGX::TextEditControl>(id))
            field->SetText(TextOf(*text));
    SelectMenuItem(Category1, instrument->instrumentCat1);
    SelectMenuItem(Category2, instrument->instrumentCat2);
    SelectMenuItem(Category3, instrument->instrumentCat3);
}

void InstPropertyPageInfo::OnUserChange(int32_t id, int32_t, void*)
{
    Engine* engine = GetEngine();
    auto* field = Find<OV::VGX::TextEditControl>(id);
    if (engine == nullptr)
        return;
    // A refused edit is no edit: the author does not become the default one
    // either.
    const std::unique_lock<std::recursive_mutex> loading = LockLoadsForWrite();
    if (!loading.owns_lock())
        return;
    const int32_t address = GetAddress();
    switch (id) {
    case InfoText:
        engine->SetInstrumentInfoTexts(address, field != nullptr ? field->GetText().c_str() : "", nullptr);
        break;
    case Author: {
        if (field == nullptr)
            break;
        // Cut before it becomes the preference: a load on another thread
        // takes the author whole, never the text as typed.
        String author(field->GetText().c_str());
        author.Truncate(AuthorLimit);
        // Copied out before the move below takes the text from author. The cut text then goes
        // alike to the preference, the instrument and the field, so the user sees at once what was
        // kept.
        const std::string kept = TextOf(author);
        GetPreferences().defInstAuthor = std::move(author);
        engine->SetInstrumentInfoTexts(address, nullptr, kept.c_str());
        field->SetText(kept.c_str());
        break;
    }
    case WebLink:
        // A shorter link passes whole, since substr stops at the end of the text; one of 100 bytes
        // keeps its first 85.
        if (field != nullptr)
            engine->SetInstrumentWebInfo(address, field->GetText().substr(0, WebLinkLimit).c_str(), -1, -1, -1);
        break;
    case Category1:
    case Category2:
    case Category3:
        // One category is written at a time: item 5 chosen in Category2 passes -1, 5, -1. Without
        // a chosen item the id is negative and nothing is written.
        if (const int32_t item = ChosenItemId(id); item >= 0)
            engine->SetInstrumentWebInfo(address, nullptr, id == Category1 ? item : -1, id == Category2 ? item : -1,
                                         id == Category3 ? item : -1);
        break;
    default:
        break;
    }
}
