// Finding Tavrine's folders from its own ini files, which are only read.
#pragma once

#include "app/KelnorState.h"

namespace kelnor {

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
