/*
 * Moves through and edits records that descendants supply through hooks such as InternalOpen,
 * GetRecord and InternalPost. One record is shown at a time: a read goes into fetchBuf_ and is
 * swapped with activeBuf_ only when it succeeds, so a failed read leaves the shown record intact.
 * state_ decides what a call may do, and moves pass through CheckBrowseMode, which first posts or
 * cancels a pending edit. hasRecord_, cursorValid_, bof_ and eof_ relate the buffer to the store's
 * cursor, and Resync brings them back in step after a change. Linked data sources hear of it
 * through DataEvent, unless controls are disabled.
 */
#include "DataSet.h"

#include <algorithm>

#include "framework/base/Guards.h"
#include "framework/base/Properties.h"

#include "DataSource.h"

namespace kelnor {

KELNOR_IMPLEMENT(TDataSet, TComponent)

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner),
      fields_(new TFields(this)),
      fieldDefs_(new TFieldDefs(this)),
      indexDefs_(new TIndexDefs(this)) {}

TDataSet::~TDataSet() {
  // The loop below ends only because detaching a source is expected to take it out of
  // dataSources_, as RemoveDataSource does.
  Destroying();
  // A descendant's part is gone by now: it must close itself in its own
  // destructor. Here only the buffers and links of the base are released.
  while (!dataSources_.empty()) dataSources_.back()->SetDataSet(nullptr);
  delete fields_;
  fields_ = nullptr;
  delete fieldDefs_;
  delete indexDefs_;
}

// ============================================================================
// Open and close
// ============================================================================
void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(dbmsg::DataSetClosed, const_cast<TDataSet*>(this));
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(dbmsg::DataSetOpen, const_cast<TDataSet*>(this));
}

void TDataSet::SetActive(bool value) {
  // While properties are being streamed in, the wish to open is only noted. Loaded carries it out
  // once the component has been read.
  if (ComponentState() & csReading) {
    streamedActive_ = value;
    return;
  }
  // A call that arrives while the dataset is opening is ignored, which keeps OpenCursor from being
  // entered twice.
  if (value == Active() || state_ == dsOpening) return;
  if (value) {
    DoBeforeOpen();
    try {
      OpenCursor();
    } catch (...) {
      // OpenCursor has released its buffers but may leave state_ at opening or browse, so the
      // state is put back here before the error goes on.
      SetState(dsInactive);
      throw;
    }
    SetState(dsBrowse);
    DoAfterOpen();
    DoAfterScroll();
  } else {
    if (state_ == dsEdit || state_ == dsInsert || state_ == dsSetKey) {
      // Pending edits are dropped without their events.
      if (state_ != dsSetKey) InternalCancel();
      SetState(dsBrowse);
    }
    if (!IsDestroying()) DoBeforeClose();
    // The state turns inactive before the buffers go, so links told of the change no longer find a
    // dataset that claims to be open.
    SetState(dsInactive);
    CloseCursor();
    if (!IsDestroying()) DoAfterClose();
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (streamedActive_) {
    // Cleared before opening, so that a failed open is not repeated by a later call.
    streamedActive_ = false;
    SetActive(true);
  }
}

void TDataSet::DeclareProperties(TPropTable& table) {
  TComponent::DeclareProperties(table);
  table.Bool("Active", &TDataSet::Active, &TDataSet::SetActive, false);
}

void TDataSet::OpenCursor() {
  state_ = dsOpening;
  // Must be read before InternalOpen: fields created during the open would hide that there were
  // none at the start.
  defaultFields_ = fields_->Count() == 0;
  try {
    InternalOpen();
    activeBuf_ = AllocRecordBuffer();
    fetchBuf_ = AllocRecordBuffer();
    AllocKeyBuffers();
    ClearBuffers();
    // Places the cursor before the first record, so that the GetNextRecord below fetches that
    // record and not the second.
    InternalFirst();
    // The state must be browse while the first record is fetched, so that
    // calculated fields and field reads see the dataset as open.
    state_ = dsBrowse;
    // When nothing can be fetched, bof_ and eof_ both stay true from ClearBuffers, which is how an
    // empty dataset shows.
    if (GetNextRecord()) {
      bof_ = true;
      eof_ = false;
    }
  } catch (...) {
    // CloseCursor copes with a half-done open: null buffers are skipped and InternalClose runs
    // only if the cursor is open.
    try {
      CloseCursor();
    } catch (...) {
      // The open failure is the one to report.
    }
    throw;
  }
  // Back to opening, because SetState in SetActive returns early on an unchanged state and the
  // links would never hear of the change to browse.
  state_ = dsOpening;
}

void TDataSet::CloseCursor() {
  FreeKeyBuffers();
  FreeBuffers();
  if (IsCursorOpen()) InternalClose();
}

void TDataSet::FreeBuffers() {
  if (activeBuf_) FreeRecordBuffer(activeBuf_);
  if (fetchBuf_) FreeRecordBuffer(fetchBuf_);
  // The null pointers keep a second close from freeing the same buffers again.
  activeBuf_ = fetchBuf_ = nullptr;
  calcBuf_ = nullptr;
  hasRecord_ = false;
  bof_ = eof_ = true;
  cursorValid_ = false;
}

void TDataSet::ClearBuffers() {
  hasRecord_ = false;
  cursorValid_ = false;
  bof_ = eof_ = true;
}

void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  state_ = value;
  // Each real change of state starts unmodified; an edit therefore counts as modified only by what
  // happens after it began.
  modified_ = false;
  // Nobody but the links acts on a state change, bar one to inactive
  // while controls are disabled (see DataEvent).
  if (value == dsInactive || LinksHear()) DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState value) {
  TDataSetState old = state_;
  // Set directly, without SetState, so modified_ survives and no event goes out. The raised count
  // mutes the links until RestoreState is called with the value returned here.
  state_ = value;
  ++disableCount_;
  return old;
}

void TDataSet::RestoreState(TDataSetState value) {
  state_ = value;
  // Lowers the count without EnableControls, so no deferred event is sent.
  if (disableCount_ > 0) --disableCount_;
}

// ============================================================================
// Fields
// ============================================================================
TField* TDataSet::FieldByName(const AnsiString& name) const {
  TField* f = fields_->FindField(name);
  if (!f) DatabaseErrorFmt(dbmsg::FieldNotFound, {name}, const_cast<TDataSet*>(this));
  return f;
}

void TDataSet::GetFieldList(std::vector<TField*>& list, const AnsiString& names) const {
  list.clear();
  // ExtractFieldName moves pos behind the name it returns, which is what ends the loop. Empty
  // names are skipped, and an unknown one raises through FieldByName.
  for (int pos = 1; pos <= Length(names);) {
    AnsiString n = ExtractFieldName(names, pos);
    if (!n.empty()) list.push_back(FieldByName(n));
  }
}

void TDataSet::GetFieldNames(std::vector<AnsiString>& names) const {
  names.clear();
  if (fields_->Count() > 0) {
    for (int i = 0; i < fields_->Count(); ++i) names.push_back(fields_->Fields(i)->FieldName());
  } else {
    // Without fields the names come from the definitions, which are brought up to date first.
    fieldDefs_->Update();
    for (int i = 0; i < fieldDefs_->Count(); ++i) names.push_back(fieldDefs_->Items(i)->Name());
  }
}

Variant TDataSet::FieldValues(const AnsiString& names) const {
  // The semicolon decides the shape of the result: "A" gives a plain value, while "A;" gives an
  // array with one element.
  if (names.find(';') == AnsiString::npos) return FieldByName(Trim(names))->AsVariant();
  std::vector<TField*> list;
  GetFieldList(list, names);
  TVariantArray values;
  for (TField* f : list) values.push_back(f->AsVariant());
  return Variant::Array(std::move(values));
}

void TDataSet::SetFieldValues(const AnsiString& names, const Variant& value) {
  if (names.find(';') == AnsiString::npos) return FieldByName(Trim(names))->SetAsVariant(value);
  std::vector<TField*> list;
  GetFieldList(list, names);
  // Elements are taken relative to the array's low bound, so value must be an array with at least
  // as many elements as there are names.
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetAsVariant(value[value.LowBound() + static_cast<int>(i)]);
}

TClass TDataSet::GetFieldClass(TFieldType type) const { return DefaultFieldClass(type); }

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
  } else {
    // Descendants may need an open store to describe it.
    InternalInitFieldDefs();
  }
  fieldDefs_->SetUpdated(true);
}

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_->Count(); ++i) {
    TFieldDef* def = fieldDefs_->Items(i);
    // A definition of unknown type gets no field.
    if (def->DataType() != ftUnknown) def->CreateField(this);
  }
}

void TDataSet::DestroyFields() { fields_->Clear(); }

void TDataSet::BindFields(bool binding) {
  calcFieldsSize_ = 0;
  // Fields come and go only while the dataset is closed: bound, the list
  // says once whether an edit's end has blob buffers to close.
  anyBlobField_ = !binding;
  // Unbound, the flag stays true, so FreeFieldBuffers then looks at the fields themselves.
  if (binding)
    for (int i = 0; i < fields_->Count(); ++i)
      if (fields_->Fields(i)->IsBlob()) anyBlobField_ = true;
  for (int i = 0; i < fields_->Count(); ++i) {
    TField* f = fields_->Fields(i);
    if (!binding) {
      f->fieldNo_ = 0;
      f->offset_ = 0;
      continue;
    }
    if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) {
      // Calculated and lookup fields are not in the store: -1 marks them, and offset_ points into
      // an area of their own.
      f->fieldNo_ = -1;
      f->offset_ = calcFieldsSize_;
      // Each field takes one byte more than its data. Two fields of 4 and 8 bytes get offsets 0
      // and 5, and the area is 14 bytes long.
      calcFieldsSize_ += f->DataSize() + 1;
      if (f->FieldKind() == fkLookup) {
        if (!f->LookupDataSet() || f->LookupKeyFields().empty() || f->LookupResultField().empty() ||
            f->KeyFields().empty())
          DatabaseErrorFmt(dbmsg::LookupInfoError, {f->DisplayName()}, this);
        // The list itself is not used; building it raises an error for a key field that does not
        // exist.
        std::vector<TField*> check;
        GetFieldList(check, f->KeyFields());
      }
      continue;
    }
    // Data fields are matched by name, so their order may differ from that of the definitions.
    int index = fieldDefs_->IndexOf(f->FieldName());
    if (index < 0) DatabaseErrorFmt(dbmsg::FieldNotFound, {f->DisplayName()}, this);
    TFieldDef* def = fieldDefs_->Items(index);
    // The types must be equal, except that string and fixed char stand in for each other and so do
    // any two blob types.
    bool compatible = def->DataType() == f->DataType() ||
                      (f->DataType() == ftString && def->DataType() == ftFixedChar) ||
                      (f->DataType() == ftFixedChar && def->DataType() == ftString) ||
                      (IsBlobType(f->DataType()) && IsBlobType(def->DataType()));
    if (!compatible)
      DatabaseErrorFmt(dbmsg::FieldTypeMismatch,
                       {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(def->DataType())}, this);
    f->fieldNo_ = def->FieldNo();
  }
}

// ============================================================================
// Navigation
// ============================================================================
bool TDataSet::GetNextRecord() {
  // The store's cursor may have been moved since, so it goes back to the shown record before the
  // step; otherwise the step would start from the wrong place.
  UpdateCursorPos();
  if (GetRecord(fetchBuf_, gmNext, true) != grOK) {
    // After a failed read the cursor no longer stands on the shown record. Marking it makes the
    // next move return there first.
    cursorValid_ = false;
    return false;
  }
  std::swap(activeBuf_, fetchBuf_);
  hasRecord_ = true;
  cursorValid_ = true;
  return true;
}

bool TDataSet::GetPriorRecord() {
  UpdateCursorPos();
  if (GetRecord(fetchBuf_, gmPrior, true) != grOK) {
    cursorValid_ = false;
    return false;
  }
  std::swap(activeBuf_, fetchBuf_);
  hasRecord_ = true;
  cursorValid_ = true;
  return true;
}

void TDataSet::UpdateCursorPos() {
  // Nothing to do when the cursor already stands right or when there is no record to go to.
  if (cursorValid_ || !hasRecord_) return;
  // The flag tells where the buffer belongs. A new record made by Insert carries the bookmark of
  // the record it was inserted at, while one made in an empty dataset or by Append stands for the
  // start or the end.
  switch (GetBookmarkFlag(activeBuf_)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(activeBuf_); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  cursorValid_ = true;
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  {
    // Runs when the block ends, also on an exception, so the links hear of the cleared buffers in
    // any case, and before DoAfterScroll.
    auto settle = ScopeExit([&] {
      bof_ = true;
      TellLinks(deDataSetChange, 0);
    });
    InternalFirst();
    if (GetNextRecord()) eof_ = false;
  }
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  {
    auto settle = ScopeExit([&] {
      eof_ = true;
      TellLinks(deDataSetChange, 0);
    });
    InternalLast();
    // With no record to fetch, bof_ stays true from ClearBuffers and the dataset shows as empty.
    if (GetPriorRecord()) bof_ = false;
  }
  DoAfterScroll();
}

void TDataSet::Next() {
  if (state_ == dsBlockRead) {
    // Block reading moves without telling the links.
    if (!GetNextRecord()) eof_ = true;
    else bof_ = false;
    return;
  }
  MoveBy(1);
}

void TDataSet::Prior() { MoveBy(-1); }

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  // A move against an end already reached returns 0; BeforeScroll has fired by then, but
  // AfterScroll does not.
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = eof_ = false;
    try {
      while (distance > 0) {
        if (!GetNextRecord()) {
          // The end is noticed only by a read that fails. With three records and the second shown,
          // MoveBy(1) returns 1 and eof_ stays false, while MoveBy(5) also returns 1 but sets
          // eof_.
          eof_ = true;
          break;
        }
        --distance;
        ++result;
      }
      while (distance < 0) {
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        ++distance;
        --result;
      }
    } catch (...) {
      // Some steps may have succeeded before the error, so the links are told to read the record
      // now shown.
      TellLinks(deDataSetChange, 0);
      throw;
    }
    // The result is signed: moving back two records reports -2.
    if (result != 0) TellLinks(deDataSetScroll, result);
    DoAfterScroll();
  }
  return result;
}

int TDataSet::RecordCount() const {
  CheckActive();
  return GetRecordCount();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh);
  // The refresh starts from the shown record, so that Resync can find it again or a neighbour.
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  Fire(AfterRefresh);
}

void TDataSet::Resync(unsigned mode) {
  // An exact resync insists on the record under the cursor and raises if it is gone. Otherwise the
  // current, next and prior record are tried in turn, so after the last record is deleted the one
  // before it is shown.
  if (mode & rmExact) {
    CursorPosChanged();
    if (GetRecord(fetchBuf_, gmCurrent, true) != grOK) DatabaseError(dbmsg::RecordNotFound, this);
  } else if (!(mode & rmPosted) && GetRecord(fetchBuf_, gmCurrent, false) != grOK &&
             GetRecord(fetchBuf_, gmNext, false) != grOK && GetRecord(fetchBuf_, gmPrior, false) != grOK) {
    // Reached only when none of the three reads gave a record, so the dataset is shown as empty.
    ClearBuffers();
    TellLinks(deDataSetChange, 0);
    return;
  }
  // A record just posted may already be in the active buffer as fetched.
  if (!(mode & rmPosted)) std::swap(activeBuf_, fetchBuf_);
  hasRecord_ = true;
  cursorValid_ = true;
  // Both flags are cleared even if the record happens to be the first or last; a later move that
  // fails sets them again.
  bof_ = eof_ = false;
  TellLinks(deDataSetChange, 0);
}

// ============================================================================
// Edit cycle
// ============================================================================
void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(dbmsg::DataSetReadOnly, const_cast<TDataSet*>(this));
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  TellLinks(deCheckBrowseMode, 0);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // The links hand over their pending input before modified_ is read. Without this, text still
      // held in a control could be lost by choosing Cancel.
      UpdateRecord();
      if (modified_)
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(dbmsg::NotEditing, this);
  TellLinks(deUpdateRecord, 0);
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  // With no record to edit, the call starts a new one.
  if (!hasRecord_) return Insert();
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  UpdateCursorPos();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(activeBuf_);
  // The state changes only after InternalEdit, so an error raised there leaves the dataset
  // browsing.
  SetState(dsEdit);
  TellLinks(deRecordChange, 0);
  Fire(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    // The handler may fill in defaults. If it throws, the new record is dropped and the earlier
    // position shown again before the error goes on.
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  // Defaults set by the handler do not count as a change, so CheckBrowseMode cancels an untouched
  // new record and does not post it.
  modified_ = false;
  TellLinks(deDataSetChange, 0);
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  UpdateCursorPos();
  // The bookmark is saved before InitRecord overwrites the active buffer and is put into the new
  // record afterwards, so UpdateCursorPos can still find the place of the insert.
  TBookmark current;
  if (hasRecord_) {
    current.resize(static_cast<size_t>(bookmarkSize_));
    if (bookmarkSize_ > 0) GetBookmarkData(activeBuf_, current.data());
  }
  bool wasEmpty = !hasRecord_;
  InitRecord(activeBuf_);
  // An empty dataset has no neighbour to point to, so the flag sends UpdateCursorPos to the start.
  if (wasEmpty)
    SetBookmarkFlag(activeBuf_, bfBOF);
  else if (bookmarkSize_ > 0)
    SetBookmarkData(activeBuf_, current.data());
  hasRecord_ = true;
  bof_ = eof_ = false;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  InitRecord(activeBuf_);
  // Replaces the inserted flag set by InitRecord, so that UpdateCursorPos goes to the end and
  // needs no bookmark.
  SetBookmarkFlag(activeBuf_, bfEOF);
  hasRecord_ = true;
  bof_ = eof_ = false;
  InternalLast();
  cursorValid_ = true;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::Post() {
  // Raises an error unless the dataset is in an edit, insert or key state, so posting while
  // browsing is not silently ignored.
  UpdateRecord();
  switch (state_) {
    case dsEdit:
    case dsInsert: {
      TellLinks(deCheckBrowseMode, 0);
      Fire(BeforePost);
      // An edit must be written to the record shown, wherever the cursor has been moved meanwhile.
      if (state_ == dsEdit) UpdateCursorPos();
      CheckOperation([this] { InternalPost(); }, OnPostError);
      // Blob buffers are closed only after InternalPost, which may still need their contents.
      FreeFieldBuffers();
      SetState(dsBrowse);
      Resync(PostedIsCurrent(activeBuf_) ? unsigned{rmPosted} : 0u);
      Fire(AfterPost);
      break;
    }
    case dsSetKey:
      SetState(dsBrowse);
      TellLinks(deDataSetChange, 0);
      break;
    default:
      break;
  }
}

void TDataSet::InternalPost() {
  // Required data fields must have a value.
  for (int i = 0; i < fields_->Count(); ++i) {
    TField* f = fields_->Fields(i);
    // Read-only fields are exempt, as are calculated and lookup fields, which are not of kind
    // fkData.
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull())
      DatabaseErrorFmt(dbmsg::FieldRequired, {f->DisplayName()}, this);
  }
}

void TDataSet::Cancel() {
  switch (state_) {
    case dsEdit:
    case dsInsert: {
      TellLinks(deCheckBrowseMode, 0);
      Fire(BeforeCancel);
      UpdateCursorPos();
      InternalCancel();
      FreeFieldBuffers();
      SetState(dsBrowse);
      // Without this the UpdateCursorPos below would return at once, since the one above left
      // cursorValid_ set.
      CursorPosChanged();
      // The record the insert started from (or the edited one) comes back.
      UpdateCursorPos();
      Resync(0);
      Fire(AfterCancel);
      break;
    }
    case dsSetKey:
      if (keyIndex_ == kiLookup || keyIndex_ == kiRangeStart || keyIndex_ == kiRangeEnd) {
        // The key buffer goes back to what it held before the edit.
        if (!keyBuffers_.empty() && keyBuffers_[kiSave])
          std::copy_n(keyBuffers_[kiSave], GetRecordSize(), keyBuffers_[keyIndex_]);
      }
      SetState(dsBrowse);
      TellLinks(deDataSetChange, 0);
      break;
    default:
      break;
  }
}

void TDataSet::Delete() {
  CheckActive();
  // A new record is not in the store yet, so deleting it means cancelling; a key edit ends the
  // same way.
  if (state_ == dsInsert || state_ == dsSetKey) return Cancel();
  if (!hasRecord_) DatabaseError(dbmsg::DataSetEmpty, this);
  TellLinks(deCheckBrowseMode, 0);
  Fire(BeforeDelete);
  DoBeforeScroll();
  // InternalDelete acts at the cursor, which must therefore stand on the record shown.
  UpdateCursorPos();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterDelete);
  DoAfterScroll();
}

void TDataSet::AddRecord(std::initializer_list<Variant> values, bool append) {
  BeginInsertAppend();
  if (!append) UpdateCursorPos();
  // Keeps the links quiet until the method ends, so they see the finished record and not each
  // value going in.
  TDisableControlsGuard quiet(this);
  InitRecord(activeBuf_);
  hasRecord_ = true;
  // The insert state lasts only while the values go in: no state events.
  state_ = dsInsert;
  {
    bool added = false;
    // Runs on success and on error alike, so the dataset cannot stay in the insert state.
    auto browse = ScopeExit([&] {
      state_ = dsBrowse;
      // A record that never went in leaves the cursor where the store says.
      if (!added) CursorPosChanged();
      Resync(0);
    });
    int i = 0;
    for (const Variant& v : values) {
      if (i >= fields_->Count()) break;
      TField* f = fields_->Fields(i++);
      // An empty value still uses up its field but leaves it as initialised: {1, empty, 3} sets
      // the first and third field. Values beyond the last field are ignored.
      if (!v.IsEmpty()) f->SetAsVariant(v);
    }
    CheckOperation([&] { InternalAddRecord(activeBuf_, append); }, OnPostError);
    added = true;
  }
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::ClearFields() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(dbmsg::NotEditing, this);
  TellLinks(deCheckBrowseMode, 0);
  // In the key state the key buffer is cleared and the record stays untouched.
  TRecordBuffer buf = state_ == dsSetKey ? KeyBuffer() : activeBuf_;
  InternalInitRecord(buf);
  if (state_ != dsSetKey) GetCalcFields(buf);
  TellLinks(deRecordChange, 0);
}

void TDataSet::FreeFieldBuffers() {
  if (!anyBlobField_) return;
  for (int i = 0; i < fields_->Count(); ++i)
    if (fields_->Fields(i)->IsBlob()) CloseBlob(fields_->Fields(i));
}

void TDataSet::CheckFieldWrite(TField* field, bool checkReadOnly) const {
  switch (state_) {
    case dsEdit: case dsInsert: case dsSetKey: case dsCalcFields: case dsFilter: case dsNewValue:
    case dsInternalCalc:
      break;
    default:
      DatabaseError(dbmsg::NotEditing, const_cast<TDataSet*>(this));
  }
  // Key values and calculated values may go into read-only fields, since neither is written as an
  // edit of the record.
  if (checkReadOnly && state_ != dsSetKey && state_ != dsCalcFields && state_ != dsInternalCalc &&
      (field->ReadOnly() || !GetCanModify()))
    DatabaseErrorFmt(dbmsg::FieldReadOnly, {field->DisplayName()}, const_cast<TDataSet*>(this));
}

// The base offers no blob access and answers null; a descendant with blobs has to supply the
// stream.
TStream* TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) { return nullptr; }

// ============================================================================
// Calculated and lookup fields
// ============================================================================
void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (calcFieldsSize_ > 0 && (autoCalcFields_ || state_ == dsInternalCalc)) CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  // State and buffer are kept locally and restored on any exit, so a calculation may run inside an
  // edit or another calculation.
  TDataSetState saved = state_;
  TRecordBuffer savedBuf = calcBuf_;
  // The state changes quietly: the links need not hear about it.
  state_ = dsCalcFields;
  calcBuf_ = buffer;
  auto restore = ScopeExit([&] {
    state_ = saved;
    calcBuf_ = savedBuf;
  });
  // Old results are wiped first, so a field that gets no value this time is not left with that of
  // another record.
  ClearCalcFields(buffer);
  for (int i = 0; i < fields_->Count(); ++i) {
    TField* f = fields_->Fields(i);
    // Lookups are filled before DoOnCalcFields, so its handler can already read them.
    if (f->FieldKind() == fkLookup) CalcLookupValue(f);
  }
  DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField* field) {
  TDataSet* lookup = field->LookupDataSet();
  // A missing or closed lookup dataset is no error: the field just stays cleared.
  if (!lookup || !lookup->Active()) return;
  Variant key = FieldValues(field->KeyFields());
  if (key.IsArray()) {
    // One null part is enough to skip the lookup, so a key of (5, null) leaves the field cleared.
    for (int i = key.LowBound(); i <= key.HighBound(); ++i)
      if (key[i].IsNull()) return;
  } else if (key.IsNull()) {
    return;
  }
  field->SetAsVariant(lookup->Lookup(field->LookupKeyFields(), key, field->LookupResultField()));
}

void TDataSet::UpdateCalcFields(TField* field) {
  if (state_ == dsSetKey || !hasRecord_) return;
  // Only a change to a data field recalculates. Values written to calculated fields do not, which
  // keeps a calculation from starting itself again.
  if (calcFieldsSize_ > 0 && autoCalcFields_ && field && field->FieldKind() == fkData) CalculateFields(activeBuf_);
}

// ============================================================================
// Bookmarks
// ============================================================================
bool TDataSet::BookmarkAvailable() const {
  return Active() && hasRecord_ && state_ == dsBrowse && bookmarkSize_ > 0 &&
         const_cast<TDataSet*>(this)->GetBookmarkFlag(activeBuf_) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() const {
  TBookmark bm;
  // Without a record to mark, the bookmark is empty. GotoBookmark ignores an empty one, so the two
  // can be paired without a test between them.
  if (!BookmarkAvailable()) return bm;
  bm.resize(static_cast<size_t>(bookmarkSize_));
  const_cast<TDataSet*>(this)->GetBookmarkData(activeBuf_, bm.data());
  return bm;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  // Exact mode raises an error if the marked record cannot be read and does not settle for a
  // neighbour.
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

// ============================================================================
// Controls and events
// ============================================================================
void TDataSet::DisableControls() {
  // Only the outermost call notes the state; nested ones just count.
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = deDataSetChange;
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ == 0) {
    // A change of state is told first, then one event stands for whatever was muted. If the
    // dataset was closed before or is closed now, that second event is left out.
    if (disableState_ != state_) DataEvent(deUpdateState, 0);
    if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_, 0);
  }
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  bool notify = !(ControlsDisabled() || state_ == dsBlockRead);
  switch (event) {
    case deFieldChange:
      // Field changes are handled even while the links are muted.
      FieldChanged(reinterpret_cast<TField*>(info));
      break;
    case deUpdateState:
    case deLayoutChange:
      // A close or layout change that goes unheard raises the deferred event, so EnableControls
      // sends a layout change and not just a data change.
      if (!notify && ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange))
        enableEvent_ = deLayoutChange;
      break;
    default:
      break;
  }
  if (!notify) return;
  // A link's handler may detach its source meanwhile: walk a copy.
  std::vector<TDataSource*> sources = dataSources_;
  // Looked up again before each call, because an earlier handler may have removed this source and
  // its pointer may no longer be valid.
  for (TDataSource* ds : sources)
    if (std::find(dataSources_.begin(), dataSources_.end(), ds) != dataSources_.end()) ds->DataEvent(event, info);
}

bool TDataSet::IsLinkedTo(TDataSource* source) const {
  for (TDataSource* ds : dataSources_)
    if (ds == source) return true;
  return false;
}

void TDataSet::AddDataSource(TDataSource* ds) {
  // A source is entered once, so it hears each event once.
  if (std::find(dataSources_.begin(), dataSources_.end(), ds) == dataSources_.end()) dataSources_.push_back(ds);
}

void TDataSet::RemoveDataSource(TDataSource* ds) {
  dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), ds), dataSources_.end());
}

void TDataSet::Notification(TComponent* c, TOperation op) { TComponent::Notification(c, op); }

void TDataSet::SetBlockReadSize(int value) {
  // A positive size, or one below -1, reads in blocks; 0 and -1 end it.
  if (value > 0 || value < -1) {
    CheckActive();
    blockReadSize_ = value;
    SetState(dsBlockRead);
  } else {
    blockReadSize_ = value;
    // Moves during block reading were not told to the links, so on leaving it the record is read
    // again and announced.
    if (state_ == dsBlockRead) {
      SetState(dsBrowse);
      CursorPosChanged();
      Resync(0);
    }
  }
}

// ============================================================================
// Searching, keys and ranges
// ============================================================================
bool TDataSet::FindFirst() {
  // The first argument is true for searches from an end of the dataset, the second for searches
  // forward. found_ keeps the outcome for later queries.
  bool r = FindRecord(true, true);
  found_ = r;
  return r;
}
bool TDataSet::FindLast() {
  bool r = FindRecord(true, false);
  found_ = r;
  return r;
}
bool TDataSet::FindNext() {
  bool r = FindRecord(false, true);
  found_ = r;
  return r;
}
bool TDataSet::FindPrior() {
  bool r = FindRecord(false, false);
  found_ = r;
  return r;
}

void TDataSet::AllocKeyBuffers() {
  // Filled with nulls first, so that if an allocation throws, FreeKeyBuffers skips the buffers not
  // yet made.
  keyBuffers_.assign(KeyIndexCount, nullptr);
  for (auto& b : keyBuffers_) {
    b = AllocRecordBuffer();
    InternalInitRecord(b);
  }
  std::fill(std::begin(keyExclusive_), std::end(keyExclusive_), false);
  std::fill(std::begin(keyFieldCount_), std::end(keyFieldCount_), 0);
}

void TDataSet::FreeKeyBuffers() {
  for (auto& b : keyBuffers_)
    if (b) FreeRecordBuffer(b);
  keyBuffers_.clear();
}

void TDataSet::SetKeyMode(TKeyIndex index, bool clear) {
  CheckBrowseMode();
  keyIndex_ = index;
  TRecordBuffer buf = KeyBufferOf(index);
  if (!buf) DatabaseError(dbmsg::DataSetClosed, this);
  // This separates SetKey from EditKey: the first starts with an empty key, the second goes on
  // with the values already there.
  if (clear) {
    InternalInitRecord(buf);
    keyExclusive_[index] = false;
    keyFieldCount_[index] = 0;
  }
  // Cancel copies this snapshot back if the key edit is given up.
  std::copy_n(buf, GetRecordSize(), KeyBufferOf(kiSave));
  SetState(dsSetKey);
  TellLinks(deDataSetChange, 0);
}

void TDataSet::SetKey() { SetKeyMode(kiLookup, true); }
void TDataSet::EditKey() { SetKeyMode(kiLookup, false); }

bool TDataSet::GotoKey() {
  // Also ends a key edit in progress, so the search runs with the values entered and the dataset
  // browsing again.
  CheckBrowseMode();
  DoBeforeScroll();
  bool found = DoGotoKey(false);
  // When nothing is found there is no resync, and the record shown stays.
  if (found) {
    Resync(rmExact | rmCenter);
    DoAfterScroll();
  }
  return found;
}

void TDataSet::GotoNearest() {
  CheckBrowseMode();
  DoBeforeScroll();
  DoGotoKey(true);
  Resync(rmCenter);
  DoAfterScroll();
}

void TDataSet::SetKeyFields(TKeyIndex index, std::initializer_list<Variant> values) {
  std::vector<TField*> indexFields;
  GetIndexFields(indexFields);
  if (indexFields.empty()) DatabaseError(dbmsg::NoFieldIndexes, this);
  TRecordBuffer buf = KeyBufferOf(index);
  if (!buf) DatabaseError(dbmsg::DataSetClosed, this);
  InternalInitRecord(buf);
  keyExclusive_[index] = false;
  // The key state lasts only while the values go in: no state events.
  TDataSetState saved = state_;
  TKeyIndex savedIndex = keyIndex_;
  // In this state field writes go to the key buffer chosen by keyIndex_ and not to the record.
  state_ = dsSetKey;
  keyIndex_ = index;
  size_t i = 0;
  {
    auto restore = ScopeExit([&] {
      state_ = saved;
      keyIndex_ = savedIndex;
    });
    for (const Variant& v : values) {
      if (i >= indexFields.size()) break;
      indexFields[i++]->SetAsVariant(v);
    }
  }
  // Counts the fields really given: one value on an index of two fields stores 1. Surplus values
  // are ignored and not counted.
  keyFieldCount_[index] = static_cast<int>(i);
}

bool TDataSet::FindKey(std::initializer_list<Variant> keyValues) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, keyValues);
  return GotoKey();
}

void TDataSet::FindNearest(std::initializer_list<Variant> keyValues) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, keyValues);
  GotoNearest();
}

void TDataSet::SetRangeStart() { SetKeyMode(kiRangeStart, true); }
void TDataSet::SetRangeEnd() { SetKeyMode(kiRangeEnd, true); }
void TDataSet::EditRangeStart() { SetKeyMode(kiRangeStart, false); }
void TDataSet::EditRangeEnd() { SetKeyMode(kiRangeEnd, false); }

void TDataSet::ApplyRange() {
  CheckBrowseMode();
  // The applied range has buffers of its own, so later changes to the start or end have no effect
  // there until ApplyRange runs again.
  std::copy_n(KeyBufferOf(kiRangeStart), GetRecordSize(), KeyBufferOf(kiCurRangeStart));
  std::copy_n(KeyBufferOf(kiRangeEnd), GetRecordSize(), KeyBufferOf(kiCurRangeEnd));
  keyExclusive_[kiCurRangeStart] = keyExclusive_[kiRangeStart];
  keyExclusive_[kiCurRangeEnd] = keyExclusive_[kiRangeEnd];
  keyFieldCount_[kiCurRangeStart] = keyFieldCount_[kiRangeStart];
  keyFieldCount_[kiCurRangeEnd] = keyFieldCount_[kiRangeEnd];
  DoApplyRange();
  // The old position may lie outside the range, so the first record is fetched afresh.
  First();
}

void TDataSet::CancelRange() {
  CheckBrowseMode();
  DoCancelRange();
  First();
}

void TDataSet::SetRange(std::initializer_list<Variant> startValues, std::initializer_list<Variant> endValues) {
  CheckBrowseMode();
  // Both bounds are filled without passing through a visible key state; the links hear only of the
  // move made by ApplyRange.
  SetKeyFields(kiRangeStart, startValues);
  SetKeyFields(kiRangeEnd, endValues);
  ApplyRange();
}

}  // namespace kelnor
