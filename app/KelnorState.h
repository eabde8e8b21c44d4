// The shared lists, texts and flags of the main window, held apart from any
// control so that the main job runs and is tested without a window. The
// main form owns one instance; the steps of the material scan, the export
// reader, folder discovery and the list writers work on it.
#pragma once

#include <memory>
#include <vector>

#include "app/MaterialList.h"
#include "app/ShownList.h"
#include "framework/base/Strings.h"

namespace kelnor {

inline const AnsiString kNone = "[none]";

// The tabs, views and choices of the main window by name. The values are
// the positions on their tab controls and radio groups; code names them and
// converts at the control only (TabIndex, ItemIndex).

// The main tabs, in their order on the window's tab control.
enum class TMainTab : int {
  Lists = 0,       // "Niet gekoppelde bestanden": the result lists and the preview
  Markers = 1,     // "Voor- en achtervoegsels"
  BigViewer = 2,   // "Grote viewer"
  Backup = 3,      // "Backup maken of uitpakken"
  FoundFiles = 4,  // "Gevonden Tavrine bestanden"
  Duplicates = 5,  // "Vind dubbele bestanden"
};

// The tabs over the result lists.
enum class TOutputTab : int {
  Files = 0,     // "Bestanden": the material list
  Linked = 1,    // "Gekoppelde documenten"
  Info = 2,      // "Informatie"
  Template = 3,  // "Sjabloon gekoppelde-bestanden"
  Missing = 4,   // "Niet bestaande/foute bestanden"
};

// The view of the preview pane that shows the current file; None when the
// pane shows nothing since the last selection. Word documents open in Word
// and leave the pane as it was.
enum class TPreviewKind : int { None = 0, Text = 1, Image = 2, Browser = 3, Word = 4 };

// Which files of the material folder the list presents (rgSelecteer).
enum class TMarkerSelection : int { All = 0, WithoutMarker = 1, WithMarker = 2 };

// The position of a tab or radio item, and back. A radio group without a
// valid choice presents all files.
// Where backups are written (rgBackupPath).
enum class TBackupPathChoice : int {
  TavrineFolder = 0,  // Tavrine's own backup folder
  OwnFolder = 1,      // a folder the user chose
};

constexpr int IndexOf(TMainTab t) { return static_cast<int>(t); }
constexpr int IndexOf(TOutputTab t) { return static_cast<int>(t); }
constexpr int IndexOf(TMarkerSelection m) { return static_cast<int>(m); }
constexpr int IndexOf(TBackupPathChoice c) { return static_cast<int>(c); }
constexpr TMainTab MainTabAt(int index) { return static_cast<TMainTab>(index); }
constexpr TOutputTab OutputTabAt(int index) { return static_cast<TOutputTab>(index); }
constexpr TMarkerSelection MarkerSelectionAt(int index) {
  return index == 1 ? TMarkerSelection::WithoutMarker : index == 2 ? TMarkerSelection::WithMarker : TMarkerSelection::All;
}

// What a step wants the window to do; the default does nothing, so the
// steps run headless. The main window overrides what it shows.
class TKelnorView {
 public:
  virtual ~TKelnorView() = default;
  virtual void SelectOutputTab(TOutputTab tab) {}
  virtual void ShowOutputTab(TOutputTab tab) {}
  virtual void ClearPreview() {}
  virtual void SetBusy(bool busy) {}
  // The material-folder edit got a new text (the folder-edit change runs).
  virtual void MaterialFolderEditChanged(const AnsiString& folder) {}
  // Material list box row count changed (virtual list box).
  virtual void MaterialCountChanged(int count) {}
  // The shown material list is about to be rebuilt, and has been. The pairs
  // may nest; the window keeps its selection on the same files across the
  // outermost pair, so no row stays selected for whatever file moved into it.
  virtual void MaterialListChanging() {}
  virtual void MaterialListChanged() {}
  virtual void LinkedCountChanged(int count) {}

  // ---- Delete, rename and marker tools ------------------------------------------
  // The material list was scanned anew after files changed on disk: the
  // window previews what stays selected.
  virtual void MaterialReloaded() {}
  // Selects again the rows named by the setting "cNew".
  virtual void ReselectRenamedFile() {}
  // Previews the current selection of the material list again.
  virtual void ShowImage() {}
  // New text for the status item of the marker tools (lbRenamePreSuffix).
  virtual void RenameStatusChanged(const AnsiString& text) {}
  // ---- end of delete, rename and marker tools -------------------------------------
};

struct TKelnorState {
  TKelnorState();
  TKelnorState(const TKelnorState&) = delete;
  TKelnorState& operator=(const TKelnorState&) = delete;

  // ---- Shared lists, in creation order -------------------------------------
  std::unique_ptr<TStringList> BackupEntryRows;
  std::unique_ptr<TStringList> ZipLogLines;
  std::unique_ptr<TStringList> LinkedPathKeys;       // sorted, duplicates raise
  std::unique_ptr<TStringList> LinkedNameList;       // parallel to LinkedPathList
  std::unique_ptr<TStringList> LinkedPathList;       // sorted, duplicates ignored
  std::unique_ptr<TStringList> LinkedFileOrderList;
  std::unique_ptr<TStringList> DuplicateRows;
  std::unique_ptr<TStringList> ExportBuffer;         // text and CSV export lines
  std::unique_ptr<TMaterialList> MaterialFileList;   // sorted, duplicates ignored
  // The shown rows name entries of MaterialFileList (see TShownList).
  std::unique_ptr<TShownList> ShownPathList;
  std::unique_ptr<TShownList> ShownNameList;
  std::unique_ptr<TStringList> FoundFilesRows;
  std::unique_ptr<TStringList> LinkedFilterSource;
  std::unique_ptr<TStringList> HtmlExportBuffer;
  std::unique_ptr<TStringList> ExportPathList;

  // ---- Shared texts -----------------------------------------------------------
  AnsiString SettingsFolder;
  AnsiString SettingsFilePath;
  AnsiString HelpFilePath;
  AnsiString ProgramFolder = kNone;
  AnsiString MaterialFolder = kNone;
  AnsiString BackupFolder = kNone;
  AnsiString ExtractFolder = kNone;
  AnsiString LinkedDocsFilePath = kNone;
  AnsiString BackupFileName = kNone;
  AnsiString OpenedArchivePath = kNone;
  AnsiString BackupTargetFolder = kNone;
  AnsiString OwnBackupFolder = kNone;
  AnsiString DatabaseName = kNone;
  AnsiString DatabaseFolder;
  AnsiString ProfileIniName;
  AnsiString PluginFolder;
  AnsiString ReportFolder;
  AnsiString TemplateFilePath;
  // The material folder's own drive prefix ("C:\"). Listing a backup archive
  // keeps its prefix apart (ArchiveDrivePrefix) so renames in the material
  // folder never use an archive's drive.
  AnsiString MaterialDrivePrefix;
  AnsiString ArchiveDrivePrefix;

  // ---- Flags ----------------------------------------------------------------------
  bool StartingUp = false;
  bool FilterActive = false;
  bool LinkedFilterActive = false;
  bool FreshStart = false;
  bool DocsFileLoaded = false;
  bool MaterialScanned = false;
  bool StopRequested = false;
  bool DuplicateRenameMode = false;
  bool ExpertModeOn = false;
  bool ExcelInstalled = false;

  // ---- Control state the steps read (the window keeps them in step) ----------
  AnsiString ExportPathEdit = kNone;  // edGekopDocs
  AnsiString MaterialFolderEdit;      // edKelnorMap
  TBackupPathChoice BackupPathChoice = TBackupPathChoice::TavrineFolder;  // rgBackupPath
  bool ShowPaths = false;             // rgOutPut: 0 names, 1 full paths
  TMarkerSelection Selection = TMarkerSelection::All;  // rgSelecteer
  bool MarkerIsPrefix = false;        // rgToevoeging: 0 suffix, 1 prefix
  WideString MarkerText = L"_ntv";    // edToevoeging
  WideString FilterText;              // cFilterDocs, as typed
  bool FilterCaseSensitive = false;   // cbFilterCaseSensDocs

  // ---- Texts the steps produce for labels and status items -------------------------
  AnsiString CountLine;               // lbDocsAantal
  AnsiString ListCaption;             // lbNietGekopFiles
  AnsiString SelectionCaption;        // caption of rgSelecteer
  AnsiString FillStatus;              // status item lbVullijst
  AnsiString DatabaseLabel;           // lbActDB
  AnsiString DatabaseStatus;          // status item lbActDatabase
  AnsiString MaterialFolderLabel;     // lbActVK
  AnsiString LinkedLoadedStatus;      // status item lbVKLoaded
  AnsiString LinkedCountLabel;        // lbGekoppeldeBestanden
  std::unique_ptr<TStringList> MissingFiles;    // NEListBox, in file order
  std::unique_ptr<TStringList> MissingSummary;  // NEFiles memo
  std::unique_ptr<TStringList> InfoLines;       // Memo1 of the information page

  TKelnorView* View;
  TKelnorView DefaultView;
};

}  // namespace kelnor
