#include "zip/ZipKit.h"

#include <zlib.h>

#include <algorithm>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "zip/ZipDecoders.h"
#include "zip/ZipPackPool.h"

namespace kelnor {

namespace {
// n with at least `width` digits, zero-padded.
AnsiString Digits(int n, int width) {
  AnsiString d = IntToStr(n);
  while (static_cast<int>(d.size()) < width) d.insert(d.begin(), '0');
  return d;
}

}  // namespace

// ---- TMultiZipInfo ------------------------------------------------------------------

KELNOR_IMPLEMENT(TMultiZipInfo, TPersistent)

void TMultiZipInfo::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TMultiZipInfo*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  blockSize_ = src->blockSize_;
  firstBlockSize_ = src->firstBlockSize_;
  saveOnFirstDisk_ = src->saveOnFirstDisk_;
  saveZipInfoOnFirstDisk_ = src->saveZipInfoOnFirstDisk_;
  multiMode_ = src->multiMode_;
  checkDiskLabels_ = src->checkDiskLabels_;
  writeDiskLabels_ = src->writeDiskLabels_;
}

// ---- TZipKit: properties ---------------------------------------------------------------

KELNOR_IMPLEMENT(TZipKit, TUnZipKit)

TZipKit::TZipKit(TComponent* owner)
    : TUnZipKit(owner),
      multiZipInfo_(std::make_unique<TMultiZipInfo>()),
      excludeList_(std::make_unique<TStringList>()),
      noCompressList_(std::make_unique<TStringList>()) {
  // The attribute mask starts with every attribute; the Include defaults
  // then take hidden and system files out of it.
  attrMask_ = 63;
  SetIncludeHiddenFiles(false);
  SetIncludeSysFiles(false);
  SetIncludeReadOnlyFiles(true);
  SetIncludeArchiveFiles(true);
}

TZipKit::~TZipKit() = default;

void TZipKit::Assign(TPersistent* source) {
  TUnZipKit::Assign(source);
  auto* src = dynamic_cast<TZipKit*>(source);
  if (!src) return;
  packLevel_ = src->packLevel_;
  recurse_ = src->recurse_;
  dispose_ = src->dispose_;
  storePaths_ = src->storePaths_;
  relativePaths_ = src->relativePaths_;
  storeVolumes_ = src->storeVolumes_;
  zipAction_ = src->zipAction_;
  SetMultiZipInfo(src->multiZipInfo_.get());
  store83Names_ = src->store83Names_;
  tempPath_ = src->tempPath_;
  skipIfArchiveBitNotSet_ = src->skipIfArchiveBitNotSet_;
  resetArchiveBitOnZip_ = src->resetArchiveBitOnZip_;
  excludeList_->Assign(src->excludeList_.get());
  noCompressList_->Assign(src->noCompressList_.get());
  addDirEntriesOnRecurse_ = src->addDirEntriesOnRecurse_;
  OnStartZip = src->OnStartZip;
  OnStartZipInfo = src->OnStartZipInfo;
  OnEndZip = src->OnEndZip;
  OnDisposeFile = src->OnDisposeFile;
  OnDeleteEntry = src->OnDeleteEntry;
  OnNoSuchFile = src->OnNoSuchFile;
  OnZipComplete = src->OnZipComplete;
  OnUpdate = src->OnUpdate;
}

void TZipKit::Loaded() {
  TUnZipKit::Loaded();
  checkDiskLabels_ = multiZipInfo_->CheckDiskLabels();
  multiMode_ = multiZipInfo_->MultiMode();
}

void TZipKit::SetStorePaths(bool v) {
  storePaths_ = v;
  if (!v) {
    storeVolumes_ = false;
    relativePaths_ = false;
  }
}

void TZipKit::SetRelativePaths(bool v) {
  relativePaths_ = v;
  if (v) {
    storePaths_ = true;
    recurse_ = true;
  }
}

void TZipKit::SetStoreVolumes(bool v) {
  storeVolumes_ = v;
  if (v) storePaths_ = true;
}

void TZipKit::SetMultiZipInfo(TMultiZipInfo* info) {
  if (info && info != multiZipInfo_.get()) multiZipInfo_->Assign(info);
  checkDiskLabels_ = multiZipInfo_->CheckDiskLabels();
  multiMode_ = multiZipInfo_->MultiMode();
}

void TZipKit::SetZipName(const AnsiString& name) {
  if (SameText(name, zipName_) && !(ComponentState() & csDesigning)) return;
  TUnZipKit::SetZipName(name);
}

void TZipKit::SetCheckDiskLabels(bool v) {
  multiZipInfo_->SetCheckDiskLabels(v);
  checkDiskLabels_ = v;
}

void TZipKit::SetMultiMode(TMultiMode m) {
  multiZipInfo_->SetMultiMode(m);
  multiMode_ = m;
}

// ---- Tests on file names ------------------------------------------------------------------

bool TZipKit::MatchesList(const TStrings* list, const AnsiString& path) const {
  AnsiString full = LowerCase(path);
  AnsiString name = LowerCase(ExtractFileName(path));
  for (int i = 0; i < list->Count(); ++i) {
    AnsiString pattern = LowerCase(list->Get(i));
    if (pattern.empty()) continue;
    bool withFolder = pattern.find('\\') != AnsiString::npos;
    if (WildcardMatch(pattern, withFolder ? full : name)) return true;
  }
  return false;
}

bool TZipKit::IsExcluded(const AnsiString& path) const { return MatchesList(excludeList_.get(), path); }
bool TZipKit::IsNoCompress(const AnsiString& path) const { return MatchesList(noCompressList_.get(), path); }

AnsiString TZipKit::StoredFolder(const AnsiString& path) const {
  if (!storePaths_) return AnsiString();
  AnsiString dir = ExtractFilePath(path);
  if (relativePaths_) {
    for (int i = 0; i < relativePathList_->Count(); ++i) {
      AnsiString line = relativePathList_->Get(i);
      if (!line.empty() && dir.size() >= line.size() && SameText(dir.substr(0, line.size()), line)) {
        dir = dir.substr(line.size());
        break;
      }
    }
  }
  if (!storeVolumes_) {
    AnsiString drive = ExtractFileDrive(dir);
    if (!drive.empty() && dir.size() >= drive.size() && SameText(dir.substr(0, drive.size()), drive))
      dir = dir.substr(drive.size());
    if (!dir.empty() && dir[0] == '\\') dir.erase(0, 1);
  }
  return dir;
}

WideString TZipKit::StoredFolderWide(const WideString& path) const {
  if (!storePaths_) return WideString();
  size_t bs = path.rfind(L'\\');
  WideString dir = bs == WideString::npos ? WideString() : path.substr(0, bs + 1);
  auto startsWith = [&](const WideString& prefix) {
    return !prefix.empty() && dir.size() >= prefix.size() &&
           ZipWideLower(dir.substr(0, prefix.size())) == ZipWideLower(prefix);
  };
  if (relativePaths_) {
    for (int i = 0; i < relativePathList_->Count(); ++i) {
      const WideString line = AnsiToWide(relativePathList_->Get(i));
      if (startsWith(line)) {
        dir = dir.substr(line.size());
        break;
      }
    }
  }
  if (!storeVolumes_) {
    const WideString drive = AnsiToWide(ExtractFileDrive(ZipNarrowName(dir)));
    if (startsWith(drive)) dir = dir.substr(drive.size());
    if (!dir.empty() && dir[0] == L'\\') dir.erase(0, 1);
  }
  return dir;
}

// ---- Multi-disk helpers ------------------------------------------------------------------

AnsiString TZipKit::SplitPartName(int n, TSplitPartType type) {
  if (OnFileNameForSplitPart) {
    AnsiString name = splitBase_;
    OnFileNameForSplitPart(this, name, n, type);
    return name;
  }
  if (blockMode_ == bmClassic) return splitBase_ + "." + Digits(n, 3);
  if (type == skLast) return splitBase_ + ".zip";
  return splitBase_ + ".zip." + "z" + Digits(n, 2);
}

namespace {
AnsiString DriveRoot(const AnsiString& zipName) {
  if (zipName.size() >= 2 && zipName[1] == ':') return UpperCase(zipName.substr(0, 2)) + "\\";
  AnsiString drive = ExtractFileDrive(ExpandFileName(zipName));
  return drive.empty() ? AnsiString() : IncludeTrailingPathDelimiter(drive);
}
}  // namespace

int64_t TZipKit::DriveFreeSpace() {
  AnsiString root = DriveRoot(zipName_);
  ULARGE_INTEGER avail, total, freeBytes;
  const WideString wroot = WidePathOf(root);
  if (!GetDiskFreeSpaceExW(root.empty() ? nullptr : wroot.c_str(), &avail, &total, &freeBytes)) return -1;
  return static_cast<int64_t>(avail.QuadPart);
}

int64_t TZipKit::DriveClusterSize() {
  AnsiString root = DriveRoot(zipName_);
  DWORD spc = 0, bps = 0, freeClusters = 0, clusters = 0;
  const WideString wroot = WidePathOf(root);
  if (!GetDiskFreeSpaceW(root.empty() ? nullptr : wroot.c_str(), &spc, &bps, &freeClusters, &clusters))
    RaiseLastOSError();
  return static_cast<int64_t>(spc) * bps;
}

AnsiString TZipKit::DriveVolumeLabel() {
  AnsiString root = DriveRoot(zipName_);
  char label[14] = {};
  if (!GetVolumeInformationA(root.c_str(), label, 13, nullptr, nullptr, nullptr, nullptr, 0)) return AnsiString();
  return label;
}

bool TZipKit::SetDriveVolumeLabel(const AnsiString& label) {
  AnsiString root = DriveRoot(zipName_);
  SetVolumeLabelA(root.c_str(), nullptr);
  return SetVolumeLabelA(root.c_str(), label.c_str()) != 0;
}

bool TZipKit::DriveIsRemovable() { return RemovableDriveRoot(DriveRoot(zipName_)); }

bool TZipKit::RenameArchiveFile(const AnsiString& from, const AnsiString& to) {
  return MoveFileW(WidePathOf(from).c_str(), WidePathOf(to).c_str()) != 0;
}

AnsiString TZipKit::AskForDisk(int n, const AnsiString& current) {
  AnsiString name = current;
  if (OnGetNextDisk) {
    OnGetNextDisk(this, n, name);
  } else if (GetMultiMode() == mmSpan) {
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    int r = DoHandleMessage(IDS_INSERTDISK, LoadZipStr(IDS_INSERTDISK) + IntToStr(n) + LoadZipStr(IDS_OFMULTISET),
                            MB_OKCANCEL, AnsiString());
    if (r == IDCANCEL) name.clear();
  }
  return name;
}

bool TZipKit::DiskLabelMatches(int n) {
  if (GetMultiMode() != mmSpan) return true;
  AnsiString label = DriveVolumeLabel().substr(0, 11);
  if (label.size() < 3) return false;
  return label.substr(label.size() - 3) == Digits(n, 3);
}

void TZipKit::OpenDisk(int n) {
  zipStream_.reset();
  AnsiString name;
  if (GetMultiMode() == mmBlocks) {
    TSplitPartType type = (n == numberOfDisks_ && !writing_) ? skLast : (n == 1 ? skFirst : skMiddle);
    name = SplitPartName(n, type);
    if (!writing_ && !FileExists(name)) {
      // A set that another program split names its pieces after the
      // archive with the extensions .z01, .z02, ...; its last piece is the
      // archive itself.
      AnsiString other = type == skLast ? zipName_ : ChangeFileExt(zipName_, ".z" + Digits(n, 2));
      if (!OnFileNameForSplitPart && FileExists(other)) {
        name = other;
      } else {
        // Named as the pieces of the set that are there are named.
        if (OnFileNameForSplitPart || FileExists(SplitPartName(1, skFirst))) other = name;
        throw EZipPartMissing(n, other);
      }
    }
  } else {
    for (;;) {
      name = AskForDisk(n, zipName_);
      if (!name.empty() && GetCheckDiskLabels() && !DiskLabelMatches(n)) continue;
      if (name.empty()) throw EUserCanceled("User canceled loading new disk.");
      if (FileExists(name)) break;
    }
  }
  zipStream_ = std::make_unique<TLFNFileStream>(name, fmOpenRead | fmShareDenyNone);
  currentDisk_ = n - 1;
  // Split parts keep the archive's own name (its last part) as the name of
  // the component, so that the next operation finds the directory again; a
  // disk of a spanned set lives under the name the user gave.
  if (GetMultiMode() != mmBlocks) {
    zipName_ = name;
    zipTimeStamp_ = FileTimeStamp();
  }
}

// ---- Installing an updated archive -----------------------------------------------------

namespace {
AnsiString DriveKey(const AnsiString& p) { return UpperCase(ExtractFileDrive(ExpandFileName(p))); }


}  // namespace

void TZipKit::InstallNewArchive(const AnsiString& temp) {
  const AnsiString target = zipName_;
  auto failure = [&](const AnsiString& from) {
    return EZipKitException(LoadZipStr(IDS_ERROR) + ": " + LoadZipStr(IDS_COPYFAILED) + from + " -> " + target);
  };
  // The new file goes under the archive's name by a rename; the old archive
  // steps aside under a side name first and comes back when that rename
  // fails, so at every moment one whole archive carries the name or the
  // side name.
  auto moveIntoPlace = [&](const AnsiString& source) {
    bool hadTarget = GetFileAttributesW(WidePathOf(target).c_str()) != INVALID_FILE_ATTRIBUTES;
    AnsiString side;
    if (hadTarget) {
      side = ZipFreeSideName(target + ".");
      if (!RenameArchiveFile(target, side)) return false;
    }
    if (!RenameArchiveFile(source, target)) {
      if (hadTarget && !RenameArchiveFile(side, target))
        throw EZipKitException(LoadZipStr(IDS_ERROR) + ": " + LoadZipStr(IDS_COPYFAILED) + source + " -> " +
                               target + "; the old archive is kept as " + side);
      return false;
    }
    if (hadTarget) {
      SetFileAttributesW(WidePathOf(side).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFile(side);
    }
    return true;
  };

  if (DriveKey(temp) == DriveKey(target) && moveIntoPlace(temp)) return;
  // Another drive (or the rename did not work): copy beside the archive
  // first, so that the final step is a rename on one drive again.
  AnsiString nearby = ZipTempFileName(ExtractFilePath(ExpandFileName(target)));
  if (nearby.empty()) throw failure(temp);
  if (!ZipCopyFile(temp, nearby)) {
    DeleteFile(nearby);
    throw failure(temp);
  }
  if (!moveIntoPlace(nearby)) {
    DeleteFile(nearby);
    throw failure(nearby);
  }
  DeleteFile(temp);
}

// ---- The zip operation ------------------------------------------------------------------

namespace {
constexpr int kDeflateBuffer = 65535;
constexpr int kStoreBlock = 32768;
constexpr int kCopyBlock = 16384;
// From this size on a file's sizes are written in the Zip64 field.
constexpr int64_t kZip64SizesFrom = 0xF0000000LL;

int64_t FileSize64(const AnsiString& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(WidePathOf(path).c_str(), GetFileExInfoStandard, &d)) return 0;
  return static_cast<int64_t>(static_cast<uint64_t>(d.nFileSizeHigh) << 32 | d.nFileSizeLow);
}

bool HasWildcard(const AnsiString& s) { return s.find_first_of("*?<>|") != AnsiString::npos; }

uint32_t NowDosDateTime() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  FILETIME ft;
  WORD d = 0, t = 0;
  SystemTimeToFileTime(&st, &ft);
  FileTimeToDosDateTime(&ft, &d, &t);
  return static_cast<uint32_t>(d) << 16 | t;
}

// The real path of a file-list line whose ANSI text cannot name the file
// (a name outside the code page), or that the system's ANSI calls do not
// take (a path of MAX_PATH characters or more): the line carries it as its
// object, and the file is reached through it.
class TWidePath : public TObject {
 public:
  explicit TWidePath(const WideString& p) : Path(p) {}
  WideString Path;
};

const WideString* WidePathOf(TObject* o) {
  auto* w = dynamic_cast<TWidePath*>(o);
  return w ? &w->Path : nullptr;
}

struct TTempFile {
  AnsiString name;
  std::unique_ptr<TLFNFileStream> stream;
  ~TTempFile() { Drop(); }
  void Drop() {
    stream.reset();
    if (!name.empty()) DeleteFile(name);
    name.clear();
  }
};
}  // namespace

// What became of a file handed to the store step.
enum TStoreResult { stStored, stSkippedByHandler, stNotStored };

// The state of one zip operation.
class TZipRun {
 public:
  explicit TZipRun(TZipKit& kit) : k_(kit) {}
  ~TZipRun() {
    if (zReady_) deflateEnd(&z_);
  }
  TZipRun(const TZipRun&) = delete;
  TZipRun& operator=(const TZipRun&) = delete;
  int Run();

 private:
  // File list
  void BuildFileList();
  bool AcceptListedFile(const AnsiString& path);
  bool PassesArchiveTests(const AnsiString& path, const WideString* wide = nullptr);
  AnsiString StoredKey(const AnsiString& path) const;
  void NoSuchFile(const AnsiString& name) {
    if (k_.OnNoSuchFile) k_.OnNoSuchFile(&k_, name);
  }
  bool SkipFile(TSkipReason reason, const AnsiString& name) {
    bool retry = false;
    if (k_.OnSkippingFile) k_.OnSkippingFile(&k_, reason, name, -1, retry);
    return retry;
  }
  // Output
  TStream* Out() const { return out_.get(); }
  void CreateOutput(const AnsiString& name);
  void CloseOutput();
  int64_t RoomLeft() const { return room_ - out_->Position(); }
  void NextDisk();
  void PrepareMulti();
  // Entries
  void UpdateOldEntries();
  void CopyEntry(TZipHeaderInfo* old);
  TStoreResult StoreFile(const AnsiString& path, const TZipHeaderInfo* replaced,
                         TZipPackPool::TJob* job = nullptr, const WideString* wide = nullptr);
  // Appends a file found by its wide name to the list.
  void AddWideLine(TStrings& list, const AnsiString& ansi, const WideString& wide) {
    widePaths_.push_back(std::make_unique<TWidePath>(wide));
    list.AddObject(ansi, widePaths_.back().get());
  }
  // The files of the list packed ahead on worker threads, when the run
  // allows it (see CanPackAhead): on a new archive from the moment the list
  // is being made (ListJob), on one being updated once the list is done
  // (StartPool; in list order only, as its files' sizes are not at hand).
  bool CanPackAhead() const;
  void ListJob(const AnsiString& path, int64_t size);
  void EndListJobs();
  void StartPool();
  TZipPackPool::TJob* ClaimJob(const AnsiString& path);
  void DropJob(TZipPackPool::TJob*& job) {
    if (job) pool_->Drop(*job);
    job = nullptr;
  }
  void ReplayJob(TZipPackPool::TJob& job);
  TZipPackPool::TReader SourceReader() {
    return [&k = k_](TStream& in, uint8_t* p, int64_t n) { return k.ReadSourceData(in, p, n); };
  }
  void AddEntry(std::unique_ptr<TZipHeaderInfo> h);
  void WriteCentral();
  void Finish();
  void WriteConfigFile();
  // Data
  void WriteData(uint8_t* p, int64_t n);
  int64_t ReadSource(TStream* in, uint8_t* p, int64_t n);
  void StoreData(TStream* in);
  void DeflateData(TStream* in);
  void DeflateSplit(TStream* in, int64_t size);
  void CopyTempToDisk(const AnsiString& name);
  void Percent(int64_t fileDone, int64_t fileSize, bool secondHalf);
  void Pump() {
    if (k_.doProcessMessages_) ZipProcessMessages();
  }

  TZipKit& k_;
  bool multi_ = false;
  bool updating_ = false;
  AnsiString outName_;
  std::unique_ptr<TLFNFileStream> out_;
  std::vector<AnsiString> parts_;  // output files made, for clean-up on failure
  std::unique_ptr<TSortedZip> newEntries_;
  std::unique_ptr<TSortedZip> byName_;
  std::unique_ptr<TEndCentral> newEnd_;
  std::vector<AnsiString> disposeList_;
  std::set<AnsiString> oldNames_;  // for zaFreshen
  std::set<WideString> oldWideNames_;  // the same by real names, for files named by theirs
  std::vector<std::unique_ptr<TWidePath>> widePaths_;  // objects of the list's wide lines
  // The date and attributes the search found for the folders it put in the
  // list: storing a folder's entry would otherwise search its parent folder
  // once more, several calls to the platform layer's server each, on the
  // writer's path.
  struct TFolderFound {
    int32_t time = 0;
    int attr = 0;
  };
  std::unordered_map<AnsiString, TFolderFound> foldersFound_;
  int64_t totalBytes_ = 0, bytesDone_ = 0;
  int stored_ = 0;
  // Multi-disk state
  int disk_ = 0;
  int64_t room_ = INT64_MAX;
  int64_t saveOnFirst_ = 0;
  uint64_t entriesThisDisk_ = 0;
  TTempFile temp_;
  std::unique_ptr<TMemoryStream> centralCopy_;
  // Current entry
  uint32_t crc_ = 0xFFFFFFFF;
  int64_t written_ = 0;
  bool encrypt_ = false;
  TZipCipher cipher_;
  // Working memory kept for the whole run: one compressor, reset per file,
  // and the data buffers. Allocating and freeing them for every file costs
  // far more than the small files they serve (the platform layer hands big
  // blocks back to the system and maps them anew).
  z_stream z_{};
  bool zReady_ = false;
  std::vector<uint8_t> inBuf_, outBuf_, copyBuf_;
  // Packing ahead: the jobs in list order and the pool working on them
  // (declared last: the pool stops its workers before the jobs go).
  std::vector<std::unique_ptr<TZipPackPool::TJob>> jobs_;
  size_t nextJob_ = 0;
  bool packWhileListing_ = false;
  std::unique_ptr<TZipPackPool> pool_;
  uint8_t* CopyBuffer() {
    if (copyBuf_.empty()) copyBuf_.resize(kCopyBlock);
    return copyBuf_.data();
  }
};

AnsiString TZipRun::StoredKey(const AnsiString& path) const {
  AnsiString name = path;
  if (k_.oemConvert_ == oemAlways) name = OemRoundTrip(name);
  bool folder = !name.empty() && name.back() == '\\';
  AnsiString file = folder ? AnsiString() : ExtractFileName(name);
  AnsiString dir = k_.StoredFolder(name);
  return LowerCase(dir + file);
}

bool TZipRun::PassesArchiveTests(const AnsiString& path, const WideString* wide) {
  // A file known by its real name is looked at through it: its ANSI form
  // names no file, or another one.
  if (k_.skipIfArchiveBitNotSet_) {
    int a = FileGetAttr(path);
    if (wide) {
      const DWORD w = GetFileAttributesW(ZipLongPathForm(*wide).c_str());
      a = w == INVALID_FILE_ATTRIBUTES ? -1 : static_cast<int>(w);
    }
    if (a != -1 && !(a & faArchive)) {
      SkipFile(srArchiveBitNotSet, path);
      return false;
    }
  }
  if (k_.zipAction_ == zaFreshen &&
      !(wide ? oldWideNames_.count(ZipWideLower(k_.StoredFolderWide(*wide) + wide->substr(wide->rfind(L'\\') + 1)))
             : oldNames_.count(StoredKey(path)))) {
    SkipFile(srNoFileToFreshen, path);
    return false;
  }
  return true;
}

bool TZipRun::AcceptListedFile(const AnsiString& path) {
  if (k_.IsExcluded(path)) {
    SkipFile(srExcludeList, path);
    return false;
  }
  TSearchRec rec;
  bool found = FindFirst(path, k_.attrMask_, rec) == 0;
  if (found) {
    found = !(rec.Attr & faDirectory);
    FindClose(rec);
  }
  if (!found) {
    NoSuchFile(path);
    return false;
  }
  if (!PassesArchiveTests(path)) return false;
  const int64_t size = FileSize64(path);
  totalBytes_ += size;
  ListJob(path, size);
  return true;
}

void TZipRun::BuildFileList() {
  totalBytes_ = 0;
  TStrings& list = *k_.filesList_;
  std::vector<AnsiString> specs;
  for (int i = 0; i < list.Count();) {
    AnsiString line = list.Get(i);
    if (!line.empty() && line.back() == '\\') {
      ++i;
      continue;
    }
    WideString wide;
    if (ZipIsWideNameLine(line, wide)) {
      // A file named by its real name: the list keeps its ANSI form with
      // the real path beside it.
      list.Delete(i);
      const AnsiString ansi = ZipNarrowName(wide);
      // The events name the file by the path text of its real name: its
      // ANSI form shows "?" for letters the code page lacks, and names no
      // file the caller could look at.
      const AnsiString shown = PathTextOf(wide);
      const WideString sys = ZipLongPathForm(wide);
      const DWORD attr = GetFileAttributesW(sys.c_str());
      // As the directory search of a plain line, which finds a hidden or
      // system file only when the attribute mask asks for it.
      if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY) ||
          (attr & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) & ~static_cast<DWORD>(k_.attrMask_))) {
        NoSuchFile(shown);
        continue;
      }
      if (k_.IsExcluded(ansi)) {
        SkipFile(srExcludeList, shown);
        continue;
      }
      if (!PassesArchiveTests(shown, &wide)) continue;
      WIN32_FILE_ATTRIBUTE_DATA d;
      if (GetFileAttributesExW(sys.c_str(), GetFileExInfoStandard, &d))
        totalBytes_ += static_cast<int64_t>(static_cast<uint64_t>(d.nFileSizeHigh) << 32 | d.nFileSizeLow);
      // Kept in its place among the lines.
      widePaths_.push_back(std::make_unique<TWidePath>(wide));
      list.InsertObject(i, ansi, widePaths_.back().get());
      ++i;
      continue;
    }
    if (HasWildcard(line)) {
      specs.push_back(line);
      list.Delete(i);
      continue;
    }
    if (ExtractFilePath(line).empty()) {
      line = k_.rootDir_ + line;
      list.Put(i, line);
    }
    if (line.size() >= MAX_PATH) {
      // Too long for the ANSI calls: the file goes by its wide path (the
      // next pass of the loop takes the line so written).
      list.Put(i, ZipWideNameLine(AnsiToWide(line)));
      continue;
    }
    if (AcceptListedFile(line))
      ++i;
    else
      list.Delete(i);
  }
  AnsiString archive = LowerCase(ExpandFileName(k_.zipName_));
  for (AnsiString spec : specs) {
    bool recurse = k_.recurse_;
    if (!spec.empty() && (spec[0] == '|' || spec[0] == '>')) {
      recurse = spec[0] == '>';
      spec.erase(0, 1);
    }
    AnsiString folder = ExtractFilePath(spec);
    if (folder.empty()) folder = k_.rootDir_;
    AnsiString pattern = ExtractFileName(spec);
    if (pattern == "*.*") pattern = "*";
    if (!(ZipDirExists(folder) || HasWildcard(folder))) {
      NoSuchFile(spec);
      continue;
    }
    TDirSearch search(folder, k_.attrMask_, recurse, pattern);
    TSearchRec rec;
    WideString wide;
    bool exact = true;
    for (AnsiString found = search.Next(&rec, &wide, &exact); !found.empty();
         found = search.Next(&rec, &wide, &exact)) {
      // A path the ANSI calls take names its file; any other goes by its
      // wide path.
      exact = exact && found.size() < MAX_PATH;
      Pump();
      if (k_.OnRecursingFile) k_.OnRecursingFile(&k_, found);
      if (found.back() == '\\') {
        if (k_.addDirEntriesOnRecurse_) {
          if (exact) {
            list.Add(found);
            foldersFound_[found] = TFolderFound{rec.Time, rec.Attr};
          } else {
            AddWideLine(list, found, wide);
          }
        }
        continue;
      }
      if (k_.IsExcluded(found)) {
        SkipFile(srExcludeList, found);
        continue;
      }
      if (LowerCase(ExpandFileName(found)) == archive) continue;
      if (!PassesArchiveTests(found, exact ? nullptr : &wide)) continue;
      if (exact)
        list.Add(found);
      else
        AddWideLine(list, found, wide);
      totalBytes_ += rec.Size;
      if (exact) ListJob(found, rec.Size);
    }
  }
}

void TZipRun::CreateOutput(const AnsiString& name) {
  outName_ = name;
  out_ = std::make_unique<TLFNFileStream>(name, fmCreate, k_.flushFilesOnClose_);
  parts_.push_back(name);
  entriesThisDisk_ = 0;
}

void TZipRun::CloseOutput() {
  if (!out_) return;
  bool ok = out_->Flush();
  out_.reset();
  if (!ok) throw ENotEnoughRoom(LoadZipStr(IDS_NOTENOUGHROOM));
}

void TZipRun::NextDisk() {
  CloseOutput();
  AnsiString name;
  if (k_.GetMultiMode() == mmSpan) {
    if (k_.multiZipInfo_->WriteDiskLabels() && k_.DriveIsRemovable())
      k_.SetDriveVolumeLabel("PKBACK# " + Digits(disk_ + 1, 3));
    name = k_.AskForDisk(disk_ + 2, k_.zipName_);
    if (name.empty()) throw EUserCanceled(LoadZipStr(IDS_CANCELZIPOPERATION));
    ++disk_;
    DeleteFile(name);
    if (k_.OnPrepareNextDisk) k_.OnPrepareNextDisk(&k_, disk_ + 1);
    k_.zipName_ = name;
    room_ = k_.DriveFreeSpace();
  } else {
    name = k_.SplitPartName(disk_ + 2, skMiddle);
    ++disk_;
    room_ = k_.multiZipInfo_->BlockSize();
  }
  CreateOutput(name);
}

void TZipRun::PrepareMulti() {
  TMultiZipInfo& mi = *k_.multiZipInfo_;
  AnsiString first;
  if (k_.GetMultiMode() == mmBlocks) {
    first = k_.SplitPartName(1, skFirst);
  } else {
    first = k_.AskForDisk(1, k_.zipName_);
    if (first.empty()) throw EUserCanceled(LoadZipStr(IDS_CANCELZIPOPERATION));
    DeleteFile(first);
    if (k_.OnPrepareNextDisk) k_.OnPrepareNextDisk(&k_, 1);
    k_.zipName_ = first;
  }
  disk_ = 0;
  CreateOutput(first);
  // The reserve is worked out for this run only; the setting stays as the
  // caller made it.
  saveOnFirst_ = mi.SaveOnFirstDisk();
  if (mi.SaveZipInfoOnFirstDisk()) {
    TStrings& list = *k_.filesList_;
    int64_t files = list.Count(), pathSum = 0;
    if (k_.storePaths_)
      for (int i = 0; i < list.Count(); ++i) pathSum += static_cast<int64_t>(list.Get(i).size()) - 2;
    int64_t avg = files ? pathSum / files : 0;
    saveOnFirst_ += (avg + 46) * files + static_cast<int64_t>(k_.endCentral_->Comment().size()) + 22 + 2048;
    if (k_.GetMultiMode() == mmSpan) {
      int64_t cluster = 4096;
      try {
        cluster = k_.DriveClusterSize();
      } catch (Exception&) {
      }
      saveOnFirst_ += cluster;
    }
  }
  if (k_.GetMultiMode() == mmSpan) {
    room_ = k_.DriveFreeSpace() - saveOnFirst_;
  } else {
    int64_t size = mi.FirstBlockSize() ? mi.FirstBlockSize() : mi.BlockSize();
    room_ = size - saveOnFirst_;
  }
  totalBytes_ *= 2;
  uint32_t sig = SpanSignature;
  out_->WriteBuffer(&sig, 4);
}

void TZipRun::Percent(int64_t fileDone, int64_t fileSize, bool secondHalf) {
  if (k_.OnFilePercentDone) {
    int p = ZipPercentage(fileDone, fileSize);
    if (multi_) p = p / 2 + (secondHalf ? 50 : 0);
    k_.OnFilePercentDone(&k_, p);
  }
  if (k_.OnTotalPercentDone) k_.OnTotalPercentDone(&k_, ZipPercentage(bytesDone_, totalBytes_));
}

void TZipRun::AddEntry(std::unique_ptr<TZipHeaderInfo> h) {
  int at;
  if (byName_->Find(h.get(), at)) throw EListError("Duplicate Object index");
  newEntries_->Add(h.get());
  byName_->Add(h.get());
  h.release();
}

void TZipRun::CopyEntry(TZipHeaderInfo* old) {
  TStream* src = k_.zipStream_.get();
  auto h = std::make_unique<TZipHeaderInfo>(old->NameCodeMode);
  h->Assign(old);
  uint8_t local[30];
  src->Seek(static_cast<int64_t>(old->GetLocalHeaderOffset()), soBeginning);
  if (src->Read(local, 30) != 30) throw EFatalUnzipError(LoadZipStr(IDS_PREMATUREEOF));
  uint16_t nameLen = static_cast<uint16_t>(local[26] | local[27] << 8);
  uint16_t extraLen = static_cast<uint16_t>(local[28] | local[29] << 8);
  h->LocalExtraLength = extraLen;
  h->GeneralFlags &= static_cast<uint16_t>(~8u);
  h->SetDiskNumberStart32(static_cast<uint32_t>(disk_));
  h->WriteLocalHeader(Out());
  src->Seek(static_cast<int64_t>(old->GetLocalHeaderOffset()) + 30 + nameLen, soBeginning);
  int64_t left = static_cast<int64_t>(old->GetCompressedSize()) + extraLen;
  uint8_t* buf = CopyBuffer();
  while (left > 0) {
    int64_t want = std::min<int64_t>(left, kCopyBlock);
    int64_t got = src->Read(buf, want);
    if (got != want) throw EFatalUnzipError(LoadZipStr(IDS_PREMATUREEOF));
    if (Out()->Write(buf, got) != got) throw ENotEnoughRoom(LoadZipStr(IDS_NOTENOUGHROOM));
    left -= got;
    bytesDone_ += got;
    if (k_.OnFilePercentDone || k_.OnTotalPercentDone)
      Percent(static_cast<int64_t>(old->GetCompressedSize()) + extraLen - left,
              static_cast<int64_t>(old->GetCompressedSize()) + extraLen, false);
    Pump();
  }
  ++entriesThisDisk_;
  AddEntry(std::move(h));
}

void TZipRun::UpdateOldEntries() {
  TSortedZip& old = *k_.entries_;
  TStrings& list = *k_.filesList_;
  for (int i = 0; i < old.Count(); ++i) {
    TZipHeaderInfo* entry = old.Header(i);
    if (entry->CommentLength && !entry->CommentLoaded) {
      TStream* s = k_.zipStream_.get();
      AnsiString c(entry->CommentLength, '\0');
      s->Seek(entry->CentralHeaderOffset + 46 + entry->NameLength() + entry->CentralExtraLength, soBeginning);
      int64_t got = s->Read(c.data(), static_cast<int64_t>(c.size()));
      c.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
      uint16_t len = entry->CommentLength;
      entry->SetFileComment(c);
      entry->CommentLength = len;
    }
    AnsiString key = LowerCase(entry->Directory() + entry->FileName());
    int line = -1;
    for (int j = 0; j < list.Count(); ++j) {
      if (StoredKey(list.Get(j)) != key) continue;
      // Names outside the code page look alike in ANSI: their real names decide.
      const WideString* w = WidePathOf(list.Objects(j));
      if ((w || !entry->NameIsAnsi()) &&
          ZipWideLower(w ? k_.StoredFolderWide(*w) + w->substr(w->rfind(L'\\') + 1)
                         : AnsiToWide(k_.StoredFolder(list.Get(j)) + ExtractFileName(list.Get(j)))) !=
              ZipWideLower(entry->WideDirectory() + entry->WideFileName()))
        continue;
      line = j;
      break;
    }
    bool replace = false;
    if (line >= 0) {
      AnsiString path = list.Get(line);
      if (k_.zipAction_ == zaReplace) {
        replace = true;
      } else {
        // A file known by its real name is dated through it.
        const WideString* lineWide = WidePathOf(list.Objects(line));
        uint32_t fileDate = lineWide ? ZipFileDosDateTimeW(ZipLongPathForm(*lineWide)) : ZipFileDosDateTime(path);
        if (path.back() != '\\' && fileDate != 0xFFFFFFFF &&
            fileDate > NormalizeDosDateTime(entry->DosDateTime)) {
          replace = true;
        } else {
          list.Delete(line);
          if (k_.dispose_) disposeList_.push_back(path);
          if (path.back() != '\\') totalBytes_ -= FileSize64(path);
          totalBytes_ += static_cast<int64_t>(entry->GetCompressedSize());
        }
      }
    }
    if (replace) {
      if (k_.OnUpdate) k_.OnUpdate(&k_, uaReplacing, i);
      AnsiString path = list.Get(line);
      const WideString* w = WidePathOf(list.Objects(line));
      const WideString wide = w ? *w : WideString();
      list.Delete(line);
      // A replacement that cannot be read (gone, locked) must not cost the
      // archive the copy it already holds; only a handler's deliberate skip
      // leaves the entry out.
      if (StoreFile(path, entry, nullptr, w ? &wide : nullptr) == stNotStored) CopyEntry(entry);
    } else {
      if (k_.OnUpdate) k_.OnUpdate(&k_, uaKeeping, i);
      CopyEntry(entry);
    }
  }
}

int64_t TZipKit::ReadSourceData(TStream& source, void* buffer, int64_t count) { return source.Read(buffer, count); }

int64_t TZipRun::ReadSource(TStream* in, uint8_t* p, int64_t n) {
  int64_t got = k_.ReadSourceData(*in, p, n);
  if (got < 0) got = 0;
  crc_ = UpdateCrc32(crc_, p, static_cast<size_t>(got));
  return got;
}

void TZipRun::WriteData(uint8_t* p, int64_t n) {
  if (n <= 0) return;
  if (encrypt_) {
    if (k_.OnEncrypt)
      k_.OnEncrypt(&k_, p, static_cast<int>(n), k_.password_);
    else
      cipher_.Encrypt(p, static_cast<size_t>(n));
  }
  TStream* target = multi_ ? static_cast<TStream*>(temp_.stream.get()) : Out();
  if (target->Write(p, n) != n) throw ENotEnoughRoom(LoadZipStr(IDS_NOTENOUGHROOM));
  written_ += n;
  Pump();
}

void TZipRun::StoreData(TStream* in) {
  if (inBuf_.size() < static_cast<size_t>(kStoreBlock)) inBuf_.resize(kStoreBlock);
  uint8_t* buf = inBuf_.data();
  int64_t size = in->Size(), done = 0;
  for (;;) {
    int64_t got = ReadSource(in, buf, kStoreBlock);
    if (got <= 0) break;
    done += got;
    bytesDone_ += got;
    if (k_.OnFilePercentDone || k_.OnTotalPercentDone) Percent(done, size, false);
    WriteData(buf, got);
  }
}

void TZipRun::DeflateData(TStream* in) {
  // The level is the same for every file of a run: one compressor serves
  // them all, reset to a fresh stream per file.
  if (!zReady_) {
    z_ = z_stream{};
    // zlib reads -1 as its default level; for the engine a level outside
    // 0 to 9 is an error, whatever zlib would make of it.
    if (k_.packLevel_ < 0 || k_.packLevel_ > 9) throw EZCompressionError("error");
    if (deflateInit2(&z_, k_.packLevel_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw EZCompressionError("error");
    zReady_ = true;
  } else if (deflateReset(&z_) != Z_OK) {
    throw EZCompressionError("error");
  }
  int64_t size = in->Size(), done = 0;
  // A large file goes in blocks, as the workers pack it (not when it is
  // encrypted: such a file is never packed by the workers).
  if (!encrypt_ && size >= kSplitFrom) {
    DeflateSplit(in, size);
    return;
  }
  z_stream& z = z_;
  z.next_in = nullptr;
  z.avail_in = 0;
  if (inBuf_.size() < static_cast<size_t>(kDeflateBuffer)) inBuf_.resize(kDeflateBuffer);
  if (outBuf_.size() < static_cast<size_t>(kDeflateBuffer)) outBuf_.resize(kDeflateBuffer);
  std::vector<uint8_t>& inBuf = inBuf_;
  std::vector<uint8_t>& outBuf = outBuf_;
  int flush = Z_NO_FLUSH;
  z.next_out = outBuf.data();
  z.avail_out = kDeflateBuffer;
  for (;;) {
    if (z.avail_in == 0 && flush != Z_FINISH) {
      int64_t got = ReadSource(in, inBuf.data(), kDeflateBuffer);
      if (got <= 0) {
        flush = Z_FINISH;
      } else {
        done += got;
        bytesDone_ += got;
        if (k_.OnFilePercentDone || k_.OnTotalPercentDone) Percent(done, size, false);
      }
      z.next_in = inBuf.data();
      z.avail_in = static_cast<uInt>(std::max<int64_t>(got, 0));
    }
    int r = deflate(&z, flush);
    if (r < 0 && r != Z_BUF_ERROR) throw EZCompressionError("error");
    if (z.avail_out == 0 || flush == Z_FINISH) {
      WriteData(outBuf.data(), kDeflateBuffer - z.avail_out);
      z.next_out = outBuf.data();
      z.avail_out = kDeflateBuffer;
    }
    if (r == Z_STREAM_END) break;
  }
}

void TZipRun::DeflateSplit(TStream* in, int64_t size) {
  // The blocks one after another, read in the same sizes as the workers
  // read them, each written out whole.
  std::vector<uint8_t> buf(kSplitDictionary + kSplitBlock);
  std::vector<uint8_t>& out = outBuf_;
  size_t dictLength = 0;
  int64_t done = 0;
  for (;;) {
    uint8_t* data = buf.data() + kSplitDictionary;
    size_t n = 0;
    while (n < kSplitBlock) {
      const int64_t got = ReadSource(in, data + n, static_cast<int64_t>(std::min(kSplitRead, kSplitBlock - n)));
      if (got <= 0) break;
      n += static_cast<size_t>(got);
      done += got;
      bytesDone_ += got;
      if (k_.OnFilePercentDone || k_.OnTotalPercentDone) Percent(done, size, false);
    }
    const bool last = n < kSplitBlock;
    DeflateSplitBlock(z_, data - dictLength, dictLength, data, n, last, out);
    WriteData(out.data(), static_cast<int64_t>(out.size()));
    if (last) break;
    std::copy(data + n - kSplitDictionary, data + n, buf.data());
    dictLength = kSplitDictionary;
  }
}

void TZipRun::CopyTempToDisk(const AnsiString& name) {
  TStream* t = temp_.stream.get();
  int64_t size = t->Size();
  if (k_.OnStartSpanCopy) k_.OnStartSpanCopy(&k_, name, size);
  t->Seek(0, soBeginning);
  if (RoomLeft() <= 0) NextDisk();
  uint8_t* buf = CopyBuffer();
  int64_t left = size;
  while (left > 0) {
    int64_t chunk = std::min(left, RoomLeft());
    while (chunk > 0) {
      int64_t want = std::min<int64_t>(chunk, kCopyBlock);
      if (t->Read(buf, want) != want) throw EFatalUnzipError(LoadZipStr(IDS_PREMATUREEOF));
      if (Out()->Write(buf, want) != want) throw ENotEnoughRoom(LoadZipStr(IDS_NOTENOUGHROOM));
      chunk -= want;
      left -= want;
      bytesDone_ += want;
      if (k_.OnFilePercentDone || k_.OnTotalPercentDone) Percent(size - left, size, true);
      Pump();
    }
    if (left > 0 || RoomLeft() <= 0) NextDisk();
  }
}

void TZipRun::ReplayJob(TZipPackPool::TJob& job) {
  // The steps of the one-thread path's StoreData and DeflateData: each
  // block read moves the progress on, each block of output is written.
  const int64_t size = job.dataSize;
  int64_t done = 0;
  TZipPackPool::TStep step;
  while (pool_->Next(job, step, [this] { Pump(); })) {
    for (const int64_t read : step.reads) {
      done += read;
      bytesDone_ += read;
      if (k_.OnFilePercentDone || k_.OnTotalPercentDone) Percent(done, size, false);
    }
    if (!step.data.empty()) WriteData(step.data.data(), static_cast<int64_t>(step.data.size()));
    pool_->Recycle(step);
  }
  crc_ = job.crc;
}

bool TZipRun::CanPackAhead() const {
  // Packing ahead changes nothing the caller can see, and is only worth it
  // with two files and two processors or more. Spanned and split output,
  // encryption and a level zlib refuses keep the one-thread path.
  return ZipPackThreads() >= 2 && !multi_ && k_.password_.empty() && k_.packLevel_ >= 0 && k_.packLevel_ <= 9;
}

void TZipRun::ListJob(const AnsiString& path, int64_t size) {
  if (!packWhileListing_) return;
  auto job = std::make_unique<TZipPackPool::TJob>();
  job->path = path;
  job->size = size;
  job->store = k_.packLevel_ == 0 || k_.IsNoCompress(path);
  jobs_.push_back(std::move(job));
  // The workers start with the second file.
  if (!pool_ && jobs_.size() >= 2) {
    pool_ = std::make_unique<TZipPackPool>(k_.packLevel_, ZipPackThreads(), 0, SourceReader());
    for (const auto& j : jobs_) pool_->AddJob(j.get());
  } else if (pool_) {
    pool_->AddJob(jobs_.back().get());
  }
}

void TZipRun::EndListJobs() {
  packWhileListing_ = false;
  if (pool_)
    pool_->Close();
  else
    jobs_.clear();
}

void TZipRun::StartPool() {
  if (!CanPackAhead()) return;
  const TStrings& list = *k_.filesList_;
  for (int i = 0; i < list.Count(); ++i) {
    const AnsiString& path = list.Get(i);
    // A file named by its wide path is packed on this thread.
    if (path.empty() || path.back() == '\\' || WidePathOf(list.Objects(i))) continue;
    auto job = std::make_unique<TZipPackPool::TJob>();
    job->path = path;
    job->store = k_.packLevel_ == 0 || k_.IsNoCompress(path);
    jobs_.push_back(std::move(job));
  }
  if (jobs_.size() < 2) {
    jobs_.clear();
    return;
  }
  pool_ = std::make_unique<TZipPackPool>(k_.packLevel_, ZipPackThreads(), totalBytes_, SourceReader());
  for (const auto& j : jobs_) pool_->AddJob(j.get());
  pool_->Close();
}

TZipPackPool::TJob* TZipRun::ClaimJob(const AnsiString& path) {
  if (!pool_ || path.empty() || path.back() == '\\') return nullptr;
  if (nextJob_ < jobs_.size() && jobs_[nextJob_]->path == path) {
    pool_->SetHead(static_cast<int>(nextJob_));
    return jobs_[nextJob_++].get();
  }
  // The list is no longer the one handed out (a handler changed it): the
  // rest of the run packs on this thread.
  pool_.reset();
  jobs_.clear();
  return nullptr;
}

TStoreResult TZipRun::StoreFile(const AnsiString& path, const TZipHeaderInfo* replaced, TZipPackPool::TJob* job,
                                const WideString* wide) {
  // The events name a file outside the code page by its path text, which
  // shows (and names) the real file; its ANSI form shows "?".
  const AnsiString shown = wide ? PathTextOf(*wide) : path;
  bool folder = !path.empty() && path.back() == '\\';
  // A handler may have changed what the packing depends on since the job
  // was handed out; then the file is packed here, as it would have been.
  if (job && (job->store != (k_.packLevel_ == 0 || k_.IsNoCompress(path)) || !k_.password_.empty())) DropJob(job);
  auto h = std::make_unique<TZipHeaderInfo>(k_.oemConvert_);
  if (replaced) h->SetFileComment(replaced->FileComment());
  std::unique_ptr<TLFNFileStream> in;
  int64_t openSize = 0;
  if (folder) {
    AnsiString d = path.substr(0, path.size() - 1);
    TSearchRec rec;
    WIN32_FILE_ATTRIBUTE_DATA wd;
    const auto known = wide ? foldersFound_.end() : foldersFound_.find(path);
    if (wide &&
        GetFileAttributesExW(ZipLongPathForm(wide->substr(0, wide->size() - 1)).c_str(), GetFileExInfoStandard, &wd)) {
      h->DosDateTime = ZipFileDosDateTimeW(ZipLongPathForm(*wide));
      h->ExternalAttributes = wd.dwFileAttributes;
    } else if (known != foldersFound_.end()) {
      h->DosDateTime = NormalizeDosDateTime(static_cast<uint32_t>(known->second.time));
      h->ExternalAttributes = static_cast<uint32_t>(known->second.attr);
    } else if (!wide && FindFirst(d, faAnyFile | faDirectory, rec) == 0) {
      h->DosDateTime = NormalizeDosDateTime(static_cast<uint32_t>(rec.Time));
      h->ExternalAttributes = static_cast<uint32_t>(rec.Attr);
      FindClose(rec);
    } else {
      h->DosDateTime = NowDosDateTime();
    }
    h->CompressionMethod = 0;
    h->Crc32 = 0;
    h->InternalAttributes = 0;
  } else {
    // One question to the file system for both its existence and its
    // attributes.
    const DWORD attr =
        wide ? GetFileAttributesW(ZipLongPathForm(*wide).c_str()) : GetFileAttributesW(WidePathOf(path).c_str());
    if (path.empty() || attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) {
      DropJob(job);
      NoSuchFile(shown);
      return stNotStored;
    }
    h->ExternalAttributes = static_cast<uint32_t>(attr);
    uint32_t dt = 0;
    // A file a worker could not open (or did not get to) is opened here,
    // with the handler's retries.
    if (job && pool_->WaitOpen(*job, [this] { Pump(); }) != TZipPackPool::opOpened) DropJob(job);
    if (job) {
      dt = job->dosDateTime;
      openSize = job->openSize;
    } else {
      for (;;) {
        try {
          if (wide)
            in = std::make_unique<TLFNFileStream>(ZipLongPathForm(*wide), fmOpenRead | fmShareDenyNone);
          else
            in = std::make_unique<TLFNFileStream>(path, fmOpenRead | fmShareDenyNone);
          break;
        } catch (Exception&) {
          if (!SkipFile(srFileOpenError, shown)) {
            totalBytes_ -= wide ? 0 : FileSize64(path);
            return stNotStored;
          }
        }
      }
      dt = static_cast<uint32_t>(FileGetDate(in->FileStream()->Handle()));
      openSize = in->Size();
    }
    h->DosDateTime = NormalizeDosDateTime(dt);
    // Packed, such a file may pass 4 GiB (incompressible data grow a
    // little, a file may grow while it is read): its sizes go into the
    // Zip64 field from the first header on.
    if (openSize >= kZip64SizesFrom) h->Zip64Sizes = true;
    h->SetUncompressedSize64(static_cast<uint64_t>(openSize));
  }
  h->SetLocalHeaderOffset64(static_cast<uint64_t>(Out()->Position()));
  h->InternalAttributes = 0;
  h->SetDiskNumberStart32(static_cast<uint32_t>(disk_));
  if (wide) {
    // The real name, in UTF-8 where the code page cannot hold it.
    size_t bs = wide->rfind(L'\\');
    h->SetWideName(k_.StoredFolderWide(*wide), folder || bs == WideString::npos ? WideString() : wide->substr(bs + 1));
  } else {
    AnsiString name = path;
    if (k_.store83Names_) name = ZipShortOrLongPath(name, false);
    if (k_.oemConvert_ == oemAlways) name = OemRoundTrip(name);
    h->SetFileName(folder ? AnsiString() : ExtractFileName(name));
    h->SetDirectory(k_.StoredFolder(name));
  }

  int at;
  if (byName_->Find(h.get(), at)) {
    DropJob(job);
    SkipFile(srNoOverwrite, shown);
    totalBytes_ -= openSize;
    return stNotStored;
  }
  bool skip = false;
  if (k_.OnStartZip) k_.OnStartZip(&k_, path, *h, skip);
  if (skip) {
    totalBytes_ -= openSize;
    in.reset();
    DropJob(job);
    SkipFile(srSkippedInStartZip, shown);
    return stSkippedByHandler;
  }
  // The code page of the name is settled before the first header goes out,
  // so that local and central names agree.
  if (h->NameCodeMode == oemFlexible) {
    AnsiString full = h->Directory() + h->FileName();
    bool same = h->NameIsAnsi() && lstrcmpiA(OemRoundTrip(full).c_str(), full.c_str()) == 0;
    h->VersionMadeBy = static_cast<uint16_t>((h->VersionMadeBy & 0xFF) | (same ? 0 : 0x0B00));
  }
  if (multi_ && RoomLeft() <= h->LocalHeaderSize() + h->Zip64FieldSize(true) + (h->Zip64FieldSize(true) ? 4 : 0)) {
    NextDisk();
    h->SetDiskNumberStart32(static_cast<uint32_t>(disk_));
  }
  if (!multi_ || folder) {
    h->SetCompressedSize64(0);
    h->WriteLocalHeader(Out());
  }
  if (folder) {
    h->SetUncompressedSize64(0);
    h->SetCompressedSize64(0);
    if (k_.OnEndZip) k_.OnEndZip(&k_, shown, 0, 0, 0);
    ++entriesThisDisk_;
    AddEntry(std::move(h));
    ++stored_;
    if (k_.dispose_) disposeList_.push_back(path);
    return stStored;
  }
  int64_t headerSize = Out()->Position() - static_cast<int64_t>(h->GetLocalHeaderOffset());
  if (multi_) {
    temp_.Drop();
    AnsiString tdir = ZipDirExists(k_.tempPath_) ? k_.tempPath_ : GetTempDir();
    temp_.name = ZipTempFileName(tdir);
    if (temp_.name.empty()) throw EFCreateError("Cannot create a temporary file in " + tdir);
    temp_.stream = std::make_unique<TLFNFileStream>(temp_.name, fmCreate);
  }
  written_ = 0;
  encrypt_ = !k_.password_.empty();
  if (encrypt_) {
    crc_ = 0xFFFFFFFF;
    std::vector<uint8_t> buf(8192);
    while (ReadSource(in.get(), buf.data(), 8192) > 0) {
    }
    in->Seek(0, soBeginning);
    uint32_t crc = ~crc_;
    static std::minstd_rand rng(GetTickCount());
    uint8_t head[12];
    for (int i = 0; i < 10; ++i) head[i] = static_cast<uint8_t>((rng() % 32767) >> 7);
    head[10] = static_cast<uint8_t>(crc >> 16);
    head[11] = static_cast<uint8_t>(crc >> 24);
    cipher_.Init(k_.password_);
    WriteData(head, 12);
  }
  crc_ = 0xFFFFFFFF;
  bool store = k_.packLevel_ == 0 || k_.IsNoCompress(path);
  if (job)
    ReplayJob(*job);
  else if (store)
    StoreData(in.get());
  else
    DeflateData(in.get());
  h->CompressionMethod = store ? 0 : 8;
  int64_t readBytes = job ? job->readBytes : static_cast<int64_t>(in->Position());
  in.reset();
  DropJob(job);
  if (readBytes != openSize)
    k_.DoHandleMessage(IDS_SHORTREAD, "The file changed size while it was being stored.", 0, path);
  h->SetUncompressedSize64(static_cast<uint64_t>(readBytes));
  h->Crc32 = ~crc_;
  uint16_t flags = 0;
  if (k_.packLevel_ == 8 || k_.packLevel_ == 9) flags |= 2;
  if (k_.packLevel_ >= 0 && k_.packLevel_ <= 2) flags |= 4;
  if (encrypt_) flags |= 1;
  if (h->UsesUtf8Name()) flags |= 0x800;
  h->GeneralFlags = flags;
  // written_ counts the encryption header already.
  h->SetCompressedSize64(static_cast<uint64_t>(written_));
  if (multi_) {
    temp_.stream->Flush();
    h->WriteLocalHeader(Out());
    CopyTempToDisk(h->FileName());
    temp_.Drop();
  } else {
    int64_t end = Out()->Position();
    Out()->Seek(static_cast<int64_t>(h->GetLocalHeaderOffset()), soBeginning);
    h->WriteLocalHeader(Out());
    if (Out()->Position() - static_cast<int64_t>(h->GetLocalHeaderOffset()) != headerSize)
      throw EZipKitException("The local header of " + path + " changed size");
    Out()->Seek(end, soBeginning);
  }
  if (k_.resetArchiveBitOnZip_) {
    if (wide) {
      const WideString sys = ZipLongPathForm(*wide);
      const DWORD a = GetFileAttributesW(sys.c_str());
      if (a != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(sys.c_str(), a & ~static_cast<DWORD>(faArchive));
    } else {
      int a = FileGetAttr(path);
      if (a != -1) FileSetAttr(path, a & ~faArchive);
    }
  }
  if (k_.OnEndZip)
    k_.OnEndZip(&k_, shown, readBytes, static_cast<int64_t>(h->GetCompressedSize()), Out()->Position());
  ++entriesThisDisk_;
  AddEntry(std::move(h));
  ++stored_;
  if (k_.dispose_) disposeList_.push_back(path);
  return stStored;
}

void TZipRun::WriteCentral() {
  TStream* source = updating_ ? static_cast<TStream*>(k_.zipStream_.get()) : nullptr;
  bool keepCopy = multi_ && k_.multiZipInfo_->SaveZipInfoOnFirstDisk();
  if (keepCopy) centralCopy_ = std::make_unique<TMemoryStream>();
  newEnd_->SetCentralOffset(static_cast<uint64_t>(Out()->Position()));
  newEnd_->SetCentralStartDisk(static_cast<uint32_t>(disk_));
  entriesThisDisk_ = 0;
  uint64_t centralSize = 0;
  TMemoryStream one;
  for (int i = 0; i < newEntries_->Count(); ++i) {
    TZipHeaderInfo* h = newEntries_->Header(i);
    one.Clear();
    h->WriteCentralHeader(&one, source);
    if (multi_ && RoomLeft() < one.Size()) {
      NextDisk();
      if (i == 0) {
        newEnd_->SetCentralOffset(0);
        newEnd_->SetCentralStartDisk(static_cast<uint32_t>(disk_));
      }
    }
    Out()->WriteBuffer(one.Memory(), one.Size());
    if (keepCopy) centralCopy_->WriteBuffer(one.Memory(), one.Size());
    centralSize += static_cast<uint64_t>(one.Size());
    ++entriesThisDisk_;
  }
  newEnd_->SetCentralSize(centralSize);
  newEnd_->SetTotalEntries(static_cast<uint64_t>(newEntries_->Count()));
  if (multi_ && RoomLeft() < 22 + static_cast<int64_t>(newEnd_->Record.CommentLength)) NextDisk();
  newEnd_->SetEntriesThisDisk(entriesThisDisk_);
  newEnd_->SetThisDisk(static_cast<uint32_t>(disk_));
  newEnd_->Write(Out());
  if (keepCopy) newEnd_->Write(centralCopy_.get());
}

void TZipRun::WriteConfigFile() {
  // The copy lies beside the first piece, under the name a reader holding
  // that piece looks for: the piece's name with the extension ".zfc".
  AnsiString first;
  if (k_.GetMultiMode() == mmSpan) {
    first = k_.AskForDisk(1, k_.zipName_);
    if (first.empty()) throw EUserCanceled(LoadZipStr(IDS_CANCELZIPOPERATION));
  } else {
    first = k_.SplitPartName(1, skFirst);
  }
  AnsiString name = ChangeFileExt(first, ".zfc");
  try {
    TLFNFileStream f(name, fmCreate);
    f.WriteBuffer(centralCopy_->Memory(), centralCopy_->Size());
    if (!f.Flush()) throw EConfigFileSaveError("Unable to save Zip Configuration File to disk");
  } catch (EConfigFileSaveError&) {
    throw;
  } catch (Exception&) {
    throw EConfigFileSaveError("Unable to save Zip Configuration File to disk");
  }
}

int TZipRun::Run() {
  TZipKit& k = k_;
  if (Trim(k.zipName_).empty()) return 0;
  TZipSortMode savedSort = k.sortMode_;
  bool savedKeep = k.keepZipOpen_;
  k.keepZipOpen_ = true;
  if (k.entries_) {
    k.sortedView_.reset();
    k.view_ = k.entries_.get();
  }
  multi_ = k.GetMultiMode() != mmNone;
  bool exists = FileExists(k.zipName_);
  updating_ = exists && !multi_;
  AnsiString tempName;
  auto cleanup = [&]() {
    k.sortMode_ = savedSort;
    k.keepZipOpen_ = savedKeep;
    k.Close();
    k.filesList_->Clear();
  };
  try {
    if (updating_ || (exists && k.zipAction_ == zaFreshen && !multi_)) {
      k.OpenArchive();
      if (k.zipAction_ == zaFreshen)
        for (int i = 0; i < k.entries_->Count(); ++i) {
          const TZipHeaderInfo* h = k.entries_->Header(i);
          oldNames_.insert(LowerCase(h->Directory() + h->FileName()));
          oldWideNames_.insert(ZipWideLower(h->WideDirectory() + h->WideFileName()));
        }
      k.sortedView_.reset();
      k.view_ = k.entries_.get();
    }
    // A new archive's files are packed ahead from the moment they are
    // found; an update's list changes before its files are stored.
    packWhileListing_ = !updating_ && CanPackAhead();
    if (k.filesList_->Count() > 0) BuildFileList();
    if (packWhileListing_) EndListJobs();
    if (k.filesList_->Count() > 0) {
      TEndCentral handed;
      bool stop = false;
      if (k.OnStartZipInfo) k.OnStartZipInfo(&k, k.filesList_->Count(), totalBytes_, handed, stop);
      if (stop) throw EUserCanceled(LoadZipStr(IDS_CANCELZIPOPERATION));
    }
    int capacity = (updating_ ? k.entries_->Count() : 0) + k.filesList_->Count();
    newEntries_ = std::make_unique<TSortedZip>(ByNone, true);
    newEntries_->SetCapacity(std::max(capacity, 0));
    byName_ = std::make_unique<TSortedZip>(ByName, false);
    newEnd_ = std::make_unique<TEndCentral>();
    if (updating_ || k.endCentral_->Modified) {
      AnsiString comment = updating_ ? k.ZipComment() : k.endCentral_->Comment();
      if (k.endCentral_->Modified) comment = k.endCentral_->Comment();
      newEnd_->SetComment(comment);
    }
    if (updating_) {
      AnsiString tdir = ZipDirExists(k.tempPath_) ? k.tempPath_ : GetTempDir();
      tempName = ZipTempFileName(tdir);
      if (tempName.empty()) throw EFCreateError("Cannot create a temporary file in " + tdir);
      k.keepZipOpen_ = true;
      k.OpenArchive();
      CreateOutput(tempName);
      UpdateOldEntries();
    } else if (multi_) {
      k.writing_ = true;
      PrepareMulti();
    } else {
      CreateOutput(k.zipName_);
    }
    if (updating_) StartPool();
    while (k.filesList_->Count() > 0) {
      AnsiString path = k.filesList_->Get(0);
      const WideString* widePath = WidePathOf(k.filesList_->Objects(0));
      WideString wide = widePath ? *widePath : WideString();
      k.filesList_->Delete(0);
      if (widePath)
        StoreFile(path, nullptr, nullptr, &wide);
      else
        StoreFile(path, nullptr, ClaimJob(path));
    }
    pool_.reset();
    WriteCentral();
    if (multi_ && k.GetMultiMode() == mmSpan && k.multiZipInfo_->WriteDiskLabels() && k.DriveIsRemovable())
      k.SetDriveVolumeLabel("PKBACK# " + Digits(disk_ + 1, 3));
    CloseOutput();
    if (multi_ && disk_ == 0) {
      // A set that ended on its first piece is an ordinary archive: the
      // leading marker says so instead of announcing more pieces.
      TLFNFileStream f(outName_, fmOpenReadWrite);
      uint32_t sig = SingleSegmentSignature;
      f.WriteBuffer(&sig, 4);
    }
    if (multi_ && k.GetMultiMode() == mmBlocks) {
      AnsiString last = k.SplitPartName(disk_ + 1, skLast);
      if (!SameText(last, outName_)) {
        SetFileAttributesW(WidePathOf(last).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFile(last);
        if (!MoveFileW(WidePathOf(outName_).c_str(), WidePathOf(last).c_str()))
          throw EZipKitException(LoadZipStr(IDS_ERROR) + ": " + LoadZipStr(IDS_COPYFAILED) + outName_ + " -> " + last);
        parts_.back() = last;
      }
      k.zipName_ = last;
    }
    if (updating_) {
      k.zipStream_.reset();
      k.InstallNewArchive(tempName);
      tempName.clear();
    }
  } catch (...) {
    pool_.reset();
    out_.reset();
    temp_.Drop();
    if (updating_) {
      if (!tempName.empty()) DeleteFile(tempName);
    } else {
      for (const AnsiString& p : parts_) DeleteFile(p);
    }
    k.writing_ = false;
    if (updating_) {
      // The old archive is untouched; its directory is still the one loaded.
    } else {
      k.entries_.reset();
      k.sortedView_.reset();
      k.view_ = nullptr;
    }
    cleanup();
    throw;
  }
  k.writing_ = false;
  for (const AnsiString& f : disposeList_) {
    bool skip = false;
    if (k.OnDisposeFile) k.OnDisposeFile(&k, f, skip);
    if (!skip) {
      if (!f.empty() && f.back() == '\\')
        RemoveDirectoryW(WidePathOf(f.substr(0, f.size() - 1)).c_str());
      else
        DeleteFile(f);
    }
  }
  k.zipStream_.reset();
  k.sortedView_.reset();
  k.view_ = nullptr;
  k.entries_ = std::move(newEntries_);
  byName_.reset();
  k.endCentral_ = std::move(newEnd_);
  k.sortMode_ = savedSort;
  k.BuildSortedView();
  k.zipTimeStamp_ = k.FileTimeStamp();
  k.numberOfDisks_ = disk_ + 1;
  k.currentDisk_ = disk_;
  if (k.OnTotalPercentDone) k.OnTotalPercentDone(&k, 100);
  if (multi_ && k.multiZipInfo_->SaveZipInfoOnFirstDisk() && disk_ > 0) WriteConfigFile();
  cleanup();
  return stored_;
}

int TZipKit::ZipFiles() {
  SetBusy(true);
  auto idle = ScopeExit([this] { SetBusy(false); });
  TZipRun run(*this);
  const int count = run.Run();
  if (OnZipComplete) OnZipComplete(this, count);
  return count;
}

}  // namespace kelnor
