#include "zip/UnZipKit.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "zip/ZipScan.h"

namespace kelnor {

using namespace zipscan;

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
  if (!GetFileAttributesExW(WidePathOf(zipName_).c_str(), GetFileExInfoStandard, &data)) return 0;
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

void TUnZipKit::FreeEntries() {
  sortedView_.reset();
  view_ = nullptr;
  zipTimeStamp_ = 0;
  if (!entries_) return;
  // A Pump that throws (a stop) frees the rest at once on its way out.
  auto freeRest = ScopeExit([&] { entries_.reset(); });
  for (int n = entries_->Count(); n > 0;) {
    n = std::max(0, n - 256);
    entries_->SetCount(n);  // frees the headers past n
    Pump();
  }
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




namespace {
// The clock the pump goes by: the seam's, so that a test can drive it.
uint32_t ClockMs() { return Seams().TickCount ? Seams().TickCount() : ::GetTickCount(); }
}  // namespace


// The local header a record points at, moved by shift, carries its name.
bool TUnZipKit::LocalHeaderFits(const TZipHeaderInfo& h, int64_t shift) {
  TStream* s = zipStream_.get();
  const int64_t at = static_cast<int64_t>(h.GetLocalHeaderOffset()) + shift;
  if (at < 0) return false;
  uint8_t local[30];
  s->Seek(at, soBeginning);
  if (s->Read(local, 30) != 30 || Get32Le(local) != LocalSignature) return false;
  const AnsiString want = h.StoredNameBytes();
  if (Get16Le(local + 26) != static_cast<uint16_t>(want.size())) return false;
  AnsiString name(want.size(), '\0');
  return s->Read(name.data(), static_cast<int64_t>(name.size())) == static_cast<int64_t>(name.size()) &&
         name == want;
}

void TUnZipKit::Pump() {
  lastPumpMs_ = ClockMs();
  if (doProcessMessages_) ZipProcessMessages();
  if (PumpHook) PumpHook();
}

// The work between two turns differs a thousandfold in cost per byte (a
// header taken, a block decoded, a window searched): the clock, not the
// bytes, says when the window must answer.
void TUnZipKit::PumpIfDue() {
  // Counted in the clock's own 32 bits, which wrap after 49 days.
  if (static_cast<uint32_t>(ClockMs() - lastPumpMs_) >= 50) Pump();
}



std::vector<std::unique_ptr<TZipHeaderInfo>> TUnZipKit::ScanLocalHeaders(
    TStream* s, int64_t from, int64_t limit, const std::vector<std::pair<int64_t, int64_t>>& taken,
    const std::vector<std::pair<int64_t, int64_t>>& claimed) {
  std::vector<std::unique_ptr<TZipHeaderInfo>> found;
  TScanReader r(s);
  TScanState st(r, from, limit, [this](bool now) { now ? Pump() : PumpIfDue(); });
  limit = st.Limit();
  // The first entry too, where its header's signature alone is damaged:
  // named as damaged, its bytes passed over.
  if (const int64_t first = DamagedHeaderEnd(st, std::max<int64_t>(from, 0), limit); first > from) {
    if (auto h = DamagedHeaderEntry(r, std::max<int64_t>(from, 0), oemConvert_)) {
      h->ScanEnd = first;
      found.push_back(std::move(h));
    }
    from = first;
  }
  // The entries taken, by place (the scan moves forward: in order).
  std::vector<std::pair<int64_t, const TZipHeaderInfo*>> takenBy;
  TMakers makers;
  size_t k = 0, c = 0;
  int64_t claimEnd = -1;  // the furthest end of the claims that start before the place looked at
  // Behind a stored entry written to a stream whose end could not be told,
  // the bytes may be its data: a header met there is an entry of the
  // archive's own only where the archive goes on behind its data in whole
  // structures (or the file ends there), as it does behind a real entry.
  bool inUnknownData = false;
  for (int64_t at = from;;) {
    // A header taken costs more than the bytes it spans show.
    st.Work(0);
    // Looked for 4 MB at a time, so that the window answers in between.
    bool directory = false;
    const int64_t pos = st.FindLocal(at, limit, &directory);
    if (pos < 0) break;
    // The data of an entry the directory lists are never looked into.
    while (k < taken.size() && taken[k].second <= pos) ++k;
    if (k < taken.size() && taken[k].first <= pos) {
      at = taken[k].second;
      continue;
    }
    // Nor are those a damaged directory record gives its entry, behind
    // that entry's own header.
    for (; c < claimed.size() && claimed[c].first < pos; ++c) claimEnd = std::max(claimEnd, claimed[c].second);
    if (claimEnd > pos) {
      at = claimEnd;
      continue;
    }
    // Nor is an archive that stands inside the bytes walked: a zip stored
    // in an entry whose header the scan could not take, or one in front.
    if (const int64_t inner = st.InnerArchiveEnd(pos); inner > pos) {
      at = inner;
      continue;
    }
    if (directory && !DirectoryRunAt(r, pos, limit)) {
      // Bytes in an entry's data that look like a directory record, and
      // are none: the entries behind them are looked for as before.
      at = pos + 1;
      continue;
    }
    if (directory) {
      // Its records tell where the archive was made, which says how the
      // names found without the UTF-8 flag are to be read.
      NoteMakers(st, pos, limit, makers);
      // A directory in front of the one read (an archive after another):
      // the scan goes on behind its end record, and ends where none follows.
      int64_t end = -1;
      for (int64_t look = pos; end < 0;) {
        const size_t span = static_cast<size_t>(std::min<int64_t>(TScanReader::kWindow, limit - look));
        if (span < 22) break;
        const uint8_t* b = r.At(look, span);
        if (!b) break;
        size_t i = 0;
        for (; i + 22 <= span; ++i)
          if (b[i] == 'P' && b[i + 1] == 'K' && b[i + 2] == 5 && b[i + 3] == 6) {
            end = look + static_cast<int64_t>(i) + 22 + Get16Le(b + i + 20);
            break;
          }
        st.Work(static_cast<int64_t>(std::min(i + 22, span)));
        look += static_cast<int64_t>(span) - 21;
      }
      if (end < 0) break;
      at = end;
      continue;
    }
    if (pos == from && found.empty()) {
      // The archive's first header, whose name and extra field as it gives
      // them run past the end of the file: the file is cut short inside
      // it, and every byte behind it is that header's (a header met in
      // them stands in its name or extra field, as a stored header does).
      const uint8_t* p = r.At(pos, 30);
      if (p && KnownMethod(Get16Le(p + 8)) &&
          pos + 30 + Get16Le(p + 26) + Get16Le(p + 28) > r.Stream()->Size())
        break;
    }
    TScanned e;
    int64_t skip = pos + 1;
    if (!TakeScanned(st, pos, oemConvert_, e, skip) || (k < taken.size() && taken[k].first < e.end) ||
        (inUnknownData && !e.header->ExtentUnknown && !GoesOnAt(r, st.Look(), e.end, 1))) {
      if (pos == from && found.empty()) {
        // The archive's first header, refused (a length damaged, so that
        // neither its name's nor its extra field's length is trusted):
        // the entry it starts takes at least a name of one byte and,
        // written to a stream, the least data of its method and a
        // descriptor. No header of the backup's own starts inside those
        // bytes; one found there stands in that entry's fields.
        const uint8_t* p = r.At(pos, 30);
        if (p && KnownMethod(Get16Le(p + 8))) {
          int64_t least = pos + 30 + 1;
          if (Get16Le(p + 6) & 8) least += (Get16Le(p + 8) == 8 ? 2 : 0) + 12;
          skip = std::max(skip, least);
        }
      }
      at = std::max(pos + 1, std::min(skip, k < taken.size() ? taken[k].first : skip));
      continue;
    }
    // Neither are those of an entry the scan took: it goes on behind them,
    // and behind the entry that follows where only its header's signature
    // is damaged.
    at = std::max(e.end, pos + 1);
    // (Such an entry ends where its data start, where the scan goes on.)
    inUnknownData = e.header->ExtentUnknown && e.header->CompressionMethod == 0 && e.end == skip;
    e.header->ScanEnd = e.end;
    takenBy.emplace_back(pos, e.header.get());
    found.push_back(std::move(e.header));
    if (const int64_t dir = DamagedDirectoryEnd(st, at, limit, takenBy); dir > at) {
      at = dir;
      continue;
    }
    if (const int64_t next = DamagedHeaderEnd(st, at, limit); next > at) {
      // A damaged directory record that gives that entry's extent knows
      // better than a guess from its header.
      const auto it = std::lower_bound(claimed.begin(), claimed.end(), std::make_pair(at, int64_t{0}));
      const int64_t behind = it != claimed.end() && it->first == at ? it->second : next;
      if (auto h = DamagedHeaderEntry(r, at, oemConvert_)) {
        h->ScanEnd = behind;
        takenBy.emplace_back(at, h.get());
        found.push_back(std::move(h));
      }
      at = behind;
    }
  }
  JudgeNames(st, found, makers);
  return found;
}

bool TUnZipKit::LocalHeaderScan(TStream* s) {
  int64_t start = SameText(ExtractFileExt(zipName_), ".EXE") ? 14000 : 0;
  auto found = ScanLocalHeaders(s, start, s->Size(), {});
  if (found.empty()) return false;
  sortedView_.reset();
  view_ = nullptr;
  entries_ = std::make_unique<TSortedZip>(ByNone, true);
  int added = 0;
  for (auto& h : found) {
    if ((++added & 255) == 0) PumpIfDue();
    entries_->Add(h.get());
    h.release();
  }
  endCentral_->Reset();
  endCentral_->SetThisDisk(0);
  currentDisk_ = 0;
  endCentral_->SetCentralOffset(static_cast<uint64_t>(s->Size()));
  endCentral_->SetTotalEntries(static_cast<uint64_t>(entries_->Count()));
  numberOfDisks_ = 1;
  return true;
}

void TUnZipKit::ListInArchiveOrder(std::vector<std::unique_ptr<TZipHeaderInfo>>& records, TStream* s) {
  // One sort, then one pass: records that point at one local header stay
  // together in the order they were read.
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    if (a->GetDiskNumberStart() != b->GetDiskNumberStart()) return a->GetDiskNumberStart() < b->GetDiskNumberStart();
    return a->GetLocalHeaderOffset() < b->GetLocalHeaderOffset();
  });
  for (size_t i = 0; i < records.size();) {
    if ((i & 255) == 0) PumpIfDue();
    size_t j = i + 1;
    while (j < records.size() && records[j]->GetDiskNumberStart() == records[i]->GetDiskNumberStart() &&
           records[j]->GetLocalHeaderOffset() == records[i]->GetLocalHeaderOffset())
      ++j;
    for (size_t k = i; k < j; ++k) {
      records[k]->SameOffsetOrdinal = static_cast<uint32_t>(k - i);
      records[k]->LocalHeaderOfOther = false;
    }
    if (j - i > 1) {
      // The local header is the record's that carries its name; the others
      // point at data that are not theirs. Where the name cannot be read (a
      // piece of a multi-disk set, a damaged header) or fits none or
      // several, the first record keeps it.
      size_t owner = i;
      if (!IsMultiDisk() && s) {
        uint8_t local[30];
        s->Seek(static_cast<int64_t>(records[i]->GetLocalHeaderOffset()), soBeginning);
        if (s->Read(local, 30) == 30 && Get32Le(local) == LocalSignature) {
          AnsiString localName(Get16Le(local + 26), '\0');
          if (s->Read(localName.data(), static_cast<int64_t>(localName.size())) ==
              static_cast<int64_t>(localName.size())) {
            int matches = 0;
            for (size_t k = i; k < j; ++k)
              if (records[k]->StoredNameBytes() == localName && matches++ == 0) owner = k;
            if (matches != 1) owner = i;
          }
        }
      }
      for (size_t k = i; k < j; ++k) records[k]->LocalHeaderOfOther = k != owner;
    }
    i = j;
  }
  entries_ = std::make_unique<TSortedZip>(ByNone, true);
  entries_->SetCapacity(static_cast<int>(std::min<size_t>(records.size(), zipkit::TObjectList::MaxListSize)));
  size_t appended = 0;
  for (auto& h : records) {
    if ((++appended & 1023) == 0) PumpIfDue();
    entries_->Append(h.get());
    h.release();
  }
  records.clear();
}

int64_t TUnZipKit::ChooseShift(const std::vector<std::unique_ptr<TZipHeaderInfo>>& records, int64_t directoryShift) {
  TStream* s = zipStream_.get();
  const size_t probe = std::min<size_t>(records.size(), 8);
  auto score = [&](int64_t shift) {
    int n = 0;
    for (size_t i = 0; i < probe; ++i) n += LocalHeaderFits(*records[i], shift);
    return n;
  };
  // The bytes in front that the directory's place shows (an archive behind
  // other bytes, or after another archive), as other readers take them;
  // else none (only the directory's offset is wrong).
  int best = score(directoryShift);
  int64_t chosen = directoryShift;
  if (directoryShift != 0 && best < static_cast<int>(probe)) {
    const int none = score(0);
    if (none > best) best = none, chosen = 0;
  }
  if (best > 0) return chosen;
  // Neither: the offsets count from somewhere else (an archive behind
  // other bytes whose directory offset is wrong as well). The first local
  // header that carries the name of one of the first records shows where.
  std::unordered_map<AnsiString, int64_t> offsetOf;
  for (size_t i = 0; i < probe; ++i)
    offsetOf.emplace(records[i]->StoredNameBytes(), static_cast<int64_t>(records[i]->GetLocalHeaderOffset()));
  TScanReader r(s);
  const int64_t limit = endCentral_->DirectoryEnd;
  TScanState st(r, 0, limit, [this](bool now) { now ? Pump() : PumpIfDue(); });
  for (int64_t at = 0, tries = 0; tries < 64; ++tries) {
    const int64_t pos = st.FindLocal(at, limit);
    if (pos < 0) break;
    const uint8_t* p = r.At(pos, 30);
    const uint16_t n = p ? Get16Le(p + 26) : 0;
    const uint8_t* name = n ? r.At(pos + 30, n) : nullptr;
    if (name) {
      auto it = offsetOf.find(AnsiString(reinterpret_cast<const char*>(name), n));
      if (it != offsetOf.end() && score(pos - it->second) > 0) return pos - it->second;
    }
    at = pos + 1;
  }
  return directoryShift;
}

void TUnZipKit::ReadTheDirectory() {
  zipTimeStamp_ = FileTimeStamp();
  sortedView_.reset();
  view_ = nullptr;
  entries_.reset();
  configMode_ = false;
  directoryDamaged_ = false;
  archiveShift_ = 0;
  archiveStart_ = 0;
  directoryRecords_ = -1;
  looseStretches_.clear();
  accountPending_ = false;
  trailFrom_ = -1;
  endRecordInner_ = false;
  std::unique_ptr<TLFNFileStream> config;
  TStream* s = zipStream_.get();

  endCentral_->Reset();
  bool found = endCentral_->Locate(s);
  if (found && endCentral_->ThisDisk() < endCentral_->CentralStartDisk()) found = false;
  if (!found) {
    AnsiString cfg = ChangeFileExt(zipName_, ".zfc");
    if (GetFileAttributesW(WidePathOf(cfg).c_str()) != INVALID_FILE_ATTRIBUTES) {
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
    // The entries found by their local headers stand in for a directory
    // the archive does not have: the caller may say so.
    directoryDamaged_ = true;
    if (entries_->Count() > 0) archiveStart_ = static_cast<int64_t>(entries_->Header(0)->GetLocalHeaderOffset());
    AccountBytes(s, archiveStart_, s->Size());
    BuildSortedView();
    return;
  }

  uint32_t thisDisk = endCentral_->ThisDisk();
  currentDisk_ = configMode_ ? 0 : static_cast<int>(thisDisk);
  if (thisDisk != 0 && GetMultiMode() == mmNone) {
    bool removable = false;
    if (zipName_.size() > 2 && zipName_[1] == ':') {
      UINT t = GetDriveTypeW(WidePathOf(UpperCase(zipName_.substr(0, 3))).c_str());
      removable = t == DRIVE_REMOVABLE || t == DRIVE_CDROM;
    }
    SetMultiMode(removable ? mmSpan : mmBlocks);
  }
  if (thisDisk == 0) SetMultiMode(mmNone);
  const uint64_t total = endCentral_->TotalEntries();
  // The stream being read is asked for afresh after every step that may
  // open another disk: opening one frees the stream of the disk before,
  // and a pointer kept across that would point at freed memory.
  auto stream = [&]() -> TStream* {
    if (configMode_) return config.get();
    if (!zipStream_) throw EBadZipFile(LoadZipStr(IDS_INVALIDZIP));
    return zipStream_.get();
  };
  auto fail = [&]() {
    Clear();
    throw EBadZipFile(LoadZipStr(IDS_INVALIDZIP));
  };
  // Known before any disk is opened: the name of a split set's last part
  // depends on it.
  numberOfDisks_ = static_cast<int>(thisDisk) + 1;
  const bool onePiece = !configMode_ && !IsMultiDisk();

  // Where the directory really stands. An archive behind other bytes (a
  // self-extractor whose offsets were not adjusted, or an archive after
  // another one) has it where it must start to end at the end record; the
  // offset the end record gives is then short by what stands in front.
  // Where no directory record stands at either place, the directory
  // cannot be read.
  const int64_t offset = static_cast<int64_t>(endCentral_->CentralOffset());
  const int64_t expected = endCentral_->DirectoryEnd - static_cast<int64_t>(endCentral_->CentralSize());
  int64_t directoryAt = -1;
  if (total > 0 || (onePiece && endCentral_->CentralSize() > 0)) {
    if (onePiece) {
      auto signatureAt = [&](int64_t at, uint32_t sig) {
        uint8_t b[4];
        if (at < 0) return false;
        s->Seek(at, soBeginning);
        return s->Read(b, 4) == 4 && Get32Le(b) == sig;
      };
      if (expected != offset && signatureAt(expected, CentralSignature))
        directoryAt = expected;
      else if (signatureAt(offset, CentralSignature))
        directoryAt = offset;
      if (directoryAt >= 0) s->Seek(directoryAt, soBeginning);
    } else {
      if (!configMode_ && static_cast<int>(endCentral_->CentralStartDisk()) != currentDisk_)
        OpenDisk(static_cast<int>(endCentral_->CentralStartDisk()) + 1);
      stream()->Seek(configMode_ ? 0 : offset, soBeginning);
      directoryAt = configMode_ ? 0 : offset;
    }
  }

  std::vector<std::unique_ptr<TZipHeaderInfo>> records;
  bool whole = total == 0, broken = false;
  if (directoryAt >= 0) {
    TZipHeaderInfo::TNextDiskFunc next = [this]() { return NextDiskStream(); };
    TZipHeaderInfo* previous = nullptr;
    // Made once, at the first damaged record: the search for the next
    // record reads through it.
    std::vector<uint8_t> resync;
    uint64_t i = 0;
    for (;; ++i) {
      // The directory is read by its records as far as it reaches: the end
      // record's count only cross-checks them. Past the count it goes on
      // where another record stands before the end record.
      // A damaged record past the count: bytes that are no record, with a
      // record behind them before the end record (the count is too low,
      // and a record's signature damaged).
      bool damagedPastCount = false;
      if (i >= total) {
        if (!onePiece) break;
        uint8_t sig[4];
        if (s->Position() + 46 > endCentral_->DirectoryEnd || s->Read(sig, 4) != 4) break;
        s->Seek(-4, soCurrent);
        if (Get32Le(sig) != CentralSignature) {
          const int64_t here = s->Position();
          TScanReader r(s);
          bool more = false;
          for (int64_t at = here + 1; !more && at + 4 <= endCentral_->DirectoryEnd;) {
            PumpIfDue();
            const size_t span =
                static_cast<size_t>(std::min<int64_t>(TScanReader::kWindow, endCentral_->DirectoryEnd - at));
            const uint8_t* b = r.At(at, span);
            if (!b) break;
            for (size_t k = 0; !more && k + 4 <= span; ++k) more = Get32Le(b + k) == CentralSignature;
            at += static_cast<int64_t>(span) - 3;
            if (span < 4) break;
          }
          s->Seek(here, soBeginning);
          if (!more) break;
          damagedPastCount = true;
        }
      }
      if ((i & 255) == 0) Pump();
      if ((i & 15) == 0) PumpIfDue();
      auto h = std::make_unique<TZipHeaderInfo>(oemConvert_);
      const bool useNext = IsMultiDisk() && !configMode_;
      bool ok = !damagedPastCount && h->ReadCentralHeader(stream(), useNext ? next : nullptr);
      if (!ok && !damagedPastCount && previous && previous->CentralExtraLength != 0) {
        // The record before may have given an extra field it does not
        // have: read again from where that field would start. Where that
        // fails too, the reading goes on from where it stood.
        const int64_t back = previous->CentralExtraLength;
        const int64_t here = stream()->Position();
        previous->CentralExtraLength = 0;
        stream()->Seek(-back, soCurrent);
        ok = h->ReadCentralHeader(stream(), useNext ? next : nullptr);
        if (!ok) {
          previous->CentralExtraLength = static_cast<uint16_t>(back);
          stream()->Seek(here, soBeginning);
        }
      }
      if (!ok) {
        // The records end before the count does, at the directory's end:
        // the count is wrong, not the directory.
        if ((i >= total && !damagedPastCount) || (onePiece && s->Position() >= endCentral_->DirectoryEnd)) break;
        if (!onePiece) fail();
        // A damaged record: the records behind it are read on from the
        // next record signature, up to the end record.
        broken = true;
        const int64_t from = s->Position() + 1;
        int64_t next = -1;
        if (resync.empty()) resync.resize(65536 + 3);
        std::vector<uint8_t>& buf = resync;
        for (int64_t base = from; next < 0 && base + 4 <= endCentral_->DirectoryEnd; base += 65536) {
          PumpIfDue();
          s->Seek(base, soBeginning);
          const int64_t want = std::min<int64_t>(65536 + 3, endCentral_->DirectoryEnd - base);
          const int64_t got = s->Read(buf.data(), want);
          for (int64_t j = 0; j + 4 <= got; ++j)
            if (Get32Le(buf.data() + j) == CentralSignature) {
              next = base + j;
              break;
            }
          if (got < want) break;
        }
        if (next < 0) break;
        s->Seek(next, soBeginning);
        previous = nullptr;
        continue;
      }
      TStream* cs = stream();
      if (IsMultiDisk() && h->CommentLength) {
        AnsiString c(h->CommentLength, '\0');
        int64_t at = cs->Position();
        cs->Seek(h->CentralExtraLength, soCurrent);
        int64_t got = cs->Read(c.data(), h->CommentLength);
        c.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
        cs->Seek(at, soBeginning);
        uint16_t len = h->CommentLength;
        h->SetFileComment(c);
        h->CommentLength = len;
      }
      cs->Seek(static_cast<int64_t>(h->CentralExtraLength) + h->CommentLength, soCurrent);
      previous = h.get();
      records.push_back(std::move(h));
    }
    whole = (onePiece || i == total) && !broken;
    if (whole) directoryRecords_ = static_cast<int64_t>(records.size());
  }
  // An end record that gives a directory of some size where none stands
  // (its size or offset damaged): the directory is lost, whatever the
  // count says, also a count of none.
  if (onePiece && directoryAt < 0 && endCentral_->CentralSize() > 0) whole = false;
  // Fewer records than the count: every record is kept, and the entries
  // a lost record listed are looked for as where the directory is damaged.
  const bool fewer = whole && onePiece && records.size() < total;
  if (onePiece && !records.empty()) {
    archiveShift_ = ChooseShift(records, directoryAt - offset);
    if (archiveShift_)
      for (auto& h : records)
        h->SetLocalHeaderOffset64(h->GetLocalHeaderOffset() + static_cast<uint64_t>(archiveShift_));
  }
  // An archive that starts inside the file, all of whose bytes an entry
  // in front holds, is another archive's (a zip stored in that entry): its
  // entries are never the backup's. The backup is then read as one whose
  // directory is lost, that entry's data not looked into.
  int64_t holder = -1, held = -1;
  bool nestedWithoutHolder = false;
  // Where the archive whose end record was read starts: as its records'
  // local headers showed, or, with none read, as its directory's place
  // and offset show.
  int64_t innerStart = -1;
  if (onePiece && !records.empty())
    innerStart = archiveShift_;
  else if (onePiece && records.empty() && !whole && offset >= 0 && expected > offset)
    innerStart = expected - offset;
  if (innerStart > 0) {
    TScanReader r(s);
    TScanState st(r, 0, s->Size(), [this](bool now) { now ? Pump() : PumpIfDue(); });
    std::tie(holder, held) =
        HolderOf(st, innerStart, endCentral_->CommentPosition + endCentral_->Record.CommentLength, oemConvert_);
    // Where the header that holds it is damaged, the entries in front that
    // end no archive show the same: the directory read is the inner one's.
    // Not so for an archive read whole, its records' local headers where
    // they say, with nothing of another archive behind it: that is the
    // backup, whatever entries stand in front (an older backup cut short,
    // a header left in front of it), as every other reader reads it.
    const int64_t innerEnd = endCentral_->CommentPosition + endCentral_->Record.CommentLength;
    bool wholeArchive = whole && !fewer && !records.empty() && !StructuresBehind(st, innerEnd) &&
                        !DamagedHeaderRightInFront(s, innerStart);
    for (size_t i = 0; wholeArchive && i < std::min<size_t>(records.size(), 8); ++i)
      wholeArchive = LocalHeaderFits(*records[i], 0);
    if (holder < 0 && !wholeArchive && !SameText(ExtractFileExt(zipName_), ".EXE") &&
        EntryInFront(r, innerStart, oemConvert_, [this](bool now) { now ? Pump() : PumpIfDue(); }))
      nestedWithoutHolder = true;
    if (holder >= 0 || nestedWithoutHolder) {
      endRecordInner_ = true;
      records.clear();
      archiveShift_ = 0;
      whole = false;
      directoryRecords_ = -1;
    }
  }
  // An end record of nothing (no entries, no directory) behind a local
  // header that starts the file is no empty archive: it stands in an
  // entry's data or in a stored zip's comment, the backup's own end record
  // lost. The file is read by its headers, as where the end record read is
  // an inner archive's.
  if (onePiece && holder < 0 && !nestedWithoutHolder && total == 0 && endCentral_->CentralSize() == 0 &&
      endCentral_->DirectoryEnd > 0 && !SameText(ExtractFileExt(zipName_), ".EXE")) {
    uint8_t b[4];
    s->Seek(0, soBeginning);
    if (s->Read(b, 4) == 4 && Get32Le(b) == LocalSignature) {
      nestedWithoutHolder = true;
      endRecordInner_ = true;
      whole = false;
      directoryRecords_ = -1;
    }
  }
  // Where the bytes that entries may take end: the directory.
  int64_t accountTo = endCentral_->DirectoryEnd;
  if ((!whole || fewer) && onePiece) {
    // The directory could not be read whole: the entries it does not list
    // are looked for by their local headers, in front of it, and never in
    // the data of an entry it does list.
    std::vector<std::pair<int64_t, int64_t>> taken;
    taken.reserve(records.size());
    size_t looked = 0;
    for (const auto& h : records) {
      if ((++looked & 255) == 0) PumpIfDue();
      const int64_t at = static_cast<int64_t>(h->GetLocalHeaderOffset());
      int64_t end = at + 30;
      // Only where the record's local header stands (its signature, or
      // its name behind a damaged signature): an offset that points
      // elsewhere says nothing of where its data are.
      uint8_t local[30];
      s->Seek(at, soBeginning);
      if (s->Read(local, 30) != 30) continue;
      const uint16_t n = Get16Le(local + 26);
      bool stands = Get32Le(local) == LocalSignature;
      if (!stands && n == h->NameLength()) {
        AnsiString name(n, '\0');
        stands = s->Read(name.data(), n) == n && name == h->StoredNameBytes();
      }
      if (!stands) continue;
      end = at + 30 + n + Get16Le(local + 28) + static_cast<int64_t>(h->GetCompressedSize());
      if (h->HasDataDescriptor()) end += 12;
      taken.emplace_back(at, end);
    }
    std::sort(taken.begin(), taken.end());
    // Overlapping extents are one.
    std::vector<std::pair<int64_t, int64_t>> merged;
    for (const auto& t : taken) {
      if (!merged.empty() && t.first < merged.back().second)
        merged.back().second = std::max(merged.back().second, t.second);
      else
        merged.push_back(t);
    }
    // Up to the directory: where it was read, else the later of the places
    // the end record gives it (its offset, or where it must start to end at
    // the end record); the records' names, fields and comments are no
    // place for local headers.
    int64_t limit = endCentral_->DirectoryEnd;
    if (directoryAt >= 0) {
      limit = std::min(limit, directoryAt);
    } else {
      const int64_t later = std::max(offset, expected);
      if (later > 0 && later < limit) limit = later;
    }
    // From where the archive starts: bytes in front of it (a self-extractor's
    // program, another archive) are not looked into. With records read,
    // their local headers showed where; without, the end record shows it
    // where its offset and the directory's size hold.
    const int64_t exe = SameText(ExtractFileExt(zipName_), ".EXE") ? 14000 : 0;
    int64_t start = exe;
    if (!records.empty())
      start = std::max(start, archiveShift_);
    else if (offset >= 0 && expected > offset && holder < 0 && !nestedWithoutHolder)
      start = std::max(start, expected - offset);
    if (holder >= 0 || nestedWithoutHolder) limit = s->Size();
    accountTo = limit;
    // The records the directory could not give still tell, where their
    // signatures alone are damaged, which bytes are their entries': the
    // scan takes no header inside them (a zip stored in such an entry, or
    // a false header in its data), and none inside the directory itself.
    std::vector<std::pair<int64_t, int64_t>> claimed;
    if (holder >= 0) {
      claimed.emplace_back(holder, held);
    } else if (!nestedWithoutHolder) {
      TScanReader r(s);
      TScanState walk(r, 0, s->Size(), [this](bool now) { now ? Pump() : PumpIfDue(); });
      const int64_t dirEnd = endCentral_->DirectoryEnd;
      std::vector<TChainedRecord> chain;
      int64_t chainFrom = -1;
      for (const int64_t from : {directoryAt, expected, offset}) {
        if (from < 0 || from == chainFrom) continue;
        chain = ChainedRecords(walk, from, dirEnd);
        if (!chain.empty()) {
          chainFrom = from;
          accountTo = std::min(accountTo, chainFrom);
          break;
        }
      }
      if (!chain.empty()) {
        // The directory's own bytes: no local header starts in them (the
        // claim starts a byte in front, where a header may stand). An entry
        // in front whose data the damage made reach into them is still
        // taken, and fails its check.
        if (chainFrom < limit) claimed.emplace_back(chainFrom - 1, limit);
        std::unordered_set<int64_t> read;
        for (const auto& t : taken) read.insert(t.first);
        // Each record's look reads only the bytes it needs: records point
        // all over the archive, and a window's worth a record would cost
        // more than the archive.
        std::vector<uint8_t> buf;
        auto bytesAt = [&](int64_t at, size_t n) -> const uint8_t* {
          buf.resize(n);
          if (at < 0 || at + static_cast<int64_t>(n) > s->Size()) return nullptr;
          s->Seek(at, soBeginning);
          return s->Read(buf.data(), static_cast<int64_t>(n)) == static_cast<int64_t>(n) ? buf.data() : nullptr;
        };
        TScanReader signatures(s, 4);
        for (const auto& rec : chain) {
          PumpIfDue();
          for (const int64_t shift : {archiveShift_, chainFrom - offset, int64_t{0}}) {
            const int64_t at = rec.offset + shift;
            if (at < start) continue;
            if (read.count(at)) break;
            // Only where the record's local header stands, by its name.
            const uint8_t* p = bytesAt(at, 30 + rec.name.size());
            if (!p || Get16Le(p + 26) != rec.name.size() ||
                std::memcmp(p + 30, rec.name.data(), rec.name.size()) != 0)
              continue;
            const int64_t data = at + 30 + static_cast<int64_t>(rec.name.size()) + Get16Le(p + 28);
            if (rec.packed > static_cast<uint64_t>(std::max<int64_t>(limit - data, 0))) break;
            // And only where the data so measured end where the archive
            // goes on: the record's sizes hold.
            const int64_t dataEnd = data + static_cast<int64_t>(rec.packed);
            int64_t end = -1;
            for (const int64_t d : {0, 16, 12, 24, 20}) {
              if ((d != 0) != rec.descriptor || dataEnd + d > limit) continue;
              if (BoundaryAt(signatures, dataEnd + d, limit)) {
                end = dataEnd + d;
                break;
              }
            }
            if (end > at) claimed.emplace_back(at, end);
            break;
          }
        }
        std::sort(claimed.begin(), claimed.end());
      }
    }
    auto found = ScanLocalHeaders(s, start, limit, merged, claimed);
    if (found.empty() && records.empty() && start > exe) found = ScanLocalHeaders(s, exe, limit, merged, claimed);
    // A name a record gives is that record's: a local header elsewhere
    // that carries it too (in the data of an entry whose extent the
    // damage hid, such as a zip stored inside) never stands in for it.
    std::unordered_set<AnsiString> named;
    for (const auto& h : records) named.insert(h->StoredNameBytes());
    size_t added = 0;
    for (auto& h : found) {
      if ((added & 1023) == 0) PumpIfDue();
      if (!named.count(h->StoredNameBytes())) records.push_back(std::move(h)), ++added;
    }
    if (records.empty()) fail();
    if (!whole || added) directoryDamaged_ = true;
  }
  const bool fromDirectory = std::any_of(records.begin(), records.end(), [](const auto& h) { return !h->FoundByScan; });
  ListInArchiveOrder(records, onePiece ? s : nullptr);
  if (onePiece) {
    if (holder < 0 && !nestedWithoutHolder)
      trailFrom_ = endCentral_->CommentPosition + endCentral_->Record.CommentLength;
    archiveStart_ = fromDirectory || entries_->Count() == 0
                        ? archiveShift_
                        : static_cast<int64_t>(entries_->Header(0)->GetLocalHeaderOffset());
    if (directoryAt >= 0 && holder < 0 && !nestedWithoutHolder) accountTo = std::min(accountTo, directoryAt);
    if (whole && !fewer && !directoryDamaged_ && holder < 0 && !nestedWithoutHolder) {
      // The directory read whole: its listing reads nothing more.
      accountPending_ = true;
      accountFrom_ = archiveStart_;
      accountTo_ = accountTo;
    } else {
      AccountBytes(s, archiveStart_, accountTo);
    }
  }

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

const std::vector<std::pair<int64_t, int64_t>>& TUnZipKit::LooseStretches() {
  if (!accountPending_) return looseStretches_;
  accountPending_ = false;
  try {
    std::unique_ptr<TLFNFileStream> own;
    TStream* s = zipStream_.get();
    if (!s) {
      own = std::make_unique<TLFNFileStream>(zipName_, fmOpenRead | fmShareDenyWrite);
      s = own.get();
    }
    AccountBytes(s, accountFrom_, accountTo_);
  } catch (Exception&) {
    // The file cannot be read any more (moved, deleted): nothing is told.
    looseStretches_.clear();
  }
  return looseStretches_;
}

void TUnZipKit::AccountBytes(TStream* s, int64_t from, int64_t to) {
  looseStretches_.clear();
  if (!entries_ || to <= from) return;
  // One header per entry, in archive order: a small buffer, so that
  // entries of some megabytes each do not make it read the archive whole.
  TScanReader r(s, 8192);
  int64_t covered = from;
  bool descriptorMayFollow = false;
  const TZipHeaderInfo* before = nullptr;  // the entry whose bytes end at `covered`
  auto gap = [&](int64_t a, int64_t b) {
    if (b <= a) return;
    if (descriptorMayFollow) {
      // The data descriptor behind the entry before, in any of its forms:
      // where it gives that entry's CRC and sizes, the stretch starts
      // behind it; else a stretch of a descriptor's length is taken for
      // one whose bytes are damaged.
      const int64_t d = DescriptorAt(r, a, b, before->Crc32, before->GetCompressedSize(), before->GetUncompressedSize());
      if (d > 0) a += d;
      const int64_t n = b - a;
      if (n <= 0 || (d == 0 && (n == 12 || n == 16 || n == 20 || n == 24))) return;
    }
    looseStretches_.emplace_back(a, b - a);
  };
  for (int i = 0; i < entries_->Count(); ++i) {
    if ((i & 63) == 0) PumpIfDue();
    const TZipHeaderInfo* h = entries_->Header(i);
    if (h->LocalHeaderOfOther) continue;
    const int64_t at = static_cast<int64_t>(h->GetLocalHeaderOffset());
    int64_t end = at;
    if (h->ScanEnd >= 0) {
      end = h->ScanEnd;
    } else if (h->LocalDataStart >= 0) {
      end = h->ExtentUnknown ? h->LocalDataStart
                             : h->LocalDataStart +
                                   static_cast<int64_t>(std::min<uint64_t>(h->GetCompressedSize(), INT64_MAX / 2));
    } else if (const uint8_t* p = r.At(at, 30); p && Get32Le(p) == LocalSignature) {
      const int64_t data = at + 30 + Get16Le(p + 26) + Get16Le(p + 28);
      end = h->ExtentUnknown ? data
                             : data + static_cast<int64_t>(std::min<uint64_t>(h->GetCompressedSize(), INT64_MAX / 2));
    }
    if (at >= to) break;
    if (at > covered) gap(covered, at);
    if (end > covered) {
      covered = end;
      descriptorMayFollow = h->HasDataDescriptor() && h->ScanEnd < 0;
      before = h;
    }
  }
  // Behind the last entry: a directory cut short, or records whose
  // signatures the damage took, are the directory's bytes.
  if (covered < to && !DirectoryRunAt(r, covered, r.Size())) gap(covered, to);
  // Behind the end record and its comment: bytes no reader takes for the
  // archive's (another backup's entries appended behind it, say).
  if (trailFrom_ >= 0 && trailFrom_ < r.Size()) looseStretches_.emplace_back(trailFrom_, r.Size() - trailFrom_);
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
