/*
 * Feeds an export with columns and rows taken from a dataset, either directly or through a
 * data-bound grid. The shared database engine walks the dataset that GetDataset returns, saving
 * the cursor before a run and restoring it afterwards; its descendants decide which columns are
 * listed and, in selected-only mode, which rows are visited. No concrete grid class is named:
 * published properties are looked up by name, DetectGridKind sorts a grid by the properties it
 * has, and CreateGridEngine picks the engine to match. First must come before Eof and Next,
 * because it resets the row state those methods share.
 */
#include "DseDataEngines.h"

#include <algorithm>
#include <memory>

#include "DsExportBase.h"
#include "DseLanguage.h"
#include "framework/base/Properties.h"
#include "framework/data/DataSource.h"

namespace kelnor {

KELNOR_IMPLEMENT(TDseCustomDBDataEngine, TDseCustomDataEngine)
KELNOR_IMPLEMENT(TDseDatasetDataEngine, TDseCustomDBDataEngine)

// ---- Field facts ---------------------------------------------------------------------------

int FieldColumnWidth(TField* f) { return std::max({f->DisplayWidth(), f->DataSize(), f->Size()}); }

int FieldColumnPrecision(TField* f) {
  // A precision of 15 is reported as 0, the same answer as for fields that are not floating point.
  // Other values pass through, so 4 stays 4.
  if (auto* ff = dynamic_cast<TFloatField*>(f)) return ff->Precision() == 15 ? 0 : ff->Precision();
  return 0;
}

// Types that hold bulk data are settled from the field type alone, without reading their contents.
// The rest go through CellTypeOfValue, which also gets the current value.
TCellType FieldCellType(TField* f) {
  switch (f->DataType()) {
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
      return ctBLOB;
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      return ctMEMO;
    case ftGraphic:
      return ctGraphic;
    default:
      // The value may only be read while the dataset is open. For a closed dataset or a field
      // without one, an empty Variant is passed and the type has to be chosen without a value.
      return CellTypeOfValue(f->DataType(), f->DataSet() && f->DataSet()->Active() ? f->AsVariant() : Variant(),
                             false);
  }
}

// ---- TDseCustomDBDataEngine --------------------------------------------------------------

TDseCustomDBDataEngine::TDseCustomDBDataEngine(TComponent* owner) : TDseCustomDataEngine(owner) {}

void TDseCustomDBDataEngine::EnableControls() {
  if (TDataSet* ds = GetDataset()) ds->EnableControls();
}

void TDseCustomDBDataEngine::DisableControls() {
  if (TDataSet* ds = GetDataset()) ds->DisableControls();
}

void TDseCustomDBDataEngine::BeforeExecute() {
  TDseCustomDataEngine::BeforeExecute();
  TDataSet* ds = GetDataset();
  // Saved after the base call, so the bookmark holds whatever position that call leaves. An absent
  // or closed dataset gives an empty bookmark, which AfterExecute takes as nothing to restore.
  bookmark_ = ds && ds->Active() ? ds->GetBookmark() : TBookmark();
}

void TDseCustomDBDataEngine::AfterExecute() {
  TDseCustomDataEngine::AfterExecute();
  TDataSet* ds = GetDataset();
  // The export loop leaves the cursor at the end, so it is moved back here. The checks cover a
  // dataset closed during the run, a run that began without a position, and a bookmarked row that
  // no longer exists.
  if (ds && ds->Active() && !bookmark_.empty() && ds->BookmarkValid(bookmark_)) ds->GotoBookmark(bookmark_);
  // The bookmark is released whether or not it was used. If the dataset went away during the run
  // there is nobody to release it through, and clearing the local copy is enough.
  ds ? ds->FreeBookmark(bookmark_) : bookmark_.clear();
}

bool TDseCustomDBDataEngine::Eof() {
  TDataSet* ds = GetDataset();
  // The base answer is true, so the dataset decides. A missing or closed dataset counts as
  // finished, which ends the export loop before it reads a row.
  return TDseCustomDataEngine::Eof() && (!ds || !ds->Active() || ds->Eof());
}

void TDseCustomDBDataEngine::First() {
  TDseCustomDataEngine::First();
  if (TDataSet* ds = GetDataset()) ds->First();
}

void TDseCustomDBDataEngine::Next() {
  TDseCustomDataEngine::Next();
  if (TDataSet* ds = GetDataset()) ds->Next();
}

void TDseCustomDBDataEngine::GetColumnValue(TDseColumn* column, Variant& value) {
  TDseCustomDataEngine::GetColumnValue(column, value);
  TField* f = FindColumnField(column);
  // A column that matches no field gives Null rather than an error, so one misnamed column does
  // not stop the export.
  value = f ? f->AsVariant() : Variant::Null();
}

int TDseCustomDBDataEngine::RecordCount() {
  // Zero doubles as the mark for not yet counted. A count above zero is kept and returned without
  // asking the dataset again, while an empty or closed dataset is asked on every call.
  if (recordCount_ == 0) {
    TDataSet* ds = GetDataset();
    recordCount_ = ds && ds->Active() ? ds->RecordCount() : 0;
  }
  return recordCount_;
}

bool TDseCustomDBDataEngine::ColumnIsRequired(TDseColumn* column) {
  TField* f = FindColumnField(column);
  return f && f->Required();
}

bool TDseCustomDBDataEngine::ColumnIsReadOnly(TDseColumn* column) {
  TField* f = FindColumnField(column);
  return f && f->ReadOnly();
}

// Searches by name on every call and does not use the column's FieldLink. A missing dataset,
// column or field all give null, which the callers above turn into Null or false.
TField* TDseCustomDBDataEngine::FindColumnField(TDseColumn* column) {
  TDataSet* ds = GetDataset();
  return ds && column ? ds->FindField(column->FieldName()) : nullptr;
}

// Appends one column per field, hidden fields included, and leaves existing columns in place, so
// calling it twice on the same collection doubles the list.
void TDseCustomDBDataEngine::FillColumnsFromDataSet(TDataSet* ds, TDseColumns* columns, bool rightToLeft) {
  if (!ds || !columns) return;
  int n = ds->FieldCount();
  for (int k = 0; k < n; ++k) {
    // Reverses the reading order for right-to-left output: with three fields, k = 0, 1, 2 reads
    // fields 2, 1, 0.
    TField* f = ds->Fields()->Fields(rightToLeft ? n - 1 - k : k);
    TDseColumn* c = columns->Add();
    c->SetAlignment(f->Alignment());
    c->SetVisible(f->Visible());
    c->SetFieldName(f->FieldName());
    c->SetColor(0xFFFFFF);
    c->SetWidth(FieldColumnWidth(f));
    c->SetPrecision(FieldColumnPrecision(f));
    c->SetDataType(FieldCellType(f));
    c->Title()->SetCaption(f->DisplayLabel());
    c->Title()->SetAlignment(f->Alignment());
    // Adds bold to the style already there, so other style flags on the title font survive.
    c->Title()->Font()->SetStyle(c->Title()->Font()->Style() | fsBold);
    c->Title()->SetColor(clDseTitle);
  }
}

// ---- TDseDatasetDataEngine -----------------------------------------------------------------

TDseDatasetDataEngine::TDseDatasetDataEngine(TComponent* owner) : TDseCustomDBDataEngine(owner) {}

// Called from this destructor because the object is still complete here: any virtual call made
// from it still reaches this class's overrides, which would no longer be so in a base destructor.
TDseDatasetDataEngine::~TDseDatasetDataEngine() { Destroying(); }

void TDseDatasetDataEngine::SetDataset(TDataSet* ds) {
  // Returning early for the same dataset avoids dropping and repeating the registration. Otherwise
  // the old dataset is released before the new one is registered, so only the current one notifies
  // this engine.
  if (ds == dataset_) return;
  if (dataset_) dataset_->RemoveFreeNotification(this);
  dataset_ = ds;
  if (dataset_) dataset_->FreeNotification(this);
}

void TDseDatasetDataEngine::Notification(TComponent* c, TOperation op) {
  TDseCustomDBDataEngine::Notification(c, op);
  // The dataset is not owned and may be destroyed first. Clearing the pointer turns the engine
  // into one without data instead of leaving it with a dangling pointer.
  if (op == opRemove && c == dataset_) dataset_ = nullptr;
}

void TDseDatasetDataEngine::FillColumns(TDseColumns* columns, TDseColumnBands* bands, bool rightToLeft) {
  TDseCustomDataEngine::FillColumns(columns, bands, rightToLeft);
  FillColumnsFromDataSet(dataset_, columns, rightToLeft);
}

// With SelectedRecordOnly only the current record is exported, without
// moving the dataset.
bool TDseDatasetDataEngine::Eof() {
  if (SelectedRecordOnly) return oneRowDone_;
  return TDseCustomDBDataEngine::Eof();
}

void TDseDatasetDataEngine::First() {
  if (SelectedRecordOnly) {
    TDseCustomDataEngine::First();
    // Rearms the single row. Without this, a second run would find oneRowDone_ still true and
    // export nothing. Only the outer base is called, skipping the database version that would move
    // the cursor.
    oneRowDone_ = false;
    return;
  }
  TDseCustomDBDataEngine::First();
}

void TDseDatasetDataEngine::Next() {
  if (SelectedRecordOnly) {
    TDseCustomDataEngine::Next();
    // One step ends the run: Eof is false after First and true after this, so the loop body runs
    // exactly once.
    oneRowDone_ = true;
    return;
  }
  TDseCustomDBDataEngine::Next();
}

int TDseDatasetDataEngine::RecordCount() {
  if (SelectedRecordOnly) return 1;
  return TDseCustomDBDataEngine::RecordCount();
}

}  // namespace kelnor

// ---- Grid engines ------------------------------------------------------------------------

namespace kelnor {

KELNOR_IMPLEMENT(TDseCustomGridDataEngine, TDseCustomDBDataEngine)
KELNOR_IMPLEMENT(TDseDBGridDataEngine, TDseCustomGridDataEngine)
KELNOR_IMPLEMENT(TDseSelectGridDataEngine, TDseCustomGridDataEngine)
KELNOR_IMPLEMENT(TDseDBStringGridDataEngine, TDseCustomGridDataEngine)

namespace {

bool IsObjectProp(const TPropInfo* p) { return p && (p->Kind == TPropKind::Object || p->Kind == TPropKind::Component); }

// Returns null for a null object, one that is not persistent, or an unknown name. The helpers
// below build on this, so they can be called with grid_ unset and give their fallback answer.
const TPropInfo* FindProp(TObject* o, const char* name) {
  auto* p = dynamic_cast<TPersistent*>(o);
  return p ? PropertiesOf(p).Find(name) : nullptr;
}

TPersistent* ObjectProp(TObject* o, const char* name) {
  const TPropInfo* p = FindProp(o, name);
  return IsObjectProp(p) && p->GetObj ? p->GetObj(o) : nullptr;
}

// Whether the items of a collection have a published "FieldName".
bool ItemsHaveFieldName(TPersistent* columns) {
  auto* c = dynamic_cast<TCollection*>(columns);
  if (!c) return false;
  // An existing item answers for the whole collection. An empty one has nothing to look at, so a
  // temporary item of its class is created below, examined and deleted.
  if (c->Count() > 0) return FindProp(c->Items(0), "FieldName") != nullptr;
  if (!c->ItemClass() || !c->ItemClass()->CanCreate()) return false;
  std::unique_ptr<TObject> item(c->ItemClass()->Create());
  return FindProp(item.get(), "FieldName") != nullptr;
}

int64_t OrdProp(TObject* o, const char* name, int64_t def) {
  const TPropInfo* p = FindProp(o, name);
  return p && p->GetOrd ? p->GetOrd(o) : def;
}

bool HasOrdProp(TObject* o, const char* name) {
  const TPropInfo* p = FindProp(o, name);
  return p && p->GetOrd;
}

AnsiString StrProp(TObject* o, const char* name) {
  const TPropInfo* p = FindProp(o, name);
  if (p && p->GetStr) return p->GetStr(o);
  if (p && p->GetWStr) return WideToAnsi(p->GetWStr(o));
  return AnsiString();
}

// Tells a missing property from one that holds an empty text, which StrProp alone cannot do.
// Callers use it to let a deliberately blank caption win over the field's label.
bool HasStrProp(TObject* o, const char* name) {
  const TPropInfo* p = FindProp(o, name);
  return p && (p->GetStr || p->GetWStr);
}

void AssignFontProp(TObject* o, const char* name, TFont* target) {
  if (auto* f = dynamic_cast<TFont*>(ObjectProp(o, name))) target->Assign(f);
}

// Width, precision and cell type of a grid column from its dataset field.
void TypeFromField(TDseColumn* c, TField* f) {
  c->SetWidth(f ? f->DisplayWidth() : 10);
  c->SetPrecision(f ? FieldColumnPrecision(f) : 0);
  c->SetDataType(f ? FieldCellType(f) : ctString);
}

// The engines refuse a grid of the wrong kind with the same text as the
// component's own grid property. The text for a missing property would
// name the given control as a property that is "not specified", which
// tells the user the opposite of what went wrong.
[[noreturn]] void NotSupported(TControl* grid) {
  throw EDseNotSupportedClassException(Format(DseDefaultText(1), {grid->Name()}));
}

}  // namespace

// Classifies a control by its published properties, testing the most specific shape first, so a
// grid with both suitable Columns and a Selected list counts as a data grid. On failure kind is
// left untouched, and CreateGridEngine relies on that to keep its default.
bool DetectGridKind(TControl* control, TDseGridKind& kind) {
  if (!dynamic_cast<TCustomControl*>(control)) return false;
  // Tests that the property exists, not that it is set, so a grid not yet connected to data is
  // still recognised. A null control has already failed the cast above.
  if (!IsObjectProp(FindProp(control, "DataSource"))) return false;
  // Having Columns is not enough: the items need a FieldName too. A grid whose columns lack it
  // goes on to the Selected and Fields tests.
  if (IsObjectProp(FindProp(control, "Columns")) && ItemsHaveFieldName(ObjectProp(control, "Columns"))) {
    kind = gkDataGrid;
    return true;
  }
  if (IsObjectProp(FindProp(control, "Selected"))) {
    kind = gkSelectionGrid;
    return true;
  }
  if (IsObjectProp(FindProp(control, "Fields"))) {
    kind = gkFieldListGrid;
    return true;
  }
  return false;
}

TDataSet* GetGridDataSet(TControl* control) {
  if (!control) return nullptr;
  auto* source = dynamic_cast<TDataSource*>(ObjectProp(control, "DataSource"));
  return source ? source->DataSet() : nullptr;
}

TDseCustomGridDataEngine::TDseCustomGridDataEngine(TComponent* owner) : TDseCustomDBDataEngine(owner) {}

TDseCustomGridDataEngine::~TDseCustomGridDataEngine() { Destroying(); }

void TDseCustomGridDataEngine::SetDBGrid(TCustomControl* grid) {
  if (grid == grid_) return;
  if (grid_) grid_->RemoveFreeNotification(this);
  grid_ = grid;
  if (grid_) grid_->FreeNotification(this);
}

void TDseCustomGridDataEngine::Notification(TComponent* c, TOperation op) {
  TDseCustomDBDataEngine::Notification(c, op);
  if (op == opRemove && c == grid_) grid_ = nullptr;
}

void TDseCustomGridDataEngine::FillColumns(TDseColumns* columns, TDseColumnBands* bands, bool rightToLeft) {
  TDseCustomDataEngine::FillColumns(columns, bands, rightToLeft);
  FillColumnsFromDataSet(GetDataset(), columns, rightToLeft);
}

void TDseCustomGridDataEngine::FillColumnsFromCollection(TCollection* items, TDseColumns* columns,
                                                         bool rightToLeft) {
  if (!columns) return;
  // A grid without explicit columns shows its dataset's fields, so an absent or empty collection
  // falls back to those.
  if (!items || items->Count() == 0) {
    FillColumnsFromDataSet(GetDataset(), columns, rightToLeft);
    return;
  }
  TDataSet* ds = GetDataset();
  int n = items->Count();
  for (int k = 0; k < n; ++k) {
    TCollectionItem* item = items->Items(rightToLeft ? n - 1 - k : k);
    TDseColumn* c = columns->Add();
    c->SetFieldName(StrProp(item, "FieldName"));
    TField* f = ds ? ds->FindField(c->FieldName()) : nullptr;
    // The grid column's own setting wins. The field's alignment is used when the item has no such
    // property, and left alignment when there is no field either.
    c->SetAlignment(static_cast<TAlignment>(OrdProp(item, "Alignment", f ? f->Alignment() : taLeftJustify)));
    c->SetColor(static_cast<TColor>(OrdProp(item, "Color", 0xFFFFFF)));
    AssignFontProp(item, "Font", c->Font());
    c->SetVisible(OrdProp(item, "Visible", 1) != 0);
    TypeFromField(c, f);
    TDseColumnTitle* title = c->Title();
    // Only a starting caption: the field's label, or the field name when there is no field. The
    // title found on the grid column replaces it below.
    title->SetCaption(f ? f->DisplayLabel() : c->FieldName());
    // Grids publish a column title either as an object with its own caption, font and colours or
    // as plain text. The object form is tried first, and each of its properties is copied only if
    // it exists.
    if (TPersistent* t = ObjectProp(item, "Title")) {
      if (HasStrProp(t, "Caption")) title->SetCaption(StrProp(t, "Caption"));
      if (HasOrdProp(t, "Alignment")) title->SetAlignment(static_cast<TAlignment>(OrdProp(t, "Alignment", 0)));
      AssignFontProp(t, "Font", title->Font());
      if (HasOrdProp(t, "Color")) title->SetColor(static_cast<TColor>(OrdProp(t, "Color", clDseTitle)));
    } else if (HasStrProp(item, "Title")) {
      title->SetCaption(StrProp(item, "Title"));
    }
  }
}

// ---- TDseDBGridDataEngine ----------------------------------------------------------------

void TDseDBGridDataEngine::FillColumns(TDseColumns* columns, TDseColumnBands* bands, bool rightToLeft) {
  TDseCustomDataEngine::FillColumns(columns, bands, rightToLeft);
  FillColumnsFromCollection(dynamic_cast<TCollection*>(ObjectProp(grid_, "Columns")), columns, rightToLeft);
}

TStrings* TDseDBGridDataEngine::SelectedRows() const {
  return grid_ ? dynamic_cast<TStrings*>(ObjectProp(grid_, "SelectedRows")) : nullptr;
}

void TDseDBGridDataEngine::GotoSelected() {
  TStrings* rows = SelectedRows();
  TDataSet* ds = GetDataset();
  // Past the last selected row the cursor stays where it is; Eof reports the end from the same
  // index.
  if (!rows || !ds || selectedIndex_ >= rows->Count()) return;
  const AnsiString& s = rows->Strings(selectedIndex_);
  // The grid's list keeps each bookmark as raw bytes in a string, so the bytes are copied
  // unchanged into a TBookmark before it is checked and used.
  TBookmark bm(s.begin(), s.end());
  if (ds->BookmarkValid(bm)) ds->GotoBookmark(bm);
}

bool TDseDBGridDataEngine::Eof() {
  if (!SelectedRecordOnly) return TDseCustomGridDataEngine::Eof();
  TStrings* rows = SelectedRows();
  // In this mode the end depends on selectedIndex_ and not on the dataset, whose cursor jumps
  // between selected rows. With rows at 0, 1 and 2, the third Next makes the index 3 and ends the
  // run.
  return !rows || selectedIndex_ >= rows->Count();
}

void TDseDBGridDataEngine::First() {
  if (!SelectedRecordOnly) return TDseCustomGridDataEngine::First();
  TDseCustomDataEngine::First();
  selectedIndex_ = 0;
  GotoSelected();
}

void TDseDBGridDataEngine::Next() {
  if (!SelectedRecordOnly) return TDseCustomGridDataEngine::Next();
  TDseCustomDataEngine::Next();
  ++selectedIndex_;
  GotoSelected();
}

int TDseDBGridDataEngine::RecordCount() {
  if (!SelectedRecordOnly) return TDseCustomGridDataEngine::RecordCount();
  TStrings* rows = SelectedRows();
  return rows ? rows->Count() : 0;
}

// ---- TDseSelectGridDataEngine ------------------------------------------------------------

void TDseSelectGridDataEngine::SetDBGrid(TCustomControl* grid) {
  TDseGridKind kind;
  // A null grid skips the check, so the engine can be detached. The order of the tests also
  // matters: kind has no value until DetectGridKind returns true, and only then is it compared.
  if (grid && (!DetectGridKind(grid, kind) || kind != gkSelectionGrid)) NotSupported(grid);
  TDseCustomGridDataEngine::SetDBGrid(grid);
}

// The grid's "Selected" list names the shown columns as
// "field<TAB>width<TAB>label"; an empty list is filled from the dataset's
// visible fields so that the grid shows what is exported.
void TDseSelectGridDataEngine::FillColumns(TDseColumns* columns, TDseColumnBands* bands, bool rightToLeft) {
  TDseCustomDataEngine::FillColumns(columns, bands, rightToLeft);
  auto* selected = dynamic_cast<TStrings*>(ObjectProp(grid_, "Selected"));
  TDataSet* ds = GetDataset();
  if (!selected || !columns) return;
  // Writes to the grid's own list, in field order. The right-to-left reversal is applied only when
  // the list is read back below, so the grid's order is not affected by it.
  if (selected->Count() == 0 && ds) {
    for (int i = 0; i < ds->FieldCount(); ++i) {
      TField* f = ds->Fields()->Fields(i);
      if (f->Visible())
        selected->Add(f->FieldName() + "\t" + IntToStr(f->DisplayWidth()) + "\t" + f->DisplayLabel());
    }
  }
  int n = selected->Count();
  for (int k = 0; k < n; ++k) {
    AnsiString entry = selected->Strings(rightToLeft ? n - 1 - k : k);
    size_t tab1 = entry.find('\t');
    size_t tab2 = tab1 == AnsiString::npos ? AnsiString::npos : entry.find('\t', tab1 + 1);
    // For "NAME<TAB>20<TAB>Customer" tab1 is 4 and tab2 is 7, so the name is the first 4
    // characters, the width is the 2 characters from position 5 and the label starts at 8. Without
    // a tab the whole entry is the name.
    AnsiString name = entry.substr(0, tab1);
    TField* f = ds ? ds->FindField(name) : nullptr;
    TDseColumn* c = columns->Add();
    c->SetFieldName(name);
    TypeFromField(c, f);
    // Without a second tab the length becomes very large and substr stops at the end of the entry.
    // Text that is not a number leaves the width set by TypeFromField.
    if (tab1 != AnsiString::npos) c->SetWidth(StrToIntDef(entry.substr(tab1 + 1, tab2 - tab1 - 1), c->Width()));
    c->SetAlignment(f ? f->Alignment() : taLeftJustify);
    c->SetVisible(f ? f->Visible() : true);
    c->SetColor(static_cast<TColor>(OrdProp(grid_, "Color", 0xFFFFFF)));
    AssignFontProp(grid_, "Font", c->Font());
    // The label in the list comes first, then the field's label, then the bare name, so even an
    // unknown field gets a heading.
    c->Title()->SetCaption(tab2 != AnsiString::npos ? entry.substr(tab2 + 1) : f ? f->DisplayLabel() : name);
    c->Title()->SetAlignment(c->Alignment());
    AssignFontProp(grid_, "TitleFont", c->Title()->Font());
    c->Title()->SetColor(clDseTitle);
  }
}

void TDseSelectGridDataEngine::First() {
  TDseCustomGridDataEngine::First();
  // Counts rows alongside the dataset cursor, since ColumnHasField needs the row's position. Both
  // must be reset together.
  row_ = 0;
}

void TDseSelectGridDataEngine::Next() {
  TDseCustomGridDataEngine::Next();
  ++row_;
}

bool TDseSelectGridDataEngine::ColumnHasField(int columnIndex) {
  // With footers on, the last row is the footer and has no field in any column. For 5 records that
  // is row_ 4, as counting starts at 0.
  if (exportFooters_ && row_ == RecordCount() - 1) return false;
  return TDseCustomGridDataEngine::ColumnHasField(columnIndex);
}

// ---- TDseDBStringGridDataEngine ----------------------------------------------------------

void TDseDBStringGridDataEngine::SetDBGrid(TCustomControl* grid) {
  TDseGridKind kind;
  if (grid && (!DetectGridKind(grid, kind) || kind != gkFieldListGrid)) NotSupported(grid);
  TDseCustomGridDataEngine::SetDBGrid(grid);
}

void TDseDBStringGridDataEngine::FillColumns(TDseColumns* columns, TDseColumnBands* bands, bool rightToLeft) {
  TDseCustomDataEngine::FillColumns(columns, bands, rightToLeft);
  auto* items = dynamic_cast<TCollection*>(ObjectProp(grid_, "Columns"));
  // Detection only guarantees a Fields property, so Columns is preferred when it holds a
  // collection and Fields is the second choice. If neither does, the shared filler uses the
  // dataset's fields.
  if (!items) items = dynamic_cast<TCollection*>(ObjectProp(grid_, "Fields"));
  FillColumnsFromCollection(items, columns, rightToLeft);
}

TDseCustomDataEngine* CreateGridEngine(TCustomControl* grid) {
  // Starts as gkDataGrid because detection leaves it alone for a control it does not recognise, so
  // such a grid gets the general engine.
  TDseGridKind kind = gkDataGrid;
  DetectGridKind(grid, kind);
  TDseCustomGridDataEngine* e;
  switch (kind) {
    case gkSelectionGrid: e = new TDseSelectGridDataEngine(nullptr); break;
    case gkFieldListGrid: e = new TDseDBStringGridDataEngine(nullptr); break;
    default: e = new TDseDBGridDataEngine(nullptr); break;
  }
  // The engine is created without an owner, so the caller must delete it. It was chosen by the
  // same detection that the specialised setters use, so their kind check agrees with the choice.
  e->SetDBGrid(grid);
  return e;
}

}  // namespace kelnor
