// Finding Tavrine's folders from its own ini files, which are only read.
#pragma once

#include "app/KelnorState.h"

namespace kelnor {

// A value of one of Tavrine's own ini files, read in the encoding Tavrine
// wrote it in (its byte-order mark, or the shape of its bytes: UTF-8 or the
// code page): a folder named outside the code page comes back as its path
// text, not as the bytes of its UTF-8 or UTF-16. Tavrine's files are never
// written; a missing file or key gives def.
AnsiString ReadTavrineIni(const AnsiString& section, const AnsiString& key, const AnsiString& def,
                          const AnsiString& path);

// The profile ini named in Tavrine's program ini (default "Tavrine.ini").
AnsiString ReadProfileIniName(const TKelnorState& s);
AnsiString ReadBackupFolder(const TKelnorState& s);
AnsiString ReadPluginFolder(const TKelnorState& s);
AnsiString ReadReportFolder(const TKelnorState& s);
// The profile ini's full path: the program folder with one backslash, then the name.
AnsiString ProfileIniPath(const TKelnorState& s);

// Sets the backup, plug-in, report and template folders and the export
// path (ExportPathEdit). Returns false, after the message, when the program
// folder is not set or does not exist; nothing changes then.
bool GetAllFolders(TKelnorState& s);

// The lines of the information page.
void BuildFolderInfo(TKelnorState& s);

}  // namespace kelnor
