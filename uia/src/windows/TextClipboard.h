#pragma once
// Cut, copy and paste of text for the editable text controls, through the
// desktop's clipboard. The program's texts are Windows-1252; the desktop's
// are UTF-8, so both ways convert (a character without a Windows-1252 form
// pastes as '_'). Pasted line breaks become single line feeds. The
// clipboard needs no window of the layer, only its connection, which it
// opens when none is open yet; without a window system nothing happens.

class String;

namespace OV::UIA {

// Offers the text (the empty text for null) to every program.
void CopyTextToClipboard(const char* text);
// The clipboard's text up to its first zero, without carriage returns;
// false, with `text` unchanged, when the clipboard offers no text or its
// owner does not answer in time.
bool PasteTextFromClipboard(String& text);
bool IsClipboardTextAvailable();

} // namespace OV::UIA
