// TZipKit: the writing half of the zip engine. It builds the list of files
// to store from names and wildcard patterns, creates a new archive or
// updates an existing one through a temporary file, and can cut the output
// into numbered parts or over several removable disks.
#pragma once

#include <cstdint>
#include <memory>

#include "zip/UnZipKit.h"

namespace kelnor {

enum TZipAction { zaUpdate, zaReplace, zaFreshen };
enum TUpdateAction { uaReplacing, uaKeeping };

// Settings of a multi-disk (spanned or split) archive.
class TMultiZipInfo : public TPersistent {
  KELNOR_CLASS(TMultiZipInfo, TPersistent)
 public:
  void Assign(TPersistent* source) override;

  int64_t BlockSize() const { return blockSize_; }
  void SetBlockSize(int64_t v) { blockSize_ = v; }
  int64_t FirstBlockSize() const { return firstBlockSize_; }
  void SetFirstBlockSize(int64_t v) { firstBlockSize_ = v; }
  int64_t SaveOnFirstDisk() const { return saveOnFirstDisk_; }
  void SetSaveOnFirstDisk(int64_t v) { saveOnFirstDisk_ = v; }
  bool SaveZipInfoOnFirstDisk() const { return saveZipInfoOnFirstDisk_; }
  void SetSaveZipInfoOnFirstDisk(bool v) { saveZipInfoOnFirstDisk_ = v; }
  TMultiMode MultiMode() const { return multiMode_; }
  void SetMultiMode(TMultiMode v) { multiMode_ = v; }
  bool CheckDiskLabels() const { return checkDiskLabels_; }
  void SetCheckDiskLabels(bool v) { checkDiskLabels_ = v; }
  bool WriteDiskLabels() const { return writeDiskLabels_; }
  void SetWriteDiskLabels(bool v) { writeDiskLabels_ = v; }

 private:
  int64_t blockSize_ = 1457600;
  int64_t firstBlockSize_ = 0;
  int64_t saveOnFirstDisk_ = 0;
  bool saveZipInfoOnFirstDisk_ = false;
  TMultiMode multiMode_ = mmNone;
  bool checkDiskLabels_ = true;
  bool writeDiskLabels_ = true;
};

using TStartZipInfoEvent =
    TEvent<void(TObject* Sender, int NumFiles, int64_t TotalBytes, TEndCentral& EndCentralRecord, bool& StopNow)>;
using TStartZipEvent = TEvent<void(TObject* Sender, const AnsiString& FName, TZipHeaderInfo& ZipHeader, bool& Skip)>;
using TEndZipEvent = TEvent<void(TObject* Sender, const AnsiString& FName, int64_t UncompressedSize,
                                 int64_t CompressedSize, int64_t CurrentZipSize)>;
using TDisposeFileEvent = TEvent<void(TObject* Sender, const AnsiString& FName, bool& Skip)>;
using TDeleteEntryEvent = TEvent<void(TObject* Sender, const AnsiString& FName, bool& Skip)>;
using TNoSuchFileEvent = TEvent<void(TObject* Sender, const AnsiString& FName)>;
using TZipCompleteEvent = TEvent<void(TObject* Sender, int FileCount)>;
using TUpdateEvent = TEvent<void(TObject* Sender, TUpdateAction UDAction, int FileIndex)>;
using TPrepareNextDiskEvent = TEvent<void(TObject* Sender, int DiskNum)>;
using TRecursingFileEvent = TEvent<void(TObject* Sender, const AnsiString& FName)>;
using TEncryptEvent = TEvent<void(TObject* Sender, uint8_t* Buffer, int Length, const AnsiString& Password)>;
using TStartSpanCopyEvent = TEvent<void(TObject* Sender, const AnsiString& FName, int64_t FileSize)>;
using TGetNextStreamEvent = TEvent<void(TObject* Sender, TStream*& Stream, AnsiString& NextFileName)>;

class TZipRun;

// How many files a zip run packs at once. A run packs the files of its
// list ahead of the writer on worker threads and writes them in list
// order; the archive, the events and their order are those of packing one
// file after another. 0 (the default) takes one worker per processor the
// process may run on; 1 packs on the calling thread only.
void SetZipPackThreads(int n);
int ZipPackThreads();

class TZipKit : public TUnZipKit {
  KELNOR_CLASS(TZipKit, TUnZipKit)
 public:
  explicit TZipKit(TComponent* owner = nullptr);
  ~TZipKit() override;
  void Assign(TPersistent* source) override;
  void Loaded() override;

  // ---- Properties
  int PackLevel() const { return packLevel_; }
  void SetPackLevel(int v) { packLevel_ = v; }
  bool Recurse() const { return recurse_; }
  void SetRecurse(bool v) { recurse_ = v; }
  bool Dispose() const { return dispose_; }
  void SetDispose(bool v) { dispose_ = v; }
  bool StorePaths() const { return storePaths_; }
  void SetStorePaths(bool v);
  bool RelativePaths() const { return relativePaths_; }
  void SetRelativePaths(bool v);
  bool StoreVolumes() const { return storeVolumes_; }
  void SetStoreVolumes(bool v);
  TZipAction ZipAction() const { return zipAction_; }
  void SetZipAction(TZipAction v) { zipAction_ = v; }
  TMultiZipInfo* MultiZipInfo() const { return multiZipInfo_.get(); }
  void SetMultiZipInfo(TMultiZipInfo* info);
  bool Store83Names() const { return store83Names_; }
  void SetStore83Names(bool v) { store83Names_ = v; }
  const AnsiString& TempPath() const { return tempPath_; }
  void SetTempPath(const AnsiString& v) { tempPath_ = v; }
  bool SkipIfArchiveBitNotSet() const { return skipIfArchiveBitNotSet_; }
  void SetSkipIfArchiveBitNotSet(bool v) { skipIfArchiveBitNotSet_ = v; }
  bool ResetArchiveBitOnZip() const { return resetArchiveBitOnZip_; }
  void SetResetArchiveBitOnZip(bool v) { resetArchiveBitOnZip_ = v; }
  TStrings* ExcludeList() const { return excludeList_.get(); }
  void SetExcludeList(TStrings* list) { excludeList_->Assign(list); }
  TStrings* NoCompressList() const { return noCompressList_.get(); }
  void SetNoCompressList(TStrings* list) { noCompressList_->Assign(list); }
  bool AddDirEntriesOnRecurse() const { return addDirEntriesOnRecurse_; }
  void SetAddDirEntriesOnRecurse(bool v) { addDirEntriesOnRecurse_ = v; }
  bool IncludeHiddenFiles() const { return (attrMask_ & faHidden) != 0; }
  void SetIncludeHiddenFiles(bool v) { SetAttrBit(faHidden, v); }
  bool IncludeSysFiles() const { return (attrMask_ & faSysFile) != 0; }
  void SetIncludeSysFiles(bool v) { SetAttrBit(faSysFile, v); }
  bool IncludeReadOnlyFiles() const { return (attrMask_ & faReadOnly) != 0; }
  void SetIncludeReadOnlyFiles(bool v) { SetAttrBit(faReadOnly, v); }
  bool IncludeArchiveFiles() const { return (attrMask_ & faArchive) != 0; }
  void SetIncludeArchiveFiles(bool v) { SetAttrBit(faArchive, v); }
  int AttributeMask() const { return attrMask_; }

  void SetZipName(const AnsiString& name) override;
  bool GetCheckDiskLabels() const override { return multiZipInfo_->CheckDiskLabels(); }
  void SetCheckDiskLabels(bool v) override;
  TMultiMode GetMultiMode() const override { return multiZipInfo_->MultiMode(); }
  void SetMultiMode(TMultiMode m) override;

  // ---- Events
  TStartZipInfoEvent OnStartZipInfo;
  TStartZipEvent OnStartZip;
  TEndZipEvent OnEndZip;
  TDisposeFileEvent OnDisposeFile;
  TDeleteEntryEvent OnDeleteEntry;
  TNoSuchFileEvent OnNoSuchFile;
  TZipCompleteEvent OnZipComplete;
  TUpdateEvent OnUpdate;
  TPrepareNextDiskEvent OnPrepareNextDisk;
  TRecursingFileEvent OnRecursingFile;
  TEncryptEvent OnEncrypt;
  TStartSpanCopyEvent OnStartSpanCopy;
  TGetNextStreamEvent OnGetNextStream;

  // ---- Operations
  // Stores the files of FilesList; returns the number of files stored (new
  // and replaced files and folder entries, not kept entries).
  int ZipFiles();

  // True when an ExcludeList / NoCompressList line matches the file.
  bool IsExcluded(const AnsiString& path) const;
  bool IsNoCompress(const AnsiString& path) const;
  // The folder a file is stored under (with trailing backslash, or empty).
  AnsiString StoredFolder(const AnsiString& path) const;
  // The same for a path the ANSI code page cannot hold.
  WideString StoredFolderWide(const WideString& path) const;

  // The name of part n (1-based) of a split archive.
  AnsiString SplitPartName(int n, TSplitPartType type);

 protected:
  friend class TZipRun;
  void OpenDisk(int n) override;

  // Platform requests of the multi-disk side; virtual so that tests can
  // stand in for removable drives.
  virtual int64_t DriveFreeSpace();
  virtual int64_t DriveClusterSize();
  virtual AnsiString DriveVolumeLabel();
  virtual bool SetDriveVolumeLabel(const AnsiString& label);
  virtual bool DriveIsRemovable();
  // Renames a file (replacing nothing); false when it did not work.
  virtual bool RenameArchiveFile(const AnsiString& from, const AnsiString& to);
  // Reads the next bytes of a file being stored, on whichever thread packs
  // it (so an override must be safe to call from several at once); virtual
  // so that tests can make a read fail.
  virtual int64_t ReadSourceData(TStream& source, void* buffer, int64_t count);

  // Asks for disk n (1-based); the name may come back empty (cancelled).
  AnsiString AskForDisk(int n, const AnsiString& current);
  bool DiskLabelMatches(int n);
  // Puts the finished temporary archive in place of the old one. The old
  // archive stays under its name until the new one is there in full.
  void InstallNewArchive(const AnsiString& temp);

 private:
  void SetAttrBit(int bit, bool on) { attrMask_ = on ? (attrMask_ | bit) : (attrMask_ & ~bit); }
  bool MatchesList(const TStrings* list, const AnsiString& path) const;

  int packLevel_ = 6;
  bool recurse_ = false;
  bool dispose_ = false;
  bool storePaths_ = false;
  bool relativePaths_ = false;
  bool storeVolumes_ = false;
  TZipAction zipAction_ = zaUpdate;
  std::unique_ptr<TMultiZipInfo> multiZipInfo_;
  bool store83Names_ = false;
  AnsiString tempPath_;
  bool skipIfArchiveBitNotSet_ = false;
  bool resetArchiveBitOnZip_ = false;
  std::unique_ptr<TStringList> excludeList_;
  std::unique_ptr<TStringList> noCompressList_;
  bool addDirEntriesOnRecurse_ = false;
  int attrMask_ = 63;
  bool writing_ = false;
};

}  // namespace kelnor
