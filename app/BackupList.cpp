#include "app/BackupList.h"

#include <algorithm>
#include <string>

#include "app/BusyRun.h"
#include "app/Dialogs.h"
#include "app/GeneralRoutines.h"
#include "app/NewCSV.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/ui/Dialogs.h"
#include "zip/ZipFormat.h"
#include "zip/ZipMeter.h"
#include "zip/ZipSupport.h"

namespace kelnor {

namespace {

TObject* IndexObject(int index) { return reinterpret_cast<TObject*>(static_cast<intptr_t>(index)); }
int ObjectIndex(TObject* o) { return static_cast<int>(reinterpret_cast<intptr_t>(o)); }

// The record behind a row of the listing, or null.
const TFileData* RowEntry(const TKelnorState& s, const TBackupPage& p, int row) {
  if (row < 0 || row >= s.BackupEntryRows->Count()) return nullptr;
  int index = ObjectIndex(s.BackupEntryRows->Objects(row));
  if (index < 0 || index >= static_cast<int>(p.BackupEntries.size())) return nullptr;
  return &p.BackupEntries[static_cast<size_t>(index)];
}

// True when the file begins with the marker of a piece of a disk set.
bool StartsAsDiskSetPiece(const AnsiString& path) {
  uint32_t sig = 0;
  return ReadFileSignature(path, sig) && sig == SpanSignature;
}

}  // namespace

bool ReadCutBackupForWhatItHolds(TUnZipKit& kit, const AnsiString& path) {
  uint32_t sig = 0;
  if (!ReadFileSignature(path, sig) || sig != LocalSignature) return false;
  // A piece of a split set: "name.z01" (also "name.zip.z01") or "name.001".
  const AnsiString ext = UpperCase(ExtractFileExt(path));
  auto digits = [&](size_t from) {
    return ext.size() == 4 && std::all_of(ext.begin() + static_cast<long>(from), ext.end(),
                                          [](char c) { return c >= '0' && c <= '9'; });
  };
  if ((ext.size() == 4 && ext[1] == 'Z' && digits(2)) || digits(1)) return false;
  kit.SetIncompleteZipMode(izAssumeBad);
  return true;
}

void AskForBackupDisks(TUnZipKit& kit) {
  kit.OnGetNextDisk = [](TObject*, int disk, AnsiString& name) {
    if (Seams().MessageBox(GetActiveWindow(),
                           "Plaats schijf " + IntToStr(disk) + " van het gesplitste backup-bestand in het station.", "",
                           MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
      name.clear();
  };
}

namespace {

// The end record alone: no zip archive is shorter.
constexpr int64_t kSmallestArchive = 22;

int64_t FileLength(const AnsiString& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePathOf(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// File names cannot hold a double quote; the other fields are our own texts.
AnsiString Quoted(const AnsiString& t) { return AnsiQuotedStr(t, '"'); }

// The drive put in front of a stored folder: that of Tavrine's backup
// folder, or of the archive itself when that folder is not set.
AnsiString ArchivePrefix(const TKelnorState& s, const AnsiString& archive) {
  const AnsiString f = s.BackupFolder;
  if (f.size() >= 3 && f[1] == ':' && f[2] == '\\') return f.substr(0, 3);
  return Copy(archive, 1, 3);
}

// The order of the listing's text columns: a text compares by the bytes
// the code page writes it in, a character the code page lacks after all of
// them by its code point. A wide text the code page holds gets the key of
// its ANSI form; lowerCase changes A to Z only, as the name and extension
// columns compare.
std::u32string BackupSortKey(const AnsiString& text) {
  std::u32string key;
  key.reserve(text.size());
  for (char c : text) key.push_back(static_cast<unsigned char>(c));
  return key;
}

std::u32string BackupSortKey(const WideString& text, bool lowerCase) {
  std::u32string key;
  key.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (lowerCase && c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    const bool pair =
        c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (!pair) {
      char bytes[8];
      int count = 0;
      if (CodePageBytes(c, bytes, count)) {
        for (int b = 0; b < count; ++b) key.push_back(static_cast<unsigned char>(bytes[b]));
        continue;
      }
      key.push_back(0x100 + static_cast<char32_t>(c));
      continue;
    }
    key.push_back(0x100 + 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                  (static_cast<char32_t>(text[i + 1]) - 0xDC00));
    ++i;
  }
  return key;
}

}  // namespace

AnsiString BackupDateText(int32_t dosDateTime, const AnsiString& dateFormat) {
  TDateTime dt;
  if (!DosDateTimeToDateTime(static_cast<uint32_t>(dosDateTime), dt)) return AnsiString();
  return FormatDateTime(dateFormat + " hh:nn:ss", dt);
}

AnsiString BackupSizeText(int64_t size) { return Format("%3.0n", {static_cast<double>(size)}); }

AnsiString BackupRowText(const TFileData& d, const AnsiString& dateFormat) {
  AnsiString name = d.FileName, extension = d.Extension, folder = d.Folder;
  // A name outside the code page shows its own letters: its fields hold the
  // path texts of the real name, which the list shows wide.
  if (!d.WideName.empty()) {
    const size_t cut = d.WideName.rfind(L'\\') + 1;  // 0 when at the root
    name = PathTextOf(d.WideName.substr(cut));
    folder = PathTextOf(d.WideName.substr(0, cut));
    extension = ExtractFileExt(name);
  }
  return Quoted(name) + "\t" + Quoted(BackupDateText(d.Date, dateFormat)) + "\t" + Quoted(BackupSizeText(d.Size)) +
         "\t" + Quoted(extension) + "\t" + Quoted(folder);
}

bool ListBackupArchive(TKelnorState& s, TBackupPage& p, const AnsiString& path) {
  if (!FileExists(path)) {
    KelnorMessage("Bestand bestaat niet, kies een ander bestand", kmWarning);
    return false;
  }
  // Read into fresh records first, so a file that cannot be read leaves the
  // listing shown before.
  std::vector<TFileData> entries;
  TStringList rows;
  bool damaged = false, stopped = false, later = false;
  AnsiString stopWords;
  int read = 0;
  const AnsiString notAnArchive =
      "Het bestand is geen geldig backup-bestand (zip of tvx) en kan niet worden gelezen:\r\n" + path;
  // The writing side of the engine takes a file too short to hold an end
  // record for a new, empty archive; for a listing it is no archive at all.
  if (FileLength(path) < kSmallestArchive) {
    KelnorMessage(notAnArchive, kmWarning);
    return false;
  }
  // A file read as a cut backup in which nothing whole is found is told
  // as cut short, not as no backup at all.
  bool cut = false;
  std::shared_ptr<TZipReading> reading;
  try {
    auto kit = std::make_unique<TZipKit>();
    // The listing's own pump keeps the window answering and leaves the
    // user's input for after it, also while a long directory is read.
    TBusyRun run;
    kit->SetDoProcessMessages(false);
    kit->PumpHook = [] { TBusyRun::Pump(); };
    for (;;) {
      try {
        kit->SetZipName(path);
        cut = ReadCutBackupForWhatItHolds(*kit, path);
        AskForBackupDisks(*kit);
        kit->ReadDirectory();
        break;
      } catch (EIncompleteZip&) {
        // Only the first piece of a set made across disks asks for the last
        // disk; a single archive without its end was cut short.
        if (!StartsAsDiskSetPiece(path) ||
            KelnorMessage("Enter Last Disk of Disk Set. Press Yes to continue or No to abort", kmConfirmation) !=
                IDYES)
          throw;
      }
    }
    damaged = kit->DirectoryDamaged();
    stopped = kit->ReadingStopped();
    if (stopped) stopWords = kit->ReadingStopWords();
    const int n = kit->EntryCount();
    later = kit->NumberOfDisks() > 1;
    for (int i = 0; i < n; ++i) {
      TBusyRun::Pump();
      try {
        const TZipHeaderInfo* h = kit->GetEntry(i);
        TFileData d;
        d.FileName = h->FileName();
        d.Date = static_cast<int32_t>(NormalizeDosDateTime(h->DosDateTime));
        d.Size = static_cast<int64_t>(h->GetUncompressedSize());
        d.Extension = ExtractFileExt(d.FileName);
        d.Folder = h->Directory();
        if (!h->NameIsAnsi()) d.WideName = h->WideDirectory() + h->WideFileName();
        rows.AddObject(BackupRowText(d, p.ListDateFormat), IndexObject(static_cast<int>(entries.size())));
        entries.push_back(std::move(d));
      } catch (Exception&) {
        // An entry that cannot be listed is left out.
      }
    }
    read = n;
    // Kept for the restore, which then reads no structure of the file
    // again. Else the entries of a large archive, which take a good part
    // of a second to free: in slices, with the window answering between
    // them.
    reading = kit->TakeReading();
    if (!reading) kit->FreeEntries();
  } catch (ERunStopped&) {
    throw;
  } catch (EUserCanceled&) {
    // The disk asked for was not put in: the listing shown before stays.
    return false;
  } catch (EZipPartMissing& e) {
    // The directory of a split set lies in a piece that is not there.
    KelnorMessage("Het backup-bestand kan niet worden gelezen: " + MissingPartText(e) + "\r\n" + path, kmWarning);
    return false;
  } catch (zipscan::ETooTangled& e) {
    // The search spent its budget before it found anything whole.
    KelnorMessage(e.Message() +
                      "\r\nEr is daarvoor geen bestand gevonden; het backup-bestand kan niet worden gelezen:\r\n" +
                      path,
                  kmWarning);
    return false;
  } catch (Exception& e) {
    const bool nothingWhole = cut && dynamic_cast<EBadZipFile*>(&e);
    if (!nothingWhole && !dynamic_cast<EIncompleteZip*>(&e)) {
      KelnorMessage(notAnArchive + "\r\n" + e.Message(), kmWarning);
      return false;
    }
    // Nothing could be read: say so rather than show an empty listing.
    KelnorMessage("Het backup-bestand is onvolledig of beschadigd en kan niet worden gelezen:\r\n" + path,
                  kmWarning);
    return false;
  }

  // A file that starts with an entry holds at least that one: a listing
  // of none is never shown in silence, but told with its cause, and the
  // listing shown before stays.
  uint32_t first = 0;
  if (entries.empty() && ReadFileSignature(path, first) && first == LocalSignature) {
    const AnsiString why =
        read > 0  ? "geen van de " + IntToStr(read) + " bestanden die erin genoemd worden, kon worden gelezen."
        : later   ? "het slot van het bestand noemt het het laatste deel van een gesplitst backup-bestand, "
                    "en de inhoudsopgave daarvan noemt geen bestanden."
                  : "de inhoudsopgave noemt geen bestanden en er is geen heel bestand in gevonden.";
    KelnorMessage("Het backup-bestand begint met een bestand, maar er kon geen enkel bestand uit worden gelezen: " +
                      why + "\r\n" + path,
                  kmWarning);
    TUnZipKit::FreeReading(reading, [] { TBusyRun::PumpBetweenSteps(); });
    return false;
  }
  TUnZipKit::FreeReading(p.Reading, [] { TBusyRun::PumpBetweenSteps(); });
  p.Reading = std::move(reading);
  s.ArchiveDrivePrefix = ArchivePrefix(s, path);
  p.BackupEntries = std::move(entries);
  p.BackupSortOrder.clear();
  s.BackupEntryRows->Assign(&rows);
  // Handing a hundred thousand rows over and showing them take a twentieth
  // of a second or more each: the window answers between the steps.
  TBusyRun::PumpBetweenSteps();
  const int count = static_cast<int>(p.BackupEntries.size());
  AnsiString when;
  try {
    when = DateTimeToStr(GetFileDateTime(path));
  } catch (Exception&) {
  }
  p.CountFilesLine = "   " + Format("%3.0n", {static_cast<double>(count)}) +
                     " bestanden in backup: " + ExtractFileName(path) + ", grootte: " + FormatSizeText(path) +
                     ", datum: " + when;
  p.CountLine = "  " + IntToStr(count) + " bestanden in backup-bestand";
  p.View->ListingChanged(s.BackupEntryRows->Count());
  TBusyRun::PumpBetweenSteps();
  // The listing shows what could be read; the user hears that it may not
  // be all.
  if (stopped)
    KelnorMessage(stopWords +
                      "\r\nDe lijst toont alleen de bestanden die gevonden werden voordat het zoeken stopte; wat "
                      "verder in het bestand staat, is niet doorzocht.\r\n" +
                      path,
                  kmWarning);
  else if (damaged)
    KelnorMessage("Het backup-bestand is beschadigd: de inhoudsopgave kon niet helemaal worden gelezen.\r\n"
                  "De lijst toont alleen de bestanden die wel gevonden werden.\r\n" + path,
                  kmWarning);
  return true;
}

bool OpenBackupArchive(TKelnorState& s, TBackupPage& p, const AnsiString& path) {
  if (!ListBackupArchive(s, p, path)) return false;
  s.OpenedArchivePath = path;
  p.ActiveArchive = path;
  p.ExtractLogShown = false;
  p.View->ShowBackupMainTab();
  p.View->ShowListPage();
  return true;
}

bool OpenBackupBestand(TKelnorState& s, TBackupPage& p) {
  p.TimeText.clear();
  const AnsiString nameKey = p.StandardBackupFolder ? "LIPfnst" : "LIPfn";
  TOpenDialog plain;
  TOpenDialog& d = p.OpenDial ? *p.OpenDial : plain;
  d.SetTitle("Open backup-bestand (zip of tvx)");
  d.SetFilter(
      "TVX (Tavrine) bestanden [*.tvx]|*.tvx|ZIP bestanden [*.zip]|*.zip|backupbestanden [*.tvx *.zip]|*.tvx;*.zip|"
      "alle bestanden [*.*]|*.*");
  d.SetInitialDir(p.StandardBackupFolder ? s.BackupFolder : LoadDialogFolder("LIPid", s.SettingsFilePath));
  d.SetFilterIndex(LoadDialogFilterIndex("LIPfi", s.SettingsFilePath));
  d.SetFileName(LoadDialogName(nameKey, s.SettingsFilePath));
  if (!d.Execute()) return false;
  if (!p.StandardBackupFolder) StoreDialogFolder(d.FileName(), "LIPid", s.SettingsFilePath);
  StoreDialogFilterIndex(d.FilterIndex(), "LIPfi", s.SettingsFilePath);
  StoreDialogName(d.FileName(), nameKey, s.SettingsFilePath);
  s.FilterActive = false;
  return OpenBackupArchive(s, p, d.FileName());
}

void CloseZipFile(TKelnorState& s, TBackupPage& p) {
  p.View->ListingChanged(0);
  TUnZipKit::FreeReading(p.Reading, [] { TBusyRun::PumpBetweenSteps(); });
  s.OpenedArchivePath = kNone;
  p.ZipCountStatus.clear();
  p.CountFilesLine.clear();
  p.CountLine.clear();
  p.TimeText.clear();
  p.ActiveArchive.clear();
}

bool BackupRowFields(const TKelnorState& s, int row, TStrings* fields) {
  fields->Clear();
  if (row < 0 || row >= s.BackupEntryRows->Count()) return false;
  TNewCSV csv;
  csv.SetSeparator("\t");
  csv.SetSourceString(s.BackupEntryRows->Get(row));
  fields->Assign(csv.FieldList());
  return true;
}

uint32_t BackupRowColor(int row) { return (row % 2) ? 0x00FFFFFFu : 0x00D2E9F5u; }  // RGB(245, 233, 210)

void ShellSortByIndex(int lo, int hi, const std::function<bool(int, int)>& greater,
                      const std::function<void(int, int)>& swap) {
  int gap = (hi - lo + 1) / 2 + 1;
  while (gap > 0) {
    for (int i = lo; i <= hi - gap; ++i) {
      int j = i;
      while (j >= lo && greater(j, j + gap)) {
        swap(j, j + gap);
        j -= gap;
      }
    }
    gap /= 2;
  }
}

void SortBackupList(TKelnorState& s, TBackupPage& p, int column) {
  p.SortInProgress = true;
  struct TEnd {
    TBackupPage& p;
    const TKelnorState& s;
    ~TEnd() {
      p.View->ListingChanged(s.BackupEntryRows->Count());
      p.SortInProgress = false;
    }
  } end{p, s};
  const int n = static_cast<int>(p.BackupEntries.size());
  p.BackupSortOrder.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) p.BackupSortOrder[static_cast<size_t>(i)] = i;
  const bool asc = p.BackupSortAscending;
  auto rec = [&p](int pos) -> const TFileData& {
    return p.BackupEntries[static_cast<size_t>(p.BackupSortOrder[static_cast<size_t>(pos)])];
  };
  auto after = [asc](int cmp) { return asc ? cmp > 0 : cmp < 0; };
  // An entry whose name is outside the code page keeps its real name
  // beside the ANSI one, whose "?" would sort ahead of every letter: a
  // listing that holds one sorts its text columns by keys that keep the
  // code page's order for every name it holds (so no other row moves) and
  // put a letter it lacks after all of its own.
  std::vector<std::u32string> keys;
  const bool textColumn = column == 0 || column == 3 || column == 4;
  if (textColumn && std::any_of(p.BackupEntries.begin(), p.BackupEntries.end(),
                                [](const TFileData& e) { return !e.WideName.empty(); })) {
    keys.reserve(static_cast<size_t>(n));
    for (const TFileData& e : p.BackupEntries) {
      if (e.WideName.empty()) {
        const AnsiString& text = column == 0 ? e.FileName : column == 3 ? e.Extension : e.Folder;
        keys.push_back(BackupSortKey(column == 4 ? text : LowerCase(text)));
        continue;
      }
      const size_t cut = e.WideName.rfind(L'\\') + 1;  // 0 when at the root
      const WideString name = e.WideName.substr(cut);
      const size_t dot = name.rfind(L'.');
      const WideString text = column == 0   ? name
                              : column == 3 ? (dot == WideString::npos ? WideString() : name.substr(dot))
                                            : e.WideName.substr(0, cut);
      keys.push_back(BackupSortKey(text, column != 4));
    }
  }
  auto key = [&](int pos) -> const std::u32string& {
    return keys[static_cast<size_t>(p.BackupSortOrder[static_cast<size_t>(pos)])];
  };
  auto greater = [&](int a, int b) -> bool {
    if (!keys.empty()) return after(key(a).compare(key(b)));
    const TFileData& x = rec(a);
    const TFileData& y = rec(b);
    switch (column) {
      case 0: return after(LowerCase(x.FileName).compare(LowerCase(y.FileName)));
      case 1: return after(x.Date > y.Date ? 1 : x.Date < y.Date ? -1 : 0);
      case 2: return after(x.Size > y.Size ? 1 : x.Size < y.Size ? -1 : 0);
      case 3: return after(LowerCase(x.Extension).compare(LowerCase(y.Extension)));
      case 4: return after(x.Folder.compare(y.Folder));
      default: return false;
    }
  };
  auto swap = [&p](int a, int b) {
    std::swap(p.BackupSortOrder[static_cast<size_t>(a)], p.BackupSortOrder[static_cast<size_t>(b)]);
  };
  ShellSortByIndex(0, n - 1, greater, swap);
  TStrings& rows = *s.BackupEntryRows;
  for (int i = 0; i < rows.Count() && i < n; ++i) {
    const int index = p.BackupSortOrder[static_cast<size_t>(i)];
    rows.Put(i, BackupRowText(p.BackupEntries[static_cast<size_t>(index)], p.ListDateFormat));
    rows.PutObject(i, IndexObject(index));
  }
}

int BackupColumnClick(TKelnorState& s, TBackupPage& p, int column) {
  if (p.SortInProgress) return -1;
  p.View->SetSortImage(p.BackupSortColumn, -1);
  p.BackupSortAscending = !(p.BackupSortAscending && column == p.BackupSortColumn);
  p.BackupSortColumn = column;
  SortBackupList(s, p, column);
  const int image = p.BackupSortAscending ? 11 : 12;
  p.View->SetSortImage(column, image);
  return image;
}

bool BackupRowDiskPath(const TKelnorState& s, const TBackupPage& p, int row, AnsiString& path) {
  const TFileData* d = RowEntry(s, p, row);
  if (!d) return false;
  const AnsiString name = Trim(d->FileName);
  const AnsiString ext = LowerCase(ExtractFileExt(name));
  if (ext == ".tvrf" || ext == ".tvr") return false;
  path = s.ArchiveDrivePrefix + Trim(d->Folder) + name;
  return true;
}

bool BackupOpenRow(const TKelnorState& s, const TBackupPage& p, int row) {
  AnsiString path;
  if (!BackupRowDiskPath(s, p, row, path)) return false;
  const TFileData* d = RowEntry(s, p, row);
  // A name outside the code page is opened by its real name.
  if (d && !d->WideName.empty()) path = PathTextOf(AnsiToWide(s.ArchiveDrivePrefix) + d->WideName);
  OpenWithProgram(path, GetActiveWindow());
  return true;
}

bool BackupFilesDropped(TKelnorState& s, TBackupPage& p, const std::vector<AnsiString>& names) {
  if (names.size() != 1) {
    KelnorMessage("Kelnor kan slechts een(1) bestand tegelijk verwerken", kmInformation);
    return false;
  }
  const AnsiString ext = LowerCase(ExtractFileExt(names[0]));
  if (ext != ".zip" && ext != ".tvx") {
    KelnorMessage("Kelnor kan alleen bestanden met .tvx of .zip extensie openen", kmInformation);
    return false;
  }
  return OpenBackupArchive(s, p, names[0]);
}

}  // namespace kelnor
