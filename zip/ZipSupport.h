// Building blocks of the zip engine that know nothing about zip records:
// its own object containers, a buffered stream and the buffered file stream
// every archive goes through, the wildcard matcher, the recursive directory
// search with wildcard folder levels, and small file and path routines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/base/Component.h"
#include "framework/base/Filer.h"
#include "framework/base/Files.h"
#include "framework/base/Stream.h"

namespace kelnor {

// The engine's containers live in their own namespace: the framework has a
// list class of the same name with other rules.
namespace zipkit {

// An owning object list with the engine's growth rule and a stream form.
class TObjectList : public TPersistent {
  KELNOR_CLASS(TObjectList, TPersistent)
 public:
  static constexpr int MaxListSize = 536870910;
  explicit TObjectList(bool ownsObjects = true) : owns_(ownsObjects) {}
  ~TObjectList() override;

  int Count() const { return count_; }
  int Capacity() const { return static_cast<int>(items_.size()); }
  void SetCapacity(int capacity);
  void SetCount(int count);
  bool OwnsObjects() const { return owns_; }
  void SetOwnsObjects(bool v) { owns_ = v; }
  TObject* Get(int index) const;
  TObject* operator[](int index) const { return Get(index); }
  // Removes the item at index (freed when owned).
  void Delete(int index);
  // Removes the item at index without freeing it.
  TObject* ExtractAt(int index);

  virtual void IndexError(int index) const;
  virtual void Grow();
  virtual void Put(int index, TObject* item);
  virtual void FreeItem(TObject* item);
  virtual int Add(TObject* item);
  virtual void Clear();
  virtual int IndexOf(TObject* item) const;
  virtual void Insert(int index, TObject* item);
  virtual void LoadFromStream(TStream* stream);
  virtual void SaveToStream(TStream* stream);
  virtual TObject* First() const;
  virtual TObject* Last() const;
  virtual TObject* RelativeItem(TObject* item, bool forward) const;

 protected:
  // The items go into component streams as the binary property
  // "ObjectContainer" (in the stream form above) when there are any.
  void DefineProperties(TFiler* filer) override;
  void InsertAt(int index, TObject* item);
  std::vector<TObject*> items_;
  int count_ = 0;
  bool owns_;
};

enum TDuplicatesMode { dupModeIgnore = 0, dupModeAccept = 1, dupModeError = 2 };

// A sorted object list; descendants give the comparison.
class TSortedObjectList : public TObjectList {
  KELNOR_CLASS(TSortedObjectList, TObjectList)
 public:
  explicit TSortedObjectList(int duplicates, bool ownsObjects = true)
      : TObjectList(ownsObjects), duplicates_(duplicates) {}
  int Duplicates() const { return duplicates_; }

  int Add(TObject* item) override;
  void Insert(int index, TObject* item) override;
  void Put(int index, TObject* item) override;
  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;

  virtual const void* KeyOf(TObject* item) const { return item; }
  // <0 when the listed item sorts before the key, 0 equal, >0 after.
  virtual int Compare(TObject* listed, const void* key) const = 0;
  // True and the index of an equal key (the first one with accept), else
  // false and the insertion index.
  virtual bool Find(const void* key, int& index) const;

 protected:
  int duplicates_;
};

// Stream routines for the class registry of the containers' stream form.
using TStreamObjectProc = std::function<void(TObject* obj, TStream* stream, bool saving)>;
void RegisterStreamClass(TClass cls, TStreamObjectProc proc);
void ClearStreamClasses();

}  // namespace zipkit

// A read/write buffer in front of another stream (not owned).
class TS_BufferStream : public TStream {
  KELNOR_CLASS(TS_BufferStream, TStream)
 public:
  TS_BufferStream(TStream* inner, int bufferSize);
  ~TS_BufferStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  // Puts one byte back in front of the read pointer.
  void Putback(uint8_t b);
  // Writes the held data; false when the inner stream took fewer bytes.
  bool Flush();
  TStream* Inner() const { return inner_; }

 protected:
  void SetInner(TStream* s) {
    inner_ = s;
    innerPos_ = -1;
  }
  // The inner stream's position, remembered between calls (-1 unknown).
  int64_t InnerPos();
  int64_t InnerSeek(int64_t target);
  void ForgetInnerPos() { innerPos_ = -1; }
  virtual int64_t InnerSize();
  bool flushOnDestroy_ = false;
  bool written_ = false;

 private:
  bool Fill();
  int64_t InnerRead(void* p, int64_t n);
  int64_t InnerWrite(const void* p, int64_t n);
  TStream* inner_;
  int64_t innerPos_ = -1;
  std::vector<uint8_t> buf_;
  int ptr_ = 0;
  int end_ = 0;
  int state_ = 0;  // 0 idle, 1 reading, 2 holding unwritten data
  // A seek the inner stream refused (before the start): the position is
  // nowhere, and reads and writes move nothing until the next seek that
  // holds, rather than reading whatever the inner stream stood at.
  bool lost_ = false;
};

// The buffered file stream used for every archive, disk and output file.
// The reads the buffered streams made of what they hold (calls that
// reached the file, and the bytes those took) since the program started:
// a test counts what a step costs.
struct TZipReads {
  int64_t calls;
  int64_t bytes;
};
TZipReads ZipReadsDone();

class TLFNFileStream : public TS_BufferStream {
  KELNOR_CLASS(TLFNFileStream, TS_BufferStream)
 public:
  TLFNFileStream(const AnsiString& fileName, unsigned mode, bool flushOnClose = false,
                 int bufferSize = 8192);
  // The same by a wide name, for a file whose name the ANSI code page
  // cannot hold.
  TLFNFileStream(const WideString& fileName, unsigned mode, bool flushOnClose = false, int bufferSize = 8192);
  ~TLFNFileStream() override;
  // A new file, for writing, made only where no file of the name exists
  // yet: one call both asks and makes. Null when the name is taken or the
  // file cannot be made.
  static std::unique_ptr<TLFNFileStream> CreateNew(const AnsiString& fileName, bool flushOnClose = false,
                                                   int bufferSize = 8192);
  static std::unique_ptr<TLFNFileStream> CreateNew(const WideString& fileName, bool flushOnClose = false,
                                                   int bufferSize = 8192);
  void SetSize(int64_t size) override;
  THandleStream* FileStream() const { return file_.get(); }

 protected:
  int64_t InnerSize() override;

 private:
  TLFNFileStream(std::unique_ptr<THandleStream> file, bool flushOnClose, int bufferSize);
  std::unique_ptr<THandleStream> file_;
};

// Wildcard match: "?", "*", sets "<a-z>" (negated with "!" or "^"), a star
// followed by a set matching a run of that set. Case-insensitive.
// Lower case as the matcher compares (the ANSI code page's letters).
AnsiString ZipLowerCase(const AnsiString& s);
// Takes time in proportion to pattern length times text length.
bool WildcardMatch(const AnsiString& pattern, const AnsiString& text);
// A pattern that matches exactly the given name (the wildcard characters
// in it stand for themselves): for callers whose lines are names, not
// patterns.
AnsiString WildcardLiteral(const AnsiString& name);
// When the pattern matches one text only (no stars, no "?", sets of one
// character), that text; false otherwise.
bool WildcardLiteralText(const AnsiString& pattern, AnsiString& literal);
// True when a component of the path is a device name of Windows (NUL, AUX,
// CON, PRN, COM1-COM9, LPT1-LPT9, with any extension, in any case), or
// when the path holds a NUL character (the system would stop reading the
// name there).
bool HasDeviceName(const AnsiString& path);

// The first four bytes of a file as a little-endian signature; false when
// the file cannot be read or is shorter than four bytes.
bool ReadFileSignature(const AnsiString& path, uint32_t& signature);

// Whether the drive whose root ("A:\\") is given takes its disks out
// (a removable or optical drive), where a set's disks come one at a time.
bool RemovableDriveRoot(const AnsiString& root);

// ---- Names outside the ANSI code page ----------------------------------------
// The ANSI form of a wide name. A character the code page lacks becomes
// "?" (never a look-alike, which could be another file's name); exact
// tells whether the ANSI form names the same file.
AnsiString ZipNarrowName(const WideString& s, bool* exact = nullptr);
// Lower case of a wide name as the file system compares names.
WideString ZipWideLower(const WideString& s);
// A file-list line that chooses the entry of exactly this (wide) name:
// lines are ANSI text, so such a line carries the name in UTF-8 behind a
// marker no ANSI name begins with.
AnsiString ZipWideNameLine(const WideString& name);
// The wide name a line made by ZipWideNameLine carries; false for other lines.
bool ZipIsWideNameLine(const AnsiString& line, WideString& name);
bool ZipDirExistsW(const WideString& folder);
void ZipForceDirsW(const WideString& folder);
// The form of a path that the system's wide calls take at any length: a
// path of MAX_PATH characters or more, made full, behind the "\\?\"
// prefix ("\\?\UNC\" for a share), which lifts the limit; a shorter path,
// or one already so written, as it is.
WideString ZipLongPathForm(const WideString& path);
uint32_t ZipFileDosDateTimeW(const WideString& path);

// One level of a directory search. The level's entries come from the file
// routines' wide search (Rec), so that a name outside the code page is found
// as it is; Rec.Name is replaced by the name in this engine's ANSI form.
struct TSearchData {
  AnsiString Folder;   // with trailing backslash
  AnsiString Pattern;  // the pattern of this level
  TSearchRec Rec;
  bool Started = false;
  int WildIndex = -1;  // the wildcard folder component this level matches, -1 none
  WideString WideFolder;
  bool FolderExact = true;  // the ANSI folder names the same folder
};

// Depth-first directory search with optional wildcard folder levels.
class TDirSearch {
 public:
  TDirSearch(const AnsiString& folder, int attrMask, bool recurse, const AnsiString& filePattern);
  ~TDirSearch();
  TDirSearch(const TDirSearch&) = delete;
  TDirSearch& operator=(const TDirSearch&) = delete;
  // The next match: its full path (a folder ends in a backslash), or empty
  // at the end. A path the ANSI code page cannot hold comes with "?" for
  // the characters it lacks; widePath (when given) always gets the real
  // path, and exact tells whether the ANSI path names the same file.
  AnsiString Next(TSearchRec* rec = nullptr, WideString* widePath = nullptr, bool* exact = nullptr);

 private:
  void PushLevel(const AnsiString& folder, const WideString& wideFolder, int wildIndex);
  void PopLevel();
  std::vector<std::unique_ptr<TSearchData>> levels_;  // grows as deep as the tree
  std::vector<AnsiString> wildDirs_;
  AnsiString filePattern_;
  bool recurse_;
  int attr_;
};

// ---- The engine's exceptions and messages -------------------------------------
KELNOR_EXCEPTION(EZipKitException, Exception)
KELNOR_EXCEPTION(EBadZipFile, EZipKitException)
KELNOR_EXCEPTION(EIncompleteZip, EZipKitException)
KELNOR_EXCEPTION(ENotAZipFile, EZipKitException)
KELNOR_EXCEPTION(EFatalUnzipError, EZipKitException)
KELNOR_EXCEPTION(EUserCanceled, EZipKitException)
KELNOR_EXCEPTION(EBiggerThanUncompressed, EZipKitException)
KELNOR_EXCEPTION(ENotEnoughRoom, EZipKitException)
KELNOR_EXCEPTION(ECantWriteUCF, EZipKitException)
KELNOR_EXCEPTION(ECanceledUnzipToBuffer, EZipKitException)
KELNOR_EXCEPTION(EConfigFileSaveError, EZipKitException)
// A piece of a split archive that is not there: its number (1-based) and
// the file it was looked for as.
class EZipPartMissing : public EZipKitException {
  KELNOR_CLASS(EZipPartMissing, EZipKitException)
 public:
  EZipPartMissing(int part, const AnsiString& fileName);
  int Part = 0;
  AnsiString FileName;
};
KELNOR_EXCEPTION(EZLibError, Exception)
KELNOR_EXCEPTION(EZCompressionError, EZLibError)
KELNOR_EXCEPTION(EZDecompressionError, EZLibError)

// Message numbers of the engine's string table.
enum : int {
  IDS_OPENZIPFILE = 176,
  IDS_ZIPFILESFILTER = 177,
  IDS_CANCELDEST = 178,
  IDS_INDEXOUTOFRANGE = 179,
  IDS_CANCELLOADDISK = 180,
  IDS_CANCELOPERATION = 181,
  IDS_INCOMPLETEZIP = 182,
  IDS_INVALIDZIP = 183,
  IDS_INSERTDISK = 184,
  IDS_OFMULTISET = 185,
  IDS_CANCELZIPNAME = 186,
  IDS_CANCELZIPOPERATION = 187,
  IDS_NEWFIXEDNAME = 188,
  IDS_ZIPFILESFILTER2 = 189,
  IDS_SEEKERROR = 190,
  IDS_SEEKORIGINERROR = 191,
  IDS_PUTBACKOVERFLOW = 192,
  IDS_INFLATEMEMORY = 193,
  IDS_PREMATUREEOF = 194,
  IDS_REPLACEFILE = 195,
  IDS_FILEEXISTSALERT = 196,
  IDS_UNKNOWNMETHOD = 197,
  IDS_ZIPERROR = 198,
  IDS_BIGGERTHANUNCOMPRESSED = 199,
  IDS_WARNING = 201,
  IDS_COPYFAILED = 202,
  IDS_ERROR = 203,
  IDS_NOTENOUGHROOM = 204,
  IDS_CANTCREATEZCF = 205,
  IDS_CANTWRITEZCF = 206,
  IDS_CANTWRITEUCF = 207,
  IDS_SHORTREAD = 208,
  IDS_ENCRYPTEDENTRY = 209,
  IDS_PARTMISSING = 210,
};
// The text of a message number (empty when the table has none).
AnsiString LoadZipStr(int id);

// ---- MS-DOS date-time -------------------------------------------------------
// Clamps each field of a date-time into its valid range.
uint32_t NormalizeDosDateTime(uint32_t dt);
// The calendar value of a date-time; false when it is no real date.
bool DosDateTimeToDateTime(uint32_t dt, TDateTime& out);

// ---- Routines -------------------------------------------------------------
// The processors this process may run on (at least one).
int ZipProcessorCount();
bool ZipDirExists(const AnsiString& folder);
void ZipForceDirs(const AnsiString& folder);
// The file's last-write time as a calendar value (now on any failure).
TDateTime ZipFileDate(const AnsiString& path);
// The file's last-write MS-DOS date-time, 0xFFFFFFFF when unknown.
uint32_t ZipFileDosDateTime(const AnsiString& path);
// Renames source onto target on the same drive, keeping the old target until
// the rename has worked; false when the drives differ or the rename fails.
// A name beside a file for it to step aside under: stem + "$$$", or with a
// number before the "$$$" where that name is taken.
AnsiString ZipFreeSideName(const AnsiString& stem);
bool ZipMoveSameDrive(const AnsiString& source, const AnsiString& target);
// Copies the whole file (creating or replacing the target); false when the
// copy is incomplete or a file cannot be opened.
bool ZipCopyFile(const AnsiString& source, const AnsiString& target);
AnsiString ZipTempFileName(const AnsiString& folder);
AnsiString OemRoundTrip(const AnsiString& s);
AnsiString AnsiToOemText(const AnsiString& s);
AnsiString OemToAnsiText(const AnsiString& s);
AnsiString ZipShortOrLongPath(const AnsiString& path, bool toLong);
int ZipPercentage(int64_t part, int64_t whole);
AnsiString BackslashToSlash(const AnsiString& s);
AnsiString SlashToBackslash(const AnsiString& s);
void ZipProcessMessages();

}  // namespace kelnor
