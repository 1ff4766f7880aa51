#pragma once
// The browser's list: the widget library's list with the browser's fonts,
// colours and header, several rows selectable, keeping the keyboard where
// it was when clicked, and telling its listeners before every redraw
// (message 100201; the record's row and column are -1) so that the form
// around it can fit its scroll area to the rows. A redraw asked for while
// that notification is under way redraws without telling again.
//
// Its row icons come from the picture a view names with
// SetNextListRowPicture just before it loads a form holding a list.
//
// Its form-resource record is the control part alone: its rows, columns
// and looks come from code.

#include "vgx/src/Lists/ListControl.h"

#include <cstdint>

constexpr uint32_t BrowserHeaderColour = 0xFF396269;

// The row icon picture of the lists made from now on; 0 for none.
void SetNextListRowPicture(int32_t pictureId);
int32_t GetNextListRowPicture();

class ListControlEx : public OV::VGX::ListControl {
public:
    static const char* TypeName() { return "ListControlEx"; }
    static OV::VGX::Control* Create() { return new ListControlEx; }

    ListControlEx();
    ~ListControlEx() override = default;

    void Invalidate(uint32_t mask) override;
    bool Read(OV::GP::BinaryReader& reader) override { return Control::Read(reader); }
    bool Write(OV::GP::BinaryWriter& writer) override { return Control::Write(writer); }

private:
    bool notifying_ = false;
};
