// Reading and writing Kelnor2.ini. Every value goes into its control (or
// shared text) when the window is made and comes back from there when it
// closes; the order of the writes decides the order of a new file's sections.
#include <algorithm>

#include "app/FolderDiscovery.h"
#include "app/MyIniFiles.h"
#include "app/MyIniUtils.h"
#include "app/mainform_unit.h"
#include "framework/base/Files.h"
#include "skinned_toolbar/SbSkinManager.h"

namespace kelnor {

// The ini is read once, from top to bottom, and each read carries its own default, so a missing
// file or key still leaves a usable window. The order counts: the folders are put in S before
// ReadBackupFolder gets S, and the simple mode box gets its value before SetMode is called. A key
// added here needs its partner in BewaarData, with the same name.
void TMainForm::LaadData() {
  TIniFile ini(S.SettingsFilePath);
  SkinName = ini.ReadString("options", "skinnummer", "Leopard");
  GetSkinManager()->SelectSkin(SkinName);
  // Window position and client size.
  const int top = ini.ReadInteger("Window", "Top", 15);
  const int left = ini.ReadInteger("Window", "Left", 15);
  const int height = ini.ReadInteger("Window", "Height", 700);
  const int width = ini.ReadInteger("Window", "Width", 1130);
  // Only the position is set here; the current outer size is passed back unchanged. The size comes
  // from SetClientSize, because BewaarData stores ClientHeight and ClientWidth. A stored width of
  // 1130 thus gives a client area of 1130 again; used as the outer width, it would lose the
  // frame's width at every start.
  SetBounds(left, top, Width(), Height());
  SetClientSize(width, height);
  leftPanel->SetWidth(ini.ReadInteger("options", "leftPanel", 400));
  Backup->LoadColumnWidths(ini);
  rgOutPut->SetItemIndex(ini.ReadInteger("options", "rgOutPut", 0));

  // kNone stands for a folder that has not been set, here and for the other folders below.
  S.ProgramFolder = ini.ReadString("Options", "cTavrineMap", kNone);
  edTavrineMap->SetText(WidePathOf(S.ProgramFolder));
  edTavrineMap->SetHint(WidePathOf(S.ProgramFolder));
  // One path feeds the state, the edit box and two labels. The label among the Backup controls
  // gets the text with "Materiaalmap: " before it, lbActVK1 the bare path.
  S.MaterialFolder = ini.ReadString("Options", "MatMap", kNone);
  S.MaterialFolderEdit = S.MaterialFolder;
  edKelnorMap->SetText(WidePathOf(S.MaterialFolder));
  edKelnorMap->SetHint(WidePathOf(S.MaterialFolder));
  S.MaterialFolderLabel = "Materiaalmap: " + S.MaterialFolder;
  Backup->Controls().lbActVK->SetCaption(WidePathOf(S.MaterialFolderLabel));
  Backup->Controls().lbActVK->SetHint(WidePathOf(S.MaterialFolderLabel));
  lbActVK1->SetCaption(WidePathOf(S.MaterialFolder));
  lbActVK1->SetHint(WidePathOf(S.MaterialFolder));
  S.BackupFolder = ini.ReadString("Options", "vkMap", kNone);
  // The fallback runs when the ini has no vkMap, and also when an earlier session stored kNone
  // itself.
  if (S.BackupFolder == kNone) S.BackupFolder = ReadBackupFolder(S);
  S.ExtractFolder = ini.ReadString("Options", "cExtract2Folder", kNone);
  Preview->LoadViewSettings(ini);
  cbTextEditor->SetChecked(ini.ReadBool("options", "cbTextEditor", true));
  rgToevoeging->SetItemIndex(ini.ReadInteger("options", "rgToevoeging", 0));
  edToevoeging->SetText(WidePathOf(ini.ReadString("options", "edToevoeging", "_ntv")));
  rgSelecteer->SetItemIndex(ini.ReadInteger("options", "rgSelecteer", 0));
  cbUsePreSuffix->SetChecked(ini.ReadBool("options", "cbUsePreSuffix", false));
  // The window opens with simple mode off, whatever the ini holds; SetMode comes after the box has
  // been cleared.
  setSimpleMode->SetChecked(false);
  SetMode(this);
  cbLoadatStart->SetChecked(ini.ReadBool("options", "cbLoadatStart", false));
  cbViewerActief->SetChecked(ini.ReadBool("options", "cbViewerActief", true));
  // Both filter boxes read the same key, so they start with equal limits; the search box has its
  // own.
  cFilterDocs->SetMaxHistoryLength(ini.ReadInteger("options", "cFilterMaxHistoryLength", 15));
  cFilterGekop->SetMaxHistoryLength(ini.ReadInteger("options", "cFilterMaxHistoryLength", 15));
  cZoekDocs->SetMaxHistoryLength(ini.ReadInteger("options", "cZoekMaxHistoryLength", 15));
  cbSearchCaseSensDocs->SetChecked(ini.ReadBool("options", "cbSearchCaseSensDocs", false));
  cbFilterCaseSensDocs->SetChecked(ini.ReadBool("options", "cbFilterCaseSensDocs", false));
  cbFilterCaseGekop->SetChecked(ini.ReadBool("options", "cbFilterCaseGekop", false));
  // Default widths for the keys kol1 to kol6. The key number is one higher than the index: i = 0
  // reads kol1 with 220, i = 5 reads kol6 with 610.
  const int kolDefaults[6] = {220, 90, 65, 65, 115, 610};
  for (int i = 0; i < 6; ++i)
    FoundFilesColWidths[static_cast<size_t>(i)] = ini.ReadInteger("options", "kol" + IntToStr(i + 1), kolDefaults[i]);
  // The list may not exist yet; the widths then stay in FoundFilesColWidths.
  if (FoundFiles) FoundFiles->SetColumnWidths(FoundFilesColWidths);

  Backup->LoadSettings(ini);

  rgWelkeTextSoort->SetItemIndex(ini.ReadInteger("options", "rgWelkeTextSoort", 0));
  rbWelkeSep->SetItemIndex(ini.ReadInteger("options", "rbWelkeSep", 0));
  cbSortCols->SetChecked(ini.ReadBool("options", "cbSortCols", true));
  cbShowImage->SetChecked(ini.ReadBool("options", "cbShowImage", true));
  cbDocSize->SetItemIndex(ini.ReadInteger("options", "cbDocSize", 1));
  Preview->LoadScaleSettings(ini);
  cbInterneTavrineLink->SetChecked(ini.ReadBool("options", "cbInterneTavrineLink", false));
  edEigenText->SetText(WidePathOf(ini.ReadString("options", "edEigenText", "eigen tekst voor Tavirne Link")));
  // No control shows this value here: the field holds it until BewaarData writes it back.
  DupFolder = ini.ReadString("options", "DupFolder", kNone);
  rgExcelOutPutTypes->SetItemIndex(ini.ReadInteger("options", "rgExcelOutPutTypes", 0));
  cbColAtributes->SetChecked(ini.ReadBool("options", "cbColAtributes", false));
}

// Writes back what LaadData reads, in two steps: first the settings through one TIniFile, then the
// histories of the three combo boxes.
void TMainForm::BewaarData() {
  {
    // The inner block ends the life of ini, so the object is gone before the combo boxes save
    // their histories.
    TIniFile ini(S.SettingsFilePath);
    ini.WriteInteger("Window", "Top", Top());
    ini.WriteInteger("Window", "Left", Left());
    // The client size, not the outer size, to match SetClientSize in LaadData.
    ini.WriteInteger("Window", "Height", ClientHeight());
    ini.WriteInteger("Window", "Width", ClientWidth());
    ini.WriteInteger("options", "leftPanel", leftPanel->Width());
    ini.WriteString("options", "LVdf", BackupListDateFormat);
    Backup->SaveColumnWidths(ini);
    ini.WriteInteger("options", "rgOutPut", rgOutPut->ItemIndex());
    // LaadData reads this key from "Options", so the round trip relies on section names being
    // compared without regard to case.
    ini.WriteString("options", "MatMap", S.MaterialFolder);
    ini.WriteString("Options", "vkMap", S.BackupFolder);
    ini.WriteString("Options", "cTavrineMap", S.ProgramFolder);
    ini.WriteString("Options", "cExtract2Folder", S.ExtractFolder);
    // The manager is asked again, so the skin in use is stored, even if it is not the one LaadData
    // asked for.
    SkinName = GetSkinManager()->CurrentSkinName();
    ini.WriteString("options", "skinnummer", SkinName);
    ini.WriteInteger("options", "rgSelecteer", rgSelecteer->ItemIndex());
    Preview->SaveViewSettings(ini);
    ini.WriteBool("options", "cbTextEditor", cbTextEditor->Checked());
    ini.WriteInteger("options", "rgToevoeging", rgToevoeging->ItemIndex());
    // Blanks around the marker are dropped: " _ntv " is stored as "_ntv".
    ini.WriteString("options", "edToevoeging", Trim(PathTextOf(edToevoeging->WideText())));
    ini.WriteBool("options", "cbUsePreSuffix", cbUsePreSuffix->Checked());
    ini.WriteBool("options", "setSimpleMode", setSimpleMode->Checked());
    ini.WriteBool("options", "cbLoadatStart", cbLoadatStart->Checked());
    ini.WriteBool("options", "cbViewerActief", cbViewerActief->Checked());
    // One key for both filter boxes: the linked-list box is written last.
    ini.WriteInteger("options", "cFilterMaxHistoryLength", cFilterDocs->MaxHistoryLength());
    ini.WriteInteger("options", "cFilterMaxHistoryLength", cFilterGekop->MaxHistoryLength());
    ini.WriteInteger("options", "cZoekMaxHistoryLength", cZoekDocs->MaxHistoryLength());
    ini.WriteBool("options", "cbSearchCaseSensDocs", cbSearchCaseSensDocs->Checked());
    ini.WriteBool("options", "cbFilterCaseSensDocs", cbFilterCaseSensDocs->Checked());
    ini.WriteBool("options", "cbFilterCaseGekop", cbFilterCaseGekop->Checked());
    // Without a list, the array still holds the widths that were loaded, and the loop writes those
    // back unchanged.
    if (FoundFiles) FoundFilesColWidths = FoundFiles->ColumnWidths();
    for (int i = 0; i < 6; ++i)
      ini.WriteInteger("options", "kol" + IntToStr(i + 1), FoundFilesColWidths[static_cast<size_t>(i)]);

    Backup->SaveSettings(ini);

    ini.WriteInteger("options", "rgWelkeTextSoort", rgWelkeTextSoort->ItemIndex());
    ini.WriteInteger("options", "rbWelkeSep", rbWelkeSep->ItemIndex());
    ini.WriteBool("options", "cbSortCols", cbSortCols->Checked());
    ini.WriteBool("options", "cbShowImage", cbShowImage->Checked());
    ini.WriteInteger("options", "cbDocSize", cbDocSize->ItemIndex());
    Preview->SaveScaleSettings(ini);
    ini.WriteBool("options", "cbInterneTavrineLink", cbInterneTavrineLink->Checked());
    ini.WriteString("options", "edEigenText", PathTextOf(edEigenText->WideText()));
    ini.WriteString("options", "DupFolder", DupFolder);
    ini.WriteInteger("options", "rgExcelOutPutTypes", rgExcelOutPutTypes->ItemIndex());
    ini.WriteBool("options", "cbColAtributes", cbColAtributes->Checked());
  }
  // The text still in the box joins the history at closing; an empty box adds no blank entry and
  // skips the save.
  if (!cFilterDocs->Text().empty()) {
    cFilterDocs->AddToHistory(cFilterDocs->WideText());
    cFilterDocs->SaveHistory();
  }
  if (!cFilterGekop->Text().empty()) {
    cFilterGekop->AddToHistory(cFilterGekop->WideText());
    cFilterGekop->SaveHistory();
  }
  if (!cZoekDocs->Text().empty()) cZoekDocs->AddToHistory(cZoekDocs->WideText());
  // Outside the condition, unlike for the filter boxes: the search history is saved even when the
  // box is empty.
  cZoekDocs->SaveHistory();
}

}  // namespace kelnor
