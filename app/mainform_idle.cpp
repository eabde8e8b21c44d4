// The life of the main window: creation, first activation, the idle-time
// rules that enable and show controls, the mode switch, closing and the
// fresh start, the help entries and the about box.
#include <cmath>

#include "app/BusyRun.h"
#include "app/Dialogs.h"
#include "app/GeneralRoutines.h"
#include "app/IgnoreErrors.h"
#include "app/about_unit.h"
#include "app/mainform_unit.h"
#include "framework/base/Files.h"
#include "support/FileRoutines.h"

namespace kelnor {

namespace {
const char* const kOnlineHelp = "https://www.kelnor.nl/help/index.html";
const char* const kSortScript = "https://www.kelnor.nl/help/sorttable.js";
// A message number no window of Kelnor's sends or posts.
constexpr UINT kNoSuchMessage = WM_APP + 0x3FF7;
}  // namespace

AnsiString TMainForm::AppDataFolder() const {
  if (!FSettingsOverride.empty()) return ExcludeTrailingPathDelimiter(FSettingsOverride);
  SpecialFolderInfo->SetFolderID(CsidlIdFromName("CSIDL_LOCAL_APPDATA"));
  SpecialFolderInfo->RefreshFolder();
  return SpecialFolderInfo->FolderPath() + "\\TavrineMateriaal";
}

void TMainForm::FormCreate(TObject*) {
  S.StartingUp = true;
  struct EndStart {
    TKelnorState& s;
    ~EndStart() { s.StartingUp = false; }
  } endStart{S};
  S.FreshStart = S.DocsFileLoaded = S.MaterialScanned = S.DuplicateRenameMode = false;
  S.BackupFileName = S.OpenedArchivePath = S.BackupTargetFolder = S.OwnBackupFolder = S.LinkedDocsFilePath = kNone;

  S.SettingsFolder = IncludeTrailingPathDelimiter(AppDataFolder());
  ForceDirectoryPath(S.SettingsFolder);
  S.SettingsFilePath = S.SettingsFolder + "Kelnor" + "2" + ".ini";
  S.HelpFilePath = ExtractFilePath(Application ? Application->ExeName() : AnsiString()) + "KelnorHelp.chm";
  OnlineHelpAddress = kOnlineHelp;
  S.MaterialFolder = S.BackupFolder = S.ProgramFolder = kNone;
  SbTitleBar1->SetCaption(L"Kelnor 2.20");
  S.ExtractFolder = kNone;
  TabControl->SetActiveTabIndex(IndexOf(TMainTab::Lists));
  OutputTabControl->SetActiveTabIndex(IndexOf(TOutputTab::Files));

  const WideString history = WidePathOf(ChangeFileExt(S.SettingsFilePath, ".dat"));
  for (TsbHstcbo* c : {cFilterDocs, cFilterGekop, cZoekDocs}) {
    c->SetIniFile(history);
    c->LoadHistory();
  }
  LaadData();
  ConnectBackup();
  S.FilterActive = S.LinkedFilterActive = false;
  GetAllFolders();
  S.DatabaseName = kNone;
  S.DatabaseLabel = "Stamboom: " + S.DatabaseName;
  lbActDB->SetCaption(WidePathOf(S.DatabaseLabel));
  S.StopRequested = false;
  SortScriptAddress = kSortScript;
  if (FileExists(PathTextOf(edGekopDocs->WideText()))) ReadDocsFileHeader();
  ntLinkPanel->SetLeft(PnFilterMat->Width() + 16);
  ntLinkPanel->SetTop(PnFilterMat->Top());
  S.ExcelInstalled = false;
  S.ExcelInstalled = IsExcelRegistered();
  ExcelFoundColor = S.ExcelInstalled ? RGB(0, 255, 0) : RGB(255, 0, 0);
  ExcelFoundHint = S.ExcelInstalled ? "Excel is op uw computer geinstalleerd" : "Excel is niet op uw computer geinstalleerd";
  lbExcelFound->SetColor(ExcelFoundColor);
  lbExcelFound->SetHint(AnsiToWide(ExcelFoundHint));
  if (Application) Application->OnIdle = TIdleEvent(this, &TMainForm::AppIdle);
}

void TMainForm::ActivateHandler(TObject* sender) { FormActivate(sender); }

void TMainForm::FormActivate(TObject*) {
  if (Activated) return;
  Activated = true;
  FirstActivation();
}

void TMainForm::FirstActivation() {
  try {
    tabGevonden->SetTabVisible(false);
    S.FreshStart = false;
    Backup->Controls().ListViewBackup->Items()->Clear();
    ListBoxDocs->SetCount(0);
    const int top = S.ExpertModeOn ? 103 : 75;
    RightPanel->SetTop(top);
    for (TSbPanel* p : {Preview->PanelImage(), Preview->PanelBrowser(), Preview->PanelText()}) p->SetBorders(false);
    LayoutPreview();
    Preview->PanelImage()->SetVisible(false);
    Preview->PanelBrowser()->SetVisible(false);
    Preview->PanelText()->BringToFront();
    lbDocsAantal->SetCaption(L"");
    Preview->NaamLabel()->SetCaption(L"");
    lbMateriaal->SetCaption(L"");
    TabControl->SetActiveTabIndex(IndexOf(TMainTab::Lists));
    Backup->Controls().TabControl1->SetActiveTabIndex(0);
    Backup->Controls().TabControl3->SetActiveTabIndex(0);
    PageControlEx1->SetActivePageIndex(0);
    PnFilterDocs->SetBounds(8, 8, PnFilterDocs->Width(), PnFilterDocs->Height());
    PnFilterDocs->SetVisible(false);
    PnFilterMat->SetActiveTabIndex(0);
    PnFilterDocs->SetActiveTabIndex(0);
    TabSheet1->SetTabVisible(false);
    TabSheet2->SetTabVisible(false);
    PageControlEx1->SetActivePageIndex(0);
    tabGroteViewer->SetTabVisible(false);
    tabVoorAchterVoegsel->SetTabVisible(false);
    tabVindDubbeleBestanden->SetTabVisible(false);
    TabNEFiles->SetTabVisible(false);
    BtnHerstelVenstersClick(this);
    // The window has just been shown and laid out; what follows (the
    // template question, the material scan) may take a while without a
    // look at the message queue. Paint the whole window now and hand the
    // picture to the screen, so the user never sees it half drawn meanwhile.
    ShowPaintedWindow();
    if (!FileExists(S.TemplateFilePath)) {
      KelnorMessage("Installeer svp sjabloon: gekoppelde_bestanden,\r\nzie help hoe dat moet.", kmInformation);
      InstallSjabloon(this);
    }
    if (cbLoadatStart->Checked()) {
      // Loading at start is a convenience: a failure leaves the list empty, as without it.
      IgnoreErrors([&] {
        BepaalNietgekoppeldeBestanden(this);
        if (ListBoxDocs->Count() > 0) {
          ListBoxDocs->SetItemIndex(0);
          if (ListBoxDocs->MultiSelect()) ListBoxDocs->SetSelected(0, true);
          SelectedFileIndex = 0;
          ShowImage();
        }
      });
    } else {
      // Nothing was loaded yet, so nothing is left half-closed.
      IgnoreErrors([&] {
        SluitMateriaal(this);
      });
    }
  } catch (...) {
    // The window stays up whatever failed here.
  }
}

void TMainForm::ShowPaintedWindow() {
  if (!HandleAllocated()) return;
  // At the start its place is still covered: it paints whole beneath the
  // cover and appears now, laid out, rather than after the work that follows.
  AppearPainted();
  RedrawWindow(Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Where the screen is composed from the windows' own buffers, these reach
  // it when the program looks at its queue and finds nothing to do. A look
  // for a message no window here uses finds nothing, takes nothing off the
  // queue, and so lets the picture through.
  MSG none;
  PeekMessageW(&none, Handle(), kNoSuchMessage, kNoSuchMessage, PM_NOREMOVE);
}

void TMainForm::AppIdle(TObject*, bool& done) {
  IdleUpdate();
  done = true;
}

void TMainForm::IdleUpdate() {
  if (FoundFiles) FoundFiles->UpdateIdle();
  const bool preSuffix = cbUsePreSuffix->Checked();
  Act_BewaarVerschil->SetEnabled(ListBoxDocs->Count() > 0 && ActiveOutputTab() == TOutputTab::Files);
  kwdMemo->SetEnabled(preSuffix);
  BtnRename->SetEnabled(preSuffix && ListBoxDocs->SelCount() > 0);
  for (TControl* c : std::initializer_list<TControl*>{edToevoeging, rgToevoeging, BtnAddToevoeging, BtnDelToevoeging, SbLabel7})
    c->SetEnabled(preSuffix);
  BtnClearLijst->SetEnabled(kwdMemo->Lines()->Count() > 0);
  const bool docsOpen = S.LinkedDocsFilePath != kNone;
  SbItem6->SetEnabled(docsOpen);
  BtnCloseVK->SetEnabled(docsOpen);
  ListBoxDocs->SetEnabled(S.ShownPathList->Count() > 0);
  const bool viewer = cbViewerActief->Checked();
  Preview->btnGoBigViewer()->SetEnabled(viewer);
  Preview->cbWordWrap()->SetEnabled(viewer);
  Splitter1->SetVisible(viewer);
  btnFilterAanDocs->SetEnabled(S.MaterialScanned);
  BtnFilterUitDocs->SetEnabled(S.MaterialScanned);
  FIdleSync = true;
  if (btnFilterAanDocs->Checked() != S.FilterActive) btnFilterAanDocs->SetChecked(S.FilterActive);
  if (BtnFilterUitDocs->Checked() != !S.FilterActive) BtnFilterUitDocs->SetChecked(!S.FilterActive);
  FIdleSync = false;
  Act_ShowLogFile->SetEnabled(Backup->Controls().SxMemo->Lines()->Count() > 0);
  const bool ownBackup = Backup->Controls().rgBackupPath->ItemIndex() == IndexOf(TBackupPathChoice::OwnFolder);
  Backup->Controls().lbZipPath->SetEnabled(ownBackup);
  Backup->Controls().edBackupPath->SetEnabled(ownBackup);
  Backup->Controls().SbGroupBox6->SetEnabled(Backup->Controls().cbUsePaths->Checked());
  Act_HerlaadMat->SetCaption(S.MaterialScanned ? "Herlaad materiaal" : "Laad materiaal");
  // A disabled tab cannot be chosen; its sheet goes with it, in case it is
  // the one shown.
  for (TSbTabSheet* sheet : {TABOpslaan1, TABOpslaan2, TabItemGekoppeldeFiles}) {
    const bool on = sheet == TABOpslaan1 ? S.MaterialScanned : S.DocsFileLoaded;
    sheet->Item()->SetEnabled(on);
    sheet->SetEnabled(on);
  }
  Act_SluitMateriaal->SetEnabled(S.MaterialScanned);
  Backup->Controls().btnSaveLogFile->SetEnabled(Backup->Controls().SxMemo->Lines()->Count() > 2);
  const bool toMat = Backup->Controls().cbToMatMap->Checked();
  Backup->Controls().edExtractTo->SetEnabled(!toMat);
  Backup->Controls().cbUsePaths->SetEnabled(!toMat);
  Backup->Controls().SbLabel14->SetEnabled(!toMat);
  const bool missing = NEFiles->Lines()->Count() > 0;
  NEFiles->SetEnabled(missing);
  NEListBox->SetEnabled(missing);
  const int kind = rgWelkeTextSoort->ItemIndex();
  cbSortCols->SetVisible(kind == 2);
  cbShowImage->SetVisible(kind == 2);
  SbLabel9->SetVisible(cbShowImage->Checked() && kind == 2);
  cbDocSize->SetVisible(cbShowImage->Checked() && kind == 2);
  rbWelkeSep->SetVisible(kind == 1);
  Preview->ScaleCombo()->SetEnabled(Preview->rbPercentage()->Checked());
  const bool link = cbInterneTavrineLink->Checked();
  ntLinkPanel->SetHeight(link ? PnFilterMat->Height() : 35);
  for (TControl* c : std::initializer_list<TControl*>{btnVerwerkWijziging, edTavrineLink, SbLabel12, edEigenText,
                                                      BtnCopyLinktoClipboard, SbLabel19, SbLabel20})
    c->SetVisible(link);
  rgExcelOutPutTypes->SetVisible(kind == 3 && S.ExcelInstalled);
  cbColAtributes->SetVisible(kind == 4);
}

void TMainForm::SetMode(TObject*) { SetdbMode(1); }

void TMainForm::SetdbMode(BYTE mode) {
  S.ExpertModeOn = mode == 1;
  if (mode != 1) return;
  rgSelecteer->SetVisible(true);
  cFilterDocs->SetVisible(true);
  lbZoekDocs->SetVisible(true);
  ListBoxDocs->SetMultiSelect(true);
  tabVoorAchterVoegsel->SetTabVisible(true);
  Act_Edit_filtertext->SetEnabled(true);
  SetStatus(sbVullijst, "");
  SetStatus(sbMode, "Expert-mode");
}

void TMainForm::SluitProgramma(TObject*) { Close(); }

namespace {
// The row of the title bar that carries its buttons.
TSbTitleToolbar* TitleToolbarIn(TWinControl* w) {
  if (!w) return nullptr;
  for (int i = 0; i < w->ControlCount(); ++i) {
    if (auto* bar = dynamic_cast<TSbTitleToolbar*>(w->Controls(i))) return bar;
    if (auto* inner = dynamic_cast<TWinControl*>(w->Controls(i)))
      if (TSbTitleToolbar* bar = TitleToolbarIn(inner)) return bar;
  }
  return nullptr;
}
}  // namespace

void TMainForm::ConnectRuns() {
  // The title bar's close button is the one way to ask for a close that a
  // run sees while it keeps the user's other clicks waiting.
  TRunWindow w;
  w.CloseButtonWindow = [this]() -> HWND {
    TSbTitleToolbar* bar = TitleToolbarIn(SbTitleBar1);
    return bar && bar->HandleAllocated() ? bar->Handle() : nullptr;
  };
  w.IsCloseButtonAt = [this](POINT p) {
    TSbTitleToolbar* bar = TitleToolbarIn(SbTitleBar1);
    TTBItemViewer* v = bar ? bar->View()->ViewerAtPoint(p) : nullptr;
    return v && v->Item() == SbTitleBar1->Options()->CloseButton();
  };
  w.Close = [this] { Close(); };
  TBusyRun::SetWindow(w);
}

void TMainForm::FormCloseQuery(TObject*, bool& canClose) {
  if (!TBusyRun::Running()) return;
  // Closing in the middle of a backup or restore would leave half an
  // archive or half the files; the run stops first, then the window closes.
  canClose = false;
  if (KelnorMessage("Kelnor is nog bezig met een backup, het uitpakken of het lezen van een backup-bestand.\r\n"
                    "Wilt u dit afbreken en Kelnor sluiten?",
                    kmConfirmation) == IDYES)
    TBusyRun::StopAndClose();
}

void TMainForm::FormDestroy(TObject*) {
  if (!S.FreshStart) BewaarData();
}

void TMainForm::FrisseStart(TObject*) {
  const int answer = KelnorMessage(
      "Bij een Frisse Start worden alle bewaarde gegevens verwijderd, behalve de filter-items,\r"
      "tevens wordt het programma gesloten,\r"
      "druk [Ja of Nee] [Yes of No] ",
      kmConfirmation);
  if (answer != IDYES) return;
  const AnsiString folder = AppDataFolder();
  S.FreshStart = true;
  if (!DeleteFile(folder + "\\Kelnor2.ini"))
    KelnorMessage("Kan het bestand: Kelnor2.ini niet verwijderen", kmError);
  Close();
}

void TMainForm::BtnHerstelVenstersClick(TObject*) {
  tabVoorAchterVoegsel->SetTabVisible(false);
  tabGroteViewer->SetTabVisible(false);
  TabItemInfo->SetTabVisible(false);
  TabInstSjabloon->SetTabVisible(false);
  TabNEFiles->SetTabVisible(false);
  SelectOutputTab(TOutputTab::Files);
  SelectMainTab(TMainTab::Lists);
}

void TMainForm::MenuShowTakenTab(TObject*) {
  TabSheet1->SetTabVisible(false);
  TabSheet2->SetTabVisible(false);
  PageControlEx1->SetActivePageIndex(0);
  SelectMainTab(TMainTab::Lists);
}

void TMainForm::MenuShowBackupTab(TObject*) {
  TabSheet1->SetTabVisible(false);
  TabSheet2->SetTabVisible(false);
  PageControlEx1->SetActivePageIndex(1);
  SelectMainTab(TMainTab::Backup);
  Backup->Controls().TabControl3->SetActiveTabIndex(0);
}

void TMainForm::btnGoBigViewerClick(TObject*) {
  tabGroteViewer->SetTabVisible(true);
  SelectMainTab(TMainTab::BigViewer);
}

void TMainForm::btnTerugClick(TObject*) {
  SelectMainTab(TMainTab::Lists);
  tabGroteViewer->SetTabVisible(false);
}

void TMainForm::buttonPanelGVResize(TObject*) {
  btnTerug->SetLeft(static_cast<int>(std::lround(buttonPanelGV->Width() / 2.0)) -
                    static_cast<int>(std::lround(btnTerug->Width() / 2.0)));
}

void TMainForm::SbItem4Click(TObject*) { OpenWithProgram(S.HelpFilePath, Handle()); }
void TMainForm::BtnHelpOnlineClick(TObject*) { OpenWithProgram(OnlineHelpAddress, Handle()); }
void TMainForm::SbItem7Click(TObject*) { OpenWithProgram(IncludeTrailingPathDelimiter(AppDataFolder()), Handle()); }

void TMainForm::ShowInfo(TObject*) {
  std::unique_ptr<TAboutBoxForm> box(new TAboutBoxForm(this));
  box->ShowModal();
}

TSbCustomItem* TMainForm::StatusItem(int index) const {
  TSbCustomItem* const items[] = {lbMode, lbVullijst, lbActDatabase, lbVKLoaded, lbZipCount, lbExcelFound,
                                  lbRenamePreSuffix};
  return index >= 0 && index < static_cast<int>(std::size(items)) ? items[index] : nullptr;
}

void TMainForm::SetStatus(int index, const AnsiString& text) {
  // A status names files and folders as path texts: shown by their letters.
  if (TSbCustomItem* item = StatusItem(index)) item->SetCaption(WidePathOf(text));
}

void TMainForm::SetBusy(bool busy) {
  if (Screen) Screen->SetCursor(busy ? crHourGlass : crDefault);
}

}  // namespace kelnor
