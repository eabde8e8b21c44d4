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

namespace {

uint16_t Get16Le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint64_t Get64Le(const uint8_t* p) { return Get32Le(p) | static_cast<uint64_t>(Get32Le(p + 4)) << 32; }

constexpr uint32_t kDescriptorSignature = 0x08074B50;

bool KnownMethod(uint16_t m) {
  return m <= 6 || m == 8 || m == 9 || m == 10 || m == 12 || m == 14 || m == 18 || m == 19 || (m >= 93 && m <= 99);
}

// The packed size a local header gives at p (its 30 fixed bytes, its
// extra field of `extraLen` bytes at `extra`): the 32-bit field, or where
// that holds 0xFFFFFFFF the value of the zip64 field (which gives the
// unpacked size first where that field is 0xFFFFFFFF too). -1 where the
// header says its size is in a zip64 field it does not hold.
int64_t LocalPackedSize(const uint8_t* p, const uint8_t* extra, size_t extraLen) {
  const uint32_t packed = Get32Le(p + 18), size = Get32Le(p + 22);
  if (packed != 0xFFFFFFFF) return packed;
  for (size_t at = 0; extra && at + 4 <= extraLen;) {
    const uint16_t id = Get16Le(extra + at), len = Get16Le(extra + at + 2);
    if (at + 4 + len > extraLen) break;
    if (id == 1) {
      const size_t skip = size == 0xFFFFFFFF ? 8 : 0;
      if (len < skip + 8) return -1;
      const uint64_t v = Get64Le(extra + at + 4 + skip);
      return v > static_cast<uint64_t>(INT64_MAX) ? -1 : static_cast<int64_t>(v);
    }
    at += 4 + len;
  }
  return -1;
}

// Reads the archive for the recovery scan through one buffer, made once
// per scan: the scan moves forward and only steps back a little where a
// candidate header did not hold.
class TScanReader {
 public:
  static constexpr size_t kBuffer = 1 << 18;
  static constexpr size_t kWindow = kBuffer / 2;

  // A smaller buffer suits looks that leap (one header per entry).
  explicit TScanReader(TStream* s, size_t buffer = kBuffer) : s_(s), size_(s->Size()), buf_(buffer) {}
  int64_t Size() const { return size_; }
  TStream* Stream() const { return s_; }

  // n (at most kWindow) bytes at `at`, or null where the archive ends first.
  const uint8_t* At(int64_t at, size_t n) {
    if (at < 0 || at + static_cast<int64_t>(n) > size_) return nullptr;
    if (at < start_ || at + static_cast<int64_t>(n) > start_ + len_) {
      s_->Seek(at, soBeginning);
      const int64_t got = s_->Read(buf_.data(), static_cast<int64_t>(buf_.size()));
      start_ = at;
      len_ = std::max<int64_t>(got, 0);
      if (at + static_cast<int64_t>(n) > start_ + len_) return nullptr;
    }
    return buf_.data() + (at - start_);
  }

  // The next local signature at or after `from` whose 30-byte header ends
  // before `limit` and whose version needed has a high byte below 10, as
  // every real header's has; -1 when none. Where a record of a central
  // directory or an end record comes first, its place, with directory set
  // (names, fields and comments follow, no local headers).
  int64_t FindLocal(int64_t from, int64_t limit, bool* directory = nullptr) {
    if (directory) *directory = false;
    limit = std::min(limit, size_);
    for (int64_t at = std::max<int64_t>(from, 0); at + 30 <= limit;) {
      const size_t span = static_cast<size_t>(std::min<int64_t>(kWindow, limit - at));
      const uint8_t* p = At(at, span);
      if (!p) return -1;
      const uint8_t* end = p + (span - 29);
      for (const uint8_t* q = p; q < end; ++q) {
        q = static_cast<const uint8_t*>(std::memchr(q, 'P', static_cast<size_t>(end - q)));
        if (!q) break;
        if (q[1] != 'K') continue;
        if (q[2] == 3 && q[3] == 4 && q[5] < 10) return at + (q - p);
        if (directory && ((q[2] == 1 && q[3] == 2) || (q[2] == 5 && q[3] == 6) || (q[2] == 6 && q[3] == 6))) {
          *directory = true;
          return at + (q - p);
        }
      }
      at += static_cast<int64_t>(span) - 29;
    }
    return -1;
  }

 private:
  TStream* s_;
  int64_t size_;
  std::vector<uint8_t> buf_;
  int64_t start_ = -1, len_ = 0;
};

// Where a local header found by the scan and its data end, when the scan
// takes it for an entry.
struct TScanned {
  std::unique_ptr<TZipHeaderInfo> header;
  int64_t end = 0;  // the first byte after its data (and data descriptor)
};

std::atomic<int64_t> scanWork{0};

// The shared state of one scan between two places: the work it did (for
// the pump and for tests), what it learnt of streamed entries once, so
// that no byte is searched again for the same reason, and the archives
// that stand inside the bytes it walks.
class TScanState {
 public:
  // pump(true) lets the window answer now, pump(false) when it is due.
  TScanState(TScanReader& r, int64_t from, int64_t limit, std::function<void(bool)> pump)
      : r_(r),
        look_(r.Stream(), 16384),
        from_(std::max<int64_t>(from, 0)),
        limit_(std::min(limit, r.Size())),
        pump_(std::move(pump)) {}

  TScanReader& Reader() { return r_; }
  int64_t From() const { return from_; }
  int64_t Limit() const { return limit_; }

  // n bytes of work done (0 for a step that reads little, such as a
  // header taken): the window answers every 4 MB of it, and whenever the
  // clock says it is due, however little the bytes.
  void Work(int64_t n) {
    scanWork += n;
    sincePump_ += n;
    if (sincePump_ >= (4 << 20)) {
      sincePump_ = 0;
      if (pump_) pump_(true);
    } else if (pump_) {
      pump_(false);
    }
  }

  // The places after the data of a stored streamed entry starting at
  // dataStart where a descriptor stands that gives the data's length, with
  // the descriptor's length and whether it gives their CRC too: every such
  // place, in order.
  struct TStoredEnd {
    int64_t at;
    int64_t len;
    bool crcRight;
    bool Signed() const { return len == 16 || len == 24; }
  };
  std::vector<TStoredEnd> StoredEnds(int64_t dataStart);

  // The reader's FindLocal, searched a megabyte at a time with the work
  // told between, so that the window answers during a long search.
  int64_t FindLocal(int64_t from, int64_t limit, bool* directory = nullptr) {
    for (int64_t seg = std::max<int64_t>(from, 0);;) {
      const int64_t segEnd = std::min(limit, seg + (1 << 20));
      const int64_t pos = r_.FindLocal(seg, segEnd, directory);
      Work((pos < 0 ? segEnd : pos) - seg);
      if (pos >= 0 || segEnd >= std::min(limit, r_.Size())) return pos;
      seg = std::max(seg + 1, segEnd - 29);
    }
  }

  // Where an archive stands whose end record and directory lie inside the
  // walked bytes, the end of its bytes; else -1. Its entries are another
  // archive's (a zip stored in an entry of the backup, or an archive in
  // front of it), never the backup's.
  int64_t InnerArchiveEnd(int64_t at);
  // The same without moving on: the end of an inner archive that starts
  // right at `at`, else -1 (a look at a place behind the one scanned).
  int64_t InnerArchiveFrom(int64_t at);

  // The end of a deflate stream starting at bit `bit`, as decoded before
  // from there: its input end, the bytes it makes from there, and whether
  // it decoded at all.
  struct TBlockMemo {
    int64_t end;
    uint64_t made;
    bool ok;
  };
  std::unordered_map<int64_t, TBlockMemo> Blocks;

 private:
  void IndexStored();
  void FindInnerArchives();
  // The least local header offset the directory records from `dir` give,
  // those that start 46 bytes or more before dirEnd, and the last of them.
  struct TChainLeast {
    uint64_t least;
    int64_t lastStart;
  };
  TChainLeast LeastLocalFrom(int64_t dir, int64_t dirEnd);
  uint64_t RecordLocalOffset(int64_t c, const uint8_t* h);
  // Runs fn(p, at, n) over the bytes [from_, limit_) in windows that
  // overlap by `look` bytes, so that fn may look that far past each of
  // its n places.
  template <typename F>
  void Walk(size_t look, F fn);

  TScanReader& r_;
  // For looks away from the bytes walked (a directory's records, the
  // local header they lead to): the walk's window stays where it is.
  TScanReader look_;
  int64_t from_, limit_;
  std::function<void(bool)> pump_;
  int64_t sincePump_ = 0;
  bool indexed_ = false;
  std::unordered_map<int64_t, std::vector<std::pair<int64_t, int64_t>>> ends_;
  std::unordered_map<int64_t, uint32_t> prefixCrc_;
  bool innerFound_ = false;
  std::vector<std::pair<int64_t, int64_t>> inner_;
  size_t innerAt_ = 0;
  std::unordered_map<int64_t, TChainLeast> chains_;
};

template <typename F>
void TScanState::Walk(size_t look, F fn) {
  for (int64_t at = from_; at < limit_;) {
    const size_t span = static_cast<size_t>(std::min<int64_t>(TScanReader::kWindow, limit_ - at));
    const uint8_t* p = r_.At(at, span);
    if (!p) return;
    const size_t n = at + static_cast<int64_t>(span) >= limit_ ? span : (span > look ? span - look : 0);
    fn(p, at, n, span);
    Work(static_cast<int64_t>(n));
    if (n == 0) return;
    at += static_cast<int64_t>(n);
  }
}

// One pass finds the data starts of the streamed stored headers, a second
// every descriptor whose length leads back to one of them, a third the
// CRC of the bytes up to each such place: the CRC of the data between a
// start and a descriptor follows from the two without reading them again.
void TScanState::IndexStored() {
  indexed_ = true;
  // In file order as found (nearly sorted already): a set of hundreds of
  // thousands of places would cost more to make and free than the search.
  std::vector<int64_t> starts;
  Walk(30, [&](const uint8_t* p, int64_t at, size_t n, size_t span) {
    for (size_t i = 0; i < n && i + 30 <= span; ++i) {
      const uint8_t* q = static_cast<const uint8_t*>(std::memchr(p + i, 'P', n - i));
      if (!q) break;
      i = static_cast<size_t>(q - p);
      if (i + 30 > span || q[1] != 'K' || q[2] != 3 || q[3] != 4 || q[5] >= 10) continue;
      const uint16_t flags = Get16Le(q + 6), method = Get16Le(q + 8);
      if (!(flags & 8) || (flags & 1) || method != 0) continue;
      const int64_t d = at + static_cast<int64_t>(i) + 30 + Get16Le(q + 26) + Get16Le(q + 28);
      if (d <= limit_) starts.push_back(d);
    }
  });
  if (starts.empty()) return;
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  Work(0);
  auto add = [&](int64_t q, uint64_t length, int64_t len) {
    if (length > static_cast<uint64_t>(q - from_)) return;
    const int64_t d = q - static_cast<int64_t>(length);
    if (q + len <= limit_ && std::binary_search(starts.begin(), starts.end(), d)) ends_[d].emplace_back(q, len);
  };
  // Empty data: the descriptor stands at the start itself. Looked at in
  // file order, so that the reader's window moves forward only.
  for (const int64_t d : starts) {
    Work(0);
    if (const uint8_t* q = r_.At(d, 24); q || (q = r_.At(d, 12))) {
      const bool sig = Get32Le(q) == kDescriptorSignature;
      const uint8_t* v = q + (sig ? 4 : 0);
      if (Get32Le(v + 4) == 0 && Get32Le(v + 8) == 0) add(d, 0, sig ? 16 : 12);
    }
  }
  Walk(24, [&](const uint8_t* p, int64_t at, size_t n, size_t span) {
    for (size_t i = 0; i < n && i + 12 <= span; ++i) {
      const uint8_t* q = p + i;
      const int64_t pos = at + static_cast<int64_t>(i);
      const uint32_t a = Get32Le(q + 4), b = Get32Le(q + 8);
      if (a == b && a != 0) add(pos, a, 12);
      if (i + 16 <= span && Get32Le(q) == kDescriptorSignature) {
        const uint32_t c = Get32Le(q + 12);
        if (b == c && b != 0) add(pos, b, 16);
        if (i + 24 <= span && Get64Le(q + 8) == Get64Le(q + 16) && Get64Le(q + 8) != 0) add(pos, Get64Le(q + 8), 24);
      }
      if (i + 20 <= span && Get64Le(q + 4) == Get64Le(q + 12) && Get64Le(q + 4) != 0 && Get32Le(q + 8) != a)
        add(pos, Get64Le(q + 4), 20);
    }
  });
  std::vector<int64_t> places;
  for (auto& [d, list] : ends_) {
    Work(0);
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    places.push_back(d);
    for (const auto& e : list) places.push_back(e.first);
  }
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
  uLong crc = crc32(0, nullptr, 0);
  int64_t at = from_;
  for (const int64_t place : places) {
    Work(0);
    while (at < place) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(TScanReader::kWindow, place - at));
      const uint8_t* p = r_.At(at, n);
      if (!p) return;
      crc = crc32(crc, p, static_cast<uInt>(n));
      Work(static_cast<int64_t>(n));
      at += static_cast<int64_t>(n);
    }
    prefixCrc_[place] = static_cast<uint32_t>(crc);
  }
}

std::vector<TScanState::TStoredEnd> TScanState::StoredEnds(int64_t dataStart) {
  if (!indexed_) IndexStored();
  std::vector<TStoredEnd> out;
  const auto it = ends_.find(dataStart);
  if (it == ends_.end()) return out;
  const auto from = prefixCrc_.find(dataStart);
  if (from == prefixCrc_.end()) return out;
  for (const auto& [q, len] : it->second) {
    const auto to = prefixCrc_.find(q);
    if (to == prefixCrc_.end()) continue;
    // The CRC of the bytes before the start, moved past the data, leaves
    // the data's own CRC.
    uLong moved = from->second;
    for (int64_t rest = q - dataStart; rest > 0;) {
      const int64_t step = std::min<int64_t>(rest, 1 << 30);
      moved = crc32_combine(moved, 0, static_cast<z_off_t>(step));
      rest -= step;
    }
    const uint32_t crc = static_cast<uint32_t>(to->second ^ moved);
    const uint8_t* p = r_.At(q, static_cast<size_t>(len));
    if (p) out.push_back({q, len, Get32Le(p + (len == 16 || len == 24 ? 4 : 0)) == crc});
  }
  return out;
}

// The local header offset a directory record at c gives (`h`: its 46
// fixed bytes), from its zip64 field where the 32-bit one says so;
// UINT64_MAX where that field lacks it.
uint64_t TScanState::RecordLocalOffset(int64_t c, const uint8_t* h) {
  const uint16_t nameLen = Get16Le(h + 28), extraLen = Get16Le(h + 30);
  // In the zip64 field the offset follows the sizes it also holds.
  const size_t skip = (Get32Le(h + 24) == 0xFFFFFFFF ? 8 : 0) + (Get32Le(h + 20) == 0xFFFFFFFF ? 8 : 0);
  uint64_t local = Get32Le(h + 42);
  if (local != 0xFFFFFFFF) return local;
  const uint8_t* x = extraLen ? look_.At(c + 46 + nameLen, extraLen) : nullptr;
  for (size_t k = 0; x && k + 4 <= extraLen;) {
    const uint16_t id = Get16Le(x + k), len = Get16Le(x + k + 2);
    if (k + 4 + len > extraLen) break;
    if (id == 1) return len >= skip + 8 ? Get64Le(x + k + 4 + skip) : UINT64_MAX;
    k += 4 + len;
  }
  return UINT64_MAX;
}

// The records that chain from c (each behind the one before, by the
// lengths it gives, while they carry their signature) are walked once for
// every end record that names one of them as its directory's start: what
// a chain gives from each of its records is kept. Where the chain reaches
// past the end record asking (records that run across it), that one's
// records are walked on their own, up to it.
TScanState::TChainLeast TScanState::LeastLocalFrom(int64_t dir, int64_t dirEnd) {
  std::vector<std::pair<int64_t, uint64_t>> path;
  TChainLeast tail{UINT64_MAX, -1};
  for (int64_t c = dir;;) {
    if (const auto it = chains_.find(c); it != chains_.end()) {
      tail = it->second;
      break;
    }
    const uint8_t* h = look_.At(c, 46);
    if (!h || Get32Le(h) != CentralSignature) break;
    const int64_t next = c + 46 + Get16Le(h + 28) + Get16Le(h + 30) + Get16Le(h + 32);
    path.emplace_back(c, RecordLocalOffset(c, h));
    Work(46);
    c = next;
  }
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    tail.least = std::min(tail.least, it->second);
    if (tail.lastStart < 0) tail.lastStart = it->first;
    chains_[it->first] = tail;
  }
  if (tail.lastStart < 0 || tail.lastStart + 46 <= dirEnd) return tail;
  TChainLeast own{UINT64_MAX, -1};
  for (int64_t c = dir; c + 46 <= dirEnd;) {
    const uint8_t* h = look_.At(c, 46);
    if (!h || Get32Le(h) != CentralSignature) break;
    const int64_t next = c + 46 + Get16Le(h + 28) + Get16Le(h + 30) + Get16Le(h + 32);
    own.least = std::min(own.least, RecordLocalOffset(c, h));
    own.lastStart = c;
    Work(46);
    c = next;
  }
  return own;
}

// An end record at e whose directory stands in front of it (its size and
// offset from the end record, or from the zip64 end record in front of
// it), and whose records point at a local header, shows an archive: from
// the first of its local headers, in whatever order its records list them
// (or from its directory, when it has no entries), to the end of its
// comment.
void TScanState::FindInnerArchives() {
  innerFound_ = true;
  std::unordered_set<int64_t> walked;  // each directory's records are read once
  Walk(22, [&](const uint8_t* p, int64_t at, size_t n, size_t span) {
    for (size_t i = 0; p && i < n && i + 22 <= span; ++i) {
      const uint8_t* q = static_cast<const uint8_t*>(std::memchr(p + i, 'P', n - i));
      if (!q) break;
      i = static_cast<size_t>(q - p);
      if (i + 22 > span || q[1] != 'K' || q[2] != 5 || q[3] != 6) continue;
      const int64_t e = at + static_cast<int64_t>(i);
      const int64_t end = std::min(limit_, e + 22 + Get16Le(q + 20));
      uint64_t size = Get32Le(q + 12), offset = Get32Le(q + 16), count = Get16Le(q + 10);
      int64_t dirEnd = e;
      if (size == 0xFFFFFFFF || offset == 0xFFFFFFFF || count == 0xFFFF) {
        // Zip64: the zip64 end record stands in front of its locator.
        const uint8_t* l = look_.At(e - 20, 20);
        const uint8_t* z = l && Get32Le(l) == Zip64LocatorSignature ? look_.At(e - 20 - 56, 56) : nullptr;
        if (!z || Get32Le(z) != Zip64EndSignature) continue;
        count = Get64Le(z + 32);
        size = Get64Le(z + 40);
        offset = Get64Le(z + 48);
        dirEnd = e - 20 - 56;
      }
      if (size > static_cast<uint64_t>(dirEnd - from_) || offset > static_cast<uint64_t>(dirEnd)) continue;
      const int64_t dir = dirEnd - static_cast<int64_t>(size);
      if (count == 0 && dir == dirEnd) {
        inner_.emplace_back(dir, end);
        continue;
      }
      if (!walked.insert(dir).second) continue;
      const int64_t base = dir - static_cast<int64_t>(offset);
      // The least local header offset its records give: only those below
      // the directory's own offset count, and where the least of all is
      // below it, it is the least of those.
      const TChainLeast m = LeastLocalFrom(dir, dirEnd);
      const int64_t first = m.least < offset ? base + static_cast<int64_t>(m.least) : -1;
      // Only where its offsets lead to a local header: an end record
      // that shows no archive whole (offsets moved, damaged) keeps nothing
      // from the scan.
      const uint8_t* l = first >= from_ && first < dir ? look_.At(first, 4) : nullptr;
      if (l && Get32Le(l) == LocalSignature) inner_.emplace_back(first, end);
      // The pass goes on behind this end record: the bytes of the comment
      // are looked at anyway, end records in it make no archive whose
      // start lies behind this one's.
    }
  });
  std::sort(inner_.begin(), inner_.end());
}

int64_t TScanState::InnerArchiveEnd(int64_t at) {
  if (!innerFound_) FindInnerArchives();
  while (innerAt_ < inner_.size() && inner_[innerAt_].second <= at) ++innerAt_;
  int64_t end = -1;
  for (size_t k = innerAt_; k < inner_.size() && inner_[k].first <= at; ++k)
    if (inner_[k].second > at) end = std::max(end, inner_[k].second);
  return end;
}

int64_t TScanState::InnerArchiveFrom(int64_t at) {
  if (!innerFound_) FindInnerArchives();
  const auto it = std::lower_bound(inner_.begin(), inner_.end(), std::make_pair(at, int64_t{-1}));
  int64_t end = -1;
  for (auto k = it; k != inner_.end() && k->first == at; ++k) end = std::max(end, k->second);
  return end;
}

// The data descriptor that follows an entry's data at `at`, when it holds
// the CRC and sizes the data really have: its length, else 0. With and
// without its signature, with 32-bit and with 64-bit sizes. With check_crc
// false the sizes alone decide.
int64_t DescriptorAt(TScanReader& r, int64_t at, int64_t limit, uint32_t crc, uint64_t packed, uint64_t size,
                     bool checkCrc = true) {
  for (const int sig : {4, 0}) {
    for (const int wide : {0, 1}) {
      const int64_t len = sig + 4 + (wide ? 16 : 8);
      if (at + len > limit) continue;
      const uint8_t* p = r.At(at, static_cast<size_t>(len));
      if (!p) continue;
      if (sig && Get32Le(p) != kDescriptorSignature) continue;
      const uint8_t* d = p + sig;
      const uint64_t c = wide ? Get64Le(d + 4) : Get32Le(d + 4);
      const uint64_t u = wide ? Get64Le(d + 12) : Get32Le(d + 8);
      if ((!checkCrc || Get32Le(d) == crc) && c == packed && u == size) return len;
    }
  }
  return 0;
}

// True when what stands at `at` can follow an entry: another local header,
// the directory, an end record, or the end of the scanned bytes.
bool BoundaryAt(TScanReader& r, int64_t at, int64_t limit) {
  if (at >= limit) return true;
  const uint8_t* p = r.At(at, 4);
  if (!p) return true;
  const uint32_t sig = Get32Le(p);
  return sig == LocalSignature || sig == CentralSignature || sig == EndSignature || sig == Zip64EndSignature ||
         sig == kDescriptorSignature;
}

// Decodes the deflate stream at dataStart to its end: its packed length,
// size and CRC. Where the decoding meets a block it decoded before from
// another start, the stream's end and size from there are known: only
// where a descriptor there fits them is the stream decoded on for its CRC.
// False where the data are no deflate stream.
bool InflateScanned(TScanState& st, int64_t dataStart, int64_t limit, uint64_t& packed, uint64_t& size,
                    uint32_t& crc) {
  TScanReader& r = st.Reader();
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  struct TEnd {
    z_stream* z;
    ~TEnd() { inflateEnd(z); }
  } end{&z};
  static thread_local std::vector<uint8_t> sink(65536);
  uint32_t reg = 0xFFFFFFFF;
  int64_t in = dataStart;
  uint64_t made = 0;
  std::vector<std::pair<int64_t, uint64_t>> visited;
  bool checked = false;  // a block decoded before led to a fitting descriptor
  auto known = [&](int64_t bit) -> int {
    // 1: go on decoding; 0: no descriptor can fit; -1: no deflate stream.
    if (checked) return 1;
    const auto it = st.Blocks.find(bit);
    if (it == st.Blocks.end()) {
      visited.emplace_back(bit, made);
      return 1;
    }
    const TScanState::TBlockMemo m = it->second;
    for (const auto& v : visited) st.Blocks[v.first] = {m.end, m.made + made - v.second, m.ok};
    if (!m.ok) return -1;
    if (!DescriptorAt(r, m.end, limit, 0, static_cast<uint64_t>(m.end - dataStart), made + m.made, false)) return 0;
    checked = true;
    return 1;
  };
  if (const int k = known(dataStart * 8); k <= 0) return false;
  auto failed = [&](const z_stream& zs) {
    // A distance beyond the output depends on where the decoding began:
    // that is no finding about the block.
    if (zs.msg && std::strstr(zs.msg, "too far")) return false;
    for (const auto& v : visited) st.Blocks[v.first] = {0, 0, false};
    return false;
  };
  for (int rc = Z_OK; rc != Z_STREAM_END;) {
    // With the input all taken, inflate may still hold output to give: it
    // is called on until it ends or makes no progress.
    if (z.avail_in == 0 && in < limit) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(TScanReader::kWindow / 4, limit - in));
      const uint8_t* b = r.At(in, n);
      if (!b) return false;
      z.next_in = const_cast<Bytef*>(b);
      z.avail_in = static_cast<uInt>(n);
      in += static_cast<int64_t>(n);
    }
    z.next_out = sink.data();
    z.avail_out = static_cast<uInt>(sink.size());
    const uInt before = z.avail_in;
    rc = inflate(&z, Z_BLOCK);
    const size_t out = sink.size() - z.avail_out;
    reg = UpdateCrc32(reg, sink.data(), out);
    made += out;
    st.Work(static_cast<int64_t>(out + (before - z.avail_in)));
    if (rc < 0 && rc != Z_BUF_ERROR) return failed(z);
    if (rc == Z_BUF_ERROR && out == 0 && before == z.avail_in) return false;
    if (rc != Z_STREAM_END && (z.data_type & 128)) {
      const int64_t bit = (in - static_cast<int64_t>(z.avail_in)) * 8 - (z.data_type & 63);
      if (const int k = known(bit); k <= 0) return false;
      // A look at a descriptor moves the reader's window.
      if (z.avail_in) {
        const uint8_t* b = r.At(in - static_cast<int64_t>(z.avail_in), z.avail_in);
        if (!b) return false;
        z.next_in = const_cast<Bytef*>(b);
      }
    }
  }
  packed = static_cast<uint64_t>(in - dataStart) - z.avail_in;
  size = made;
  crc = ~reg;
  const int64_t streamEnd = dataStart + static_cast<int64_t>(packed);
  for (const auto& v : visited) st.Blocks[v.first] = {streamEnd, made - v.second, true};
  return true;
}

// A directory record read by its lengths alone, its signature not looked
// at: where its entry's local header is and how many bytes its data take.
struct TChainedRecord {
  int64_t offset;
  uint64_t packed;
  bool descriptor;
  AnsiString name;
};

// The records of a directory from `from`, read one behind the other by
// the lengths each gives of its name, extra field and comment, whatever
// their signatures hold. Only where that chain of lengths ends exactly at
// `end` (where the end record or the zip64 end record stands) are they
// the directory's records; else none. Work linear in the bytes walked.
std::vector<TChainedRecord> ChainedRecords(TScanState& st, int64_t from, int64_t end) {
  TScanReader& r = st.Reader();
  std::vector<TChainedRecord> out;
  if (from < 0 || from >= end) return out;
  int64_t at = from;
  while (at + 46 <= end) {
    const uint8_t* p = r.At(at, 46);
    if (!p) return {};
    const uint16_t n = Get16Le(p + 28), e = Get16Le(p + 30), c = Get16Le(p + 32);
    if (n == 0) return {};
    TChainedRecord rec{static_cast<int64_t>(Get32Le(p + 42)), Get32Le(p + 20), (Get16Le(p + 8) & 8) != 0, {}};
    // Sizes and offsets kept in a zip64 field are not worked out here:
    // such a record claims nothing.
    const bool wide = Get32Le(p + 20) == 0xFFFFFFFF || Get32Le(p + 42) == 0xFFFFFFFF;
    const uint8_t* name = r.At(at + 46, n);
    if (!name) return {};
    rec.name.assign(reinterpret_cast<const char*>(name), n);
    if (!wide) out.push_back(std::move(rec));
    at += 46 + n + e + c;
    st.Work(46 + n);
  }
  if (at != end) return {};
  return out;
}

// True where the stored, unencrypted data at `dataStart` begin with a
// local header: a zip stored in the entry.
bool StoredZipAt(TScanReader& r, int64_t dataStart, uint16_t flags, uint16_t method) {
  if (method != 0 || (flags & 1)) return false;
  const uint8_t* p = r.At(dataStart, 4);
  return p && Get32Le(p) == LocalSignature;
}

// Where a local header stands at `at` whose signature alone is damaged
// (one of its four bytes) and whose header and sizes hold together (the
// data end where the archive goes on), the end of its data; else -1. Its
// bytes are that entry's, though it cannot be taken.
int64_t DamagedHeaderEnd(TScanState& st, int64_t at, int64_t limit) {
  TScanReader& r = st.Reader();
  const uint8_t* p = r.At(at, 30);
  if (!p || Get32Le(p) == LocalSignature) return -1;
  int wrong = 0;
  for (int k = 0; k < 4; ++k) wrong += p[k] != static_cast<uint8_t>(LocalSignature >> (8 * k));
  const uint16_t method = Get16Le(p + 8), n = Get16Le(p + 26);
  if (wrong != 1 || p[5] >= 10 || !KnownMethod(method) || n == 0) return -1;
  const uint16_t flags = Get16Le(p + 6);
  const uint64_t packed = Get32Le(p + 18);
  const int64_t data = at + 30 + n + Get16Le(p + 28);
  if (data > limit) return -1;
  const uint8_t* name = r.At(at + 30, n);
  if (!name || std::memchr(name, 0, n)) return -1;
  const bool descriptor = (flags & 8) != 0;
  if (packed <= static_cast<uint64_t>(limit - data) && (packed != 0 || !descriptor)) {
    const int64_t dataEnd = data + static_cast<int64_t>(packed);
    for (const int64_t d : {0, 16, 12, 24, 20}) {
      if ((d != 0 && !descriptor) || dataEnd + d > limit) continue;
      if (BoundaryAt(r, dataEnd + d, limit)) return dataEnd + d;
    }
  }
  // A zip stored in it whose end its sizes do not show (written to a
  // stream, or cut short) claims up to its own end record's end, else
  // what is left.
  if (!StoredZipAt(r, data, flags, method)) return -1;
  const int64_t inner = st.InnerArchiveEnd(data);
  return inner > data ? inner : limit;
}

// The entry of a local header whose signature alone is damaged (as
// DamagedHeaderEnd found it), named by its name field and listed as
// damaged: its bytes are not taken, but it is not left out unnamed.
std::unique_ptr<TZipHeaderInfo> DamagedHeaderEntry(TScanReader& r, int64_t at, TOEMConvert mode) {
  const uint8_t* p = r.At(at, 30);
  if (!p) return nullptr;
  const uint16_t n = Get16Le(p + 26);
  std::vector<uint8_t> copy(p, p + 30);
  const uint8_t* name = r.At(at + 30, n);
  if (!name) return nullptr;
  copy.insert(copy.end(), name, name + n);
  for (int k = 0; k < 4; ++k) copy[k] = static_cast<uint8_t>(LocalSignature >> (8 * k));
  TMemoryStream m;
  m.Write(copy.data(), static_cast<int64_t>(copy.size()));
  m.Seek(0, soBeginning);
  auto h = std::make_unique<TZipHeaderInfo>(mode);
  if (!h->ReadLocalHeader(&m)) return nullptr;
  h->SetLocalHeaderOffset64(static_cast<uint64_t>(at));
  h->FoundByScan = true;
  h->ExtentUnknown = true;
  return h;
}

// Where the directory stands at `at`, its record signatures damaged (and
// its end record perhaps cut off), behind the entries the scan took: a
// record there that names one of them (`taken`: place and entry, by place)
// at that entry's place shows it. The end of the records that chain from
// it (each behind the one before, by the lengths it gives, up to a local
// header or an end record), no more than `limit`; else -1.
int64_t DamagedDirectoryEnd(TScanState& st, int64_t at, int64_t limit,
                            const std::vector<std::pair<int64_t, const TZipHeaderInfo*>>& taken) {
  TScanReader& r = st.Reader();
  const uint8_t* p = r.At(at, 46);
  if (!p || Get32Le(p) == CentralSignature || Get32Le(p) == LocalSignature || at + 46 > limit) return -1;
  const uint16_t n = Get16Le(p + 28);
  const int64_t local = static_cast<int64_t>(Get32Le(p + 42));
  const auto it =
      std::lower_bound(taken.begin(), taken.end(), local, [](const auto& t, int64_t v) { return t.first < v; });
  if (n == 0 || it == taken.end() || it->first != local) return -1;
  const AnsiString stored = it->second->StoredNameBytes();
  if (stored.size() != n) return -1;
  const uint8_t* name = r.At(at + 46, n);
  if (!name || std::memcmp(name, stored.data(), n) != 0) return -1;
  int64_t end = at;
  while (end + 46 <= limit) {
    const uint8_t* q = r.At(end, 46);
    if (!q) break;
    const uint32_t sig = Get32Le(q);
    if (sig == LocalSignature || sig == EndSignature || sig == Zip64EndSignature || sig == Zip64LocatorSignature) break;
    if (Get16Le(q + 28) == 0) break;
    end += 46 + Get16Le(q + 28) + Get16Le(q + 30) + Get16Le(q + 32);
    st.Work(46);
  }
  return std::min(end, limit);
}

// True where what stands at `at` (a record signature of a directory, or
// an end record) is a directory: the records that follow, by the lengths
// each gives, each carry their signature up to an end record (a zip64 one
// too), or for as many as a false run in an entry's data would never
// hold. An end record counts as itself.
bool DirectoryRunAt(TScanReader& r, int64_t at, int64_t limit) {
  for (int k = 0; k < 64; ++k) {
    const uint8_t* p = r.At(at, 4);
    if (!p) return k > 0;
    const uint32_t sig = Get32Le(p);
    if (sig == EndSignature || sig == Zip64EndSignature) return true;
    if (sig != CentralSignature) return false;
    // A directory cut short after a whole record, or in its first one by
    // the end of the file.
    const uint8_t* q = at + 46 <= limit ? r.At(at, 46) : nullptr;
    if (!q) return k > 0 || at + 46 > r.Size();
    at += 46 + Get16Le(q + 28) + Get16Le(q + 30) + Get16Le(q + 32);
  }
  return true;
}

}  // namespace

int64_t ScanWorkDone() { return scanWork.load(); }

// Reads the local header at `at` (found by its signature) and works out
// where its data end. False when the bytes there are no entry the scan can
// take: a header that does not hold together or data that run past
// `limit`. A streamed entry whose end cannot be told (no descriptor fits
// its data, or more than one could end it) is taken as damaged, with its
// data unknown. `skip` is where the scan goes on then: behind the header's
// name and extra field where the header holds together (a field may hold
// what looks like a header), else one byte on.
static bool TakeScanned(TScanState& st, int64_t at, TOEMConvert mode, TScanned& out, int64_t& skip) {
  TScanReader& r = st.Reader();
  const int64_t limit = st.Limit();
  skip = at + 1;
  const uint8_t* p = r.At(at, 30);
  if (!p) return false;
  const uint16_t flags = Get16Le(p + 6), method = Get16Le(p + 8), nameLen = Get16Le(p + 26),
                 extraLen = Get16Le(p + 28);
  const int64_t dataStart = at + 30 + nameLen + extraLen;
  if (nameLen == 0 || !KnownMethod(method) || dataStart > limit) return false;
  const uint8_t* name = r.At(at + 30, nameLen);
  if (!name || std::memchr(name, 0, nameLen)) return false;
  auto h = std::make_unique<TZipHeaderInfo>(mode);
  TStream* s = r.Stream();
  s->Seek(at, soBeginning);
  if (!h->ReadLocalHeader(s)) return false;
  h->FoundByScan = true;
  skip = dataStart;
  if (!(flags & 8)) {
    // The header gives the sizes.
    const uint64_t packed = h->GetCompressedSize();
    if (packed > static_cast<uint64_t>(limit - dataStart)) {
      // Cut short: where its stored data are a zip, nothing in them is the
      // archive's own; it is listed as damaged and claims what is left.
      if (!StoredZipAt(r, dataStart, flags, method)) return false;
      h->ExtentUnknown = true;
      out.end = limit;
      out.header = std::move(h);
      return true;
    }
    out.end = dataStart + static_cast<int64_t>(packed);
    out.header = std::move(h);
    return true;
  }
  // Written to a stream: the sizes and the CRC follow the data, in a
  // descriptor, and the data's end is found from the data themselves.
  // Where it cannot be, the entry is listed as damaged and the scan goes on
  // behind its header.
  auto unknown = [&]() {
    h->ExtentUnknown = true;
    out.end = dataStart;
    out.header = std::move(h);
    return true;
  };
  if ((flags & 1) || (method != 0 && method != 8)) return unknown();
  uint32_t crc = 0;
  uint64_t packed = 0, size = 0;
  int64_t descriptor = 0;
  // Some writers give the sizes in the header all the same: they hold
  // where a descriptor with those sizes follows the data.
  if (h->GetCompressedSize() != 0 && h->GetCompressedSize() <= static_cast<uint64_t>(limit - dataStart)) {
    const int64_t at2 = dataStart + static_cast<int64_t>(h->GetCompressedSize());
    for (const int sig : {4, 0}) {
      if (descriptor || at2 + sig + 12 > limit) continue;
      const uint8_t* d = r.At(at2, static_cast<size_t>(sig + 12));
      if (!d || (sig && Get32Le(d) != kDescriptorSignature)) continue;
      if (Get32Le(d + sig + 4) == h->CompressedSize && Get32Le(d + sig + 8) == h->UncompressedSize) {
        crc = Get32Le(d + sig);
        packed = h->GetCompressedSize();
        size = h->GetUncompressedSize();
        descriptor = sig + 12;
      }
    }
  }
  if (descriptor) {
  } else if (method == 8) {
    // Decoded to the end of its deflate stream.
    if (!InflateScanned(st, dataStart, limit, packed, size, crc)) return unknown();
    const int64_t streamEnd = dataStart + static_cast<int64_t>(packed);
    descriptor = DescriptorAt(r, streamEnd, limit, crc, packed, size);
    if (!descriptor) {
      // The stream's end is the data's end, whatever the descriptor says:
      // nothing in those bytes is another entry's. A descriptor that gives
      // their sizes but another CRC is that of data that are damaged (the
      // check says so when the entry is restored); without one, the entry
      // is damaged, its data passed over.
      descriptor = DescriptorAt(r, streamEnd, limit, 0, packed, size, false);
      const uint8_t* d = descriptor ? r.At(streamEnd, static_cast<size_t>(descriptor)) : nullptr;
      if (!d) {
        h->ExtentUnknown = true;
        out.end = streamEnd;
        out.header = std::move(h);
        return true;
      }
      crc = Get32Le(d + (descriptor == 16 || descriptor == 24 ? 4 : 0));
    }
  } else {
    // Stored: the data end where a descriptor follows that gives their
    // length, behind which the archive goes on (another header, the
    // directory, or the end). Data may hold such bytes themselves (a
    // descriptor of the bytes in front, a false header behind it), and the
    // real descriptor may be damaged. One place that carries the
    // descriptor's signature and the data's CRC is the end, whatever fits
    // inside (also before damaged bytes, where it is the only one);
    // failing that, one that carries the signature and the length alone
    // is the end of data that are damaged (its CRC says so when the entry
    // is restored): never an earlier fit without the signature. Only then
    // a lone fit without it. Where no place or more than one fits, the end
    // cannot be told.
    const auto ends = st.StoredEnds(dataStart);
    std::vector<TScanState::TStoredEnd> signedRight, signedWrong, plainRight, plainWrong;
    // An end behind which a whole archive starts that ends before another
    // signed end with the data's CRC: that archive is a zip stored in the
    // data (behind a descriptor of nothing, say), not the archive going on.
    auto zipInData = [&](const TScanState::TStoredEnd& e) {
      const int64_t inner = st.InnerArchiveFrom(e.at + e.len);
      if (inner < 0) return false;
      return std::any_of(ends.begin(), ends.end(),
                         [&](const TScanState::TStoredEnd& o) { return o.Signed() && o.crcRight && o.at >= inner; });
    };
    for (const auto& e : ends) {
      if (!BoundaryAt(r, e.at + e.len, limit) || zipInData(e)) continue;
      (e.Signed() ? (e.crcRight ? signedRight : signedWrong) : (e.crcRight ? plainRight : plainWrong)).push_back(e);
    }
    // A signed fit with the data's CRC before damaged bytes (directory
    // records that lost their signatures) still outweighs any fit without
    // the signature.
    std::vector<TScanState::TStoredEnd> anySignedRight;
    for (const auto& e : ends)
      if (e.Signed() && e.crcRight) anySignedRight.push_back(e);
    const TScanState::TStoredEnd* chosen = nullptr;
    if (signedRight.size() == 1)
      chosen = &signedRight[0];
    else if (signedRight.empty() && anySignedRight.size() == 1)
      chosen = &anySignedRight[0];
    else if (anySignedRight.empty() && signedWrong.size() == 1)
      chosen = &signedWrong[0];
    else if (anySignedRight.empty() && signedWrong.empty() && plainRight.size() == 1)
      chosen = &plainRight[0];
    if (chosen) {
      packed = size = static_cast<uint64_t>(chosen->at - dataStart);
      descriptor = chosen->len;
      const uint8_t* d = r.At(chosen->at, static_cast<size_t>(descriptor));
      crc = d ? Get32Le(d + (chosen->Signed() ? 4 : 0)) : 0;
    }
  }
  if (!descriptor) {
    // A stored zip whose end cannot be told: its own end record shows
    // where it ends, else it claims what is left.
    if (StoredZipAt(r, dataStart, flags, method)) {
      const int64_t inner = st.InnerArchiveEnd(dataStart);
      h->ExtentUnknown = true;
      out.end = inner > dataStart ? inner : limit;
      out.header = std::move(h);
      return true;
    }
    return unknown();
  }
  h->Crc32 = crc;
  h->SetCompressedSize64(packed);
  h->SetUncompressedSize64(size);
  out.end = dataStart + static_cast<int64_t>(packed) + descriptor;
  out.header = std::move(h);
  return true;
}

namespace {
// The clock the pump goes by: the seam's, so that a test can drive it.
uint32_t ClockMs() { return Seams().TickCount ? Seams().TickCount() : ::GetTickCount(); }
}  // namespace

// The local header in front of an archive found at [start, end) whose
// data, as the header declares them, hold the whole of it: that archive
// is another's, stored in an entry of an archive whose own directory is
// lost (a backup cut short in or behind its directory). Declared by the
// header's sizes (32-bit, or 64-bit in its zip64 field) whatever its
// method, or, written to a stream, up to the descriptor the data lead
// to. Sizes that reach past the file show a damaged header. That header's
// place and the end of its data, else -1; each header in front is looked
// at once.
namespace {
std::pair<int64_t, int64_t> HolderOf(TScanState& st, int64_t start, int64_t end, TOEMConvert mode) {
  TScanReader& r = st.Reader();
  for (int64_t at = 0;;) {
    const int64_t pos = st.FindLocal(at, start);
    if (pos < 0) return {-1, -1};
    at = pos + 1;
    st.Work(0);
    const uint8_t* p = r.At(pos, 30);
    if (!p) return {-1, -1};
    const uint16_t flags = Get16Le(p + 6), method = Get16Le(p + 8), n = Get16Le(p + 26), e = Get16Le(p + 28);
    const int64_t data = pos + 30 + n + e;
    if (n == 0 || data > start) continue;
    std::vector<uint8_t> extra;
    if (e) {
      const uint8_t* x = r.At(pos + 30 + n, e);
      if (!x) continue;
      extra.assign(x, x + e);
    }
    const int64_t packed = LocalPackedSize(p, extra.data(), extra.size());
    // The sizes in the header (also where a descriptor follows, as some
    // writers give them there too).
    if (packed > 0 && packed <= r.Size() - data) {
      const int64_t dataEnd = data + packed;
      if (dataEnd >= end) return {pos, dataEnd};
      continue;
    }
    if (!(flags & 8) || packed != 0) continue;
    // Written to a stream: a stored zip starting right at its data is held
    // whole, whatever its end shows; else the data end where the scan finds
    // their end.
    if (method == 0 && !(flags & 1) && data == start) return {pos, end};
    TScanned taken;
    int64_t skip = 0;
    if (TakeScanned(st, pos, mode, taken, skip) && !taken.header->ExtentUnknown && taken.end >= end)
      return {pos, taken.end};
  }
}

// True where an entry stands whole in front of `start` and no archive
// ends there (no directory or end record outside the entries taken): the
// archive at `start` is then no archive after another, nor one behind a
// program, but one that an entry of the file's own archive holds, whose
// header the damage hid.
bool EntryInFront(TScanReader& r, int64_t start, TOEMConvert mode, const std::function<void(bool)>& pump) {
  TScanState st(r, 0, start, pump);
  bool entry = false;
  for (int64_t at = 0;;) {
    st.Work(0);
    // Looked at a little past the start, so that a directory or end
    // record that starts in front of it is seen whole.
    bool directory = false;
    const int64_t pos = st.FindLocal(at, std::min(r.Size(), start + 46), &directory);
    if (pos < 0 || pos >= start) return entry;
    if (directory) {
      if (DirectoryRunAt(r, pos, r.Size())) return false;
      at = pos + 1;
      continue;
    }
    TScanned taken;
    int64_t skip = pos + 1;
    if (TakeScanned(st, pos, mode, taken, skip) && !taken.header->ExtentUnknown && taken.end <= start) {
      entry = true;
      at = std::max(taken.end, pos + 1);
    } else {
      at = pos + 1;
    }
  }
}

// True where a local header whose signature alone is damaged (one of its
// four bytes) stands right in front of `start`, its name and extra field
// ending there: its data start where the archive at `start` does, which
// is then a zip stored in that entry. Looked for in the bytes a name and
// an extra field can take, read once.
bool DamagedHeaderRightInFront(TStream* s, int64_t start) {
  const int64_t from = std::max<int64_t>(0, start - 30 - 2 * 65535);
  if (start - from < 31) return false;
  std::vector<uint8_t> b(static_cast<size_t>(start - from));
  s->Seek(from, soBeginning);
  if (s->Read(b.data(), static_cast<int64_t>(b.size())) != static_cast<int64_t>(b.size())) return false;
  for (size_t i = 0; i + 31 <= b.size(); ++i) {
    const uint8_t* p = b.data() + i;
    int wrong = 0;
    for (int k = 0; k < 4; ++k) wrong += p[k] != static_cast<uint8_t>(LocalSignature >> (8 * k));
    const uint16_t n = Get16Le(p + 26), e = Get16Le(p + 28);
    if (wrong == 1 && p[5] < 10 && n > 0 && from + static_cast<int64_t>(i) + 30 + n + e == start) return true;
  }
  return false;
}

// True where a local header or a directory or end record stands at or
// behind `from`: another archive's entries go on behind the one whose end
// record was read.
bool StructuresBehind(TScanState& st, int64_t from) {
  bool directory = false;
  return st.FindLocal(from, st.Reader().Size(), &directory) >= 0;
}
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

namespace {
// Where the directory records met say their archive was made: by each
// record's name, and how many records say each.
struct TMakers {
  std::unordered_map<AnsiString, uint8_t> byName;
  std::unordered_map<int, int> votes;
};

// The directory records chained from `at` (each carrying its signature),
// up to `limit`: where each says its archive was made, by its name.
void NoteMakers(TScanState& st, int64_t at, int64_t limit, TMakers& makers) {
  TScanReader& r = st.Reader();
  for (int k = 0; at + 46 <= limit; ++k) {
    const uint8_t* p = r.At(at, 46);
    if (!p || Get32Le(p) != CentralSignature) return;
    const uint16_t n = Get16Le(p + 28);
    const uint8_t host = p[5];
    const int64_t next = at + 46 + n + Get16Le(p + 30) + Get16Le(p + 32);
    if (const uint8_t* name = n ? r.At(at + 46, n) : nullptr) {
      makers.byName.emplace(AnsiString(reinterpret_cast<const char*>(name), n), host);
      ++makers.votes[host];
    }
    st.Work(46 + n);
    at = next;
  }
}

// Extra fields only Unix writers put in a local header: Info-ZIP's Unix
// fields (new and old) and PKWARE's.
bool UnixFieldIn(const uint8_t* x, size_t len) {
  for (size_t k = 0; k + 4 <= len;) {
    const uint16_t id = Get16Le(x + k), n = Get16Le(x + k + 2);
    if (id == 0x7875 || id == 0x7855 || id == 0x000D) return true;
    k += 4 + n;
  }
  return false;
}

// A name found by its local header is read as the directory would have
// read it (also one flagged as UTF-8 whose bytes are no UTF-8): by where
// its own record (or, without one, most records met) says the archive was
// made; with no record at all, as Unix where its local header carries a
// Unix field or its bytes are UTF-8. Otherwise as a local header gives it.
void JudgeNames(TScanState& st, std::vector<std::unique_ptr<TZipHeaderInfo>>& found, const TMakers& makers) {
  TScanReader& r = st.Reader();
  int most = -1, mostVotes = 0;
  for (const auto& [host, votes] : makers.votes)
    if (votes > mostVotes) most = host, mostVotes = votes;
  for (auto& h : found) {
    st.Work(0);
    const AnsiString stored = h->StoredNameBytes();
    if (std::none_of(stored.begin(), stored.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      continue;
    if (const auto it = makers.byName.find(stored); it != makers.byName.end()) {
      h->ReadNameAsMadeOn(it->second);
    } else if (most >= 0) {
      h->ReadNameAsMadeOn(static_cast<uint8_t>(most));
    } else {
      const int64_t at = static_cast<int64_t>(h->GetLocalHeaderOffset());
      const uint8_t* p = r.At(at, 30);
      const uint16_t extra = p ? Get16Le(p + 28) : 0;
      const uint8_t* x = extra ? r.At(at + 30 + Get16Le(p + 26), extra) : nullptr;
      // Else a name whose bytes are UTF-8 (which names in a code page
      // next to never are: a lead byte among letters with accents) is read
      // so, as a Unix writer means it.
      const bool utf8 = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, stored.data(),
                                            static_cast<int>(stored.size()), nullptr, 0) > 0;
      if ((x && UnixFieldIn(x, extra)) || utf8) h->ReadNameAsMadeOn(3);
    }
  }
}
}  // namespace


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
    if (!TakeScanned(st, pos, oemConvert_, e, skip) || (k < taken.size() && taken[k].first < e.end)) {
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
        auto boundary = [&](int64_t at) {
          if (at >= limit) return true;
          const uint8_t* q = bytesAt(at, 4);
          if (!q) return true;
          const uint32_t sig = Get32Le(q);
          return sig == LocalSignature || sig == CentralSignature || sig == EndSignature ||
                 sig == Zip64EndSignature || sig == kDescriptorSignature;
        };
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
              if (boundary(dataEnd + d)) {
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
