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
#include "zip/ZipMap.h"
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
// n with at least `width` digits, zero-padded, as pieces are numbered.
AnsiString PieceDigits(uint32_t n, int width) {
  AnsiString d = IntToStr(static_cast<int64_t>(n));
  while (static_cast<int>(d.size()) < width) d.insert(d.begin(), '0');
  return d;
}

// True where the file at `name` starts with the spanning signature, as the
// first piece of every split set does.
bool StartsAsFirstPiece(const AnsiString& name) {
  uint32_t sig = 0;
  return ReadFileSignature(name, sig) && sig == SpanSignature;
}

bool PieceExists(const AnsiString& name) {
  return GetFileAttributesW(WidePathOf(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether the 4 bytes at `at` in `in` are `sig`.
bool SignatureAt(TStream* in, int64_t at, uint32_t sig) {
  uint8_t b[4];
  if (at < 0 || at + 4 > in->Size()) return false;
  in->Seek(at, soBeginning);
  return in->Read(b, 4) == 4 && Get32Le(b) == sig;
}

// Whether the file `name`, named as a split set's first piece, holds what
// one holds: it starts as a first piece does, and an entry's local header
// of the name given stands at `local` in it.
bool PieceHoldsRecord(const AnsiString& name, int64_t local, const AnsiString& entryName) {
  // A split set's first piece starts with the spanning signature (or the
  // one a set that turned out to fit one piece keeps), or with its first
  // entry's local header.
  uint32_t sig = 0;
  if (local < 0 || !PieceExists(name) || !ReadFileSignature(name, sig) ||
      (sig != SpanSignature && sig != SingleSegmentSignature && sig != LocalSignature))
    return false;
  try {
    TLFNFileStream in(name, fmOpenRead | fmShareDenyNone);
    uint8_t fixed[30];
    if (local + 30 + static_cast<int64_t>(entryName.size()) > in.Size()) return false;
    in.Seek(local, soBeginning);
    if (in.Read(fixed, 30) != 30 || Get32Le(fixed) != LocalSignature || Get16Le(fixed + 26) != entryName.size())
      return false;
    AnsiString there(entryName.size(), '\0');
    return entryName.empty() ||
           (in.Read(there.data(), static_cast<int64_t>(there.size())) == static_cast<int64_t>(there.size()) &&
            there == entryName);
  } catch (Exception&) {
    // A file that cannot be read holds nothing of a set.
    return false;
  }
}
}  // namespace

std::vector<std::function<AnsiString(uint32_t)>> TUnZipKit::PieceNames() const {
  // The pieces in front of a split set's last piece stand beside it, named
  // after it: name.z01 or name.zip.z01 on, or name.001 on.
  return {
      [this](uint32_t n) { return ChangeFileExt(zipName_, ".z" + PieceDigits(n, 2)); },
      [this](uint32_t n) { return zipName_ + ".z" + PieceDigits(n, 2); },
      [this](uint32_t n) { return splitBase_ + "." + PieceDigits(n, 3); },
  };
}

bool TUnZipKit::DiskFieldsDamaged(TStream* s) {
  // A file whose end record names another disk, for itself or for its
  // directory, while every record of that directory names the same disk,
  // this one or the first, and finds its own local header in this very
  // file where its offset says: no set was ever split to make that. Its
  // disk fields were damaged, and it is read as the whole archive it is.
  // A real last piece keeps its entries on the pieces in front (records
  // that name earlier disks, offsets that hold no header of theirs here).
  // A file beside it that is named as a piece counts only by what it
  // holds: a name alone makes no set. The records are read once, each on
  // the meter.
  const uint32_t thisDisk = endCentral_->ThisDisk();
  const uint32_t startDisk = endCentral_->CentralStartDisk();
  if ((thisDisk == 0 && startDisk == 0) || !s || OnFileNameForSplitPart) return false;
  const uint64_t count = endCentral_->TotalEntries();
  const uint64_t size = endCentral_->CentralSize();
  const int64_t directoryEnd = endCentral_->DirectoryEnd;
  if (count == 0 || size == 0 || size > static_cast<uint64_t>(directoryEnd) || count > size / 46) return false;
  // Where the directory stands: where it must start to end at the end
  // record (an archive behind other bytes: its offsets short by those),
  // or where the end record says.
  const int64_t offset = static_cast<int64_t>(endCentral_->CentralOffset());
  const int64_t expected = directoryEnd - static_cast<int64_t>(size);
  int64_t at = -1;
  if (SignatureAt(s, expected, CentralSignature))
    at = expected;
  else if (SignatureAt(s, offset, CentralSignature))
    at = offset;
  if (at < 0) return false;
  const int64_t shift = at - offset;
  s->Seek(at, soBeginning);
  uint32_t firstDisk = 0;
  // The first record's local header, to be looked for in a first piece
  // beside the file.
  int64_t firstLocal = -1;
  AnsiString firstName;
  for (uint64_t i = 0; i < count; ++i) {
    meter_->Step();
    TZipHeaderInfo h(oemConvert_);
    if (!h.ReadCentralHeader(s)) return false;
    const int64_t next = s->Position() + h.CentralExtraLength + h.CommentLength;
    if (next > directoryEnd) return false;
    // All on one disk: a set's last piece holds the entries that did not
    // fit on the pieces in front, its directory names both.
    const uint32_t disk = h.GetDiskNumberStart();
    if ((disk != 0 && disk != thisDisk) || (i > 0 && disk != firstDisk)) return false;
    firstDisk = disk;
    // Its own local header: the signature and the same name.
    const AnsiString name = h.StoredNameBytes();
    const int64_t local = static_cast<int64_t>(h.GetLocalHeaderOffset()) + shift;
    uint8_t fixed[30];
    if (local < 0 || local + 30 + static_cast<int64_t>(name.size()) > at) return false;
    s->Seek(local, soBeginning);
    if (s->Read(fixed, 30) != 30 || Get32Le(fixed) != LocalSignature || Get16Le(fixed + 26) != name.size())
      return false;
    AnsiString here(name.size(), '\0');
    if (!name.empty() && (s->Read(here.data(), static_cast<int64_t>(here.size())) !=
                              static_cast<int64_t>(here.size()) ||
                          here != name))
      return false;
    if (i == 0) {
      firstLocal = static_cast<int64_t>(h.GetLocalHeaderOffset());
      firstName = name;
    }
    s->Seek(next, soBeginning);
  }
  // Records that name this disk have every byte here, whatever stands
  // beside. Records that name the first disk could also be a set's whose
  // first piece holds them: where a file beside, named as that piece,
  // holds the first record's local header where its offset says, the set
  // is taken to be real.
  if (firstDisk == 0)
    for (const auto& piece : PieceNames())
      if (PieceHoldsRecord(piece(1), firstLocal, firstName)) return false;
  return true;
}

bool TUnZipKit::FirstPieceBeside() const {
  for (const auto& piece : PieceNames())
    if (StartsAsFirstPiece(piece(1))) return true;
  return false;
}

bool TUnZipKit::OnRemovableDrive() const {
  return zipName_.size() > 2 && zipName_[1] == ':' && RemovableDriveRoot(UpperCase(zipName_.substr(0, 3)));
}

bool TUnZipKit::LooksLikeLaterPiece(TStream* s) {
  // What split sets really hold, never an end record alone: an end record
  // that gives another disk number may stand in an entry's data (a picture
  // that holds those bytes, a backup cut short behind it), and a backup
  // read as the empty last piece of a set loses every entry in front.
  //
  const uint32_t thisDisk = endCentral_->ThisDisk();
  const uint32_t startDisk = endCentral_->CentralStartDisk();
  // A set of no entries is never split: nothing was written to span.
  if (thisDisk == 0 || startDisk > thisDisk || endCentral_->TotalEntries() == 0) return false;
  const int64_t directoryEnd = endCentral_->DirectoryEnd;
  const uint64_t size = endCentral_->CentralSize();
  const auto signatureAt = SignatureAt;
  // The directory the end record gives, where it starts on this piece:
  // its first record where the end record says.
  auto directoryHere = [&] {
    if (size == 0 || size > static_cast<uint64_t>(directoryEnd)) return false;
    return signatureAt(s, static_cast<int64_t>(endCentral_->CentralOffset()), CentralSignature) ||
           signatureAt(s, directoryEnd - static_cast<int64_t>(size), CentralSignature);
  };
  // The pieces in front stand beside the file, named after it: the set's
  // first starts with the spanning signature, none is numbered at or past
  // this one's own number (the last piece's), and the directory stands
  // where the end record says, on this piece or on the one it names.
  // Pieces of a set that a caller names itself are its own business.
  if (OnFileNameForSplitPart) return true;
  for (const auto& piece : PieceNames()) {
    const bool first = PieceExists(piece(1));
    const bool before = thisDisk == 1 ? first : PieceExists(piece(thisDisk));
    if (!first && !before) continue;
    const AnsiString after = piece(thisDisk + 1);
    if ((first && !StartsAsFirstPiece(piece(1))) || (!SameText(after, zipName_) && PieceExists(after))) continue;
    if (startDisk == thisDisk) {
      if (directoryHere()) return true;
      continue;
    }
    // On a piece in front: looked at there, where that piece is present
    // (a missing one is named when the directory is read).
    const AnsiString holder = piece(startDisk + 1);
    if (!PieceExists(holder)) return true;
    try {
      TLFNFileStream in(holder, fmOpenRead | fmShareDenyNone);
      if (signatureAt(&in, static_cast<int64_t>(endCentral_->CentralOffset()), CentralSignature)) return true;
    } catch (Exception&) {
      return true;
    }
  }
  // No piece beside it (lost, never there, or on another disk of a set
  // made across removable disks, which is asked for only once the file in
  // the drive shows itself a set's last disk): the file itself shows the
  // last piece of a set where the directory the end record gives stands
  // in it. Starting on this disk: its first record where the end record
  // says. Starting on a disk in front: the file holds the rest of it from
  // its first byte on, so the directory is at least as long as the file
  // in front of the end record, and no entry starts the file.
  if (startDisk == thisDisk) return directoryHere();
  return size >= static_cast<uint64_t>(directoryEnd) && !signatureAt(s, 0, LocalSignature);
}

TMapReading TUnZipKit::MapReading(TStream* s) {
  TMapReading rd;
  rd.s = s;
  rd.mode = oemConvert_;
  rd.selfExtractor = SameText(ExtractFileExt(zipName_), ".EXE");
  rd.pump = [this](bool now) { now ? Pump() : PumpIfDue(); };
  return rd;
}

bool TUnZipKit::LocalHeaderScan(TStream* s) {
  TMapReading rd = MapReading(s);
  auto found = ScanEntries(rd, rd.ProgramEnd(), s->Size());
  if (found.empty()) return false;
  sortedView_.reset();
  view_ = nullptr;
  entries_ = std::make_unique<TSortedZip>(ByNone, true);
  int added = 0;
  for (auto& h : found) {
    ChargeCurrent(TMeter::kStep);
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
    ChargeCurrent(TMeter::kStep);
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
            for (size_t k = i; k < j; ++k) {
              ChargeCurrent(TMeter::kStep + records[k]->NameLength());
              if (records[k]->StoredNameBytes() == localName && matches++ == 0) owner = k;
            }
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
    ChargeCurrent(TMeter::kStep);
    if ((++appended & 1023) == 0) PumpIfDue();
    entries_->Append(h.get());
    h.release();
  }
  records.clear();
}

TStream* TUnZipKit::DirectoryStream(TStream* config) {
  // Asked for afresh after every step that may open another disk: opening
  // one frees the stream of the disk before, and a pointer kept across
  // that would point at freed memory.
  if (configMode_) return config;
  if (!zipStream_) throw EBadZipFile(LoadZipStr(IDS_INVALIDZIP));
  return zipStream_.get();
}

void TUnZipKit::FailUnreadable() {
  Clear();
  throw EBadZipFile(LoadZipStr(IDS_INVALIDZIP));
}

void TUnZipKit::ReadDirectoryRecords(TArchiveMap& m, TStream* config, bool onePiece) {
  const uint64_t total = m.count;
  m.whole = total == 0;
  // Where the directory really stands. An archive behind other bytes (a
  // self-extractor whose offsets were not adjusted, or an archive after
  // another one) has it where it must start to end at the end record; the
  // offset the end record gives is then short by what stands in front.
  // Where no directory record stands at either place, the directory
  // cannot be read.
  if (total > 0 || (onePiece && m.directorySize > 0)) {
    if (onePiece) {
      TStream* s = zipStream_.get();
      auto signatureAt = [&](int64_t at, uint32_t sig) {
        uint8_t b[4];
        if (at < 0) return false;
        s->Seek(at, soBeginning);
        return s->Read(b, 4) == 4 && Get32Le(b) == sig;
      };
      if (m.expected != m.offset && signatureAt(m.expected, CentralSignature))
        m.directoryAt = m.expected;
      else if (signatureAt(m.offset, CentralSignature))
        m.directoryAt = m.offset;
      if (m.directoryAt >= 0) s->Seek(m.directoryAt, soBeginning);
    } else {
      if (!configMode_ && static_cast<int>(endCentral_->CentralStartDisk()) != currentDisk_)
        OpenDisk(static_cast<int>(endCentral_->CentralStartDisk()) + 1);
      DirectoryStream(config)->Seek(configMode_ ? 0 : m.offset, soBeginning);
      m.directoryAt = configMode_ ? 0 : m.offset;
    }
  }
  if (m.directoryAt < 0) return;
  TMapReading rd = MapReading(zipStream_.get());
  TZipHeaderInfo::TNextDiskFunc next = [this]() { return NextDiskStream(); };
  TZipHeaderInfo* previous = nullptr;
  // Made once, at the first search for a record's signature.
  std::vector<uint8_t> search;
  bool broken = false;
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
      TStream* s = zipStream_.get();
      uint8_t sig[4];
      if (s->Position() + 46 > m.directoryEnd || s->Read(sig, 4) != 4) break;
      s->Seek(-4, soCurrent);
      if (Get32Le(sig) != CentralSignature) {
        const int64_t here = s->Position();
        const bool more = NextRecordSignature(rd, here + 1, m.directoryEnd, search) >= 0;
        s->Seek(here, soBeginning);
        if (!more) break;
        damagedPastCount = true;
      }
    }
    if ((i & 255) == 0) Pump();
    if ((i & 15) == 0) PumpIfDue();
    auto h = std::make_unique<TZipHeaderInfo>(oemConvert_);
    const bool useNext = IsMultiDisk() && !configMode_;
    bool ok = !damagedPastCount && h->ReadCentralHeader(DirectoryStream(config), useNext ? next : nullptr);
    if (!ok && !damagedPastCount && previous && previous->CentralExtraLength != 0) {
      // The record before may have given an extra field it does not
      // have: read again from where that field would start. Where that
      // fails too, the reading goes on from where it stood.
      const int64_t back = previous->CentralExtraLength;
      const int64_t here = DirectoryStream(config)->Position();
      previous->CentralExtraLength = 0;
      DirectoryStream(config)->Seek(-back, soCurrent);
      ok = h->ReadCentralHeader(DirectoryStream(config), useNext ? next : nullptr);
      if (!ok) {
        previous->CentralExtraLength = static_cast<uint16_t>(back);
        DirectoryStream(config)->Seek(here, soBeginning);
      }
    }
    if (!ok) {
      // The records end before the count does, at the directory's end:
      // the count is wrong, not the directory.
      if ((i >= total && !damagedPastCount) || (onePiece && zipStream_->Position() >= m.directoryEnd)) break;
      if (!onePiece) FailUnreadable();
      // A damaged record: the records behind it are read on from the
      // next record signature, up to the end record.
      broken = true;
      const int64_t at = NextRecordSignature(rd, zipStream_->Position() + 1, m.directoryEnd, search);
      if (at < 0) break;
      zipStream_->Seek(at, soBeginning);
      previous = nullptr;
      continue;
    }
    TStream* cs = DirectoryStream(config);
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
    m.records.push_back(std::move(h));
  }
  m.whole = (onePiece || i == total) && !broken;
  if (m.whole) read_.directoryRecords = static_cast<int64_t>(m.records.size());
}

namespace {
// The size and last write time of a file, or size -1 where it cannot be
// asked.
std::pair<int64_t, uint64_t> FileIdentity(const AnsiString& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(WidePathOf(name).c_str(), GetFileExInfoStandard, &data)) return {-1, 0};
  return {static_cast<int64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow,
          static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime};
}
}  // namespace

void TUnZipKit::ReadTheDirectory() {
  zipTimeStamp_ = FileTimeStamp();
  std::tie(readSize_, readWritten_) = FileIdentity(zipName_);
  sortedView_.reset();
  view_ = nullptr;
  entries_.reset();
  configMode_ = false;
  read_ = {};
  reliedKnown_ = false;
  looseStretches_.clear();
  std::unique_ptr<TLFNFileStream> config;
  TStream* s = zipStream_.get();
  // One meter for the whole reading: every step counts its work on it,
  // and it runs the pump.
  meter_ = std::make_shared<TMeter>(s ? s->Size() : 0, [this](bool now) { now ? Pump() : PumpIfDue(); });
  TMeterScope metered(meter_.get());

  endCentral_->Reset();
  bool found = endCentral_->Locate(s);
  if (found && DiskFieldsDamaged(s)) {
    // Read as the one archive it is: nothing asks for another disk.
    endCentral_->SetThisDisk(0);
    endCentral_->SetCentralStartDisk(0);
  }
  if (found && endCentral_->ThisDisk() < endCentral_->CentralStartDisk()) found = false;
  if (found && endCentral_->ThisDisk() != 0 && !LooksLikeLaterPiece(s)) found = false;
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
      const bool stopped = meter_->Exhausted();
      const AnsiString words = ReadingStopWords();
      Clear();
      if (stopped) throw ETooTangled(words);
      throw EBadZipFile(LoadZipStr(IDS_INVALIDZIP));
    }
    read_.readingStopped = meter_->Exhausted();
    // The entries found by their local headers stand in for a directory
    // the archive does not have: the caller may say so.
    read_.directoryDamaged = true;
    if (entries_->Count() > 0) read_.archiveStart = static_cast<int64_t>(entries_->Header(0)->GetLocalHeaderOffset());
    // The account goes over what was found (a header per entry): bounded
    // by the search before it, it is not stopped half way.
    meter_->Settle();
    AccountBytes(s, read_.archiveStart, s->Size());
    BuildSortedView();
    return;
  }

  uint32_t thisDisk = endCentral_->ThisDisk();
  currentDisk_ = configMode_ ? 0 : static_cast<int>(thisDisk);
  if (thisDisk != 0 && GetMultiMode() == mmNone) {
    // A set across removable disks has one disk in the drive at a time;
    // pieces that stand beside the file (a split set copied onto such a
    // drive) are read from there.
    const bool spanned = OnRemovableDrive() && !OnFileNameForSplitPart && !FirstPieceBeside();
    SetMultiMode(spanned ? mmSpan : mmBlocks);
  }
  if (thisDisk == 0) SetMultiMode(mmNone);
  // Known before any disk is opened: the name of a split set's last part
  // depends on it.
  numberOfDisks_ = static_cast<int>(thisDisk) + 1;
  const bool onePiece = !configMode_ && !IsMultiDisk();

  // The map of the file, from the end record on.
  TArchiveMap m;
  m.count = endCentral_->TotalEntries();
  m.offset = static_cast<int64_t>(endCentral_->CentralOffset());
  m.directoryEnd = endCentral_->DirectoryEnd;
  m.directorySize = endCentral_->CentralSize();
  m.expected = m.directoryEnd - static_cast<int64_t>(m.directorySize);
  m.recordEnd = endCentral_->CommentPosition + endCentral_->Record.CommentLength;
  ReadDirectoryRecords(m, config.get(), onePiece);
  // An end record that gives a directory of some size where none stands
  // (its size or offset damaged): the directory is lost, whatever the
  // count says, also a count of none.
  if (onePiece && m.directoryAt < 0 && m.directorySize > 0) m.whole = false;
  // Fewer records than the count: every record is kept, and the entries
  // a lost record listed are looked for as where the directory is damaged.
  m.fewer = m.whole && onePiece && m.records.size() < m.count;
  // Where the bytes that entries may take end: the directory.
  int64_t accountTo = m.directoryEnd;
  if (onePiece) {
    TMapReading rd = MapReading(s);
    bool searched = false;
    try {
      if (!m.records.empty()) {
        m.shift = ChooseShift(rd, m.records, m.directoryAt - m.offset, m.directoryEnd);
        if (m.shift)
          for (auto& h : m.records)
            h->SetLocalHeaderOffset64(h->GetLocalHeaderOffset() + static_cast<uint64_t>(m.shift));
      }
      JudgeTheBackup(rd, m);
      read_.olderBackupInFront = m.olderCutInFront;
      if (m.EndRecordInner()) {
        read_.endRecordInner = true;
        read_.directoryRecords = -1;
      }
      if (!m.whole || m.fewer) {
        // The directory could not be read whole: the entries it does not
        // list are looked for by their local headers.
        searched = true;
        TScanBounds bounds = ScanBoundsOf(rd, m);
        const size_t added = FindLostEntries(rd, m, bounds);
        if (!m.whole || added) read_.directoryDamaged = true;
        accountTo = bounds.accountTo;
      }
    } catch (ETooTangled&) {
      // The budget ran out before the search could say more: what the
      // directory gave is kept (its records were read whole or in part),
      // and what it could not be told is named.
      meter_->Settle();
      read_.directoryDamaged = true;
    }
    read_.readingStopped = meter_->Exhausted();
    if (m.records.empty() && (searched || read_.readingStopped)) {
      if (read_.readingStopped) {
        const AnsiString words = ReadingStopWords();
        Clear();
        throw ETooTangled(words);
      }
      FailUnreadable();
    }
  }
  read_.archiveShift = m.shift;
  const bool fromDirectory =
      std::any_of(m.records.begin(), m.records.end(), [](const auto& h) { return !h->FoundByScan; });
  ListInArchiveOrder(m.records, onePiece ? s : nullptr);
  if (onePiece) {
    if (!m.EndRecordInner()) read_.trailFrom = m.recordEnd;
    read_.archiveStart = fromDirectory || entries_->Count() == 0
                        ? read_.archiveShift
                        : static_cast<int64_t>(entries_->Header(0)->GetLocalHeaderOffset());
    if (m.directoryAt >= 0 && !m.EndRecordInner()) accountTo = std::min(accountTo, m.directoryAt);
    if (m.whole && !m.fewer && !read_.directoryDamaged && !m.EndRecordInner()) {
      // The directory read whole: its listing reads nothing more, and
      // stands on the directory and what follows it alone.
      read_.reliedFrom = std::clamp<int64_t>(m.directoryAt >= 0 ? m.directoryAt : m.directoryEnd, 0, m.directoryEnd);
      read_.accountPending = true;
      read_.accountFrom = read_.archiveStart;
      read_.accountTo = accountTo;
    } else {
      meter_->Settle();
      AccountBytes(s, read_.archiveStart, accountTo);
    }
  }

  // The archive comment of a multi-disk archive lies on the last disk: it
  // is read now, while the disks are at hand (from the configuration file
  // when that holds the directory).
  if (IsMultiDisk() && endCentral_->Record.CommentLength && !endCentral_->CommentLoaded) {
    if (!configMode_ && currentDisk_ != static_cast<int>(thisDisk)) OpenDisk(static_cast<int>(thisDisk) + 1);
    TStream* cs = DirectoryStream(config.get());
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
  if (!read_.accountPending) return looseStretches_;
  read_.accountPending = false;
  // The account counts on the reading's meter, which no longer stops it
  // (bounded by what the reading found), and runs its pump.
  TMeterScope metered(meter_.get());
  if (meter_) meter_->Settle();
  try {
    // The directory read whole says where every entry stands and how
    // long its data are: where that and the local headers already read
    // leave no place in doubt, the account reads nothing in front of the
    // directory, and behind the end record only where bytes stand there.
    const bool fromDirectory = AccountFromWhatWasRead(readSize_);
    const bool trails = read_.trailFrom >= 0 && read_.trailFrom < readSize_;
    if (fromDirectory && !trails) return looseStretches_;
    std::unique_ptr<TLFNFileStream> own;
    TStream* s = zipStream_.get();
    if (!s) {
      own = std::make_unique<TLFNFileStream>(zipName_, fmOpenRead | fmShareDenyWrite);
      s = own.get();
    }
    if (fromDirectory) {
      TMapReading rd = MapReading(s);
      looseStretches_ = TrailingStretches(rd, read_.trailFrom);
    } else {
      AccountBytes(s, read_.accountFrom, read_.accountTo);
    }
  } catch (EAbort&) {
    // A stop asked for while the account read (the window's pump runs
    // during it) ends the run: it is the caller's, not a file that cannot
    // be read. The account is made again when next asked for.
    looseStretches_.clear();
    read_.accountPending = true;
    throw;
  } catch (Exception&) {
    // The file cannot be read any more (moved, deleted): nothing is told.
    looseStretches_.clear();
  }
  return looseStretches_;
}

bool TUnZipKit::AccountFromWhatWasRead(int64_t fileSize) {
  looseStretches_.clear();
  if (!entries_ || fileSize < 0) return false;
  // A local header not read is taken to carry the extra fields its
  // record does, or as many more as every header read carries beyond its
  // record's (a writer gives each entry the same kinds of field): where
  // an entry's bytes then end exactly where the next entry starts (behind
  // a data descriptor where it has one), no byte between them is in
  // doubt. Anywhere else the bytes must be read.
  int64_t more = 0;
  bool learned = false, alike = true;
  for (int i = 0; i < entries_->Count() && alike; ++i) {
    ChargeCurrent(TMeter::kStep);
    const TZipHeaderInfo* h = entries_->Header(i);
    if (h->LocalHeaderOfOther || h->LocalDataStart < 0) continue;
    const int64_t d = h->LocalDataStart - static_cast<int64_t>(h->GetLocalHeaderOffset()) - 30 -
                      static_cast<int64_t>(h->StoredNameBytes().size()) - h->CentralExtraLength;
    alike = !learned || d == more;
    more = d;
    learned = true;
  }
  if (!alike) more = 0;
  int64_t covered = read_.accountFrom;
  const TZipHeaderInfo* before = nullptr;
  auto fits = [&](int64_t next) {
    if (!before) return next == covered;
    const int64_t at = static_cast<int64_t>(before->GetLocalHeaderOffset());
    const uint64_t size = before->GetCompressedSize();
    if (size > static_cast<uint64_t>(fileSize)) return false;
    const int64_t data =
        before->LocalDataStart >= 0
            ? before->LocalDataStart
            : at + 30 + static_cast<int64_t>(before->StoredNameBytes().size()) + before->CentralExtraLength + more;
    const int64_t slack = next - (data + static_cast<int64_t>(size));
    return slack == 0 || (before->HasDataDescriptor() && (slack == 12 || slack == 16 || slack == 20 || slack == 24));
  };
  for (int i = 0; i < entries_->Count(); ++i) {
    ChargeCurrent(TMeter::kStep);
    const TZipHeaderInfo* h = entries_->Header(i);
    if (h->LocalHeaderOfOther) continue;
    if (h->ExtentUnknown || h->ScanEnd >= 0 || h->FoundByScan) return false;
    const int64_t at = static_cast<int64_t>(h->GetLocalHeaderOffset());
    if (at >= read_.accountTo || !fits(at)) return false;
    covered = at;
    before = h;
  }
  return fits(read_.accountTo);
}

void TUnZipKit::AccountBytes(TStream* s, int64_t from, int64_t to) {
  looseStretches_.clear();
  if (!entries_) return;
  TMapReading rd = MapReading(s);
  looseStretches_ = LooseStretchesOf(rd, *entries_, from, to, read_.trailFrom);
}

struct TZipReading {
  AnsiString zipName;
  int64_t size = -1;
  uint64_t written = 0;
  uint32_t reliedCrc = 0;
  TOEMConvert oem = oemAlways;
  TIncompleteZipMode incomplete = izAssumeMulti;
  std::unique_ptr<TSortedZip> entries;
  std::unique_ptr<TEndCentral> endCentral;
  uint64_t timeStamp = 0;
  int currentDisk = 0;
  TUnZipKit::TReadVerdicts read;
  std::shared_ptr<TMeter> meter;
  std::vector<std::pair<int64_t, int64_t>> loose;
};

bool TUnZipKit::ReliedBytesCrc(int64_t from, int64_t size, uint32_t& crc) {
  try {
    TLFNFileStream in(zipName_, fmOpenRead | fmShareDenyWrite);
    if (in.Size() != size || from < 0 || from > size) return false;
    in.Seek(from, soBeginning);
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(size - from, 1 << 20)));
    crc = 0;
    for (int64_t left = size - from; left > 0;) {
      const int64_t want = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
      if (in.Read(buffer.data(), want) != want) return false;
      crc = UpdateCrc32(crc, buffer.data(), static_cast<size_t>(want));
      left -= want;
      PumpIfDue();
    }
    return true;
  } catch (EStreamError&) {
    // Gone, or locked by another program: nothing can be vouched for.
    return false;
  }
}

std::shared_ptr<TZipReading> TUnZipKit::TakeReading() {
  if (!entries_ || busy_ || IsMultiDisk() || configMode_ || readSize_ < 0) return nullptr;
  // What a later restore checks the file against: a file of the same
  // size and time that holds other bytes is no longer the one read.
  if (!reliedKnown_ && !ReliedBytesCrc(read_.reliedFrom, readSize_, reliedCrc_)) return nullptr;
  reliedKnown_ = true;
  auto r = std::make_shared<TZipReading>();
  r->zipName = zipName_;
  r->size = readSize_;
  r->written = readWritten_;
  r->reliedCrc = reliedCrc_;
  r->oem = oemConvert_;
  r->incomplete = incompleteZipMode_;
  sortedView_.reset();
  view_ = nullptr;
  r->entries = std::move(entries_);
  r->endCentral = std::move(endCentral_);
  endCentral_ = std::make_unique<TEndCentral>();
  r->timeStamp = zipTimeStamp_;
  zipTimeStamp_ = 0;
  r->currentDisk = currentDisk_;
  r->read = read_;
  r->meter = std::move(meter_);
  // Its pump is this kit's, which may be gone when the reading is used.
  if (r->meter) r->meter->SetPump(nullptr);
  r->loose = std::move(looseStretches_);
  looseStretches_.clear();
  read_.accountPending = false;
  return r;
}

bool TUnZipKit::AdoptReading(std::shared_ptr<TZipReading> reading) {
  if (!reading) return false;
  if (busy_ || IsMultiDisk() || !reading->entries || !SameText(reading->zipName, zipName_) ||
      reading->oem != oemConvert_ || reading->incomplete != incompleteZipMode_ ||
      FileIdentity(zipName_) != std::make_pair(reading->size, reading->written)) {
    // Let go of here, not on the way out: the pump may stop the run.
    FreeReading(reading, [this] { Pump(); });
    return false;
  }
  // Size and time can be kept by a copy of another file: the bytes the
  // reading stands on must be the very ones it read.
  uint32_t crc = 0;
  if (!ReliedBytesCrc(reading->read.reliedFrom, reading->size, crc) || crc != reading->reliedCrc) {
    FreeReading(reading, [this] { Pump(); });
    return false;
  }
  zipStream_.reset();
  sortedView_.reset();
  view_ = nullptr;
  entries_ = std::move(reading->entries);
  endCentral_ = std::move(reading->endCentral);
  zipTimeStamp_ = reading->timeStamp;
  readSize_ = reading->size;
  readWritten_ = reading->written;
  reliedKnown_ = true;
  reliedCrc_ = reading->reliedCrc;
  currentDisk_ = reading->currentDisk;
  numberOfDisks_ = 1;
  configMode_ = false;
  read_ = reading->read;
  meter_ = std::move(reading->meter);
  if (meter_) meter_->SetPump([this](bool now) { now ? Pump() : PumpIfDue(); });
  looseStretches_ = std::move(reading->loose);
  reading.reset();
  BuildSortedView();
  return true;
}

void TUnZipKit::FreeReading(std::shared_ptr<TZipReading>& reading, const std::function<void()>& pump) {
  if (!reading) return;
  // A pump that throws (a stop) frees the rest at once on its way out.
  auto freeRest = ScopeExit([&] { reading.reset(); });
  if (reading.use_count() > 1 || !reading->entries) return;
  for (int n = reading->entries->Count(); n > 0;) {
    n = std::max(0, n - 256);
    reading->entries->SetCount(n);
    if (pump) pump();
  }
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
