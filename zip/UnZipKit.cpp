#include "zip/UnZipKit.h"

#include <cmath>
#include <unordered_set>
#include <vector>

#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"

namespace kelnor {

// ---- TSortedZip -----------------------------------------------------------------

KELNOR_IMPLEMENT(TSortedZip, zipkit::TSortedObjectList)

TSortedZip::TSortedZip(TZipSortMode mode, bool ownsObjects)
    : zipkit::TSortedObjectList(mode == ByNone ? zipkit::dupModeError : zipkit::dupModeAccept, ownsObjects),
      sortMode_(mode) {}

namespace {
int Sign64(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

double CalendarValue(uint32_t dt) {
  TDateTime d;
  return DosDateTimeToDateTime(dt, d) ? d : 0.0;
}

int RatePercent(const TZipHeaderInfo* h) {
  uint64_t u = h->GetUncompressedSize();
  if (u == 0) return 0;
  return ZipPercentage(static_cast<int64_t>(h->GetCompressedSize()), static_cast<int64_t>(u));
}
}  // namespace

int TSortedZip::Compare(TObject* listed, const void* key) const {
  auto* a = static_cast<TZipHeaderInfo*>(listed);
  auto* b = static_cast<const TZipHeaderInfo*>(key);
  // Orders where equal keys keep their insertion order: an equal listed
  // entry counts as sorting before the new one.
  auto stable = [](int c) { return c == 0 ? -1 : c; };
  switch (sortMode_) {
    case ByName: {
      int c = CompareText(a->Directory() + a->FileName(), b->Directory() + b->FileName());
      // Names outside the code page show "?" in their ANSI form: two such
      // names that look alike there are told apart by their real names.
      if (c == 0 && (!a->NameIsAnsi() || !b->NameIsAnsi()))
        c = ZipWideLower(a->WideDirectory() + a->WideFileName()).compare(ZipWideLower(b->WideDirectory() + b->WideFileName()));
      return c;
    }
    case ByFileName:
      return CompareText(a->FileName(), b->FileName());
    case ByDirectoryName:
      return CompareText(a->Directory(), b->Directory());
    case ByDate: {
      double x = CalendarValue(a->DosDateTime), y = CalendarValue(b->DosDateTime);
      return stable(x > y ? -1 : (x < y ? 1 : 0));
    }
    case ByCompressedSize:
      return stable(Sign64(static_cast<int64_t>(b->CompressedSize) - static_cast<int64_t>(a->CompressedSize)));
    case ByUnCompressedSize:
      return stable(
          Sign64(static_cast<int64_t>(b->UncompressedSize) - static_cast<int64_t>(a->UncompressedSize)));
    case ByRate:
      return stable(RatePercent(b) - RatePercent(a));
    case ByNone:
    default: {
      int c = Sign64(static_cast<int64_t>(a->GetDiskNumberStart()) - static_cast<int64_t>(b->GetDiskNumberStart()));
      if (c) return c;
      uint64_t x = a->GetLocalHeaderOffset(), y = b->GetLocalHeaderOffset();
      if (x != y) return x < y ? -1 : 1;
      // Records of a damaged directory that point at one local header stay
      // apart, in the order they were read.
      return a->SameOffsetOrdinal < b->SameOffsetOrdinal ? -1 : (a->SameOffsetOrdinal > b->SameOffsetOrdinal ? 1 : 0);
    }
  }
}

// ---- TUnZipKit ------------------------------------------------------------------

KELNOR_IMPLEMENT(TUnZipKit, TComponent)

TUnZipKit::TUnZipKit(TComponent* owner)
    : TComponent(owner),
      relativePathList_(std::make_unique<TStringList>()),
      filesList_(std::make_unique<TStringList>()),
      workHeader_(std::make_unique<TZipHeaderInfo>(oemAlways)),
      endCentral_(std::make_unique<TEndCentral>()) {}

TUnZipKit::~TUnZipKit() {
  zipStream_.reset();
  sortedView_.reset();
  view_ = nullptr;
  entries_.reset();
}

void TUnZipKit::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TUnZipKit*>(source);
  if (!src) {
    TComponent::Assign(source);
    return;
  }
  SetZipName(src->zipName_);
  destDir_ = src->destDir_;
  rootDir_ = src->rootDir_;
  sortMode_ = src->sortMode_;
  recreateDirs_ = src->recreateDirs_;
  overwriteMode_ = src->overwriteMode_;
  filesList_->Assign(src->filesList_.get());
  relativePathList_->Assign(src->relativePathList_.get());
  doAll_ = src->doAll_;
  incompleteZipMode_ = src->incompleteZipMode_;
  keepZipOpen_ = src->keepZipOpen_;
  doProcessMessages_ = src->doProcessMessages_;
  retainAttributes_ = src->retainAttributes_;
  replaceReadOnly_ = src->replaceReadOnly_;
  OnStartUnZipInfo = src->OnStartUnZipInfo;
  OnFilePercentDone = src->OnFilePercentDone;
  OnTotalPercentDone = src->OnTotalPercentDone;
  OnStartUnZip = src->OnStartUnZip;
  OnEndUnZip = src->OnEndUnZip;
  OnPromptForOverwrite = src->OnPromptForOverwrite;
  OnSkippingFile = src->OnSkippingFile;
  OnBadPassword = src->OnBadPassword;
  OnBadCRC = src->OnBadCRC;
  OnInCompleteZip = src->OnInCompleteZip;
  OnGetNextDisk = src->OnGetNextDisk;
  OnUnZipComplete = src->OnUnZipComplete;
  OnGetNextBuffer = src->OnGetNextBuffer;
  OnFileNameForSplitPart = src->OnFileNameForSplitPart;
}

void TUnZipKit::Loaded() {
  TComponent::Loaded();
  workHeader_->NameCodeMode = oemConvert_;
}

void TUnZipKit::SetOEMConvert(TOEMConvert m) {
  oemConvert_ = m;
  workHeader_->NameCodeMode = m;
}

void TUnZipKit::SetZipName(const AnsiString& name) {
  if (ComponentState() & csDesigning) {
    zipName_ = name;
    return;
  }
  if (SameText(name, zipName_)) return;
  AnsiString chosen = name;
  if (!chosen.empty() && chosen.back() == '?') {
    TDialogRequest req;
    req.Kind = TDialogRequest::dkOpen;
    req.Title = LoadZipStr(IDS_OPENZIPFILE);
    req.Filter = LoadZipStr(IDS_ZIPFILESFILTER);
    AnsiString dir = ExtractFilePath(chosen);
    req.InitialDir = (!dir.empty() && ZipDirExists(dir)) ? dir : AnsiString("C:\\");
    if (!Seams().FileDialog || !Seams().FileDialog(req)) throw EUserCanceled(LoadZipStr(IDS_CANCELZIPNAME));
    chosen = req.FileName;
  }
  AnsiString file = ExtractFileName(chosen);
  size_t dot = file.find('.');
  splitBase_ = ExtractFilePath(chosen) + (dot == AnsiString::npos ? file : file.substr(0, dot));
  zipStream_.reset();
  sortedView_.reset();
  view_ = nullptr;
  entries_.reset();
  endCentral_->Reset();
  zipTimeStamp_ = 0;
  zipName_ = chosen;
}

void TUnZipKit::SetDestDir(const AnsiString& dir) {
  AnsiString d = dir;
  if (d == "?") {
    TDialogRequest req;
    req.Kind = TDialogRequest::dkFolder;
    req.InitialDir = ZipDirExists(destDir_) ? destDir_ : GetCurrentDir();
    req.FileName = req.InitialDir;
    if (!Seams().FileDialog || !Seams().FileDialog(req)) throw EUserCanceled(LoadZipStr(IDS_CANCELDEST));
    d = req.FileName;
  }
  if (!d.empty() && d.back() == '\\') d.pop_back();
  destDir_ = d;
}

void TUnZipKit::SetRootDir(const AnsiString& dir) {
  rootDir_ = dir;
  if (!rootDir_.empty() && rootDir_.back() != '\\') rootDir_ += '\\';
  relativePathList_->Clear();
  relativePathList_->Add(rootDir_);
}

int TUnZipKit::DoHandleMessage(int messageId, const AnsiString& text, uint32_t flags, const AnsiString& caption) {
  if (OnHandleMessage) {
    int ret = 0;
    OnHandleMessage(this, messageId, text, caption, flags, ret);
    return ret;
  }
  // A text naming a file whose letters the code page lacks is shown as it
  // is, through the wide box.
  if (HoldsWideName(text) && Seams().MessageBoxW)
    return Seams().MessageBoxW(nullptr, WidePathOf(text), AnsiToWide(caption), flags);
  if (Seams().MessageBox) return Seams().MessageBox(nullptr, text, caption, flags);
  return 0;
}

uint64_t TUnZipKit::FileTimeStamp() const {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(zipName_.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime) ^
         (static_cast<uint64_t>(data.nFileSizeLow) * 0x9E3779B97F4A7C15ull);
}

void TUnZipKit::Close() {
  if (!keepZipOpen_) zipStream_.reset();
}

void TUnZipKit::Clear() {
  zipStream_.reset();
  sortedView_.reset();
  view_ = nullptr;
  entries_.reset();
  endCentral_->Reset();
  zipTimeStamp_ = 0;
  numberOfDisks_ = 1;
  SetMultiMode(mmNone);
  zipName_.clear();
}

void TUnZipKit::OpenDisk(int /*n*/) {
  // A single-file archive has no further piece.
  throw EFatalUnzipError(LoadZipStr(IDS_PREMATUREEOF));
}

TStream* TUnZipKit::NextDiskStream() {
  OpenDisk(currentDisk_ + 2);
  return zipStream_.get();
}

void TUnZipKit::OpenArchive() {
  if (!zipStream_) zipStream_ = std::make_unique<TLFNFileStream>(zipName_, fmOpenRead | fmShareDenyWrite);
  if (entries_ && FileTimeStamp() == zipTimeStamp_) return;
  ReadTheDirectory();
}

namespace {
uint32_t Get32Le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// True when the file starts like a zip archive or a piece of one.
bool StartsLikeZip(const AnsiString& name) {
  uint32_t sig = 0;
  if (!ReadFileSignature(name, sig)) return false;
  return sig == LocalSignature || sig == SpanSignature || sig == SingleSegmentSignature || sig == CentralSignature;
}
}  // namespace

void TUnZipKit::ReadDirectory() {
  SetBusy(true);
  auto cleanup = ScopeExit([&] { SetBusy(false); });
  for (;;) {
    try {
      OpenArchive();
      break;
    } catch (EIncompleteZip&) {
      zipStream_.reset();
      if (OnInCompleteZip) continue;
      // Without a handler the caller gets an error it can show, never an
      // archive that merely looks empty.
      bool looksLikeZip = StartsLikeZip(zipName_);
      AnsiString name = zipName_;
      Clear();
      zipName_ = name;
      if (!looksLikeZip) throw ENotAZipFile(LoadZipStr(IDS_INVALIDZIP));
      throw;
    } catch (...) {
      Clear();
      throw;
    }
  }
  Close();
}

int64_t TUnZipKit::FindLocalHeader(TStream* s, int64_t from, bool stopAtDirectory) {
  // Read in blocks; a block overlaps the next by the bytes a signature and
  // its version field take, so none is missed at a block's edge.
  constexpr int64_t kBlock = 65536, kTail = 6;
  std::vector<uint8_t> buf(static_cast<size_t>(kBlock + kTail));
  for (int64_t base = from;; base += kBlock) {
    if (doProcessMessages_) ZipProcessMessages();
    s->Seek(base, soBeginning);
    const int64_t got = s->Read(buf.data(), kBlock + kTail);
    if (got < 4) return -1;
    const int64_t last = got == kBlock + kTail ? kBlock : got - 3;
    for (int64_t i = 0; i < last; ++i) {
      const uint32_t sig = Get32Le(buf.data() + i);
      if (sig == LocalSignature) {
        // The version needed has a high byte below 10 in every real header.
        if (i + 6 > got) return -1;
        if (buf[static_cast<size_t>(i + 5)] < 10) return base + i;
      } else if (stopAtDirectory && (sig == CentralSignature || sig == EndSignature || sig == Zip64EndSignature)) {
        return -1;
      }
    }
    if (got < kBlock + kTail) return -1;
  }
}

bool TUnZipKit::LocalHeaderScan(TStream* s) {
  int64_t start = SameText(ExtractFileExt(zipName_), ".EXE") ? 14000 : 0;
  const int64_t found = FindLocalHeader(s, start, false);
  if (found < 0) return false;
  s->Seek(found, soBeginning);
  sortedView_.reset();
  view_ = nullptr;
  entries_ = std::make_unique<TSortedZip>(ByNone, true);
  for (;;) {
    auto h = std::make_unique<TZipHeaderInfo>(oemConvert_);
    const int64_t at = s->Position();
    if (!h->ReadLocalHeader(s)) {
      // Bytes that are no local header (a damaged header, or data behind an
      // entry whose sizes its header does not give) need not be the end:
      // the entries behind them are looked for up to the directory.
      const int64_t next = FindLocalHeader(s, at + 1, true);
      if (next < 0) {
        s->Seek(at, soBeginning);
        break;
      }
      s->Seek(next, soBeginning);
      continue;
    }
    int64_t skip = h->LocalExtraLength +
                   static_cast<int64_t>(h->GetCompressedSize()) + (h->HasDataDescriptor() ? 16 : 0);
    try {
      entries_->Add(h.get());
    } catch (EListError&) {
      break;
    }
    h.release();
    s->Seek(skip, soCurrent);
  }
  endCentral_->Reset();
  endCentral_->SetThisDisk(0);
  currentDisk_ = 0;
  endCentral_->SetCentralOffset(static_cast<uint64_t>(s->Position()));
  endCentral_->SetTotalEntries(static_cast<uint64_t>(entries_->Count()));
  numberOfDisks_ = 1;
  return true;
}

TZipHeaderInfo* TUnZipKit::AddSharingRecord(std::unique_ptr<TZipHeaderInfo> h, TStream* s) {
  // The records listed at this local header so far.
  std::vector<TZipHeaderInfo*> same;
  h->SameOffsetOrdinal = 0;
  int idx = 0;
  entries_->Find(h.get(), idx);
  for (int j = idx; j < entries_->Count(); ++j) {
    TZipHeaderInfo* o = entries_->Header(j);
    if (o->GetDiskNumberStart() != h->GetDiskNumberStart() || o->GetLocalHeaderOffset() != h->GetLocalHeaderOffset())
      break;
    same.push_back(o);
  }
  h->SameOffsetOrdinal = static_cast<uint16_t>(same.size());
  same.push_back(h.get());
  // The local header is the record's that carries its name; the others
  // point at data that are not theirs. Where the name cannot be read (a
  // piece of a multi-disk set, a damaged header) or fits none or several,
  // the first record keeps it.
  AnsiString localName;
  bool readable = false;
  if (!IsMultiDisk()) {
    const int64_t back = s->Position();
    uint8_t local[30];
    s->Seek(static_cast<int64_t>(h->GetLocalHeaderOffset()), soBeginning);
    if (s->Read(local, 30) == 30 && Get32Le(local) == LocalSignature) {
      localName.resize(static_cast<size_t>(local[26] | local[27] << 8));
      readable =
          s->Read(localName.data(), static_cast<int64_t>(localName.size())) == static_cast<int64_t>(localName.size());
    }
    s->Seek(back, soBeginning);
  }
  size_t owner = 0;
  if (readable) {
    int matches = 0;
    for (size_t k = 0; k < same.size(); ++k)
      if (same[k]->StoredNameBytes() == localName && matches++ == 0) owner = k;
    if (matches != 1) owner = 0;
  }
  for (size_t k = 0; k < same.size(); ++k) same[k]->LocalHeaderOfOther = k != owner;
  entries_->Add(h.get());
  return h.release();
}

void TUnZipKit::ReadTheDirectory() {
  zipTimeStamp_ = FileTimeStamp();
  sortedView_.reset();
  view_ = nullptr;
  entries_.reset();
  configMode_ = false;
  directoryDamaged_ = false;
  std::unique_ptr<TLFNFileStream> config;
  TStream* s = zipStream_.get();

  endCentral_->Reset();
  bool found = endCentral_->Locate(s);
  if (found && endCentral_->ThisDisk() < endCentral_->CentralStartDisk()) found = false;
  if (!found) {
    AnsiString cfg = ChangeFileExt(zipName_, ".zfc");
    if (GetFileAttributesA(cfg.c_str()) != INVALID_FILE_ATTRIBUTES) {
      config = std::make_unique<TLFNFileStream>(cfg, fmOpenRead | fmShareDenyWrite);
      endCentral_->Reset();
      if (endCentral_->Locate(config.get())) {
        found = true;
        configMode_ = true;
        s = config.get();
      } else {
        config.reset();
      }
    }
  }
  bool merge = false;
  if (!found) {
    TIncompleteZipMode mode = incompleteZipMode_;
    if (OnInCompleteZip) OnInCompleteZip(this, mode);
    incompleteZipMode_ = mode;
    if (mode == izAssumeNotAZip) throw ENotAZipFile(LoadZipStr(IDS_INVALIDZIP));
    if (mode == izAssumeMulti) throw EIncompleteZip(LoadZipStr(IDS_INCOMPLETEZIP));
    if (!LocalHeaderScan(s)) {
      Clear();
      throw EBadZipFile(LoadZipStr(IDS_INVALIDZIP));
    }
    merge = true;
  }

  uint32_t thisDisk = endCentral_->ThisDisk();
  currentDisk_ = configMode_ ? 0 : static_cast<int>(thisDisk);
  if (!merge) {
    if (thisDisk != 0 && GetMultiMode() == mmNone) {
      bool removable = false;
      if (zipName_.size() > 2 && zipName_[1] == ':') {
        UINT t = GetDriveTypeA(UpperCase(zipName_.substr(0, 3)).c_str());
        removable = t == DRIVE_REMOVABLE || t == DRIVE_CDROM;
      }
      SetMultiMode(removable ? mmSpan : mmBlocks);
    }
    if (thisDisk == 0) SetMultiMode(mmNone);
  }
  uint64_t total = endCentral_->TotalEntries();
  // The stream being read is asked for afresh after every step that may
  // open another disk: opening one frees the stream of the disk before,
  // and a pointer kept across that would point at freed memory.
  auto stream = [&]() -> TStream* {
    if (configMode_) return config.get();
    if (!zipStream_) throw EBadZipFile(LoadZipStr(IDS_INVALIDZIP));
    return zipStream_.get();
  };
  // Where the directory was found when the end record gives its offset
  // wrong; -1 otherwise.
  int64_t directoryFound = -1;
  auto seekCentral = [&]() {
    if (!configMode_ && IsMultiDisk() && static_cast<int>(endCentral_->CentralStartDisk()) != currentDisk_)
      OpenDisk(static_cast<int>(endCentral_->CentralStartDisk()) + 1);
    int64_t at = configMode_ ? 0 : static_cast<int64_t>(endCentral_->CentralOffset()) + archiveShift_;
    // Entries found by their local headers take their records from the
    // directory where it really stands.
    if (merge && directoryFound >= 0) at = directoryFound;
    stream()->Seek(at, soBeginning);
  };
  // An archive behind other bytes (a self-extractor whose offsets were not
  // adjusted) has no central header where the end record says, but one
  // where the directory must start to end at the end record: the
  // difference is the length of what stands in front, and every offset
  // of the archive is off by it.
  // The difference is taken only when the first entry's local header
  // stands where the shifted offset points and not where its own does: a
  // directory offset that is merely wrong (0, or a few bytes short) moves
  // the directory but not the entries, and is recovered from the local
  // headers instead, with the directory read where it stands.
  archiveShift_ = 0;
  if (!merge && !configMode_ && thisDisk == 0 && total > 0) {
    auto signatureAt = [&](int64_t at, uint32_t sig) {
      uint8_t b[4];
      if (at < 0) return false;
      s->Seek(at, soBeginning);
      return s->Read(b, 4) == 4 && Get32Le(b) == sig;
    };
    const int64_t offset = static_cast<int64_t>(endCentral_->CentralOffset());
    const int64_t expected = endCentral_->DirectoryEnd - static_cast<int64_t>(endCentral_->CentralSize());
    if (offset >= 0 && expected != offset && !signatureAt(offset, CentralSignature) &&
        signatureAt(expected, CentralSignature)) {
      directoryFound = expected;
      TZipHeaderInfo first(oemConvert_);
      s->Seek(expected, soBeginning);
      if (expected > offset && first.ReadCentralHeader(s)) {
        const int64_t local = static_cast<int64_t>(first.GetLocalHeaderOffset());
        if (signatureAt(local + (expected - offset), LocalSignature) && !signatureAt(local, LocalSignature))
          archiveShift_ = expected - offset;
      }
    }
  }
  // Known before any disk is opened: the name of a split set's last part
  // depends on it.
  numberOfDisks_ = static_cast<int>(thisDisk) + 1;
  if (total > 0) seekCentral();
  if (!entries_) entries_ = std::make_unique<TSortedZip>(ByNone, true);
  bool scanned = merge;

  auto fail = [&]() {
    Clear();
    throw EBadZipFile(LoadZipStr(IDS_INVALIDZIP));
  };
  // While merging: the listed entries a record was merged into, and the
  // stored names of the entries found by their local headers.
  std::unordered_set<TZipHeaderInfo*> merged;
  std::unordered_set<AnsiString> scannedNames;
  auto restartMerged = [&]() {
    merged.clear();
    scannedNames.clear();
    if (scanned || !LocalHeaderScan(stream())) fail();
    scanned = merge = true;
    seekCentral();
  };

  TZipHeaderInfo::TNextDiskFunc next = [this]() { return NextDiskStream(); };
  uint64_t i = 0;
  TZipHeaderInfo* previous = nullptr;
  while (i < total) {
    if (doProcessMessages_) ZipProcessMessages();
    auto h = std::make_unique<TZipHeaderInfo>(oemConvert_);
    bool useNext = IsMultiDisk() && !scanned && !configMode_;
    bool ok = h->ReadCentralHeader(stream(), useNext ? next : nullptr);
    if (!ok && previous && previous->CentralExtraLength != 0) {
      int64_t back = previous->CentralExtraLength;
      previous->CentralExtraLength = 0;
      stream()->Seek(-back, soCurrent);
      ok = h->ReadCentralHeader(stream(), useNext ? next : nullptr);
    }
    if (!ok) {
      if (merge) break;
      if (IsMultiDisk()) fail();
      restartMerged();
      i = 0;
      previous = nullptr;
      continue;
    }
    if (archiveShift_) h->SetLocalHeaderOffset64(h->GetLocalHeaderOffset() + static_cast<uint64_t>(archiveShift_));
    TStream* s = stream();
    TZipHeaderInfo* added = nullptr;
    if (merge) {
      int idx;
      if (entries_->Find(h.get(), idx)) {
        TZipHeaderInfo* listed = entries_->Header(idx);
        if (merged.insert(listed).second) {
          uint64_t local64 = listed->GetLocalHeaderOffset();
          listed->Assign(h.get());
          listed->SetLocalHeaderOffset64(local64);
          added = listed;
        } else {
          // A second record for one local header: listed too, as the
          // damaged entry it is.
          added = AddSharingRecord(std::move(h), s);
        }
      } else {
        // A record whose local header was not found is kept (its entry is
        // damaged, and said to be so when restored), unless an entry of its
        // name was found elsewhere: then its offset is what is wrong.
        if (scannedNames.empty())
          for (int k = 0; k < entries_->Count(); ++k) scannedNames.insert(entries_->Header(k)->StoredNameBytes());
        if (!scannedNames.count(h->StoredNameBytes())) {
          entries_->Add(h.get());
          added = h.release();
          merged.insert(added);
        }
      }
    } else {
      int idx;
      if (entries_->Find(h.get(), idx)) {
        // Another record points at the same local header: the directory is
        // damaged in this record, not at its end; the records after it are
        // read on.
        added = AddSharingRecord(std::move(h), s);
      } else {
        entries_->Add(h.get());
        added = h.release();
      }
    }
    int64_t skip = (added ? added->CentralExtraLength : h->CentralExtraLength) +
                   static_cast<int64_t>(added ? added->CommentLength : h->CommentLength);
    if (added && IsMultiDisk() && added->CommentLength) {
      AnsiString c(added->CommentLength, '\0');
      int64_t at = s->Position();
      s->Seek(added->CentralExtraLength, soCurrent);
      int64_t got = s->Read(c.data(), added->CommentLength);
      c.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
      s->Seek(at, soBeginning);
      uint16_t len = added->CommentLength;
      added->SetFileComment(c);
      added->CommentLength = len;
    }
    s->Seek(skip, soCurrent);
    previous = added;
    ++i;
  }
  // Entries found by their local headers stand in for a central directory
  // that could not be read whole: the caller may say so.
  directoryDamaged_ = scanned;
  // The archive comment of a multi-disk archive lies on the last disk: it
  // is read now, while the disks are at hand (from the configuration file
  // when that holds the directory).
  if (IsMultiDisk() && endCentral_->Record.CommentLength && !endCentral_->CommentLoaded) {
    if (!configMode_ && currentDisk_ != static_cast<int>(thisDisk)) OpenDisk(static_cast<int>(thisDisk) + 1);
    TStream* cs = stream();
    AnsiString c(endCentral_->Record.CommentLength, '\0');
    cs->Seek(endCentral_->CommentPosition, soBeginning);
    int64_t got = cs->Read(c.data(), static_cast<int64_t>(c.size()));
    c.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    const uint16_t len = endCentral_->Record.CommentLength;
    endCentral_->SetComment(c);
    endCentral_->Record.CommentLength = len;
    endCentral_->Modified = false;
  }
  // A spanned disk opened for the directory stays the current one: it is
  // the file the archive's name now leads to. Split parts keep the last
  // part as the archive's name, which is the disk to count from.
  if (configMode_)
    currentDisk_ = 0;
  else if (!(IsMultiDisk() && GetMultiMode() == mmSpan))
    currentDisk_ = static_cast<int>(endCentral_->ThisDisk());
  BuildSortedView();
  if (configMode_) config.reset();
}

void TUnZipKit::BuildSortedView() {
  sortedView_.reset();
  if (sortMode_ == ByNone) {
    view_ = entries_.get();
    return;
  }
  sortedView_ = std::make_unique<TSortedZip>(sortMode_, false);
  for (int i = 0; i < entries_->Count(); ++i) sortedView_->Add(entries_->Header(i));
  view_ = sortedView_.get();
}

int TUnZipKit::EntryCount() const { return entries_ ? entries_->Count() : 0; }

void TUnZipKit::CheckIndex(int index) const {
  if (index < 0 || index >= EntryCount() || !view_)
    throw EListError(Format(LoadZipStr(IDS_INDEXOUTOFRANGE), {index}));
}

TZipHeaderInfo* TUnZipKit::GetEntry(int index) const {
  CheckIndex(index);
  return view_->Header(index);
}

AnsiString TUnZipKit::GetEntryName(int index) const { return GetEntry(index)->FileName(); }
AnsiString TUnZipKit::GetEntryPath(int index) const { return GetEntry(index)->Directory(); }

TDateTime TUnZipKit::GetEntryDateTime(int index) const {
  TDateTime d;
  if (DosDateTimeToDateTime(NormalizeDosDateTime(GetEntry(index)->DosDateTime), d)) return d;
  return Now();
}

int64_t TUnZipKit::GetEntryUnpackedSize(int index) const {
  return static_cast<int64_t>(GetEntry(index)->GetUncompressedSize());
}

AnsiString TUnZipKit::ZipComment() {
  if (endCentral_->CommentLoaded || endCentral_->Record.CommentLength == 0) return endCentral_->Comment();
  OpenArchive();
  int64_t at = zipStream_->Position();
  AnsiString c(endCentral_->Record.CommentLength, '\0');
  zipStream_->Seek(endCentral_->CommentPosition, soBeginning);
  int64_t got = zipStream_->Read(c.data(), static_cast<int64_t>(c.size()));
  c.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  zipStream_->Seek(at, soBeginning);
  endCentral_->SetComment(c);
  endCentral_->Record.CommentLength = static_cast<uint16_t>(endCentral_->Record.CommentLength);
  Close();
  return c;
}

void TUnZipKit::SetZipComment(const AnsiString& comment) {
  if (ZipComment() == comment) return;
  endCentral_->SetComment(comment);
  endCentral_->Modified = true;
}

AnsiString TUnZipKit::GetFileComment(int index) {
  TZipHeaderInfo* h = GetEntry(index);
  if (h->CommentLoaded || h->CommentLength == 0) return h->FileComment();
  OpenArchive();
  h = GetEntry(index);
  int64_t at = zipStream_->Position();
  AnsiString c(h->CommentLength, '\0');
  zipStream_->Seek(h->CentralHeaderOffset + 46 + h->NameLength() + h->CentralExtraLength, soBeginning);
  int64_t got = zipStream_->Read(c.data(), static_cast<int64_t>(c.size()));
  c.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
  zipStream_->Seek(at, soBeginning);
  uint16_t len = h->CommentLength;
  h->SetFileComment(c);
  h->CommentLength = len;
  Close();
  return c;
}

void TUnZipKit::SetFileComment(int index, const AnsiString& comment) {
  if (GetFileComment(index) == comment) return;
  GetEntry(index)->SetFileComment(comment);
  endCentral_->Modified = true;
}

}  // namespace kelnor
