#include "app/BackupRestore.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <unordered_map>

#include "app/BackupList.h"
#include "app/BusyRun.h"
#include "app/Dialogs.h"
#include "app/GeneralRoutines.h"
#include "app/ListExport.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "zip/ZipMeter.h"

namespace kelnor {

namespace {

// Lets the window answer between the steps that end a restore: with a
// hundred thousand files, letting go of what the run kept of them and
// handing the log over take a tenth of a second or more each.
void PumpBetweenSteps() { TBusyRun::PumpBetweenSteps(); }

// Empties a large map a slice at a time, letting the window answer between
// slices: a hundred thousand names take a tenth of a second to free.
template <class Map>
void ClearInSlices(Map& map) {
  while (!map.empty()) {
    auto it = map.begin();
    for (int i = 0; i < 256 && it != map.end(); ++i) it = map.erase(it);
    PumpBetweenSteps();
  }
  Map().swap(map);
}

// Why a run ended early when the user stopped it at a question.
const AnsiString kStoppedByUser = "u koos \"Stoppen\".";

bool IsDatabaseName(const AnsiString& name) {
  const AnsiString ext = LowerCase(ExtractFileExt(name));
  return ext == ".tvrf" || ext == ".log";
}

// The question for files found past a break that would replace existing
// files (after the overwrite mode's own rules): asked once for the run,
// and per file only when the user asks for that. A backup whose directory
// is lost has every entry found that way, so a question per file would be
// thousands of them.
class TFoundReplaceQuestion {
 public:
  TFoundAnswer AnswerFor(const AnsiString& name) {
    if (choice_ == fcReplaceAll) return faReplace;
    if (choice_ == fcKeepAll) return faKeep;
    const WideString existing = L"Het bestand " + WidePathOf(name) + L" bestaat al.\r\n";
    if (choice_ == fcUnasked) {
      const WideString text =
          existing +
          L"Het bestand uit de backup is alleen gevonden door voorbij een beschadiging in het backup-bestand te "
          L"zoeken en is misschien niet het goede; dat geldt ook voor de andere bestanden die zo gevonden zijn.\r\n\r\n"
          L"Wat wilt u doen met bestaande bestanden die door zulke bestanden vervangen zouden worden?\r\n"
          L"Bij Stoppen blijven de bestanden die al zijn teruggezet staan.";
      switch (Choose(text, {L"Alle &vervangen", L"Alle &behouden", L"&Per bestand vragen", L"&Stoppen"}, 1)) {
        case 0: choice_ = fcReplaceAll; return faReplace;
        case 1: choice_ = fcKeepAll; return faKeep;
        case 2: choice_ = fcEach; break;
        default: return Stop();
      }
    }
    const WideString text = existing +
                            L"Het bestand uit de backup is alleen gevonden door voorbij een beschadiging in het "
                            L"backup-bestand te zoeken en is misschien niet het goede.\r\n\r\n"
                            L"Wilt u het bestaande bestand vervangen?";
    switch (Choose(text, {L"&Vervangen", L"&Behouden", L"Alle v&ervangen", L"&Alle behouden", L"&Stoppen"}, 1)) {
      case 0: return faReplace;
      case 1: return faKeep;
      case 2: choice_ = fcReplaceAll; return faReplace;
      case 3: choice_ = fcKeepAll; return faKeep;
      default: return Stop();
    }
  }
  bool Stopped() const { return stopped_; }

 private:
  enum TChoice { fcUnasked, fcReplaceAll, fcKeepAll, fcEach };
  static int Choose(const WideString& text, const std::vector<WideString>& buttons, int defaultButton) {
    if (!Seams().ChoiceBoxW) return -1;
    return Seams().ChoiceBoxW(GetActiveWindow(), text, AnsiToWide(kApplicationTitle), buttons, defaultButton);
  }
  TFoundAnswer Stop() {
    stopped_ = true;
    return faStop;
  }
  TChoice choice_ = fcUnasked;
  bool stopped_ = false;
};
}  // namespace

AnsiString OverwriteMethodText(int choice) {
  switch (choice) {
    case 0: return "bestaande bestanden altijd overschrijven";
    case 1: return "vragen om bestaande bestanden te overschrijven";
    case 2: return "overschrijven indien bestanden nieuwer zijn";
    case 3: return "overschrijven indien bestanden ouder zijn";
    case 4: return "bestaande bestanden nooit overschrijven";
    default: return AnsiString();
  }
}

TUZOverwriteMode OverwriteModeOf(int choice) {
  switch (choice) {
    case 0: return Always;
    case 2: return ifNewer;
    case 3: return ifOlder;
    case 4: return Never;
    default: return Prompt;
  }
}

int RestoreNames(const TKelnorState& s, const TBackupPage& p, const std::vector<int>& rows, TStrings* names) {
  int done = 0, files = 0;
  for (int row : rows) {
    // A hundred thousand names take a tenth of a second or more.
    if ((++done & 1023) == 0) PumpBetweenSteps();
    if (row < 0 || row >= s.BackupEntryRows->Count()) continue;
    const int index = static_cast<int>(reinterpret_cast<intptr_t>(s.BackupEntryRows->Objects(row)));
    if (index < 0 || index >= static_cast<int>(p.BackupEntries.size())) continue;
    const TFileData& d = p.BackupEntries[static_cast<size_t>(index)];
    if (!p.IncludeDatabaseFiles && IsDatabaseName(d.FileName)) continue;
    // Names chosen from the listing are names: the engine reads its file
    // list as patterns, so wildcard characters in a name must stand for
    // themselves.
    // A name outside the code page goes by its real name: its ANSI form
    // could stand for another entry as well.
    if (!d.WideName.empty())
      names->Add(ZipWideNameLine(d.WideName));
    else
      names->Add(WildcardLiteral(d.Folder + d.FileName));
    if (!d.FileName.empty()) ++files;
  }
  return files;
}

bool ExtractFromBackup(TKelnorState& s, TBackupPage& p) {
  const AnsiString target = Trim(p.ExtractToEdit);
  if (target.empty() || target == kNone) {
    KelnorMessage("Selecteer eerst de doelmap", kmInformation);
    return false;
  }
  if (p.SelectedOnly && p.SelectedRows.empty()) {
    KelnorMessage("Selecteer eerst een of meer bestanden", kmInformation);
    p.View->ShowListPage();
    return false;
  }
  if (s.OpenedArchivePath == kNone) {
    KelnorMessage("Open een backup-bestand om verder te kunnen", kmInformation);
    return false;
  }
  if (p.ToMaterialFolder) {
    if (Seams().MessageBox(GetActiveWindow(),
                           "Weet u zeker dat u de bestanden naar de Materiaal-folder wilt terugzetten?", "",
                           MB_YESNO | MB_ICONQUESTION) != IDYES)
      return false;
    // Without a drive the stored folders would land on whatever drive is current.
    if (Trim(p.DriveText).empty()) {
      KelnorMessage("Selecteer eerst de doelmap", kmInformation);
      return false;
    }
  }

  // The user's keys and clicks wait for the restore to end (a close of the
  // window may stop it).
  TBusyRun run;
  auto kit = std::make_unique<TZipKit>();
  const DWORD start = GetTickCount();
  auto ending = [&]() {
    p.TimeText2 = ElapsedTimeText(GetTickCount() - start);
    // The reading goes back to the page for the next restore of the same
    // file. Where there is none to give, the entries of a large archive
    // are freed in slices with the window answering between them; a stop
    // asked for now stops nothing.
    kit->PumpHook = PumpBetweenSteps;
    TUnZipKit::FreeReading(p.Reading, PumpBetweenSteps);
    p.Reading = kit->TakeReading();
    if (!p.Reading) kit->FreeEntries();
    // The archive is closed before the restore is over: the user may move
    // or delete the backup file right after.
    kit.reset();
    PumpBetweenSteps();
    p.View->SetExtractEnabled(true);
  };
  {
    auto end = ScopeExit(ending);
    p.TimeText2.clear();
    p.View->SetExtractEnabled(false);
    TZipKit* k = kit.get();
    k->OnTotalPercentDone = [&p](TObject*, int percent) {
      p.View->Progress(percent);
      TBusyRun::Pump();
    };
    int chosen = -1;  // files the run set out to restore, once it says
    k->OnStartUnZipInfo = [&s, &p, &chosen](TObject*, int count, int64_t, bool&) {
      chosen = count;
      if (!p.MakeRestoreLog) return;
      s.ZipLogLines->Add("Start uitpakken van " + IntToStr(count) +
                         " bestanden, methode: " + OverwriteMethodText(p.OverwriteChoice));
      s.ZipLogLines->Add("");
    };
    // Two entries whose names differ only in capitals (or not at all) are
    // one file on Windows: the second meets the overwrite rule like any
    // file in its way, and whichever loses is not restored. The files this
    // run made, by the name as Windows compares it: who made each.
    std::unordered_map<WideString, AnsiString> madeBy;
    auto nameKey = [](const AnsiString& name) { return ZipWideLower(WidePathOf(name)); };
    int replacedInRun = 0, keptOutInRun = 0;
    k->OnUnZipComplete = [&s, &p, &replacedInRun](TObject*, int count) {
      if (!p.MakeRestoreLog) return;
      s.ZipLogLines->Add("");
      s.ZipLogLines->Add("Totaal " + IntToStr(count - replacedInRun) + " bestanden terugezet uit " +
                         s.OpenedArchivePath);
    };
    // Entries that could not be restored, by kind; a file the user chose
    // to keep is no failure.
    int unsupported = 0, encrypted = 0, damaged = 0, unwritten = 0, refused = 0, kept = 0, restored = 0;
    // Files restored whose entries no directory record lists: found only by
    // looking past a break in the backup file, so their bytes may be
    // another archive's. Named in the log, counted apart, and never put in
    // the place of an existing file without the user's say.
    int foundPastBreak = 0;
    // Asked once the overwrite mode would let such a file replace one; the
    // user may stop the run there (the file kept, the rest not reached).
    TFoundReplaceQuestion foundQuestion;
    k->AskReplaceFound = [&](int, const AnsiString& name) {
      const TFoundAnswer answer = foundQuestion.AnswerFor(name);
      if (answer == faStop && p.MakeRestoreLog)
        s.ZipLogLines->Add("> terugzetten gestopt: " + kStoppedByUser + " (bij " + name + ")");
      return answer;
    };
    k->OnSkippingFile = [&](TObject*, TSkipReason reason, const AnsiString& name, int index, bool&) {
      if (reason == srNoOverwrite) {
        const auto earlier = madeBy.find(nameKey(name));
        if (earlier != madeBy.end()) {
          ++keptOutInRun;
          if (p.MakeRestoreLog)
            s.ZipLogLines->Add("> overgeslagen bestand: " + name + " reden: Vermijd overschrijven van " +
                               earlier->second + " uit hetzelfde backup-bestand (voor Windows dezelfde naam)");
          return;
        }
        ++kept;
      } else if (reason == srUnsupportedMethod) {
        ++unsupported;
      } else if (reason == srEncrypted) {
        ++encrypted;
      } else if (reason == srWriteError) {
        ++unwritten;
      } else {
        ++refused;
      }
      LogSkippedFile(s, p, reason, name, index, k->DestDir());
    };
    // A damaged entry (a wrong CRC, or data that cannot be read or
    // decoded) is removed again by the engine, which goes on with the next;
    // the log must not let it pass for restored.
    k->OnBadCRC = [&s, &p, k, &damaged](TObject*, uint32_t, uint32_t, int index) {
      ++damaged;
      if (!p.MakeRestoreLog) return;
      AnsiString name;
      try {
        const TZipHeaderInfo* h = k->GetEntry(index);
        name = h->NameIsAnsi() ? h->Directory() + h->FileName() : PathTextOf(h->WideDirectory() + h->WideFileName());
      } catch (Exception&) {
      }
      s.ZipLogLines->Add("> overgeslagen bestand: " + name + " reden: beschadigd in het backup-bestand");
    };
    k->OnEndUnZip = [&](TObject*, int index, const AnsiString& name) {
      ++restored;
      if (p.MakeRestoreLog) s.ZipLogLines->Add(IntToStr(index) + " > teruggezet: " + name);
      bool pastBreak = false;
      try {
        pastBreak = k->GetEntry(index)->FoundByScan;
      } catch (Exception&) {
      }
      if (pastBreak) {
        ++foundPastBreak;
        if (p.MakeRestoreLog)
          s.ZipLogLines->Add("> gevonden voorbij een beschadiging: " + name +
                             " (niet in de inhoudsopgave van het backup-bestand; controleer het bestand)");
      }
      AnsiString& owner = madeBy[nameKey(name)];
      if (!owner.empty()) {
        // The file an earlier entry made is replaced: that entry is not
        // restored after all.
        ++replacedInRun;
        if (p.MakeRestoreLog)
          s.ZipLogLines->Add("> overgeslagen bestand: " + owner + " reden: vervangen door " + name +
                             " uit hetzelfde backup-bestand (voor Windows dezelfde naam)");
      }
      owner = name;
      TBusyRun::Pump();
    };
    // The run's own pump keeps the window answering (above), also while a
    // long directory is read.
    k->SetDoProcessMessages(false);
    k->PumpHook = [] { TBusyRun::Pump(); };
    k->SetZipName(s.OpenedArchivePath);
    ReadCutBackupForWhatItHolds(*k, s.OpenedArchivePath);
    AskForBackupDisks(*k);
    // The listing's reading of the same file, size and write time: the run
    // reads only the data of the entries it restores, and restores what
    // the listing showed. A file changed since is read again.
    k->AdoptReading(std::move(p.Reading));
    p.Reading.reset();
    if (p.ToMaterialFolder) {
      k->SetDestDir(p.DriveText);
      k->SetRecreateDirs(true);
    } else {
      k->SetDestDir(target);
      k->SetRecreateDirs(p.UsePaths);
    }
    k->SetRetainAttributes(false);
    k->SetReplaceReadOnly(true);
    k->SetOverwriteMode(OverwriteModeOf(p.OverwriteChoice));

    // The names go straight into the engine's list: a hundred thousand of
    // them take a while to gather, and as long again to copy.
    TStrings* names = k->FilesList();
    int rowsAsked = 0;  // rows of files (not folders) asked for
    if (p.SelectedOnly) {
      std::vector<int> rows = p.SelectedRows;
      std::sort(rows.begin(), rows.end());
      rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
      rowsAsked = RestoreNames(s, p, rows, names);
      p.SelectedRows.clear();
      p.View->ClearSelection();
    } else {
      std::vector<int> rows(static_cast<size_t>(s.BackupEntryRows->Count()));
      for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
      rowsAsked = RestoreNames(s, p, rows, names);
    }
    PumpBetweenSteps();
    k->SetDoAll(false);
    // A piece of a split backup file that is not there ends the run: what
    // was restored stays, and the rest is counted as not restored.
    AnsiString stoppedBy;
    const int asked = names->Count();
    try {
      k->ExtractFiles();
      if (foundQuestion.Stopped()) stoppedBy = kStoppedByUser;
    } catch (EZipKitException& e) {
      // A piece of a split set that is not there, or a backup file that
      // cannot be read as the one listed any more (it was changed since
      // and is read again).
      if (const auto* part = dynamic_cast<EZipPartMissing*>(&e))
        stoppedBy = MissingPartText(*part);
      else if (dynamic_cast<EUserCanceled*>(&e))
        stoppedBy = "de gevraagde schijf is niet geplaatst.";
      else
        stoppedBy = "het backup-bestand kan niet meer worden gelezen; het is veranderd sinds het werd geopend: " +
                    s.OpenedArchivePath;
    } catch (EStreamError&) {
      // The file is gone (moved, deleted) or locked since the listing.
      stoppedBy = "het backup-bestand is er niet meer of kan niet worden geopend: " + s.OpenedArchivePath;
    }
    if (!stoppedBy.empty() && !foundQuestion.Stopped() && p.MakeRestoreLog) {
      s.ZipLogLines->Add("> terugzetten gestopt: " + stoppedBy);
      s.ZipLogLines->Add("");
      s.ZipLogLines->Add("Totaal " + IntToStr(restored - replacedInRun) + " bestanden terugezet uit " +
                         s.OpenedArchivePath);
    }
    // The names made are not needed any more (the run let go of those
    // asked for).
    ClearInSlices(madeBy);
    const int failed = unsupported + encrypted + damaged + unwritten + refused;
    const int notReached =
        stoppedBy.empty() ? 0 : std::max(0, (chosen >= 0 ? chosen : asked) - restored - kept - keptOutInRun - failed);
    // Rows of the listing the backup file no longer holds (it was changed
    // since, and read again): never left out in silence.
    const int gone = stoppedBy.empty() && chosen >= 0 ? std::max(0, rowsAsked - chosen) : 0;
    // Once for the run, however many entries it concerns: how many were
    // not restored, and why.
    const int missing = failed + replacedInRun + keptOutInRun + notReached + gone;
    // What the reading of the backup file found, whatever was restored.
    AnsiString found;
    if (foundPastBreak > 0)
      found += "\r\n" + IntToStr(foundPastBreak) +
               " bestand(en) zijn alleen gevonden door voorbij een beschadiging in het backup-bestand te zoeken: "
               "ze staan niet in de inhoudsopgave en zijn misschien niet de goede. Controleer ze; het logbestand "
               "noemt ze bij naam.";
    const int64_t records = k->DirectoryRecordCount();
    if (records >= 0 && static_cast<uint64_t>(records) != k->EndRecordCount())
      found += "\r\nHet backup-bestand telt " + IntToStr(static_cast<int64_t>(k->EndRecordCount())) +
               " bestanden, maar de inhoudsopgave noemt er " + IntToStr(records) + "; ze zijn alle " +
               IntToStr(records) + " gelezen.";
    else if (records < 0 && k->EntryCount() > 0 && k->EndRecordCount() != static_cast<uint64_t>(k->EntryCount()))
      found += "\r\nHet backup-bestand telt " + IntToStr(static_cast<int64_t>(k->EndRecordCount())) +
               " bestanden, maar er zijn er " + IntToStr(k->EntryCount()) + " gevonden.";
    if (k->ReadingStopped())
      found += "\r\n" + k->ReadingStopWords() +
               " Alleen de bestanden die gevonden werden voordat het zoeken stopte, konden worden teruggezet.";
    // Every byte of the backup file is a listed entry's, the directory's,
    // or told here: nothing it holds passes unmentioned.
    if (const auto& loose = k->LooseStretches(); !loose.empty()) {
      int64_t bytes = 0;
      for (const auto& stretch : loose) bytes += stretch.second;
      found += "\r\nHet backup-bestand bevat " + IntToStr(static_cast<int64_t>(loose.size())) +
               " stuk(ken) van samen " + FormatFloat("#,##0", static_cast<double>(bytes)) +
               " bytes (het eerste vanaf byte " + FormatFloat("#,##0", static_cast<double>(loose.front().first)) +
               ") die bij geen bestand in de lijst horen: wat daarin stond, kon niet worden teruggezet.";
    }
    if (k->ArchiveStart() > 0)
      found += "\r\nHet archief begint pas " + FormatFloat("#,##0", static_cast<double>(k->ArchiveStart())) +
               " bytes na het begin van het backup-bestand; wat ervoor staat " +
               (k->OlderBackupInFront() ? "is een oudere backup die midden in een bestand is afgebroken: daaruit is "
                                          "niets teruggezet."
                                        : "hoort bij geen teruggezet bestand.");
    if (missing == 0 && stoppedBy.empty() && !found.empty()) KelnorMessage(found.substr(2), kmWarning);
    if (missing > 0 || !stoppedBy.empty()) {
      AnsiString text = IntToStr(missing) + " bestand(en) uit het backup-bestand zijn niet teruggezet." + found;
      if (!stoppedBy.empty()) {
        text += "\r\nHet terugzetten is gestopt: " + stoppedBy;
        if (notReached > 0) text += "\r\n" + IntToStr(notReached) + " bestand(en) kwamen daardoor niet aan de beurt.";
        text += "\r\n" + IntToStr(restored - replacedInRun) + " bestand(en) zijn wel teruggezet.";
      }
      if (gone > 0)
        text += "\r\n" + IntToStr(gone) +
                " bestand(en) uit de lijst staan niet meer in het backup-bestand: het is veranderd sinds het werd "
                "geopend.";
      if (unsupported > 0)
        text += "\r\n" + IntToStr(unsupported) +
                " bestand(en) zijn ingepakt met een methode die Kelnor niet ondersteunt.";
      if (encrypted > 0)
        text += "\r\n" + IntToStr(encrypted) +
                " bestand(en) zijn versleuteld; Kelnor zet geen versleutelde bestanden terug.";
      if (damaged > 0) text += "\r\n" + IntToStr(damaged) + " bestand(en) zijn beschadigd in het backup-bestand.";
      if (unwritten > 0) text += "\r\n" + IntToStr(unwritten) + " bestand(en) konden niet worden geschreven.";
      if (refused > 0)
        text += "\r\n" + IntToStr(refused) + " bestand(en) konden niet worden aangemaakt of zijn geweigerd om hun naam "
                "of pad.";
      if (replacedInRun + keptOutInRun > 0)
        text += "\r\n" + IntToStr(replacedInRun + keptOutInRun) +
                " bestand(en) hebben voor Windows dezelfde naam als een ander bestand uit het backup-bestand "
                "(de namen verschillen hooguit in hoofdletters) en staan er niet.";
      // Files the run never came to are not in the log.
      if (p.MakeRestoreLog && missing > notReached) text += "\r\nHet logbestand noemt ze bij naam.";
      KelnorMessage(text, kmWarning);
    }
  }
  return true;
}

bool BtnExtractFilesClick(TKelnorState& s, TBackupPage& p) {
  if (Trim(p.ExtractToEdit).empty() || Trim(p.ExtractToEdit) == kNone) {
    KelnorMessage("Selecteer eerst de doelmap", kmInformation);
    return false;
  }
  if (p.MakeRestoreLog) s.ZipLogLines->Clear();
  p.LogFileLabel.clear();
  p.View->SetBusy(true);
  p.View->Progress(0);
  p.View->ProgressCaption("moment ...");
  p.View->ShowProgress(true);
  p.ExtractDone = false;
  p.TimeText2.clear();
  auto finish = [&]() {
    p.View->SetBusy(false);
    p.View->ShowProgress(false);
    p.View->ProgressCaption("");
    if (p.MakeRestoreLog && p.ExtractDone) {
      s.ZipLogLines->Add("");
      s.ZipLogLines->Add(LogClosingLine());
      PumpBetweenSteps();
      ShowZipLog(s, p);
      p.ExtractLogShown = true;
    }
  };
  {
    auto done = ScopeExit(finish);
    try {
      p.ExtractDone = ExtractFromBackup(s, p);
    } catch (...) {
      // A failed run shows no log (finish sees ExtractDone false).
      p.ExtractDone = p.ExtractLogShown = false;
      throw;
    }
  }
  const bool ran = p.ExtractDone;
  if (p.ExtractDone && p.ExtractLogShown) {
    PumpBetweenSteps();
    p.View->ShowLogPage();
  } else {
    p.View->HideLogTab();
    p.View->ShowListPage();
  }
  p.ExtractDone = false;
  p.ExtractLogShown = false;
  return ran;
}

bool SelectMaterialDrive(const TKelnorState& s, TBackupPage& p) {
  const AnsiString want = LowerCase(s.MaterialDrivePrefix);
  for (const AnsiString& item : p.DriveItems)
    if (item == want) {
      p.DriveText = item;
      return true;
    }
  return false;
}

void GetAllDrives(TBackupPage& p, DWORD driveMask) {
  p.DriveItems.clear();
  for (int i = 0; i < 26; ++i)
    if (driveMask & (1u << i)) p.DriveItems.push_back(AnsiString(1, static_cast<char>('a' + i)) + ":\\");
}

void GetAllDrives(TBackupPage& p) { GetAllDrives(p, GetLogicalDrives()); }

bool ChooseExtractFolder(TKelnorState& s, TBackupPage& p) {
  AnsiString folder = s.ExtractFolder;
  if (!ChooseFolder("Selecteer folder of drive als doelmap", folder)) return false;
  p.ExtractToEdit = s.ExtractFolder = folder;
  return true;
}

std::vector<AnsiString> CopyTextsInSlices(const TStringList& from) {
  std::vector<AnsiString> texts;
  const int n = from.Count();
  texts.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    texts.push_back(from.At(i));
    if ((i & 4095) == 4095) PumpBetweenSteps();
  }
  return texts;
}

void FreeTextsInSlices(std::vector<AnsiString>& texts) {
  while (!texts.empty()) {
    const size_t keep = texts.size() > 4096 ? texts.size() - 4096 : 0;
    texts.resize(keep);
    PumpBetweenSteps();
  }
  std::vector<AnsiString>().swap(texts);
}

void ShowZipLog(TKelnorState& s, TBackupPage& p) {
  // Copied in slices and handed over whole; the lines shown before go in
  // slices too.
  std::vector<AnsiString> texts = CopyTextsInSlices(*s.ZipLogLines), before;
  p.LogMemo->MoveTextsTo(before);
  p.LogMemo->AppendOrdered(std::move(texts));
  FreeTextsInSlices(before);
  PumpBetweenSteps();
  p.View->LogMemoChanged();
}

bool ShowLogBestand(TBackupPage& p) {
  if (p.LogMemo->Count() == 0) return false;
  p.View->ShowLogPage();
  return true;
}

bool SaveLogFile(TKelnorState& s, TBackupPage& p) {
  TDialogRequest req;
  req.Kind = TDialogRequest::dkSave;
  req.Owner = GetActiveWindow();
  req.Filter = "Log-bestand (*.log)|*.log|tekst bestand (*.txt)|*.txt|alle bestanden (*.*)|*.*";
  req.FilterIndex = LoadDialogFilterIndex("SINlog", s.SettingsFilePath);
  req.InitialDir = LoadDialogFolder("SPAlog", s.SettingsFilePath);
  req.FileName = LoadDialogNameReg("LFNlog", s.SettingsFilePath);
  req.DefaultExt = ".log";
  // An existing file is replaced only when the user says so.
  req.Options = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  if (!Seams().FileDialog || !Seams().FileDialog(req)) return false;
  StoreDialogFolder(req.FileName, "SPAlog", s.SettingsFilePath);
  StoreDialogFilterIndex(req.FilterIndex, "SINlog", s.SettingsFilePath);
  StoreDialogNameReg(req.FileName, "LFNlog", s.SettingsFilePath);
  TStringList lines;
  lines.Assign(p.LogMemo.get());
  SaveListLines(&lines, req.FileName);
  p.LogFileLabel = req.FileName;
  return true;
}

}  // namespace kelnor
