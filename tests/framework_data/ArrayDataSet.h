// A small dataset over an array of records, implementing the record-buffer
// protocol of TDataSet the way a real descendant must: the tests prove
// the protocol through it.
//
// A record (in a buffer and in the store alike) is a header (a record id
// as bookmark, the bookmark flag) followed by each stored field's null
// flag and native value, then the calculated-fields area. Rows can be
// filtered by a master dataset (master/detail), a key range and
// OnFilterRecord; FindKey and ranges use one index field.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "framework/data/DataSource.h"

namespace kelnor::test {

// Navigation rests on cursor_, an index into rows_ that may also stand before the first row (-1)
// or after the last (the row count). Field access does not use it: reads and writes go to the
// buffer that CurrentBuffer picks, so a row can be examined without moving the dataset.
class TArrayDataSet : public TDataSet {
 public:
  explicit TArrayDataSet(TComponent* owner = nullptr) : TDataSet(owner) {
    masterLink_ = std::make_unique<TMasterDataLink>(this);
    // Both events lead to the same method, which finds out from the link itself whether a master
    // is still active.
    masterLink_->OnMasterChange = [this] { MasterChanged(); };
    masterLink_->OnMasterDisable = [this] { MasterChanged(); };
  }
  ~TArrayDataSet() override {
    // Closing has to happen here, because virtual calls made from the base destructor no longer
    // reach this class's overrides. The link goes last, so it still exists while the dataset
    // closes.
    Destroying();
    Close();
    masterLink_.reset();
  }

  // Master/detail: the detail field follows the master link's field.
  void SetMasterSource(TDataSource* source) { masterLink_->SetDataSource(source); }
  void SetMasterFields(const AnsiString& names) { masterLink_->SetFieldNames(names); }
  void SetDetailField(const AnsiString& name) { detailField_ = name; }
  // The field FindKey and ranges search on.
  void SetIndexFieldName(const AnsiString& name) { indexField_ = name; }

  // Counts the stored rows whether or not the view shows them, unlike GetRecordCount.
  int StoredCount() const { return static_cast<int>(rows_.size()); }
  // What the store was asked to do, for the tests.
  int PostCount = 0, DeleteCount = 0, CancelCount = 0;

  // A failed search returns before any scroll event and leaves the position alone. On success
  // cursor_ is set before Resync, since it is the place from which GetRecord fetches.
  bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) override {
    CheckBrowseMode();
    int i = FindRow(keyFields, keyValues, options);
    if (i < 0) return false;
    DoBeforeScroll();
    cursor_ = i;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
  }

  Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) override {
    int i = FindRow(keyFields, keyValues, 0);
    if (i < 0) return Variant::Null();
    // Fields read from the found row while this object lives, so the lookup needs no move and
    // causes no scroll events.
    Reading read(this, rows_[static_cast<size_t>(i)].data());
    return FieldValues(resultFields);
  }

  bool BookmarkValid(const TBookmark& bm) override {
    // The size test comes first because IdOf reads four bytes.
    return bm.size() == 4 && RowOf(IdOf(bm.data())) >= 0;
  }

  // Orders by position in the store, not by id: if record 7 was inserted in front of record 3, it
  // compares as lower. An invalid bookmark counts as -1, before each valid one, and two invalid
  // ones are equal.
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override {
    int x = BookmarkValid(a) ? RowOf(IdOf(a.data())) : -1;
    int y = BookmarkValid(b) ? RowOf(IdOf(b.data())) : -1;
    return x < y ? -1 : (x > y ? 1 : 0);
  }

  // False means that there is no record, no place for the field, or a null value. A null dest asks
  // only whether there is a value.
  bool GetFieldData(TField* field, void* dest) override {
    TRecordBuffer rec = CurrentBuffer();
    if (!rec) return false;
    uint8_t* p = FieldPtr(rec, field);
    if (!p || p[0] == 0) return false;
    if (dest) std::memcpy(dest, p + 1, static_cast<size_t>(field->DataSize()));
    return true;
  }

  void SetFieldData(TField* field, const void* src) override {
    CheckFieldWrite(field);
    TRecordBuffer rec = CurrentBuffer();
    uint8_t* p = rec ? FieldPtr(rec, field) : nullptr;
    if (!p) DatabaseError(dbmsg::NotEditing, this);
    // Validation comes before the first write, so a value refused with an exception leaves the
    // buffer as it was.
    field->Validate(src);
    p[0] = src ? 1 : 0;
    if (src)
      std::memcpy(p + 1, src, static_cast<size_t>(field->DataSize()));
    else
      std::memset(p + 1, 0, static_cast<size_t>(field->DataSize()));
    // Values set while calculating or filtering are not edits of the record by a user, so they are
    // not announced as field changes.
    if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
      DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
  }

  // Blob values live beside the records: stored ones by record id, the
  // active record's changes until it is posted.
  TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override {
    TRecordBuffer rec = CurrentBuffer();
    // The stream returned below is allocated with new and belongs to the caller. Written data
    // reaches the dataset only when the caller destroys it.
    if (!rec) return nullptr;
    if (mode != bmRead) CheckFieldWrite(field);
    auto* stream = new TBlobStream(this, field, mode);
    // A stream opened with bmWrite starts empty. In the other modes it is filled with the present
    // value and set back to the start, so reading begins at the first byte.
    if (mode != bmWrite) {
      AnsiString value = BlobValue(rec, field);
      if (!value.empty()) stream->WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
      stream->SetPosition(0);
    }
    return stream;
  }

  bool IsIndexField(TField* field) const override {
    return !indexField_.empty() && AnsiSameText(field->FieldName(), indexField_);
  }
  void GetIndexFields(std::vector<TField*>& fields) const override {
    fields.clear();
    if (TField* f = indexField_.empty() ? nullptr : FindField(indexField_)) fields.push_back(f);
  }

 protected:
  static constexpr int kHeader = 8;  // id (4), bookmark flag (1), padding

  // A zeroed buffer is a valid record in which each field is null, because a flag byte of 0 means
  // null.
  TRecordBuffer AllocRecordBuffer() override {
    auto* b = new uint8_t[static_cast<size_t>(RecordSize())];
    std::memset(b, 0, static_cast<size_t>(RecordSize()));
    return b;
  }
  void FreeRecordBuffer(TRecordBuffer& buffer) override {
    delete[] buffer;
    buffer = nullptr;
  }
  // The id becomes 0, which matches no stored row because numbering starts at 1.
  void InternalInitRecord(TRecordBuffer buffer) override {
    std::memset(buffer, 0, static_cast<size_t>(RecordSize()));
  }
  int GetRecordSize() const override { return RecordSize(); }
  void ClearCalcFields(TRecordBuffer buffer) override {
    std::memset(buffer + dataEnd_, 0, static_cast<size_t>(CalcFieldsSize()));
  }

  // cursor_ changes only when a row is delivered, so running into either end leaves it in place.
  // With three rows and cursor_ at 2, gmNext tries 3, returns grEOF and cursor_ stays 2.
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override {
    int n = static_cast<int>(rows_.size());
    int i = cursor_;
    switch (mode) {
      case gmNext:
        do ++i;
        while (i < n && !Accept(i));
        if (i >= n) return grEOF;
        break;
      case gmPrior:
        // Beyond the last row, the step back has to start at the row count, so that the first row
        // tried is the last one stored.
        if (i > n) i = n;
        do --i;
        while (i >= 0 && !Accept(i));
        if (i < 0) return grBOF;
        break;
      // The current row is not replaced by a neighbour: when the view no longer accepts it, the
      // answer is grEOF.
      case gmCurrent:
        if (i < 0) return grBOF;
        if (i >= n || !Accept(i)) return grEOF;
        break;
    }
    cursor_ = i;
    // Only the stored part is copied. The calculated area is filled by GetCalcFields, which needs
    // the record's values in the buffer first.
    std::memcpy(buffer, rows_[static_cast<size_t>(i)].data(), static_cast<size_t>(dataEnd_));
    buffer[4] = bfCurrent;
    GetCalcFields(buffer);
    return grOK;
  }

  // The order matters: fields must exist and be bound before their sizes can be added up, and
  // RecordSize is right only once dataEnd_ is set.
  void InternalOpen() override {
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    // Stored fields in definition order, each a flag byte and its value.
    offsets_.assign(static_cast<size_t>(FieldDefs()->Count()) + 1, -1);
    int offset = kHeader;
    for (int i = 0; i < FieldDefs()->Count(); ++i) {
      int no = FieldDefs()->Items(i)->FieldNo();
      TField* f = FieldByNumber(no);
      // Each entry points at the flag byte, with the value after it. With fields of 4 and 8 bytes
      // the first flag is at 8, the second at 8 + 1 + 4 = 13, and dataEnd_ becomes 13 + 1 + 8 =
      // 22. A definition without a field object still takes its flag byte.
      offsets_[static_cast<size_t>(no)] = offset;
      offset += 1 + (f ? f->DataSize() : 0);
    }
    dataEnd_ = offset;
    SetBookmarkSize(4);
    open_ = true;
    cursor_ = -1;
    // Stored rows made under another layout do not survive a reopen.
    if (!rows_.empty() && static_cast<int>(rows_[0].size()) != RecordSize()) rows_.clear();
  }
  // Rows and stored blobs are kept, so reopening with the same layout shows the same data.
  void InternalClose() override {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    open_ = false;
  }
  bool IsCursorOpen() const override { return open_; }
  // The position is before the first row, so that the next gmNext finds the first one the view
  // accepts. InternalLast does the same for gmPrior.
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = static_cast<int>(rows_.size()); }
  void InternalInitFieldDefs() override {}

  // A record starts with its id, so the buffer can serve as its own bookmark.
  void InternalSetToRecord(TRecordBuffer buffer) override { InternalGotoBookmark(buffer); }
  void InternalGotoBookmark(const uint8_t* bookmark) override {
    int i = RowOf(IdOf(bookmark));
    if (i < 0) DatabaseError(dbmsg::BookmarkNotFound, this);
    cursor_ = i;
  }
  void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) override { std::memcpy(data, buffer, 4); }
  void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override { std::memcpy(buffer, data, 4); }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override { return static_cast<TBookmarkFlag>(buffer[4]); }
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override {
    buffer[4] = static_cast<uint8_t>(flag);
  }

  void InternalAddRecord(TRecordBuffer buffer, bool append) override {
    // The clamp turns -1, the place before the first row, into 0, a valid place to insert.
    int at = append ? static_cast<int>(rows_.size()) : std::clamp(cursor_, 0, static_cast<int>(rows_.size()));
    Store(buffer, at);
  }

  void InternalPost() override {
    TDataSet::InternalPost();
    ++PostCount;
    TRecordBuffer buf = ActiveBuffer();
    if (State() == dsEdit) {
      // The copy starts at byte 4 to keep the stored id, so bookmarks and blobs still find the row
      // after an edit.
      std::memcpy(rows_[static_cast<size_t>(cursor_)].data() + 4, buf + 4, static_cast<size_t>(dataEnd_ - 4));
    } else {
      // A buffer flagged bfEOF was appended and goes to the end; another new record goes in at the
      // cursor.
      int at = GetBookmarkFlag(buf) == bfEOF ? static_cast<int>(rows_.size())
                                              : std::clamp(cursor_, 0, static_cast<int>(rows_.size()));
      Store(buf, at);
    }
    // The id is read after the row is stored, because a new record gets its id in Store. Only then
    // can the pending blobs be filed under it.
    uint32_t id = IdOf(rows_[static_cast<size_t>(cursor_)].data());
    for (auto& [fieldNo, value] : pendingBlobs_) blobs_[{id, fieldNo}] = value;
    pendingBlobs_.clear();
  }

  void InternalDelete() override {
    ++DeleteCount;
    // The id has to be read before the row is erased, as the blobs are found by it.
    uint32_t id = IdOf(rows_[static_cast<size_t>(cursor_)].data());
    for (auto it = blobs_.begin(); it != blobs_.end();) it = it->first.first == id ? blobs_.erase(it) : std::next(it);
    // cursor_ keeps its number and so points at the row that followed: after deleting row 1 of
    // three, index 1 is the former row 2. After deleting the last row it equals the row count.
    rows_.erase(rows_.begin() + cursor_);
  }
  // Changed field values sit in the record buffer; of an edit, only the blobs are held here and
  // have to be dropped.
  void InternalCancel() override {
    ++CancelCount;
    pendingBlobs_.clear();
  }

  // Each call runs the whole view test, OnFilterRecord included, over each stored row. The cast is
  // needed because Accept switches the read buffer and the state for a moment.
  int GetRecordCount() const override {
    int n = 0;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
      if (const_cast<TArrayDataSet*>(this)->Accept(i)) ++n;
    return n;
  }

  // The number counts accepted rows from 1. If rows 1 and 3 are filtered out, the record at index
  // 4 is number 3. Outside browse state, or without a record, the result is -1.
  int GetRecNo() const override {
    if (!HasActiveRecord() || State() != dsBrowse) return -1;
    int row = RowOf(IdOf(ActiveBuffer()));
    int n = 0;
    for (int i = 0; i <= row; ++i)
      if (const_cast<TArrayDataSet*>(this)->Accept(i)) ++n;
    return row < 0 ? -1 : n;
  }

  void SetRecNoValue(int value) override {
    CheckBrowseMode();
    int n = 0;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
      // A rejected row does not raise n, as the test stops before the increment. A number outside
      // the view ends the loop without any move.
      if (!Accept(i) || ++n != value) continue;
      DoBeforeScroll();
      cursor_ = i;
      Resync(rmExact);
      DoAfterScroll();
      return;
    }
  }

  // Scans in stored order, so a nearest search is meaningful only when the rows are sorted on the
  // index field. An exact miss leaves cursor_ alone; a nearest search without a hit puts it after
  // the last row and still returns false.
  bool DoGotoKey(bool nearest) override {
    std::vector<TField*> keys;
    GetIndexFields(keys);
    if (keys.empty()) return false;
    Variant key;
    {
      // The inner block ends reading from the key buffer before the rows are tried.
      Reading read(this, KeyBufferOf(kiLookup));
      key = keys[0]->AsVariant();
    }
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
      if (!Accept(i)) continue;
      Reading read(this, rows_[static_cast<size_t>(i)].data());
      TVariantRelationship r = VarCompareValue(keys[0]->AsVariant(), key);
      if (r == vrEqual || (nearest && r == vrGreaterThan)) {
        cursor_ = i;
        return true;
      }
    }
    if (nearest) cursor_ = static_cast<int>(rows_.size());
    return false;
  }

  // Only a switch: the bounds stay in the key buffers and Accept reads them for each row.
  void DoApplyRange() override { rangeActive_ = true; }
  void DoCancelRange() override { rangeActive_ = false; }

 private:
  // Writes its bytes back to the active record when it goes.
  class TBlobStream : public TMemoryStream {
   public:
    TBlobStream(TArrayDataSet* ds, TField* field, TBlobStreamMode mode) : ds_(ds), field_(field), mode_(mode) {}
    // Must run while the record is still being edited and the dataset exists, as it writes to the
    // active buffer. The bytes wait in pendingBlobs_ for the post, and the flag byte follows at
    // once, with an empty blob counting as null.
    ~TBlobStream() override {
      if (mode_ == bmRead) return;
      AnsiString value(static_cast<const char*>(Memory()), static_cast<size_t>(Size()));
      ds_->pendingBlobs_[field_->FieldNo()] = value;
      ds_->FieldPtr(ds_->ActiveBuffer(), field_)[0] = value.empty() ? 0 : 1;
      ds_->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
    }

   private:
    TArrayDataSet* ds_;
    TField* field_;
    TBlobStreamMode mode_;
  };

  AnsiString BlobValue(TRecordBuffer rec, TField* field) const {
    // Pending changes belong to the active buffer alone; other buffers get the stored value.
    if (rec == ActiveBuffer() && (State() == dsEdit || State() == dsInsert)) {
      auto p = pendingBlobs_.find(field->FieldNo());
      if (p != pendingBlobs_.end()) return p->second;
      // A record being inserted has no id of its own yet, so looking in the store would be
      // pointless.
      if (State() == dsInsert) return AnsiString();
    }
    auto it = blobs_.find({IdOf(rec), field->FieldNo()});
    return it == blobs_.end() ? AnsiString() : it->second;
  }

  // Field reads come from this buffer while the object lives.
  class Reading {
   public:
    // The previous buffer is remembered, so these objects can be nested: Accept can read a row and
    // its key buffers while a caller has its own buffer set.
    Reading(TArrayDataSet* ds, TRecordBuffer buf) : ds_(ds), saved_(ds->override_) { ds->override_ = buf; }
    ~Reading() { ds_->override_ = saved_; }

   private:
    TArrayDataSet* ds_;
    TRecordBuffer saved_;
  };

  int RecordSize() const { return dataEnd_ + CalcFieldsSize(); }
  static uint32_t IdOf(const uint8_t* p) {
    uint32_t id;
    std::memcpy(&id, p, 4);
    return id;
  }
  int RowOf(uint32_t id) const {
    for (size_t i = 0; i < rows_.size(); ++i)
      if (IdOf(rows_[i].data()) == id) return static_cast<int>(i);
    return -1;
  }

  // The caller must give a place from 0 up to the row count. The id in the buffer is replaced by a
  // fresh one, and cursor_ ends on the new row.
  void Store(TRecordBuffer buffer, int at) {
    std::vector<uint8_t> row(buffer, buffer + RecordSize());
    uint32_t id = nextId_++;
    std::memcpy(row.data(), &id, 4);
    row[4] = bfCurrent;
    rows_.insert(rows_.begin() + at, std::move(row));
    cursor_ = at;
  }

  TRecordBuffer CurrentBuffer() const {
    // A buffer set by Reading goes before the state, which lets key values and other rows be read
    // in any state.
    if (override_) return override_;
    switch (State()) {
      case dsCalcFields: return CalcBuffer();
      case dsSetKey: return KeyBuffer();
      case dsBrowse:
      case dsBlockRead: return HasActiveRecord() ? ActiveBuffer() : nullptr;
      case dsEdit:
      case dsInsert: return ActiveBuffer();
      default: return nullptr;
    }
  }

  uint8_t* FieldPtr(TRecordBuffer rec, TField* field) const {
    // Stored fields have a positive number and a fixed offset. Calculated and lookup fields lie
    // after dataEnd_ and also start with a flag byte, so callers treat both alike.
    if (field->FieldNo() > 0) {
      int off = offsets_[static_cast<size_t>(field->FieldNo())];
      return off < 0 ? nullptr : rec + off;
    }
    if (field->FieldKind() == fkCalculated || field->FieldKind() == fkLookup)
      return rec + dataEnd_ + field->Offset();
    return nullptr;
  }

  // Whether row i belongs to the view: master/detail, range, filter.
  bool Accept(int i) {
    TRecordBuffer row = rows_[static_cast<size_t>(i)].data();
    // An empty master value switches this test off, and the detail set then shows its rows
    // unrestricted.
    if (!masterValue_.IsEmpty() && !detailField_.empty()) {
      Reading read(this, row);
      if (VarCompareValue(FieldByName(detailField_)->AsVariant(), masterValue_) != vrEqual) return false;
    }
    if (rangeActive_) {
      std::vector<TField*> keys;
      GetIndexFields(keys);
      if (!keys.empty()) {
        // Each bound is read in its own block, because only one buffer can be the source at a
        // time. Both bounds are inclusive and a null bound is open: from 3 to 5 accepts 3, 4 and
        // 5.
        Variant lo, hi, v;
        {
          Reading read(this, KeyBufferOf(kiCurRangeStart));
          lo = keys[0]->AsVariant();
        }
        {
          Reading read(this, KeyBufferOf(kiCurRangeEnd));
          hi = keys[0]->AsVariant();
        }
        Reading read(this, row);
        v = keys[0]->AsVariant();
        if (!lo.IsNull() && VarCompareValue(v, lo) == vrLessThan) return false;
        if (!hi.IsNull() && VarCompareValue(v, hi) == vrGreaterThan) return false;
      }
    }
    if (Filtered() && OnFilterRecord) {
      bool accept = true;
      Reading read(this, row);
      // The state has to be restored on both ways out. If it were not, an exception from the
      // handler would leave the dataset stuck in dsFilter.
      TDataSetState old = SetTempState(dsFilter);
      try {
        OnFilterRecord(this, accept);
      } catch (...) {
        RestoreState(old);
        throw;
      }
      RestoreState(old);
      if (!accept) return false;
    }
    return true;
  }

  int FindRow(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    std::vector<TField*> keys;
    GetFieldList(keys, keyFields);
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
      if (!Accept(i)) continue;
      Reading read(this, rows_[static_cast<size_t>(i)].data());
      bool all = true;
      for (size_t k = 0; k < keys.size() && all; ++k) {
        // With several key fields the values come as an array in the same order; a single value is
        // used as it is.
        Variant want = keyValues.IsArray() ? keyValues[keyValues.LowBound() + static_cast<int>(k)] : keyValues;
        Variant have = keys[k]->AsVariant();
        // Text is compared as strings so that the options can apply. For a partial key the stored
        // text is cut to the length wanted: "Jansen" against "Jan" compares "Jan" with "Jan".
        if (want.IsStr() && !have.IsNull()) {
          AnsiString a = have.AsString(), b = want.AsString();
          if (options & loPartialKey) a = a.substr(0, b.size());
          all = (options & loCaseInsensitive) ? AnsiSameText(a, b) : a == b;
        } else {
          all = VarCompareValue(have, want) == vrEqual;
        }
      }
      if (all) return i;
    }
    return -1;
  }

  void MasterChanged() {
    // Cleared first, so that a disabled master or one without fields leaves no old value to filter
    // on. Only the first master field is used.
    masterValue_.Clear();
    if (masterLink_->Active() && !masterLink_->Fields().empty())
      masterValue_ = masterLink_->Fields()[0]->AsVariant();
    // The set of accepted rows may have changed, so an open dataset starts again at the first one.
    if (Active()) First();
  }

  std::vector<std::vector<uint8_t>> rows_;
  // The key is the record id with the field number, which stays right when rows move.
  std::map<std::pair<uint32_t, int>, AnsiString> blobs_;
  std::map<int, AnsiString> pendingBlobs_;
  std::vector<int> offsets_;  // by field number
  int dataEnd_ = kHeader;
  int cursor_ = -1;
  // Ids are handed out in rising order and deleting a row does not free its id, so an old bookmark
  // does not land on a newer record.
  uint32_t nextId_ = 1;
  bool open_ = false;
  bool rangeActive_ = false;
  // Not owned; null means that the state decides.
  TRecordBuffer override_ = nullptr;
  std::unique_ptr<TMasterDataLink> masterLink_;
  AnsiString detailField_, indexField_;
  Variant masterValue_;
};

// A link that records what it hears.
class TRecordingLink : public TDataLink {
 public:
  // Events are added in the order of arrival, so a test can check the sequence as well as the
  // content.
  std::vector<AnsiString> Heard;

 protected:
  void ActiveChanged() override { Heard.push_back(Active() ? "active" : "inactive"); }
  void EditingChanged() override { Heard.push_back(Editing() ? "editing" : "browsing"); }
  void DataSetChanged() override { Heard.push_back("changed"); }
  void DataSetScrolled(int distance) override { Heard.push_back("scrolled " + IntToStr(distance)); }
  // Without a field the notice concerns the whole record, and the text ends after the blank.
  void RecordChanged(TField* field) override { Heard.push_back("record " + (field ? field->FieldName() : "")); }
  void LayoutChanged() override { Heard.push_back("layout"); }
};

}  // namespace kelnor::test
