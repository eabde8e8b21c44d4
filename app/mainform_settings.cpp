// Reading and writing Kelnor2.ini. Every value goes into its control (or
// shared text) when the window is made and comes back from there when it
// closes; the order of the writes decides the order of a new file's sections.
#include <algorithm>

#include "app/BackupRestore.h"
#include "app/FolderDiscovery.h"
#include "app/MyIniFiles.h"
#include "app/MyIniUtils.h"
#include "app/mainform_unit.h"
#include "imaging/ImgView32.h"
#include "skinned_toolbar/SbSkinManager.h"

namespace kelnor {

namespace {

// Fills the drive list with the logical drives, lower case ("c:\"), as the
// restore into the material folder looks them up.
void FillDrives(TSbComboBox* box) {
  TBackupPage drives;
  GetAllDrives(drives, GetLogicalDrives());
  box->Items()->Clear();
  for (const AnsiString& d : drives.DriveItems) box->Items()->Add(AnsiToWide(d));
}

}  // namespace

void TMainForm::LaadData() {
  TIniFile ini(S.SettingsFilePath);
  SkinName = ini.ReadString("options", "skinnummer", "Leopard");
  GetSkinManager()->SelectSkin(SkinName);
  // Window position and client size.
  const int top = ini.ReadInteger("Window", "Top", 15);
  const int left = ini.ReadInteger("Window", "Left", 15);
  const int height = ini.ReadInteger("Window", "Height", 700);
  const int width = ini.ReadInteger("Window", "Width", 1130);
  SetBounds(left, top, Width(), Height());
  SetClientSize(width, height);
  leftPanel->SetWidth(ini.ReadInteger("options", "leftPanel", 400));
  const int colDefaults[5] = {355, 150, 85, 60, 440};
  for (int i = 0; i < 5; ++i)
    Backup->Controls().ListViewBackup->Columns()->Items(i)->SetWidth(ini.ReadInteger("options", "col" + IntToStr(i + 1), colDefaults[i]));
  rgOutPut->SetItemIndex(ini.ReadInteger("options", "rgOutPut", 0));

  S.ProgramFolder = ini.ReadString("Options", "cTavrineMap", kNone);
  edTavrineMap->SetText(S.ProgramFolder);
  edTavrineMap->SetHint(S.ProgramFolder);
  S.MaterialFolder = ini.ReadString("Options", "MatMap", kNone);
  S.MaterialFolderEdit = S.MaterialFolder;
  edKelnorMap->SetText(S.MaterialFolder);
  edKelnorMap->SetHint(S.MaterialFolder);
  S.MaterialFolderLabel = "Materiaalmap: " + S.MaterialFolder;
  Backup->Controls().lbActVK->SetCaption(S.MaterialFolderLabel);
  Backup->Controls().lbActVK->SetHint(S.MaterialFolderLabel);
  lbActVK1->SetCaption(S.MaterialFolder);
  lbActVK1->SetHint(S.MaterialFolder);
  S.BackupFolder = ini.ReadString("Options", "vkMap", kNone);
  if (S.BackupFolder == kNone) S.BackupFolder = ReadBackupFolder(S);
  S.ExtractFolder = ini.ReadString("Options", "cExtract2Folder", kNone);
  if (Preview) {
    Preview->Image()->SetScaleMode(smScale);
    Preview->Image()->ApplyScale(0.5f);
  }

  Preview->cbWordWrap()->SetChecked(ini.ReadBool("options", "cbWordWrap", true));
  if (Preview) Preview->ApplyWordWrap();
  cbTextEditor->SetChecked(ini.ReadBool("options", "cbTextEditor", true));
  rgToevoeging->SetItemIndex(ini.ReadInteger("options", "rgToevoeging", 0));
  edToevoeging->SetText(ini.ReadString("options", "edToevoeging", "_ntv"));
  rgSelecteer->SetItemIndex(ini.ReadInteger("options", "rgSelecteer", 0));
  cbUsePreSuffix->SetChecked(ini.ReadBool("options", "cbUsePreSuffix", false));
  setSimpleMode->SetChecked(false);
  SetMode(this);
  cbLoadatStart->SetChecked(ini.ReadBool("options", "cbLoadatStart", false));
  cbViewerActief->SetChecked(ini.ReadBool("options", "cbViewerActief", true));
  cFilterDocs->SetMaxHistoryLength(ini.ReadInteger("options", "cFilterMaxHistoryLength", 15));
  cFilterGekop->SetMaxHistoryLength(ini.ReadInteger("options", "cFilterMaxHistoryLength", 15));
  cZoekDocs->SetMaxHistoryLength(ini.ReadInteger("options", "cZoekMaxHistoryLength", 15));
  cbSearchCaseSensDocs->SetChecked(ini.ReadBool("options", "cbSearchCaseSensDocs", false));
  cbFilterCaseSensDocs->SetChecked(ini.ReadBool("options", "cbFilterCaseSensDocs", false));
  cbFilterCaseGekop->SetChecked(ini.ReadBool("options", "cbFilterCaseGekop", false));
  const int kolDefaults[6] = {220, 90, 65, 65, 115, 610};
  for (int i = 0; i < 6; ++i)
    FoundFilesColWidths[static_cast<size_t>(i)] = ini.ReadInteger("options", "kol" + IntToStr(i + 1), kolDefaults[i]);
  if (FoundFiles) FoundFiles->SetColumnWidths(FoundFilesColWidths);

  Backup->Controls().cbUsePaths->SetChecked(ini.ReadBool("extract", "cbUsePaths", true));
  Backup->Controls().cbToMatMap->SetChecked(ini.ReadBool("extract", "cbToMatMap", false));
  Backup->Controls().cbSelectedFiles->SetChecked(ini.ReadBool("extract", "CBSelectedFiles", false));
  Backup->Controls().rgOptions->SetItemIndex(ini.ReadInteger("extract", "rgOptions", 1));
  Backup->Controls().edExtractTo->SetText(ini.ReadString("extract", "edExtractTo", kNone));
  S.ExtractFolder = Backup->Controls().edExtractTo->Text();
  Backup->Controls().cbMaakLog->SetChecked(ini.ReadBool("extract", "cbMaakLog", false));
  if (!Backup->Controls().cbMaakLog->Checked()) Backup->Controls().tabBackupNames->SetTabVisible(false);

  Backup->Controls().cbMaakLog1->SetChecked(ini.ReadBool("backup", "cbMaakLog1", false));
  Backup->Controls().rgZipWhat->SetItemIndex(ini.ReadInteger("backup", "rgZipWhat", 2));
  Backup->Controls().rgZipExtensie->SetItemIndex(ini.ReadInteger("backup", "rgZipExtensie", 0));
  Backup->Controls().tbZipCompression->SetPosition(ini.ReadInteger("backup", "tbZipCompression", 6));
  Backup->Controls().lbMateCompressie->SetCaption("[ " + IntToStr(Backup->Controls().tbZipCompression->Position()) + " ]");
  S.BackupFileName = ini.ReadString("backup", "cBackupFilename", kNone);
  Backup->Controls().edBackupFileName->SetText(S.BackupFileName);
  Backup->Controls().cbInclusiefDatabase->SetChecked(ini.ReadBool("backup", "cbInclusiefDatabase", false));
  FillDrives(Backup->Controls().edDrive);
  // A stored index from a machine with more drives must not break the start:
  // keep it inside the current list.
  const int drive = ini.ReadInteger("backup", "edDrive", 0);
  const int driveCount = Backup->Controls().edDrive->Items()->Count();
  Backup->Controls().edDrive->SetItemIndex(driveCount == 0 ? -1 : std::clamp(drive, 0, driveCount - 1));
  Backup->Controls().cbIncDatabase->SetChecked(ini.ReadBool("backup", "cbIncDatabase", false));
  Backup->Controls().rgBackupPath->SetItemIndex(ini.ReadInteger("backup", "rgBackupPath", 0));
  S.BackupPathChoice = Backup->Controls().rgBackupPath->ItemIndex();
  S.OwnBackupFolder = ini.ReadString("backup", "CandersPad", kNone);
  if (Backup->Controls().rgBackupPath->ItemIndex() == 1)
    S.BackupTargetFolder = ini.ReadString("backup", "edBackupPath", kNone);
  else
    S.BackupTargetFolder = S.BackupFolder;
  Backup->Controls().edBackupPath->SetText(S.BackupTargetFolder);
  Backup->Controls().edBackupFileName->SetText(ini.ReadString("backup", "edBackupFileName", ""));
  Backup->Controls().cbStandVKmap->SetChecked(ini.ReadBool("backup", "cbStandVKmap", true));

  rgWelkeTextSoort->SetItemIndex(ini.ReadInteger("options", "rgWelkeTextSoort", 0));
  rbWelkeSep->SetItemIndex(ini.ReadInteger("options", "rbWelkeSep", 0));
  cbSortCols->SetChecked(ini.ReadBool("options", "cbSortCols", true));
  cbShowImage->SetChecked(ini.ReadBool("options", "cbShowImage", true));
  cbDocSize->SetItemIndex(ini.ReadInteger("options", "cbDocSize", 1));
  Preview->rbBeeldVullend()->SetChecked(ini.ReadBool("options", "rbBeeldVullend", true));
  Preview->rbPercentage()->SetChecked(ini.ReadBool("options", "rbPercentage", false));
  Preview->SetMaterialScale(ini.ReadFloat("options", "iScaleMat", 0.5));
  Preview->SetLinkedScale(ini.ReadFloat("options", "iScaleDoc", 0.5));
  cbInterneTavrineLink->SetChecked(ini.ReadBool("options", "cbInterneTavrineLink", false));
  edEigenText->SetText(ini.ReadString("options", "edEigenText", "eigen tekst voor Tavirne Link"));
  DupFolder = ini.ReadString("options", "DupFolder", kNone);
  rgExcelOutPutTypes->SetItemIndex(ini.ReadInteger("options", "rgExcelOutPutTypes", 0));
  cbColAtributes->SetChecked(ini.ReadBool("options", "cbColAtributes", false));
}

void TMainForm::BewaarData() {
  {
    TIniFile ini(S.SettingsFilePath);
    ini.WriteInteger("Window", "Top", Top());
    ini.WriteInteger("Window", "Left", Left());
    ini.WriteInteger("Window", "Height", ClientHeight());
    ini.WriteInteger("Window", "Width", ClientWidth());
    ini.WriteInteger("options", "leftPanel", leftPanel->Width());
    ini.WriteString("options", "LVdf", BackupListDateFormat);
    for (int i = 0; i < 5; ++i)
      ini.WriteInteger("options", "col" + IntToStr(i + 1), Backup->Controls().ListViewBackup->Columns()->Items(i)->Width());
    ini.WriteInteger("options", "rgOutPut", rgOutPut->ItemIndex());
    ini.WriteString("options", "MatMap", S.MaterialFolder);
    ini.WriteString("Options", "vkMap", S.BackupFolder);
    ini.WriteString("Options", "cTavrineMap", S.ProgramFolder);
    ini.WriteString("Options", "cExtract2Folder", S.ExtractFolder);
    SkinName = GetSkinManager()->CurrentSkinName();
    ini.WriteString("options", "skinnummer", SkinName);
    ini.WriteInteger("options", "rgSelecteer", rgSelecteer->ItemIndex());
    ini.WriteBool("options", "cbWordWrap", Preview->cbWordWrap()->Checked());
    ini.WriteBool("options", "cbTextEditor", cbTextEditor->Checked());
    ini.WriteInteger("options", "rgToevoeging", rgToevoeging->ItemIndex());
    ini.WriteString("options", "edToevoeging", Trim(edToevoeging->Text()));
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
    if (FoundFiles) FoundFilesColWidths = FoundFiles->ColumnWidths();
    for (int i = 0; i < 6; ++i)
      ini.WriteInteger("options", "kol" + IntToStr(i + 1), FoundFilesColWidths[static_cast<size_t>(i)]);

    ini.WriteBool("extract", "cbUsePaths", Backup->Controls().cbUsePaths->Checked());
    ini.WriteBool("extract", "cbToMatMap", Backup->Controls().cbToMatMap->Checked());
    ini.WriteBool("extract", "CBSelectedFiles", Backup->Controls().cbSelectedFiles->Checked());
    ini.WriteInteger("extract", "rgOptions", Backup->Controls().rgOptions->ItemIndex());
    ini.WriteString("extract", "edExtractTo", Backup->Controls().edExtractTo->Text());
    ini.WriteBool("extract", "cbMaakLog", Backup->Controls().cbMaakLog->Checked());

    ini.WriteBool("backup", "cbMaakLog1", Backup->Controls().cbMaakLog1->Checked());
    ini.WriteInteger("backup", "rgZipWhat", Backup->Controls().rgZipWhat->ItemIndex());
    ini.WriteInteger("backup", "rgZipExtensie", Backup->Controls().rgZipExtensie->ItemIndex());
    ini.WriteInteger("backup", "tbZipCompression", Backup->Controls().tbZipCompression->Position());
    ini.WriteString("backup", "cBackupFilename", S.BackupFileName);
    ini.WriteBool("backup", "cbIncDatabase", Backup->Controls().cbIncDatabase->Checked());
    ini.WriteInteger("backup", "rgBackupPath", Backup->Controls().rgBackupPath->ItemIndex());
    ini.WriteInteger("backup", "edDrive", Backup->Controls().edDrive->ItemIndex());
    ini.WriteString("backup", "cBackupPath", S.BackupFolder);
    if (Backup->Controls().rgBackupPath->ItemIndex() == 1) {
      ini.WriteString("backup", "edBackupPath", Backup->Controls().edBackupPath->Text());
      ini.WriteString("backup", "cAndersPad", Backup->Controls().edBackupPath->Text());
    }
    ini.WriteBool("backup", "cbInclusiefDatabase", Backup->Controls().cbInclusiefDatabase->Checked());
    ini.WriteString("backup", "edBackupFileName", Backup->Controls().edBackupFileName->Text());
    ini.WriteBool("backup", "cbStandVKmap", Backup->Controls().cbStandVKmap->Checked());

    ini.WriteInteger("options", "rgWelkeTextSoort", rgWelkeTextSoort->ItemIndex());
    ini.WriteInteger("options", "rbWelkeSep", rbWelkeSep->ItemIndex());
    ini.WriteBool("options", "cbSortCols", cbSortCols->Checked());
    ini.WriteBool("options", "cbShowImage", cbShowImage->Checked());
    ini.WriteInteger("options", "cbDocSize", cbDocSize->ItemIndex());
    ini.WriteBool("options", "rbBeeldVullend", Preview->rbBeeldVullend()->Checked());
    ini.WriteBool("options", "rbPercentage", Preview->rbPercentage()->Checked());
    ini.WriteFloat("options", "iScaleMat", Preview->MaterialScale());
    ini.WriteFloat("options", "iScaleDoc", Preview->LinkedScale());
    ini.WriteBool("options", "cbInterneTavrineLink", cbInterneTavrineLink->Checked());
    ini.WriteString("options", "edEigenText", edEigenText->Text());
    ini.WriteString("options", "DupFolder", DupFolder);
    ini.WriteInteger("options", "rgExcelOutPutTypes", rgExcelOutPutTypes->ItemIndex());
    ini.WriteBool("options", "cbColAtributes", cbColAtributes->Checked());
  }
  if (!cFilterDocs->Text().empty()) {
    cFilterDocs->AddToHistory(cFilterDocs->WideText());
    cFilterDocs->SaveHistory();
  }
  if (!cFilterGekop->Text().empty()) {
    cFilterGekop->AddToHistory(cFilterGekop->WideText());
    cFilterGekop->SaveHistory();
  }
  if (!cZoekDocs->Text().empty()) cZoekDocs->AddToHistory(cZoekDocs->WideText());
  cZoekDocs->SaveHistory();
}

}  // namespace kelnor
