// Small services of the export engine: folders for the output file, the
// logged-on user's name, and the character-set conversions of cell texts.
#pragma once

#include <windows.h>
#include <mapi.h>

#include <functional>

#include "framework/base/SysUtils.h"
#include "framework/graphics/Graphics.h"

namespace kelnor {

// Creates the folder and any missing parents; true when it exists afterwards.
bool ForceFolders(AnsiString path);
// ForceFolders on the file's folder when that folder does not exist.
void EnsureFileFolder(const AnsiString& fileName);
AnsiString GetCurrentUserName();
// The text in the OEM code page, same length; empty in, empty out.
AnsiString OemText(const AnsiString& text);
// Each byte through the EBCDIC table: 0..31 kept, 127..255 become 0x4B,
// the printable characters after code page 037.
AnsiString EbcdicText(const AnsiString& text);
// The text, read in the system code page, as UTF-8.
AnsiString Utf8EncodeText(const AnsiString& text);
// Wide text as UTF-8.
AnsiString Utf8EncodeText(const WideString& text);
// Encodes count UTF-16 units of source into dest (size bytes), stopping
// before a character that does not fit, and ends it with a zero byte;
// returns the zero byte's position + 1. Without a destination: the bytes
// needed + 1. A surrogate pair becomes one 4-byte sequence.
int UnicodeToUtf8(char* dest, int size, const wchar_t* source, int count);
// Two upper-case hexadecimal digits per byte; decoding reads pairs (a last
// unpaired character is ignored) and raises EConvertError on a bad pair.
AnsiString HexText(const AnsiString& text, bool encode);

// The library of the system's simple mail call; tests name one that is
// not there.
AnsiString& MailLibraryName();
// The system's simple mail call (MAPISendMail of the library) with a
// message and its MAPI_ flags: its result, -1 when the library cannot be
// loaded, 1 when it lacks the function. The default reaches the mail
// client; tests put a recorder in its place.
using TDseMailSender =
    std::function<int(HWND owner, const AnsiString& library, MapiMessage& message, unsigned long flags)>;
TDseMailSender& MailSender();

class TFont;
// A column's font text: alignment, background colour, face name, character
// set, font colour, size and style bits, joined by ",".
AnsiString FontToText(int alignment, TColor color, TFont* font);
// Reads a font text back; empty or unreadable items leave their setting.
void TextToFont(int& alignment, TColor& color, TFont* font, const AnsiString& text);

}  // namespace kelnor
