/*
 * Turns zip entry headers and the end-of-directory record into objects and back into bytes.
 * Reading goes from fixed fields to the name and then to the Zip64 field; writing computes the
 * Zip64 need first, because the fixed part declares the lengths that follow it. Both classes use
 * the same scheme for large values: the narrow field holds an all-ones marker and the real value
 * sits in a Zip64 structure made on demand. A name read from an archive is held twice, as its
 * stored bytes for writing and as folder and file parts for use. The signatures are shared globals
 * that readers and writers both consult.
 */
#include "zip/ZipFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kelnor {

uint32_t CentralSignature = 0x02014B50;
uint32_t LocalSignature = 0x04034B50;
uint32_t EndSignature = 0x06054B50;

// Zero selects the standard value, so one signature can be changed alone. The readers compare with
// these globals and the writers emit them, so an archive written under changed values is found
// again only while the same values are set. The Zip64 signatures are constants and stay as they
// are.
void SetZipSignatures(uint32_t central, uint32_t local, uint32_t end) {
  CentralSignature = central ? central : 0x02014B50;
  LocalSignature = local ? local : 0x04034B50;
  EndSignature = end ? end : 0x06054B50;
}

namespace {
// The Get and Put helpers work byte by byte, low byte first, so neither the host's byte order nor
// the alignment of p matters. The bytes 34 12 read as 0x1234. The caller has to make sure that the
// bytes are there.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift: as a promoted int, a top byte of 0x80 or
  // more would be shifted into the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32; }

void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, which keeps the whole value little-endian: 0x04034B50 becomes 50 4B 03
// 04.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v));
  Put16(b, static_cast<uint16_t>(v >> 16));
}
void Put64(std::vector<uint8_t>& b, uint64_t v) {
  Put32(b, static_cast<uint32_t>(v));
  Put32(b, static_cast<uint32_t>(v >> 32));
}
void WriteAll(TStream* s, const std::vector<uint8_t>& b) {
  if (!b.empty()) s->WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
}
}  // namespace

// ---- TZipHeaderInfo -------------------------------------------------------------

KELNOR_IMPLEMENT(TZipHeaderInfo, TPersistent)

TZipHeaderInfo::TZipHeaderInfo(TOEMConvert nameCodeMode) : NameCodeMode(nameCodeMode) {}

// Brings the entry back to the state of a new one so that the object can be used again. The name
// mode survives, since it says how names are to be coded and is not data of the entry.
void TZipHeaderInfo::Reset() {
  TOEMConvert mode = NameCodeMode;
  VersionMadeBy = 45;
  VersionNeeded = 20;
  GeneralFlags = 0;
  CompressionMethod = 8;
  DosDateTime = 0;
  Crc32 = 0xFFFFFFFF;
  CompressedSize = UncompressedSize = 0;
  CentralExtraLength = LocalExtraLength = CommentLength = 0;
  DiskNumberStart = 0;
  InternalAttributes = 1;
  ExternalAttributes = 0x20;
  LocalHeaderOffset = 0;
  CentralHeaderOffset = 0;
  Selected = false;
  NameCodeMode = mode;
  SourceExtraPosition = 0;
  SourceExtraLength = SourceZip64Length = 0;
  CommentLoaded = false;
  Zip64Sizes = false;
  SameOffsetOrdinal = 0;
  LocalHeaderOfOther = false;
  ExtentUnknown = false;
  FoundByScan = false;
  // -1 means not known in this field and the next; 0 would be a valid stream position.
  ScanEnd = -1;
  LocalDataStart = -1;
  nameLength_ = 0;
  fileName_.clear();
  directory_.clear();
  comment_.clear();
  readName_.clear();
  hasReadName_ = false;
  wideDirectory_.clear();
  wideFileName_.clear();
  hasWide_ = wideOnly_ = false;
  zip64_.reset();
}

// Copies field by field, so a field added to the class has to be added here and in Reset as well.
// A source of another class is left to the base class.
void TZipHeaderInfo::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TZipHeaderInfo*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  if (src == this) return;
  VersionMadeBy = src->VersionMadeBy;
  VersionNeeded = src->VersionNeeded;
  GeneralFlags = src->GeneralFlags;
  CompressionMethod = src->CompressionMethod;
  DosDateTime = src->DosDateTime;
  Crc32 = src->Crc32;
  CompressedSize = src->CompressedSize;
  UncompressedSize = src->UncompressedSize;
  CentralExtraLength = src->CentralExtraLength;
  LocalExtraLength = src->LocalExtraLength;
  CommentLength = src->CommentLength;
  DiskNumberStart = src->DiskNumberStart;
  InternalAttributes = src->InternalAttributes;
  ExternalAttributes = src->ExternalAttributes;
  LocalHeaderOffset = src->LocalHeaderOffset;
  CentralHeaderOffset = src->CentralHeaderOffset;
  Selected = src->Selected;
  NameCodeMode = src->NameCodeMode;
  SourceExtraPosition = src->SourceExtraPosition;
  SourceExtraLength = src->SourceExtraLength;
  SourceZip64Length = src->SourceZip64Length;
  CommentLoaded = src->CommentLoaded;
  Zip64Sizes = src->Zip64Sizes;
  SameOffsetOrdinal = src->SameOffsetOrdinal;
  LocalHeaderOfOther = src->LocalHeaderOfOther;
  ExtentUnknown = src->ExtentUnknown;
  FoundByScan = src->FoundByScan;
  ScanEnd = src->ScanEnd;
  LocalDataStart = src->LocalDataStart;
  nameLength_ = src->nameLength_;
  fileName_ = src->fileName_;
  directory_ = src->directory_;
  comment_ = src->comment_;
  readName_ = src->readName_;
  hasReadName_ = src->hasReadName_;
  wideDirectory_ = src->wideDirectory_;
  wideFileName_ = src->wideFileName_;
  hasWide_ = src->hasWide_;
  wideOnly_ = src->wideOnly_;
  // The Zip64 values are owned by one header, so the copy gets its own block; a later change to
  // either entry leaves the other alone. A source without the block also clears an old one here.
  zip64_ = src->zip64_ ? std::make_unique<TZip64Values>(*src->zip64_) : nullptr;
}

void TZipHeaderInfo::AssignTo(TPersistent* dest) {
  if (auto* d = dynamic_cast<TZipHeaderInfo*>(dest)) {
    d->Assign(this);
    return;
  }
  TPersistent::AssignTo(dest);
}

// A name set anew ends the use of the stored bytes and of the wide form; otherwise StoredName
// would go on returning the old name. The folder part stays, and the length counts both parts.
void TZipHeaderInfo::SetFileName(const AnsiString& v) {
  hasReadName_ = false;
  hasWide_ = wideOnly_ = false;
  fileName_ = v;
  nameLength_ = static_cast<uint16_t>(directory_.size() + fileName_.size());
}

void TZipHeaderInfo::SetDirectory(const AnsiString& v) {
  hasReadName_ = false;
  hasWide_ = wideOnly_ = false;
  directory_ = v;
  // The folder carries its trailing backslash, so that folder and file can simply be joined:
  // "docs" becomes "docs\". An empty folder stays empty, as a backslash would give the name a
  // leading separator.
  if (!directory_.empty() && directory_.back() != '\\') directory_ += '\\';
  nameLength_ = static_cast<uint16_t>(directory_.size() + fileName_.size());
}

// Length and text have to change together, because WriteCentralHeader writes no more than the
// smaller of the two.
void TZipHeaderInfo::SetFileComment(const AnsiString& v) {
  comment_ = v;
  CommentLength = static_cast<uint16_t>(v.size());
  CommentLoaded = true;
}

// Creates the block on first use. The reference holds until the block is dropped, which Reset,
// DropZip64, Assign, the header readers and a WriteCentralHeader that needs no Zip64 field can do.
TZip64Values& TZipHeaderInfo::Zip64Values() {
  if (!zip64_) zip64_ = std::make_unique<TZip64Values>();
  return *zip64_;
}

// Chooses between the 32-bit field and the Zip64 block. 0xFFFFFFFF is itself the marker, so a size
// of exactly that value must go into the block too: 4294967294 stays in the field, 4294967295 does
// not. With Zip64Sizes set, even a size of 10 is stored in the block. An old block value may
// remain after a small size is set; the getter ignores it without the marker.
void TZipHeaderInfo::SetCompressedSize64(uint64_t v) {
  if (Zip64Sizes || (v >> 32) != 0 || static_cast<uint32_t>(v) == 0xFFFFFFFF) {
    Zip64Values().CompressedSize = v;
    CompressedSize = 0xFFFFFFFF;
  } else {
    CompressedSize = static_cast<uint32_t>(v);
  }
}
void TZipHeaderInfo::SetUncompressedSize64(uint64_t v) {
  if (Zip64Sizes || (v >> 32) != 0 || static_cast<uint32_t>(v) == 0xFFFFFFFF) {
    Zip64Values().UncompressedSize = v;
    UncompressedSize = 0xFFFFFFFF;
  } else {
    UncompressedSize = static_cast<uint32_t>(v);
  }
}
// Zip64Sizes has no say here: an offset moves to the block only when it does not fit below the
// marker.
void TZipHeaderInfo::SetLocalHeaderOffset64(uint64_t v) {
  if ((v >> 32) != 0 || static_cast<uint32_t>(v) == 0xFFFFFFFF) {
    Zip64Values().LocalHeaderOffset = v;
    LocalHeaderOffset = 0xFFFFFFFF;
  } else {
    LocalHeaderOffset = static_cast<uint32_t>(v);
  }
}
void TZipHeaderInfo::SetDiskNumberStart32(uint32_t v) {
  // 65535 is the marker of the 16-bit field, so 65534 is the largest number kept there.
  if (v > 65534) {
    Zip64Values().DiskNumberStart = v;
    DiskNumberStart = 0xFFFF;
  } else {
    DiskNumberStart = static_cast<uint16_t>(v);
  }
}

// Takes a name as stored, with slashes, and splits it at the last separator: "docs/a.txt" gives
// the folder "docs\" and the file "a.txt", while "docs/" gives a folder and an empty file name.
// The stored bytes are kept for writing.
void TZipHeaderInfo::SetName(const AnsiString& stored, bool convert) {
  AnsiString name = SlashToBackslash(convert ? OemToAnsiText(stored) : stored);
  size_t bs = name.rfind('\\');
  if (bs == AnsiString::npos) {
    directory_.clear();
    fileName_ = name;
  } else {
    directory_ = name.substr(0, bs + 1);
    fileName_ = name.substr(bs + 1);
  }
  // The length is that of the stored bytes and not of the converted text, since LocalHeaderSize
  // and CentralHeaderSize use it to measure the record in the archive.
  nameLength_ = static_cast<uint16_t>(stored.size());
  readName_ = stored;
  hasReadName_ = true;
  // The wide form of an earlier name has to go before SetOemName, which sets a new one only where
  // the ANSI form is not exact and otherwise returns without touching it.
  wideDirectory_.clear();
  wideFileName_.clear();
  hasWide_ = wideOnly_ = false;
  if (convert) SetOemName(stored);
}

void TZipHeaderInfo::SetOemName(const AnsiString& stored) {
  // The OEM name as it really is, straight from the OEM code page: a
  // character the ANSI code page lacks (the box-drawing characters of
  // MS-DOS names) would come out of the ANSI form as a look-alike or not
  // at all. Where the ANSI form holds the whole name, it stays the name.
  if (stored.empty()) return;
  // The first call only measures, the second fills a string of that size. If the conversion fails,
  // the name that SetName has just set stays.
  const int n = MultiByteToWideChar(CP_OEMCP, 0, stored.data(), static_cast<int>(stored.size()), nullptr, 0);
  if (n <= 0) return;
  WideString full(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, stored.data(), static_cast<int>(stored.size()), full.data(), n);
  for (wchar_t& c : full)
    if (c == L'/') c = L'\\';
  // The narrow result is thrown away; the call serves to learn whether the ANSI code page holds
  // the name without loss.
  bool exact = true;
  ZipNarrowName(full, &exact);
  if (exact) return;
  SplitWide(full);
}

// Without a wide form the ANSI name is complete, so converting it gives the same name.
WideString TZipHeaderInfo::WideFileName() const { return hasWide_ ? wideFileName_ : AnsiToWide(fileName_); }
WideString TZipHeaderInfo::WideDirectory() const { return hasWide_ ? wideDirectory_ : AnsiToWide(directory_); }

// Sets the wide parts and derives the ANSI parts from them, so the two forms split at the same
// place. wideOnly_ becomes true if either part loses characters. The stored bytes and nameLength_
// are left alone; a caller with a new name has to deal with them itself.
void TZipHeaderInfo::SplitWide(const WideString& full) {
  size_t bs = full.rfind(L'\\');
  wideDirectory_ = bs == WideString::npos ? WideString() : full.substr(0, bs + 1);
  wideFileName_ = bs == WideString::npos ? full : full.substr(bs + 1);
  bool dirExact = true, fileExact = true;
  directory_ = ZipNarrowName(wideDirectory_, &dirExact);
  fileName_ = ZipNarrowName(wideFileName_, &fileExact);
  hasWide_ = true;
  wideOnly_ = !(dirExact && fileExact);
}

// Must run after SetName, which supplies both the stored bytes for writing and the reading that
// remains when the bytes here are rejected.
void TZipHeaderInfo::SetUtf8Name(const std::string& utf8) {
  // Bytes that are no UTF-8 keep the name as it was read: a replacement
  // character would make a file under a name the archive never held.
  if (!utf8.empty() && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                           nullptr, 0) == 0)
    return;
  WideString full = Utf8ToWide(utf8);
  for (wchar_t& c : full)
    if (c == L'/') c = L'\\';
  SplitWide(full);
}

void TZipHeaderInfo::SetWideName(const WideString& directory, const WideString& fileName) {
  WideString dir = directory;
  if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
  // Has to be cleared before StoredName is called below, which would otherwise return the old
  // archive bytes and their length.
  hasReadName_ = false;
  SplitWide(dir + fileName);
  if (!wideOnly_) {
    // A name the code page holds is stored as ever.
    hasWide_ = false;
    wideDirectory_.clear();
    wideFileName_.clear();
  } else {
    // Tells readers that the stored name is UTF-8, the form StoredName produces for such a name.
    GeneralFlags |= 0x800;
  }
  // Measured on the encoded bytes, because a character outside ASCII takes two or more bytes in
  // UTF-8 and the header declares bytes.
  nameLength_ = static_cast<uint16_t>(StoredName().size());
}

// Picks the bytes for the archive in order of precedence: the bytes once read, then UTF-8 for a
// name the ANSI code page cannot hold, then the code page chosen by NameCodeMode. The separators
// become slashes again in the two built forms.
AnsiString TZipHeaderInfo::StoredName() const {
  if (hasReadName_) return readName_;
  if (wideOnly_) {
    WideString name = wideDirectory_ + wideFileName_;
    for (wchar_t& c : name)
      if (c == L'\\') c = L'/';
    return WideToUtf8(name);
  }
  AnsiString name = BackslashToSlash(directory_ + fileName_);
  switch (NameCodeMode) {
    case oemAlways:
      return AnsiToOemText(name);
    case oemNever:
      return name;
    case oemFlexible:
      // In flexible mode the host byte of VersionMadeBy decides: 0x0B means the name is in ANSI.
      // WriteCentralHeader therefore sets that byte before it asks for the name.
      if ((VersionMadeBy >> 8) == 0x0B) return name;
      return AnsiToOemText(name);
  }
  return name;
}

// Decodes the fixed part, with p at the signature; a central record needs 46 readable bytes and a
// local one 30. The name length is left to the callers, which need it to read the name.
void TZipHeaderInfo::FillFixed(const uint8_t* p, bool central) {
  if (central) {
    VersionMadeBy = Get16(p + 4);
    VersionNeeded = Get16(p + 6);
    GeneralFlags = Get16(p + 8);
    CompressionMethod = Get16(p + 10);
    DosDateTime = NormalizeDosDateTime(Get32(p + 12));
    Crc32 = Get32(p + 16);
    CompressedSize = Get32(p + 20);
    UncompressedSize = Get32(p + 24);
    CentralExtraLength = Get16(p + 30);
    CommentLength = Get16(p + 32);
    DiskNumberStart = Get16(p + 34);
    InternalAttributes = Get16(p + 36);
    ExternalAttributes = Get32(p + 38);
    LocalHeaderOffset = Get32(p + 42);
  } else {
    VersionNeeded = Get16(p + 4);
    GeneralFlags = Get16(p + 6);
    CompressionMethod = Get16(p + 8);
    DosDateTime = NormalizeDosDateTime(Get32(p + 10));
    Crc32 = Get32(p + 14);
    CompressedSize = Get32(p + 18);
    UncompressedSize = Get32(p + 22);
    LocalExtraLength = Get16(p + 28);
    // A local header has no such fields, so they are cleared to keep values of an earlier central
    // record from lingering.
    CommentLength = 0;
    DiskNumberStart = 0;
    InternalAttributes = 0;
    ExternalAttributes = 0;
  }
}

// Reads one directory record at the current position. On success the stream stands at the start of
// the extra field, so the caller still has to pass CentralExtraLength and CommentLength bytes to
// reach the next record. On failure it returns to the start of the record, or to the start of the
// next disk if that was opened, and the fields are unchanged.
bool TZipHeaderInfo::ReadCentralHeader(TStream* s, const TNextDiskFunc& nextDisk) {
  int64_t pos = s->Position();
  uint8_t buf[46];
  int64_t n = s->Read(buf, 46);
  if (n < 0) n = 0;
  // A directory may go on in the next volume, between two records or inside the fixed part of one.
  // The next disk is asked for only when nothing was read or when a partial read begins with the
  // right signature. If 20 bytes came from this disk, the other 26 are read from the next and
  // joined in buf.
  if (nextDisk && (n == 0 || (n >= 4 && n < 46 && Get32(buf) == CentralSignature))) {
    if (TStream* next = nextDisk()) {
      s = next;
      pos = s->Position();
      int64_t more = s->Read(buf + n, 46 - n);
      if (more > 0) n += more;
    }
  }
  if (n != 46 || Get32(buf) != CentralSignature) {
    s->Seek(pos, soBeginning);
    return false;
  }
  uint16_t nameLen = Get16(buf + 28);
  AnsiString stored(nameLen, '\0');
  if (nameLen && s->Read(stored.data(), nameLen) != nameLen) {
    s->Seek(pos, soBeginning);
    return false;
  }
  // Comes before the name is decoded, since the made-by host and the UTF-8 flag filled in here
  // decide how its bytes are read.
  FillFixed(buf, true);
  // The high byte of VersionMadeBy is the host; 0 is MS-DOS, whose names are in the OEM code page.
  bool convert = (VersionMadeBy >> 8) == 0 && NameCodeMode != oemNever;
  SetName(stored, convert);
  if (GeneralFlags & 0x800) {
    SetUtf8Name(stored);
  } else if ((VersionMadeBy >> 8) == 3 || (VersionMadeBy >> 8) == 19) {
    // Tools on Unix and macOS store the name's bytes as the system gives
    // them, which is UTF-8 nowadays, without saying so: a name outside
    // ASCII that is valid UTF-8 is read so (bytes that are no UTF-8 keep
    // the reading in the code page).
    if (std::any_of(stored.begin(), stored.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      SetUtf8Name(stored);
  }
  CentralHeaderOffset = pos;
  zip64_.reset();
  SourceExtraLength = SourceZip64Length = 0;
  SourceExtraPosition = 0;
  comment_.clear();
  // The comment is not read here. An entry without one counts as loaded, as there is nothing to
  // fetch.
  CommentLoaded = CommentLength == 0;
  if (CentralExtraLength) {
    // Position and length are noted so that WriteCentralHeader can later copy the other extra
    // fields from the source stream.
    SourceExtraPosition = s->Position();
    SourceExtraLength = CentralExtraLength;
    std::vector<uint8_t> extra(CentralExtraLength);
    int64_t got = s->Read(extra.data(), CentralExtraLength);
    if (got < 0) got = 0;
    size_t k = 0;
    // Walks the fields, each with a two-byte id and a two-byte length ahead of its data. It needs
    // four bytes for a field header, so stray bytes at the end are ignored.
    while (k + 4 <= static_cast<size_t>(got)) {
      uint16_t id = Get16(&extra[k]), size = Get16(&extra[k + 2]);
      // A declared length may run past the bytes that were read; the end is cut there so that the
      // reads below stay inside the buffer.
      size_t dataEnd = std::min<size_t>(k + 4 + size, static_cast<size_t>(got));
      // Behind the four header bytes come one version byte and a four-byte CRC, so the UTF-8 name
      // starts nine bytes into the field. With flag bit 11 the stored name is UTF-8 already and
      // the field is not consulted.
      if (id == 0x7075 && !(GeneralFlags & 0x800) && dataEnd >= k + 9 && extra[k + 4] == 1 &&
          Get32(&extra[k + 5]) == static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(stored.data()),
                                                                static_cast<uInt>(stored.size())))) {
        // The Unicode path field: the name in UTF-8, valid only while the
        // CRC of the stored name matches (a tool that renamed the entry
        // without knowing the field leaves a stale one behind).
        SetUtf8Name(std::string(reinterpret_cast<const char*>(&extra[k + 9]), dataEnd - (k + 9)));
      }
      if (id == 1) {
        // Counts the field with its four header bytes, as WriteCentralHeader subtracts it from the
        // whole extra length.
        SourceZip64Length = static_cast<uint16_t>(size + 4);
        TZip64Values& z = Zip64Values();
        z.DataSize = size;
        size_t q = k + 4;
        // The field holds values only for the header fields that carry the marker, in this fixed
        // order, so q moves on only past a value that was taken. If just the offset is marked, the
        // first eight bytes are the offset. Testing in another order would assign the values
        // wrongly.
        if (UncompressedSize == 0xFFFFFFFF && q + 8 <= dataEnd) z.UncompressedSize = Get64(&extra[q]), q += 8;
        if (CompressedSize == 0xFFFFFFFF && q + 8 <= dataEnd) z.CompressedSize = Get64(&extra[q]), q += 8;
        if (LocalHeaderOffset == 0xFFFFFFFF && q + 8 <= dataEnd) z.LocalHeaderOffset = Get64(&extra[q]), q += 8;
        if (DiskNumberStart == 0xFFFF && q + 4 <= dataEnd) z.DiskNumberStart = Get32(&extra[q]), q += 4;
      }
      k += 4 + size;
    }
    s->Seek(SourceExtraPosition, soBeginning);
  }
  return true;
}

// Reads the local form at the current position and takes that position as the entry's offset. On
// success the stream stands at the start of the extra field; on failure it goes back to where it
// was and the fields are unchanged.
bool TZipHeaderInfo::ReadLocalHeader(TStream* s) {
  int64_t pos = s->Position();
  uint8_t buf[30];
  if (s->Read(buf, 30) != 30 || Get32(buf) != LocalSignature) {
    s->Seek(pos, soBeginning);
    return false;
  }
  uint16_t nameLen = Get16(buf + 26);
  AnsiString stored(nameLen, '\0');
  if (nameLen && s->Read(stored.data(), nameLen) != nameLen) {
    s->Seek(pos, soBeginning);
    return false;
  }
  FillFixed(buf, false);
  // A local header does not tell the host, so the name is taken as OEM unless the mode forbids it.
  // ReadNameAsMadeOn can decode it again once the host is known.
  SetName(stored, NameCodeMode != oemNever);
  if (GeneralFlags & 0x800) SetUtf8Name(stored);
  zip64_.reset();
  // Follows the reset of the block, because an offset that does not fit in 32 bits is stored in
  // it.
  SetLocalHeaderOffset64(static_cast<uint64_t>(pos));
  if (LocalExtraLength) {
    // The zip64 field wherever it stands among the fields (some writers
    // put others first).
    int64_t extraPos = s->Position();
    std::vector<uint8_t> x(LocalExtraLength);
    const int64_t got = std::max<int64_t>(s->Read(x.data(), LocalExtraLength), 0);
    for (int64_t at = 0; at + 4 <= got;) {
      const uint16_t id = Get16(&x[static_cast<size_t>(at)]), len = Get16(&x[static_cast<size_t>(at) + 2]);
      if (id == 1) {
        // The field is copied into a zeroed buffer, so a field cut short by the end of the data
        // yields zeros where its bytes are absent instead of a read past the vector.
        uint8_t z[32] = {};
        std::memcpy(z, &x[static_cast<size_t>(at)], static_cast<size_t>(std::min<int64_t>(32, got - at)));
        TZip64Values& v = Zip64Values();
        uint64_t keepOffset = v.LocalHeaderOffset;
        v.DataSize = Get16(z + 2);
        // In the local form both sizes stand together, uncompressed first. They count only where
        // the 32-bit field holds the marker; the getters see to that.
        v.UncompressedSize = Get64(z + 4);
        v.CompressedSize = Get64(z + 12);
        v.LocalHeaderOffset = keepOffset;
        break;
      }
      at += 4 + len;
    }
    s->Seek(extraPos, soBeginning);
  }
  return true;
}

// Does nothing for a name that was set by hand, since there are no archive bytes to decode again.
void TZipHeaderInfo::ReadNameAsMadeOn(uint8_t host) {
  if (!hasReadName_) return;
  const AnsiString stored = readName_;
  // Replaces the high byte and keeps the version in the low one: 0x002D with host 3 becomes
  // 0x032D.
  VersionMadeBy = static_cast<uint16_t>((VersionMadeBy & 0xFF) | host << 8);
  // As ReadCentralHeader reads a record's name.
  SetName(stored, host == 0 && NameCodeMode != oemNever);
  if ((GeneralFlags & 0x800) ||
      ((host == 3 || host == 19) &&
       std::any_of(stored.begin(), stored.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })))
    SetUtf8Name(stored);
}

// Gives the size of the field's data without its four header bytes, or 0 when no field is needed.
// A local field holds both sizes once the uncompressed one is marked, hence 16; a central field
// holds just the marked ones. With both sizes and the offset marked, the central result is 24.
int TZipHeaderInfo::Zip64FieldSize(bool local) const {
  int need = 0;
  if (local) {
    if (UncompressedSize == 0xFFFFFFFF)
      need += 16;
    else if (CompressedSize == 0xFFFFFFFF)
      need += 8;
  } else {
    if (UncompressedSize == 0xFFFFFFFF) need += 8;
    if (CompressedSize == 0xFFFFFFFF) need += 8;
  }
  if (LocalHeaderOffset == 0xFFFFFFFF) need += 8;
  if (DiskNumberStart == 0xFFFF) need += 4;
  return need;
}

// The conditions have to match Zip64FieldSize case by case, as the length written first comes from
// there. The order of the values is the one ReadCentralHeader expects.
void TZipHeaderInfo::WriteZip64Field(TStream* target, bool local) {
  int need = Zip64FieldSize(local);
  std::vector<uint8_t> b;
  Put16(b, 1);
  Put16(b, static_cast<uint16_t>(need));
  if (UncompressedSize == 0xFFFFFFFF) {
    Put64(b, GetUncompressedSize());
    if (local || CompressedSize == 0xFFFFFFFF) Put64(b, GetCompressedSize());
  } else if (CompressedSize == 0xFFFFFFFF) {
    Put64(b, GetCompressedSize());
  }
  if (LocalHeaderOffset == 0xFFFFFFFF) Put64(b, GetLocalHeaderOffset());
  if (DiskNumberStart == 0xFFFF) Put32(b, GetDiskNumberStart());
  WriteAll(target, b);
}

// Writes the fixed part and name, then the kept extra fields, the new Zip64 field and the comment.
// The source is the stream the record was read from; without it the old extra fields are dropped.
// The header's own lengths are updated to what was written, so CentralHeaderSize fits the new
// record.
void TZipHeaderInfo::WriteCentralHeader(TStream* target, TStream* source) {
  // With the flexible code page the name stays in ANSI when the OEM round
  // trip would change it, and the entry says so in its version byte.
  if (NameCodeMode == oemFlexible && !hasReadName_) {
    AnsiString name = directory_ + fileName_;
    // lstrcmpiA ignores case, so a round trip that changes nothing but case still counts as the
    // same name. Where the name would change, a version of 45 turns 0x002D into 0x0B2D.
    bool same = !wideOnly_ && lstrcmpiA(OemRoundTrip(name).c_str(), name.c_str()) == 0;
    VersionMadeBy = static_cast<uint16_t>((VersionMadeBy & 0xFF) | (same ? 0 : 0x0B00));
  }
  AnsiString name = StoredName();
  int need = Zip64FieldSize(false);
  // The old Zip64 field is left out because its values may have changed; a new one is written if
  // needed. With 36 bytes of extra data, 28 of them Zip64, 8 are kept; a new field for the offset
  // alone adds 12, which makes extraLen 20.
  uint16_t keptExtra = static_cast<uint16_t>(SourceExtraLength - SourceZip64Length);
  if (!source) keptExtra = 0;
  uint16_t extraLen = static_cast<uint16_t>(keptExtra + (need ? need + 4 : 0));
  std::vector<uint8_t> b;
  Put32(b, CentralSignature);
  Put16(b, VersionMadeBy);
  Put16(b, need ? 45 : 20);
  Put16(b, GeneralFlags);
  Put16(b, CompressionMethod);
  Put32(b, DosDateTime);
  Put32(b, Crc32);
  Put32(b, CompressedSize);
  Put32(b, UncompressedSize);
  // A comment is written as far as it was read: a header never declares
  // more bytes than follow it (a hostile archive's comment may run past
  // the end of its file).
  const uint16_t commentLen = static_cast<uint16_t>(std::min<size_t>(CommentLength, comment_.size()));
  Put16(b, static_cast<uint16_t>(name.size()));
  Put16(b, extraLen);
  Put16(b, commentLen);
  Put16(b, DiskNumberStart);
  Put16(b, InternalAttributes);
  Put32(b, ExternalAttributes);
  Put32(b, LocalHeaderOffset);
  b.insert(b.end(), name.begin(), name.end());
  WriteAll(target, b);
  // No field carries a marker, so the block holds nothing the getters would use.
  if (!need) zip64_.reset();
  if (SourceExtraLength && source) {
    std::vector<uint8_t> extra(SourceExtraLength);
    // The source position is put back afterwards, so a caller that is walking through the source
    // is not disturbed.
    int64_t back = source->Position();
    source->Seek(SourceExtraPosition, soBeginning);
    int64_t got = source->Read(extra.data(), SourceExtraLength);
    source->Seek(back, soBeginning);
    size_t k = 0;
    std::vector<uint8_t> kept;
    while (k + 4 <= static_cast<size_t>(got)) {
      uint16_t id = Get16(&extra[k]), size = Get16(&extra[k + 2]);
      size_t end = std::min<size_t>(k + 4 + size, static_cast<size_t>(got));
      if (id != 1) kept.insert(kept.end(), extra.begin() + k, extra.begin() + end);
      k += 4 + size;
    }
    // The header already written declares keptExtra bytes, so the copy is cut or padded with zeros
    // to exactly that length; otherwise the following records would be displaced.
    kept.resize(keptExtra, 0);
    WriteAll(target, kept);
  }
  if (need) WriteZip64Field(target, false);
  CentralExtraLength = extraLen;
  CommentLength = commentLen;
  if (commentLen) target->WriteBuffer(comment_.data(), commentLen);
}

// Records the target's position as the entry's offset, so it must be called with the stream where
// the header is to stand, and before the central record is written.
void TZipHeaderInfo::WriteLocalHeader(TStream* target) {
  SetLocalHeaderOffset64(static_cast<uint64_t>(target->Position()));
  int need = Zip64FieldSize(true);
  AnsiString name = StoredName();
  std::vector<uint8_t> b;
  Put32(b, LocalSignature);
  Put16(b, need ? 45 : 20);
  Put16(b, GeneralFlags);
  Put16(b, CompressionMethod);
  Put32(b, DosDateTime);
  Put32(b, Crc32);
  // When the uncompressed size is marked, the local Zip64 field carries both sizes, so the
  // compressed size is marked as well even if it is small.
  Put32(b, UncompressedSize == 0xFFFFFFFF ? 0xFFFFFFFF : CompressedSize);
  Put32(b, UncompressedSize);
  Put16(b, static_cast<uint16_t>(name.size()));
  // The declared length includes LocalExtraLength bytes that are not written here; the caller has
  // to supply them behind the Zip64 field.
  Put16(b, static_cast<uint16_t>(LocalExtraLength + (need ? need + 4 : 0)));
  b.insert(b.end(), name.begin(), name.end());
  WriteAll(target, b);
  if (need) WriteZip64Field(target, true);
}

// ---- TEndCentral ----------------------------------------------------------------

KELNOR_IMPLEMENT(TEndCentral, TPersistent)

void TEndCentral::Reset() {
  Record = TEndRecordImage{};
  // The image's default is the standard signature, which SetZipSignatures may have replaced.
  Record.Signature = EndSignature;
  comment_.clear();
  CommentPosition = 0;
  DirectoryEnd = 0;
  Modified = false;
  CommentLoaded = false;
  zip64End_.reset();
  locator_.reset();
}

void TEndCentral::Assign(TPersistent* source) {
  auto* src = dynamic_cast<TEndCentral*>(source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  Record = src->Record;
  comment_ = src->comment_;
  CommentLoaded = src->CommentLoaded;
  CommentPosition = src->CommentPosition;
  DirectoryEnd = src->DirectoryEnd;
}

// Sets length and text together, since Write limits the length to the text that is in memory.
void TEndCentral::SetComment(const AnsiString& c) {
  comment_ = c;
  Record.CommentLength = static_cast<uint16_t>(c.size());
  CommentLoaded = true;
}

// The reference holds until Reset, Locate or Write drops the record.
TZip64EndRecord& TEndCentral::NeedZip64() {
  if (!zip64End_) zip64End_ = std::make_unique<TZip64EndRecord>();
  return *zip64End_;
}

// This getter and the ones below take the Zip64 value only when the narrow field holds its marker
// and a Zip64 record exists. Without that record 0xFFFF is taken as a plain number, so an
// old-style archive with 65535 entries still reports 65535.
uint32_t TEndCentral::ThisDisk() const {
  return (Record.ThisDisk == 0xFFFF && zip64End_) ? zip64End_->ThisDisk : Record.ThisDisk;
}
uint32_t TEndCentral::CentralStartDisk() const {
  return (Record.CentralStartDisk == 0xFFFF && zip64End_) ? zip64End_->CentralStartDisk : Record.CentralStartDisk;
}
uint64_t TEndCentral::EntriesThisDisk() const {
  return (Record.EntriesThisDisk == 0xFFFF && zip64End_) ? zip64End_->EntriesThisDisk : Record.EntriesThisDisk;
}
uint64_t TEndCentral::TotalEntries() const {
  return (Record.TotalEntries == 0xFFFF && zip64End_) ? zip64End_->TotalEntries : Record.TotalEntries;
}
uint64_t TEndCentral::CentralSize() const {
  return (Record.CentralSize == 0xFFFFFFFF && zip64End_) ? zip64End_->CentralSize : Record.CentralSize;
}
uint64_t TEndCentral::CentralOffset() const {
  return (Record.CentralOffset == 0xFFFFFFFF && zip64End_) ? zip64End_->CentralOffset : Record.CentralOffset;
}

void TEndCentral::SetThisDisk(uint32_t v) {
  if (v > 65534) {
    NeedZip64().ThisDisk = v;
    Record.ThisDisk = 0xFFFF;
  } else {
    Record.ThisDisk = static_cast<uint16_t>(v);
  }
}
void TEndCentral::SetCentralStartDisk(uint32_t v) {
  if (v > 65534) {
    NeedZip64().CentralStartDisk = v;
    Record.CentralStartDisk = 0xFFFF;
  } else {
    Record.CentralStartDisk = static_cast<uint16_t>(v);
  }
}
// 70000 entries put 0xFFFF in the record and 70000 in the Zip64 companion, which is created if
// needed. A small count goes into the record and is mirrored into a companion that already exists.
void TEndCentral::SetEntriesThisDisk(uint64_t v) {
  if (v > 65534) {
    NeedZip64().EntriesThisDisk = v;
    Record.EntriesThisDisk = 0xFFFF;
  } else {
    Record.EntriesThisDisk = static_cast<uint16_t>(v);
    if (zip64End_) zip64End_->EntriesThisDisk = v;
  }
}
void TEndCentral::SetTotalEntries(uint64_t v) {
  if (v > 65534) {
    NeedZip64().TotalEntries = v;
    Record.TotalEntries = 0xFFFF;
  } else {
    Record.TotalEntries = static_cast<uint16_t>(v);
    if (zip64End_) zip64End_->TotalEntries = v;
  }
}
void TEndCentral::SetCentralSize(uint64_t v) {
  // The marker value itself needs the companion too, so 0xFFFFFFFE is the largest size kept in the
  // 32-bit field.
  if (v >= 0xFFFFFFFFull) {
    NeedZip64().CentralSize = v;
    Record.CentralSize = 0xFFFFFFFF;
  } else {
    Record.CentralSize = static_cast<uint32_t>(v);
    if (zip64End_) zip64End_->CentralSize = v;
  }
}
void TEndCentral::SetCentralOffset(uint64_t v) {
  if (v >= 0xFFFFFFFFull) {
    NeedZip64().CentralOffset = v;
    Record.CentralOffset = 0xFFFFFFFF;
  } else {
    Record.CentralOffset = static_cast<uint32_t>(v);
  }
}

// Searches backwards from the end for the end record and loads it with its Zip64 companions. An
// empty stream counts as success and leaves the object as it was, while 1 to 21 bytes cannot hold
// a record and fail. The comment text is not read; CommentPosition says where it starts.
bool TEndCentral::Locate(TStream* s) {
  int64_t size = s->Size();
  if (size < 22) return size == 0;
  // 65557 is the 22 bytes of the record plus the longest comment, 65535 bytes, so a record whose
  // comment ends the file cannot begin any earlier.
  int64_t blockLen = std::min<int64_t>(size, 65557);
  std::vector<uint8_t> block(static_cast<size_t>(blockLen));
  s->Seek(size - blockLen, soBeginning);
  if (s->Read(block.data(), blockLen) != blockLen) return false;
  const uint8_t first = static_cast<uint8_t>(EndSignature);
  // Starts at the last place where a whole record fits and takes the first match, the one nearest
  // the end. In a 100-byte file without a comment i is 78, which gives DirectoryEnd 78 and
  // CommentPosition 100.
  for (int64_t i = blockLen - 22; i >= 0; --i) {
    if (block[i] != first || Get32(&block[i]) != EndSignature) continue;
    Record.Signature = EndSignature;
    // The 18 bytes behind the signature are copied straight over the image; this relies on its
    // packed 22-byte layout and a little-endian host.
    std::memcpy(reinterpret_cast<uint8_t*>(&Record) + 4, &block[i + 4], 18);
    CommentPosition = size - blockLen + i + 22;
    comment_.clear();
    CommentLoaded = Record.CommentLength == 0;
    zip64End_.reset();
    locator_.reset();
    DirectoryEnd = size - blockLen + i;
    // The locator is 20 bytes long and stands directly before the end record. If it is there but
    // no Zip64 record is found, the search still succeeds and the getters return the narrow
    // fields.
    if (i >= 20 && Get32(&block[i - 20]) == Zip64LocatorSignature) {
      locator_ = std::make_unique<TZip64Locator>();
      std::memcpy(locator_.get(), &block[i - 20], 20);
      TZip64EndRecord z;
      s->Seek(static_cast<int64_t>(locator_->Zip64EndOffset), soBeginning);
      if (s->Read(&z, 56) == 56 && z.Signature == Zip64EndSignature) {
        zip64End_ = std::make_unique<TZip64EndRecord>(z);
        DirectoryEnd = static_cast<int64_t>(locator_->Zip64EndOffset);
      } else if (const int64_t before = size - blockLen + i - 20 - 56; before >= 0) {
        // An archive behind other bytes: the record stands right before
        // its locator, away from where the locator's offset says.
        s->Seek(before, soBeginning);
        if (s->Read(&z, 56) == 56 && z.Signature == Zip64EndSignature) {
          zip64End_ = std::make_unique<TZip64EndRecord>(z);
          DirectoryEnd = before;
        }
      }
    }
    return true;
  }
  return false;
}

// Writes the Zip64 record, its locator and then the end record, in the order Locate depends on.
// The directory has to be written and the counts set beforehand.
void TEndCentral::Write(TStream* target) {
  if (zip64End_) {
    if (!locator_) locator_ = std::make_unique<TZip64Locator>();
    // The Zip64 record is the next thing written, so the present position is its offset.
    locator_->Zip64EndOffset = static_cast<uint64_t>(target->Position());
    locator_->Zip64EndDisk = ThisDisk();
    locator_->TotalDisks = ThisDisk() + 1;
    TZip64EndRecord& z = *zip64End_;
    bool marked = false;
    // Narrow fields without a marker are copied into the Zip64 record to make it complete; a
    // marked one already has its value there. A single marker is enough to write both companions,
    // and without one they are dropped.
    if (Record.ThisDisk != 0xFFFF) z.ThisDisk = Record.ThisDisk; else marked = true;
    if (Record.CentralStartDisk != 0xFFFF) z.CentralStartDisk = Record.CentralStartDisk; else marked = true;
    if (Record.EntriesThisDisk != 0xFFFF) z.EntriesThisDisk = Record.EntriesThisDisk; else marked = true;
    if (Record.TotalEntries != 0xFFFF) z.TotalEntries = Record.TotalEntries; else marked = true;
    if (Record.CentralSize != 0xFFFFFFFF) z.CentralSize = Record.CentralSize; else marked = true;
    if (Record.CentralOffset != 0xFFFFFFFF) z.CentralOffset = Record.CentralOffset; else marked = true;
    if (marked) {
      target->WriteBuffer(&z, 56);
      target->WriteBuffer(locator_.get(), 20);
    } else {
      zip64End_.reset();
      locator_.reset();
    }
  }
  Record.Signature = EndSignature;
  // A comment that was found but not loaded has no text here, so its length becomes 0. To keep it,
  // the caller has to pass it to SetComment first.
  Record.CommentLength = static_cast<uint16_t>(std::min<size_t>(Record.CommentLength, comment_.size()));
  target->WriteBuffer(&Record, 22);
  if (Record.CommentLength) target->WriteBuffer(comment_.data(), Record.CommentLength);
}

}  // namespace kelnor
