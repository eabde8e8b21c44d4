/*
 * Describes a dataset's columns and indexes and builds field objects from the column definitions.
 * Column definitions form a tree: a definition may own a collection of children whose owner is
 * that definition, and numbering and the search for the dataset climb this chain to the outermost
 * collection. Names are compared without regard to case, and failed lookups by Find end in an
 * EDatabaseError. Index definitions keep their columns as one text separated by semicolons, which
 * is split again whenever an index is sought by its fields.
 */
#include "FieldDefs.h"

#include <memory>

#include "DataSet.h"

namespace kelnor {

KELNOR_IMPLEMENT(EDatabaseError, Exception)
KELNOR_IMPLEMENT(TFieldDef, TCollectionItem)
KELNOR_IMPLEMENT(TFieldDefs, TOwnedCollection)
KELNOR_IMPLEMENT(TIndexDef, TCollectionItem)
KELNOR_IMPLEMENT(TIndexDefs, TOwnedCollection)

void DatabaseError(const AnsiString& message, TComponent* component) {
  // Both paths throw, and callers rely on it: Find goes on to use its index with no further test.
  // A component named Query1 puts "Query1: " before the message.
  if (component && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

void DatabaseErrorFmt(const AnsiString& message, std::initializer_list<TVarRec> args, TComponent* component) {
  DatabaseError(Format(message, args), component);
}

AnsiString FieldTypeName(TFieldType t) {
  // Indexed by the enum's number, so the order must match TFieldType. A type added without a name
  // here would leave a null pointer in its slot.
  static const char* const kNames[FieldTypeCount] = {
      "Unknown",  "String",     "Smallint",  "Integer",  "Word",        "Boolean",  "Float",    "Currency",
      "BCD",      "Date",       "Time",      "DateTime", "Bytes",       "VarBytes", "AutoInc",  "Blob",
      "Memo",     "Graphic",    "FmtMemo",   "ParadoxOle", "DBaseOle",  "TypedBinary", "Cursor", "FixedChar",
      "WideString", "Largeint", "ADT",       "Array",    "Reference",   "DataSet",  "OraBlob",  "OraClob",
      "Variant",  "Interface",  "IDispatch", "Guid",     "TimeStamp",   "FMTBcd"};
  int i = static_cast<int>(t);
  // Numbers outside 0 to 37, which stored data could hold, give "Unknown" instead of reading past
  // the table.
  return i >= 0 && i < FieldTypeCount ? kNames[i] : "Unknown";
}

bool IsBlobType(TFieldType t) {
  switch (t) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob: case ftOraClob:
      return true;
    default:
      return false;
  }
}

// For "A; B" and pos 1 the scan stops at 2, returns "A" and sets pos to 3; the next call returns
// "B" and sets pos to 5, past the length of 4, which ends the callers' loops. A trailing semicolon
// adds no empty name, but "A;;B" yields one in the middle.
AnsiString ExtractFieldName(const AnsiString& fields, int& pos) {
  int i = pos;
  while (i <= Length(fields) && fields[static_cast<size_t>(i - 1)] != ';') ++i;
  AnsiString r = Trim(Copy(fields, pos, i - pos));
  if (i <= Length(fields) && fields[static_cast<size_t>(i - 1)] == ';') ++i;
  pos = i;
  return r;
}

// ---- TFieldDef ------------------------------------------------------------------------

namespace {
TCollectionItem* MakeFieldDef(TCollection* c) { return new TFieldDef(c); }
TCollectionItem* MakeIndexDef(TCollection* c) { return new TIndexDef(c); }
}  // namespace

TFieldDef::TFieldDef(TCollection* owner) : TCollectionItem(owner) {}

// The child collection belongs to this definition alone and goes with it.
TFieldDef::~TFieldDef() { delete childDefs_; }

void TFieldDef::SetName(const AnsiString& name) {
  if (name_ == name) return;
  if (auto* defs = static_cast<TFieldDefs*>(Collection())) {
    int i = defs->IndexOf(name);
    // Finding itself is no clash, so a change of case only, such as "id" to "ID", is accepted. A
    // definition outside a collection is not checked at all.
    if (i >= 0 && defs->Items(i) != this) DatabaseErrorFmt(dbmsg::DuplicateFieldName, {name});
  }
  name_ = name;
  Changed(false);
}

void TFieldDef::SetDataType(TFieldType t) {
  dataType_ = t;
  Changed(false);
}

void TFieldDef::SetRequired(bool on) {
  if (on)
    attributes_ |= faRequired;
  else
    attributes_ &= ~faRequired;
  Changed(false);
}

TFieldDefs* TFieldDef::ChildDefs() {
  // Passing this as owner is what lets ParentDef and DataSet climb from the children. HasChildDefs
  // tests for children without creating the collection.
  if (!childDefs_) childDefs_ = new TFieldDefs(this);
  return childDefs_;
}

bool TFieldDef::HasChildDefs() const { return childDefs_ && childDefs_->Count() > 0; }

TFieldDef* TFieldDef::ParentDef() const {
  auto* defs = static_cast<TFieldDefs*>(Collection());
  return defs ? defs->ParentDef() : nullptr;
}

namespace {
// Numbers definitions in order, children after their parent (an array's
// children Size times); returns true when `target` was reached.
bool NumberDefs(const TFieldDefs* defs, const TFieldDef* target, int& no) {
  for (int i = 0; i < defs->Count(); ++i) {
    TFieldDef* d = defs->Items(i);
    ++no;
    // Stops at the first hit, so a child of an array gets the number of its first repetition.
    if (d == target) return true;
    if (d->HasChildDefs()) {
      // With ID, an array Tags of Size 3 holding one child, and Name, the numbers are ID 1, Tags
      // 2, the child 3 to 5 and Name 6. A Size of 0 or less still counts the children once.
      int repeats = d->DataType() == ftArray ? std::max(d->Size(), 1) : 1;
      for (int r = 0; r < repeats; ++r)
        if (NumberDefs(d->ChildDefs(), target, no)) return true;
    }
  }
  return false;
}
}  // namespace

int TFieldDef::FieldNo() const {
  const TFieldDefs* top = static_cast<TFieldDefs*>(Collection());
  if (!top) return 0;
  while (top->ParentDef()) top = static_cast<TFieldDefs*>(top->ParentDef()->Collection());
  // Counting starts at the outermost collection, because a nested definition's number depends on
  // everything placed before its parent. A definition in no collection has already returned 0.
  int no = 0;
  return NumberDefs(top, this, no) ? no : 0;
}

TField* TFieldDef::CreateField(TComponent* owner) {
  TFieldDefs* defs = static_cast<TFieldDefs*>(Collection());
  TDataSet* ds = defs ? defs->DataSet() : nullptr;
  // The dataset may choose its own field class for a type; the default class serves definitions
  // that belong to no dataset.
  TClass cls = ds ? ds->GetFieldClass(dataType_) : DefaultFieldClass(dataType_);
  if (!cls) DatabaseErrorFmt(dbmsg::UnknownFieldType, {name_});
  // Held here until the end, so a setter that throws does not leak the half-built field.
  std::unique_ptr<TField> field(static_cast<TField*>(cls->Create(owner)));
  field->SetDataType(dataType_);
  field->SetSize(size_);
  field->SetFieldName(name_);
  field->SetRequired(Required());
  field->SetReadOnly((attributes_ & faReadonly) != 0);
  if (internalCalc_) field->SetFieldKind(fkInternalCalc);
  // A precision of 0 means none was given and leaves the float field's own value, whereas the BCD
  // field below takes the number as it is.
  if (auto* f = dynamic_cast<TFloatField*>(field.get()); f && precision_ > 0) f->SetPrecision(precision_);
  if (auto* f = dynamic_cast<TBCDField*>(field.get())) f->SetPrecision(precision_);
  if (auto* f = dynamic_cast<TStringField*>(field.get())) f->SetFixedChar(dataType_ == ftFixedChar);
  if (attributes_ & faHiddenCol) field->SetVisible(false);
  // Joined last, when the field already has its type, size and name. Child definitions are not
  // turned into fields here.
  if (ds) field->SetDataSet(ds);
  return field.release();
}

void TFieldDef::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TFieldDef*>(source);
  if (!s) return TCollectionItem::Assign(source);
  // Set directly, without the duplicate check of SetName, so whoever copies within one collection
  // must keep the names distinct.
  name_ = s->name_;
  dataType_ = s->dataType_;
  size_ = s->size_;
  precision_ = s->precision_;
  attributes_ = s->attributes_;
  internalCalc_ = s->internalCalc_;
  // The children are copied into this definition's own collection, not shared. When the source has
  // none, old children are cleared so that they don't outlive the structure they described.
  if (s->HasChildDefs())
    ChildDefs()->Assign(s->childDefs_);
  else if (childDefs_)
    childDefs_->Clear();
  Changed(false);
}

// ---- TFieldDefs -----------------------------------------------------------------------

TFieldDefs::TFieldDefs(TPersistent* owner)
    : TOwnedCollection(owner, TFieldDef::StaticClass(), &MakeFieldDef) {}

void TFieldDefs::Add(const AnsiString& name, TFieldType type, int size, bool required) {
  if (name.empty()) DatabaseError(dbmsg::FieldNameMissing);
  // Both checks come before AddFieldDef, so a refused name leaves no empty definition in the
  // collection.
  if (IndexOf(name) >= 0) DatabaseErrorFmt(dbmsg::DuplicateFieldName, {name});
  TFieldDef* d = AddFieldDef();
  d->SetName(name);
  d->SetDataType(type);
  d->SetSize(size);
  d->SetRequired(required);
}

int TFieldDefs::IndexOf(const AnsiString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), name)) return i;
  return -1;
}

TFieldDef* TFieldDefs::Find(const AnsiString& name) const {
  int i = IndexOf(name);
  // The dataset is passed so that its name, if it has one, leads the message.
  if (i < 0) DatabaseErrorFmt(dbmsg::FieldNotFound, {name}, DataSet());
  return Items(i);
}

// The owner is either a definition or something else such as the dataset; a null result marks the
// outermost collection.
TFieldDef* TFieldDefs::ParentDef() const { return dynamic_cast<TFieldDef*>(const_cast<TFieldDefs*>(this)->GetOwner()); }

TDataSet* TFieldDefs::DataSet() const {
  const TFieldDefs* defs = this;
  while (TFieldDef* parent = defs->ParentDef()) {
    defs = static_cast<TFieldDefs*>(parent->Collection());
    // A parent definition that sits in no collection breaks the chain, so there is no dataset to
    // report.
    if (!defs) return nullptr;
  }
  return dynamic_cast<TDataSet*>(const_cast<TFieldDefs*>(defs)->GetOwner());
}

void TFieldDefs::Update() {
  // The flag is only read here; until SetUpdated(true) is called, each Update asks the dataset
  // again.
  if (TDataSet* ds = DataSet(); ds && !updated_) ds->InitFieldDefs();
}

// ---- TIndexDef(s) ------------------------------------------------------------------------

TIndexDef::TIndexDef(TCollection* owner) : TCollectionItem(owner) {}

void TIndexDef::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TIndexDef*>(source);
  if (!s) return TCollectionItem::Assign(source);
  name_ = s->name_;
  fields_ = s->fields_;
  expression_ = s->expression_;
  descFields_ = s->descFields_;
  caseInsFields_ = s->caseInsFields_;
  options_ = s->options_;
}

TIndexDefs::TIndexDefs(TPersistent* owner) : TOwnedCollection(owner, TIndexDef::StaticClass(), &MakeIndexDef) {}

void TIndexDefs::Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options) {
  TIndexDef* d = AddIndexDef();
  d->SetName(name);
  // With ixExpression the fields argument holds the expression text, and the field list stays
  // empty.
  if (options & ixExpression)
    d->SetExpression(fields);
  else
    d->SetFields(fields);
  d->SetOptions(options);
}

int TIndexDefs::IndexOf(const AnsiString& name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), name)) return i;
  return -1;
}

TIndexDef* TIndexDefs::Find(const AnsiString& name) const {
  int i = IndexOf(name);
  if (i < 0) DatabaseErrorFmt(dbmsg::IndexNotFound, {name});
  return Items(i);
}

TIndexDef* TIndexDefs::GetIndexForFields(const AnsiString& fields, bool caseInsensitive) const {
  std::vector<AnsiString> wanted;
  for (int pos = 1; pos <= Length(fields);) wanted.push_back(ExtractFieldName(fields, pos));
  // An empty list would match the first index with the right options, as there would be nothing to
  // compare.
  if (wanted.empty()) return nullptr;
  for (int i = 0; i < Count(); ++i) {
    TIndexDef* d = Items(i);
    // Expression indexes have no field list to compare. The case option must agree both ways, so a
    // case-insensitive index is also passed over when a case-sensitive one is asked for.
    if ((d->Options() & ixExpression) || ((d->Options() & ixCaseInsensitive) != 0) != caseInsensitive) continue;
    std::vector<AnsiString> have;
    for (int pos = 1; pos <= Length(d->Fields());) have.push_back(ExtractFieldName(d->Fields(), pos));
    if (have.size() < wanted.size()) continue;
    bool match = true;
    // Compares position by position: "A" matches an index on "A;B", but "B" does not, since the
    // order of the columns counts. An index on "A" was already skipped above for a request of
    // "A;B".
    for (size_t k = 0; k < wanted.size() && match; ++k) match = AnsiSameText(have[k], wanted[k]);
    if (match) return d;
  }
  return nullptr;
}

}  // namespace kelnor
