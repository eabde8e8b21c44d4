// Backups of the linked documents, the material folder or the family-tree
// database: the state of the backup pages (making, listing, restoring and
// the run log) kept apart from any control, and the run that packs an
// archive. The main window owns one TBackupPage, copies its control values
// into it before a call and shows the texts it holds afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/KelnorState.h"
#include "zip/ZipKit.h"

namespace kelnor {
class TOpenDialog;
}

namespace kelnor {

// One entry of a listed backup archive.
struct TFileData {
  AnsiString FileName;   // without folder
  int32_t Date = 0;      // MS-DOS date-time: date high word, time low word
  int64_t Size = 0;      // uncompressed size
  AnsiString Extension;  // with its dot, empty when none
  AnsiString Folder;     // stored folder with trailing backslash, empty at the root
  // Folder and name as they really are, when the ANSI fields above cannot
  // hold them (they show "?" for what the code page lacks); else empty.
  WideString WideName;
};

// What the backup pages want the window to do; the defaults do nothing so
// the runs work without a window.
class TBackupView {
 public:
  virtual ~TBackupView() = default;
  virtual void SetBusy(bool busy) {}               // hourglass cursor
  virtual void ShowProgress(bool visible) {}       // ProgressBar (caption "moment ..." on a restore)
  virtual void Progress(int percent) {}
  // Text on the progress bar; empty shows the percentage.
  virtual void ProgressCaption(const AnsiString& text) {}
  virtual void SetBackupTabsEnabled(bool on) {}    // TabControl3
  virtual void SetExtractEnabled(bool on) {}       // btnExtractFiles
  virtual void SetArchiveButtonsEnabled(bool on) {}  // btnOpenBackup, BtnCloseBackup
  // The listing has a new row count (virtual list view); 0 leaves virtual mode.
  virtual void ListingChanged(int count) {}
  virtual void SetSortImage(int column, int image) {}  // header image, -1 removes it
  virtual void ClearSelection() {}                 // ListViewBackup
  virtual void ShowBackupMainTab() {}              // TabControl tab 3
  virtual void ShowListPage() {}                   // TabControl1 page "Backup-bestand"
  virtual void ShowLogPage() {}                    // page "Logbestand" shown, its tab visible, memo in front
  virtual void ShowLogTab() {}                     // the "Logbestand" tab visible, the page shown left as it is
  virtual void HideLogTab() {}                     // "Logbestand" tab hidden
  virtual void LogMemoChanged() {}                 // LogMemo has new lines
};

// What a backup packs (rgZipWhat).
enum class TZipWhat : int {
  LinkedDocuments = 0,  // the files the export links
  MaterialFolder = 1,   // the whole material folder
  DatabaseOnly = 2,     // the family-tree database only
};

// The backup file's extension (rgZipExtensie).
enum class TZipExtension : int {
  Tvx = 0,  // ".tvx"
  Zip = 1,  // ".zip"
};

constexpr int IndexOf(TZipWhat w) { return static_cast<int>(w); }
constexpr int IndexOf(TZipExtension e) { return static_cast<int>(e); }

// The control values of the backup pages and what the runs produce.
struct TBackupPage {
  TBackupPage();

  // ---- Page "Backup maken"
  TZipWhat ZipWhat = TZipWhat::DatabaseOnly;  // rgZipWhat
  bool IncludeDatabase = false; // cbIncDatabase
  TZipExtension ZipExtension = TZipExtension::Tvx;  // rgZipExtensie
  AnsiString FileNameEdit;      // edBackupFileName (rewritten by the run)
  AnsiString PathEdit;          // edBackupPath (TKelnorState::BackupPathChoice says which folder)
  int CompressionLevel = 6;     // tbZipCompression
  bool MakeBackupLog = false;   // cbMaakLog1

  // ---- Page "Backup-bestand"
  bool StandardBackupFolder = false;  // cbStandVKmap
  // The main window's open dialog for archives (details view); a page
  // without one asks through a plain open dialog.
  TOpenDialog* OpenDial = nullptr;

  // ---- Page "Backup uitpakken"
  int OverwriteChoice = 1;      // rgOptions: altijd, vragen, indien nieuwer, indien ouder, nooit
  bool SelectedOnly = false;    // cbSelectedFiles
  bool IncludeDatabaseFiles = false;  // cbInclusiefDatabase
  bool MakeRestoreLog = false;  // cbMaakLog
  bool ToMaterialFolder = false;  // cbToMatMap
  std::vector<AnsiString> DriveItems;  // edDrive items ("c:\")
  AnsiString DriveText;         // edDrive text
  AnsiString ExtractToEdit = kNone;  // edExtractTo
  bool UsePaths = true;         // cbUsePaths
  std::vector<int> SelectedRows;  // selected rows of ListViewBackup (display order)

  // ---- The listing
  AnsiString ListDateFormat = "dd-mm-yyyy";  // settings value "LVdf"; rows add " hh:nn:ss"
  std::vector<TFileData> BackupEntries;  // archive order
  std::vector<int> BackupSortOrder;
  // What the listing's reading of the archive found (its entries, end
  // record, verdicts and account), kept for the restores of the same file:
  // they read only the entries' data again, and restore what the listing
  // showed. Null where there is none.
  std::shared_ptr<TZipReading> Reading;
  bool BackupSortAscending = false;
  int BackupSortColumn = 0;
  bool SortInProgress = false;

  // ---- Texts for labels and status items
  AnsiString TimeText;          // lbTime
  AnsiString TimeText2;         // lbTime2
  AnsiString ActiveArchive;     // lbActieveZipZEZ caption and hint
  AnsiString CountFilesLine;    // lbCountFiles
  AnsiString CountLine;         // SbLabel13
  AnsiString ZipCountStatus;    // status item lbZipCount
  AnsiString LogFileLabel;      // lbLogFile
  std::unique_ptr<TStringList> LogMemo;  // SxMemo

  bool ExtractDone = false;
  bool ExtractLogShown = false;

  TBackupView* View;
  TBackupView DefaultView;
};

// "Benodigde tijd: 950 ms" up to 1000 ms, else "Benodigde tijd: 2.005 sec".
AnsiString ElapsedTimeText(DWORD ms);
// "[ 6 ]" for the compression-level label.
AnsiString CompressionLevelText(int level);
// Why the zip engine passed a file over, as the log says it.
AnsiString SkipReasonText(TSkipReason reason, int fileIndex);
// "deel 2 van het gesplitste backup-bestand ontbreekt: x.z02": a piece of a
// split backup file that is not there, by its number and file name.
AnsiString MissingPartText(const EZipPartMissing& e);
// "Logbestand gemaakt met Kelnor 2.20 op " + now in the locale's format.
AnsiString LogClosingLine();

// The family tree Tavrine last opened ("Recent" of section "Main" in
// Tavrine.iniprogram), "[none]" when not set.
AnsiString RecentDatabase(const TKelnorState& s);

// rgBackupPathClick: reads "cAndersPad" into OwnBackupFolder and puts
// Tavrine's backup folder (choice 0) or the own folder (1) into PathEdit.
void BackupPathChoiceChanged(TKelnorState& s, TBackupPage& p);
// The folder button of edBackupPath; true when a folder was chosen.
bool ChooseBackupFolder(TKelnorState& s, TBackupPage& p);

// "Maak backup": checks, the save dialog, the packing with its log, then
// lists the new archive. True when the archive was packed (the ending ran).
bool MaakBackup(TKelnorState& s, TBackupPage& p);

// The OnSkippingFile handler of backups and restores: logs the file while
// either log check box is on. destDir is the restore target (empty for a
// backup): an entry named outside it was refused for leaving the folder.
void LogSkippedFile(TKelnorState& s, const TBackupPage& p, TSkipReason reason, const AnsiString& name,
                    int fileIndex, const AnsiString& destDir);

}  // namespace kelnor
