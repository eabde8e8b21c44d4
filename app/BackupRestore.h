// Restoring entries of the listed backup archive into a folder or back into
// the material folder, and the run log of backups and restores: shown in
// the log memo and saved as a text file.
#pragma once

#include <vector>

#include "app/Backup.h"

namespace kelnor {

// The log's name of an overwrite choice of rgOptions (0..4).
AnsiString OverwriteMethodText(int choice);
TUZOverwriteMode OverwriteModeOf(int choice);

// "Bestanden uitpakken": the restore with its log ending and page switch.
// Returns whether the extraction ran.
bool BtnExtractFilesClick(TKelnorState& s, TBackupPage& p);
// The extraction itself; false when a precondition stopped it.
bool ExtractFromBackup(TKelnorState& s, TBackupPage& p);

// The archive entry names a restore asks for (stored folder + name), in
// display order or from the selected rows; database files unless asked.
// The number of them that name files (not folders).
int RestoreNames(const TKelnorState& s, const TBackupPage& p, const std::vector<int>& rows, TStrings* names);

// cbToMatMapClick: selects the material folder's drive in DriveItems;
// false when that drive is not among them (the choice is left alone).
bool SelectMaterialDrive(const TKelnorState& s, TBackupPage& p);
// GetAllDrives: one "x:\" item per bit of the logical-drive mask.
void GetAllDrives(TBackupPage& p, DWORD driveMask);
void GetAllDrives(TBackupPage& p);
// GetDoelMapvoorBestanden: the folder picker of edExtractTo.
bool ChooseExtractFolder(TKelnorState& s, TBackupPage& p);

// ShowZipLog: the memo gets the log lines.
void ShowZipLog(TKelnorState& s, TBackupPage& p);
// A log of a hundred thousand lines takes a good part of a second to copy
// or free under load: these do it a slice at a time, letting the window
// answer between slices (within the run when one is on).
std::vector<AnsiString> CopyTextsInSlices(const TStringList& from);
void FreeTextsInSlices(std::vector<AnsiString>& texts);
// ShowLogBestand: shows the log page when the memo has lines.
bool ShowLogBestand(TBackupPage& p);
// BtnSaveLogFile2Click: the save dialog, then the memo's lines as ANSI text.
bool SaveLogFile(TKelnorState& s, TBackupPage& p);

}  // namespace kelnor
