// The main window's side of the file tools: delete and rename from the
// material list, and the tab "Voor- en achtervoegsels" that adds or removes
// the marker on a collected list of files. The tools themselves work on the
// state; the window hands them the selection and the collected lines.
#include "app/Hernaam_Unit.h"
#include "app/MarkerTools.h"
#include "app/mainform_unit.h"

namespace kelnor {

std::vector<int> TMainForm::SelectedMaterialRows() const {
  std::vector<int> rows;
  for (int i = 0; i < ListBoxDocs->Count(); ++i)
    if (ListBoxDocs->Selected(i)) rows.push_back(i);
  return rows;
}

void TMainForm::VerwijderBestand(TObject*) {
  SyncState();
  kelnor::VerwijderBestand(S, SelectedMaterialRows());
}

void TMainForm::Hernaam(TObject*) {
  SyncState();
  kelnor::Hernaam(S, ListBoxDocs->ItemIndex(), DuplicateRenamePath, this);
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
  kelnor::BtnRenameClick(S, SelectedMaterialRows(), *kwdMemo->Lines());
}

void TMainForm::BtnAddToevoegingClick(TObject*) {
  SyncState();
  kelnor::BtnAddToevoegingClick(S, *kwdMemo->Lines());
}

void TMainForm::BtnDelToevoegingClick(TObject*) {
  SyncState();
  kelnor::BtnDelToevoegingClick(S, *kwdMemo->Lines());
}

void TMainForm::BtnClearLijstClick(TObject*) { kelnor::BtnClearLijstClick(*kwdMemo->Lines()); }

void TMainForm::RenameStatusChanged(const AnsiString& text) { SetStatus(sbRenamePreSuffix, text); }

void TMainForm::SbItem35Click(TObject*) {
  tabVindDubbeleBestanden->SetTabVisible(true);
  SelectMainTab(TMainTab::Duplicates);
}

void TMainForm::FormKeyUp(TObject*, WORD& key, TShiftState) {
  if (key == VK_ESCAPE) S.StopRequested = true;
}

}  // namespace kelnor
