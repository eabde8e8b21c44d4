// Listing a backup archive: one row per entry (name, date, size, extension,
// folder) for the virtual list view, sorting by any column, opening by
// dialog or file drop, and the small decisions the list view's events need.
#pragma once

#include <functional>

#include "app/Backup.h"

namespace kelnor {

class TUnZipKit;

// The stored row of an entry: five fields in double quotes joined by TAB.
AnsiString BackupRowText(const TFileData& d, const AnsiString& dateFormat = "dd-mm-yyyy");
// The date format followed by " hh:nn:ss" of an MS-DOS date-time; empty
// when it is no date.
AnsiString BackupDateText(int32_t dosDateTime, const AnsiString& dateFormat = "dd-mm-yyyy");
// "%3.0n": thousands separator of the locale, no decimals, at least 3 wide.
AnsiString BackupSizeText(int64_t size);

// Reads the archive's directory into BackupEntries and BackupEntryRows.
// A missing, foreign or damaged file is reported in a message and leaves
// the previous listing as it was; false then.
bool ListBackupArchive(TKelnorState& s, TBackupPage& p, const AnsiString& path);
// A backup file that starts with an entry's header and has no end record
// is one cut short far more often than a piece of a set made across
// disks (whose first piece starts with the set's own marker, and whose
// other pieces carry their numbers in their names): the kit is set to read
// such a file for the entries it holds, as past a break. Listing and
// restore both call it, so that they read the file alike.
// True where it did.
bool ReadCutBackupForWhatItHolds(TUnZipKit& kit, const AnsiString& path);
// A set made across removable disks has one disk in the drive at a time:
// the kit asks the user for the disk it needs, in the program's words.
// Listing and restore both set it.
void AskForBackupDisks(TUnZipKit& kit);
// Lists the archive and makes it the opened one; false when it could not be read.
bool OpenBackupArchive(TKelnorState& s, TBackupPage& p, const AnsiString& path);
// "Open backup-bestand ...": the open dialog, then the listing.
bool OpenBackupBestand(TKelnorState& s, TBackupPage& p);
// "Sluit backup-bestand": empties the list view and the labels.
void CloseZipFile(TKelnorState& s, TBackupPage& p);

// ListViewBackupData: the caption and sub-items of a row; false when there is none.
bool BackupRowFields(const TKelnorState& s, int row, TStrings* fields);
// ListViewBackupCustomDrawItem: the background of a row (0x00BBGGRR).
uint32_t BackupRowColor(int row);
// ListViewBackupColumnClick: sorts by the column; returns the header image
// of the clicked column (11 ascending, 12 descending), -1 when ignored.
int BackupColumnClick(TKelnorState& s, TBackupPage& p, int column);
// Sorts BackupEntryRows by the column in the direction BackupSortAscending.
void SortBackupList(TKelnorState& s, TBackupPage& p, int column);
// The shell sort over positions lo..hi with a greater-than test and a swap.
void ShellSortByIndex(int lo, int hi, const std::function<bool(int, int)>& greater,
                      const std::function<void(int, int)>& swap);
// ListViewBackupDblClick: the file on disk a row stands for; false for no
// row or a family-tree file. BackupOpenRow opens it with its program.
bool BackupRowDiskPath(const TKelnorState& s, const TBackupPage& p, int row, AnsiString& path);
bool BackupOpenRow(const TKelnorState& s, const TBackupPage& p, int row);
// SxDragDrop1Drop: exactly one ".tvx" or ".zip" file opens; else a message.
bool BackupFilesDropped(TKelnorState& s, TBackupPage& p, const std::vector<AnsiString>& names);

}  // namespace kelnor
