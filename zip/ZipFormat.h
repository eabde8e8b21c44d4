// The records of the zip format that the engine reads and writes: the entry
// header (local and central forms, with the Zip64 field), the end of central
// directory with its Zip64 companions, the CRC-32 and the signatures.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "zip/ZipSupport.h"

namespace kelnor {

enum TOEMConvert { oemAlways, oemNever, oemFlexible };

// Signatures (standard values; SetZipSignatures(0, 0, 0) restores them).
extern uint32_t CentralSignature;
extern uint32_t LocalSignature;
extern uint32_t EndSignature;
constexpr uint32_t Zip64EndSignature = 0x06064B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr uint32_t SpanSignature = 0x08074B50;
constexpr uint32_t SingleSegmentSignature = 0x30304B50;
void SetZipSignatures(uint32_t central, uint32_t local, uint32_t end);

// CRC-32 of the zip standard, which is zlib's. The running value is the
// raw register (start 0xFFFFFFFF, complemented at the end); zlib's crc32
// complements on entry and exit.
// One byte through the register, with zlib's table (the cipher's key step).
inline uint32_t CrcByte(uint32_t crc, uint8_t b) {
  static const z_crc_t* const table = get_crc_table();
  return static_cast<uint32_t>(table[(crc ^ b) & 0xFF]) ^ (crc >> 8);
}
inline uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t n) {
  crc = ~crc;
  while (n > 0) {
    const uInt chunk = static_cast<uInt>(n < 0x40000000u ? n : 0x40000000u);
    crc = static_cast<uint32_t>(crc32(crc, data, chunk));
    data += chunk;
    n -= chunk;
  }
  return ~crc;
}

#pragma pack(push, 1)
struct TZip64Values {
  uint16_t HeaderId = 1;
  uint16_t DataSize = 0;
  uint64_t UncompressedSize = 0;
  uint64_t CompressedSize = 0;
  uint64_t LocalHeaderOffset = 0;
  uint32_t DiskNumberStart = 0;
};
struct TZip64EndRecord {
  uint32_t Signature = Zip64EndSignature;
  uint64_t RecordSize = 44;
  uint16_t VersionMadeBy = 45;
  uint16_t VersionNeeded = 45;
  uint32_t ThisDisk = 0;
  uint32_t CentralStartDisk = 0;
  uint64_t EntriesThisDisk = 0;
  uint64_t TotalEntries = 0;
  uint64_t CentralSize = 0;
  uint64_t CentralOffset = 0;
};
struct TZip64Locator {
  uint32_t Signature = Zip64LocatorSignature;
  uint32_t Zip64EndDisk = 0;
  uint64_t Zip64EndOffset = 0;
  uint32_t TotalDisks = 1;
};
struct TEndRecordImage {
  uint32_t Signature = 0x06054B50;
  uint16_t ThisDisk = 0;
  uint16_t CentralStartDisk = 0;
  uint16_t EntriesThisDisk = 0;
  uint16_t TotalEntries = 0;
  uint32_t CentralSize = 0;
  uint32_t CentralOffset = 0;
  uint16_t CommentLength = 0;
};
#pragma pack(pop)
static_assert(sizeof(TZip64EndRecord) == 56 && sizeof(TZip64Locator) == 20 && sizeof(TEndRecordImage) == 22);

// One archive entry.
class TZipHeaderInfo : public TPersistent {
  KELNOR_CLASS(TZipHeaderInfo, TPersistent)
 public:
  using TNextDiskFunc = std::function<TStream*()>;

  explicit TZipHeaderInfo(TOEMConvert nameCodeMode = oemAlways);
  void Reset();
  void Assign(TPersistent* source) override;

  uint16_t VersionMadeBy = 45;
  uint16_t VersionNeeded = 20;
  uint16_t GeneralFlags = 0;
  uint16_t CompressionMethod = 8;
  uint32_t DosDateTime = 0;
  uint32_t Crc32 = 0xFFFFFFFF;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t CentralExtraLength = 0;
  uint16_t LocalExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t DiskNumberStart = 0;
  uint16_t InternalAttributes = 1;
  uint32_t ExternalAttributes = 0x20;
  uint32_t LocalHeaderOffset = 0;
  int64_t CentralHeaderOffset = 0;
  bool Selected = false;
  TOEMConvert NameCodeMode = oemAlways;
  int64_t SourceExtraPosition = 0;
  uint16_t SourceExtraLength = 0;
  uint16_t SourceZip64Length = 0;
  // Set when the file comment has been read (or set) in memory.
  bool CommentLoaded = false;
  // Sizes go into the Zip64 field whatever their value: set for a file so
  // large that its packed size may pass 4 GiB, so that the local header
  // written before the data keeps its size when the sizes are known.
  bool Zip64Sizes = false;
  // Read from a directory in which more than one record points at one
  // local header: the place of this record among them (0 for the first),
  // which keeps them apart in archive order, and whether the local header
  // is another record's (its name is not this record's), so that this
  // entry's data are not in the archive where the directory says.
  uint32_t SameOffsetOrdinal = 0;
  bool LocalHeaderOfOther = false;
  // Found by its local header alone, whose sizes the archive does not give
  // (an entry written to a stream whose data descriptor could not be
  // found or does not fit its data): the entry is damaged, its data are
  // never taken for a file.
  bool ExtentUnknown = false;
  // Found only by the recovery scan, past a break in the archive (no
  // directory record lists it): its bytes may be another archive's.
  bool FoundByScan = false;
  // Where the scan found this entry's bytes to end (behind its data and
  // descriptor), -1 where it did not look.
  int64_t ScanEnd = -1;
  // Where this entry's data start, as an extraction run that read its
  // local header found it; -1 until one did.
  int64_t LocalDataStart = -1;

  uint16_t NameLength() const { return nameLength_; }
  const AnsiString& FileName() const { return fileName_; }
  const AnsiString& Directory() const { return directory_; }
  void SetFileName(const AnsiString& v);
  void SetDirectory(const AnsiString& v);
  // True while the name read from an archive is kept as it was stored.
  bool KeepsStoredName() const { return hasReadName_; }
  // The name as it really is. A name stored in UTF-8 (flag bit 11, or the
  // Unicode path field 0x7075 whose CRC matches the stored name) may hold
  // characters the ANSI code page lacks: FileName and Directory then show
  // "?" for them and NameIsAnsi is false; the wide forms are exact.
  WideString WideFileName() const;
  WideString WideDirectory() const;
  bool NameIsAnsi() const { return !wideOnly_; }
  // A new entry's name from wide parts (the folder with a trailing
  // backslash, or empty). A name the ANSI code page cannot hold is stored
  // in UTF-8 with flag bit 11; any other is stored as SetFileName and
  // SetDirectory store it.
  void SetWideName(const WideString& directory, const WideString& fileName);
  bool UsesUtf8Name() const { return wideOnly_; }
  // The name's bytes as they stand (or would stand) in the archive.
  AnsiString StoredNameBytes() const { return StoredName(); }
  const AnsiString& FileComment() const { return comment_; }
  void SetFileComment(const AnsiString& v);
  TZip64Values* Zip64() const { return zip64_.get(); }
  TZip64Values& Zip64Values();
  void DropZip64() { zip64_.reset(); }

  // Inline: the listing sorts and the restore walks a hundred thousand
  // entries by these, a call each where they are not.
  uint64_t GetCompressedSize() const {
    return (CompressedSize == 0xFFFFFFFF && zip64_) ? zip64_->CompressedSize : CompressedSize;
  }
  void SetCompressedSize64(uint64_t v);
  uint64_t GetUncompressedSize() const {
    return (UncompressedSize == 0xFFFFFFFF && zip64_) ? zip64_->UncompressedSize : UncompressedSize;
  }
  void SetUncompressedSize64(uint64_t v);
  uint64_t GetLocalHeaderOffset() const {
    return (LocalHeaderOffset == 0xFFFFFFFF && zip64_) ? zip64_->LocalHeaderOffset : LocalHeaderOffset;
  }
  void SetLocalHeaderOffset64(uint64_t v);
  uint32_t GetDiskNumberStart() const {
    return (DiskNumberStart == 0xFFFF && zip64_) ? zip64_->DiskNumberStart : DiskNumberStart;
  }
  void SetDiskNumberStart32(uint32_t v);

  bool IsEncrypted() const { return (GeneralFlags & 1) != 0; }
  bool HasDataDescriptor() const { return (GeneralFlags & 8) != 0; }
  bool HasComment() const { return CommentLength != 0; }
  int64_t LocalHeaderSize() const { return 30 + nameLength_ + LocalExtraLength; }
  int64_t CentralHeaderSize() const { return 46 + nameLength_ + CentralExtraLength + CommentLength; }

  bool ReadCentralHeader(TStream* s, const TNextDiskFunc& nextDisk = nullptr);
  bool ReadLocalHeader(TStream* s);
  // A name read from a local header, which does not say where the archive
  // was made, read again as a directory record made on `host` gives it
  // (0, MS-DOS: the OEM code page; 3 or 19, Unix or macOS: UTF-8 where it
  // is that; any other: the ANSI code page), flagged as UTF-8 or not.
  void ReadNameAsMadeOn(uint8_t host);
  void WriteCentralHeader(TStream* target, TStream* source = nullptr);
  void WriteLocalHeader(TStream* target);
  int Zip64FieldSize(bool local) const;
  void WriteZip64Field(TStream* target, bool local);

 protected:
  void AssignTo(TPersistent* dest) override;

 private:
  void SetName(const AnsiString& stored, bool centralFromDos);
  // Takes the name from its UTF-8 form (the stored bytes, or a Unicode path
  // field), keeping the stored bytes for writing.
  void SetUtf8Name(const std::string& utf8);
  // Takes the real name of a name stored in the OEM code page where its
  // ANSI form loses characters, keeping the stored bytes for writing.
  void SetOemName(const AnsiString& stored);
  void SplitWide(const WideString& full);
  AnsiString StoredName() const;
  void FillFixed(const uint8_t* p, bool central);

  uint16_t nameLength_ = 0;
  AnsiString fileName_;
  AnsiString directory_;
  AnsiString comment_;
  // The name bytes as read from an archive, written again unchanged as
  // long as the name is not set anew: an entry copied from another
  // archive keeps the name (and the made-by value) it was stored with,
  // whatever code page that name is in.
  AnsiString readName_;
  bool hasReadName_ = false;
  // The exact name (folder + file, backslashes) when it does not fit the
  // ANSI code page, or when it was read in UTF-8; empty otherwise.
  WideString wideDirectory_;
  WideString wideFileName_;
  bool hasWide_ = false;
  bool wideOnly_ = false;
  std::unique_ptr<TZip64Values> zip64_;
};

// The end of central directory record with its Zip64 companions.
class TEndCentral : public TPersistent {
  KELNOR_CLASS(TEndCentral, TPersistent)
 public:
  TEndCentral() { Reset(); }
  void Reset();
  void Assign(TPersistent* source) override;

  bool Locate(TStream* s);
  void Write(TStream* target);

  TEndRecordImage Record;
  int64_t CommentPosition = 0;
  // Where the central directory ends in the stream the record was found
  // in: at the Zip64 end record when there is one, else at the end
  // record. An archive whose offsets count from its own start but which
  // stands behind other bytes (a self-extractor whose offsets were not
  // adjusted) has its directory there all the same.
  int64_t DirectoryEnd = 0;
  bool Modified = false;
  bool CommentLoaded = false;

  const AnsiString& Comment() const { return comment_; }
  void SetComment(const AnsiString& c);
  TZip64EndRecord* Zip64End() const { return zip64End_.get(); }
  TZip64Locator* Locator() const { return locator_.get(); }

  uint32_t ThisDisk() const;
  void SetThisDisk(uint32_t v);
  uint32_t CentralStartDisk() const;
  void SetCentralStartDisk(uint32_t v);
  uint64_t EntriesThisDisk() const;
  void SetEntriesThisDisk(uint64_t v);
  uint64_t TotalEntries() const;
  void SetTotalEntries(uint64_t v);
  uint64_t CentralSize() const;
  void SetCentralSize(uint64_t v);
  uint64_t CentralOffset() const;
  void SetCentralOffset(uint64_t v);
  uint32_t NumberOfDisks() const { return locator_ ? locator_->TotalDisks : 0; }
  int64_t RecordSize() const { return 22 + Record.CommentLength; }

 private:
  TZip64EndRecord& NeedZip64();
  AnsiString comment_;
  std::unique_ptr<TZip64EndRecord> zip64End_;
  std::unique_ptr<TZip64Locator> locator_;
};

}  // namespace kelnor
