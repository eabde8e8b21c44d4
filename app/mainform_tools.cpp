// The main window's side of the file tools: delete and rename from the
// material list, and the tab "Voor- en achtervoegsels" that adds or removes
// the marker on a collected list of files. The tools themselves work on the
// state; the window hands them the selection and the collected lines.
#include <algorithm>

#include "app/Hernaam_Unit.h"
#include "app/MarkerTools.h"
#include "app/mainform_unit.h"

namespace kelnor {

std::vector<int> TMainForm::SelectedMaterialRows() const {
  std::vector<int> rows;
  if (!ListBoxDocs->HandleAllocated()) return rows;
  const HWND box = ListBoxDocs->Handle();
  const LRESULT n = SendMessageA(box, LB_GETSELCOUNT, 0, 0);
  if (n <= 0) return rows;
  rows.resize(static_cast<size_t>(n));
  const LRESULT got = SendMessageA(box, LB_GETSELITEMS, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(rows.data()));
  rows.resize(got > 0 ? static_cast<size_t>(got) : 0);
  std::sort(rows.begin(), rows.end());
  return rows;
}

int TMainForm::ChosenMaterialRow() const {
  if (!ListBoxDocs->HandleAllocated()) return -1;
  const int current = ListBoxDocs->ItemIndex();
  if (current >= 0 && current < ListBoxDocs->Count() && ListBoxDocs->Selected(current)) return current;
  const std::vector<int> rows = SelectedMaterialRows();
  return rows.size() == 1 ? rows.front() : -1;
}

void TMainForm::VerwijderBestand(TObject*) {
  SyncState();
  // After a delete no row is selected: the preview shows no other file in
  // the deleted one's place.
  if (kelnor::VerwijderBestand(S, SelectedMaterialRows()) && ListBoxDocs->SelCount() == 0) ClearPreview();
}

void TMainForm::Hernaam(TObject*) {
  SyncState();
  // The current row may be one the user deselected: the dialog names the
  // selected file only.
  kelnor::Hernaam(S, S.DuplicateRenameMode ? -1 : ChosenMaterialRow(), DuplicateRenamePath, this);
}

void TMainForm::AddPreSuffix(TObject*) {
  tabVoorAchterVoegsel->SetTabVisible(true);
  SelectMainTab(TMainTab::Markers);
}

void TMainForm::BtnSluitVensterClick(TObject*) {
  tabVoorAchterVoegsel->SetTabVisible(false);
  SelectMainTab(TMainTab::Lists);
}

void TMainForm::BtnRenameClick(TObject*) {
  SyncState();
  kelnor::BtnRenameClick(S, SelectedMaterialRows(), *kwdMemo->PathLines());
}

void TMainForm::BtnAddToevoegingClick(TObject*) {
  SyncState();
  kelnor::BtnAddToevoegingClick(S, *kwdMemo->PathLines());
}

void TMainForm::BtnDelToevoegingClick(TObject*) {
  SyncState();
  kelnor::BtnDelToevoegingClick(S, *kwdMemo->PathLines());
}

void TMainForm::BtnClearLijstClick(TObject*) { kelnor::BtnClearLijstClick(*kwdMemo->PathLines()); }

void TMainForm::RenameStatusChanged(const AnsiString& text) { SetStatus(sbRenamePreSuffix, text); }

void TMainForm::SbItem35Click(TObject*) {
  tabVindDubbeleBestanden->SetTabVisible(true);
  SelectMainTab(TMainTab::Duplicates);
}

void TMainForm::FormKeyUp(TObject*, WORD& key, TShiftState) {
  if (key == VK_ESCAPE) S.StopRequested = true;
}

}  // namespace kelnor
