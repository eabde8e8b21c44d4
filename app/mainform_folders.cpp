// Tavrine's folders on the window: the program-folder edit and its picker,
// the header read of the export, the information page and the template page.
#include "app/Dialogs.h"
#include "app/FolderDiscovery.h"
#include "app/IgnoreErrors.h"
#include "app/LinkedDocs.h"
#include "app/mainform_unit.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "support/PBClipBoard.h"

namespace kelnor {

void TMainForm::GetAllFolders() {
  SyncState();
  if (kelnor::GetAllFolders(S)) Backup->Controls().edBackupPath->SetText(WidePathOf(S.BackupTargetFolder));
  edGekopDocs->SetText(WidePathOf(S.ExportPathEdit));
  if (S.ExportPathEdit != kNone) edGekopDocs->SetHint(WidePathOf(S.ExportPathEdit));
}

void TMainForm::ReadDocsFileHeader() {
  SyncState();
  kelnor::ReadDocsFileHeader(S);
  ShowStateTexts();
  Backup->Controls().edBackupPath->SetText(WidePathOf(S.BackupTargetFolder));
}

namespace {
// Closes everything that belongs to the previous program folder.
void ResetForNewProgramFolder(TMainForm& f) {
  f.S.ProgramFolder.clear();
  f.edKelnorMap->SetText(L"");
  f.edGekopDocs->SetText(L"");
  f.SluitMateriaal();
  f.SluitDocumentenBestand(&f);
}
}  // namespace

void TMainForm::GetTarvineMap(TObject*) {
  AnsiString chosen = S.ProgramFolder;
  if (!ChooseFolder("Selecteer Tavrine map", chosen)) return;
  ResetForNewProgramFolder(*this);
  edTavrineMap->SetText(WidePathOf(chosen));
  S.ProgramFolder = chosen;
  edTavrineMap->SetHint(WidePathOf(chosen));
  RereadProgramFolder();
}

void TMainForm::edTavrineMapKeyUp(TObject*, WORD& key, TShiftState) {
  if (key != VK_RETURN || S.StartingUp) return;
  const AnsiString text = PathTextOf(edTavrineMap->WideText());
  ResetForNewProgramFolder(*this);
  S.ProgramFolder = text;
  edTavrineMap->SetHint(WidePathOf(text));
  RereadProgramFolder();
}

void TMainForm::RereadProgramFolder() {
  GetAllFolders();
  ReadDocsFileHeader();
  // A listed archive belongs to the previous installation: a restore must
  // not extract from it.
  Backup->CloseZipFileClick(this);
}

void TMainForm::edTavrineMapChange(TObject*) {
  if (S.StartingUp || FEditSync) return;
  if (S.DocsFileLoaded) SluitDocumentenBestand(this);
  if (S.MaterialScanned) SluitMateriaal(this);
  S.DocsFileLoaded = false;
  S.MaterialScanned = false;
  S.ProgramFolder = PathTextOf(edTavrineMap->WideText());
  S.MaterialFolderEdit = PathTextOf(edKelnorMap->WideText());
}

void TMainForm::GetInformatie(TObject*) {
  GetAllFolders();
  ReadDocsFileHeader();
  MenuShowTakenTab(this);
  BuildFolderInfo(S);
  Memo1->PathLines()->Assign(S.InfoLines.get());
  ShowOutputTab(TOutputTab::Info);
}

void TMainForm::InstallSjabloon(TObject*) {
  MenuShowTakenTab(this);
  ShowOutputTab(TOutputTab::Template);
}

void TMainForm::BtnSluitInfoSjabloonClick(TObject*) {
  SelectOutputTab(TOutputTab::Files);
  TabInstSjabloon->SetTabVisible(false);
}

void TMainForm::SbEdit1Click(TObject*) {
  // Another program may hold the clipboard; the copy is a convenience the user repeats.
  IgnoreErrors([&] {
    TPBClipBoard::GetClipboard()->SetAsText(SbEdit1->Text());
  });
}

}  // namespace kelnor
