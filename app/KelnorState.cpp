/*
 * Creates every shared list empty, with its sort and duplicate rule fixed, so the steps can use
 * the pointers from the start.
 */
#include "app/KelnorState.h"

namespace kelnor {

namespace {
std::unique_ptr<TStringList> NewList(bool sorted, TDuplicates dup) {
  auto list = std::make_unique<TStringList>();
  list->SetDuplicates(dup);
  list->SetSorted(sorted);
  return list;
}
}  // namespace

// View points into this same object until a window replaces it, so a copied state would call the
// wrong view.
TKelnorState::TKelnorState() : View(&DefaultView) {
  BackupEntryRows = NewList(false, dupAccept);
  ZipLogLines = NewList(false, dupAccept);
  // Keys lack the drive prefix: "C:\Docs\a.txt" becomes "Docs\a.txt". OpenDocsFile drops repeated
  // keys before filling, since a duplicate raises here.
  LinkedPathKeys = NewList(true, dupError);
  // Must stay unsorted: row i names the path in row i of LinkedPathList.
  LinkedNameList = NewList(false, dupAccept);
  LinkedPathList = NewList(true, dupIgnore);
  LinkedFileOrderList = NewList(false, dupAccept);
  DuplicateRows = NewList(false, dupAccept);
  ExportBuffer = NewList(false, dupAccept);
  MaterialFileList = std::make_unique<TMaterialList>();
  ShownPathList = std::make_unique<TShownList>(TShownForm::Path);
  ShownNameList = std::make_unique<TShownList>(TShownForm::Name);
  FoundFilesRows = NewList(false, dupAccept);
  LinkedFilterSource = NewList(false, dupAccept);
  HtmlExportBuffer = NewList(false, dupAccept);
  ExportPathList = NewList(false, dupAccept);
  MissingFiles = NewList(false, dupAccept);
  MissingSummary = NewList(false, dupAccept);
  InfoLines = NewList(false, dupAccept);
}

}  // namespace kelnor
