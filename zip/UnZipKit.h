// TUnZipKit: the reading half of the zip engine. It names an archive, reads
// its central directory into a list of entry headers, offers that list in
// one of eight orders and extracts chosen entries into a folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/base/Strings.h"
#include "zip/ZipFormat.h"
#include "zip/ZipMeter.h"

namespace kelnor {

namespace zipscan {
struct TMapReading;
struct TArchiveMap;
}  // namespace zipscan

enum TZipSortMode { ByName, ByFileName, ByDirectoryName, ByDate, ByCompressedSize, ByUnCompressedSize, ByRate, ByNone };
enum TIncompleteZipMode { izAssumeMulti, izAssumeBad, izAssumeNotAZip };
enum TUZOverwriteMode { Prompt, Always, Never, ifNewer, ifOlder };
enum TBlockMode { bmStandard, bmClassic };
enum TMultiMode { mmNone, mmSpan, mmBlocks };
enum TSkipReason {
  srBadPassword, srNoOverwrite, srFileOpenError, srCreateError, srExcludeList, srArchiveBitNotSet,
  srNoFileToFreshen, srSkippedInStartZip,
  // The entry is packed by a method the engine cannot unpack.
  srUnsupportedMethod,
  // The entry's name holds what a Windows name cannot (< > : " | ? * or a
  // control character, or a part ending in a dot or a blank, which the
  // system would drop): it would be made under another name, or not at all.
  srUnusableName,
  // The entry is encrypted and no password can be had for it (no
  // OnBadPassword handler), or encrypted in a way the engine cannot undo
  // (strong encryption, or a method it lacks such as AES): nothing is
  // written for it.
  srEncrypted,
  // The entry's file could not be written (the disk is full, the device
  // failed): what was written of it is removed.
  srWriteError
};
enum TSplitPartType { skFirst, skMiddle, skLast };
// The caller's answer for an entry found past a break that would replace
// an existing file (AskReplaceFound).
enum TFoundAnswer { faReplace, faKeep, faStop };

// Entry headers in one of the sort orders.
class TSortedZip : public zipkit::TSortedObjectList {
  KELNOR_CLASS(TSortedZip, zipkit::TSortedObjectList)
 public:
  TSortedZip(TZipSortMode mode, bool ownsObjects);
  TZipSortMode SortMode() const { return sortMode_; }
  TZipHeaderInfo* Header(int index) const { return static_cast<TZipHeaderInfo*>(Get(index)); }
  // Puts an entry that sorts after every listed one at the end, without a
  // search (a list filled in its order).
  void Append(TZipHeaderInfo* h) { InsertAt(Count(), h); }
  int Compare(TObject* listed, const void* key) const override;

 private:
  TZipSortMode sortMode_;
};

using TStartUnZipInfoEvent = TEvent<void(TObject* Sender, int NumFiles, int64_t TotalBytes, bool& StopNow)>;
using TFilePercentDoneEvent = TEvent<void(TObject* Sender, int Percent)>;
using TTotalPercentDoneEvent = TEvent<void(TObject* Sender, int Percent)>;
using TStartUnZipEvent = TEvent<void(TObject* Sender, int FileIndex, AnsiString& FName, bool& Skip)>;
using TEndUnZipEvent = TEvent<void(TObject* Sender, int FileIndex, const AnsiString& FName)>;
using TPromptForOverwriteEvent = TEvent<void(TObject* Sender, bool& OverWriteIt, int FileIndex, AnsiString& FName)>;
using TSkippingFileEvent =
    TEvent<void(TObject* Sender, TSkipReason Reason, const AnsiString& FName, int FileIndex, bool& Retry)>;
using TBadPasswordEvent = TEvent<void(TObject* Sender, int FileIndex, AnsiString& NewPassword)>;
using TBadCRCEvent = TEvent<void(TObject* Sender, uint32_t CalcCRC, uint32_t StoredCRC, int FileIndex)>;
using TInCompleteZipEvent = TEvent<void(TObject* Sender, TIncompleteZipMode& IncompleteMode)>;
using TGetNextDiskEvent = TEvent<void(TObject* Sender, int NextDisk, AnsiString& FName)>;
using TUnZipCompleteEvent = TEvent<void(TObject* Sender, int FileCount)>;
using TGetNextBufferEvent = TEvent<void(TObject* Sender, std::vector<uint8_t>& Buffer, const AnsiString& FName,
                                        int AmountUsed, int BufferNum, bool& Quit)>;
using TDecryptEvent = TEvent<void(TObject* Sender, uint8_t* Buffer, int Length, const AnsiString& Password)>;
using TFileNameForSplitPartEvent =
    TEvent<void(TObject* Sender, AnsiString& FName, int PartNum, TSplitPartType SplitType)>;
using THandleMessageEvent = TEvent<void(TObject* Sender, int MessageID, const AnsiString& Msg1,
                                        const AnsiString& Msg2, uint32_t Flags, int& Return)>;

class TUnzipRun;
// What one reading of an archive's directory found (see TakeReading).
struct TZipReading;

class TUnZipKit : public TComponent {
  KELNOR_CLASS(TUnZipKit, TComponent)
 public:
  explicit TUnZipKit(TComponent* owner = nullptr);
  ~TUnZipKit() override;
  void Assign(TPersistent* source) override;
  void Loaded() override;

  // ---- Properties
  int ThisVersion() const { return 310; }
  void SetThisVersion(int) {}
  int ThisBuild() const { return 1; }
  void SetThisBuild(int) {}
  const AnsiString& ZipName() const { return zipName_; }
  virtual void SetZipName(const AnsiString& name);
  const AnsiString& DestDir() const { return destDir_; }
  void SetDestDir(const AnsiString& dir);
  const AnsiString& RootDir() const { return rootDir_; }
  void SetRootDir(const AnsiString& dir);
  TStrings* RelativePathList() const { return relativePathList_.get(); }
  void SetRelativePathList(TStrings* list) { relativePathList_->Assign(list); }
  TZipSortMode SortMode() const { return sortMode_; }
  void SetSortMode(TZipSortMode m) { sortMode_ = m; }
  bool RecreateDirs() const { return recreateDirs_; }
  void SetRecreateDirs(bool v) { recreateDirs_ = v; }
  TUZOverwriteMode OverwriteMode() const { return overwriteMode_; }
  void SetOverwriteMode(TUZOverwriteMode m) { overwriteMode_ = m; }
  TStrings* FilesList() const { return filesList_.get(); }
  void SetFilesList(TStrings* list) { filesList_->Assign(list); }
  bool DoAll() const { return doAll_; }
  void SetDoAll(bool v) { doAll_ = v; }
  TIncompleteZipMode IncompleteZipMode() const { return incompleteZipMode_; }
  void SetIncompleteZipMode(TIncompleteZipMode m) { incompleteZipMode_ = m; }
  bool KeepZipOpen() const { return keepZipOpen_; }
  void SetKeepZipOpen(bool v) { keepZipOpen_ = v; }
  bool DoProcessMessages() const { return doProcessMessages_; }
  void SetDoProcessMessages(bool v) { doProcessMessages_ = v; }
  bool RetainAttributes() const { return retainAttributes_; }
  void SetRetainAttributes(bool v) { retainAttributes_ = v; }
  bool ReplaceReadOnly() const { return replaceReadOnly_; }
  void SetReplaceReadOnly(bool v) { replaceReadOnly_ = v; }
  bool FlushFilesOnClose() const { return flushFilesOnClose_; }
  void SetFlushFilesOnClose(bool v) { flushFilesOnClose_ = v; }
  TBlockMode BlockMode() const { return blockMode_; }
  void SetBlockMode(TBlockMode m) { blockMode_ = m; }
  TOEMConvert OEMConvert() const { return oemConvert_; }
  void SetOEMConvert(TOEMConvert m);

  // Hooks the writing and multi-disk sides override.
  virtual bool GetCheckDiskLabels() const { return checkDiskLabels_; }
  virtual void SetCheckDiskLabels(bool v) { checkDiskLabels_ = v; }
  virtual TMultiMode GetMultiMode() const { return multiMode_; }
  virtual void SetMultiMode(TMultiMode m) { multiMode_ = m; }

  // ---- Events
  TStartUnZipInfoEvent OnStartUnZipInfo;
  TFilePercentDoneEvent OnFilePercentDone;
  TTotalPercentDoneEvent OnTotalPercentDone;
  TStartUnZipEvent OnStartUnZip;
  TEndUnZipEvent OnEndUnZip;
  TPromptForOverwriteEvent OnPromptForOverwrite;
  TSkippingFileEvent OnSkippingFile;
  TBadPasswordEvent OnBadPassword;
  TBadCRCEvent OnBadCRC;
  TInCompleteZipEvent OnInCompleteZip;
  TGetNextDiskEvent OnGetNextDisk;
  TUnZipCompleteEvent OnUnZipComplete;
  TGetNextBufferEvent OnGetNextBuffer;
  TDecryptEvent OnDecrypt;
  TFileNameForSplitPartEvent OnFileNameForSplitPart;
  THandleMessageEvent OnHandleMessage;

  // Called where a long read of the directory (or a scan of a damaged
  // archive) stops to let the window answer, whether or not
  // DoProcessMessages is set: a caller with a pump of its own puts it here.
  std::function<void()> PumpHook;

  // ---- Operations
  void ReadDirectory();
  int ExtractFiles();
  int EntryCount() const;
  AnsiString GetEntryName(int index) const;
  AnsiString GetEntryPath(int index) const;
  TDateTime GetEntryDateTime(int index) const;
  int64_t GetEntryUnpackedSize(int index) const;
  // The entry header of the sorted view (read-only use).
  TZipHeaderInfo* GetEntry(int index) const;
  AnsiString ZipComment();
  void SetZipComment(const AnsiString& comment);
  AnsiString GetFileComment(int index);
  void SetFileComment(int index, const AnsiString& comment);
  void Close();
  void Clear();
  // Lets go of the entry headers read, a slice at a time from the last,
  // with a Pump between slices: a hundred thousand of them take a good part
  // of a second to free. The kit is then without a directory until it
  // reads one again; a Pump that throws (a stop) frees the rest at once on
  // its way out. Not during a run.
  void FreeEntries();

  // The message hook: OnHandleMessage, or a message box without owner.
  int DoHandleMessage(int messageId, const AnsiString& text, uint32_t flags, const AnsiString& caption);

  // Number of disks and the current disk (0-based) of the loaded archive.
  int NumberOfDisks() const { return numberOfDisks_; }
  int CurrentDisk() const { return currentDisk_; }
  TEndCentral* EndCentral() const { return endCentral_.get(); }
  // True when the last directory read could not read the central directory
  // whole and listed the entries it found by their local headers instead.
  bool DirectoryDamaged() const { return read_.directoryDamaged; }
  // The reading spent its budget (the file is too tangled to search
  // further): the entries listed are those found before it stopped, and
  // the bytes it did not search are among the loose stretches.
  bool ReadingStopped() const { return read_.readingStopped; }
  // The words of that stop, as the bound it met names itself (the budget,
  // or the most structures a map holds).
  AnsiString ReadingStopWords() const {
    return meter_ && !meter_->StopWords().empty() ? meter_->StopWords() : AnsiString(zipscan::kTooTangled);
  }
  // The work the last reading counted, and the most bytes it kept.
  int64_t ReadingWork() const { return meter_ ? meter_->Spent() : 0; }
  int64_t ReadingPeakKept() const { return meter_ ? meter_->PeakKept() : 0; }
  // The number of entries the end record counts, and the number of records
  // the directory holds when it was read whole (-1 otherwise): where they
  // differ, the count is wrong and every record was read all the same.
  // Where the end record read is that of an archive stored in an entry
  // (the backup's own lost), it counts nothing of the backup's: the count
  // is then the entries found.
  uint64_t EndRecordCount() const {
    return read_.endRecordInner ? static_cast<uint64_t>(EntryCount()) : endCentral_->TotalEntries();
  }
  int64_t DirectoryRecordCount() const { return read_.directoryRecords; }
  // Where in the file the archive starts: the bytes in front of it (0 for
  // an archive that starts where the file starts) belong to no entry.
  int64_t ArchiveStart() const { return read_.archiveStart; }
  // The bytes in front of the archive hold an older backup cut short inside
  // an entry, behind which this one was written: the older one's entries
  // are not listed (the archive behind is the backup, as other readers
  // take it).
  bool OlderBackupInFront() const { return read_.olderBackupInFront; }
  // Stretches of the file between the archive's start and its directory
  // that no listed entry's header and data take (place and length): bytes
  // of entries that could not be listed, or of entries whose extent the
  // damage hid. Every byte the archive holds is an entry's, the
  // directory's, or in one of these.
  // Of an archive whose directory was read whole, the account is made
  // when first asked for, from the directory and the local headers a
  // restore read: it reads the file only where those leave bytes in doubt
  // (between entries, or behind the end record), so a listing reads the
  // directory alone, and the account of an intact backup nothing.
  const std::vector<std::pair<int64_t, int64_t>>& LooseStretches();

  // Hands over what the last reading of the archive found: its entries,
  // end record, verdicts and account, with the file's name, size and last
  // write time as they stood when it was read. The kit is left without a
  // directory, as after FreeEntries. Null where it holds none, or where
  // the archive is in pieces (a piece read for the directory is not the
  // file the name leads to).
  std::shared_ptr<TZipReading> TakeReading();
  // Takes a reading another kit made of the archive this kit names, so
  // that the next ReadDirectory or ExtractFiles parses no structure of the
  // file again: only the data of the entries extracted are read. Taken
  // only where the file is still the same (name, size, last write time,
  // and the very bytes the reading stands on: the directory and end
  // record of an archive whose directory was read whole, else the whole
  // file, by their CRC) and read the same way (names, incomplete-archive
  // mode); else it is let go, and the file is read again. True when taken.
  bool AdoptReading(std::shared_ptr<TZipReading> reading);
  // Lets go of a reading, its entries a slice at a time with pump between
  // slices (as FreeEntries does).
  static void FreeReading(std::shared_ptr<TZipReading>& reading, const std::function<void()>& pump);

  // Asked before an entry found only by the recovery scan (FoundByScan)
  // replaces an existing file, once the overwrite mode would let it
  // (Always; ifNewer or ifOlder by the dates; Prompt, whose question this
  // is then): a file the mode keeps is never offered, and Never asks
  // nothing. faStop keeps the file and ends the run there: the entries
  // after it are not reached, and OnUnZipComplete comes as after a whole
  // run. Without it such an entry never replaces a file.
  std::function<TFoundAnswer(int FileIndex, const AnsiString& FName)> AskReplaceFound;

 protected:
  friend class TUnzipRun;
  friend struct TZipReading;
  // Opens the archive stream and (re)reads the directory when needed.
  void OpenArchive();
  void ReadTheDirectory();
  bool LocalHeaderScan(TStream* s);
  // Whether an end record that gives a disk other than the first may be a
  // split set's later piece (see the .cpp).
  bool LooksLikeLaterPiece(TStream* s);
  // Whether a file whose end record gives a disk other than the first is
  // one whole archive whose disk fields were damaged (see the .cpp).
  bool DiskFieldsDamaged(TStream* s);
  // Whether a split set's first piece stands beside the archive.
  bool FirstPieceBeside() const;
  // Whether the archive lies on a drive whose disks are taken out.
  bool OnRemovableDrive() const;
  // The names of a split set's pieces beside the archive, one per way of
  // naming them: piece n (1 the first).
  std::vector<std::function<AnsiString(uint32_t)>> PieceNames() const;
  // What the steps of a reading of s share (zip/ZipMap.h).
  zipscan::TMapReading MapReading(TStream* s);
  // The stream the directory is read from: the configuration file where
  // it holds the directory, else the archive (or its current disk).
  TStream* DirectoryStream(TStream* config);
  // Forgets the archive and says it cannot be read.
  [[noreturn]] void FailUnreadable();
  // Finds where the directory stands by the end record in m and reads its
  // records into m (whole: every one read, none damaged).
  void ReadDirectoryRecords(zipscan::TArchiveMap& m, TStream* config, bool onePiece);
  // Makes the archive-order list of the records (s: the archive, where the
  // names of shared local headers can be read; none otherwise).
  void ListInArchiveOrder(std::vector<std::unique_ptr<TZipHeaderInfo>>& records, TStream* s);
  // Lets the window answer during a long read: DoProcessMessages, and the
  // caller's PumpHook.
  void Pump();
  // Pump once a twentieth of a second has passed since the last: cheap
  // enough to call for every entry or block of work, whatever each costs.
  void PumpIfDue();
  void BuildSortedView();
  // Finds the loose stretches between from and to.
  void AccountBytes(TStream* s, int64_t from, int64_t to);
  // The account of an archive whose directory was read whole, from what
  // the directory and the local headers already read give; false where
  // they leave a place in doubt (the bytes must then be read).
  bool AccountFromWhatWasRead(int64_t fileSize);
  void CheckIndex(int index) const;
  // Opens disk or part n (1-based) of a multi-disk archive for reading; the
  // spanned-archive support fills this in. The single-file engine has no
  // other piece to offer, so it reports the data as ended.
  virtual void OpenDisk(int n);
  // The stream of the next piece, for a central header that continues there.
  TStream* NextDiskStream();
  bool IsMultiDisk() const { return GetMultiMode() != mmNone; }
  void SetBusy(bool on) { busy_ += on ? 1 : -1; }
  AnsiString OutputFolder(const TZipHeaderInfo& h, bool& safe, size_t* fromEntry = nullptr) const;
  // The entry's output file by its real name: the output folder, with the
  // part that comes from the entry's own folder taken from its wide name.
  WideString WideOutputName(const TZipHeaderInfo& h, const AnsiString& folder, size_t fromEntry) const;
  // False when the part of the output name that comes from the entry (the
  // last fromEntry characters of its folder, and its file name) cannot be a
  // name on Windows.
  static bool NameUsable(const TZipHeaderInfo& h, size_t fromEntry);
  uint64_t FileTimeStamp() const;

  AnsiString zipName_;
  AnsiString destDir_;
  AnsiString rootDir_;
  std::unique_ptr<TStringList> relativePathList_;
  std::unique_ptr<TStringList> filesList_;
  TZipSortMode sortMode_ = ByNone;
  bool recreateDirs_ = false;
  TUZOverwriteMode overwriteMode_ = Prompt;
  bool doAll_ = false;
  TIncompleteZipMode incompleteZipMode_ = izAssumeMulti;
  bool keepZipOpen_ = false;
  bool doProcessMessages_ = true;
  bool retainAttributes_ = true;
  bool replaceReadOnly_ = false;
  bool flushFilesOnClose_ = false;
  TBlockMode blockMode_ = bmStandard;
  TOEMConvert oemConvert_ = oemAlways;

  std::unique_ptr<TLFNFileStream> zipStream_;
  std::unique_ptr<TSortedZip> entries_;  // archive order, owning
  TSortedZip* view_ = nullptr;           // entries_ itself, or a second list
  std::unique_ptr<TSortedZip> sortedView_;
  std::unique_ptr<TZipHeaderInfo> workHeader_;
  std::unique_ptr<TEndCentral> endCentral_;
  uint64_t zipTimeStamp_ = 0;
  int currentDisk_ = 0;
  int numberOfDisks_ = 1;
  AnsiString password_;
  AnsiString splitBase_;
  TMultiMode multiMode_ = mmNone;
  bool checkDiskLabels_ = true;
  int busy_ = 0;
  bool configMode_ = false;
  uint32_t lastPumpMs_ = 0;  // the clock (Seams().TickCount) at the last Pump
  // What the last reading of the directory found beside its entries: reset,
  // kept and handed on (TakeReading, AdoptReading) as one, so that a restore
  // that takes a listing's reading has every verdict the listing had.
  struct TReadVerdicts {
    bool directoryDamaged = false;
    // Bytes in front of an archive whose offsets count from its own start:
    // added to the directory's offset and to every local header offset.
    int64_t archiveShift = 0;
    int64_t archiveStart = 0;
    int64_t directoryRecords = -1;
    bool endRecordInner = false;
    bool olderBackupInFront = false;
    bool readingStopped = false;
    // The account not made yet, and the bytes it is to cover.
    bool accountPending = false;
    int64_t accountFrom = 0, accountTo = 0;
    // Where the bytes behind the end record and its comment start (-1: the
    // account runs to the file's end anyway).
    int64_t trailFrom = -1;
    // Where the structures the reading stands on start, up to the file's
    // end: the directory, where it was read whole and gave every entry;
    // else the whole file (found by what its headers hold).
    int64_t reliedFrom = 0;
  };
  TReadVerdicts read_;
  // The meter of the last reading (its account, made later, counts on it).
  std::shared_ptr<zipscan::TMeter> meter_;
  std::vector<std::pair<int64_t, int64_t>> looseStretches_;
  // The file as the last reading found it: its size and last write time,
  // and the CRC of the bytes the reading stands on (read_.reliedFrom on),
  // once taken.
  int64_t readSize_ = -1;
  uint64_t readWritten_ = 0;
  bool reliedKnown_ = false;
  uint32_t reliedCrc_ = 0;
  // The CRC of the file's bytes from `from` to its end, where the file is
  // `size` bytes long; false where it cannot be read or is of another size.
  bool ReliedBytesCrc(int64_t from, int64_t size, uint32_t& crc);
};

// The bytes the recovery scan has looked at, decoded or checksummed since
// the program started: a test compares it for two sizes of input.
int64_t ScanWorkDone();

// For tests of the helper threads that make large entries ahead of an
// extraction run: a call each helper makes before it takes up its first
// entry (a test can hold the helpers back with it, so that the run takes
// entries back from them), a count of entries a helper found queued after
// the run had taken them back, which must stay 0, and the number of
// helpers to use.
struct TExtractAheadProbe {
  std::function<void()> beforeFirstJob;
  std::atomic<int> staleJobs{0};
  // When 0 or more: the number of helpers a run uses, whatever the
  // processors (0: the run makes every file itself).
  std::atomic<int> threads{-1};
};
TExtractAheadProbe& ExtractAheadProbe();

}  // namespace kelnor
