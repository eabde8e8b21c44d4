// The backup pages of the main window: hands the values of their controls
// to the backup runs, shows the texts the runs leave behind, and carries
// the click, list-view and drop handlers of the pages. The main window
// owns one TBackupWindow and passes it the controls it created; every
// control pointer may be null, and a null control is simply left alone.
#pragma once

#include <functional>
#include <vector>

#include "app/Backup.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/ComCtrls.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbTabs.h"
#include "support/SxDragDrop.h"

namespace kelnor {

// The controls of the backup pages, as the main window created them. Not
// owned: the window owns them and outlives the TBackupWindow.
struct TBackupControls {
  // ---- Page "Backup maken"
  TSbRadioGroup* rgZipWhat = nullptr;        // 0 linked documents, 1 material folder, 2 database only
  TSbCheckBox* cbIncDatabase = nullptr;
  TSbRadioGroup* rgZipExtensie = nullptr;    // 0 ".tvx", 1 ".zip"
  TSbEdit* edBackupFileName = nullptr;
  TSbRadioGroup* rgBackupPath = nullptr;     // 0 Tavrine's backup folder, 1 own folder
  TSbEdit* edBackupPath = nullptr;
  TControl* edBackupPathButton = nullptr;  // opens the folder picker
  TSbTrackBar* tbZipCompression = nullptr;
  TSbLabel* lbMateCompressie = nullptr;
  TSbCheckBox* cbMaakLog1 = nullptr;
  TControl* BtnMaakBackup = nullptr;
  TSbLabel* lbTime = nullptr;
  TSbProgressBar* ProgressBar = nullptr;
  TWinControl* TabControl3 = nullptr;      // disabled while a backup runs; a tab control gets
                                           // TabControl3ActiveTabChange

  // ---- Page "Backup-bestand"
  TListView* ListViewBackup = nullptr;
  TSbLabel* lbCountFiles = nullptr;
  TSbLabel* SbLabel13 = nullptr;             // count line
  TSbLabel* lbActieveZipZEZ = nullptr;
  TSbCheckBox* cbStandVKmap = nullptr;
  TControl* btnOpenBackup = nullptr;
  TControl* BtnCloseBackup = nullptr;
  TAction* Act_OpenBackupBestand = nullptr;
  TAction* Act_Close_VK = nullptr;
  TSxDragDrop* SxDragDrop1 = nullptr;

  // ---- Page "Backup uitpakken"
  TSbRadioGroup* rgOptions = nullptr;        // altijd, vragen, indien nieuwer, indien ouder, nooit
  TSbCheckBox* cbSelectedFiles = nullptr;
  TSbCheckBox* cbInclusiefDatabase = nullptr;
  TSbCheckBox* cbMaakLog = nullptr;
  TSbCheckBox* cbToMatMap = nullptr;
  TSbComboBox* edDrive = nullptr;
  TSbEdit* edExtractTo = nullptr;
  TControl* edExtractToButton = nullptr;   // opens the folder picker
  TSbCheckBox* cbUsePaths = nullptr;
  TControl* btnExtractFiles = nullptr;
  TAction* Act_Extract = nullptr;
  TSbLabel* lbTime2 = nullptr;

  // ---- Page "Logbestand" and the tabs
  TSbTabControl* TabControl1 = nullptr;
  TSbTabSheet* tabListviewBUp = nullptr;
  TSbTabSheet* tabLogbestand = nullptr;
  TCustomMemo* SxMemo = nullptr;
  TSbLabel* lbLogFile = nullptr;
  TControl* btnSaveLogFile = nullptr;
  TAction* Act_ShowLogFile = nullptr;
  TSbTabControl* TabControl = nullptr;      // the main tabs
  TSbTabSheet* tabBackup = nullptr;          // "Backup maken of uitpakken"
  // Shows the main tab "Backup maken of uitpakken" the way a click on it
  // would; when empty TabControl simply switches to tabBackup.
  std::function<void()> ShowBackupTab;

  // ---- Status bar item lbZipCount
  TSbCustomItem* lbZipCount = nullptr;
};

class TBackupWindow : public TBackupView {
 public:
  TBackupWindow(TKelnorState& state, const TBackupControls& controls);
  ~TBackupWindow() override;
  TBackupWindow(const TBackupWindow&) = delete;
  TBackupWindow& operator=(const TBackupWindow&) = delete;

  TBackupPage& Page() { return page_; }
  const TBackupControls& Controls() const { return c_; }

  // Gives the list view its settings (multi-select, row select, grid
  // lines, read-only, "Grootte" right-aligned; it turns virtual when an
  // archive is listed) and assigns the handlers below to their controls.
  void Connect();

  // Copies the control values into the page state before a run...
  void SyncPage();
  // ...and shows the texts the run left in it afterwards.
  void ShowTexts();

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
  void HideLogTab() override;
  void LogMemoChanged() override;

 private:
  // Runs a step between SyncPage and ShowTexts; the texts are shown also
  // when the step throws, and the exception goes on to the message loop.
  template <class F>
  auto Step(F&& f) -> decltype(f());
  void SetZipCountStatus(const AnsiString& text);
  void ShowDriveText();

  TKelnorState& s_;
  TBackupControls c_;
  TBackupPage page_;
};

}  // namespace kelnor
