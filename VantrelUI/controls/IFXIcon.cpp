/*
 * Picks the picture pair for a module class id, shows it with the module's name in the icon's
 * labels, and takes the module out of its chain when the remove switch reports. Realize looks up
 * the child controls once; until then their pointers are null and the display methods skip them.
 * Setters store their value and pass through ShowModuleName, which rebuilds the look from the
 * stored id and selected flag. SetPlace stores the location that RemoveModule later uses, so it
 * has to be current before the switch is used.
 */
#include "VantrelUI/controls/IFXIcon.h"

#include "VantrelUI/forms/FormController.h"
#include "effects/base/ModuleClassId.h"
#include "effects/base/ModuleNames.h"
#include "engine/core/Engine.h"
#include "vgx/src/Controls/LabelControl.h"
#include "vgx/src/Controls/SwitchControl.h"

namespace {

// The key has two forms: a full class id in ExactRows, and category << 8 | kind in KindRows. A row
// placed in the other table would be compared with the wrong kind of key.
struct PictureRow {
    int32_t classId;
    IFXIconForm::ModulePictures pictures;
};

// Effects by type (the filter by its type), the LFOs and envelopes by
// their subtype.
constexpr PictureRow ExactRows[] = {
    {EffectClassId(EffectCompressor), {516, 517}},
    {EffectClassId(EffectLimiter), {1023, 1024}},
    {EffectClassId(EffectInverter), {542, 543}},
    {EffectClassId(EffectSurroundPanner), {570, 571}},
    {EffectClassId(EffectSaturation), {568, 569}},
    {EffectClassId(EffectLoFi), {556, 557}},
    {EffectClassId(EffectStereoModeller), {572, 573}},
    {EffectClassId(EffectDistortion), {522, 523}},
    {EffectClassId(EffectSendLevels), {625, 633}},
    {EffectClassId(EffectPhaser), {564, 565}},
    {EffectClassId(EffectFlanger), {534, 535}},
    {EffectClassId(EffectChorus), {514, 515}},
    {EffectClassId(EffectReverb), {566, 567}},
    {EffectClassId(EffectDelay), {520, 521}},
    {EffectClassId(EffectConvolution), {540, 541}},
    {EffectClassId(EffectGainer), {1021, 1022}},
    // Low passes, high passes, band passes, the band reject, the filter
    // phaser, the vowels, the versatile filter and the EQs.
    {EffectClassId(EffectFilter, 2), {558, 559}},
    {EffectClassId(EffectFilter, 6), {558, 559}},
    {EffectClassId(EffectFilter, 8), {558, 559}},
    {EffectClassId(EffectFilter, 12), {558, 559}},
    {EffectClassId(EffectFilter, 16), {558, 559}},
    {EffectClassId(EffectFilter, 17), {558, 559}},
    {EffectClassId(EffectFilter, 3), {538, 539}},
    {EffectClassId(EffectFilter, 7), {538, 539}},
    {EffectClassId(EffectFilter, 9), {538, 539}},
    {EffectClassId(EffectFilter, 4), {512, 513}},
    {EffectClassId(EffectFilter, 10), {512, 513}},
    {EffectClassId(EffectFilter, 11), {560, 561}},
    {EffectClassId(EffectFilter, 13), {562, 563}},
    {EffectClassId(EffectFilter, 14), {576, 577}},
    {EffectClassId(EffectFilter, 15), {576, 577}},
    {EffectClassId(EffectFilter, 19), {510, 511}},
    {EffectClassId(EffectFilter, 22), {526, 527}},
    {EffectClassId(EffectFilter, 23), {528, 529}},
    {EffectClassId(EffectFilter, 24), {530, 531}},
    {IntModClassId(IntModLfo, 0), {552, 553}},
    {IntModClassId(IntModLfo, 1), {548, 549}},
    {IntModClassId(IntModLfo, 2), {554, 555}},
    {IntModClassId(IntModLfo, 3), {550, 551}},
    {IntModClassId(IntModLfo, 4), {546, 547}},
    {IntModClassId(IntModLfo, 5), {544, 545}},
    {IntModClassId(IntModEnvelope, EnvelopeAhdsr), {524, 525}},
    {IntModClassId(IntModEnvelope, EnvelopeFlexible), {536, 537}},
    {IntModClassId(IntModEnvelope, EnvelopeDbd), {518, 519}},
};

// Kinds whose every subtype shares one pair: category << 8 | kind.
constexpr PictureRow KindRows[] = {
    {ModuleCategoryIntMod << 8 | IntModStepModulator, {574, 575}},
    {ModuleCategoryIntMod << 8 | IntModEnvelopeFollower, {609, 612}},
    {ModuleCategoryIntMod << 8 | IntModGlide, {620, 624}},
    {ModuleCategoryExtMod << 8 | 1, {532, 533}},
};

} // namespace

// Tries the exact id first, then the kind shared by all subtypes. LFO subtype 0 matches an exact
// row and gives 552 and 553; filter subtype 5 has no row in either table and gives 0 and 0, which
// ShowModuleName takes as "keep the picture".
IFXIconForm::ModulePictures IFXIconForm::PicturesOf(int32_t classId)
{
    // An id below 0 means no module, so it is not split into category and kind.
    if (classId < 0)
        return {};
    const int32_t category = ModuleCategoryOf(classId);
    const int32_t kind = ModuleKindOf(classId);
    // An effect's subtype only tells the filter's type.
    const int32_t exact =
        category == ModuleCategoryEffect && kind != EffectFilter ? EffectClassId(kind) : classId;
    for (const PictureRow& row : ExactRows)
        if (row.classId == exact)
            return row.pictures;
    for (const PictureRow& row : KindRows)
        if (row.classId == (category << 8 | kind))
            return row.pictures;
    return {};
}

void IFXIconForm::Realize()
{
    // A second pass would add this form to the switch's listeners again.
    if (lookedUp_)
        return;
    Form::Realize();
    lookedUp_ = true;
    // The cast gives null for a missing control or one of another type, hence the null tests
    // before each use.
    name_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(NameLabel));
    background_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(BackgroundLabel));
    picture_ = dynamic_cast<OV::VGX::LabelControl*>(FindControl(PictureLabel));
    remove_ = dynamic_cast<OV::VGX::SwitchControl*>(FindControl(RemoveSwitch));
    if (remove_ != nullptr)
        remove_->AddListener(this);
    ShowRemoveButton(false);
}

// Decides by the control id alone; the message code and record are not used.
bool IFXIconForm::OnControlMessage(int32_t controlId, int32_t, void*)
{
    if (controlId != RemoveSwitch)
        return false;
    RemoveModule();
    return true;
}

// Does nothing until SetPlace has given an owner.
void IFXIconForm::RemoveModule()
{
    if (owner_ == nullptr)
        return;
    if (Engine* engine = owner_->GetEngine()) {
        // A group of 0 or more wins over the chain kind, which counts only for instrument-level
        // icons. Each branch removes first and then records the undo step under its chain's own
        // action number.
        if (group_ >= 0) {
            engine->RemoveGroupInsertEffect(address_, group_, slot_);
            engine->RecordUndoStep(address_, UndoGroupInsertRemoved, 0, 0);
        } else if (chainKind_ == InstrumentInsertChain) {
            engine->RemoveInstrumentInsertEffect(address_, slot_);
            engine->RecordUndoStep(address_, UndoInstrumentInsertRemoved, 0, 0);
        } else if (chainKind_ == SendChain) {
            engine->RemoveSendEffect(address_, slot_);
            engine->RecordUndoStep(address_, UndoSendRemoved, 0, 0);
        }
    }
    // Posted even when the owner has no engine.
    const int16_t address = int16_t(address_);
    owner_->PostNotification(&address, true);
}

// Before Realize this only stores the id. Realize does not call ShowModuleName, so the icon needs
// another refresh afterwards to show it.
void IFXIconForm::SetModule(int32_t classId)
{
    classId_ = classId;
    ShowModuleName();
}

void IFXIconForm::SetSelected(bool selected)
{
    selected_ = selected;
    ShowModuleName();
}

// Name and picture depend on the module id, while background, font and remove picture follow the
// selected flag even when there is no module.
void IFXIconForm::ShowModuleName()
{
    const ModulePictures pair = PicturesOf(classId_);
    if (classId_ >= 0 && name_ != nullptr) {
        // The subtype's name is preferred, then the type's; with neither, the label is emptied so
        // that the previous module's name does not stay.
        const char* name = GetModuleSubtypeName(classId_, true);
        if (name == nullptr)
            name = GetModuleTypeName(classId_, true);
        name_->SetText(name != nullptr ? name : "");
    }
    if (background_ != nullptr)
        background_->SetPicture(selected_ ? SelectedBackgroundPicture : BackgroundPicture);
    if (classId_ >= 0 && picture_ != nullptr && pair.normal != 0)
        picture_->SetPicture(selected_ ? pair.selected : pair.normal);
    if (name_ != nullptr)
        name_->SetFont(selected_ ? SelectedNameFont : NameFont);
    if (remove_ != nullptr)
        remove_->SetPicture(selected_ ? SelectedRemovePicture : RemovePicture);
}

void IFXIconForm::ShowRemoveButton(bool shown)
{
    if (remove_ == nullptr)
        return;
    remove_->SetVisible(shown);
    remove_->SetEnabled(shown);
}

// Copies what the other icon's labels show, not its module id or selected flag. A later
// ShowModuleName on this icon would therefore set background and font from its own flag again.
void IFXIconForm::CopyDisplay(const IFXIconForm& other)
{
    if (name_ != nullptr && other.name_ != nullptr) {
        name_->SetTextString(other.name_->GetText());
        name_->SetFont(other.name_->GetFontId());
    }
    if (background_ != nullptr && other.background_ != nullptr)
        background_->SetPicture(other.background_->item.GetPictureId());
    if (picture_ != nullptr && other.picture_ != nullptr)
        picture_->SetPicture(other.picture_->item.GetPictureId());
}

// Only stores, without a redraw. The owner is kept as a plain pointer, so it must stay alive for
// as long as a removal can happen.
void IFXIconForm::SetPlace(int32_t address, int32_t group, int32_t slot, int32_t chainKind, FormController* owner)
{
    address_ = address;
    group_ = group;
    slot_ = slot;
    chainKind_ = chainKind;
    owner_ = owner;
}

void IFXIcon::ShowModuleName()
{
    if (IFXIconForm* form = GetTypedForm())
        form->ShowModuleName();
}
