// The result lists of the main window: the material list ("Vind
// bestanden"), the linked and missing lists, their filters, the search,
// the tab changes, opening files and folders, and the link text.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/Dialogs.h"
#include "app/GeneralRoutines.h"
#include "app/IgnoreErrors.h"
#include "app/LinkedDocs.h"
#include "app/ListExport.h"
#include "app/ListRows.h"
#include "app/MaterialScan.h"
#include "app/MyIniUtils.h"
#include "app/mainform_unit.h"
#include "framework/base/Guards.h"

#include "app/ListExport.h"
#include "app/supermsk.h"
#include "browser/WebHost.h"
#include "imaging/ImgView32.h"
#include "support/SxMemo.h"
#include "framework/base/Files.h"
#include "support/FileRoutines.h"
#include "support/PBClipBoard.h"

namespace kelnor {

namespace {

void PutOnClipboard(const AnsiString& text) {
  // Another program may hold the clipboard; the copy is a convenience the user repeats.
  IgnoreErrors([&] {
    PutTextOnClipboard(text);
  });
}

bool ValidRow(const TStrings* list, int i) { return i >= 0 && i < list->Count(); }

// Keeps a list box's updates off while its rows are rebuilt.
class TListUpdateGuard {
 public:
  explicit TListUpdateGuard(TCustomListBox* box) : box_(box) {
    if (box_->HandleAllocated()) SendMessageA(box_->Handle(), WM_SETREDRAW, FALSE, 0);
  }
  ~TListUpdateGuard() {
    if (box_->HandleAllocated()) {
      SendMessageA(box_->Handle(), WM_SETREDRAW, TRUE, 0);
      box_->Invalidate();
    }
  }

 private:
  TCustomListBox* box_;
};

}  // namespace

bool TMainForm::ShowsPaths() const { return rgOutPut->ItemIndex() == 1; }

void TMainForm::SyncState() {
  S.ShowPaths = ShowsPaths();
  S.Selection = MarkerSelectionAt(rgSelecteer->ItemIndex());
  S.MarkerIsPrefix = rgToevoeging->ItemIndex() == 1;
  S.MarkerText = edToevoeging->WideText();
  S.FilterText = cFilterDocs->WideText();
  S.FilterCaseSensitive = cbFilterCaseSensDocs->Checked();
  S.ExportPathEdit = PathTextOf(edGekopDocs->WideText());
  S.BackupPathChoice = Backup->Controls().rgBackupPath->ItemIndex() == IndexOf(TBackupPathChoice::OwnFolder)
                           ? TBackupPathChoice::OwnFolder
                           : TBackupPathChoice::TavrineFolder;
}

void TMainForm::ShowStateTexts() {
  lbDocsAantal->SetCaption(S.CountLine);
  if (!S.ListCaption.empty()) lbNietGekopFiles->SetCaption(S.ListCaption);
  if (!S.SelectionCaption.empty()) rgSelecteer->SetCaption(S.SelectionCaption);
  SetStatus(sbVullijst, S.FillStatus);
  if (!S.DatabaseLabel.empty()) lbActDB->SetCaption(WidePathOf(S.DatabaseLabel));
  SetStatus(sbActDatabase, S.DatabaseStatus);
  if (!S.MaterialFolderLabel.empty()) {
    Backup->Controls().lbActVK->SetCaption(WidePathOf(S.MaterialFolderLabel));
    Backup->Controls().lbActVK->SetHint(WidePathOf(S.MaterialFolderLabel));
  }
  lbActVK1->SetCaption(WidePathOf(S.MaterialFolder));
  lbActVK1->SetHint(WidePathOf(S.MaterialFolder));
  SetStatus(sbVKLoaded, S.LinkedLoadedStatus);
  lbGekoppeldeBestanden->SetCaption(S.LinkedCountLabel);
  if (PathTextOf(edGekopDocs->WideText()) != S.ExportPathEdit) edGekopDocs->SetText(WidePathOf(S.ExportPathEdit));
  if (S.ExportPathEdit != kNone) edGekopDocs->SetHint(WidePathOf(S.ExportPathEdit));
}

// ---- TKelnorView ---------------------------------------------------------------

void TMainForm::SelectOutputTab(TOutputTab tab) {
  // Writing the index runs the tab-change handler.
  OutputTabControl->SetActiveTabIndex(IndexOf(tab));
}

void TMainForm::ShowOutputTab(TOutputTab tab) {
  OutputTabControl->Pages(IndexOf(tab))->SetTabVisible(true);
  SelectOutputTab(tab);
}

TMainTab TMainForm::ActiveMainTab() const { return MainTabAt(TabControl->ActiveTabIndex()); }
TOutputTab TMainForm::ActiveOutputTab() const { return OutputTabAt(OutputTabControl->ActiveTabIndex()); }

void TMainForm::ClearPreview() {
  if (Preview) Preview->ShowPreviewPanel(TPreviewKind::None);
}

void TMainForm::MaterialFolderEditChanged(const AnsiString& folder) {
  // The step closes what was loaded itself; the edit only shows the folder.
  FEditSync = true;
  edKelnorMap->SetText(WidePathOf(folder));
  FEditSync = false;
  edKelnorMap->SetHint(WidePathOf(folder));
}

void TMainForm::MaterialCountChanged(int count) {
  ListBoxDocs->SetCount(count);
  if (count == 0) SelectedFileIndex = 0;
  // The list box keeps its selection by row number; rows that now hold
  // other files must not stay selected.
  if (FListChangeDepth == 0 && ListBoxDocs->HandleAllocated()) ListBoxDocs->ClearSelection();
}

void TMainForm::MaterialListChanging() {
  if (FListChangeDepth++ > 0) return;
  FKeptSelection.clear();
  FKeptCurrent.clear();
  if (!ListBoxDocs->HandleAllocated()) return;
  for (int row : SelectedMaterialRows())
    if (ValidRow(S.ShownPathList.get(), row)) FKeptSelection.push_back(S.ShownPathList->Get(row));
  const int current = ListBoxDocs->ItemIndex();
  if (ValidRow(S.ShownPathList.get(), current)) FKeptCurrent = S.ShownPathList->Get(current);
}

void TMainForm::MaterialListChanged() {
  if (FListChangeDepth == 0 || --FListChangeDepth > 0) return;
  if (!ListBoxDocs->HandleAllocated()) return;
  // The same files stay selected, wherever their rows are now; a file that
  // left the list leaves the selection.
  ListBoxDocs->ClearSelection();
  std::unordered_set<AnsiString> kept(FKeptSelection.begin(), FKeptSelection.end());
  int current = -1, first = -1;
  const int rows = std::min(ListBoxDocs->Count(), S.ShownPathList->Count());
  for (int i = 0; i < rows && (!kept.empty() || current < 0); ++i) {
    const AnsiString path = S.ShownPathList->Get(i);
    if (kept.count(path)) {
      ListBoxDocs->SetSelected(i, true);
      if (first < 0) first = i;
    }
    if (current < 0 && !FKeptCurrent.empty() && path == FKeptCurrent) current = i;
  }
  if (current < 0) current = first;
  if (current >= 0) ListBoxDocs->SetItemIndex(current);
  FKeptSelection.clear();
  FKeptCurrent.clear();
}

void TMainForm::LinkedCountChanged(int count) {
  ListBoxDocs2->SetCount(count);
  // A new or closed export: no row stands for the file selected before.
  if (ListBoxDocs2->HandleAllocated()) ListBoxDocs2->SetItemIndex(-1);
}

void TMainForm::MaterialReloaded() {
  ShowStateTexts();
  AdjustListBoxExtent(ListBoxDocs);
  // The files selected before the scan stay selected (MaterialListChanged);
  // no other file is selected in their place.
  if (ListBoxDocs->Count() > 0 && ListBoxDocs->SelCount() > 0) ShowImage();
}

void TMainForm::AdjustListBoxExtent(TCustomListBox* box) {
  const TStrings* shown = ShowsPaths() ? S.ShownPathList.get() : S.ShownNameList.get();
  const TStrings* list = box == ListBoxDocs ? shown : (ShowsPaths() ? S.LinkedPathList.get() : S.LinkedNameList.get());
  if (!box->HandleAllocated()) return;
  HDC dc = GetDC(box->Handle());
  HGDIOBJ old = SelectObject(dc, box->Font()->Handle());
  int widest = 0;
  for (int i = 0; i < list->Count(); ++i) {
    const AnsiString t = list->Get(i);
    SIZE sz{};
    if (HoldsWideName(t)) {
      // Measured as drawn: with the name's own characters.
      const WideString w = WidePathOf(t);
      GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &sz);
    } else {
      GetTextExtentPoint32A(dc, t.c_str(), static_cast<int>(t.size()), &sz);
    }
    widest = std::max(widest, static_cast<int>(sz.cx));
  }
  SelectObject(dc, old);
  ReleaseDC(box->Handle(), dc);
  box->SetScrollWidth(widest + 5);
}

// ---- Material list --------------------------------------------------------------

void TMainForm::BepaalNietgekoppeldeBestanden(TObject*) {
  SyncState();
  {
    // The texts follow on every path, after the list box ends its update.
    auto cleanup = ScopeExit([&] { ShowStateTexts(); });
    TListUpdateGuard guard(ListBoxDocs);
    kelnor::BepaalNietgekoppeldeBestanden(S);
  }
  AdjustListBoxExtent(ListBoxDocs);
  // The preview follows the new list: the file still chosen, or none when
  // the list no longer holds it. A file it cannot show leaves the list done.
  IgnoreErrors([&] {
    ShowImage();
  });
}

void TMainForm::ReloadMatFolder(TObject*) {
  BtnFindFiles->SetEnabled(false);
  {
    // The finder button comes back on every path, before the texts.
    auto enable = ScopeExit([&] { BtnFindFiles->SetEnabled(true); });
    SyncState();
    lbDocsAantal->SetCaption(L"");
    Preview->NaamLabel()->SetCaption(L"");
    lbMateriaal->SetCaption(L"");
    {
      TListUpdateGuard guard(ListBoxDocs);
      kelnor::ReloadMatFolder(S);
    }
  }
  MaterialReloaded();
}

void TMainForm::SluitMateriaal(TObject*) {
  kelnor::SluitMateriaal(S);
  lbDocsAantal->SetCaption(L"");
  Preview->NaamLabel()->SetCaption(L"");
  lbMateriaal->SetCaption(L"");
}

void TMainForm::OpenDocsFile(TObject*) {
  SyncState();
  {
    TListUpdateGuard guard(ListBoxDocs2);
    kelnor::OpenDocsFile(S);
  }
  NEListBox->Items()->Assign(S.MissingFiles.get());
  NEFiles->PathLines()->Assign(S.MissingSummary.get());
  S.LinkedFilterActive = false;
  BtnFilterUitGekop->SetChecked(true);
  ShowStateTexts();
  AdjustListBoxExtent(ListBoxDocs2);
  AdjustListBoxExtent(ListBoxDocs);
}

void TMainForm::SluitDocumentenBestand(TObject*) {
  SyncState();
  kelnor::SluitDocumentenBestand(S);
  ListBoxDocs2->SetCount(0);
  SetStatus(sbZipCount, "");
  Backup->Page().CountFilesLine.clear();
  Backup->Controls().lbCountFiles->SetCaption(L"");
  SbLabel13->SetCaption(L"");
  SelectedLinkedIndex = -1;
  SelectedMissingIndex = -1;
  ShowStateTexts();
}

void TMainForm::rgOutPutClick(TObject*) {
  if (S.ShownPathList->Count() == 0 && S.ShownNameList->Count() == 0) return;
  const int row = ListBoxDocs->ItemIndex();
  const bool paths = ShowsPaths();
  ListBoxDocs->SetCount(paths ? S.ShownPathList->Count() : S.ShownNameList->Count());
  if (S.DocsFileLoaded) ListBoxDocs2->SetCount(paths ? S.LinkedPathList->Count() : S.LinkedNameList->Count());
  ListBoxDocs->Invalidate();
  ListBoxDocs2->Invalidate();
  AdjustListBoxExtent(ListBoxDocs);
  AdjustListBoxExtent(ListBoxDocs2);
  if (row >= 0 && row < ListBoxDocs->Count()) {
    ListBoxDocs->SetItemIndex(row);
    ListBoxDocs->SetSelected(row, true);
    PutOnClipboard(TrimControlChars(paths ? S.ShownPathList->Get(row) : S.ShownNameList->Get(row)));
  }
  if (S.DocsFileLoaded && SelectedLinkedIndex >= 0 && SelectedLinkedIndex < ListBoxDocs2->Count())
    ListBoxDocs2->SetItemIndex(SelectedLinkedIndex);
}

void TMainForm::rgSelecteerClick(TObject*) {
  // A closed material list is computed as well: the choice shows it.
  if (S.StartingUp) return;
  // The current file is remembered ("cNew"); the selected files stay
  // selected in the new list as far as it holds them (MaterialListChanged).
  const int row = ListBoxDocs->ItemIndex();
  const TStrings* shown = ShowsPaths() ? S.ShownPathList.get() : S.ShownNameList.get();
  if (!ValidRow(shown, row)) {
    BepaalNietgekoppeldeBestanden(this);
    return;
  }
  IniWriteString("options", "cNew", shown->Get(row), S.SettingsFilePath);
  BepaalNietgekoppeldeBestanden(this);
}

void TMainForm::ReselectRenamedFile() {
  AnsiString last;
  IniReadString("options", "cNew", "leeg", last, S.SettingsFilePath);
  const AnsiString want = LowerCase(Trim(last));
  const bool paths = ShowsPaths();
  const AnsiString wantName = paths ? want : LowerCase(Trim(NameAfterLastBackslash(last)));
  const TStrings* list = paths ? S.ShownPathList.get() : S.ShownNameList.get();
  int first = -1;
  for (int i = 0; i < list->Count() && i < ListBoxDocs->Count(); ++i)
    if (LowerCase(Trim(list->Get(i))) == wantName) {
      ListBoxDocs->SetSelected(i, true);
      if (first < 0) first = i;
    }
  // The renamed file becomes the current row too, so the preview and the
  // commands on the current file name it.
  if (first >= 0) ListBoxDocs->SetItemIndex(first);
  if (cbViewerActief->Checked()) {
    // The preview follows the list; a file it cannot show leaves the rename done.
    IgnoreErrors([&] {
      ShowImage();
    });
  }
}

void TMainForm::cbFilterClick(TObject* sender) {
  if (FIdleSync) return;
  auto* c = dynamic_cast<TComponent*>(sender);
  if (c == btnFilterAanDocs && !btnFilterAanDocs->Checked()) return;
  if (c == BtnFilterUitDocs && !BtnFilterUitDocs->Checked()) return;
  const bool wasActive = S.FilterActive;
  S.FilterActive = c && c->Tag() == 0;
  ApplyMaterialFilter(wasActive);
}

void TMainForm::cFilterDocsKeyUp(TObject*, WORD& key, TShiftState) {
  if (key != VK_RETURN) return;
  const bool wasActive = S.FilterActive;
  if (ListBoxDocs->Count() > 1) S.FilterActive = true;
  ApplyMaterialFilter(wasActive);
}

void TMainForm::ApplyMaterialFilter(bool wasActive) {
  // The history keeps the text as typed, characters outside the code page
  // included.
  const WideString text = cFilterDocs->WideText();
  const bool remember = ListBoxDocs->Count() > 1 && !text.empty() && S.FilterActive;
  try {
    rgSelecteerClick(this);
  } catch (const EMaskError&) {
    // A filter the matcher refuses changes nothing: the list stays as it
    // was, and so does the filter state the buttons show.
    S.FilterActive = wasActive;
    throw;
  }
  if (remember) {
    cFilterDocs->AddToHistory(text);
    cFilterDocs->SetText(text);
    cFilterDocs->SaveHistory();
  }
  SelectedFileIndex = 0;
}

void TMainForm::cFilterGekopKeyUp(TObject*, WORD& key, TShiftState) {
  if (key == VK_RETURN) BtnFilterAanGekopClick(this);
}

void TMainForm::SelectMainTab(TMainTab tab) {
  // Writing a new index runs the tab-change handler; the tab shown already
  // runs it here, as a click on it would.
  if (ActiveMainTab() == tab)
    TabControlActiveTabChange(TabControl);
  else
    TabControl->SetActiveTabIndex(IndexOf(tab));
}

void TMainForm::TabControlActiveTabChange(TObject*) {
  const TMainTab tab = ActiveMainTab();
  S.DuplicateRenameMode = false;
  // The left panel shows the backup page beside the backup tab, the tasks otherwise.
  PageControlEx1->SetActivePageIndex(tab == TMainTab::Backup ? 1 : 0);
  // The duplicate list renames its own row whether or not a preview was
  // shown, so F2 there never renames the row of the material list.
  if (tab == TMainTab::Duplicates) {
    S.DuplicateRenameMode = true;
    DuplicateRenamePath.clear();
  }
  if (Preview->Kind() == TPreviewKind::None) return;
  if (tab == TMainTab::BigViewer) buttonPanelGVResize(this);
  MovePreviewViews(tab);
  if (tab == TMainTab::Lists) {
    tabVoorAchterVoegsel->SetEnabled(true);
    tabGroteViewer->SetEnabled(true);
  }
}

void TMainForm::MovePreviewViews(TMainTab tab) {
  if (!Preview || (tab != TMainTab::Lists && tab != TMainTab::BigViewer)) return;
  if (tab == TMainTab::BigViewer) {
    if (Preview->Kind() == TPreviewKind::Image) Preview->Image()->SetParent(panelViewer);
    if (Preview->Kind() == TPreviewKind::Text) Preview->Memo()->SetParent(panelViewer);
    if (Preview->Kind() == TPreviewKind::Browser && WebBrowser2) {
      WebBrowser2->SetVisible(true);
      WebBrowser2->BringToFront();
      WebBrowser2->NavigateTo(Preview->BrowserFile());
    }
    return;
  }
  // The views fill their panels above the bottom bars again.
  if (Preview->Kind() == TPreviewKind::Image) Preview->Image()->SetParent(Preview->PanelImage());
  if (Preview->Kind() == TPreviewKind::Text) Preview->Memo()->SetParent(Preview->PanelText());
  if (Preview->Kind() == TPreviewKind::Browser && WebBrowser2) WebBrowser2->SetVisible(false);
}

void TMainForm::OutputTabControlActiveTabChange(TObject*) {
  const TOutputTab tab = ActiveOutputTab();
  TSbLabel* caption = cbViewerActief->Checked() ? Preview->NaamLabel() : lbMateriaal;
  // After a hit on the last row the search index stands one past the end:
  // only a row that exists gets a caption.
  // The name with its picture caption; a file gone since the list was made
  // (its date cannot be read) shows the name alone.
  auto named = [&](const AnsiString& lead, TStrings* names, TStrings* paths, int row) {
    const AnsiString path = ValidRow(paths, row) ? paths->Get(row) : AnsiString();
    caption->SetCaption(
        WidePathOf(lead + names->Get(row) + (FileExists(path) ? Preview->InfoCaption(path) : AnsiString())));
  };
  if (tab == TOutputTab::Files && ListBoxDocs->Count() > 0 && ValidRow(S.ShownNameList.get(), SelectedFileIndex))
    named("  ", S.ShownNameList.get(), S.ShownPathList.get(), SelectedFileIndex);
  if (tab == TOutputTab::Linked && ListBoxDocs2->Count() > 0 && ValidRow(S.LinkedNameList.get(), SelectedLinkedIndex))
    named(" ", S.LinkedNameList.get(), S.LinkedPathList.get(), SelectedLinkedIndex);
  if (cbViewerActief->Checked()) {
    if (tab == TOutputTab::Files && S.MaterialScanned && ListBoxDocs->Count() > 0) {
      ShowImage();
      Preview->ScaleCombo()->SetText(IntToStr(std::lround(Preview->MaterialScale() * 100)) + "%");
    }
    if (tab == TOutputTab::Linked && S.DocsFileLoaded && ListBoxDocs2->Count() > 0) {
      ShowImageDocs();
      Preview->ScaleCombo()->SetText(IntToStr(std::lround(Preview->LinkedScale() * 100)) + "%");
    }
    if (tab == TOutputTab::Info) ClearPreview();
  }
  if (tab == TOutputTab::Files) {
    PnFilterDocs->SetVisible(false);
    PnFilterMat->SetBounds(8, 8, PnFilterMat->Width(), PnFilterMat->Height());
    PnFilterMat->SetVisible(true);
    pnSaveControls->SetParent(TABOpslaan1);
  } else if (tab == TOutputTab::Linked) {
    PnFilterMat->SetVisible(false);
    PnFilterDocs->SetBounds(8, 8, PnFilterDocs->Width(), PnFilterDocs->Height());
    PnFilterDocs->SetVisible(true);
    pnSaveControls->SetParent(TABOpslaan2);
  }
}

// ---- Rows -------------------------------------------------------------------------

void TMainForm::ListBoxDocsData(TWinControl*, int index, AnsiString& data) {
  const int mode = rgOutPut->ItemIndex();
  const TStrings* list = mode == 0 ? S.ShownNameList.get() : mode == 1 ? S.ShownPathList.get() : nullptr;
  data = list && ValidRow(list, index) ? list->Get(index) : AnsiString();
}

void TMainForm::ListBoxDocs2Data(TWinControl*, int index, AnsiString& data) {
  const int mode = rgOutPut->ItemIndex();
  const TStrings* list = mode == 0 ? S.LinkedNameList.get() : mode == 1 ? S.LinkedPathList.get() : nullptr;
  data = list && ValidRow(list, index) ? list->Get(index) : AnsiString();
}

void TMainForm::ListBoxDocsDrawItem(TWinControl* control, int index, RECT rect, TOwnerDrawState state) {
  auto* box = static_cast<TListBox*>(control);
  AnsiString text;
  if (box == ListBoxDocs)
    ListBoxDocsData(control, index, text);
  else
    ListBoxDocs2Data(control, index, text);
  DrawStripedListRow(box->Canvas(), index, rect, state, text, TColor(15394013));
}

void TMainForm::ListBoxDocsClick(TObject*) {
  SelectedFileIndex = ListBoxDocs->ItemIndex();
  BuildInternalLink(SelectedFileIndex);
}

namespace {
// The row under a point; a point below the last row counts as the last row.
int RowAt(TListBox* box, int y) {
  const int h = std::max(1, box->ItemHeight());
  int row = box->TopIndex() + std::max(0, y) / h;
  if (row >= box->Count()) row = box->Count() - 1;
  return row;
}
}  // namespace

void TMainForm::ListBoxDocsMouseDown(TObject*, TMouseButton button, TShiftState, int, int y) {
  if (SelectedFileIndex == -1 || button != mbRight) return;
  // A right click only picks the row for the popup, which opens either way.
  IgnoreErrors([&] {
    const int row = RowAt(ListBoxDocs, y);
    if (row < 0) return;
    // The popup acts on the row under the pointer: a row outside the
    // selection becomes the only selected row; within it, the selection
    // stays (the marker tools collect all selected rows).
    if (!ListBoxDocs->Selected(row)) ListBoxDocs->ClearSelection();
    SelectedFileIndex = row;
    ListBoxDocs->SetItemIndex(row);
    ListBoxDocs->SetSelected(row, true);
  });
}

void TMainForm::ListBoxDocs2MouseDown(TObject*, TMouseButton button, TShiftState, int, int y) {
  if (SelectedLinkedIndex == -1 || button != mbRight) return;
  // A right click only picks the row for the popup, which opens either way.
  IgnoreErrors([&] {
    const int row = RowAt(ListBoxDocs2, y);
    if (row < 0) return;
    SelectedLinkedIndex = row;
    ListBoxDocs2->SetItemIndex(row);
  });
}

void TMainForm::ListBoxDocsMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
  if (SelectedFileIndex == -1) return;
  // The preview follows the click; the pane says itself when a file cannot be shown.
  IgnoreErrors([&] {
    ShowImage();
  });
}

void TMainForm::ListBoxDocsDblClick(TObject*) {
  if (SelectedFileIndex == -1) return;
  const int row = ChosenMaterialRow();
  if (ValidRow(S.ShownPathList.get(), row)) OpenWithProgram(S.ShownPathList->Get(row), Handle());
}

void TMainForm::ListBoxKup(TObject*, WORD& key, TShiftState) {
  if (key == VK_DELETE) VerwijderBestand(this);
  if (key == VK_F2 && ListBoxDocs->SelCount() == 1) Hernaam(this);
  // The preview follows the keys; the pane says itself when a file cannot be shown.
  IgnoreErrors([&] {
    ShowImage();
  });
}

void TMainForm::ListBoxDocs2Click(TObject*) {
  SelectedLinkedIndex = ListBoxDocs2->ItemIndex();
  BuildInternalLink(SelectedLinkedIndex);
}

void TMainForm::ListBoxDocs2MouseUp(TObject*, TMouseButton, TShiftState, int, int) {
  if (SelectedLinkedIndex == -1) return;
  // The preview follows the click; the pane says itself when a file cannot be shown.
  IgnoreErrors([&] {
    ShowImageDocs();
  });
}

void TMainForm::ListBoxDocs2KeyUp(TObject*, WORD&, TShiftState) {
  if (SelectedLinkedIndex == -1) return;
  // The preview follows the keys; the pane says itself when a file cannot be shown.
  IgnoreErrors([&] {
    ShowImageDocs();
  });
}

void TMainForm::ListBoxDocs2DblClick(TObject*) {
  if (ValidRow(S.LinkedPathList.get(), SelectedLinkedIndex))
    OpenWithProgram(S.LinkedPathList->Get(SelectedLinkedIndex), Handle());
}

void TMainForm::ShowImage() {
  if (Preview) Preview->ShowImage();
}

void TMainForm::ShowImageDocs() {
  if (Preview) Preview->ShowImageDocs();
}

// ---- Search ------------------------------------------------------------------------

void TMainForm::BtnZoekenDocsClick(TObject*) {
  // The text is searched as typed in the names' own letters, so "Łódź"
  // never finds its namesake "Lódz".
  const WideString typed = cZoekDocs->WideText();
  // Keeping the history must not count as a new search text.
  const int start = SelectedFileIndex;
  cZoekDocs->AddToHistory(typed);
  cZoekDocs->SetText(typed);
  cZoekDocs->SaveHistory();
  SelectedFileIndex = start;
  // The selection changes only on a hit, which then is the one selected
  // row; a search that finds nothing leaves the selection as it was.
  const AnsiString notFound = "Zoektekst: " + PathTextOf(ShortenedForMessage(typed)) + " niet gevonden";
  try {
    const int count = S.ShownNameList->Count();
    if (SelectedFileIndex < 0 || SelectedFileIndex > count) throw ERangeError("start outside the list");
    const bool caseSens = cbSearchCaseSensDocs->Checked();
    // Both in the composed form: a name written with separate accents is
    // found by the letter typed, and the other way round.
    const WideString composed = ComposedText(typed);
    const WideString needle = caseSens ? composed : LowerCaseAZ(composed);
    for (int i = SelectedFileIndex; i < count; ++i) {
      if (Application) Application->ProcessMessages();
      BtnZoekenDocs->SetEnabled(false);
      const WideString shown = ComposedText(WidePathOf(S.ShownNameList->Get(i)));
      const WideString name = caseSens ? shown : LowerCaseAZ(shown);
      if (!needle.empty() && name.find(needle) != WideString::npos) {
        ListBoxDocs->ClearSelection();
        ListBoxDocs->SetItemIndex(i);
        ListBoxDocs->SetSelected(i, true);
        SelectedFileIndex = i + 1;
        BtnZoekenDocs->SetEnabled(true);
        if (ListBoxDocs->Showing() && ListBoxDocs->CanFocus()) ListBoxDocs->SetFocus();
        ListBoxDocs->Repaint();
        if (cbViewerActief->Checked()) ShowImage();
        return;
      }
    }
    BtnZoekenDocs->SetEnabled(true);
    KelnorMessage(notFound, kmInformation);
  } catch (const Exception&) {
    BtnZoekenDocs->SetEnabled(true);
    KelnorMessage(notFound, kmInformation);
  }
}

void TMainForm::cZoekDocsChange(TObject*) { SelectedFileIndex = 0; }
void TMainForm::cbSearchCaseSensDocsClick(TObject*) { SelectedFileIndex = 0; }

// ---- Linked-list filter -----------------------------------------------------------------

namespace {
// The path of the current row of the linked list, empty for none.
AnsiString CurrentLinkedPath(TListBox* box, const TStrings* paths) {
  const int row = box->HandleAllocated() ? box->ItemIndex() : -1;
  return ValidRow(paths, row) ? paths->Get(row) : AnsiString();
}
}  // namespace

void TMainForm::FollowLinkedSelection(const AnsiString& path) {
  const int row = path.empty() ? -1 : S.LinkedPathList->IndexOf(path);
  ListBoxDocs2->SetItemIndex(row);
  SelectedLinkedIndex = row;
}

void TMainForm::BtnFilterAanGekopClick(TObject*) {
  if (FIdleSync) return;
  TStringList matches;
  matches.SetSorted(true);
  matches.SetDuplicates(dupAccept);
  // The matches are found before the list changes: a mask the matcher
  // refuses leaves the list and the filter buttons as they were.
  if (S.DocsFileLoaded) {
    try {
      const bool caseSens = cbFilterCaseGekop->Checked();
      // Matched in UTF-16: the mask as typed, the paths with their own letters.
      const WideString mask0 = TrimControlChars(cFilterGekop->WideText());
      const WideString mask = caseSens ? mask0 : LowerCaseAZ(mask0);
      for (int i = 0; i < S.LinkedFilterSource->Count(); ++i) {
        const AnsiString entry = S.LinkedFilterSource->Get(i);
        WideString cand = WidePathOf(TrimControlChars(ShowsPaths() ? entry : NameAfterLastBackslash(entry)));
        if (!caseSens) cand = LowerCaseAZ(cand);
        if (MatchWildcardMask(cand, mask)) matches.Add(entry);
      }
    } catch (const EMaskError&) {
      FIdleSync = true;
      (S.LinkedFilterActive ? BtnFilterAanGekop : BtnFilterUitGekop)->SetChecked(true);
      FIdleSync = false;
      throw;
    }
  }
  const AnsiString current = CurrentLinkedPath(ListBoxDocs2, S.LinkedPathList.get());
  ListBoxDocs2->SetCount(0);
  S.LinkedNameList->Clear();
  S.LinkedPathList->Clear();
  bool noMatch = false;
  {
    TListUpdateGuard guard(ListBoxDocs2);
    if (S.DocsFileLoaded) {
      S.LinkedFilterActive = true;
      FIdleSync = true;
      BtnFilterAanGekop->SetChecked(true);
      FIdleSync = false;
      if (matches.Count() == 0) {
        noMatch = true;
      } else {
        for (int i = 0; i < matches.Count(); ++i) {
          const int at = S.LinkedPathList->Add(matches[i]);
          S.LinkedNameList->Insert(at, NameAfterLastBackslash(matches[i]));
        }
      }
    }
    // The history keeps the text as typed, characters outside the code
    // page included.
    const WideString text = cFilterGekop->WideText();
    if (!text.empty()) {
      cFilterGekop->AddToHistory(text);
      cFilterGekop->SetText(text);
      cFilterGekop->SaveHistory();
    }
  }
  if (noMatch) {
    KelnorMessage("Geen match gevonden met dit filter-item", kmInformation);
    BtnFilterUitGekopClick(this);
    FollowLinkedSelection(current);
    return;
  }
  ListBoxDocs2->SetCount(matches.Count());
  FollowLinkedSelection(current);
  S.LinkedCountLabel = IntToStr(matches.Count()) + " gekoppelde bestanden [gefilterd]";
  lbGekoppeldeBestanden->SetCaption(S.LinkedCountLabel);
  AdjustListBoxExtent(ListBoxDocs2);
}

void TMainForm::BtnFilterUitGekopClick(TObject*) {
  if (FIdleSync) return;
  const AnsiString current = CurrentLinkedPath(ListBoxDocs2, S.LinkedPathList.get());
  S.LinkedNameList->Clear();
  S.LinkedPathList->Clear();
  {
    TListUpdateGuard guard(ListBoxDocs2);
    for (int i = 0; i < S.LinkedFilterSource->Count(); ++i) {
      const AnsiString entry = S.LinkedFilterSource->Get(i);
      const int before = S.LinkedPathList->Count();
      const int at = S.LinkedPathList->Add(entry);
      if (S.LinkedPathList->Count() > before) S.LinkedNameList->Insert(at, NameAfterLastBackslash(entry));
    }
    ListBoxDocs2->SetCount(S.LinkedPathList->Count());
  }
  FollowLinkedSelection(current);
  FIdleSync = true;
  BtnFilterUitGekop->SetChecked(true);
  FIdleSync = false;
  S.LinkedCountLabel = IntToStr(ListBoxDocs2->Count()) + " gekoppelde bestanden";
  lbGekoppeldeBestanden->SetCaption(S.LinkedCountLabel);
  S.LinkedFilterActive = false;
  AdjustListBoxExtent(ListBoxDocs2);
}

// ---- Closing tabs, missing files ---------------------------------------------------------

void TMainForm::BtnSluitInfoClick(TObject*) {
  SelectOutputTab(TOutputTab::Files);
  TabItemInfo->SetTabVisible(false);
}

void TMainForm::BtnCloseNEFilesClick(TObject*) {
  SelectOutputTab(TOutputTab::Linked);
  TabNEFiles->SetTabVisible(false);
}

void TMainForm::NEListBoxClick(TObject*) {
  SelectedMissingIndex = NEListBox->ItemIndex();
  if (SelectedMissingIndex >= 0 && SelectedMissingIndex < NEListBox->Items()->Count())
    PutOnClipboard(NEListBox->Items()->Get(SelectedMissingIndex));
}

void TMainForm::NEListBoxDblClick(TObject*) {
  if (SelectedMissingIndex < 0 || SelectedMissingIndex >= NEListBox->Items()->Count()) return;
  const intptr_t code = ShellOpen(NEListBox->Items()->Get(SelectedMissingIndex), Handle());
  if (code <= 32) ShellErrorText(code);
}

void TMainForm::NEListBoxDrawItem(TWinControl*, int index, RECT rect, TOwnerDrawState) {
  TCanvas* c = NEListBox->Canvas();
  c->FillRect(rect);
  if (index < 0 || index >= NEListBox->Items()->Count()) return;
  rect.left += 2;
  DrawRowText(c, WidePathOf(NEListBox->Items()->Get(index)), rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void TMainForm::BtnSaveNEFilesClick(TObject*) {
  SaveDial->SetTitle("Bewaar niet bestaande/foute bestanden");
  SaveDial->SetFilter("tekst-bestand (*.txt)|*.txt|alle bestanden (*.*)|*.*");
  SaveDial->SetFilterIndex(LoadDialogFilterIndex("SINnef", S.SettingsFilePath));
  SaveDial->SetInitialDir(LoadDialogFolder("SPAnef", S.SettingsFilePath));
  SaveDial->SetFileName(LoadDialogNameReg("LFNnef", S.SettingsFilePath));
  SaveDial->SetDefaultExt(".txt");
  if (!SaveDial->Execute()) return;
  const AnsiString file = SaveDial->FileName();
  StoreDialogFolder(file, "SPAnef", S.SettingsFilePath);
  StoreDialogFilterIndex(SaveDial->FilterIndex(), "SINnef", S.SettingsFilePath);
  StoreDialogNameReg(file, "LFNnef", S.SettingsFilePath);
  // The memo's header lines, then one line per missing entry, every name
  // with its own letters.
  TStringList out;
  out.Assign(S.MissingSummary.get());
  for (int i = 0; i < NEListBox->Items()->Count(); ++i) out.Add(NEListBox->Items()->Get(i));
  SaveListLines(&out, file);
}

void TMainForm::BtnSaveFilesClick(TObject*) {
  const bool linked = ActiveOutputTab() == TOutputTab::Linked;
  TStringList paths;  // the export list, refilled at each save
  paths.Assign(linked ? static_cast<TStrings*>(S.LinkedPathList.get()) : S.ShownPathList.get());
  TListExportOptions o;
  o.Type = rgWelkeTextSoort->ItemIndex();
  static const char kSeparators[] = {',', ';', '\t'};
  const int sep = rbWelkeSep->ItemIndex();
  o.Separator = sep >= 0 && sep < 3 ? kSeparators[sep] : ',';
  o.ShowPaths = ShowsPaths();
  o.OutputTab = linked ? TOutputTab::Linked : TOutputTab::Files;
  o.Sortable = cbSortCols->Checked();
  o.ShowImages = cbShowImage->Checked();
  if (!cbDocSize->Text().empty()) o.DocSize = cbDocSize->Text();
  o.ColAttributes = cbColAtributes->Checked();
  o.OpenInEditor = cbTextEditor->Checked();
  o.ListCaption = lbNietGekopFiles->Caption();
  o.CountLine = lbDocsAantal->Caption();
  o.LinkedCountLabel = lbGekoppeldeBestanden->Caption();
  o.DatabaseName = S.DatabaseName;
  o.MaterialFolder = S.MaterialFolder;
  o.SortScriptAddress = SortScriptAddress;
  o.SettingsFolder = S.SettingsFolder;
  o.ExcelInstalled = S.ExcelInstalled;
  BewaarText(SaveDial, &paths, o, rgExcelOutPutTypes->ItemIndex(), S.SettingsFilePath);
}

// ---- Opening folders and files -------------------------------------------------------------

void TMainForm::OpenMatMap(TObject*) {
  const AnsiString m = TrimControlChars(S.MaterialFolder);
  if (m.size() > 3 && S.MaterialFolder != kNone && IsExistingDirectory(m)) OpenWithProgram(m, Handle());
}

void TMainForm::OpenContFolder(TObject*) {
  if (SelectedFileIndex == -1) return;
  const int row = ChosenMaterialRow();
  if (ValidRow(S.ShownPathList.get(), row)) OpenWithProgram(ExtractFilePath(S.ShownPathList->Get(row)), Handle());
}

void TMainForm::Act_OpenUitvoerMapExecute(TObject*) {
  const AnsiString f = PathTextOf(edGekopDocs->WideText());
  if (FileExists(f)) OpenWithProgram(ExtractFilePath(f), Handle());
}

void TMainForm::Act_OpenGekoppeldeBestanden(TObject*) {
  const AnsiString f = PathTextOf(edGekopDocs->WideText());
  if (FileExists(f)) OpenWithProgram(f, Handle());
}

int TMainForm::ShellErrorText(intptr_t code) {
  const char* text;
  switch (code) {
    case 0: text = "The operating system is out of memory or resources."; break;
    case 2: text = "The specified file was not found."; break;
    case 3: text = "The specified path was not found."; break;
    case 5: text = "The operating system denied access to the specified file."; break;
    case 8: text = "There was not enough memory to complete the operation."; break;
    case 11: text = "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)."; break;
    case 26: text = "A sharing violation occurred."; break;
    case 27: text = "The filename association is incomplete or invalid."; break;
    case 28: text = "The DDE transaction could not be completed because the request timed out."; break;
    case 29: text = "The DDE transaction failed."; break;
    case 30: text = "The DDE transaction could not be completed because other DDE transactions were being processed."; break;
    case 31: text = "There is no application associated with the given filename extension."; break;
    case 32: text = "The specified dynamic-link library was not found."; break;
    default: text = "Unknown error with loading file"; break;
  }
  return KelnorMessage(text, kmError);
}

// ---- Link panel ------------------------------------------------------------------------------

void TMainForm::BuildInternalLink(int row) {
  if (!cbInterneTavrineLink->Checked() || !ntLinkPanel->Visible()) return;
  const TOutputTab tab = ActiveOutputTab();
  if (tab == TOutputTab::Files && ValidRow(S.ShownPathList.get(), row)) LinkTarget = S.ShownPathList->Get(row);
  if (tab == TOutputTab::Linked && ValidRow(S.LinkedPathList.get(), row)) LinkTarget = S.LinkedPathList->Get(row);
  const AnsiString own = PathTextOf(edEigenText->WideText());  // a letter the code page lacks as "<U+hex>"
  const AnsiString linkText = TrimControlChars(own).empty() ? AnsiString() : own;
  const AnsiString link = "<nt><a href=\"" + LinkTarget + "\">" + linkText + "</a></nt>";
  edTavrineLink->SetText(WidePathOf(link));
  if (cbCopyLink->Checked()) PutOnClipboard(link);
  lbTest001->SetCaption(WidePathOf(link));
}

void TMainForm::cbInterneTavrineLinkClick(TObject*) {
  if (S.StartingUp) return;
  const TOutputTab tab = ActiveOutputTab();
  BuildInternalLink(tab == TOutputTab::Files ? SelectedFileIndex : tab == TOutputTab::Linked ? SelectedLinkedIndex : 0);
}

void TMainForm::btnVerwerkWijzigingClick(TObject*) {
  if (!cbInterneTavrineLink->Checked()) return;
  const AnsiString own = PathTextOf(edEigenText->WideText());
  const AnsiString linkText = TrimControlChars(own).empty() ? AnsiString() : own;
  const AnsiString link = "<nt><a href=\"" + LinkTarget + "\">" + linkText + "</a></nt>";
  edTavrineLink->SetText(WidePathOf(link));
  if (cbCopyLink->Checked()) PutOnClipboard(link);
}

void TMainForm::BtnCopyLinktoClipboardClick(TObject*) {
  if (cbInterneTavrineLink->Checked()) PutOnClipboard(PathTextOf(edTavrineLink->WideText()));
}

}  // namespace kelnor
