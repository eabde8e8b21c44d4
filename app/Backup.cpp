#include "app/Backup.h"

#include <set>
#include <utility>

#include "app/BackupList.h"
#include "app/BackupRestore.h"
#include "app/BusyRun.h"
#include "app/Dialogs.h"
#include "app/FolderDiscovery.h"
#include "app/GeneralRoutines.h"
#include "app/IgnoreErrors.h"
#include "app/LinkedDocs.h"
#include "app/MyIniUtils.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "support/FileRoutines.h"
#include "zip/ZipSupport.h"

namespace kelnor {

namespace {
int Ask(const AnsiString& text, const AnsiString& caption, UINT flags) {
  return Seams().MessageBox(GetActiveWindow(), text, caption, flags);
}

bool IsDatabaseFile(const AnsiString& path) { return !path.empty() && path != kNone && FileExists(path); }

// The attributes of the file a path text names, at any length of its path;
// INVALID_FILE_ATTRIBUTES when there is none.
DWORD ExistingFileAttributes(const AnsiString& name) {
  const DWORD a = GetFileAttributesW(ZipLongPathForm(WidePathOf(name)).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) ? a : INVALID_FILE_ATTRIBUTES;
}

// The longest name the restore gives the file it first writes beside one it
// replaces: "kz", up to five hex digits, ".tmp".
constexpr size_t kSideFileNameLength = 11;

// True when Windows refuses the path of a file the restore could not make
// for its length: counted in the characters of the real path (a path text
// spells a character the code page lacks in eight), and, where the file
// exists and was to be replaced, in those of the side file written beside it.
bool PathTooLongForWindows(const AnsiString& name) {
  const WideString path = WidePathOf(name);
  if (path.size() >= MAX_PATH) return true;
  const size_t folder = path.rfind(L'\\') + 1;
  return folder + kSideFileNameLength >= MAX_PATH && ExistingFileAttributes(name) != INVALID_FILE_ATTRIBUTES;
}

// The message at the end of a backup that left files out: how many, each
// by name and reason (the first ones, when there are many).
AnsiString LeftOutMessage(const std::vector<std::pair<AnsiString, AnsiString>>& files, bool logged) {
  constexpr size_t kNamed = 10;
  AnsiString text = IntToStr(static_cast<int64_t>(files.size())) + " bestand(en) zijn niet in de backup opgenomen:";
  for (size_t i = 0; i < files.size() && i < kNamed; ++i)
    text += "\r\n" + files[i].first + " (reden: " + files[i].second + ")";
  if (files.size() > kNamed)
    text += "\r\nen nog " + IntToStr(static_cast<int64_t>(files.size() - kNamed)) + " bestand(en).";
  if (logged) text += "\r\nHet logbestand noemt ze bij naam.";
  return text;
}

// Moves an archive about to be replaced to the Recycle Bin; true when it is
// gone from its place afterwards.
bool RecycleOldArchive(const AnsiString& name) {
  if (!FileExists(name)) return true;
  DeleteFileOrRecycle(name, true);
  return !FileExists(name);
}
}  // namespace

TBackupPage::TBackupPage() : LogMemo(std::make_unique<TStringList>()), View(&DefaultView) {}

AnsiString ElapsedTimeText(DWORD ms) {
  if (ms <= 1000) return "Benodigde tijd: " + IntToStr(ms) + " ms";
  return "Benodigde tijd: " + IntToStr(ms / 1000) + "." + Format("%.3d", {static_cast<int>(ms % 1000)}) + " sec";
}

AnsiString CompressionLevelText(int level) { return "[ " + IntToStr(level) + " ]"; }

AnsiString MissingPartText(const EZipPartMissing& e) {
  return "deel " + IntToStr(e.Part) + " van het gesplitste backup-bestand ontbreekt: " + ExtractFileName(e.FileName);
}

AnsiString SkipReasonText(TSkipReason reason, int fileIndex) {
  switch (reason) {
    case srBadPassword: return "Verkeerd paswoord";
    case srNoOverwrite: return fileIndex == -1 ? "Vermijd dubbele poging" : "Vermijd overschrijven";
    case srFileOpenError: return "Open bestand";
    case srArchiveBitNotSet: return "Archief Bit niet gezet";
    case srNoFileToFreshen: return "Geen bestand om te verversen";
    case srUnsupportedMethod: return "methode niet ondersteund";
    case srUnusableName: return "naam kan onder Windows niet bestaan, geweigerd";
    case srEncrypted: return "versleuteld, Kelnor zet geen versleutelde bestanden terug";
    case srWriteError: return "kon niet worden geschreven (schijf vol?), niet teruggezet";
    default: return "Fout: Open bestand";
  }
}

AnsiString LogClosingLine() { return "Logbestand gemaakt met Kelnor 2.20 op " + DateTimeToStr(Now()); }

AnsiString RecentDatabase(const TKelnorState& s) {
  return ReadTavrineIni("Main", "Recent", kNone, IncludeSingleBackslash(s.ProgramFolder) + "Tavrine.iniprogram");
}

void LogSkippedFile(TKelnorState& s, const TBackupPage& p, TSkipReason reason, const AnsiString& name,
                    int fileIndex, const AnsiString& destDir) {
  if (!(p.MakeBackupLog || p.MakeRestoreLog)) return;
  AnsiString why = SkipReasonText(reason, fileIndex);
  // The engine names an entry it would not write by its stored path, and a
  // file it could not create by its full name under the target folder.
  if (reason == srCreateError && !destDir.empty()) {
    const AnsiString root = LowerCase(IncludeTrailingPathDelimiter(destDir));
    if (LowerCase(name).compare(0, root.size(), root) != 0) why = "pad buiten de doelmap, geweigerd";
  }
  // A name Windows keeps for a device (NUL, CON, COM1, ...) is refused too.
  if (reason == srCreateError && HasDeviceName(name)) why = "apparaatnaam, geweigerd";
  // A path longer than Windows takes (deep folders of a backup made
  // elsewhere, or a long target folder) is refused by Windows.
  else if (reason == srCreateError && fileIndex >= 0 && PathTooLongForWindows(name))
    why = "pad te lang voor Windows, niet teruggezet";
  s.ZipLogLines->Add("> overgeslagen bestand: " + name + " reden: " + why);
}

void BackupPathChoiceChanged(TKelnorState& s, TBackupPage& p) {
  IniReadString("backup", "cAndersPad", kNone, s.OwnBackupFolder, s.SettingsFilePath);
  p.PathEdit = s.BackupPathChoice == TBackupPathChoice::OwnFolder ? s.OwnBackupFolder : s.BackupFolder;
}

bool ChooseBackupFolder(TKelnorState& s, TBackupPage& p) {
  AnsiString folder = s.BackupTargetFolder;
  if (!ChooseFolder("Selecteer pad voor backup-bestand", folder)) return false;
  s.BackupTargetFolder = s.OwnBackupFolder = p.PathEdit = folder;
  IniWriteString("backup", "cAndersPad", folder, s.SettingsFilePath);
  return true;
}

bool MaakBackup(TKelnorState& s, TBackupPage& p) {
  if (s.BackupPathChoice == TBackupPathChoice::OwnFolder &&
      (p.PathEdit.size() <= 3 || p.PathEdit == kNone || SameText(p.PathEdit, s.BackupFolder))) {
    KelnorMessage("Nog geen padnaam gekozen voor de backup", kmInformation);
    return false;
  }
  if (p.FileNameEdit == kNone || p.FileNameEdit.empty()) {
    KelnorMessage("Nog geen bestandsnaam gekozen voor de backup", kmInformation);
    return false;
  }
  p.FileNameEdit = CleanBackupFileName(p.FileNameEdit);

  AnsiString database, databaseLog;
  if (p.IncludeDatabase || p.ZipWhat == TZipWhat::DatabaseOnly) {
    database = RecentDatabase(s);
    if (database == "0" || !IsDatabaseFile(database)) {
      Ask("Geen stamboom (.tvrf bestand) gevonden,\r\nopen Tavrine met uw laatse stamboom,\r\n"
          "sluit vervolgens Tavrine af en doe Maak backup nog een keer.",
          "Geen stamboom gevonden", MB_OK | MB_ICONINFORMATION);
      return false;
    }
    databaseLog = ChangeFileExt(database, ".log");
  }

  const AnsiString folder = p.PathEdit;
  if (!DirectoryExists(folder)) {
    if (Ask("Voorgestelde map\r\n" + folder + "\r\nbestaat niet, deze aanmaken? ", kApplicationTitle,
            MB_OKCANCEL | MB_ICONWARNING) != IDOK)
      return false;
    bool made = false;
    try {
      made = !folder.empty() && folder != kNone && ForceDirectories(folder) && DirectoryExists(folder);
    } catch (...) {
      made = false;
    }
    if (!made) {
      KelnorMessage("Kan voorgestelde map\r\n" + folder + "\r\nniet aanmaken", kmError);
      return false;
    }
  }

  const AnsiString ext = p.ZipExtension == TZipExtension::Zip ? ".zip" : ".tvx";
  if (!p.FileNameEdit.empty()) p.FileNameEdit = FileNameWithoutExt(p.FileNameEdit) + ext;

  TDialogRequest req;
  req.Kind = TDialogRequest::dkSave;
  req.Owner = GetActiveWindow();
  req.Title = s.BackupPathChoice == TBackupPathChoice::TavrineFolder ? "Maak een backup-bestand in VK map" : "Maak een backup-bestand";
  req.Filter = "Tavrine tvx (*.tvx)|*.tvx|Zip (*.zip)|*.zip";
  req.FilterIndex = LoadDialogFilterIndex("SINzzz", s.SettingsFilePath);
  req.InitialDir = folder;
  req.FileName = p.FileNameEdit;
  if (!Seams().FileDialog || !Seams().FileDialog(req)) return false;
  // The name comes back with every character (a path text); one the file
  // system cannot take is named before anything is given up.
  if (const AnsiString why = UnusableNameReason(req.FileName); !why.empty()) {
    KelnorMessage(why, kmError);
    return false;
  }
  StoreDialogFilterIndex(req.FilterIndex, "SINzzz", s.SettingsFilePath);
  s.BackupFileName = req.FileName;
  s.BackupTargetFolder = folder;

  // What goes in is settled before the old archive is given up: a backup of
  // the linked documents without a readable export stops here.
  TStringList files, noCompress;
  if (p.ZipWhat == TZipWhat::LinkedDocuments || p.ZipWhat == TZipWhat::MaterialFolder) {
    noCompress.Add("*.jpg");
    noCompress.Add("*.jpeg");
    noCompress.Add("*.png");
  }
  if (p.ZipWhat == TZipWhat::LinkedDocuments) {
    if (!s.DocsFileLoaded) {
      if (!OpenDocsFile(s)) return false;
      s.DocsFileLoaded = true;
    }
    // A path whose name the code page lacks goes to the engine by its real
    // name: as written in the list it would read as a wildcard pattern.
    const TStrings& linked = *s.LinkedFileOrderList;
    for (int i = 0; i < linked.Count(); ++i)
      files.Add(HoldsWideName(linked[i]) ? ZipWideNameLine(WidePathOf(linked[i])) : linked[i]);
  } else if (p.ZipWhat == TZipWhat::MaterialFolder) {
    files.Add("*.*");
  }
  if (p.ZipWhat == TZipWhat::DatabaseOnly || p.IncludeDatabase) {
    files.Add(database);
    files.Add(databaseLog);
  }

  // Every run writes a new archive: one that would otherwise be updated in
  // place must be out of the way first.
  if (!RecycleOldArchive(s.BackupFileName)) {
    KelnorMessage("Kan het bestaande backup-bestand niet naar de prullenbak verplaatsen:\r\n" + s.BackupFileName,
                  kmError);
    return false;
  }

  s.ZipLogLines->Clear();
  p.TimeText.clear();
  const DWORD start = GetTickCount();
  s.OpenedArchivePath = s.BackupFileName;

  // From here to the listing of the new archive, the user's keys and clicks
  // wait for the run to end (a close of the window may stop it).
  TBusyRun run;
  auto kit = std::make_unique<TZipKit>();
  int shownPercent = -1;
  auto ending = [&]() {
    p.TimeText = ElapsedTimeText(GetTickCount() - start);
    if (p.MakeBackupLog) {
      s.ZipLogLines->Add("");
      s.ZipLogLines->Add(LogClosingLine());
      ShowZipLog(s, p);
    }
    p.ActiveArchive = kit->ZipName();
    kit.reset();
    // The archive is written and closed; listing it on the page is a
    // courtesy whose failure leaves the backup as it is. A run the user
    // stopped lists nothing: the window is about to close. No archive
    // made (the engine's error follows) lists nothing either: "choose
    // another file" would blame the user for a file that was never there.
    bool listed = false;
    if (!TBusyRun::Stopping() && ExistingFileAttributes(s.BackupFileName) != INVALID_FILE_ATTRIBUTES)
      IgnoreErrors([&] {
        listed = OpenBackupArchive(s, p, s.BackupFileName);
      });
    // The log's page is shown, behind the listing when there is one: laying
    // out a page that the listing covers at once only keeps the user waiting.
    if (p.MakeBackupLog) {
      if (listed)
        p.View->ShowLogTab();
      else
        p.View->ShowLogPage();
    }
    p.View->SetArchiveButtonsEnabled(true);
    p.View->ShowProgress(false);
    p.View->SetBusy(false);
    p.View->SetBackupTabsEnabled(true);
  };

  // Files that exist and did not go in, with the reason: named in a message
  // once the run has ended (a file that does not exist is only logged).
  std::vector<std::pair<AnsiString, AnsiString>> leftOutFiles;
  {
    auto end = ScopeExit(ending);
    kit->SetMultiMode(mmNone);
    kit->FilesList()->Clear();
    kit->NoCompressList()->Clear();
    kit->ExcludeList()->Clear();
    kit->OnTotalPercentDone = [&p, &shownPercent](TObject*, int percent) {
      if (percent != shownPercent) p.View->Progress(shownPercent = percent);
      TBusyRun::Pump();
    };
    // Files named for the backup that did not go in: the log says how many
    // at its end, beside the count of those that did.
    int leftOut = 0;
    // The files gone in, by the names the events give them: a file named
    // twice (the database inside the material folder) is in once, not out.
    std::set<AnsiString> added;
    kit->OnZipComplete = [&s, &p, &leftOut](TObject*, int count) {
      if (p.MakeBackupLog) {
        s.ZipLogLines->Add("");
        s.ZipLogLines->Add("Verwerkte bestanden: " + IntToStr(count));
        if (leftOut > 0) s.ZipLogLines->Add("Niet in de backup opgenomen: " + IntToStr(leftOut) + " bestanden");
      }
      if (p.MakeRestoreLog) p.ZipCountStatus = "Verwerkte bestanden: " + IntToStr(count);
    };
    kit->OnNoSuchFile = [&s, &p, &leftOut, &leftOutFiles](TObject*, const AnsiString& name) {
      ++leftOut;
      if (p.MakeBackupLog) s.ZipLogLines->Add("> Bestand niet gevonden : " + name);
      // A file that is there after all was passed over by the search: a
      // system file, which backups leave out, or one out of reach.
      const DWORD attr = ExistingFileAttributes(name);
      if (attr != INVALID_FILE_ATTRIBUTES)
        leftOutFiles.emplace_back(name, attr & FILE_ATTRIBUTE_SYSTEM ? "systeembestand" : "niet bereikbaar");
    };
    kit->OnSkippingFile = [&s, &p, &leftOut, &leftOutFiles, &added](TObject*, TSkipReason reason,
                                                                    const AnsiString& name, int index, bool& retry) {
      LogSkippedFile(s, p, reason, name, index, AnsiString());
      // A file the engine tries again is not left out yet.
      if (retry || (reason == srNoOverwrite && added.count(LowerCase(name)))) return;
      ++leftOut;
      leftOutFiles.emplace_back(name, SkipReasonText(reason, index));
    };
    kit->OnEndZip = [&s, &p, &added](TObject*, const AnsiString& name, int64_t, int64_t, int64_t) {
      added.insert(LowerCase(name));
      if (p.MakeBackupLog) s.ZipLogLines->Add("> toegevoegd: " + name);
      TBusyRun::Pump();
    };
    kit->OnStartZipInfo = [&s, &p](TObject*, int count, int64_t, TEndCentral&, bool&) {
      if (!p.MakeBackupLog) return;
      s.ZipLogLines->Add("Start comprimeren van " + IntToStr(count) + " bestanden naar: " + s.BackupFileName);
      s.ZipLogLines->Add("");
    };
    kit->SetOEMConvert(oemFlexible);
    kit->SetDispose(false);
    // The window is kept answering by the run's own pump (above), which
    // leaves the user's input for after the run.
    kit->SetDoProcessMessages(false);
    kit->SetZipName(s.BackupFileName);
    kit->SetRecurse(true);
    kit->SetStorePaths(true);
    kit->SetStoreVolumes(false);
    kit->SetPackLevel(p.CompressionLevel);
    kit->SetIncludeHiddenFiles(true);
    kit->SetIncludeReadOnlyFiles(true);
    kit->SetIncludeArchiveFiles(true);
    kit->SetResetArchiveBitOnZip(false);
    if (p.ZipWhat == TZipWhat::MaterialFolder) kit->SetRootDir(s.MaterialFolder);
    kit->NoCompressList()->Assign(&noCompress);
    kit->FilesList()->Assign(&files);

    CloseZipFile(s, p);
    p.View->SetBusy(true);
    p.View->SetBackupTabsEnabled(false);
    p.View->Progress(0);
    p.View->ShowProgress(true);
    kit->ZipFiles();
  }
  if (!leftOutFiles.empty() && !TBusyRun::Stopping())
    KelnorMessage(LeftOutMessage(leftOutFiles, p.MakeBackupLog), kmWarning);
  return true;
}

}  // namespace kelnor
