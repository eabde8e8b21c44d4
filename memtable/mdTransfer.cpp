// Copying records and structure between a memory table and any dataset,
// updating another dataset by key, transactions over versioned records,
// and keeping the records in a file between openings of the table.
#include <typeinfo>

#include "framework/base/Files.h"
#include "framework/base/Filer.h"
#include "framework/base/Guards.h"
#include "mdStreamFormat.h"

namespace kelnor {

namespace {

bool IsWide(TFieldType t) { return t == ftWideString; }
bool IsNarrowText(TFieldType t) { return t == ftString || t == ftFixedChar; }

// One value from a source field into a destination field.
void CopyValue(TField* src, TField* dst, bool wideViaUTF8) {
  // A null source clears the destination whatever the two types are, so none of the conversions
  // below ever meets a null.
  if (src->IsNull()) {
    dst->Clear();
    return;
  }
  TFieldType st = src->DataType(), dt = dst->DataType();
  // Tested before the wide branch, so a 64-bit integer travels as text even into a wide text field
  // or a field of its own class.
  if (st == ftLargeint) {
    dst->SetAsString(src->AsString());
    return;
  }
  // Taken only when at least one side is wide. Narrow text is then read as UTF-8 bytes and wide
  // text is written as UTF-8 bytes, so the single character U+00E9 becomes the two bytes C3 A9 in
  // a narrow field. The size of a narrow destination therefore has to be reckoned in bytes, not
  // characters.
  if (wideViaUTF8 && (IsWide(st) || IsWide(dt))) {
    if (st == dt) dst->SetAsVariant(src->AsVariant());
    else if (IsWide(dt) && IsNarrowText(st)) dst->SetAsWideString(Utf8ToWide(src->AsString()));
    else if (IsWide(st) && IsNarrowText(dt)) dst->SetAsString(WideToUtf8(src->AsWideString()));
    else dst->SetAsString(src->AsString());
    return;
  }
  // A database error on either side leaves this one field null and the record goes on. Other
  // exceptions pass through to CopyRecords, which decides by ignoreErrors.
  if (st == ftOraBlob || st == ftOraClob) {
    try {
      dst->SetAsString(src->AsString());
    } catch (const EDatabaseError&) {
      dst->Clear();
    }
    return;
  }
  // The exact classes are compared, so a field of a derived class does not match its base and goes
  // through text. Within one class a blob is carried as a string and other values as a variant,
  // which spares them the trip through text formatting.
  if (typeid(*src) == typeid(*dst)) {
    if (src->IsBlob()) dst->SetAsString(src->AsString());
    else dst->SetAsVariant(src->AsVariant());
  } else {
    dst->SetAsString(src->AsString());
  }
}

// The properties up to the provider flags apply to any pair of fields. Each block after them needs
// both fields to be of its kind, so an integer field copied to a text field passes on its label
// and width but not its minimum and maximum. Required and ReadOnly come along too; LoadFromDataSet
// sets skipReadOnlyCheck_ before it fills fields that may just have become read-only.
void CopyPropertiesOf(TField* src, TField* dst) {
  dst->SetEditMask(src->EditMask());
  dst->SetDisplayWidth(src->DisplayWidth());
  dst->SetDisplayLabel(src->DisplayLabel());
  dst->SetRequired(src->Required());
  dst->SetReadOnly(src->ReadOnly());
  dst->SetVisible(src->Visible());
  dst->SetDefaultExpression(src->DefaultExpression());
  dst->SetAlignment(src->Alignment());
  dst->SetProviderFlags(src->ProviderFlags());
  if (auto* s = dynamic_cast<TNumericField*>(src))
    if (auto* d = dynamic_cast<TNumericField*>(dst)) {
      d->SetDisplayFormat(s->DisplayFormat());
      d->SetEditFormat(s->EditFormat());
    }
  if (auto* s = dynamic_cast<TIntegerField*>(src))
    if (auto* d = dynamic_cast<TIntegerField*>(dst)) {
      d->SetMaxValue(s->MaxValue());
      d->SetMinValue(s->MinValue());
    }
  if (auto* s = dynamic_cast<TDateTimeField*>(src))
    if (auto* d = dynamic_cast<TDateTimeField*>(dst)) d->SetDisplayFormat(s->DisplayFormat());
  if (auto* s = dynamic_cast<TBooleanField*>(src))
    if (auto* d = dynamic_cast<TBooleanField*>(dst)) d->SetDisplayValues(s->DisplayValues());
  if (auto* s = dynamic_cast<TStringField*>(src))
    if (auto* d = dynamic_cast<TStringField*>(dst)) d->SetTransliterate(s->Transliterate());
  if (auto* s = dynamic_cast<TFloatField*>(src))
    if (auto* d = dynamic_cast<TFloatField*>(dst)) {
      d->SetMaxValue(s->MaxValue());
      d->SetMinValue(s->MinValue());
      d->SetPrecision(s->Precision());
      d->SetCurrency(s->IsCurrency());
    }
  if (auto* s = dynamic_cast<TBCDField*>(src))
    if (auto* d = dynamic_cast<TBCDField*>(dst)) {
      d->SetMaxValue(s->MaxValue());
      d->SetMinValue(s->MinValue());
      d->SetCurrency(s->IsCurrency());
    }
  if (auto* s = dynamic_cast<TBlobField*>(src))
    if (auto* d = dynamic_cast<TBlobField*>(dst)) {
      d->SetBlobType(s->BlobType());
      d->SetTransliterate(s->Transliterate());
    }
}

}  // namespace

// Reads the source from its current position to the end, so the callers move it to the first
// record beforehand. Returns the number of records posted, not the number read: refused and failed
// ones are left out.
int TmdCustomMemTable::CopyRecords(TDataSet* source, TDataSet* destination, bool wideViaUTF8, bool ignoreErrors,
                                   int limit) {
  if (!source || !destination || source == destination) return 0;
  const bool fromThis = source == this, toThis = destination == this;
  auto* destTable = dynamic_cast<TmdCustomMemTable*>(destination);
  // Taken once, before the first Append, so the records added here do not change the answer. An
  // empty destination receives the source's auto-increment values; one that already holds records
  // keeps those fields out of the map.
  const bool destHasRecords = !destination->IsEmpty();
  // Each destination field and the source field it takes its value from.
  std::vector<std::pair<TField*, TField*>> map;
  // The destination decides what is copied: its lookup fields and unsupported types are left out,
  // and a field with no namesake in the source is not written at all.
  for (int i = 0; i < destination->FieldCount(); ++i) {
    TField* d = destination->Fields()->Fields(i);
    if (d->FieldKind() != fkData && d->FieldKind() != fkCalculated && d->FieldKind() != fkInternalCalc) continue;
    if (!IsSupportedFieldType(d->DataType())) continue;
    if (d->DataType() == ftAutoInc && destHasRecords) continue;
    if (TField* s = source->FindField(d->FieldName())) map.emplace_back(d, s);
  }
  const TmdProgressCode code = mtpcCopy;
  ReportProgress(0, code);
  int total = 0;
  // The total is asked for only when somebody listens. A total of 0 also switches off the
  // percentage in the loop, which would otherwise divide by zero.
  if (OnProgress) {
    total = source->RecordCount();
    if (total == 0) ReportProgress(50, code);
  }
  if (destTable) destTable->SetLoadedCompletely(true);
  int count = 0, seen = 0;
  while (!source->Eof()) {
    ++seen;
    // A refused record counts in seen but not in count, so it uses up none of the limit. The
    // source has to be advanced here because the continue skips the Next at the end of the loop.
    if (fromThis && OnSaveRecord) {
      bool accept = true;
      OnSaveRecord(this, accept);
      if (!accept) {
        source->Next();
        continue;
      }
    }
    destination->Append();
    for (auto& [d, s] : map) {
      // The two field events run inside the try as well, so an exception from a handler is treated
      // like a failed conversion. With ignoreErrors only that field misses its value and the
      // record is still posted; without it the new record is cancelled before the exception goes
      // on, so the destination is not left in insert state.
      try {
        if (fromThis && OnSaveField) OnSaveField(this, s->FieldNo(), s);
        CopyValue(s, d, wideViaUTF8);
        if (toThis && OnLoadField) OnLoadField(this, d->FieldNo(), d);
      } catch (const Exception&) {
        if (!ignoreErrors) {
          destination->Cancel();
          throw;
        }
      }
    }
    bool accept = true;
    if (toThis && OnLoadRecord) OnLoadRecord(this, accept);
    if (accept) {
      // A failed Post leaves the destination in insert state, so the record is cancelled in both
      // cases. With ignoreErrors it is dropped uncounted and the copy continues.
      try {
        destination->Post();
        ++count;
      } catch (const Exception&) {
        destination->Cancel();
        if (!ignoreErrors) throw;
      }
    } else {
      destination->Cancel();
    }
    source->Next();
    // Checked after Next, so that Eof tells whether anything was left behind. With a limit of 10,
    // a source of 10 records still counts as loaded completely, while one of 11 does not. A limit
    // of 0 or less means no limit.
    if (limit > 0 && count >= limit) {
      if (destTable) destTable->SetLoadedCompletely(source->Eof());
      break;
    }
    // Reported at every hundredth record read: at record 300 of 1200 the value is 25.
    if (seen % 100 == 0 && total > 0) ReportProgress(seen * 100 / total, code);
  }
  ReportProgress(100, code);
  return count;
}

void TmdCustomMemTable::LoadFromDataSet(TDataSet* source, unsigned options) {
  if (!source || source == this) return;
  // Refused before the OnLoad event and before any change, because a structure copy closes the
  // table and rebuilds its fields, which cannot go together with keeping the present records.
  if ((options & CopyAppend) && (options & (CopyStructure | CopyFieldProperties)))
    throw EMemTableError(mdmsg::AppendAndStructure);
  if (OnLoad) OnLoad(this, mtstDataSet, nullptr);
  // The structure can only be replaced while the table is closed; it is opened again further down.
  // Without a structure copy the fields stay and only the records go, unless the load appends.
  if (options & CopyStructure) Close();
  else if (!(options & CopyAppend) && Active()) ClearRecords();

  // The filter and the master link are taken off for the load so that neither acts on the records
  // being appended. Indexes are switched off too unless CopyKeepIndexes is given, and are brought
  // up to date in one go at the end.
  const bool savedFiltered = Filtered();
  TDataSource* savedMaster = MasterSource();
  const bool savedEnableIndexes = enableIndexes_;
  const bool savedSkip = skipReadOnlyCheck_;
  if (savedFiltered) SetFilteredValue(false);
  if (savedMaster) SetMasterSource(nullptr);
  if (!(options & CopyKeepIndexes)) enableIndexes_ = false;
  skipReadOnlyCheck_ = true;
  DisableControls();
  source->DisableControls();
  // Runs on an exception as well. The index switch is put back before the indexes are marked and
  // reconciled, and the master link and filter return only after that, over indexes that are
  // current again. The test of open_ covers a load that failed while the table was closed.
  auto restore = ScopeExit([&] {
    enableIndexes_ = savedEnableIndexes;
    skipReadOnlyCheck_ = savedSkip;
    if (open_) {
      indexes_->MarkAllDirty();
      ReconcileIndexes();
    }
    if (savedMaster) SetMasterSource(savedMaster);
    if (savedFiltered) SetFilteredValue(true);
    source->EnableControls();
    EnableControls();
  });
  if (!source->Active()) source->Open();
  TBookmark mark = source->GetBookmark();
  // Has to come before Open, which builds the table from the definitions written here.
  if (options & CopyStructure) CopyStructureFrom(source, options);
  if (!Active()) Open();
  // Needed even after a structure copy with the same option: when no persistent fields were made,
  // the fields come into being only with Open, so CopyStructureFrom had none to set.
  if ((options & CopyFieldProperties) && !(options & CopyAppend))
    for (int i = 0; i < FieldCount(); ++i) {
      TField* d = Fields()->Fields(i);
      if (TField* s = source->FindField(d->FieldName())) {
        CopyPropertiesOf(s, d);
        if (OnSetupFieldProperties) OnSetupFieldProperties(this, d);
      }
    }
  source->First();
  loadedCount_ = CopyRecords(source, this, (options & CopyWideViaUTF8) != 0, (options & CopyIgnoreErrors) != 0,
                             loadLimit_);
  First();
  if (!mark.empty() && source->BookmarkValid(mark)) source->GotoBookmark(mark);
}

// Expects the table to be closed. The field limit is checked before anything is cleared, so a
// source with too many definitions leaves the present structure as it was.
void TmdCustomMemTable::CopyStructureFrom(TDataSet* source, unsigned options) {
  if (!source->Active()) source->FieldDefs()->Update();
  TFieldDefs* from = source->FieldDefs();
  if (from->Count() > kMaxListFields) throw EMemTableError(mdmsg::TooManyFieldDefs);
  FieldDefs()->Clear();
  DestroyFields();
  for (int i = 0; i < from->Count(); ++i) {
    TFieldDef* s = from->Items(i);
    if (!IsSupportedFieldType(s->DataType())) continue;
    if ((options & CopyOnlyPresentFields) && !source->FindField(s->Name())) continue;
    TFieldDef* d = FieldDefs()->AddFieldDef();
    d->Assign(s);
    if ((options & CopyStringsAsWide) && (s->DataType() == ftString || s->DataType() == ftFixedChar))
      d->SetDataType(ftWideString);
  }
  const bool extraFields = (options & (CopyLookupFields | CopyCalculatedFields)) != 0;
  // A dataset creates its fields by itself only when it has no persistent ones. As soon as one
  // lookup or calculated field is added by hand, each definition needs its own field too, or its
  // column would have none.
  if (extraFields || !source->DefaultFields()) {
    // Persistent fields: one per definition, then the copied lookup and
    // calculated fields.
    for (int i = 0; i < FieldDefs()->Count(); ++i) FieldDefs()->Items(i)->CreateField(this);
    for (int i = 0; i < source->FieldCount(); ++i) {
      TField* s = source->Fields()->Fields(i);
      bool lookup = s->FieldKind() == fkLookup && (options & CopyLookupFields);
      bool calc = s->FieldKind() == fkCalculated && (options & CopyCalculatedFields);
      if (!lookup && !calc) continue;
      auto* f = static_cast<TField*>(s->ClassType()->Create(this));
      f->SetSize(s->Size());
      f->SetFieldName(s->FieldName());
      // A lookup or calculated field copied as data becomes an ordinary stored column without its
      // lookup links. CopyRecords skips lookup fields in the destination but not data fields, so
      // such a column is filled with the values the source shows.
      bool asData = lookup ? (options & CopyLookupAsData) != 0 : (options & CopyCalculatedAsData) != 0;
      f->SetFieldKind(asData ? fkData : s->FieldKind());
      if (lookup && !asData) {
        f->SetLookupDataSet(s->LookupDataSet());
        f->SetLookupKeyFields(s->LookupKeyFields());
        f->SetLookupResultField(s->LookupResultField());
        f->SetKeyFields(s->KeyFields());
      }
      f->SetDataSet(this);
      // The table can have fewer fields than the source, since unsupported types are skipped, so
      // the position is capped: source index 9 in a table of 6 fields becomes 5.
      if (options & CopyFieldIndex) f->SetIndex(std::min(s->Index(), FieldCount() - 1));
    }
  }
  if (options & CopyFieldProperties)
    for (int i = 0; i < FieldCount(); ++i)
      if (TField* s = source->FindField(Fields()->Fields(i)->FieldName()))
        CopyPropertiesOf(s, Fields()->Fields(i));
  ResetAutoInc();
}

// Adds to what the destination already holds and does not clear it. The first error ends the copy
// with an exception, and the destination is closed again only if it was opened here.
void TmdCustomMemTable::SaveToDataSet(TDataSet* destination, unsigned /*options*/) {
  if (!destination || destination == this) return;
  if (OnSave) OnSave(this, mtstDataSet, nullptr);
  const bool wasOpen = destination->Active();
  if (!wasOpen) destination->Open();
  DisableControls();
  destination->DisableControls();
  auto restore = ScopeExit([&] {
    destination->EnableControls();
    EnableControls();
    if (!wasOpen) destination->Close();
  });
  First();
  destination->First();
  savedCount_ = CopyRecords(this, destination, false, false, saveLimit_);
  destination->First();
}

// Looks up each record of this table in the destination by key and edits or appends there
// according to flags. The names in keyFields must exist in both datasets: they are resolved to
// fields here and handed to Locate there. A destination that was closed stays open afterwards.
void TmdCustomMemTable::UpdateToDataSet(TDataSet* destination, const AnsiString& keyFields, unsigned flags) {
  if (!destination || destination == this) return;
  if (OnSave) OnSave(this, mtstDataSet, nullptr);
  if (!destination->Active()) destination->Open();
  CheckActive();
  DisableControls();
  destination->DisableControls();
  auto restore = ScopeExit([&] {
    destination->EnableControls();
    EnableControls();
  });
  std::vector<TField*> keys;
  GetFieldList(keys, keyFields);
  std::vector<std::pair<TField*, TField*>> map;  // (this, destination)
  for (int i = 0; i < FieldCount(); ++i)
    if (TField* d = destination->FindField(Fields()->Fields(i)->FieldName())) map.emplace_back(Fields()->Fields(i), d);
  ReportProgress(0, mtpcUpdate);
  First();
  destination->First();
  const int total = RecordCount();
  int count = 0, seen = 0;
  for (; !Eof(); Next()) {
    // The limit counts records posted, so those skipped by a handler or by flags do not use it up.
    if (saveLimit_ > 0 && count >= saveLimit_) break;
    if (++seen % 100 == 0 && total > 0) ReportProgress(seen * 100 / total, mtpcCopy);
    if (OnSaveRecord) {
      bool accept = true;
      OnSaveRecord(this, accept);
      if (!accept) continue;
    }
    Variant key;
    // Locate takes a plain value for one key field and an array for several, in the order of
    // keyFields: two keys give an array with indexes 0 and 1.
    if (keys.size() == 1) {
      key = keys[0]->AsVariant();
    } else {
      key = VarArrayCreate(0, static_cast<int>(keys.size()) - 1);
      for (size_t k = 0; k < keys.size(); ++k) key[static_cast<int>(k)] = keys[k]->AsVariant();
    }
    if (destination->Locate(keyFields, key, 0)) {
      // Bit 1 allows changing a record that was found, bit 2 allows adding one that was not. A
      // value of 3 does both, and 0 writes nothing.
      if (!(flags & 1)) continue;
      destination->Edit();
    } else {
      if (!(flags & 2)) continue;
      destination->Append();
    }
    for (auto& [s, d] : map) {
      if (s->IsNull()) d->Clear();
      else d->SetAsString(s->AsString());
    }
    bool accept = true;
    // Raised while the destination record is still being edited, so a refusal can be undone with
    // Cancel and neither changes an existing record nor leaves a new one.
    if (OnLoadRecord) OnLoadRecord(this, accept);
    if (accept) {
      destination->Post();
      ++count;
    } else {
      destination->Cancel();
    }
  }
  savedCount_ = count;
  ReportProgress(100, mtpcUpdate);
}

// ---- Transactions -------------------------------------------------------------------------

void TmdCustomMemTable::StartTransaction() {
  CheckActive();
  // Rolling back relies on the record versions kept since the checkpoint, so any other versioning
  // mode is refused before the level is raised. The level belongs to the store and is shared by
  // all tables attached to it.
  if (!store_->EnableVersioning() || store_->VersioningMode() != mtvmAllSinceCheckPoint)
    throw EMemTableError(mdmsg::TransactionNeedsVersioning);
  store_->IncTxLevel();
}

void TmdCustomMemTable::Commit() {
  CheckActive();
  if (store_->TxLevel() <= 0) return;
  // An edit still in progress is settled first, so that it belongs to the level being committed.
  // CommitLevel then runs before the level is lowered, since it works on the current one.
  CheckBrowseMode();
  store_->CommitLevel();
  store_->DecTxLevel();
  // The records are shared, so the indexes of every open table on this store are rebuilt, not just
  // those of the table that committed.
  for (TmdCustomMemTable* t : store_->Attached())
    if (t && t->open_) {
      t->indexes_->MarkAllDirty();
      t->ReconcileIndexes();
    }
  Refresh();
}

void TmdCustomMemTable::Rollback() {
  CheckActive();
  if (store_->TxLevel() <= 0) return;
  // Unlike Commit, a pending edit is thrown away, as it belongs to the work being undone.
  if (State() == dsEdit || State() == dsInsert) Cancel();
  store_->RollbackLevel();
  store_->DecTxLevel();
  // Rolling back can change which records are marked deleted, so the count is taken afresh from
  // the record states. Empty slots in the store are passed over.
  int deleted = 0;
  for (int i = 0; i < store_->RecordCount(); ++i)
    if (PmdRecord r = store_->RecordAt(i); r && r->UpdateState == mtusDeleted) ++deleted;
  store_->SetDeletedCount(deleted);
  for (TmdCustomMemTable* t : store_->Attached())
    if (t && t->open_) {
      t->indexes_->MarkAllDirty();
      t->ReconcileIndexes();
      t->UpdateIsFiltered();
    }
  // The record under the cursor may not have survived the rollback, so the old position is dropped
  // and the table starts again at its first record.
  cursor_ = -1;
  First();
}

// ---- Persistence ------------------------------------------------------------------------------

void TmdCustomMemTable::SavePersistent() {
  if (!persistent_ || persistentFile_.empty() || !persistentFormat_ || savedSinceOpen_) return;
  if (ComponentState() & csDesigning) return;
  // The data goes to a temporary file first, so a save that throws leaves the existing file
  // untouched. For orders.dat this is orders.$$$ in the same folder, and it takes the real name
  // only once it is fully written.
  const AnsiString temp = ChangeFileExt(persistentFile_, ".$$$");
  SaveFileWithFormat(temp, persistentFormat_);
  if (persistentBackup_) {
    // One earlier state is kept: the old backup is deleted to free its name, then the present file
    // becomes the backup.
    const AnsiString backup = ChangeFileExt(persistentFile_, persistentBackupExt_);
    DeleteFile(backup);
    RenameFile(persistentFile_, backup);
  } else {
    DeleteFile(persistentFile_);
  }
  RenameFile(temp, persistentFile_);
}

void TmdCustomMemTable::SetPersistentFormat(TmdCustomStreamFormat* f) {
  // One component may serve as both the persistent and the form format. Its notification is
  // withdrawn only when the other role does not use it, or the table would not learn that the
  // component it still points to is being destroyed.
  if (persistentFormat_ && persistentFormat_ != formFormat_) persistentFormat_->RemoveFreeNotification(this);
  persistentFormat_ = f;
  if (f) f->FreeNotification(this);
}

void TmdCustomMemTable::SetFormFormat(TmdCustomStreamFormat* f) {
  if (formFormat_ && formFormat_ != persistentFormat_) formFormat_->RemoveFreeNotification(this);
  formFormat_ = f;
  if (f) f->FreeNotification(this);
}

void TmdCustomMemTable::DefineProperties(TFiler* filer) {
  TDataSet::DefineProperties(filer);
  filer->DefineBinaryProperty(
      "Data",
      [this](TStream* s) {
        // Held until the next open, which loads it.
        formData_ = std::make_unique<TMemoryStream>();
        // Takes only what lies between the current position and the end, then rewinds, because
        // LoadPersistent reads the copy from its start.
        if (s->Size() > s->Position()) formData_->CopyFrom(s, s->Size() - s->Position());
        formData_->SetPosition(0);
      },
      [this](TStream* s) { WriteWithFormat(s, formFormat_); },
      storeDataOnForm_ && formFormat_ && Active());
}

void TmdCustomMemTable::Loaded() {
  // Must happen before the inherited call, which opens a dataset that was stored as active.
  if (!designActivation_) streamedActive_ = false;
  TDataSet::Loaded();
}

void TmdMemTable::DeclareProperties(TPropTable& table) {
  TmdCustomMemTable::DeclareProperties(table);
  table.Bool("DesignActivation", &TmdCustomMemTable::DesignActivation, &TmdCustomMemTable::SetDesignActivation, true);
}

void TmdCustomMemTable::GetChildren(const TGetChildProc& proc, TComponent* root) {
  if (root != this) return;
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    // Fields the open table created by itself are not stored, since the next opening makes them
    // again; stored, they would turn into persistent fields.
    if (dynamic_cast<TField*>(c) && DefaultFields() && Active()) continue;
    // A component that has a parent component is written through that parent, so passing it on
    // here would store it twice.
    if (!c->HasParent() || !c->GetParentComponent()) proc(c);
  }
}

void TmdCustomMemTable::LoadPersistent() {
  if (formData_) {
    // Moving the data out makes this a single load: a later opening finds nothing here. It is
    // dropped even when storing on the form has been switched off or no format is set.
    std::unique_ptr<TMemoryStream> data = std::move(formData_);
    if (storeDataOnForm_ && formFormat_) LoadStreamWithFormat(data.get(), formFormat_);
  }
  if (!persistent_ || persistentFile_.empty() || !persistentFormat_ || !FileExists(persistentFile_)) return;
  // Switched off during the load so that a nested call of SavePersistent or of this method returns
  // without touching the file being read. The guard switches it on again even if the load throws.
  persistent_ = false;
  auto back = ScopeExit([&] { persistent_ = true; });
  LoadFileWithFormat(persistentFile_, persistentFormat_);
  First();
}

}  // namespace kelnor
