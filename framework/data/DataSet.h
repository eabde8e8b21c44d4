// TDataSet: the cursor over records that fields, data sources and data
// links work with. The base class keeps the state, the active record
// buffer, navigation, the edit cycle, bookmarks, events, calculated and
// lookup fields, controls switching and key buffers; a descendant stores the
// records and answers the buffer protocol below.
//
// ============================================================================
// The record-buffer protocol (the contract a descendant implements)
// ============================================================================
// Record buffers. The base asks for buffers with AllocRecordBuffer and
// gives them back with FreeRecordBuffer; it never looks inside them. A
// buffer holds one record in the descendant's own layout, including a
// calculated-fields area of CalcFieldsSize() bytes (each calculated or
// lookup field has a null-flag byte at its Offset() followed by its value)
// and the record's bookmark data and bookmark flag. The base holds:
//   - the active buffer (ActiveBuffer()): the record the fields show; in
//     the edit and insert states, the record being edited;
//   - a fetch buffer that GetRecord fills before it becomes the active one
//     (so a failed fetch never spoils the active record);
//   - the key buffers (AllocKeyBuffers) used in the set-key state.
//
// Cursor. The descendant keeps a cursor of its own. The base moves it only
// through these calls and assumes nothing else moves it:
//   InternalFirst   cursor before the first record (a following gmNext gives it)
//   InternalLast    cursor after the last record (a following gmPrior gives it)
//   GetRecord(Buffer, Mode, DoCheck)
//       gmNext / gmPrior: move the cursor one record and copy that record
//       into Buffer; grEOF / grBOF when there is none (cursor unchanged or
//       at the end it reached). gmCurrent: copy the record at the cursor;
//       grEOF/grBOF/grError when the cursor is on none. On grOK the buffer
//       carries the record's bookmark data and the flag bfCurrent, and the
//       descendant has computed its calculated fields (GetCalcFields).
//       With DoCheck, failures other than BOF/EOF may raise.
//   InternalSetToRecord(Buffer)
//       put the cursor on the record the buffer was copied from. The base
//       calls it (through UpdateCursorPos) before an operation that works
//       at the cursor when a fetch may have moved the cursor elsewhere.
//   InternalGotoBookmark(Bookmark)  put the cursor on the bookmarked record
//       (raise when it no longer exists).
//
// Record content:
//   GetRecordSize            bytes of a buffer's data (informative)
//   InternalInitRecord(Buf)  empty record: every field null
//   GetFieldData(Field, Dest)
//       the native value of Field (Fields.h) in the buffer the current state
//       selects (active buffer; key buffer in dsSetKey; the buffer being
//       calculated in dsCalcFields; ...); Dest may be null for the null
//       test; false when the field is null.
//   SetFieldData(Field, Source)
//       write the native value (null Source: null) into that buffer. The
//       descendant checks the state (CheckFieldWrite), lets the field
//       validate (Field->Validate) and then calls
//       DataEvent(deFieldChange, Field) outside the calculate-fields,
//       filter and new-value states.
//   ClearCalcFields(Buf)     null every calculated and lookup field
//   CreateBlobStream(Field, Mode)  a stream over a blob field's value in the
//                            active buffer; writing it stores the value
//                            when the stream is freed
//   CloseBlob(Field)         the edit of the active buffer ended (post,
//                            cancel, delete): drop what the buffer holds
//
// Bookmarks (BookmarkSize() bytes, opaque to callers):
//   GetBookmarkData / SetBookmarkData / GetBookmarkFlag / SetBookmarkFlag
//       on a buffer; the base sets bfInserted on a new record, bfBOF on a
//       record inserted into an empty dataset and bfEOF on an appended one.
//   BookmarkValid, CompareBookmarks (-1, 0, 1)
//
// Edits (the base has put the dataset into the right state first):
//   InternalEdit      before dsEdit (may copy the record for Cancel)
//   InternalInsert    after InitRecord of a new record (insert and append)
//   InternalPost      store the active buffer: a new record (dsInsert: at
//                     the cursor, or at the end for bfEOF) or the changed
//                     one (dsEdit); must call TDataSet::InternalPost first,
//                     which checks required fields. Afterwards the cursor
//                     must be on the posted record.
//   InternalCancel    drop pending changes
//   InternalDelete    delete the record at the cursor; the cursor then
//                     stands on the following record (or the last one)
//   InternalAddRecord(Buffer, Append)  add a whole record (InsertRecord,
//                     AppendRecord)
//   InternalRefresh   re-read the records
//
// Opening and closing:
//   InternalOpen      open the store, InitFieldDefs, CreateFields when
//                     DefaultFields(), BindFields(true), set BookmarkSize
//   InternalClose     BindFields(false), DestroyFields when DefaultFields(),
//                     close the store
//   IsCursorOpen
//   InternalInitFieldDefs  fill FieldDefs from the store
//   InternalHandleException
//   A descendant's destructor calls Destroying() and Close() itself: the
//   base destructor can no longer reach the protocol.
//
// Optional answers with defaults here: GetRecordCount (-1), GetRecNo (-1),
// SetRecNo (nothing), Locate (false), Lookup (null), FindRecord (false),
// GetCanModify (true), IsSequenced (true), GetUpdateStatus (unmodified),
// IsIndexField (false), GetIndexFields (none), DoGotoKey (false),
// DoApplyRange / DoCancelRange (nothing), SetFiltered / SetFilterText /
// SetFilterOptions (store the value).
#pragma once

#include <vector>

#include "Fields.h"

namespace kelnor {

class TDataSource;
class TDataLink;

using TRecordBuffer = uint8_t*;
using TBookmark = std::vector<uint8_t>;  // empty: none

enum TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening,
};

enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deParentScroll,
  deConnectChange,
  deReconcileError,
  deDisabledStateChange,
};

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum TDataAction { daFail, daAbort, daRetry };

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;
enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;
// rmPosted: the active buffer already holds the current record.
enum TResyncMode : unsigned { rmExact = 1, rmCenter = 2, rmPosted = 4 };

// Key buffers of the set-key state: the lookup key of FindKey/GotoKey,
// the range start and end being edited, and the ones applied.
enum TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave, KeyIndexCount };

using TDataSetNotifyEvent = TEvent<void(TDataSet* DataSet)>;
using TFilterRecordEvent = TEvent<void(TDataSet* DataSet, bool& Accept)>;
using TDataSetErrorEvent = TEvent<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;

class TDataSet : public TComponent {
  KELNOR_CLASS(TDataSet, TComponent)
 public:
  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;

  // ---- Open and close ---------------------------------------------------------------
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
  // While the dataset is read from a stream the value is only held, and the
  // dataset opens in Loaded, once every property and reference is in place.
  void SetActive(bool value);
  void Loaded() override;
  void DeclareProperties(TPropTable& table) override;
  TDataSetState State() const { return state_; }
  void CheckActive() const;    // "Cannot perform this operation on a closed dataset"
  void CheckInactive() const;  // "Cannot perform this operation on an open dataset"
  // Fields made from FieldDefs at open (no persistent fields existed).
  bool DefaultFields() const { return defaultFields_; }

  // ---- Fields -------------------------------------------------------------------------
  TFields* Fields() const { return fields_; }
  int FieldCount() const { return fields_->Count(); }
  TFieldDefs* FieldDefs() const { return fieldDefs_; }
  TIndexDefs* IndexDefs() const { return indexDefs_; }
  TField* FindField(const AnsiString& name) const { return fields_->FindField(name); }
  TField* FieldByName(const AnsiString& name) const;
  TField* FieldByNumber(int fieldNo) const { return fields_->FieldByNumber(fieldNo); }
  // The values of the fields named ("A;B"): one value or an array.
  Variant FieldValues(const AnsiString& names) const;
  void SetFieldValues(const AnsiString& names, const Variant& value);
  // The fields named ("A;B"), in order; EDatabaseError for an unknown name.
  void GetFieldList(std::vector<TField*>& list, const AnsiString& names) const;
  void GetFieldNames(std::vector<AnsiString>& names) const;
  // Makes the fields from FieldDefs (InternalOpen, with DefaultFields()).
  void CreateFields();
  void DestroyFields();
  // Binds fields to definitions (numbers, calculated-area offsets,
  // lookup datasets) or unbinds them.
  virtual void BindFields(bool binding);
  void InitFieldDefs();
  // The class of a field for a type; EDatabaseError for an unknown type.
  virtual TClass GetFieldClass(TFieldType type) const;
  int CalcFieldsSize() const { return calcFieldsSize_; }

  // ---- Navigation --------------------------------------------------------------------
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return !Active() || !hasRecord_; }
  int RecordCount() const;  // closed: EDatabaseError
  int RecNo() const { return GetRecNo(); }
  void SetRecNo(int value) { SetRecNoValue(value); }
  void Refresh();
  void Resync(unsigned mode);
  void CursorPosChanged() { cursorValid_ = false; }
  // Puts the descendant's cursor back on the active record when a fetch
  // may have moved it.
  void UpdateCursorPos();

  // ---- Edit cycle -------------------------------------------------------------------
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  void InsertRecord(std::initializer_list<Variant> values) { AddRecord(values, false); }
  void AppendRecord(std::initializer_list<Variant> values) { AddRecord(values, true); }
  void CheckBrowseMode();  // posts pending edits; cancels set-key
  void UpdateRecord();     // asks the links to write their pending edits
  bool Modified() const { return modified_; }
  bool CanModify() const { return GetCanModify(); }
  virtual TUpdateStatus GetUpdateStatus() const { return usUnmodified; }
  void ClearFields();

  // ---- Bookmarks --------------------------------------------------------------------------
  bool BookmarkAvailable() const;
  TBookmark GetBookmark() const;  // empty when none is available
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
  virtual bool BookmarkValid(const TBookmark& bookmark) { return false; }
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) { return 0; }
  int BookmarkSize() const { return bookmarkSize_; }

  // ---- Controls ----------------------------------------------------------------------
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ != 0; }
  // Field changes, state and layout changes always come here; the events
  // only the links act on (record, dataset and scroll changes, the checks
  // of browse mode and record updates) only while a link can hear them
  // (see TellLinks).
  virtual void DataEvent(TDataEvent event, intptr_t info);
  bool IsLinkedTo(TDataSource* source) const;
  int DataSourceCount() const { return static_cast<int>(dataSources_.size()); }

  // ---- Searching --------------------------------------------------------------------
  virtual bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    return false;
  }
  virtual Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) {
    return Variant::Null();
  }
  bool FindFirst();
  bool FindLast();
  bool FindNext();
  bool FindPrior();
  bool Found() const { return found_; }

  // ---- Keys and ranges -------------------------------------------------------------
  // The set-key state edits key buffer kiLookup (SetKey clears it first);
  // GotoKey / GotoNearest search for it with DoGotoKey.
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  // SetKey, the values into the index fields in order, GotoKey.
  bool FindKey(std::initializer_list<Variant> keyValues);
  void FindNearest(std::initializer_list<Variant> keyValues);
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void CancelRange();
  void SetRange(std::initializer_list<Variant> startValues, std::initializer_list<Variant> endValues);
  // The key buffer being edited in the set-key state, and one by index.
  TRecordBuffer KeyBuffer() const { return KeyBufferOf(keyIndex_); }
  TRecordBuffer KeyBufferOf(TKeyIndex index) const {
    return keyBuffers_.empty() ? nullptr : keyBuffers_[static_cast<size_t>(index)];
  }
  TKeyIndex KeyIndex() const { return keyIndex_; }
  bool KeyExclusive() const { return keyExclusive_[keyIndex_]; }
  void SetKeyExclusive(bool v) { keyExclusive_[keyIndex_] = v; }
  // How many index fields the key holds (0: all).
  int KeyFieldCount() const { return keyFieldCount_[keyIndex_]; }
  void SetKeyFieldCount(int n) { keyFieldCount_[keyIndex_] = n; }

  // ---- Filter --------------------------------------------------------------------------
  bool Filtered() const { return filtered_; }
  void SetFilteredValue(bool v) { SetFiltered(v); }
  const AnsiString& Filter() const { return filterText_; }
  void SetFilter(const AnsiString& text) { SetFilterText(text); }
  TFilterOptions FilterOptions() const { return filterOptions_; }
  void SetFilterOptionsValue(TFilterOptions o) { SetFilterOptions(o); }

  // ---- Calculated fields and block reading -------------------------------------------
  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool v) { autoCalcFields_ = v; }
  int BlockReadSize() const { return blockReadSize_; }
  virtual void SetBlockReadSize(int value);

  // ---- Events -----------------------------------------------------------------------
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TFilterRecordEvent OnFilterRecord;
  TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

  // ---- The protocol's field calls ------------------------------------------------------
  virtual bool GetFieldData(TField* field, void* buffer) = 0;
  virtual void SetFieldData(TField* field, const void* buffer) = 0;
  // A value given as its first bytes, zeros up to the field's DataSize
  // (TField::SetPaddedData), which a descendant may write without a whole
  // buffer being made first. False: not written, SetFieldData gets the
  // buffer instead.
  virtual bool SetPaddedFieldData(TField* field, const void* data, size_t length) { return false; }
  virtual TStream* CreateBlobStream(TField* field, TBlobStreamMode mode);
  virtual bool IsIndexField(TField* field) const { return false; }
  virtual void GetIndexFields(std::vector<TField*>& fields) const {}
  virtual bool IsSequenced() const { return true; }

 protected:
  // The Active value read from a stream, acted on in Loaded.
  bool streamedActive_ = false;

  // ---- The protocol (see the top of this file) --------------------------------------------
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual int GetRecordSize() const = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalHandleException() {}
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalGotoBookmark(const uint8_t* bookmark) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalPost();  // checks required fields; descendants call it first
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  virtual void InternalRefresh() {}
  virtual void ClearCalcFields(TRecordBuffer buffer) {}
  // After a post, cancel or delete, for each blob field: the descendant may
  // drop blob values it holds for the active buffer.
  virtual void CloseBlob(TField* field) {}
  virtual int GetRecordCount() const { return -1; }
  virtual int GetRecNo() const { return -1; }
  virtual void SetRecNoValue(int value) {}
  virtual bool GetCanModify() const { return true; }
  // Right after a post: true when the active buffer already holds the
  // current record just as fetching it would (the dataset makes it so), so
  // that the post need not fetch it again.
  virtual bool PostedIsCurrent(TRecordBuffer buffer) { return false; }
  virtual bool FindRecord(bool restart, bool goForward) { return false; }
  virtual void SetFiltered(bool value) { filtered_ = value; }
  virtual void SetFilterText(const AnsiString& value) { filterText_ = value; }
  virtual void SetFilterOptions(TFilterOptions value) { filterOptions_ = value; }
  // Searches the key of KeyBufferOf(kiLookup) and moves the cursor there;
  // nearest: the first record at or after it.
  virtual bool DoGotoKey(bool nearest) { return false; }
  virtual void DoApplyRange() {}
  virtual void DoCancelRange() {}

  // ---- Helpers for descendants ------------------------------------------------------
  TRecordBuffer ActiveBuffer() const { return activeBuf_; }
  // The buffer being filled while the calculate-fields state lasts.
  TRecordBuffer CalcBuffer() const { return calcBuf_; }
  bool HasActiveRecord() const { return hasRecord_; }
  void SetBookmarkSize(int size) { bookmarkSize_ = size; }
  void SetState(TDataSetState value);
  // A state for a moment without telling anyone (reading a record in the
  // filter or calculate state); RestoreState gives the old one back.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);
  // SetTempState for a block; the old state comes back on every path.
  class TTempStateGuard {
   public:
    TTempStateGuard(TDataSet* ds, TDataSetState value) : ds_(ds), old_(ds->SetTempState(value)) {}
    ~TTempStateGuard() { ds_->RestoreState(old_); }
    TTempStateGuard(const TTempStateGuard&) = delete;
    TTempStateGuard& operator=(const TTempStateGuard&) = delete;

   private:
    TDataSet* ds_;
    TDataSetState old_;
  };
  // Records that a change was made to the active record.
  void SetModified(bool value) { modified_ = value; }
  // InitRecord: InternalInitRecord, calculated fields cleared, bfInserted.
  virtual void InitRecord(TRecordBuffer buffer);
  // Calculated fields of a fetched buffer (when AutoCalcFields or in the
  // internal-calculate state): lookup values, then OnCalcFields.
  void GetCalcFields(TRecordBuffer buffer);
  virtual void CalculateFields(TRecordBuffer buffer);
  // Raises "Dataset is not in edit mode." outside the write states and,
  // with checkReadOnly, "Field %s is read only" for a read-only field or
  // dataset (not in the set-key and calculate-fields states).
  void CheckFieldWrite(TField* field, bool checkReadOnly = true) const;
  void CheckCanModify() const;
  // Runs op; an EDatabaseError goes to handler, which may retry or abort.
  template <class Op>
  void CheckOperation(Op op, const TDataSetErrorEvent& handler);
  void AllocKeyBuffers();
  void FreeKeyBuffers();
  void SetKeyMode(TKeyIndex index, bool clear);

  virtual void DoBeforeOpen() { Fire(BeforeOpen); }
  virtual void DoAfterOpen() { Fire(AfterOpen); }
  virtual void DoBeforeClose() { Fire(BeforeClose); }
  virtual void DoAfterClose() { Fire(AfterClose); }
  virtual void DoBeforeScroll() { Fire(BeforeScroll); }
  virtual void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }
  virtual void DoOnCalcFields() { Fire(OnCalcFields); }

  void Notification(TComponent* c, TOperation op) override;

  // What a field change does before the links hear of it (DataEvent): the
  // record counts as modified, calculated fields follow, OnChange. Inline:
  // every value written in an append or edit passes here.
  void FieldChanged(TField* field) {
    if (field && (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)) modified_ = true;
    if (calcFieldsSize_ > 0) UpdateCalcFields(field);
    if (field) field->Change();
  }
  // Whether a link hears data events now: DataEvent passes them on only then.
  bool LinksHear() const { return disableCount_ == 0 && state_ != dsBlockRead && !dataSources_.empty(); }
  // DataEvent for an event only the links act on, skipped while none can
  // hear it: appending and posting a record raise half a dozen of them.
  void TellLinks(TDataEvent event, intptr_t info) {
    if (LinksHear()) DataEvent(event, info);
  }
 private:
  friend class TField;
  friend class TDataSource;
  friend class TDataLink;
  void Fire(const TDataSetNotifyEvent& e) {
    if (e) e(this);
  }
  void OpenCursor();
  void CloseCursor();
  void FreeBuffers();
  void ClearBuffers();
  // Fetches the next/prior record into the active buffer.
  bool GetNextRecord();
  bool GetPriorRecord();
  void BeginInsertAppend();
  void EndInsertAppend();
  void AddRecord(std::initializer_list<Variant> values, bool append);
  void SetFound(bool v) { found_ = v; }
  void FreeFieldBuffers();
  void AddDataSource(TDataSource* ds);
  void RemoveDataSource(TDataSource* ds);
  void UpdateCalcFields(TField* field);
  void CalcLookupValue(TField* field);
  void SetKeyFields(TKeyIndex index, std::initializer_list<Variant> values);

  TDataSetState state_ = dsInactive;
  TDataSetState disableState_ = dsInactive;
  TDataEvent enableEvent_ = deDataSetChange;
  int disableCount_ = 0;
  bool bof_ = true, eof_ = true;
  bool hasRecord_ = false;
  bool cursorValid_ = false;
  bool modified_ = false;
  bool found_ = false;
  bool defaultFields_ = false;
  bool autoCalcFields_ = true;
  bool filtered_ = false;
  AnsiString filterText_;
  TFilterOptions filterOptions_ = 0;
  int blockReadSize_ = 0;
  int bookmarkSize_ = 0;
  int calcFieldsSize_ = 0;
  // Whether a field is a blob (true while the fields are not bound: unknown).
  bool anyBlobField_ = true;
  TRecordBuffer activeBuf_ = nullptr;
  TRecordBuffer fetchBuf_ = nullptr;
  TRecordBuffer calcBuf_ = nullptr;
  std::vector<TRecordBuffer> keyBuffers_;
  TKeyIndex keyIndex_ = kiLookup;
  bool keyExclusive_[KeyIndexCount] = {};
  int keyFieldCount_[KeyIndexCount] = {};
  TFields* fields_;
  TFieldDefs* fieldDefs_;
  TIndexDefs* indexDefs_;
  std::vector<TDataSource*> dataSources_;
};

template <class Op>
void TDataSet::CheckOperation(Op op, const TDataSetErrorEvent& handler) {
  for (;;) {
    try {
      op();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (handler) handler(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

// Switches a dataset's controls off for a block and on again on every path.
class TDisableControlsGuard {
 public:
  explicit TDisableControlsGuard(TDataSet* ds) : ds_(ds) {
    if (ds_) ds_->DisableControls();
  }
  ~TDisableControlsGuard() {
    if (ds_) ds_->EnableControls();
  }
  TDisableControlsGuard(const TDisableControlsGuard&) = delete;
  TDisableControlsGuard& operator=(const TDisableControlsGuard&) = delete;

 private:
  TDataSet* ds_;
};

}  // namespace kelnor
