// The backup pages of the main window: hands the values of their controls
// to the backup runs, shows the texts the runs leave behind, and carries
// the click, list-view and drop handlers of the pages.
//
// The pane is a component owned by the main window. It builds its controls
// on the parents it is given (the option pages "Backup maken" and "Backup
// uitpakken", the progress bar, the listing and log pages of the backup
// tab), keeps the page state (TBackupPage) and offers the controls through
// Controls(). What belongs to the window (actions, the drop target, the
// status item, the main tab) comes in TBackupLinks.
#pragma once

#include <functional>
#include <vector>

#include "app/Backup.h"
#include "app/BackupLogView.h"
#include "app/PathListView.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/ComCtrls.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbTabs.h"
#include "support/SxDragDrop.h"
#include "framework/ui/ImgList.h"

namespace kelnor {

class TIniFile;

// The controls of the backup pages, as the pane built them (owned by the pane).
struct TBackupControls {
  // ---- Page "Backup maken"
  TSbTabControl* TabControl3 = nullptr;    // the two option pages; disabled while a backup runs
  TSbTabSheet* tabBackupMaken = nullptr;
  TSbTabSheet* tabBackupUitpakken = nullptr;
  TSbRadioGroup* rgZipWhat = nullptr;        // 0 linked documents, 1 material folder, 2 database only
  TSbCheckBox* cbIncDatabase = nullptr;
  TSbRadioGroup* rgZipExtensie = nullptr;    // 0 ".tvx", 1 ".zip"
  TSbEdit* edBackupFileName = nullptr;
  TSbRadioGroup* rgBackupPath = nullptr;     // 0 Tavrine's backup folder, 1 own folder
  TSbLabel* lbZipPath = nullptr;
  TSbEdit* edBackupPath = nullptr;
  TSbButton* edBackupPathButton = nullptr;   // opens the folder picker
  TSbTrackBar* tbZipCompression = nullptr;
  TSbLabel* lbMateCompressie = nullptr;
  TSbCheckBox* cbMaakLog1 = nullptr;
  TSbButton* BtnMaakBackup = nullptr;
  TSbLabel* lbTime = nullptr;
  TSbLabel* lbActVK = nullptr;               // the material folder (the window captions it)
  TSbProgressBar* ProgressBar = nullptr;

  // ---- Page "Backup uitpakken"
  TSbLabel* lbActieveZipZEZ = nullptr;
  TSbCheckBox* cbStandVKmap = nullptr;
  TSbButton* btnOpenBackup = nullptr;
  TSbButton* BtnCloseBackup = nullptr;
  TSbRadioGroup* rgOptions = nullptr;        // altijd, vragen, indien nieuwer, indien ouder, nooit
  TSbCheckBox* cbSelectedFiles = nullptr;
  TSbCheckBox* cbInclusiefDatabase = nullptr;
  TSbCheckBox* cbMaakLog = nullptr;
  TSbCheckBox* cbToMatMap = nullptr;
  TSbComboBox* edDrive = nullptr;
  TSbLabel* SbLabel14 = nullptr;
  TSbEdit* edExtractTo = nullptr;
  TSbButton* edExtractToButton = nullptr;    // opens the folder picker
  TSbGroupBox* SbGroupBox6 = nullptr;
  TSbCheckBox* cbUsePaths = nullptr;
  TSbButton* btnExtractFiles = nullptr;
  TSbButton* btnShowLogFile = nullptr;
  TSbLabel* lbTime2 = nullptr;

  // ---- The backup tab: listing, log and names
  TSbTabControl* TabControl1 = nullptr;
  TSbTabSheet* tabListviewBUp = nullptr;
  TSbTabSheet* tabLogbestand = nullptr;
  TSbTabSheet* tabBackupNames = nullptr;
  TSbLabel* lbCountFiles = nullptr;
  TSbLabel* SbLabel13 = nullptr;             // count line under the listing
  TPathListView* ListViewBackup = nullptr;
  TImageList* BackupSortImages = nullptr;    // the header's sort arrows
  TSbButton* btnSaveLogFile = nullptr;
  TSbLabel* lbLogFile = nullptr;
  TBackupLogMemo* SxMemo = nullptr;
};

// Where the pane builds its controls.
struct TBackupParents {
  TWinControl* Pages = nullptr;     // the option pages fill it
  TWinControl* Progress = nullptr;  // the progress bar runs along its bottom
  TWinControl* Results = nullptr;   // the listing and log pages fill it
};

// The window's parts the pane uses. Each may be null (or empty): the pane
// then leaves that part alone.
struct TBackupLinks {
  // Buttons that stand for an action get the action's handler.
  TAction* Act_OpenBackupBestand = nullptr;
  TAction* Act_Close_VK = nullptr;
  TAction* Act_Extract = nullptr;
  TAction* Act_ShowLogFile = nullptr;
  TSxDragDrop* SxDragDrop1 = nullptr;
  TSbCustomItem* lbZipCount = nullptr;       // status item
  TOpenDialog* OpenDial = nullptr;           // opens an archive
  // Shows the main tab "Backup maken of uitpakken" the way a click on it would.
  std::function<void()> ShowBackupTab;
};

class TBackupWindow : public TComponent, public TBackupView {
  KELNOR_CLASS(TBackupWindow, TComponent)
 public:
  // Builds the pages' controls on the parents (owned by the pane).
  TBackupWindow(TComponent* owner, TKelnorState& state, const TBackupParents& parents, const TBackupLinks& links);
  ~TBackupWindow() override;

  TBackupPage& Page() { return page_; }
  // The pane's controls (typed accessors).
  const TBackupControls& Controls() const { return c_; }

  // Gives the list view its settings (multi-select, row select, grid
  // lines, read-only, "Grootte" right-aligned; it turns virtual when an
  // archive is listed) and assigns the handlers below to their controls.
  void Connect();

  // Copies the control values into the page state before a run...
  void SyncPage();
  // ...and shows the texts the run left in it afterwards.
  void ShowTexts();

  // The pages' settings in Kelnor2.ini ("extract" and "backup" sections),
  // and the list view's column widths ("options" "col1".."col5"), read
  // into the controls and the shared state and written back from there.
  void LoadColumnWidths(TIniFile& ini);
  void SaveColumnWidths(TIniFile& ini) const;
  void LoadSettings(TIniFile& ini);
  void SaveSettings(TIniFile& ini) const;

  // ---- Handlers (assigned by Connect)
  void BtnMaakBackupClick(TObject* sender);
  void rgBackupPathClick(TObject* sender);
  void edZipPathSubEditButton0Click(TObject* sender);
  void tbZipCompressionChange(TObject* sender);
  void OpenBackupBestand(TObject* sender);
  void CloseZipFileClick(TObject* sender);
  void btnExtractFilesClick(TObject* sender);
  void GetDoelMapvoorBestanden(TObject* sender);
  void cbToMatMapClick(TObject* sender);
  void ShowLogBestand(TObject* sender);
  void BtnSaveLogFile2Click(TObject* sender);
  void ListViewBackupData(TObject* sender, TListItem* item);
  void ListViewBackupCustomDrawItem(TCustomListView* sender, TListItem* item, TCustomDrawState state,
                                    bool& defaultDraw);
  void ListViewBackupColumnClick(TObject* sender, TListColumn* column);
  void ListViewBackupDblClick(TObject* sender);
  void ListViewBackupKeyUp(TObject* sender, WORD& key, TShiftState shift);
  // Ctrl+A in the pages' fields.
  void EditKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void SxDragDrop1Drop(TObject* sender, POINT pos, TStrings* names);
  void TabControl3ActiveTabChange(TObject* sender);

  // Opens and lists an archive as the open dialog or a drop would.
  bool OpenArchive(const AnsiString& path);
  // The rows selected in the list view, in display order.
  std::vector<int> SelectedListRows() const;

  // ---- TBackupView
  void SetBusy(bool busy) override;
  void ShowProgress(bool visible) override;
  void Progress(int percent) override;
  void ProgressCaption(const AnsiString& text) override;
  void SetBackupTabsEnabled(bool on) override;
  void SetExtractEnabled(bool on) override;
  void SetArchiveButtonsEnabled(bool on) override;
  void ListingChanged(int count) override;
  void SetSortImage(int column, int image) override;
  void ClearSelection() override;
  void ShowBackupMainTab() override;
  void ShowListPage() override;
  void ShowLogPage() override;
  void ShowLogTab() override;
  void HideLogTab() override;
  void LogMemoChanged() override;

 private:
  // Runs a step between SyncPage and ShowTexts; the texts are shown also
  // when the step throws, and the exception goes on to the message loop.
  template <class F>
  auto Step(F&& f) -> decltype(f());
  void SetZipCountStatus(const AnsiString& text);
  void ShowDriveText();

  void Build(const TBackupParents& parents);
  void BuildSortImages();

  TKelnorState& s_;
  TBackupControls c_;
  TBackupLinks links_;
  TBackupPage page_;
  HWND focusBeforeRun_ = nullptr;  // the field that had the focus when a run began
};

}  // namespace kelnor
