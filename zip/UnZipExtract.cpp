// Extraction: selection, output names, overwrite rules, passwords, the
// decompression of each method, CRC checks, dates and attributes.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

#include "framework/base/Guards.h"
#include "zip/UnZipKit.h"
#include "zip/ZipDecoders.h"

namespace kelnor {

namespace {
bool IsSupportedMethod(uint16_t m) { return m <= 6 || m == 8; }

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

void RemoveFile(const AnsiString& name) {
  DWORD a = GetFileAttributesA(name.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(name.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
  DeleteFileA(name.c_str());
}

// Puts a fully written and checked file in the place of an existing one.
// The old file's read-only flag (which the caller was allowed to override)
// comes off only now, and goes back when the replacement fails.
bool PutInPlace(const AnsiString& written, const AnsiString& target, DWORD targetAttr) {
  const bool readOnly = targetAttr & FILE_ATTRIBUTE_READONLY;
  if (readOnly) SetFileAttributesA(target.c_str(), targetAttr & ~FILE_ATTRIBUTE_READONLY);
  if (MoveFileExA(written.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  if (readOnly) SetFileAttributesA(target.c_str(), targetAttr);
  return false;
}

// The size from which an extracted file gets its whole size before the
// first write.
constexpr uint64_t kPreallocateFrom = 1 << 20;

constexpr DWORD kAttrMask = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_ARCHIVE;

}  // namespace

AnsiString TUnZipKit::OutputFolder(const TZipHeaderInfo& h, bool& safe) const {
  // A device name would open the device (a port can block the run), not
  // make a file: such entries are refused like those outside the target.
  safe = h.FileName() != "." && h.FileName() != ".." && h.FileName().find(':') == AnsiString::npos &&
         !HasDeviceName(h.FileName());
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
  } else if (destDir_.empty()) {
    // An absolute folder with no target folder to hold it would be written
    // anywhere on the machine.
    safe = false;
    result = dir;
  } else {
    if (hasDrive) tail = dir.substr(2);
    while (!tail.empty() && tail[0] == '\\') tail.erase(0, 1);
    result = destDir_ + "\\" + tail;
  }
  if (HasUnsafePart(hasDrive ? dir.substr(2) : dir)) safe = false;
  if (HasDeviceName(dir)) safe = false;
  return result;
}

// The state of one extraction run.
class TUnzipRun : public TZipDecodeIO {
 public:
  explicit TUnzipRun(TUnZipKit& kit) : kit_(kit), in_(32769), out_(32769) {}

  int Run();

 private:
  bool ExtractEntry(int i);  // true: retry with a new password
  void Skip(TSkipReason reason, const AnsiString& name, int index) {
    bool retry = false;
    if (kit_.OnSkippingFile) kit_.OnSkippingFile(&kit_, reason, name, index, retry);
  }
  bool CheckPassword(const TZipHeaderInfo& h, int64_t dataPos, int index);
  void Decompress(const TZipHeaderInfo& h);
  void Stored();
  void Deflated();
  bool Refill();
  int ReadByte() override;
  void WriteBytes(const uint8_t* p, size_t n) override;
  void Flush();

  TUnZipKit& kit_;
  TStream* zip_ = nullptr;
  std::vector<uint8_t> in_, out_;
  size_t inPos_ = 0, inLen_ = 0, outFill_ = 0;
  int64_t remaining_ = 0;
  uint32_t crc_ = 0xFFFFFFFF;
  uint64_t entrySize_ = 0, entryWritten_ = 0;
  int64_t totalBytes_ = 0, totalWritten_ = 0;
  bool encrypted_ = false, storedEncrypted_ = false;
  TZipCipher cipher_;
  TLFNFileStream* file_ = nullptr;
  int extractedCount_ = 0;
  std::unordered_set<AnsiString> knownDirs_;  // folders of files made, known to exist
};

int TUnzipRun::Run() {
  TUnZipKit& k = kit_;
  if (!k.destDir_.empty() && !ZipDirExists(k.destDir_)) ZipForceDirs(k.destDir_);
  TZipSortMode savedSort = k.sortMode_;
  if (k.IsMultiDisk() && k.sortMode_ != ByNone) {
    k.sortMode_ = ByNone;
    k.BuildSortedView();
  }
  int chosen = 0;
  // Lines that can match one name only are looked up; only real patterns
  // go through the matcher, so a long list of chosen names costs one pass.
  std::unordered_set<AnsiString> names;
  std::vector<AnsiString> patterns;
  for (int j = 0; j < k.filesList_->Count(); ++j) {
    AnsiString line = ZipLowerCase(k.filesList_->Get(j)), literal;
    if (WildcardLiteralText(line, literal))
      names.insert(literal);
    else
      patterns.push_back(line);
  }
  TSortedZip& view = *k.view_;
  for (int i = 0; i < view.Count(); ++i) {
    TZipHeaderInfo* h = view.Header(i);
    h->Selected = k.doAll_;
    if (!h->FileName().empty() || k.recreateDirs_) {
      bool pick = k.doAll_;
      if (!pick) {
        AnsiString name = ZipLowerCase(h->Directory() + h->FileName());
        pick = names.count(name) != 0;
        for (size_t j = 0; !pick && j < patterns.size(); ++j) pick = WildcardMatch(patterns[j], name);
      }
      if (pick) {
        h->Selected = true;
        ++chosen;
        totalBytes_ += static_cast<int64_t>(h->GetUncompressedSize());
      }
    }
    if (k.doProcessMessages_) ZipProcessMessages();
  }
  bool stop = false;
  if (k.OnStartUnZipInfo) k.OnStartUnZipInfo(&k, chosen, totalBytes_, stop);
  int extracted = 0;
  if (chosen > 0 && !stop) {
    for (int i = 0; i < view.Count(); ++i) {
      if (!k.doAll_ && !view.Header(i)->Selected) continue;
      while (ExtractEntry(i)) {
      }
    }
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
      Skip(srBadPassword, h.Directory() + h.FileName(), index);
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
  if (!h.FileName().empty()) {
    if (k.IsMultiDisk() && static_cast<int>(h.GetDiskNumberStart()) != k.currentDisk_) {
      k.OpenDisk(static_cast<int>(h.GetDiskNumberStart()) + 1);
      zip_ = k.zipStream_.get();
    }
    uint8_t local[30];
    zip_->Seek(static_cast<int64_t>(h.GetLocalHeaderOffset()), soBeginning);
    if (zip_->Read(local, 30) != 30) throw EFatalUnzipError(LoadZipStr(IDS_PREMATUREEOF));
    localName = static_cast<uint16_t>(local[26] | local[27] << 8);
    localExtra = static_cast<uint16_t>(local[28] | local[29] << 8);
  }
  bool safe = true;
  AnsiString folder = k.OutputFolder(h, safe);
  if (h.FileName().empty()) {
    if (!safe) {
      Skip(srCreateError, h.Directory(), i);
      return false;
    }
    if (k.recreateDirs_ && !ZipDirExists(folder)) ZipForceDirs(folder);
    if (k.retainAttributes_) {
      AnsiString f = folder;
      while (f.size() > 3 && f.back() == '\\') f.pop_back();
      SetFileAttributesA(f.c_str(), (h.ExternalAttributes & kAttrMask) | FILE_ATTRIBUTE_DIRECTORY);
    }
    ++extractedCount_;
    return false;
  }
  if (!safe) {
    // Never write outside the target folder: refuse the entry, go on.
    Skip(srCreateError, h.Directory() + h.FileName(), i);
    totalBytes_ -= static_cast<int64_t>(h.GetUncompressedSize());
    return false;
  }
  AnsiString fname = folder + h.FileName();
  bool skip = false;
  if (k.OnStartUnZip) k.OnStartUnZip(&k, i, fname, skip);
  if (skip) return false;
  AnsiString fdir = ExtractFilePath(fname);
  if (!fdir.empty() && !knownDirs_.count(fdir)) {
    // Ask the file system once per folder and run.
    if (!ZipDirExists(fdir)) ZipForceDirs(fdir);
    knownDirs_.insert(fdir);
  }

  int64_t dataPos = static_cast<int64_t>(h.GetLocalHeaderOffset()) + 30 + localName + localExtra;
  encrypted_ = h.IsEncrypted();
  if (encrypted_ && !CheckPassword(h, dataPos, i)) return false;

  // Where no file of the name exists there is nothing to decide: making the
  // file only if it is new asks and makes in one call (asking first would
  // cost a second look-up of the name). Any failure, a file in the way
  // included, goes the long way below, which finds out what is there.
  std::unique_ptr<TLFNFileStream> out;
  DWORD attr = INVALID_FILE_ATTRIBUTES;
  if (IsSupportedMethod(h.CompressionMethod)) out = TLFNFileStream::CreateNew(fname, k.flushFilesOnClose_);
  const bool madeNew = out != nullptr;
  if (!out) attr = GetFileAttributesA(fname.c_str());
  const bool replacing = attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
  if (replacing && k.overwriteMode_ != Always) {
    bool overwrite = false;
    switch (k.overwriteMode_) {
      case Prompt:
        if (k.OnPromptForOverwrite)
          k.OnPromptForOverwrite(&k, overwrite, i, fname);
        else
          overwrite = k.DoHandleMessage(IDS_FILEEXISTSALERT, LoadZipStr(IDS_REPLACEFILE) + h.FileName() + "?",
                                        MB_YESNO, LoadZipStr(IDS_FILEEXISTSALERT)) == IDYES;
        break;
      case ifNewer:
        overwrite = NormalizeDosDateTime(h.DosDateTime) > ZipFileDosDateTime(fname);
        break;
      case ifOlder:
        overwrite = NormalizeDosDateTime(h.DosDateTime) < ZipFileDosDateTime(fname);
        break;
      default:
        overwrite = false;
    }
    if (!overwrite) {
      Skip(srNoOverwrite, fname, i);
      totalBytes_ -= static_cast<int64_t>(h.GetUncompressedSize());
      return false;
    }
  }

  if (!IsSupportedMethod(h.CompressionMethod)) {
    // Decided before the output is created, so an existing file of the same
    // name survives an entry that cannot be decoded.
    k.DoHandleMessage(IDS_UNKNOWNMETHOD, LoadZipStr(IDS_UNKNOWNMETHOD), MB_OK, LoadZipStr(IDS_ZIPERROR));
    if (k.OnBadCRC) k.OnBadCRC(&k, 0, h.Crc32, i);
    return false;
  }

  // An existing file is the user's only copy until the entry has proved
  // whole: the new content goes to a file of its own beside it and takes
  // the old one's place only after every check has passed, so a damaged
  // archive, a wrong password or a full disk leaves the old file as it was.
  AnsiString written = fname;
  if (replacing) {
    char temp[MAX_PATH];
    if (((attr & FILE_ATTRIBUTE_READONLY) && !k.replaceReadOnly_) || fdir.empty() ||
        !GetTempFileNameA(fdir.c_str(), "kz", 0, temp)) {
      Skip(srCreateError, fname, i);
      totalBytes_ -= static_cast<int64_t>(h.GetUncompressedSize());
      return false;
    }
    written = temp;
  }
  if (!out) {
    try {
      out = std::make_unique<TLFNFileStream>(written, fmCreate, k.flushFilesOnClose_);
    } catch (Exception&) {
    }
  }
  if (!out) {
    if (replacing) RemoveFile(written);
    Skip(srCreateError, fname, i);
    totalBytes_ -= static_cast<int64_t>(h.GetUncompressedSize());
    return false;
  }

  bool failed = false;
  try {
    // Preallocating spares a large file its growth in steps (and the file
    // system its fragments); a file of a few blocks gets its size from the
    // writes as fast, and the extra call (a round trip to the platform
    // layer's server) would cost more than it saves.
    if (h.GetUncompressedSize() >= kPreallocateFrom) {
      // Only a help: a size the file system refuses (a damaged header may
      // claim exabytes) leaves the file to grow as it is written, and the
      // entry fails on its data, not the whole run.
      try {
        out->SetSize(static_cast<int64_t>(h.GetUncompressedSize()));
      } catch (EOSError&) {
      } catch (EStreamError&) {
      }
      out->Seek(0, soBeginning);
    }
    file_ = out.get();
    remaining_ = static_cast<int64_t>(h.GetCompressedSize());
    if (encrypted_) {
      // Run the keys over the 12-byte header again so they stand at the data.
      uint8_t head[12];
      zip_->Seek(dataPos, soBeginning);
      zip_->Read(head, 12);
      cipher_.Init(k.password_);
      cipher_.Decrypt(head, 12);
      remaining_ -= 12;
    }
    zip_->Seek(dataPos + (encrypted_ ? 12 : 0), soBeginning);
    crc_ = 0xFFFFFFFF;
    entrySize_ = h.GetUncompressedSize();
    entryWritten_ = 0;
    inPos_ = inLen_ = outFill_ = 0;
    storedEncrypted_ = encrypted_ && h.CompressionMethod == 0;
    Decompress(h);
    Flush();
    // The tail of the file may still sit in the stream's buffer: a write
    // that fails there is a failed write too, not a silent loss.
    if (!out->Flush()) throw ECantWriteUCF(LoadZipStr(IDS_CANTWRITEUCF));
    // A file shorter than recorded is a failed entry too.
    if (entryWritten_ != entrySize_) failed = true;
  } catch (EBiggerThanUncompressed&) {
    failed = true;
  } catch (EZLibError&) {
    // The check byte of an encrypted entry passes one wrong password in
    // 256: the data then decode to nonsense that zlib refuses. That is a
    // wrong password, asked again like one the CRC exposes; damaged data
    // of a plain entry remain an error of the run.
    if (!encrypted_) {
      file_ = nullptr;
      out.reset();
      RemoveFile(written);
      throw;
    }
    failed = true;
  } catch (...) {
    // A half-written file of the full recorded size would look complete.
    file_ = nullptr;
    out.reset();
    RemoveFile(written);
    throw;
  }
  file_ = nullptr;
  uint32_t calc = ~crc_;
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
    if (replacing && !PutInPlace(written, fname, attr)) {
      RemoveFile(written);
      Skip(srCreateError, fname, i);
      return false;
    }
    if (k.OnEndUnZip) k.OnEndUnZip(&k, i, fname);
    ++extractedCount_;
    return false;
  }
  RemoveFile(written);
  if (encrypted_) {
    AnsiString pw = k.password_;
    if (k.OnBadPassword) k.OnBadPassword(&k, i, pw);
    if (k.OnBadPassword && pw != k.password_) {
      k.password_ = pw;
      return true;
    }
    Skip(srBadPassword, h.Directory() + h.FileName(), i);
  } else if (k.OnBadCRC) {
    k.OnBadCRC(&k, calc, h.Crc32, i);
  }
  return false;
}

void TUnzipRun::Decompress(const TZipHeaderInfo& h) {
  bool ok = true;
  switch (h.CompressionMethod) {
    case 0:
      Stored();
      break;
    case 1:
      ok = Unshrink(*this, entrySize_);
      break;
    case 2:
    case 3:
    case 4:
    case 5:
      ok = Unreduce(*this, h.CompressionMethod - 1, entrySize_);
      break;
    case 6:
      try {
        ok = Explode(*this, (h.GeneralFlags & 2) != 0, (h.GeneralFlags & 4) != 0, entrySize_);
      } catch (std::bad_alloc&) {
        kit_.DoHandleMessage(IDS_INFLATEMEMORY, LoadZipStr(IDS_INFLATEMEMORY), MB_OK, LoadZipStr(IDS_ERROR));
        ok = false;
      }
      break;
    case 8:
      Deflated();
      break;
  }
  (void)ok;  // a broken stream shows in the CRC check
}

bool TUnzipRun::Refill() {
  if (remaining_ <= 0) return false;
  if (kit_.doProcessMessages_) ZipProcessMessages();
  int64_t want = std::min<int64_t>(32768, remaining_);
  int64_t got = zip_->Read(in_.data(), want);
  if (got < 0) got = 0;
  while (got < want) {
    if (!kit_.IsMultiDisk()) throw EFatalUnzipError("Premature end of file reached");
    kit_.OpenDisk(kit_.currentDisk_ + 2);
    zip_ = kit_.zipStream_.get();
    int64_t more = zip_->Read(in_.data() + got, want - got);
    if (more <= 0) throw EFatalUnzipError("Premature end of file reached");
    got += more;
  }
  remaining_ -= got;
  if (encrypted_) {
    if (kit_.OnDecrypt)
      kit_.OnDecrypt(&kit_, in_.data(), static_cast<int>(got), kit_.password_);
    else
      cipher_.Decrypt(in_.data(), static_cast<size_t>(got));
  }
  inPos_ = 0;
  inLen_ = static_cast<size_t>(got);
  return true;
}

int TUnzipRun::ReadByte() {
  if (inPos_ >= inLen_ && !Refill()) return -1;
  return in_[inPos_++];
}

void TUnzipRun::WriteBytes(const uint8_t* p, size_t n) {
  while (n > 0) {
    size_t m = std::min(n, static_cast<size_t>(32768) - outFill_);
    std::memcpy(out_.data() + outFill_, p, m);
    outFill_ += m;
    p += m;
    n -= m;
    if (outFill_ == 32768) Flush();
  }
}

void TUnzipRun::Flush() {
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
  totalWritten_ += static_cast<int64_t>(n);
  if (kit_.OnFilePercentDone)
    kit_.OnFilePercentDone(&kit_, ZipPercentage(static_cast<int64_t>(entryWritten_), static_cast<int64_t>(entrySize_)));
  if (kit_.OnTotalPercentDone) kit_.OnTotalPercentDone(&kit_, ZipPercentage(totalWritten_, totalBytes_));
}

void TUnzipRun::Stored() {
  // Stored data are read raw and, when encrypted, deciphered at the flush.
  while (remaining_ > 0) {
    int64_t want = std::min<int64_t>(32768, remaining_);
    int64_t got = zip_->Read(out_.data(), want);
    if (got < 0) got = 0;
    while (got < want) {
      if (!kit_.IsMultiDisk()) throw EFatalUnzipError(LoadZipStr(IDS_PREMATUREEOF));
      kit_.OpenDisk(kit_.currentDisk_ + 2);
      zip_ = kit_.zipStream_.get();
      int64_t more = zip_->Read(out_.data() + got, want - got);
      if (more <= 0) throw EFatalUnzipError(LoadZipStr(IDS_PREMATUREEOF));
      got += more;
    }
    remaining_ -= got;
    outFill_ = static_cast<size_t>(got);
    Flush();
  }
}

void TUnzipRun::Deflated() {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw EZCompressionError("error");
  struct TEnd {
    z_stream* z;
    ~TEnd() { inflateEnd(z); }
  } end{&z};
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
