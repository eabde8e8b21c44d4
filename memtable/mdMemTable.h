// The memory table: a dataset whose records live in a TmdCommon store
// instead of a database, walked through its indexes.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "framework/data/DataSource.h"
#include "mdIndex.h"

namespace kelnor {

class TmdCustomStreamFormat;
class TmdExprParser;
class TmdCustomDeltaHandler;

enum TmdProgressCode { mtpcLoad, mtpcSave, mtpcEmpty, mtpcPack, mtpcCheckPoint, mtpcSearch, mtpcCopy, mtpcUpdate, mtpcSort };
using TmdProgressFlags = unsigned;  // one bit per TmdProgressCode

using TmdProgressEvent = TEvent<void(TDataSet* DataSet, int Percentage, TmdProgressCode Code)>;
using TmdCompareFieldsEvent = TEvent<void(TDataSet* DataSet, TField* Field, const void* KeyValue,
                                          const void* OtherValue, TFieldType FieldType, TmdifoOptions Options,
                                          bool& FullCompare, int& Result)>;
using TmdFilterIndexEvent = TEvent<void(TDataSet* DataSet, TmdIndex* Index, bool& Accept)>;
using TmdSetupFieldEvent = TEvent<void(TDataSet* DataSet, TField* Field, uint8_t& FieldFlags)>;
// Buffer and Size in; ResultBuffer out (its size is the stored size).
using TmdCompressFieldEvent = TEvent<void(TDataSet* DataSet, TField* Field, const void* Buffer, int& Size,
                                          std::vector<uint8_t>& ResultBuffer)>;

namespace mdmsg {
inline constexpr const char* AppendAndStructure = "Cannot both append and copy structure.";
inline constexpr const char* TooManyFieldDefs = "Too many fielddefs. Please raise MD_MAX_FIELDS value.";
inline constexpr const char* TransactionNeedsVersioning = "Transactioning requires multiversion versioning.";
inline constexpr const char* CantAttachToSelf = "Cant attach memorytable to it self.";
inline constexpr const char* CantAttachToAttachment = "Cant attach to another table which itself is an attachment.";
inline constexpr const char* TableIsAttached = "Table is attached to another table.";
inline constexpr const char* DeltaHandlerUnassigned = "Delta handler is not assigned to any memorytables.";
}  // namespace mdmsg

// Options of LoadFromDataSet and SaveToDataSet (a 16-bit set).
enum TmdCopyOption : unsigned {
  CopyStructure = 1 << 0,
  CopyOnlyPresentFields = 1 << 1,
  CopyFieldProperties = 1 << 2,
  CopyLookupFields = 1 << 3,
  CopyCalculatedFields = 1 << 4,
  CopyAppend = 1 << 5,
  CopyFieldIndex = 1 << 6,
  CopyKeepIndexes = 1 << 7,
  CopyIgnoreErrors = 1 << 8,
  CopyLookupAsData = 1 << 9,
  CopyCalculatedAsData = 1 << 10,
  CopyStringsAsWide = 1 << 11,
  CopyWideViaUTF8 = 1 << 12,
};
// Flags of UpdateToDataSet.
enum : unsigned { mtufUpdate = 1, mtufAppend = 2, mtufSkipUnmapped = 4 };

enum TmdMemTableStorageType { mtstDataSet, mtstStream, mtstBinaryStream, mtstFile, mtstBinaryFile };

using TmdRecordAcceptEvent = TEvent<void(TDataSet* DataSet, bool& Accept)>;
using TmdFieldEvent = TEvent<void(TDataSet* DataSet, int FieldNo, TField* Field)>;
using TmdStorageEvent = TEvent<void(TDataSet* DataSet, TmdMemTableStorageType StorageType, TStream* Stream)>;
using TmdFieldNotifyEvent = TEvent<void(TDataSet* DataSet, TField* Field)>;
using TmdCompressBlobEvent = TEvent<void(TDataSet* DataSet, TStream* FromStream, TStream* ToStream)>;

// The master link: passes a master field change on only for master fields.
class TmdMasterDataLink : public TMasterDataLink {
  KELNOR_CLASS(TmdMasterDataLink, TMasterDataLink)
 public:
  explicit TmdMasterDataLink(TDataSet* detail) : TMasterDataLink(detail) {}
};

class TmdCustomMemTable : public TDataSet {
  KELNOR_CLASS(TmdCustomMemTable, TDataSet)
 public:
  explicit TmdCustomMemTable(TComponent* owner = nullptr);
  ~TmdCustomMemTable() override;

  TmdCommon* Store() const { return store_; }
  TmdIndexes* Indexes() const { return indexes_.get(); }
  TmdIndex* CurrentIndex() const { return currentIndex_; }
  bool IsOpen() const { return open_; }

  // ---- Records and indexes --------------------------------------------------------------
  void ClearRecords();
  void AddIndex(const AnsiString& name, const AnsiString& fields, TmdMemTableCompareOptions options);
  void AddIndexWithStatus(const AnsiString& name, const AnsiString& fields, TmdMemTableCompareOptions options,
                          TmdUpdateStatusSet statusSet);
  void RemoveIndex(const AnsiString& name);
  void SwitchIndex(TmdIndex* index);
  void ReconcileIndexes();
  // Holds the store's lock across several operations; meanwhile only
  // field-change data events pass (with controls disabled).
  void LockStore();
  void UnlockStore();

  // ---- Properties ------------------------------------------------------------------------
  const AnsiString& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const AnsiString& names);
  const AnsiString& IndexName() const { return indexName_; }
  void SetIndexName(const AnsiString& name);
  bool EnableIndexes() const { return enableIndexes_; }
  void SetEnableIndexes(bool v) { enableIndexes_ = v; }
  bool AutoAddIndexes() const { return autoAddIndexes_; }
  void SetAutoAddIndexes(bool v) { autoAddIndexes_ = v; }
  bool AutoReposition() const { return autoReposition_; }
  void SetAutoReposition(bool v) { autoReposition_ = v; }
  bool RecalcOnIndex() const { return recalcOnIndex_; }
  void SetRecalcOnIndex(bool v) { recalcOnIndex_ = v; }
  bool RecalcOnFetch() const { return recalcOnFetch_; }
  void SetRecalcOnFetch(bool v) { recalcOnFetch_ = v; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  int64_t AutoIncMinValue() const { return autoIncMinValue_; }
  void SetAutoIncMinValue(int64_t v) { autoIncMinValue_ = v; }
  bool RangeIgnoreNullKeyValues() const { return rangeIgnoreNull_; }
  void SetRangeIgnoreNullKeyValues(bool v) { rangeIgnoreNull_ = v; }
  TmdProgressFlags ProgressFlags() const { return progressFlags_; }
  void SetProgressFlags(TmdProgressFlags f) { progressFlags_ = f; }
  bool SkipReadOnlyCheck() const { return skipReadOnlyCheck_; }
  void SetSkipReadOnlyCheck(bool v) { skipReadOnlyCheck_ = v; }
  bool IgnoreAutoIncFill() const { return ignoreAutoIncFill_; }
  void SetIgnoreAutoIncFill(bool v) { ignoreAutoIncFill_ = v; }
  AnsiString Version() const { return "6.30"; }
  // Shared with every table on the store.
  TmdPerformance Performance() const { return store_->Performance(); }
  void SetPerformance(TmdPerformance p) { store_->SetPerformance(p); }
  bool EnableVersioning() const { return store_->EnableVersioning(); }
  void SetEnableVersioning(bool v) { store_->SetEnableVersioning(v); }
  TmdVersioningMode VersioningMode() const { return store_->VersioningMode(); }
  void SetVersioningMode(TmdVersioningMode m) { store_->SetVersioningMode(m); }
  int LocaleID() const { return store_->LocaleID(); }
  void SetLocaleID(int v) { store_->SetLocaleID(v); }
  int LanguageID() const { return store_->LanguageID(); }
  void SetLanguageID(int v) { store_->SetLanguageID(v); }
  int SubLanguageID() const { return store_->SubLanguageID(); }
  void SetSubLanguageID(int v) { store_->SetSubLanguageID(v); }
  int SortID() const { return store_->SortID(); }
  void SetSortID(int v) { store_->SetSortID(v); }
  bool Standalone() const { return store_->Standalone(); }
  void SetStandalone(bool v);
  int AttachMaxCount() const { return store_->AttachMaxCount(); }
  void SetAttachMaxCount(int v) { store_->SetAttachMaxCount(v); }
  int AttachIndex() const { return attachIndex_; }

  // Master/detail.
  TDataSource* MasterSource() const { return masterLink_->DataSource(); }
  void SetMasterSource(TDataSource* source);
  const AnsiString& MasterFields() const { return masterLink_->FieldNames(); }
  void SetMasterFields(const AnsiString& names);
  const AnsiString& DetailFields() const { return detailFieldNames_; }
  void SetDetailFields(const AnsiString& names);

  // ---- Loads and saves through a stream format ----------------------------------------
  int LoadLimit() const { return loadLimit_; }
  void SetLoadLimit(int v) { loadLimit_ = v; }
  int SaveLimit() const { return saveLimit_; }
  void SetSaveLimit(int v) { saveLimit_ = v; }
  bool LoadedCompletely() const { return loadedCompletely_; }
  void SetLoadedCompletely(bool v) { loadedCompletely_ = v; }
  bool SavedCompletely() const { return savedCompletely_; }
  void SetSavedCompletely(bool v) { savedCompletely_ = v; }
  int LoadedRecordCount() const { return loadedCount_; }
  void SetLoadedRecordCount(int v) { loadedCount_ = v; }
  int SavedRecordCount() const { return savedCount_; }
  void SetSavedRecordCount(int v) { savedCount_ = v; }
  void LoadFileWithFormat(const AnsiString& fileName, TmdCustomStreamFormat* format);
  void LoadStreamWithFormat(TStream* stream, TmdCustomStreamFormat* format);
  void SaveFileWithFormat(const AnsiString& fileName, TmdCustomStreamFormat* format);
  virtual void WriteWithFormat(TStream* stream, TmdCustomStreamFormat* format);
  virtual void ReadWithFormat(TStream* stream, TmdCustomStreamFormat* format);
  // While set, an active key range or master/detail link does not filter
  // (a save that is told to ignore them).
  void SetIgnoreRange(bool v) { ignoreRange_ = v; UpdateIsFiltered(); }
  bool IgnoreRange() const { return ignoreRange_; }
  void SetIgnoreMasterDetail(bool v) { ignoreMasterDetail_ = v; UpdateIsFiltered(); }
  bool IgnoreMasterDetail() const { return ignoreMasterDetail_; }
  // Field reads and writes address this record until restored; the
  // previous override is returned.
  PmdRecord SetOverrideRecord(PmdRecord r) {
    PmdRecord old = override_;
    override_ = r;
    return old;
  }

  // Receives failures that cannot be raised to a caller (the program
  // connects it to its application's handler); without one they are dropped.
  static std::function<void(TObject* Sender)>& ExceptionHandler();

  // ---- Filter expressions ----------------------------------------------------------------
  TmdExprParser* FilterParser() const { return filterParser_.get(); }
  bool EvaluateFilter(TmdExprParser* parser, PmdRecord r);

  // ---- Copying, attachment, transactions, persistence ------------------------------------
  int CopyRecords(TDataSet* source, TDataSet* destination, bool wideViaUTF8, bool ignoreErrors, int limit);
  void LoadFromDataSet(TDataSet* source, unsigned options);
  void SaveToDataSet(TDataSet* destination, unsigned options);
  void UpdateToDataSet(TDataSet* destination, const AnsiString& keyFields, unsigned flags);
  void MergeToDataSet(TDataSet* destination, const AnsiString& keyFields) { UpdateToDataSet(destination, keyFields, 3); }
  void StartTransaction();
  void Commit();
  void Rollback();
  bool Persistent() const { return persistent_; }
  void SetPersistent(bool v) { persistent_ = v; }
  const AnsiString& PersistentFile() const { return persistentFile_; }
  void SetPersistentFile(const AnsiString& v) { persistentFile_ = v; }
  TmdCustomStreamFormat* PersistentFormat() const { return persistentFormat_; }
  void SetPersistentFormat(TmdCustomStreamFormat* f);
  bool PersistentBackup() const { return persistentBackup_; }
  void SetPersistentBackup(bool v) { persistentBackup_ = v; }
  const AnsiString& PersistentBackupExt() const { return persistentBackupExt_; }
  void SetPersistentBackupExt(const AnsiString& v) { persistentBackupExt_ = v; }
  // Off: an Active value stored with the form is ignored while the form
  // loads, so the table stays closed until it is opened in code.
  bool DesignActivation() const { return designActivation_; }
  void SetDesignActivation(bool v) { designActivation_ = v; }
  void Loaded() override;
  // Records kept in the form: the binary property "Data", written through
  // FormFormat while StoreDataOnForm is on, loaded after the next open.
  bool StoreDataOnForm() const { return storeDataOnForm_; }
  void SetStoreDataOnForm(bool v) { storeDataOnForm_ = v; }
  TmdCustomStreamFormat* FormFormat() const { return formFormat_; }
  void SetFormFormat(TmdCustomStreamFormat* f);
  void DefineProperties(TFiler* filer) override;
  // Fields made from the definitions on open are not streamed.
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
  TmdCustomDeltaHandler* DeltaHandler() const { return deltaHandler_; }
  void SetDeltaHandler(TmdCustomDeltaHandler* handler);
  // Sharing the store of another table (null: a store of its own again).
  TmdCustomMemTable* AttachedTo() const { return attachedTo_; }
  void SetAttachedTo(TmdCustomMemTable* other);
  void GotoCurrentOf(TmdCustomMemTable* other);
  bool AttachedAutoRefresh() const { return attachedAutoRefresh_; }
  void SetAttachedAutoRefresh(bool v) { attachedAutoRefresh_ = v; }

  // ---- Events ------------------------------------------------------------------------------
  TmdRecordAcceptEvent OnLoadRecord, OnSaveRecord;
  TmdFieldEvent OnLoadField, OnSaveField;
  TmdStorageEvent OnLoad, OnSave;
  TmdFieldNotifyEvent OnSetupFieldProperties;
  TmdCompressBlobEvent OnCompressBlobStream, OnDecompressBlobStream;
  TmdProgressEvent OnProgress;
  TmdCompareFieldsEvent OnCompareFields;
  TmdFilterIndexEvent OnFilterIndex;
  TmdSetupFieldEvent OnSetupField;
  TmdCompressFieldEvent OnCompressField, OnDecompressField;

  // ---- Dataset answers -------------------------------------------------------------------
  bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) override;
  Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  bool SetPaddedFieldData(TField* field, const void* data, size_t length) override;
  TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  bool IsIndexField(TField* field) const override { return currentFields_.IndexOf(field) >= 0; }
  void GetIndexFields(std::vector<TField*>& fields) const override;
  bool IsSequenced() const override { return !Filtered(); }
  TUpdateStatus GetUpdateStatus() const override;
  // A field write of the table raises a field change only while a link can
  // hear it or the store is locked; otherwise it does the change's own work
  // (TDataSet::FieldChanged) without the event.
  void DataEvent(TDataEvent event, intptr_t info) override;

  // ---- For the store and the indexes ----------------------------------------------------
  // Raises for a field definition whose type cannot be stored.
  void CheckFieldDefTypes();
  void DoSetupField(TField* field, uint8_t& flags);
  std::vector<uint8_t> DecompressValue(TField* field, const uint8_t* varBuffer);
  void ReportProgress(int percent, TmdProgressCode code);
  int CursorPos() const { return cursor_; }
  void SetCursorPos(int pos) { cursor_ = pos; }
  void SetRepositionTarget(int pos) { repositionTarget_ = pos; }
  void SetCurrentIndexRaw(TmdIndex* index);
  bool IsFilteredNow() const { return isFiltered_; }
  // Whether the record passes the range, master/detail and filter.
  bool RecordFilter(PmdRecord r, bool forceFilter);
  void FilterIndexRecord(TmdIndex* index, PmdRecord r, bool& accept);
  void RecalcRecord(PmdRecord r);
  void UpdateIsFiltered();

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  bool PostedIsCurrent(TRecordBuffer buffer) override;
  // A copy of the stored record at the cursor becomes the fetched one:
  // its flags, position and this table's bookmark entry.
  void MarkFetched(PmdRecord r, PmdRecord stored);
  int GetRecordSize() const override { return store_->RecordSize(); }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = currentIndex_->Count(); }
  void InternalInitFieldDefs() override {}
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalPost() override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalCancel() override;
  void InternalRefresh() override {}
  void ClearCalcFields(TRecordBuffer buffer) override;
  void CloseBlob(TField* field) override;
  int GetRecordCount() const override;
  int GetRecNo() const override;
  void SetRecNoValue(int value) override;
  bool GetCanModify() const override { return skipReadOnlyCheck_ || !readOnly_; }
  bool FindRecord(bool restart, bool goForward) override;
  void SetFiltered(bool value) override;
  void SetFilterText(const AnsiString& value) override;
  void SetFilterOptions(TFilterOptions value) override;
  bool DoGotoKey(bool nearest) override;
  void DoApplyRange() override;
  void DoCancelRange() override;
  void DoOnNewRecord() override;
  void DoBeforeClose() override;
  void Notification(TComponent* c, TOperation op) override;
  // Hands the exception being handled to ExceptionHandler() (used where
  // none may pass on, such as a blob stream's store-back when it is freed).
  void InternalHandleException() override;
  void DoAfterOpen() override;

  virtual bool CursorNext(bool forceFilter);
  virtual bool CursorPrior(bool forceFilter);
  virtual void SetupMasterDetail();
  virtual void MasterChanged();

 private:
  class TmdBlobStream;
  // The record that field reads and writes address in the present state.
  PmdRecord CurrentRecord() const;
  // The slot a field write goes to in the record r it finds, after the
  // checks of the state and the field; FieldWritten marks the slot written
  // (or null) and tells of the change.
  uint8_t* FieldWriteSlot(TField* field, PmdRecord& r);
  void FieldWritten(TField* field, uint8_t* slot, bool notNull);
  bool IsKeyBuffer(TRecordBuffer b) const;
  // Releases the buffer's own variable-length values (never a key buffer's:
  // the framework copies key buffers byte for byte, so their values belong
  // to the table until it closes).
  void ReleaseVar(PmdRecord r);
  void StoreVarValue(PmdRecord r, uint8_t* slot, const void* data, uint32_t size);
  // Drops the buffer's own value at the slot (a key buffer's value is only
  // let go: the key pool owns it).
  void ReleaseSlot(PmdRecord r, uint8_t* slot);
  PmdRecord StoredOf(PmdRecord buffer) const;
  bool MasterActive() const;
  bool InRange(PmdRecord r);
  bool MatchesMaster(PmdRecord r);
  // Fills a key record from values over the list's fields.
  void FillKey(PmdRecord key, const TmdFieldList& list, const Variant& values);
  void PrepareKeyList(TmdFieldList& list, const AnsiString& keyFields, TLocateOptions options);
  bool LocateRecord(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options, int& pos);
  void ResetAutoInc();
  void ClearModifiedFlags();
  void FreeKeyPool();

  std::unique_ptr<TmdCommon> ownStore_;
  TmdCommon* store_;
  int attachIndex_ = 0;
  std::unique_ptr<TmdIndexes> indexes_;
  TmdIndex* currentIndex_ = nullptr;
  int cursor_ = -1;
  int repositionTarget_ = -1;
  int insertRecNo_ = -1;
  bool open_ = false;
  PmdRecord filterRecord_ = nullptr;
  PmdRecord override_ = nullptr;
  // The stored record of the insert just posted, until the post has
  // resynced (see PostedIsCurrent).
  PmdRecord posted_ = nullptr;
  PmdRecord masterKey_ = nullptr;
  TmdFieldList currentFields_, detailFields_;
  TField* autoIncField_ = nullptr;
  bool skipReadOnlyCheck_ = false, ignoreAutoIncFill_ = false, isFiltered_ = false;
  bool enableIndexes_ = true, autoAddIndexes_ = false, autoReposition_ = false;
  bool recalcOnIndex_ = false, recalcOnFetch_ = true, readOnly_ = false, rangeIgnoreNull_ = true;
  bool rangeActive_ = false;
  int64_t autoIncMinValue_ = 0;
  TmdProgressFlags progressFlags_ = (1u << mtpcLoad) | (1u << mtpcSave) | (1u << mtpcCopy);
  AnsiString indexFieldNames_, indexName_, detailFieldNames_;
  std::unique_ptr<TmdMasterDataLink> masterLink_;
  std::vector<uint8_t*> keyPool_;
  int loadLimit_ = -1, saveLimit_ = -1, loadedCount_ = 0, savedCount_ = 0;
  bool loadedCompletely_ = false, savedCompletely_ = false;
  bool ignoreRange_ = false, ignoreMasterDetail_ = false;
  std::unique_ptr<TmdExprParser> filterParser_;
  bool persistent_ = false, persistentBackup_ = false, savedSinceOpen_ = false;
  AnsiString persistentFile_, persistentBackupExt_;
  TmdCustomStreamFormat* persistentFormat_ = nullptr;
  TmdCustomDeltaHandler* deltaHandler_ = nullptr;
  bool attachedAutoRefresh_ = true;
  friend class TmdCustomStreamFormat;
  friend class TmdCustomDeltaHandler;
  void ParseFilter();
  void CopyStructureFrom(TDataSet* source, unsigned options);
  void SyncAttached();
  void DetachStore();
  TmdCustomMemTable* attachedTo_ = nullptr;
  bool designActivation_ = true;
  bool storeDataOnForm_ = false;
  TmdCustomStreamFormat* formFormat_ = nullptr;
  std::unique_ptr<TMemoryStream> formData_;
  // LockStore depth, and a layout change held back meanwhile.
  int lockDepth_ = 0;
  bool layoutPending_ = false;
  // A blob value of the record being edited that could not be stored.
  std::exception_ptr blobFailure_;
  // The blob streams made while this edit lasts: a post stores what they
  // hold, and when the edit ends they let go of the table.
  std::vector<TmdBlobStream*> blobStreams_;
  void CommitBlobStreams();
  void EndBlobStreams();
  void SavePersistent();
  void LoadPersistent();
};

class TmdMemTable : public TmdCustomMemTable {
  KELNOR_CLASS(TmdMemTable, TmdCustomMemTable)
 public:
  explicit TmdMemTable(TComponent* owner = nullptr) : TmdCustomMemTable(owner) {}
  ~TmdMemTable() override = default;
  void DeclareProperties(TPropTable& table) override;
};

}  // namespace kelnor
