// The main window. It owns one TKelnorState (the shared lists, texts and
// flags of the main job) and wires its controls to the steps in
// MaterialScan, LinkedDocs and FolderDiscovery: control values are copied
// into the state before a step runs and the texts it produces are shown
// afterwards. The class is spread over several sources by concern:
//   mainform_create.cpp    construction and layout of the controls, menus, actions
//   mainform_settings.cpp  reading and writing Kelnor2.ini
//   mainform_idle.cpp      idle-time enabling, start-up, activation, close
//   mainform_lists.cpp     the result lists, filters, search and tab changes
//   mainform_folders.cpp   Tavrine's folders, the information and template pages
//   mainform_icons.cpp     the icons of the actions and menu entries
//   mainform_names.cpp     the file-name finder and the history editors
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "app/BackupWindow.h"
#include "app/DuplicateFinder.h"
#include "app/FoundFilesViewer.h"
#include "app/KelnorState.h"
#include "app/MarkerTools.h"
#include "app/PreviewPane.h"
#include "app/ZqShellFolders.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/ComCtrls.h"
#include "framework/ui/Dialogs.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/Menus.h"
#include "framework/ui/StdCtrls.h"
#include "imaging/PngImageList.h"
#include "skin/controls/SkinBoxCtrls.h"
#include "skinned_toolbar/SbCompound.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbHstcbo.h"
#include "support/EditAlign.h"
#include "support/PBClipBoard.h"
#include "support/PageControlEx.h"
#include "support/SxDialogs.h"
#include "support/SxEffectsImage.h"
#include "support/kwdMemo.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbSplitter.h"
#include "skinned_toolbar/SbTabs.h"
#include "skinned_toolbar/SbTextObjects.h"

namespace kelnor {

// The icon set: the name of an action or menu entry with the RCDATA
// resource holding its 16x16 PNG (resources/icons/manifest.txt).
struct TIconEntry {
  const char* Name;
  const char* Resource;
};
extern const TIconEntry kIconEntries[];
extern const int kIconEntryCount;

// Reads a PNG from stream into list under name; the new index, or -1 when
// the stream holds no PNG of the list's size (nothing is added then).
int AddPngIcon(TPngImageList* list, const AnsiString& name, TStream* stream);
// The same from an RCDATA resource of instance; -1 when it is missing.
int AddPngIconResource(TPngImageList* list, HINSTANCE instance, const AnsiString& name, const char* resource);
// The index of the image added under name, or -1.
int PngIconIndex(TPngImageList* list, const AnsiString& name);

class TMainForm : public TForm, public TKelnorView {
  KELNOR_CLASS(TMainForm, TForm)
 public:
  // settingsFolder: empty for the real one under the local application-data
  // folder; tests pass a folder of their own (with trailing backslash).
  explicit TMainForm(TComponent* owner = nullptr, const AnsiString& settingsFolder = AnsiString());
  ~TMainForm() override;

  TKelnorState& State() { return S; }

  // ---- Life of the window ----
  void FormCreate(TObject* sender);
  void FormActivate(TObject* sender);
  void FormDestroy(TObject* sender);
  // Asks before a close stops a backup, restore or listing that is running.
  void FormCloseQuery(TObject* sender, bool& canClose);
  // Tells the long runs where the window's close button is.
  void ConnectRuns();
  // Runs the first-activation steps once (the window's OnActivate calls it).
  void FirstActivation();
  // Paints whatever is invalid in the window now and lets it reach the screen.
  void ShowPaintedWindow();
  void IdleUpdate();
  void AppIdle(TObject* sender, bool& done);
  void SetMode(TObject* sender);
  void SetdbMode(BYTE mode);
  void SluitProgramma(TObject* sender);
  void FrisseStart(TObject* sender);
  void BtnHerstelVenstersClick(TObject* sender);
  void MenuShowTakenTab(TObject* sender);
  void MenuShowBackupTab(TObject* sender);
  void btnGoBigViewerClick(TObject* sender);
  void btnTerugClick(TObject* sender);
  void buttonPanelGVResize(TObject* sender);
  void SbItem4Click(TObject* sender);
  void BtnHelpOnlineClick(TObject* sender);
  void SbItem7Click(TObject* sender);
  void ShowInfo(TObject* sender);

  // ---- Settings ----
  void LaadData();
  void BewaarData();

  // ---- Folders ----
  void GetAllFolders();
  void ReadDocsFileHeader();
  void GetTarvineMap(TObject* sender);
  void edTavrineMapKeyUp(TObject* sender, WORD& key, TShiftState shift);
  // Finds the folders of the program folder, reads the export header and
  // closes the listed backup archive.
  void RereadProgramFolder();
  void edTavrineMapChange(TObject* sender);
  void GetInformatie(TObject* sender);
  void InstallSjabloon(TObject* sender);
  void BtnSluitInfoSjabloonClick(TObject* sender);
  void SbEdit1Click(TObject* sender);

  // ---- Material list, export, tabs ----
  void BepaalNietgekoppeldeBestanden(TObject* sender = nullptr);
  void ReloadMatFolder(TObject* sender);
  void SluitMateriaal(TObject* sender = nullptr);
  void OpenDocsFile(TObject* sender);
  void SluitDocumentenBestand(TObject* sender);
  void rgOutPutClick(TObject* sender);
  void rgSelecteerClick(TObject* sender);
  void ReselectRenamedFile() override;
  void cbFilterClick(TObject* sender);
  void cFilterDocsKeyUp(TObject* sender, WORD& key, TShiftState shift);
  void cFilterGekopKeyUp(TObject* sender, WORD& key, TShiftState shift);
  void TabControlActiveTabChange(TObject* sender);
  void OutputTabControlActiveTabChange(TObject* sender);
  void AdjustListBoxExtent(TCustomListBox* box);

  // ---- Result lists ----
  void ListBoxDocsData(TWinControl* control, int index, AnsiString& data);
  void ListBoxDocs2Data(TWinControl* control, int index, AnsiString& data);
  void ListBoxDocsDrawItem(TWinControl* control, int index, RECT rect, TOwnerDrawState state);
  void ListBoxDocsClick(TObject* sender);
  void ListBoxDocsMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void ListBoxDocs2MouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void ListBoxDocsMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void ListBoxDocsDblClick(TObject* sender);
  void ListBoxKup(TObject* sender, WORD& key, TShiftState shift);
  void ListBoxDocs2Click(TObject* sender);
  void ListBoxDocs2MouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void ListBoxDocs2KeyUp(TObject* sender, WORD& key, TShiftState shift);
  void ListBoxDocs2DblClick(TObject* sender);
  void BtnZoekenDocsClick(TObject* sender);
  void cZoekDocsChange(TObject* sender);
  void cbSearchCaseSensDocsClick(TObject* sender);
  void BtnFilterAanGekopClick(TObject* sender);
  void BtnFilterUitGekopClick(TObject* sender);
  // Selects the row of the linked list that holds path (none when empty or
  // gone) and makes it the current linked entry.
  void FollowLinkedSelection(const AnsiString& path);
  void BtnSluitInfoClick(TObject* sender);
  void BtnCloseNEFilesClick(TObject* sender);
  void BtnSaveNEFilesClick(TObject* sender);
  // "Opslaan ...": writes the list of the active output tab (BewaarText).
  void BtnSaveFilesClick(TObject* sender);
  void NEListBoxClick(TObject* sender);
  void NEListBoxDblClick(TObject* sender);
  void NEListBoxDrawItem(TWinControl* control, int index, RECT rect, TOwnerDrawState state);
  void OpenMatMap(TObject* sender);
  void OpenContFolder(TObject* sender);
  void Act_OpenUitvoerMapExecute(TObject* sender);
  void Act_OpenGekoppeldeBestanden(TObject* sender);
  int ShellErrorText(intptr_t code);
  void BuildInternalLink(int row);
  void cbInterneTavrineLinkClick(TObject* sender);
  void btnVerwerkWijzigingClick(TObject* sender);
  void BtnCopyLinktoClipboardClick(TObject* sender);
  // The preview pane shows the current row of either list.
  void ShowImage() override;
  void ShowImageDocs();

  // ---- Delete, rename and marker tools ----
  void VerwijderBestand(TObject* sender);
  void Hernaam(TObject* sender);
  void AddPreSuffix(TObject* sender);
  void BtnSluitVensterClick(TObject* sender);
  void BtnRenameClick(TObject* sender);
  void BtnAddToevoegingClick(TObject* sender);
  void BtnDelToevoegingClick(TObject* sender);
  void BtnClearLijstClick(TObject* sender);
  void RenameStatusChanged(const AnsiString& text) override;
  // Rows of the material list that are selected, in row order.
  std::vector<int> SelectedMaterialRows() const;
  // The row a command on "the current file" acts on: the current row when
  // it is selected, else the one selected row; -1 when neither names a file
  // the user chose.
  int ChosenMaterialRow() const;

  // ---- TKelnorView ----
  void SelectOutputTab(TOutputTab tab) override;
  void ShowOutputTab(TOutputTab tab) override;
  void ClearPreview() override;
  void SetBusy(bool busy) override;
  void MaterialFolderEditChanged(const AnsiString& folder) override;
  void MaterialCountChanged(int count) override;
  void MaterialListChanging() override;
  void MaterialListChanged() override;
  void LinkedCountChanged(int count) override;
  void MaterialReloaded() override;

  // ---- File-name finder and history editors (mainform_names.cpp) ----
  // "Vind bestanden met spaties etc ...": the modal finder dialog.
  void BtnFindFileswithSpacesClick(TObject* sender);
  // The history editors of the filter combos (by the active output tab)
  // and of the search combo.
  void EditFilterTekst(TObject* sender);
  void EditZoekTekst(TObject* sender);
  TAction* Act_Edit_zoektekst = nullptr;
  TSbItem *mnVindSpaties = nullptr, *mnEditFilter = nullptr, *mnEditZoek = nullptr;
  TSbPopupMenu* PopupTaken = nullptr;
  TSbSpeedButton *BtnEditFilterDocs = nullptr, *BtnEditFilterGekop = nullptr, *BtnEditZoekDocs = nullptr;

  // Shows the duplicate finder's tab and activates it.
  void SbItem35Click(TObject* sender);
  // Escape anywhere in the window stops a duplicate search or sort.
  void FormKeyUp(TObject* sender, WORD& key, TShiftState shift);

  // Selects a main tab and runs the tab-change handler as a click would.
  void SelectMainTab(TMainTab tab);
  TMainTab ActiveMainTab() const;
  TOutputTab ActiveOutputTab() const;
  // Copies the controls the steps read into the state.
  void SyncState();
  // Shows the texts the steps produced.
  void ShowStateTexts();

  // ---- Window state (also read by tests) ----
  TKelnorState S;
  int SelectedFileIndex = 0;
  int SelectedLinkedIndex = 0;
  int SelectedMissingIndex = 0;
  AnsiString DuplicateRenamePath;
  AnsiString OnlineHelpAddress;
  AnsiString SortScriptAddress;
  AnsiString SkinName = "Leopard";
  AnsiString DupFolder = kNone;
  AnsiString BackupListDateFormat = "dd-mm-yyyy";
  std::array<int, 6> FoundFilesColWidths{220, 90, 65, 65, 115, 610};
  AnsiString LinkTarget;
  bool Activated = false;
  TColor ExcelFoundColor = clRed;
  AnsiString ExcelFoundHint;

  // ---- Panes: components owned by the form that build their controls on a
  // parent the form gives them, keep their own state and offer typed
  // accessors (the form keeps only the pane) ----
  // The preview pane: its controls on the list tab, the kind shown and the
  // stored scales (owned by the form).
  TPreviewPane* Preview = nullptr;
  // The preview's views and caption line, right of the lists.
  TSbPanel* RightPanel = nullptr;
  // The picture with effects the preview area holds (105 x 105, empty,
  // behind the views).
  TSxSpecialImage* SxSpecialImage1 = nullptr;
  // The width of the lists' column left of RightPanel (from the tab's left).
  int ListWidth = 431;
  // The backup pages: their controls on the left panel's backup sheet and
  // on the backup tab, and the page state (owned by the form).
  TBackupWindow* Backup = nullptr;
  // The duplicate finder and the found-files viewer, on their main tabs
  // (owned by the form).
  TDuplicateFinderPane* Duplicates = nullptr;
  TFoundFilesPane* FoundFiles = nullptr;

  // ---- Components (all owned by the form) ----
  TZqSpecialFolderInfo* SpecialFolderInfo;
  TActionList* ActionList1;
  TSbPopupMenu* PopupListBoxDocs;
  // The actions' and menu entries' icons, from the program's resources
  // (empty when the program carries none).
  TPngImageList* Icons;
  // The title bar fills the window and holds its controls.
  TSbTitleBar* SbTitleBar1;
  TSbStatusBar* StatusBar;
  // The status bar's items; StatusItem gives them by the sb* index below.
  TSbLabelItem *lbMode, *lbVullijst, *lbActDatabase, *lbVKLoaded, *lbZipCount, *lbRenamePreSuffix;
  TSbColorItem* lbExcelFound;
  TSbCustomItem* StatusItem(int index) const;
  // The duplicate finder's sort progress, last on the status bar.
  TSbLabelItem* HintItem;
  // The main menu: skinned submenus in the title bar's item group, so the
  // menus sit in the skinned title bar and open as skinned popups.
  TSbSubmenuItem *mnBestand, *mnBeeld, *mnBewerken, *mnMode, *mnSkins, *mnHelp;
  // The "Skins" menu shows the skin group's items in place.
  TSbSkinGroupItem* SkinGroup;
  TSbItem *SbItem6, *setSimpleMode, *mnExpertMode, *mnFrisseStart, *mnDuplicates;
  TAction *Act_VindBestanden, *Act_HerlaadMat, *Act_SluitMateriaal, *Act_OpenDocsFile, *Act_Close_Docs,
      *Act_BewaarVerschil, *Act_SluitProgramma, *Act_Zoeken, *Act_OpenMateriaalMap, *Act_OpenContainingFolder,
      *Act_OpenUitvoerMap, *Act_OpenGekoppeldeBestandenAct, *Act_Info, *Act_SetMode, *Act_OutPut,
      *Act_Edit_filtertext, *Act_ShowLogFile, *Act_OpenBackup, *Act_Close_VK, *Act_Extract,
      *Act_DeleteSelectedFile, *Act_AddPreSuffix;
  TSbItem *mnHernoem, *mnVerwijder, *mnAddPreSuffix;

  // Left side
  TSbPanel* leftPanel;
  TSbSplitter* Splitter1;
  // The pages fill the control without a border; their own tabs are hidden.
  TPageControlEx* PageControlEx1;
  TTabSheet *TabSheet1, *TabSheet2;  // tasks; the backup pane's option pages
  TSbEdit *edTavrineMap, *edKelnorMap, *edGekopDocs;
  TSbButton *btnTavrineMap, *BtnFindFiles, *BtnOpenDocFile, *BtnCloseVK, *BtnHerlaad, *BtnSluitMat, *BtnClose;
  TSbLabel *lbActDB, *lbActVK1;
  TSbRadioGroup *rgOutPut, *rgSelecteer, *rgToevoeging;
  TSbCheckBox *cbLoadatStart, *cbViewerActief, *cbTextEditor, *cbUsePreSuffix;
  TSbEdit* edToevoeging;
  TSbLabel* SbLabel7;
  TSbButton *BtnAddToevoeging, *BtnDelToevoeging, *BtnRename, *BtnClearLijst, *BtnSluitVenster;
  TPathListMemo* kwdMemo;  // the collected paths, shown with their own letters
  TSxDragDrop* SxDragDrop1;
  // In the clipboard-viewer chain while the window lives; the lists put
  // names and links on the clipboard through its clipboard object.
  TPBClipBoard* ClipBoard;

  // Main tabs
  TSbTabControl* TabControl;
  TSbTabSheet *tabNietGekoppeld, *tabVoorAchterVoegsel, *tabGroteViewer, *tabBackup, *tabGevonden,
      *tabVindDubbeleBestanden;
  TSbPanel *buttonPanelGV, *panelViewer;
  TWebHost* WebBrowser2 = nullptr;
  TSbButton* btnTerug;
  // The big viewer's zoom buttons: the preview's zoom handlers.
  TSbButton *BtnPlusGV = nullptr, *BtnMinGV = nullptr;

  // Tab "Niet gekoppelde bestanden"
  TSbTabControl* PnFilterMat;
  TSbTabSheet *tabFilterZoek, *TABOpslaan1;
  TSbTabControl* PnFilterDocs;
  TSbTabSheet *tabFilterGekop, *TABOpslaan2;
  TsbHstcbo *cFilterDocs, *cFilterGekop, *cZoekDocs;
  TSbRadioButton *btnFilterAanDocs, *BtnFilterUitDocs, *BtnFilterAanGekop, *BtnFilterUitGekop;
  TSbCheckBox *cbFilterCaseSensDocs, *cbSearchCaseSensDocs, *cbFilterCaseGekop;
  TSbLabel *lbZoekDocs, *lbFilterDocs;
  TSbButton* BtnZoekenDocs;
  // Save controls, one set moved between the two "Opslaan" sheets
  TSbPanel* pnSaveControls;
  TSbRadioGroup *rgWelkeTextSoort, *rbWelkeSep;
  TSbCheckBox *cbSortCols, *cbShowImage, *cbColAtributes;
  TSbComboBox* rgExcelOutPutTypes;
  TskSkinComboBox* cbDocSize;
  TSbLabel* SbLabel9;
  TSbButton* BtnSaveFiles;
  // Link panel (created hidden)
  TSbPanel* ntLinkPanel;
  TSbCheckBox *cbInterneTavrineLink, *cbCopyLink;
  TEditAlign* edTavrineLink;
  TSbEdit* edEigenText;
  TSbLabel *SbLabel12, *SbLabel19, *SbLabel20, *lbTest001;
  TSbButton *btnVerwerkWijziging, *BtnCopyLinktoClipboard;

  TSbLabel *lbNietGekopFiles, *lbDocsAantal, *lbGekoppeldeBestanden, *lbMateriaal, *SbLabel13;
  TSbTabControl* OutputTabControl;
  TSbTabSheet *TabItemBestanden, *TabItemGekoppeldeFiles, *TabItemInfo, *TabInstSjabloon, *TabNEFiles;
  TListBox *ListBoxDocs, *ListBoxDocs2, *NEListBox;
  // The information page is a scroll-only viewer: no caret, the keys scroll.
  TPathListMemo* Memo1;  // the information page: folder names with their own letters
  TSxMemo* SxMemo1;  // how to get the template, on the page's own background
  TPathListMemo* NEFiles;  // the missing files' summary: the family tree with its own letters
  TSbEdit* SbEdit1;
  TSbButton *BtnVerversInfo, *BtnSluitInfo, *BtnSluitInfoSjabloon, *BtnCloseNEFiles, *BtnSaveNEFiles;

  // Dialogs
  TSxSaveDialog* SaveDial;
  TSxOpenDialog* OpenDial;

 private:
  // Recomputes through the presentation choice, then stores a non-empty
  // filter text in the history (with the filter on and more than one row).
  // wasActive is the filter state before the button or Enter, which a
  // filter text the matcher refuses leaves in place.
  void ApplyMaterialFilter(bool wasActive);
  void CreateControls();
  void CreateMenusAndActions();
  // The skin group in the "Skins" menu; a choice repaints the window.
  void CreateSkinsMenu();
  void SkinChosen(TObject* sender);
  // Fills Icons and gives the actions and menu entries their image index.
  void CreateIcons();
  void CreateLeftPanel();
  void CreateBackupPane();
  void CreateMainTabs();
  void CreateListTab();
  void CreateSaveControls();
  void CreateLinkPanel();
  void CreateMarkerTab();
  // The finder's menu entry, the editors' action, entries and buttons.
  void CreateNameTools();
  void ConnectPreview();
  void ConnectBackup();
  // The big viewer takes the view last shown, or the list tab takes it back.
  void MovePreviewViews(TMainTab tab);
  void LayoutPreview();
  void SetStatus(int index, const AnsiString& text);
  void ActivateHandler(TObject* sender);
  // Whether the list box shows paths (rgOutPut item 1).
  bool ShowsPaths() const;
  AnsiString AppDataFolder() const;

  AnsiString FSettingsOverride;
  bool FIdleSync = false;  // the idle rules set button states: no click handling
  bool FEditSync = false;  // a step shows a new material folder: no change handling
  // The files selected in the material list while its rows are rebuilt
  // (MaterialListChanging to MaterialListChanged, outermost pair).
  int FListChangeDepth = 0;
  std::vector<AnsiString> FKeptSelection;
  AnsiString FKeptCurrent;
};

// Status bar items, by index.
enum : int { sbMode, sbVullijst, sbActDatabase, sbVKLoaded, sbZipCount, sbExcelFound, sbRenamePreSuffix };

}  // namespace kelnor
