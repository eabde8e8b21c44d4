// Small services of the export engine: folders for the output file, the
// logged-on user's name, and the character-set conversions of cell texts.
#pragma once

#include "framework/base/SysUtils.h"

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

}  // namespace kelnor
