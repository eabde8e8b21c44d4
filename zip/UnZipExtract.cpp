// Extraction: selection, output names, overwrite rules, passwords, the
// decompression of each method, CRC checks, dates and attributes.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "zip/UnZipKit.h"
#include "zip/ZipDecoders.h"
#include "zip/ZipLocks.h"

namespace kelnor {

namespace {

// The buffer of a file extracted: the decoder writes whole blocks of its
// own, which pass a buffer smaller than them straight through, so a
// larger one would only be a block of 8 KB taken from the heap for every
// small file (under the platform layer, a heap search that grows with the
// run).
constexpr int kOutputBuffer = 16;

bool IsSupportedMethod(uint16_t m) { return m <= 6 || m == 8; }

// The events name an entry outside the code page by the path text of its
// real name, which shows every letter; its ANSI form shows "?" for them.
AnsiString EventName(const TZipHeaderInfo& h, const AnsiString& fname, const WideString& wname) {
  return h.NameIsAnsi() ? fname : PathTextOf(wname);
}
// The same for the entry's stored folder and name.
AnsiString StoredEventName(const TZipHeaderInfo& h) {
  return h.NameIsAnsi() ? h.Directory() + h.FileName() : PathTextOf(h.WideDirectory() + h.WideFileName());
}

bool HasUnsafePart(const AnsiString& path) {
  // Components ".." climb out of the target; ":" names a drive or a stream.
  size_t start = 0;
  while (start <= path.size()) {
    size_t bs = path.find('\\', start);
    if (bs == AnsiString::npos) bs = path.size();
    AnsiString part = path.substr(start, bs - start);
    if (part == ".." || part.find(':') != AnsiString::npos) return true;
    start = bs + 1;
  }
  return false;
}

// Sets the last-write time and, when attributes is not 0xFFFFFFFF, the
// attributes through a handle open for writing, in one call (opening the
// file again by name costs several system calls under the platform layer).
// Every byte must have reached the file before, or a later write would
// move the time again.
void SetHandleDateAndAttributes(HANDLE h, uint32_t dosDateTime, DWORD attributes) {
  FILE_BASIC_INFO info{};
  FILETIME local, utc;
  if (DosDateTimeToFileTime(static_cast<WORD>(dosDateTime >> 16), static_cast<WORD>(dosDateTime), &local) &&
      LocalFileTimeToFileTime(&local, &utc)) {
    info.LastWriteTime.LowPart = utc.dwLowDateTime;
    info.LastWriteTime.HighPart = static_cast<LONG>(utc.dwHighDateTime);
  }
  // 0 leaves the attributes as they are; "none" is spelled NORMAL.
  if (attributes != 0xFFFFFFFF) info.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
  if (info.LastWriteTime.QuadPart == 0 && info.FileAttributes == 0) return;
  SetFileInformationByHandle(h, FileBasicInfo, &info, sizeof(info));
}

void RemoveFile(const WideString& name) {
  DWORD a = GetFileAttributesW(name.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(name.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
  DeleteFileW(name.c_str());
}

// Puts a fully written and checked file in the place of an existing one.
// The old file's read-only flag (which the caller was allowed to override)
// comes off only now, and goes back when the replacement fails.
bool PutInPlace(const WideString& written, const WideString& target, DWORD targetAttr) {
  const bool readOnly = targetAttr & FILE_ATTRIBUTE_READONLY;
  if (readOnly) SetFileAttributesW(target.c_str(), targetAttr & ~FILE_ATTRIBUTE_READONLY);
  if (MoveFileExW(written.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  if (readOnly) SetFileAttributesW(target.c_str(), targetAttr);
  return false;
}

// A new file beside the one it is to replace, under a name of its own
// (the folder may be deeper than the system's temporary-name call
// allows). None when the folder takes no new file.
std::unique_ptr<TLFNFileStream> SideFile(const WideString& folder, bool flushOnClose, WideString& name) {
  static std::atomic<unsigned> serial{0};
  const unsigned base = GetTickCount() ^ (GetCurrentProcessId() << 16);
  for (int attempt = 0; attempt < 64; ++attempt) {
    wchar_t part[24];
    swprintf(part, 24, L"kz%X.tmp", (base + serial++) & 0xFFFFF);
    name = folder + part;
    if (auto out = TLFNFileStream::CreateNew(name, flushOnClose, kOutputBuffer)) return out;
    const DWORD why = GetLastError();
    if (why != ERROR_FILE_EXISTS && why != ERROR_ALREADY_EXISTS) break;
  }
  return nullptr;
}

// How an entry's data pass failed. The entry's own failures end that
// entry only: data that cannot be read or decoded (damaged or cut short
// in the archive), or a file that cannot be written. Anything else (a
// handler that stops the run, no memory) ends the run.
enum TEntryFailure { efNone, efDamaged, efWrite };
TEntryFailure FailureOf(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (EZLibError&) {
    return efDamaged;
  } catch (EFatalUnzipError&) {
    return efDamaged;
  } catch (EReadError&) {
    return efDamaged;
  } catch (ECantWriteUCF&) {
    return efWrite;
  } catch (EWriteError&) {
    return efWrite;
  }
}

// The size from which an extracted file gets its whole size before the
// first write.
constexpr uint64_t kPreallocateFrom = 1 << 20;

constexpr DWORD kAttrMask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE;

}  // namespace

WideString TUnZipKit::WideOutputName(const TZipHeaderInfo& h, const AnsiString& folder, size_t fromEntry) const {
  if (h.NameIsAnsi()) return AnsiToWide(folder + h.FileName());
  // The ANSI form has one character for each of the wide name's.
  const WideString dir = h.WideDirectory();
  fromEntry = std::min({fromEntry, dir.size(), folder.size()});
  return AnsiToWide(folder.substr(0, folder.size() - fromEntry)) + dir.substr(dir.size() - fromEntry) +
         h.WideFileName();
}

bool TUnZipKit::NameUsable(const TZipHeaderInfo& h, size_t fromEntry) {
  const WideString dir = h.WideDirectory();
  const WideString name = dir.substr(dir.size() - std::min(fromEntry, dir.size())) + h.WideFileName();
  size_t start = 0;
  while (start < name.size()) {
    size_t end = name.find(L'\\', start);
    if (end == WideString::npos) end = name.size();
    const WideString part = name.substr(start, end - start);
    // "." and ".." are refused as paths out of the target, elsewhere.
    if (!part.empty() && part != L"." && part != L".." && (part.back() == L'.' || part.back() == L' ')) return false;
    for (wchar_t c : part)
      if (c < 32 || wcschr(L"<>:\"|?*", c)) return false;
    start = end + 1;
  }
  return true;
}

AnsiString TUnZipKit::OutputFolder(const TZipHeaderInfo& h, bool& safe, size_t* fromEntry) const {
  // A device name would open the device (a port can block the run), not
  // make a file: such entries are refused like those outside the target.
  safe = h.FileName() != "." && h.FileName() != ".." && h.FileName().find(':') == AnsiString::npos &&
         !HasDeviceName(h.FileName());
  size_t tailDummy = 0;
  size_t& tailLen = fromEntry ? *fromEntry : tailDummy;
  tailLen = 0;
  if (!(recreateDirs_ && !h.Directory().empty())) return destDir_ + "\\";
  AnsiString dir = h.Directory();
  for (int k = 0; k < relativePathList_->Count(); ++k) {
    AnsiString line = relativePathList_->Get(k);
    if (!line.empty() && dir.size() >= line.size() && SameText(dir.substr(0, line.size()), line)) {
      dir = dir.substr(line.size());
      break;
    }
  }
  bool hasDrive = dir.size() > 1 && dir[1] == ':';
  bool relative = dir.empty() || (dir[0] != '\\' && !hasDrive);
  AnsiString tail = dir;
  AnsiString result;
  if (relative) {
    result = destDir_ + "\\" + dir;
    tailLen = dir.size();
  } else if (destDir_.empty()) {
    // An absolute folder with no target folder to hold it would be written
    // anywhere on the machine.
    safe = false;
    result = dir;
  } else {
    if (hasDrive) tail = dir.substr(2);
    while (!tail.empty() && tail[0] == '\\') tail.erase(0, 1);
    result = destDir_ + "\\" + tail;
    tailLen = tail.size();
  }
  if (HasUnsafePart(hasDrive ? dir.substr(2) : dir)) safe = false;
  if (HasDeviceName(dir)) safe = false;
  return result;
}

namespace {

// What the data pass of one entry needs to know of it.
struct TEntryData {
  int64_t dataPos = 0;  // the first byte after the local header
  uint64_t compressedSize = 0, uncompressedSize = 0;
  uint16_t method = 0, flags = 0;
  bool encrypted = false;
};

// Decodes the data of one entry into its file, in blocks of 32 KB, checking
// the size and working out the CRC on the way. The run and the helpers
// that make files ahead of it each have one; what happens after each block
// (progress events, or a note of the block for them) is theirs.
class TEntryDecoder : public TZipDecodeIO {
 public:
  TEntryDecoder() : in_(32769), out_(32769) {}
  ~TEntryDecoder() {
    if (inflating_) inflateEnd(&z_);
  }
  TEntryDecoder(const TEntryDecoder&) = delete;
  TEntryDecoder& operator=(const TEntryDecoder&) = delete;

  // Writes the entry's data to out. False when they came out longer or
  // shorter than recorded; damaged data, failed reads and failed writes
  // throw.
  bool Decode(TStream* zip, TLFNFileStream* out, const TEntryData& e, const AnsiString& password);
  // The CRC of the bytes written.
  uint32_t Crc() const { return ~crc_; }

 protected:
  // A block of n bytes has reached the file.
  virtual void Written(size_t n) = 0;
  // Before each block of compressed data is read.
  virtual void BeforeRead() {}
  // The stream that continues the data in the next piece of a multi-disk
  // archive; none in a one-piece archive.
  virtual TStream* NextPiece() { return nullptr; }
  // Decrypts a block of compressed data.
  virtual void DecryptInput(uint8_t* p, size_t n) { cipher_.Decrypt(p, n); }
  // The methods before deflate; false when the data are not valid.
  virtual bool OldMethod(const TEntryData&) { return false; }

  TStream* zip_ = nullptr;
  uint64_t entrySize_ = 0, entryWritten_ = 0;
  TZipCipher cipher_;

 private:
  void Stored();
  void Deflated();
  bool Refill();
  int ReadByte() override;
  void WriteBytes(const uint8_t* p, size_t n) override;
  void Flush();

  std::vector<uint8_t> in_, out_;
  size_t inPos_ = 0, inLen_ = 0, outFill_ = 0;
  int64_t remaining_ = 0;
  uint32_t crc_ = 0xFFFFFFFF;
  bool encrypted_ = false, storedEncrypted_ = false;
  TLFNFileStream* file_ = nullptr;
  // One inflate state for every deflated entry, reset between them: made
  // and freed per entry, its state and 32 KB window were two large blocks
  // taken from the heap for every small file, and the platform layer's
  // heap looks for such a block through a free list that grows with the
  // run, so each file cost more than the one before.
  z_stream z_{};
  bool inflating_ = false;
};

bool TEntryDecoder::Decode(TStream* zip, TLFNFileStream* out, const TEntryData& e, const AnsiString& password) {
  zip_ = zip;
  file_ = out;
  auto done = ScopeExit([&] { file_ = nullptr; });
  try {
    // Preallocating spares a large file its growth in steps (and the file
    // system its fragments); a file of a few blocks gets its size from the
    // writes as fast, and the extra call (a round trip to the platform
    // layer's server) would cost more than it saves.
    if (e.uncompressedSize >= kPreallocateFrom) {
      // Only a help: a size the file system refuses (a damaged header may
      // claim exabytes) leaves the file to grow as it is written, and the
      // entry fails on its data, not the whole run.
      try {
        out->SetSize(static_cast<int64_t>(e.uncompressedSize));
      } catch (EOSError&) {
      } catch (EStreamError&) {
      }
      out->Seek(0, soBeginning);
    }
    remaining_ = static_cast<int64_t>(e.compressedSize);
    encrypted_ = e.encrypted;
    if (encrypted_) {
      // Run the keys over the 12-byte header again so they stand at the data.
      uint8_t head[12];
      zip_->Seek(e.dataPos, soBeginning);
      zip_->Read(head, 12);
      cipher_.Init(password);
      cipher_.Decrypt(head, 12);
      remaining_ -= 12;
    }
    zip_->Seek(e.dataPos + (encrypted_ ? 12 : 0), soBeginning);
    crc_ = 0xFFFFFFFF;
    entrySize_ = e.uncompressedSize;
    entryWritten_ = 0;
    inPos_ = inLen_ = outFill_ = 0;
    storedEncrypted_ = encrypted_ && e.method == 0;
    bool ok = true;
    switch (e.method) {
      case 0:
        Stored();
        break;
      case 8:
        Deflated();
        break;
      default:
        ok = OldMethod(e);
    }
    (void)ok;  // a broken stream shows in the CRC check
    Flush();
    // The tail of the file may still sit in the stream's buffer: a write
    // that fails there is a failed write too, not a silent loss.
    if (!out->Flush()) throw ECantWriteUCF(LoadZipStr(IDS_CANTWRITEUCF));
    // A file shorter than recorded is a failed entry too.
    return entryWritten_ == entrySize_;
  } catch (EBiggerThanUncompressed&) {
    return false;
  }
}

bool TEntryDecoder::Refill() {
  if (remaining_ <= 0) return false;
  BeforeRead();
  int64_t want = std::min<int64_t>(32768, remaining_);
  int64_t got = zip_->Read(in_.data(), want);
  if (got < 0) got = 0;
  while (got < want) {
    TStream* next = NextPiece();
    if (!next) throw EFatalUnzipError("Premature end of file reached");
    zip_ = next;
    int64_t more = zip_->Read(in_.data() + got, want - got);
    if (more <= 0) throw EFatalUnzipError("Premature end of file reached");
    got += more;
  }
  remaining_ -= got;
  if (encrypted_) DecryptInput(in_.data(), static_cast<size_t>(got));
  inPos_ = 0;
  inLen_ = static_cast<size_t>(got);
  return true;
}

int TEntryDecoder::ReadByte() {
  if (inPos_ >= inLen_ && !Refill()) return -1;
  return in_[inPos_++];
}

void TEntryDecoder::WriteBytes(const uint8_t* p, size_t n) {
  while (n > 0) {
    size_t m = std::min(n, static_cast<size_t>(32768) - outFill_);
    std::memcpy(out_.data() + outFill_, p, m);
    outFill_ += m;
    p += m;
    n -= m;
    if (outFill_ == 32768) Flush();
  }
}

void TEntryDecoder::Flush() {
  if (outFill_ == 0) return;
  size_t n = outFill_;
  outFill_ = 0;
  uint8_t* p = out_.data();
  if (storedEncrypted_) cipher_.Decrypt(p, n);
  if (entryWritten_ + n > entrySize_) throw EBiggerThanUncompressed(LoadZipStr(IDS_BIGGERTHANUNCOMPRESSED));
  if (file_->Write(p, static_cast<int64_t>(n)) != static_cast<int64_t>(n))
    throw ECantWriteUCF(LoadZipStr(IDS_CANTWRITEUCF));
  crc_ = UpdateCrc32(crc_, p, n);
  entryWritten_ += n;
  Written(n);
}

void TEntryDecoder::Stored() {
  // Stored data are read raw and, when encrypted, deciphered at the flush.
  while (remaining_ > 0) {
    int64_t want = std::min<int64_t>(32768, remaining_);
    int64_t got = zip_->Read(out_.data(), want);
    if (got < 0) got = 0;
    while (got < want) {
      TStream* next = NextPiece();
      if (!next) throw EFatalUnzipError(LoadZipStr(IDS_PREMATUREEOF));
      zip_ = next;
      int64_t more = zip_->Read(out_.data() + got, want - got);
      if (more <= 0) throw EFatalUnzipError(LoadZipStr(IDS_PREMATUREEOF));
      got += more;
    }
    remaining_ -= got;
    outFill_ = static_cast<size_t>(got);
    Flush();
  }
}

void TEntryDecoder::Deflated() {
  if (!inflating_) {
    z_ = z_stream{};
    if (inflateInit2(&z_, -15) != Z_OK) throw EZCompressionError("error");
    inflating_ = true;
  } else if (inflateReset(&z_) != Z_OK) {
    throw EZCompressionError("error");
  }
  z_stream& z = z_;
  // Input the entry before left unread is not this entry's.
  z.next_in = nullptr;
  z.avail_in = 0;
  bool inputEnded = false;
  for (;;) {
    if (z.avail_in == 0 && !inputEnded) {
      if (Refill()) {
        inPos_ = inLen_;
        z.next_in = in_.data();
        z.avail_in = static_cast<uInt>(inLen_);
      } else {
        // The input is used up, but inflate may still hold output that did
        // not fit the last block (a stream ending at a window boundary):
        // keep draining it until the stream ends or nothing more comes.
        inputEnded = true;
      }
    }
    // Inflate straight into the free part of the output block.
    const size_t room = 32768 - outFill_;
    z.next_out = out_.data() + outFill_;
    z.avail_out = static_cast<uInt>(room);
    int r = inflate(&z, Z_NO_FLUSH);
    if (r < 0 && r != Z_BUF_ERROR) throw EZCompressionError("error");
    const size_t made = room - z.avail_out;
    outFill_ += made;
    if (outFill_ == 32768) Flush();
    if (r == Z_STREAM_END) break;
    // Out of input with no output made: the data were cut short; what was
    // made is kept and the CRC check decides.
    if (inputEnded && made == 0) break;
  }
}

// ---- Files made ahead of the run ---------------------------------------------------------
//
// A large entry keeps one processor busy inflating it; a small one costs
// mostly the making, dating and closing of its file. Under the platform
// layer most of that is work in the calling thread (the name of a new file
// is looked up one folder level at a time, and its folder is read through
// to rule out a name that differs in case only), and only a small part
// queues at the layer's server, so that several threads making files at
// once finish sooner than one. So helper threads take up every plain entry
// coming up, each one whole, and the run reports each at its turn. The run
// still goes through the entries one by one and fires every event, asks
// every question and counts every byte itself, in the same order and with
// the same values as when it extracts alone.
//
// A helper only ever makes a file where none of that name exists (the
// call that makes it fails otherwise), for a plain entry of the deflate or
// store method, and never decides anything: a file in the way, a name it
// cannot make or an archive it cannot read hands the entry back, and the
// run does it itself at its turn. What the helper writes is checked as
// the run checks it; a damaged entry's file is removed before the run
// reports it. When the run stops early (an error, or a handler that
// cancels), it removes every file and folder made for entries it had not
// reached, so nothing shows that the helpers were ahead.
//
// Memory: each helper has its own reader of the archive and the buffers of
// one entry (two blocks of 32 KB, zlib's window, two stream buffers of
// 8 KB); a job holds its names and the sizes of the blocks written that
// the run has not reported yet.

// One entry handed to a helper.
struct TAheadJob {
  // Set by the run before the job is queued.
  int index = 0;  // the entry's place in the view
  AnsiString fname;
  WideString wname;  // the file by its real name
  AnsiString shown;  // the name the events give
  uint64_t localOffset = 0;
  TEntryData data;
  uint32_t crc = 0;
  uint32_t dosDateTime = 0;
  DWORD keep = 0xFFFFFFFF;  // attributes to set, or none
  bool flushOnClose = false;
  size_t weight = 1;  // the work it stands for: one for its file, one for every 64 KB it holds
  // The helper's, under the lock.
  enum TState { jsQueued, jsRunning, jsDone, jsTakenBack };
  TState state = jsQueued;
  bool made = false;   // the helper made the file
  bool whole = false;  // its data came out whole with the right CRC: the file stays
  uint32_t calc = 0;
  std::vector<uint32_t> blocks;  // sizes of the blocks written, not yet taken by the run
  std::exception_ptr error;      // ends the run when it reaches the entry
  // The run's.
  bool reported = false;  // the run has reported it done: the file stays whatever follows
};

class TExtractAhead {
 public:
  // At most `threads` helpers: all of them at once when `eager`, else one
  // more each time the work queued and not yet begun grows past what the
  // helpers there are take up (a helper's start, and its own reader of the
  // archive, cost more than a few small files: an archive of a handful of
  // them is made by the run alone).
  TExtractAhead(const AnsiString& zipName, int threads, bool eager);
  ~TExtractAhead() { Stop(); }
  TExtractAhead(const TExtractAhead&) = delete;
  TExtractAhead& operator=(const TExtractAhead&) = delete;

  // Threads to use: one less than the processors (the run keeps one), at
  // most four. The run takes back an entry no helper has begun, so it
  // works beside them when they fall behind; past four helpers the
  // platform layer's server, which every file passes through, was the
  // limit, and more threads only added switching between them.
  static int AutomaticThreads();

  void Queue(TAheadJob* job);
  // The run has come to the job. False when no helper had begun it: the
  // run does the entry itself.
  bool Claim(TAheadJob& job);
  // Moves the block sizes the helper has written since the last call into
  // `fresh`; waits (running `idle` every tenth of a second) while there
  // are none and the job is not done. True when the job is done.
  template <class Idle>
  bool Take(TAheadJob& job, std::vector<uint32_t>& fresh, Idle&& idle);
  // Stops the helpers: a file in the making is removed, and no job is
  // begun any more. Returns when every helper has ended.
  void Stop();

 private:
  class TStopped {};
  class THelperDecoder;
  void Helper();
  void StartHelper();
  void Make(TAheadJob& job, THelperDecoder& decoder, std::unique_ptr<TLFNFileStream>& archive);

  // The work that makes a helper worth its start: sixteen small files, or
  // a megabyte of data.
  static constexpr size_t kWeightPerHelper = 16;

  AnsiString zipName_;
  TZipLock lock_;
  TZipCondition workCv_;  // helpers: a job queued, stop
  TZipCondition doneCv_;  // the run: blocks written, a job done
  std::deque<TAheadJob*> queue_;
  const TAheadJob* waitedFor_ = nullptr;  // the job the run waits for
  bool stop_ = false;
  size_t backlog_ = 0;  // the weight of the jobs queued that nobody has begun
  // The run's alone (helpers never touch them).
  size_t most_ = 0;
  std::vector<std::thread> threads_;
};

// A helper's decoder: notes each block for the run's progress events and
// stops at the next block once the helpers are told to stop.
class TExtractAhead::THelperDecoder : public TEntryDecoder {
 public:
  explicit THelperDecoder(TExtractAhead& pool) : pool_(pool) {}
  TAheadJob* job = nullptr;

 protected:
  void Written(size_t n) override {
    bool stop = false;
    {
      std::lock_guard<TZipLock> lock(pool_.lock_);
      stop = pool_.stop_;
      job->blocks.push_back(static_cast<uint32_t>(n));
      // The run is woken for a batch of blocks, not for each: every wake is
      // a call to the system.
      if (pool_.waitedFor_ == job && job->blocks.size() >= 16) pool_.doneCv_.Wake();
    }
    if (stop) throw TStopped();
  }

 private:
  TExtractAhead& pool_;
};

TExtractAhead::TExtractAhead(const AnsiString& zipName, int threads, bool eager)
    : zipName_(zipName), most_(static_cast<size_t>(std::max(threads, 0))) {
  threads_.reserve(most_);
  if (eager)
    while (threads_.size() < most_) StartHelper();
}

void TExtractAhead::StartHelper() {
  try {
    threads_.emplace_back([this] { Helper(); });
  } catch (std::system_error&) {
    // Fewer helpers than asked for still help; with none the run does
    // every entry itself.
    most_ = threads_.size();
  }
}

}  // namespace

TExtractAheadProbe& ExtractAheadProbe() {
  static TExtractAheadProbe probe;
  return probe;
}

namespace {

int TExtractAhead::AutomaticThreads() {
  const int forced = ExtractAheadProbe().threads.load();
  if (forced >= 0) return forced;
  return std::clamp(ZipProcessorCount() - 1, 0, 4);
}

void TExtractAhead::Queue(TAheadJob* job) {
  bool grow = false;
  {
    std::lock_guard<TZipLock> lock(lock_);
    queue_.push_back(job);
    backlog_ += job->weight;
    grow = threads_.size() < most_ && backlog_ >= kWeightPerHelper * (threads_.size() + 1);
  }
  if (grow) StartHelper();
  workCv_.Wake();
}

bool TExtractAhead::Claim(TAheadJob& job) {
  std::lock_guard<TZipLock> lock(lock_);
  const bool begun = job.state != TAheadJob::jsQueued;
  if (!begun) {
    // The run does it itself and frees the job once done, perhaps while
    // every helper is still busy or not yet started: the queue must not
    // keep a pointer to it that a helper would take up later.
    job.state = TAheadJob::jsTakenBack;
    queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
    backlog_ -= job.weight;
  }
  return begun;
}

template <class Idle>
bool TExtractAhead::Take(TAheadJob& job, std::vector<uint32_t>& fresh, Idle&& idle) {
  fresh.clear();
  std::unique_lock<TZipLock> lock(lock_);
  for (;;) {
    const bool done = job.state == TAheadJob::jsDone;
    if (!job.blocks.empty() || done) {
      fresh.swap(job.blocks);
      return done;
    }
    waitedFor_ = &job;
    const bool woken = doneCv_.Wait(lock, 100);
    waitedFor_ = nullptr;
    if (!woken) {
      lock.unlock();
      idle();
      lock.lock();
    }
  }
}

void TExtractAhead::Stop() {
  {
    std::lock_guard<TZipLock> lock(lock_);
    stop_ = true;
  }
  workCv_.WakeAll();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

void TExtractAhead::Helper() {
  if (ExtractAheadProbe().beforeFirstJob) ExtractAheadProbe().beforeFirstJob();
  THelperDecoder decoder(*this);
  std::unique_ptr<TLFNFileStream> archive;  // the helper's own reader of the archive
  std::unique_lock<TZipLock> lock(lock_);
  for (;;) {
    while (!stop_ && queue_.empty()) workCv_.Wait(lock);
    if (stop_) break;
    TAheadJob* job = queue_.front();
    queue_.pop_front();
    backlog_ -= job->weight;
    if (job->state != TAheadJob::jsQueued) {  // never: the run takes a job it takes back out of the queue
      ++ExtractAheadProbe().staleJobs;
      continue;
    }
    job->state = TAheadJob::jsRunning;
    lock.unlock();
    try {
      Make(*job, decoder, archive);
    } catch (...) {
      // Out of memory before the file was made hands the entry back; a
      // file made is not left behind unreported.
      if (job->made) {
        job->error = std::current_exception();
        RemoveFile(job->wname);
      }
    }
    lock.lock();
    job->state = TAheadJob::jsDone;
    if (waitedFor_ == job) doneCv_.Wake();
  }
}

void TExtractAhead::Make(TAheadJob& job, THelperDecoder& decoder, std::unique_ptr<TLFNFileStream>& archive) {
  // Anything that goes wrong before the file exists hands the entry back:
  // the run meets the same at its turn and deals with it as always.
  try {
    if (!archive) archive = std::make_unique<TLFNFileStream>(zipName_, fmOpenRead | fmShareDenyWrite);
    uint8_t local[30];
    archive->Seek(static_cast<int64_t>(job.localOffset), soBeginning);
    // Where no local header stands the entry is damaged: the run finds
    // that at its turn and says so, as when it extracts alone.
    if (archive->Read(local, 30) != 30 || (static_cast<uint32_t>(local[0]) | local[1] << 8 | local[2] << 16 |
                                           static_cast<uint32_t>(local[3]) << 24) != LocalSignature)
      return;
    job.data.dataPos = static_cast<int64_t>(job.localOffset) + 30 + (local[26] | local[27] << 8) +
                       (local[28] | local[29] << 8);
  } catch (Exception&) {
    archive.reset();
    return;
  }
  std::unique_ptr<TLFNFileStream> out = TLFNFileStream::CreateNew(job.wname, job.flushOnClose, kOutputBuffer);
  if (!out) return;
  job.made = true;
  bool whole = false;
  decoder.job = &job;
  try {
    whole = decoder.Decode(archive.get(), out.get(), job.data, AnsiString());
  } catch (TStopped&) {
    out.reset();
    RemoveFile(job.wname);
    return;
  } catch (...) {
    // The run rethrows it when it reaches the entry; by then, as when it
    // extracts alone, no half-written file is left.
    job.error = std::current_exception();
    out.reset();
    RemoveFile(job.wname);
    return;
  }
  job.calc = decoder.Crc();
  if (whole && job.calc == job.crc) {
    SetHandleDateAndAttributes(out->FileStream()->Handle(), job.dosDateTime, job.keep);
    job.whole = true;
    out.reset();
    return;
  }
  out.reset();
  RemoveFile(job.wname);
}

}  // namespace

// ---- The run ------------------------------------------------------------------------------

// The state of one extraction run.
class TUnzipRun : public TEntryDecoder {
 public:
  explicit TUnzipRun(TUnZipKit& kit) : kit_(kit) {}

  int Run();

 private:
  // The most entries taken up ahead of the one the run reports: far enough
  // for the helpers to keep busy while the run waits for a large entry.
  static constexpr size_t kMaxAhead = 4096;

  void ExtractAll(const std::vector<int>& order);
  bool ExtractEntry(int i);  // true: retry with a new password
  void Skip(TSkipReason reason, const AnsiString& name, int index) {
    bool retry = false;
    if (kit_.OnSkippingFile) kit_.OnSkippingFile(&kit_, reason, name, index, retry);
  }
  bool CheckPassword(const TZipHeaderInfo& h, int64_t dataPos, int index);
  // An entry whose data cannot be read or decoded: reported as one whose
  // CRC does not match, and the run goes on with the next.
  void Damaged(const TZipHeaderInfo& h, uint32_t calc, int index) {
    if (kit_.OnBadCRC) kit_.OnBadCRC(&kit_, calc, h.Crc32, index);
  }
  void Progress(size_t n);
  // Lets the window answer (the caller's PumpHook) once the pump interval
  // has passed, whatever the events do: one large entry, or data that
  // decode to nothing, must not keep the window still.
  void TimedPump();
  bool MakeFolder(const WideString& dir, size_t pos);
  void Dispatch(size_t pos, int index);
  bool Report(TAheadJob& job);  // false: the run does the entry itself
  void Undo(size_t pos);

  void Written(size_t n) override { Progress(n); }
  void BeforeRead() override {
    if (kit_.doProcessMessages_) ZipProcessMessages();
    TimedPump();
  }
  TStream* NextPiece() override;
  void DecryptInput(uint8_t* p, size_t n) override;
  bool OldMethod(const TEntryData& e) override;

  TUnZipKit& kit_;
  int64_t totalBytes_ = 0, totalWritten_ = 0;
  int extractedCount_ = 0;
  int foldersMade_ = 0;
  bool methodNoticeShown_ = false;
  bool encryptedNoticeShown_ = false;
  bool stopped_ = false;                      // the caller chose to stop the run (AskReplaceFound)
  std::unordered_set<WideString> knownDirs_;  // folders of files made, known to exist
  DWORD lastPump_ = 0;                         // clock of the last TimedPump that pumped

  // Work ahead of the entry being reported.
  int threads_ = 0;
  std::vector<std::unique_ptr<TAheadJob>> jobs_;  // by place in the run, for the entries handed out
  // After the jobs: its helpers stop before the jobs they work on are freed.
  std::unique_ptr<TExtractAhead> ahead_;  // made for the first entry handed out
  std::vector<AnsiString> keys_;                  // by place: the output name as the file system compares it
  std::unordered_map<AnsiString, int> pending_;   // names of the entries taken up and not yet reported
  std::vector<std::pair<size_t, WideString>> foldersAhead_;  // folders made for entries not yet reported
  size_t barrier_ = SIZE_MAX;  // nothing is taken up past this entry until it is reported
};

int TUnzipRun::Run() {
  TUnZipKit& k = kit_;
  if (!k.destDir_.empty() && !ZipDirExists(k.destDir_)) ZipForceDirs(k.destDir_);
  TZipSortMode savedSort = k.sortMode_;
  if (k.IsMultiDisk() && k.sortMode_ != ByNone) {
    k.sortMode_ = ByNone;
    k.BuildSortedView();
  }
  int chosen = 0, files = 0;
  // Lines that can match one name only are looked up; only real patterns
  // go through the matcher, so a long list of chosen names costs one pass.
  std::unordered_set<AnsiString> names;
  std::unordered_set<WideString> wideNames;  // lines that name an entry by its real name
  std::vector<AnsiString> patterns;
  for (int j = 0; j < k.filesList_->Count(); ++j) {
    WideString wide;
    if (ZipIsWideNameLine(k.filesList_->Get(j), wide)) {
      wideNames.insert(ZipWideLower(wide));
      continue;
    }
    AnsiString line = ZipLowerCase(k.filesList_->Get(j)), literal;
    if (WildcardLiteralText(line, literal))
      names.insert(literal);
    else
      patterns.push_back(line);
    // A list of a hundred thousand names takes a good part of a second.
    if ((j & 255) == 255) TimedPump();
  }
  TSortedZip& view = *k.view_;
  for (int i = 0; i < view.Count(); ++i) {
    TZipHeaderInfo* h = view.Header(i);
    h->Selected = k.doAll_;
    if (!h->FileName().empty() || k.recreateDirs_) {
      bool pick = k.doAll_;
      if (!pick) {
        AnsiString name = ZipLowerCase(h->Directory() + h->FileName());
        // The ANSI form of a name outside the code page stands for several
        // names: only a line with the real name, or a pattern, chooses it.
        pick = h->NameIsAnsi() && names.count(name) != 0;
        if (!pick && !wideNames.empty())
          pick = wideNames.count(ZipWideLower(h->WideDirectory() + h->WideFileName())) != 0;
        for (size_t j = 0; !pick && j < patterns.size(); ++j) pick = WildcardMatch(patterns[j], name);
      }
      if (pick) {
        h->Selected = true;
        if (!h->FileName().empty()) ++files;
        ++chosen;
        totalBytes_ += static_cast<int64_t>(h->GetUncompressedSize());
      }
    }
    if (k.doProcessMessages_) ZipProcessMessages();
    TimedPump();
  }
  bool stop = false;
  // The count is of files: folders are made on the way, not restored.
  if (k.OnStartUnZipInfo) k.OnStartUnZipInfo(&k, files, totalBytes_, stop);
  int extracted = 0;
  if (chosen > 0 && !stop) {
    std::vector<int> order;
    for (int i = 0; i < view.Count(); ++i)
      if (k.doAll_ || view.Header(i)->Selected) order.push_back(i);
    ExtractAll(order);
    extracted = extractedCount_;
  }
  k.filesList_->Clear();
  if (k.sortMode_ != savedSort) {
    k.sortMode_ = savedSort;
    k.BuildSortedView();
  }
  if (k.OnUnZipComplete) k.OnUnZipComplete(&k, extracted);
  return extracted;
}

void TUnzipRun::ExtractAll(const std::vector<int>& order) {
  TUnZipKit& k = kit_;
  // Helpers need the output name before the entry's turn, which a handler
  // of OnStartUnZip may change, and a multi-disk archive asks for its
  // pieces as the data run on.
  threads_ = TExtractAhead::AutomaticThreads();
  const bool lookAhead = threads_ > 0 && order.size() > 1 && !k.IsMultiDisk() && !k.OnStartUnZip;
  if (lookAhead) {
    jobs_.resize(order.size());
    keys_.resize(order.size());
  }
  size_t dispatched = 0, pos = 0;
  try {
    for (; pos < order.size(); ++pos) {
      if (lookAhead) {
        while (dispatched < order.size() && dispatched < pos + kMaxAhead &&
               (barrier_ == SIZE_MAX || barrier_ < pos)) {
          Dispatch(dispatched, order[dispatched]);
          ++dispatched;
          // The first entry hands out a whole window of entries, their
          // folders made: a tenth of a second for small files.
          if ((dispatched & 63) == 0) {
            if (k.doProcessMessages_) ZipProcessMessages();
            TimedPump();
          }
        }
      }
      TAheadJob* job = lookAhead ? jobs_[pos].get() : nullptr;
      if (!job || !Report(*job)) {
        while (ExtractEntry(order[pos])) {
        }
      }
      if (stopped_) {
        // What the helpers made for the entries after it goes again.
        Undo(pos);
        return;
      }
      if (pos < dispatched && !keys_[pos].empty()) {
        if (--pending_[keys_[pos]] == 0) pending_.erase(keys_[pos]);
        AnsiString().swap(keys_[pos]);
      }
      if (job) jobs_[pos].reset();
      if (barrier_ == pos) barrier_ = SIZE_MAX;
    }
  } catch (...) {
    Undo(pos);
    throw;
  }
  ahead_.reset();
}

namespace {
// The output name as the file system compares names: without regard to
// case, and without the dots and spaces that end a part of a path.
AnsiString NameKey(const AnsiString& path) {
  AnsiString lower = ZipLowerCase(path), key;
  key.reserve(lower.size());
  size_t start = 0;
  while (start <= lower.size()) {
    size_t bs = lower.find_first_of("\\/", start);
    if (bs == AnsiString::npos) bs = lower.size();
    size_t end = bs;
    while (end > start && (lower[end - 1] == '.' || lower[end - 1] == ' ')) --end;
    key.append(lower, start, end - start);
    if (bs < lower.size()) key += '\\';
    start = bs + 1;
  }
  return key;
}
}  // namespace

// Makes a folder of an entry ahead of its turn, noting every level it makes
// so that a run that stops early can take them away again. A level whose
// name an entry before it in the window gives to a file is left to the
// entry's own turn (false): made now, it would stand in that file's way,
// and the outcome would depend on the helpers.
bool TUnzipRun::MakeFolder(const WideString& dir, size_t pos) {
  if (dir.empty() || knownDirs_.count(dir)) return true;
  std::vector<WideString> missing;
  WideString f = dir;
  if (!f.empty() && f.back() == L'\\') f.pop_back();
  while (f.size() > 2 && !ZipDirExistsW(f)) {
    missing.push_back(f);
    size_t bs = f.rfind(L'\\');
    if (bs == WideString::npos || bs == 0) break;
    f.erase(bs);
  }
  for (const WideString& level : missing)
    if (pending_.count(NameKey(ZipNarrowName(level)))) return false;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (CreateDirectoryW(it->c_str(), nullptr)) foldersAhead_.emplace_back(pos, *it);
  knownDirs_.insert(dir);
  return true;
}

// Takes the entry at place pos up ahead of its turn: makes its folder (in
// the order of the entries, as the run would) and hands a plain entry
// whose name no entry before it in the window shares to the helpers.
void TUnzipRun::Dispatch(size_t pos, int index) {
  TUnZipKit& k = kit_;
  const TZipHeaderInfo& h = *k.view_->Header(index);
  // An entry whose record points at another entry's local header is
  // damaged: its turn says so, with nothing made.
  if (h.LocalHeaderOfOther || h.ExtentUnknown) return;
  bool safe = true;
  size_t fromEntry = 0;
  const AnsiString folder = k.OutputFolder(h, safe, &fromEntry);
  if (!safe || !k.NameUsable(h, fromEntry)) return;  // refused at its turn, with nothing made
  const WideString wname = k.WideOutputName(h, folder, fromEntry);
  if (h.FileName().empty()) {
    if (k.recreateDirs_ && !MakeFolder(wname, pos)) barrier_ = pos;
    return;
  }
  const AnsiString fname = folder + h.FileName();
  if (!MakeFolder(wname.substr(0, wname.rfind(L'\\') + 1), pos)) {
    barrier_ = pos;
    return;
  }
  keys_[pos] = NameKey(fname);
  const bool shared = pending_[keys_[pos]]++ > 0;
  // A name with a tilde may be another file's short name: no later file is
  // made before it, or the short name could fall to the wrong one.
  const AnsiString stored = h.Directory() + h.FileName();
  if (stored.find('~') != AnsiString::npos) {
    barrier_ = pos;
    return;
  }
  // A record without CRC and sizes takes them from its local header at its turn.
  if (shared || h.IsEncrypted() || (h.CompressionMethod != 0 && h.CompressionMethod != 8) ||
      (h.Crc32 == 0 && h.GetCompressedSize() == 0))
    return;
  if (!ahead_) ahead_ = std::make_unique<TExtractAhead>(k.zipName_, threads_, ExtractAheadProbe().threads.load() >= 0);
  auto job = std::make_unique<TAheadJob>();
  job->index = index;
  job->fname = fname;
  job->wname = wname;
  job->shown = EventName(h, fname, wname);
  job->localOffset = h.GetLocalHeaderOffset();
  job->data.compressedSize = h.GetCompressedSize();
  job->data.uncompressedSize = h.GetUncompressedSize();
  job->data.method = h.CompressionMethod;
  job->data.flags = h.GeneralFlags;
  job->crc = h.Crc32;
  job->dosDateTime = NormalizeDosDateTime(h.DosDateTime);
  // A file just made has the archive attribute alone.
  job->keep = k.retainAttributes_ ? (h.ExternalAttributes & kAttrMask) : 0xFFFFFFFF;
  if (job->keep == FILE_ATTRIBUTE_ARCHIVE) job->keep = 0xFFFFFFFF;
  job->flushOnClose = k.flushFilesOnClose_;
  // The sizes are the record's: a false one only starts helpers sooner.
  const uint64_t bytes = std::min<uint64_t>(std::max(job->data.compressedSize, job->data.uncompressedSize), 1ull << 40);
  job->weight = 1 + static_cast<size_t>(bytes >> 16);
  jobs_[pos] = std::move(job);
  ahead_->Queue(jobs_[pos].get());
}

// Reports an entry a helper took up, with the events of the run extracting
// it alone: a progress step per block written, then its end or its bad CRC.
bool TUnzipRun::Report(TAheadJob& job) {
  if (!ahead_->Claim(job)) return false;
  TUnZipKit& k = kit_;
  if (k.doProcessMessages_) ZipProcessMessages();
  entrySize_ = job.data.uncompressedSize;
  entryWritten_ = 0;
  std::vector<uint32_t> fresh;
  bool done = false;
  while (!done) {
    done = ahead_->Take(job, fresh, [&] {
      if (k.doProcessMessages_) ZipProcessMessages();
      TimedPump();
    });
    for (uint32_t n : fresh) {
      entryWritten_ += n;
      Progress(n);
    }
  }
  if (!job.made) return false;
  if (job.error) {
    // The helper removed what it had written.
    const TEntryFailure failure = FailureOf(job.error);
    const TZipHeaderInfo& h = *k.view_->Header(job.index);
    if (failure == efDamaged)
      Damaged(h, 0, job.index);
    else
      Skip(srWriteError, job.shown, job.index);
    return true;
  }
  if (job.whole) {
    job.reported = true;
    if (k.OnEndUnZip) k.OnEndUnZip(&k, job.index, job.shown);
    ++extractedCount_;
  } else if (k.OnBadCRC) {
    k.OnBadCRC(&k, job.calc, job.crc, job.index);
  }
  return true;
}

// The run stops at place pos: what the helpers made for entries the run
// has not reported goes again, files first, then the folders made for them.
void TUnzipRun::Undo(size_t pos) {
  if (ahead_) {
    ahead_->Stop();
    for (size_t j = pos; j < jobs_.size(); ++j) {
      TAheadJob* job = jobs_[j].get();
      if (job && job->state == TAheadJob::jsDone && job->whole && !job->reported) RemoveFile(job->wname);
    }
    ahead_.reset();
  }
  for (auto it = foldersAhead_.rbegin(); it != foldersAhead_.rend(); ++it)
    if (it->first > pos) RemoveDirectoryW(it->second.c_str());
}

void TUnzipRun::Progress(size_t n) {
  totalWritten_ += static_cast<int64_t>(n);
  if (kit_.OnFilePercentDone)
    kit_.OnFilePercentDone(&kit_, ZipPercentage(static_cast<int64_t>(entryWritten_), static_cast<int64_t>(entrySize_)));
  if (kit_.OnTotalPercentDone) kit_.OnTotalPercentDone(&kit_, ZipPercentage(totalWritten_, totalBytes_));
  TimedPump();
}

// Often enough that the window answers well within a quarter of a second;
// the clock is read once per block of 32 KB read or written.
constexpr DWORD kPumpInterval = 50;

void TUnzipRun::TimedPump() {
  if (!kit_.PumpHook) return;
  const DWORD now = Seams().TickCount ? Seams().TickCount() : GetTickCount();
  if (now - lastPump_ < kPumpInterval) return;
  lastPump_ = now;
  kit_.PumpHook();
}

TStream* TUnzipRun::NextPiece() {
  if (!kit_.IsMultiDisk()) return nullptr;
  kit_.OpenDisk(kit_.currentDisk_ + 2);
  return kit_.zipStream_.get();
}

void TUnzipRun::DecryptInput(uint8_t* p, size_t n) {
  if (kit_.OnDecrypt)
    kit_.OnDecrypt(&kit_, p, static_cast<int>(n), kit_.password_);
  else
    cipher_.Decrypt(p, n);
}

bool TUnzipRun::OldMethod(const TEntryData& e) {
  switch (e.method) {
    case 1:
      return Unshrink(*this, entrySize_);
    case 2:
    case 3:
    case 4:
    case 5:
      return Unreduce(*this, e.method - 1, entrySize_);
    case 6:
      try {
        return Explode(*this, (e.flags & 2) != 0, (e.flags & 4) != 0, entrySize_);
      } catch (std::bad_alloc&) {
        kit_.DoHandleMessage(IDS_INFLATEMEMORY, LoadZipStr(IDS_INFLATEMEMORY), MB_OK, LoadZipStr(IDS_ERROR));
        return false;
      }
  }
  return false;
}

// A directory record whose CRC and sizes are all 0 while its local header
// (not written to a stream) gives real ones: the local header's hold, as
// other readers take them; the record alone would make an empty file.
static void TakeLocalSizes(TZipHeaderInfo& h, const uint8_t* local) {
  auto get32 = [&](int at) {
    return static_cast<uint32_t>(local[at]) | local[at + 1] << 8 | local[at + 2] << 16 |
           static_cast<uint32_t>(local[at + 3]) << 24;
  };
  if (h.Crc32 != 0 || h.GetCompressedSize() != 0 || h.GetUncompressedSize() != 0 || h.FoundByScan) return;
  if ((local[6] | local[7] << 8) & 8) return;
  const uint32_t crc = get32(14), packed = get32(18), size = get32(22);
  // All three given, as a real file's are (one damaged field is no size).
  if (crc == 0 || packed == 0 || size == 0 || packed == 0xFFFFFFFF || size == 0xFFFFFFFF) return;
  h.Crc32 = crc;
  h.SetCompressedSize64(packed);
  h.SetUncompressedSize64(size);
}

bool TUnzipRun::CheckPassword(const TZipHeaderInfo& h, int64_t dataPos, int index) {
  for (;;) {
    uint8_t head[12];
    zip_->Seek(dataPos, soBeginning);
    if (zip_->Read(head, 12) != 12) throw EFatalUnzipError(LoadZipStr(IDS_PREMATUREEOF));
    cipher_.Init(kit_.password_);
    cipher_.Decrypt(head, 12);
    uint8_t check = h.HasDataDescriptor() ? static_cast<uint8_t>(h.DosDateTime >> 8)
                                          : static_cast<uint8_t>(h.Crc32 >> 24);
    if (head[11] == check) return true;
    AnsiString pw = kit_.password_;
    if (kit_.OnBadPassword) kit_.OnBadPassword(&kit_, index, pw);
    if (!kit_.OnBadPassword || pw == kit_.password_) {
      Skip(srBadPassword, StoredEventName(h), index);
      totalBytes_ -= static_cast<int64_t>(h.GetUncompressedSize());
      return false;
    }
    kit_.password_ = pw;
  }
}

bool TUnzipRun::ExtractEntry(int i) {
  TUnZipKit& k = kit_;
  TZipHeaderInfo& h = *k.workHeader_;
  h.Assign(k.view_->Header(i));
  zip_ = k.zipStream_.get();
  uint16_t localName = 0, localExtra = 0;
  bool noLocalHeader = false;
  if (!h.FileName().empty()) {
    if (k.IsMultiDisk() && static_cast<int>(h.GetDiskNumberStart()) != k.currentDisk_) {
      k.OpenDisk(static_cast<int>(h.GetDiskNumberStart()) + 1);
      zip_ = k.zipStream_.get();
    }
    uint8_t local[30];
    zip_->Seek(static_cast<int64_t>(h.GetLocalHeaderOffset()), soBeginning);
    // Where no local header stands, the directory points at nothing of
    // this entry's: the entry is damaged, the entries after it may not be.
    if (zip_->Read(local, 30) == 30 &&
        (static_cast<uint32_t>(local[0]) | local[1] << 8 | local[2] << 16 | static_cast<uint32_t>(local[3]) << 24) ==
            LocalSignature) {
      localName = static_cast<uint16_t>(local[26] | local[27] << 8);
      localExtra = static_cast<uint16_t>(local[28] | local[29] << 8);
      // Kept for the account of the archive's bytes, which then need not
      // read this header again.
      if (!k.IsMultiDisk())
        k.view_->Header(i)->LocalDataStart = static_cast<int64_t>(h.GetLocalHeaderOffset()) + 30 + localName + localExtra;
      TakeLocalSizes(h, local);
      // Written to a stream, the local header gives no sizes: a record
      // without CRC and sizes is an empty entry's where its descriptor
      // stands right behind the header (by its signature, or all zeros),
      // or where the archive goes on a descriptor's length behind it (the
      // descriptor damaged). Where data stand there instead, the record
      // lost them: the entry is damaged, not an empty file.
      if (h.Crc32 == 0 && h.GetCompressedSize() == 0 && h.GetUncompressedSize() == 0 && !h.FoundByScan &&
          ((local[6] | local[7] << 8) & 8)) {
        uint8_t d[28] = {};
        zip_->Seek(static_cast<int64_t>(h.GetLocalHeaderOffset()) + 30 + localName + localExtra, soBeginning);
        const int64_t got = zip_->Read(d, 28);
        auto sig = [&](int at) {
          if (at + 4 > got || d[at] != 0x50 || d[at + 1] != 0x4B) return false;
          const int k = d[at + 2] << 8 | d[at + 3];
          return k == 0x0304 || k == 0x0102 || k == 0x0506 || k == 0x0708 || k == 0x0606;
        };
        const bool zeros = got >= 12 && std::all_of(d, d + 12, [](uint8_t b) { return b == 0; });
        // Where the header's lengths lead past the archive, they say
        // nothing of the data.
        if (got >= 4 && !sig(0) && !zeros && !sig(12) && !sig(16) && !sig(20) && !sig(24)) noLocalHeader = true;
      }
    } else {
      noLocalHeader = true;
    }
    // The local header it points at is another entry's.
    if (h.LocalHeaderOfOther || h.ExtentUnknown) noLocalHeader = true;
  }
  bool safe = true;
  size_t fromEntry = 0;
  AnsiString folder = k.OutputFolder(h, safe, &fromEntry);
  // The file calls go by the real name, which the ANSI one stands for in
  // the events.
  WideString wname = k.WideOutputName(h, folder, fromEntry);
  if (h.FileName().empty()) {
    if (!safe) {
      Skip(srCreateError, StoredEventName(h), i);
      return false;
    }
    if (!k.NameUsable(h, fromEntry)) {
      Skip(srUnusableName, StoredEventName(h), i);
      return false;
    }
    if (k.recreateDirs_ && !ZipDirExistsW(wname)) ZipForceDirsW(wname);
    if (k.retainAttributes_) {
      WideString f = wname;
      while (f.size() > 3 && f.back() == L'\\') f.pop_back();
      SetFileAttributesW(f.c_str(), (h.ExternalAttributes & kAttrMask) | FILE_ATTRIBUTE_DIRECTORY);
    }
    // A folder is made, not restored: the run counts files only.
    if (k.recreateDirs_) ++foldersMade_;
    return false;
  }
  if (!safe || !k.NameUsable(h, fromEntry)) {
    // Never write outside the target folder, nor under a name other than
    // the entry's: refuse the entry, go on.
    Skip(safe ? srUnusableName : srCreateError, StoredEventName(h), i);
    totalBytes_ -= static_cast<int64_t>(h.GetUncompressedSize());
    return false;
  }
  AnsiString fname = folder + h.FileName();
  const AnsiString given = fname;
  bool skip = false;
  if (k.OnStartUnZip) k.OnStartUnZip(&k, i, fname, skip);
  if (skip) return false;
  if (fname != given) wname = AnsiToWide(fname);  // the handler chose another name
  const AnsiString shown = fname != given ? fname : EventName(h, fname, wname);
  if (noLocalHeader) {
    Damaged(h, 0, i);
    return false;
  }
  // An encrypted entry without a way to ask for its password, or encrypted
  // otherwise than the engine can undo (strong encryption, or AES, which
  // comes with a method of its own), is named as encrypted: a password
  // check would call it a wrong password that nobody gave. Nothing is made
  // for it.
  if (h.IsEncrypted() &&
      (!k.OnBadPassword || (h.GeneralFlags & 0x40) || !IsSupportedMethod(h.CompressionMethod))) {
    if (k.OnSkippingFile) {
      Skip(srEncrypted, shown, i);
    } else if (!encryptedNoticeShown_) {
      encryptedNoticeShown_ = true;
      k.DoHandleMessage(IDS_ENCRYPTEDENTRY, LoadZipStr(IDS_ENCRYPTEDENTRY), MB_OK, LoadZipStr(IDS_ZIPERROR));
    }
    totalBytes_ -= static_cast<int64_t>(h.GetUncompressedSize());
    return false;
  }
  const WideString fdir = wname.substr(0, wname.rfind(L'\\') + 1);
  if (!fdir.empty() && !knownDirs_.count(fdir)) {
    // Ask the file system once per folder and run.
    if (!ZipDirExistsW(fdir)) ZipForceDirsW(fdir);
    knownDirs_.insert(fdir);
  }

  TEntryData e;
  e.dataPos = static_cast<int64_t>(h.GetLocalHeaderOffset()) + 30 + localName + localExtra;
  e.compressedSize = h.GetCompressedSize();
  e.uncompressedSize = h.GetUncompressedSize();
  e.method = h.CompressionMethod;
  e.flags = h.GeneralFlags;
  e.encrypted = h.IsEncrypted();
  if (e.encrypted && !CheckPassword(h, e.dataPos, i)) return false;

  // Where no file of the name exists there is nothing to decide: making the
  // file only if it is new asks and makes in one call (asking first would
  // cost a second look-up of the name). Any failure, a file in the way
  // included, goes the long way below, which finds out what is there.
  std::unique_ptr<TLFNFileStream> out;
  DWORD attr = INVALID_FILE_ATTRIBUTES;
  if (IsSupportedMethod(h.CompressionMethod))
    out = TLFNFileStream::CreateNew(wname, k.flushFilesOnClose_, kOutputBuffer);
  const bool madeNew = out != nullptr;
  if (!out) attr = GetFileAttributesW(wname.c_str());
  const bool replacing = attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
  if (replacing && (k.overwriteMode_ != Always || h.FoundByScan)) {
    bool overwrite = false;
    switch (k.overwriteMode_) {
      case Always: overwrite = true; break;
      case Prompt:
        // An entry found past a break gets the caller's question for such
        // entries (below) in place of the plain one.
        if (h.FoundByScan) {
          overwrite = true;
          break;
        }
        // The question names the entry by its real name (as a path text
        // where the code page lacks some of its letters).
        if (k.OnPromptForOverwrite) {
          AnsiString asked = shown;
          k.OnPromptForOverwrite(&k, overwrite, i, asked);
        } else {
          const AnsiString name = h.NameIsAnsi() ? h.FileName() : PathTextOf(h.WideFileName());
          overwrite = k.DoHandleMessage(IDS_FILEEXISTSALERT, LoadZipStr(IDS_REPLACEFILE) + name + "?", MB_YESNO,
                                        LoadZipStr(IDS_FILEEXISTSALERT)) == IDYES;
        }
        break;
      case ifNewer:
        overwrite = NormalizeDosDateTime(h.DosDateTime) > ZipFileDosDateTimeW(wname);
        break;
      case ifOlder:
        overwrite = NormalizeDosDateTime(h.DosDateTime) < ZipFileDosDateTimeW(wname);
        break;
      default: break;
    }
    // An entry found only past a break in the archive may be another
    // archive's: where the mode would let it replace a file, it does so
    // only when the caller says so; a file the mode keeps is never offered.
    if (overwrite && h.FoundByScan) {
      const TFoundAnswer answer = k.AskReplaceFound ? k.AskReplaceFound(i, shown) : faKeep;
      if (answer == faStop) {
        // Neither restored nor skipped: the run ends before this entry.
        stopped_ = true;
        return false;
      }
      overwrite = answer == faReplace;
    }
    if (!overwrite) {
      Skip(srNoOverwrite, shown, i);
      totalBytes_ -= static_cast<int64_t>(h.GetUncompressedSize());
      return false;
    }
  }

  if (!IsSupportedMethod(h.CompressionMethod)) {
    // Decided before the output is created, so an existing file of the same
    // name survives an entry that cannot be decoded.
    // A caller that hears of skipped entries hears of this one there;
    // otherwise the notice comes once per run, not once per entry.
    if (k.OnSkippingFile) {
      Skip(srUnsupportedMethod, shown, i);
    } else if (!methodNoticeShown_) {
      methodNoticeShown_ = true;
      k.DoHandleMessage(IDS_UNKNOWNMETHOD, LoadZipStr(IDS_UNKNOWNMETHOD), MB_OK, LoadZipStr(IDS_ZIPERROR));
    }
    totalBytes_ -= static_cast<int64_t>(h.GetUncompressedSize());
    return false;
  }

  // An existing file is the user's only copy until the entry has proved
  // whole: the new content goes to a file of its own beside it and takes
  // the old one's place only after every check has passed, so a damaged
  // archive, a wrong password or a full disk leaves the old file as it was.
  WideString written = wname;
  if (replacing) {
    if (((attr & FILE_ATTRIBUTE_READONLY) && !k.replaceReadOnly_) || fdir.empty() ||
        !(out = SideFile(fdir, k.flushFilesOnClose_, written))) {
      Skip(srCreateError, shown, i);
      totalBytes_ -= static_cast<int64_t>(h.GetUncompressedSize());
      return false;
    }
  }
  if (!out) {
    try {
      out = std::make_unique<TLFNFileStream>(written, fmCreate, k.flushFilesOnClose_, kOutputBuffer);
    } catch (Exception&) {
    }
  }
  if (!out) {
    if (replacing) RemoveFile(written);
    Skip(srCreateError, shown, i);
    totalBytes_ -= static_cast<int64_t>(h.GetUncompressedSize());
    return false;
  }

  bool failed = false;
  TEntryFailure failure = efNone;
  try {
    try {
      failed = !Decode(zip_, out.get(), e, k.password_);
    } catch (...) {
      failure = FailureOf(std::current_exception());
    }
  } catch (...) {
    // Not the entry's own failure (a handler stopped the run): a
    // half-written file of the full recorded size would look complete.
    out.reset();
    RemoveFile(written);
    throw;
  }
  // The check byte of an encrypted entry passes one wrong password in 256:
  // the data then decode to nonsense that zlib refuses. That is a wrong
  // password, asked again like one the CRC exposes.
  if (failure == efDamaged && e.encrypted) failure = efNone, failed = true;
  if (failure != efNone) {
    // Nothing half written stays; an existing file was never touched.
    out.reset();
    RemoveFile(written);
    if (failure == efDamaged)
      Damaged(h, Crc(), i);
    else
      Skip(srWriteError, shown, i);
    return false;
  }
  uint32_t calc = Crc();
  // The date goes on through the handle still open (one open of the file
  // less per entry); the buffer was flushed above, so no write follows it.
  // A file just made has the archive attribute alone, which is what most
  // entries record: setting it again would cost three more system calls
  // under the platform layer and change nothing.
  DWORD keep = k.retainAttributes_ ? (h.ExternalAttributes & kAttrMask) : 0xFFFFFFFF;
  if (madeNew && keep == FILE_ATTRIBUTE_ARCHIVE) keep = 0xFFFFFFFF;
  if (!failed && calc == h.Crc32)
    SetHandleDateAndAttributes(out->FileStream()->Handle(), NormalizeDosDateTime(h.DosDateTime), keep);
  out.reset();
  if (!failed && calc == h.Crc32) {
    if (replacing && !PutInPlace(written, wname, attr)) {
      RemoveFile(written);
      Skip(srCreateError, shown, i);
      return false;
    }
    if (k.OnEndUnZip) k.OnEndUnZip(&k, i, shown);
    ++extractedCount_;
    return false;
  }
  RemoveFile(written);
  if (e.encrypted) {
    AnsiString pw = k.password_;
    if (k.OnBadPassword) k.OnBadPassword(&k, i, pw);
    if (k.OnBadPassword && pw != k.password_) {
      k.password_ = pw;
      return true;
    }
    Skip(srBadPassword, StoredEventName(h), i);
  } else if (k.OnBadCRC) {
    k.OnBadCRC(&k, calc, h.Crc32, i);
  }
  return false;
}

int TUnZipKit::ExtractFiles() {
  SetBusy(true);
  const bool savedKeep = keepZipOpen_;
  bool finished = false;
  auto close = ScopeExit([&] {
    keepZipOpen_ = savedKeep;
    // A failed run leaves no list of names that were never extracted.
    if (!finished) filesList_->Clear();
    Close();
    SetBusy(false);
  });
  ReadDirectory();
  keepZipOpen_ = true;
  OpenArchive();
  TUnzipRun run(*this);
  const int count = run.Run();
  finished = true;
  return count;
}

}  // namespace kelnor
