// The shell's folder-browse dialog as a component: options reduced to what
// the installed shell supports, a root given as a special folder (with
// fallbacks for folders that older shells lack) or as a path, a start
// folder, placement, a status line that follows the selection, an optional
// help button, and events for accepting a selection, filtering the shown
// items and typed text that is no valid item.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "support/SxBaseDlg.h"

namespace kelnor {

enum TOptionsDirectory : unsigned {
  odBrowseForComputer = 1u << 0, odOnlyDirectory = 1u << 1, odOnlyPrinters = 1u << 2,
  odNoBelowDomain = 1u << 3, odSystemAncestorsOnly = 1u << 4, odFileSystemDirectoryOnly = 1u << 5,
  odStatusAvailable = 1u << 6, odIncludeFiles = 1u << 7, odIncludeUrls = 1u << 8, odEditBox = 1u << 9,
  odNewDialogStyle = 1u << 10, odShareable = 1u << 11, odUsageHint = 1u << 12,
  odNoNewButtonFolder = 1u << 13, odValidate = 1u << 14,
};
using TOptionsDir = unsigned;
// The BIF_ flags of a set of options.
UINT BrowseFlagsOf(TOptionsDir options);
// The set as the setter of Options keeps it after a change from oldSet to newSet.
TOptionsDir ConsistentBrowseOptions(TOptionsDir oldSet, TOptionsDir newSet);
// The options a shell of the given version supports.
TOptionsDir OptionsForShell(TOptionsDir options, DWORD shellVersion);

enum TSxBrowsableObjectClass : unsigned {
  ocFolders = 1, ocNonFolders = 2, ocIncludeHidden = 4, ocInitOnFirstNext = 8, ocNetPrinterSrch = 16,
  ocSharable = 32, ocStorage = 64,
};
using TSxBrowsableObjectClasses = unsigned;
TSxBrowsableObjectClasses ObjectClassesFromEnumFlags(DWORD flags);
DWORD EnumFlagsFromObjectClasses(TSxBrowsableObjectClasses classes);

// A scoped enum: fpDefault is also a font pitch.
enum class TSxFolderPos { fpDefault, fpScreenCenter, fpFormCenter, fpTopLeft, fpTopRight, fpBottomLeft, fpBottomRight };

enum TFromDirectory {
  fdNoSpecialFolder, fdRootFolder, fdDesktop, fdRecycleBin, fdControlPanel, fdDesktopDirectory,
  fdMyComputer, fdFonts, fdNetHood, fdNetwork, fdPersonal, fdPrinters, fdPrograms, fdRecent, fdSendTo,
  fdStartMenu, fdStartup, fdTemplates, fdStartUpNonLocalized, fdCommonStartUpNonLocalized,
  fdCommonDocuments, fdCommonFavorites, fdCommonPrograms, fdCommonStartUp, fdCommonTemplates,
  fdCookies, fdFavorites, fdHistory, fdInternet, fdMyMusic, fdPrinthood, fdConnections, fdAppData,
  fdInternetCache, fdAdminTools, fdCommonAdminTools, fdCommonAppData, fdLocalAppData, fdMyPictures,
  fdProfile, fdProgramFiles, fdProgramFilesCommon, fdSystem, fdWindows, fdCDBurnArea, fdCommonMusic,
  fdCommonPictures, fdCommonVideo, fdMyDocuments, fdMyVideo, fdProfiles, fdResources,
  fdResourcesLocalized, fdCommonOEMLinks, fdComputersNearMe,
};
constexpr int FromDirectoryCount = fdComputersNearMe + 1;

// One row of the special-folder table.
struct TSpecialFolderInfo {
  int Csidl;
  DWORD ShellVersion;   // lowest shell that has it (major * 65536 + minor); 0: every shell
  bool NeedsNT;
  bool ByPath;          // looked up through SHGetFolderPathA when the shell lacks it
  int Fallback;         // a TFromDirectory, or -1
};
const TSpecialFolderInfo& SpecialFolderInfo(TFromDirectory value);

// Where the lookup of a special folder ends: the CSIDL to ask the shell
// for (0: the desktop), or, with ByPath, the CSIDL to ask SHGetFolderPathA.
struct TSpecialFolderLookup {
  int Value;   // the TFromDirectory the chain ended at, or -1 (none: the desktop)
  int Csidl;
  bool ByPath;
};
TSpecialFolderLookup ResolveSpecialFolder(TFromDirectory value, DWORD shellVersion, bool isNT);

// Version of shell32.dll (major in the high 16 bits), read once.
DWORD ShellVersion();
// For tests: pretend another shell version (0 restores the real one).
void SetShellVersionForTesting(DWORD version);

// Where a dialog of client size w x h goes; False for fpDefault (stays put).
bool FolderDialogPosition(TSxFolderPos pos, const RECT& work, const RECT& owner, int w, int h, int cxDlgFrame,
                          int cyDlgFrame, int cyCaption, POINT& topLeft);
// The path shortened in the middle with an ellipsis to fit width pixels
// with the font selected into dc.
AnsiString ShortenPathToWidth(HDC dc, const AnsiString& path, int width);

using TSxBrowseAcceptChange = TEvent<void(TObject* Sender, const AnsiString& NewFolder, bool& Accept)>;
using TSxDirChange = TEvent<void(TObject* Sender, const AnsiString& Directory)>;
using TSxGetEnumFlagsEvent = TEvent<void(TObject* Sender, const AnsiString& AFolder, TSxBrowsableObjectClasses& Flags)>;
using TSxShouldShowEvent = TEvent<void(TObject* Sender, const AnsiString& Item, bool& DoShow)>;
using TSxValidateFailedEvent = TEvent<void(TObject* Sender, const AnsiString& AEditText, bool& CanCloseDialog)>;

class TSxBrowseForFolderDialog : public TSxCommonDialogF {
  KELNOR_CLASS(TSxBrowseForFolderDialog, TSxCommonDialogF)
 public:
  explicit TSxBrowseForFolderDialog(TComponent* owner = nullptr);
  ~TSxBrowseForFolderDialog() override;

  // Shows the dialog modally; True when the user chose an item.
  bool Execute() override;

  const AnsiString& Directory() const { return directory_; }
  void SetDirectory(const AnsiString& v) { directory_ = v; }
  const AnsiString& DisplayName() const { return displayName_; }
  TOptionsDir Options() const { return options_; }
  void SetOptions(TOptionsDir v);
  TSxFolderPos Position() const { return position_; }
  void SetPosition(TSxFolderPos v) { position_ = v; }
  TFromDirectory RootDirectory() const { return rootDirectory_; }
  void SetRootDirectory(TFromDirectory v);
  // The root as a path; with a special folder set, that folder's path.
  AnsiString RootDirectoryPath() const;
  void SetRootDirectoryPath(const AnsiString& v);
  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& v) { title_ = v; }
  const AnsiString& StatusText() const { return statusText_; }
  void SetStatusText(const AnsiString& v) { statusText_ = v; }

  // While shown: the dialog window and the options in use.
  HWND DialogWindow() const { return dialog_; }
  TOptionsDir OptionsInUse() const { return optionsInUse_; }
  // The title text handed to the shell for the options in use.
  AnsiString ShellTitle(TOptionsDir optionsInUse) const;

  TSxBrowseAcceptChange OnAcceptChange;
  TSxDirChange OnChange;
  TSxGetEnumFlagsEvent OnGetEnumFlags;
  TNotifyEvent OnInitialized;
  TSxShouldShowEvent OnShouldShow;
  TSxValidateFailedEvent OnValidateFailed;

  // The item-id list of the last chosen item (null before the first).
  LPCITEMIDLIST SelectionItemIdList() const { return lastSelection_; }
  // The shell's callback (public for scripted tests, which play the shell).
  int Callback(HWND wnd, UINT msg, LPARAM lParam);
  // Answers of the folder filter installed into the dialog.
  HRESULT FilterShouldShow(IShellFolder* folder, PCUITEMID_CHILD item);
  HRESULT FilterGetEnumFlags(PCIDLIST_ABSOLUTE folder, DWORD* flags);

 private:
  class FolderFilter;
  static int CALLBACK BrowseCallbackProc(HWND wnd, UINT msg, LPARAM lParam, LPARAM data);
  static LRESULT CALLBACK DialogWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  HWND OwnerWindow() const;
  LPITEMIDLIST RootItemIdList() const;
  void UpdateStatusText(const AnsiString& path);
  void PlaceDialog();
  void CreateHelpButton();
  void ResetRunState();

  AnsiString directory_;
  AnsiString displayName_;
  TOptionsDir options_ = odStatusAvailable | odNewDialogStyle;
  TSxFolderPos position_ = TSxFolderPos::fpScreenCenter;
  TFromDirectory rootDirectory_ = fdNoSpecialFolder;
  AnsiString rootDirectoryPath_;
  AnsiString title_;
  AnsiString statusText_;

  // Run-time state of one execution.
  TOptionsDir optionsInUse_ = 0;
  HWND owner_ = nullptr;
  HWND dialog_ = nullptr;
  WNDPROC oldDialogProc_ = nullptr;
  bool placed_ = false;
  HWND helpButton_ = nullptr;
  int helpButtonDistance_ = 0;
  FolderFilter* filter_ = nullptr;
  // The item-id list of the last selection: kept until the next execution
  // or the component's end, and freed then.
  LPITEMIDLIST lastSelection_ = nullptr;
};

}  // namespace kelnor
