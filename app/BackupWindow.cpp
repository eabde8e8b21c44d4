#include "app/BackupWindow.h"

#include "app/BackupList.h"
#include "app/BackupRestore.h"
#include "framework/ui/Forms.h"

namespace kelnor {

namespace {
void Caption(TSbLabel* l, const AnsiString& text) {
  if (l && WideToAnsi(l->Caption()) != text) l->SetCaption(AnsiToWide(text));
}
void Enable(TControl* c, bool on) {
  if (c) c->SetEnabled(on);
}
void Enable(TAction* a, bool on) {
  if (a) a->SetEnabled(on);
}
bool Checked(TSbCheckBox* c, bool otherwise) { return c ? c->Checked() : otherwise; }
int Index(TSbRadioGroup* g, int otherwise) { return g && g->ItemIndex() >= 0 ? g->ItemIndex() : otherwise; }
}  // namespace

TBackupWindow::TBackupWindow(TKelnorState& state, const TBackupControls& controls) : s_(state), c_(controls) {
  page_.View = this;
}

TBackupWindow::~TBackupWindow() { page_.View = &page_.DefaultView; }

template <class F>
auto TBackupWindow::Step(F&& f) -> decltype(f()) {
  SyncPage();
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      ShowTexts();
    } else {
      auto result = f();
      ShowTexts();
      return result;
    }
  } catch (...) {
    ShowTexts();
    throw;
  }
}

void TBackupWindow::Connect() {
  if (TListView* lv = c_.ListViewBackup) {
    lv->SetMultiSelect(true);
    lv->SetRowSelect(true);
    lv->SetGridLines(true);
    lv->SetReadOnly(true);
    if (lv->Columns()->Count() > 2) lv->Columns()->Items(2)->SetAlignment(taRightJustify);
    lv->OnData = TLVDataEvent(this, &TBackupWindow::ListViewBackupData);
    lv->OnCustomDrawItem = TLVCustomDrawItemEvent(this, &TBackupWindow::ListViewBackupCustomDrawItem);
    lv->OnColumnClick = TLVColumnClickEvent(this, &TBackupWindow::ListViewBackupColumnClick);
    lv->OnDblClick = TNotifyEvent(this, &TBackupWindow::ListViewBackupDblClick);
    lv->OnKeyUp = TKeyEvent(this, &TBackupWindow::ListViewBackupKeyUp);
  }
  auto click = [this](TControl* c, void (TBackupWindow::*m)(TObject*)) {
    if (c) c->OnClick = TNotifyEvent(this, m);
  };
  auto execute = [this](TAction* a, void (TBackupWindow::*m)(TObject*)) {
    if (a) a->SetOnExecute(TNotifyEvent(this, m));
  };
  click(c_.BtnMaakBackup, &TBackupWindow::BtnMaakBackupClick);
  click(c_.rgBackupPath, &TBackupWindow::rgBackupPathClick);
  click(c_.cbToMatMap, &TBackupWindow::cbToMatMapClick);
  click(c_.btnSaveLogFile, &TBackupWindow::BtnSaveLogFile2Click);
  click(c_.edBackupPathButton, &TBackupWindow::edZipPathSubEditButton0Click);
  click(c_.edExtractToButton, &TBackupWindow::GetDoelMapvoorBestanden);
  if (auto* tabs = dynamic_cast<TSbTabControl*>(c_.TabControl3))
    tabs->OnActiveTabChange = TSbTabChangeEvent([this](TObject* s, int) { TabControl3ActiveTabChange(s); });
  // Buttons that stand for an action get the action's handler; without the
  // action the button carries it.
  if (c_.Act_OpenBackupBestand)
    execute(c_.Act_OpenBackupBestand, &TBackupWindow::OpenBackupBestand);
  else
    click(c_.btnOpenBackup, &TBackupWindow::OpenBackupBestand);
  if (c_.Act_Close_VK)
    execute(c_.Act_Close_VK, &TBackupWindow::CloseZipFileClick);
  else
    click(c_.BtnCloseBackup, &TBackupWindow::CloseZipFileClick);
  if (c_.Act_Extract)
    execute(c_.Act_Extract, &TBackupWindow::btnExtractFilesClick);
  else
    click(c_.btnExtractFiles, &TBackupWindow::btnExtractFilesClick);
  execute(c_.Act_ShowLogFile, &TBackupWindow::ShowLogBestand);
  if (c_.tbZipCompression) c_.tbZipCompression->OnChange = TNotifyEvent(this, &TBackupWindow::tbZipCompressionChange);
  if (c_.SxDragDrop1) c_.SxDragDrop1->OnDrop = TSxDropEvent(this, &TBackupWindow::SxDragDrop1Drop);
}

void TBackupWindow::SyncPage() {
  TBackupPage& p = page_;
  p.ZipWhat = Index(c_.rgZipWhat, p.ZipWhat);
  p.IncludeDatabase = Checked(c_.cbIncDatabase, p.IncludeDatabase);
  p.ZipExtension = Index(c_.rgZipExtensie, p.ZipExtension);
  if (c_.edBackupFileName) p.FileNameEdit = WideToAnsi(c_.edBackupFileName->Text());
  if (c_.edBackupPath) p.PathEdit = WideToAnsi(c_.edBackupPath->Text());
  s_.BackupPathChoice = Index(c_.rgBackupPath, s_.BackupPathChoice);
  if (c_.tbZipCompression) p.CompressionLevel = c_.tbZipCompression->Position();
  p.MakeBackupLog = Checked(c_.cbMaakLog1, p.MakeBackupLog);
  p.StandardBackupFolder = Checked(c_.cbStandVKmap, p.StandardBackupFolder);
  p.OverwriteChoice = Index(c_.rgOptions, p.OverwriteChoice);
  p.SelectedOnly = Checked(c_.cbSelectedFiles, p.SelectedOnly);
  p.IncludeDatabaseFiles = Checked(c_.cbInclusiefDatabase, p.IncludeDatabaseFiles);
  p.MakeRestoreLog = Checked(c_.cbMaakLog, p.MakeRestoreLog);
  p.ToMaterialFolder = Checked(c_.cbToMatMap, p.ToMaterialFolder);
  if (TSbComboBox* d = c_.edDrive) {
    p.DriveItems.clear();
    for (int i = 0; i < d->Items()->Count(); ++i) p.DriveItems.push_back(WideToAnsi(d->Items()->Get(i)));
    const int i = d->ItemIndex();
    p.DriveText = WideToAnsi(i >= 0 && i < d->Items()->Count() ? d->Items()->Get(i) : d->Text());
  }
  if (c_.edExtractTo) p.ExtractToEdit = WideToAnsi(c_.edExtractTo->Text());
  p.UsePaths = Checked(c_.cbUsePaths, p.UsePaths);
  p.SelectedRows = SelectedListRows();
}

void TBackupWindow::ShowTexts() {
  const TBackupPage& p = page_;
  if (c_.edBackupFileName && WideToAnsi(c_.edBackupFileName->Text()) != p.FileNameEdit)
    c_.edBackupFileName->SetText(AnsiToWide(p.FileNameEdit));
  if (c_.edBackupPath) {
    if (WideToAnsi(c_.edBackupPath->Text()) != p.PathEdit) c_.edBackupPath->SetText(AnsiToWide(p.PathEdit));
    c_.edBackupPath->SetHint(AnsiToWide(p.PathEdit));
  }
  if (c_.edExtractTo && WideToAnsi(c_.edExtractTo->Text()) != p.ExtractToEdit)
    c_.edExtractTo->SetText(AnsiToWide(p.ExtractToEdit));
  Caption(c_.lbTime, p.TimeText);
  Caption(c_.lbTime2, p.TimeText2);
  Caption(c_.lbActieveZipZEZ, p.ActiveArchive);
  if (c_.lbActieveZipZEZ) c_.lbActieveZipZEZ->SetHint(AnsiToWide(p.ActiveArchive));
  Caption(c_.lbCountFiles, p.CountFilesLine);
  Caption(c_.SbLabel13, p.CountLine);
  Caption(c_.lbLogFile, p.LogFileLabel);
  SetZipCountStatus(p.ZipCountStatus);
  ShowDriveText();
}

void TBackupWindow::SetZipCountStatus(const AnsiString& text) {
  if (c_.lbZipCount) c_.lbZipCount->SetCaption(AnsiToWide(text));
}

void TBackupWindow::ShowDriveText() {
  TSbComboBox* d = c_.edDrive;
  if (!d || page_.DriveText.empty()) return;
  const int i = d->Items()->IndexOf(AnsiToWide(page_.DriveText));
  if (i >= 0 && i != d->ItemIndex()) d->SetItemIndex(i);
}

std::vector<int> TBackupWindow::SelectedListRows() const {
  std::vector<int> rows;
  TListView* lv = c_.ListViewBackup;
  if (!lv || !lv->HandleAllocated()) return rows;
  int i = -1;
  while ((i = static_cast<int>(SendMessageA(lv->Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >=
         0)
    rows.push_back(i);
  return rows;
}

// ---- Handlers

void TBackupWindow::BtnMaakBackupClick(TObject*) {
  Step([&] { MaakBackup(s_, page_); });
}

void TBackupWindow::rgBackupPathClick(TObject*) {
  Step([&] { BackupPathChoiceChanged(s_, page_); });
}

void TBackupWindow::edZipPathSubEditButton0Click(TObject*) {
  Step([&] { ChooseBackupFolder(s_, page_); });
}

void TBackupWindow::tbZipCompressionChange(TObject*) {
  if (c_.tbZipCompression) Caption(c_.lbMateCompressie, CompressionLevelText(c_.tbZipCompression->Position()));
}

bool TBackupWindow::OpenArchive(const AnsiString& path) {
  return Step([&] { return OpenBackupArchive(s_, page_, path); });
}

void TBackupWindow::OpenBackupBestand(TObject*) {
  Step([&] { kelnor::OpenBackupBestand(s_, page_); });
}

void TBackupWindow::CloseZipFileClick(TObject*) {
  Step([&] { CloseZipFile(s_, page_); });
}

void TBackupWindow::btnExtractFilesClick(TObject*) {
  Step([&] { BtnExtractFilesClick(s_, page_); });
}

void TBackupWindow::GetDoelMapvoorBestanden(TObject*) {
  Step([&] { ChooseExtractFolder(s_, page_); });
}

void TBackupWindow::cbToMatMapClick(TObject*) {
  if (!Checked(c_.cbToMatMap, false)) return;
  // A material folder on a network path has no drive among the items: the
  // choice is left as it was.
  Step([&] { SelectMaterialDrive(s_, page_); });
}

void TBackupWindow::ShowLogBestand(TObject*) {
  Step([&] { kelnor::ShowLogBestand(page_); });
}

void TBackupWindow::BtnSaveLogFile2Click(TObject*) {
  Step([&] { SaveLogFile(s_, page_); });
}

void TBackupWindow::ListViewBackupData(TObject*, TListItem* item) {
  TStringList fields;
  if (!BackupRowFields(s_, item->Index(), &fields) || fields.Count() == 0) return;
  item->SetCaption(fields[0]);
  const int columns = c_.ListViewBackup ? c_.ListViewBackup->Columns()->Count() : fields.Count();
  for (int i = 1; i < columns && i < fields.Count(); ++i) item->SubItems()->Add(fields[i]);
}

void TBackupWindow::ListViewBackupCustomDrawItem(TCustomListView* sender, TListItem* item, TCustomDrawState,
                                                 bool&) {
  sender->Canvas()->Brush()->SetColor(static_cast<TColor>(BackupRowColor(item->Index())));
}

void TBackupWindow::ListViewBackupColumnClick(TObject*, TListColumn* column) {
  if (!column) return;
  BackupColumnClick(s_, page_, column->Index());
}

void TBackupWindow::ListViewBackupDblClick(TObject*) {
  if (!c_.ListViewBackup) return;
  const int row = c_.ListViewBackup->ItemIndex();
  if (row >= 0) BackupOpenRow(s_, page_, row);
}

void TBackupWindow::ListViewBackupKeyUp(TObject*, WORD& key, TShiftState shift) {
  TListView* lv = c_.ListViewBackup;
  if (!lv || key != 65 || !(shift & ssCtrl)) return;
  lv->Items()->BeginUpdate();
  try {
    lv->SelectAll();
  } catch (...) {
    lv->Items()->EndUpdate();
    throw;
  }
  lv->Items()->EndUpdate();
}

void TBackupWindow::SxDragDrop1Drop(TObject*, POINT, TStrings* names) {
  std::vector<AnsiString> list;
  if (names)
    for (int i = 0; i < names->Count(); ++i) list.push_back(names->Get(i));
  Step([&] { BackupFilesDropped(s_, page_, list); });
}

void TBackupWindow::TabControl3ActiveTabChange(TObject*) {
  try {
    if (c_.ListViewBackup && c_.ListViewBackup->CanFocus()) c_.ListViewBackup->SetFocus();
  } catch (...) {
    // The list may not take the focus while the page is hidden; nothing to do.
  }
}

// ---- TBackupView

void TBackupWindow::SetBusy(bool busy) {
  if (Screen) Screen->SetCursor(busy ? crHourGlass : crDefault);
}

void TBackupWindow::ShowProgress(bool visible) {
  if (c_.ProgressBar) c_.ProgressBar->SetVisible(visible);
}

void TBackupWindow::Progress(int percent) {
  if (c_.ProgressBar) c_.ProgressBar->SetPosition(percent);
}

void TBackupWindow::ProgressCaption(const AnsiString& text) {
  if (!c_.ProgressBar) return;
  c_.ProgressBar->SetCaption(AnsiToWide(text));
  c_.ProgressBar->SetCaptionType(text.empty() ? pctPercentage : pctDefault);
}

void TBackupWindow::SetBackupTabsEnabled(bool on) { Enable(c_.TabControl3, on); }

void TBackupWindow::SetExtractEnabled(bool on) {
  Enable(c_.btnExtractFiles, on);
  Enable(c_.Act_Extract, on);
}

void TBackupWindow::SetArchiveButtonsEnabled(bool on) {
  Enable(c_.btnOpenBackup, on);
  Enable(c_.BtnCloseBackup, on);
  Enable(c_.Act_OpenBackupBestand, on);
  Enable(c_.Act_Close_VK, on);
}

void TBackupWindow::ListingChanged(int count) {
  TListView* lv = c_.ListViewBackup;
  if (!lv) return;
  lv->Items()->BeginUpdate();
  try {
    if (count == 0) {
      // An empty listing leaves virtual mode, as closing the archive asks.
      if (lv->OwnerData()) lv->Items()->SetCount(0);
      lv->SetOwnerData(false);
      lv->Items()->Clear();
    } else {
      lv->SetOwnerData(true);
      lv->Items()->SetCount(count);
      lv->UpdateItems(0, count - 1);
    }
  } catch (...) {
    lv->Items()->EndUpdate();
    throw;
  }
  lv->Items()->EndUpdate();
}

void TBackupWindow::SetSortImage(int column, int image) {
  TListView* lv = c_.ListViewBackup;
  if (!lv || column < 0 || column >= lv->Columns()->Count()) return;
  lv->Columns()->Items(column)->SetImageIndex(image);
}

void TBackupWindow::ClearSelection() {
  if (c_.ListViewBackup) c_.ListViewBackup->ClearSelection();
}

void TBackupWindow::ShowBackupMainTab() {
  if (c_.ShowBackupTab)
    c_.ShowBackupTab();
  else if (c_.TabControl && c_.tabBackup)
    c_.TabControl->ShowSheet(c_.tabBackup);
}

void TBackupWindow::ShowListPage() {
  if (c_.TabControl1 && c_.tabListviewBUp) c_.TabControl1->ShowSheet(c_.tabListviewBUp);
}

void TBackupWindow::ShowLogPage() {
  if (c_.tabLogbestand) c_.tabLogbestand->SetTabVisible(true);
  if (c_.TabControl1 && c_.tabLogbestand) c_.TabControl1->ShowSheet(c_.tabLogbestand);
  if (c_.SxMemo) c_.SxMemo->BringToFront();
}

void TBackupWindow::HideLogTab() {
  if (c_.tabLogbestand) c_.tabLogbestand->SetTabVisible(false);
}

void TBackupWindow::LogMemoChanged() {
  if (c_.SxMemo) c_.SxMemo->Lines()->Assign(page_.LogMemo.get());
}

}  // namespace kelnor
