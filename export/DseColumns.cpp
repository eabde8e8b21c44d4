/*
 * Holds the settings of an export table (columns with titles, bands, groupings, page setup), the
 * event-driven source of its rows, and the mapping between field types and cell types. Columns,
 * titles, bands and groupings own a font each. Settings are copied through Assign and streamed
 * through DeclareProperties, so a new setting that must survive both needs an entry in both. The
 * data engine keeps no rows itself: it forwards to event handlers, which supply columns, values
 * and the record count. CellTypeOfValue picks a cell type from a field type and a value, and
 * CellTypeToFieldType goes back with less detail.
 */
#include "DseColumns.h"

#include "framework/base/Properties.h"

namespace kelnor {

KELNOR_IMPLEMENT(TDseFontProperties, TPersistent)
KELNOR_IMPLEMENT(TDseColumnTitle, TPersistent)
KELNOR_IMPLEMENT(TDseColumn, TCollectionItem)
KELNOR_IMPLEMENT(TDseColumns, TOwnedCollection)
KELNOR_IMPLEMENT(TDseColumnBand, TCollectionItem)
KELNOR_IMPLEMENT(TDseColumnBands, TOwnedCollection)
KELNOR_IMPLEMENT(TDseGrouping, TCollectionItem)
KELNOR_IMPLEMENT(TDseGroupings, TOwnedCollection)
KELNOR_IMPLEMENT(TDsePageSetup, TPersistent)
KELNOR_IMPLEMENT(TDseCustomDataEngine, TComponent)

namespace {

// A collection item copy runs inside BeginUpdate/EndUpdate of its
// collection; EndUpdate also runs when the copy fails.
template <class F>
void InCollectionUpdate(TCollectionItem* item, F copy) {
  // An item that belongs to no collection gives null here; the copy then runs without the update
  // bracket.
  TCollection* c = item->Collection();
  if (c) c->BeginUpdate();
  // The guard is built only after BeginUpdate has returned, so EndUpdate is not called for an
  // update that never began. A local struct cannot use the function's own variables, hence its
  // separate copy of the pointer.
  struct End {
    TCollection* c;
    ~End() {
      if (c) c->EndUpdate();
    }
  } end{c};
  copy();
}

}  // namespace

// ---- TDseColumnTitle -------------------------------------------------------------------

TDseColumnTitle::TDseColumnTitle(TDseColumn* column) : column_(column), font_(new TFont()) {}

TDseColumnTitle::~TDseColumnTitle() { delete font_; }

TPersistent* TDseColumnTitle::GetOwner() { return column_; }

// Copies the look of the title but not column_, so the target stays with its own column. The font
// is copied by content: each title deletes its own font, and sharing the pointer would delete it
// twice. A source of another class, or null, fails the cast and goes to the inherited Assign.
void TDseColumnTitle::Assign(TPersistent* source) {
  if (auto* t = dynamic_cast<TDseColumnTitle*>(source)) {
    caption_ = t->caption_;
    alignment_ = t->alignment_;
    font_->Assign(t->font_);
    color_ = t->color_;
    return;
  }
  TPersistent::Assign(source);
}

// ---- TDseColumn -------------------------------------------------------------------------

TDseColumn::TDseColumn(TCollection* collection)
    : TCollectionItem(collection), font_(new TFont()), title_(new TDseColumnTitle(this)) {}

// The column owns both objects. The title merely points back to the column and frees its own font
// itself.
TDseColumn::~TDseColumn() {
  delete title_;
  delete font_;
}

// Members are set directly, without the setters, inside one collection update, so the collection
// sees a single change instead of one per member. The title is copied through its own Assign and
// stays a separate object. The link set by SetFieldLink is not copied; only the field name is.
void TDseColumn::Assign(TPersistent* source) {
  auto* c = dynamic_cast<TDseColumn*>(source);
  if (!c) {
    TPersistent::Assign(source);
    return;
  }
  InCollectionUpdate(this, [&] {
    fieldName_ = c->fieldName_;
    font_->Assign(c->font_);
    color_ = c->color_;
    width_ = c->width_;
    precision_ = c->precision_;
    alignment_ = c->alignment_;
    visible_ = c->visible_;
    dataType_ = c->dataType_;
    columnKind_ = c->columnKind_;
    bandIndex_ = c->bandIndex_;
    title_->Assign(c->title_);
  });
}

// ---- TDseColumns ------------------------------------------------------------------------

TDseColumns::TDseColumns(TPersistent* owner) : TOwnedCollection(owner, TDseColumn::StaticClass()) {}

// Drops the links while the columns stay in the list, so that no column keeps pointing to a field
// that may go away before it.
void TDseColumns::ClearFieldLinks() {
  for (int i = 0; i < Count(); ++i) Items(i)->SetFieldLink(nullptr);
}

// Length of the unbroken run of visible columns of one band, counted from start. A hidden column
// ends the run just as a column of another band does. With band indexes 0, 1, 1, 0, 1, all
// visible, band 1 from start 1 gives 2: the column at 3 stops the count and the one at 4 is not
// reached. A start below 0 or past the last column gives 0.
int TDseColumns::CountBandColumns(int bandIndex, int start) const {
  int n = 0;
  for (int i = start; i >= 0 && i < Count(); ++i) {
    TDseColumn* c = Items(i);
    if (!c->Visible() || c->BandIndex() != bandIndex) break;
    ++n;
  }
  return n;
}

// ---- Bands and groupings -------------------------------------------------------------

TDseColumnBand::TDseColumnBand(TCollection* collection) : TCollectionItem(collection), font_(new TFont()) {}

TDseColumnBand::~TDseColumnBand() { delete font_; }

// Columns refer to a band by its index, which is not copied, so assigning a band does not change
// which columns belong to it.
void TDseColumnBand::Assign(TPersistent* source) {
  auto* b = dynamic_cast<TDseColumnBand*>(source);
  if (!b) {
    TPersistent::Assign(source);
    return;
  }
  InCollectionUpdate(this, [&] {
    alignment_ = b->alignment_;
    caption_ = b->caption_;
    visible_ = b->visible_;
    color_ = b->color_;
    font_->Assign(b->font_);
  });
}

TDseColumnBands::TDseColumnBands(TPersistent* owner) : TOwnedCollection(owner, TDseColumnBand::StaticClass()) {}

TDseGrouping::TDseGrouping(TCollection* collection) : TCollectionItem(collection), font_(new TFont()) {}

TDseGrouping::~TDseGrouping() { delete font_; }

void TDseGrouping::Assign(TPersistent* source) {
  auto* g = dynamic_cast<TDseGrouping*>(source);
  if (!g) {
    TPersistent::Assign(source);
    return;
  }
  InCollectionUpdate(this, [&] {
    caption_ = g->caption_;
    color_ = g->color_;
    font_->Assign(g->font_);
    expression_ = g->expression_;
  });
}

TDseGroupings::TDseGroupings(TPersistent* owner) : TOwnedCollection(owner, TDseGrouping::StaticClass()) {}

// The numbers are taken over unconverted together with Measure: a margin of 2.5 under
// emCentimeters arrives as 2.5 under emCentimeters. Copying the margins without Measure would
// change their meaning.
void TDsePageSetup::Assign(TPersistent* source) {
  if (auto* p = dynamic_cast<TDsePageSetup*>(source)) {
    Measure = p->Measure;
    UseDefault = p->UseDefault;
    TopMargin = p->TopMargin;
    BottomMargin = p->BottomMargin;
    LeftMargin = p->LeftMargin;
    RightMargin = p->RightMargin;
    Zoom = p->Zoom;
    FitToPagesWide = p->FitToPagesWide;
    FitToPagesTall = p->FitToPagesTall;
    TableWidth = p->TableWidth;
    Orientation = p->Orientation;
    return;
  }
  TPersistent::Assign(source);
}

// ---- TDseCustomDataEngine --------------------------------------------------------------

TDseCustomDataEngine::TDseCustomDataEngine(TComponent* owner) : TComponent(owner) {}

// As with the other engine events, an unset handler makes this a call without effect.
void TDseCustomDataEngine::BeforeExecute() {
  if (OnBeforeExecute) OnBeforeExecute(this);
}

void TDseCustomDataEngine::AfterExecute() {
  if (OnAfterExecute) OnAfterExecute(this);
}

// Both lists are emptied before the handler runs, so it adds to an empty column list and nothing
// remains from an earlier fill. Either pointer may be null, and a null columns is passed on to the
// handler as it is.
void TDseCustomDataEngine::FillColumns(TDseColumns* columns, TDseColumnBands* bands, bool rightToLeft) {
  if (columns) columns->Clear();
  if (bands) bands->Clear();
  if (OnFillColumns) OnFillColumns(columns);
}

void TDseCustomDataEngine::First() {
  if (OnFirst) OnFirst(this);
}

void TDseCustomDataEngine::Next() {
  if (OnNext) OnNext(this, Abort);
}

// Cleared first, so that a missing handler, or one that sets nothing, does not leave the value of
// the previous column or row in the caller's variant.
void TDseCustomDataEngine::GetColumnValue(TDseColumn* column, Variant& value) {
  value.Clear();
  if (OnGetValue) OnGetValue(this, column, value);
}

// Gives 0 without a handler, so 0 can mean either no records or a count that nobody supplied.
int TDseCustomDataEngine::RecordCount() {
  int count = 0;
  if (OnCount) OnCount(this, count);
  return count;
}

// A null column is treated as text and gives ftString.
TFieldType TDseCustomDataEngine::ColumnFieldType(TDseColumn* column) {
  return CellTypeToFieldType(column ? column->DataType() : ctString);
}

// ---- Type mappings ----------------------------------------------------------------------

namespace {

// Null, empty, or equal to "0" by the variant comparison (so numeric zero
// and the text "0" both count).
bool IsBlankOrZero(const Variant& v) {
  if (v.IsNull() || v.IsEmpty()) return true;
  // Comparing a text that is no number may raise a conversion error. Such a value is certainly not
  // zero, so the error counts as "not blank" and does not end the export.
  try {
    return v == Variant(AnsiString("0"));
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

// Only numbers, currency, dates and times can turn into ctBlank, and only when blankIfZero is set:
// an ftFloat of 0 gives ctBlank with it and ctDouble without it. A null ftDate likewise stays
// ctDate when the flag is off. Booleans, memos, pictures, blobs and texts keep their type whatever
// the value, and field types without a case become ctString.
TCellType CellTypeOfValue(TFieldType fieldType, const Variant& value, bool blankIfZero) {
  auto blankable = [&](TCellType t) { return blankIfZero && IsBlankOrZero(value) ? ctBlank : t; };
  switch (fieldType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      return blankable(ctInteger);
    case ftFloat:
    case ftBCD:
    case ftFMTBcd:
      return blankable(ctDouble);
    case ftCurrency:
      return blankable(ctCurrency);
    case ftDate:
      return blankable(ctDate);
    case ftTime:
      return blankable(ctTime);
    case ftDateTime:
      return blankable(ctDateTime);
    case ftBoolean:
      return ctBoolean;
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      return ctMEMO;
    case ftGraphic:
      return ctGraphic;
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
      return ctBLOB;
    default:
      return ctString;
  }
}

// Not a full inverse of CellTypeOfValue: ftSmallint becomes ctInteger and returns as ftInteger,
// ftBCD returns as ftFloat. ctString and ctBlank both end in the default, so a blank cell type
// comes back as text. A new cell type without a case here would also be taken for text.
TFieldType CellTypeToFieldType(TCellType cellType) {
  switch (cellType) {
    case ctInteger: return ftInteger;
    case ctDouble: return ftFloat;
    case ctDateTime: return ftDateTime;
    case ctDate: return ftDate;
    case ctCurrency: return ftCurrency;
    case ctTime: return ftTime;
    case ctMEMO: return ftMemo;
    case ctGraphic: return ftGraphic;
    case ctBoolean: return ftBoolean;
    case ctBLOB: return ftBlob;
    default: return ftString;
  }
}

// ---- Component streams -------------------------------------------------------------------
// The stored default of an alignment and of UseDefault is the value a new
// object starts with, so that every value reads back as it was written.

namespace {
// Shared by titles, columns and bands, so all three stream the same names. The list has static
// lifetime, and so has the array behind it.
const std::initializer_list<const char*> AlignmentNames = {"taLeftJustify", "taRightJustify", "taCenter"};
}  // namespace

void TDseFontProperties::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  t.Int("Charset", &TDseFontProperties::Charset, &TDseFontProperties::SetCharset, DEFAULT_CHARSET);
  t.Int("Color", &TDseFontProperties::Color, &TDseFontProperties::SetColor, clWindowText);
  t.Int("Height", &TDseFontProperties::Height, &TDseFontProperties::SetHeight, 0).NoDefault();
  t.String("Name", &TDseFontProperties::Name, &TDseFontProperties::SetName).NoDefault();
  t.Enum("Pitch", &TDseFontProperties::Pitch, &TDseFontProperties::SetPitch, fpDefault,
         {"fpDefault", "fpVariable", "fpFixed"});
  t.Set("Style", &TDseFontProperties::Style, &TDseFontProperties::SetStyle, 0u,
        {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
}

void TDseColumnTitle::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  t.String("Caption", &TDseColumnTitle::Caption, &TDseColumnTitle::SetCaption);
  t.Enum("Alignment", &TDseColumnTitle::Alignment, &TDseColumnTitle::SetAlignment, taLeftJustify, AlignmentNames);
  t.Object("Font", &TDseColumnTitle::StreamFont);
  t.Int("Color", &TDseColumnTitle::Color, &TDseColumnTitle::SetColor, clDseTitle);
}

// Covers the same settings that Assign copies. Title has a getter but no setter here, since the
// column keeps the title object it created.
void TDseColumn::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  t.Enum("Alignment", &TDseColumn::Alignment, &TDseColumn::SetAlignment, taLeftJustify, AlignmentNames);
  // White; titles, bands and groupings have clDseTitle as their default instead.
  t.Int("Color", &TDseColumn::Color, &TDseColumn::SetColor, 0xFFFFFF);
  t.String("FieldName", &TDseColumn::FieldName, &TDseColumn::SetFieldName);
  t.Object("Font", &TDseColumn::StreamFont);
  t.Int("Width", &TDseColumn::Width, &TDseColumn::SetWidth, 0);
  t.Int("Precision", &TDseColumn::Precision, &TDseColumn::SetPrecision, 0);
  t.Bool("Visible", &TDseColumn::Visible, &TDseColumn::SetVisible, true);
  t.Object("Title", &TDseColumn::Title);
  t.Enum("DataType", &TDseColumn::DataType, &TDseColumn::SetDataType, ctString,
         {"ctBlank", "ctInteger", "ctDouble", "ctString", "ctDateTime", "ctDate", "ctCurrency", "ctTime", "ctMEMO",
          "ctGraphic", "ctBoolean", "ctBLOB"});
  t.Enum("ColumnKind", &TDseColumn::ColumnKind, &TDseColumn::SetColumnKind, ckField,
         {"ckField", "ckConstant", "ckSysVar"});
  // -1 means no band, as item indexes start at 0.
  t.Int("BandIndex", &TDseColumn::BandIndex, &TDseColumn::SetBandIndex, -1);
}

void TDseColumnBand::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  t.Enum("Alignment", &TDseColumnBand::Alignment, &TDseColumnBand::SetAlignment, taLeftJustify, AlignmentNames);
  t.String("Caption", &TDseColumnBand::Caption, &TDseColumnBand::SetCaption);
  t.Bool("Visible", &TDseColumnBand::Visible, &TDseColumnBand::SetVisible, true);
  t.Int("Color", &TDseColumnBand::Color, &TDseColumnBand::SetColor, clDseTitle);
  t.Object("Font", &TDseColumnBand::StreamFont);
}

void TDseGrouping::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  t.String("Caption", &TDseGrouping::Caption, &TDseGrouping::SetCaption);
  t.Int("Color", &TDseGrouping::Color, &TDseGrouping::SetColor, clDseTitle);
  t.Object("Font", &TDseGrouping::StreamFont);
  t.String("Expression", &TDseGrouping::Expression, &TDseGrouping::SetExpression);
}

// Lists the same eleven values that Assign copies; a new page setting belongs in both places.
void TDsePageSetup::DeclareProperties(TPropTable& t) {
  inherited::DeclareProperties(t);
  t.Enum("Measure", &TDsePageSetup::GetMeasure, &TDsePageSetup::SetMeasure, emPoint,
         {"emPoint", "emInch", "emCentimeters", "emPicas"});
  t.Bool("UseDefault", &TDsePageSetup::GetUseDefault, &TDsePageSetup::SetUseDefault, false);
  t.Float("TopMargin", &TDsePageSetup::GetTopMargin, &TDsePageSetup::SetTopMargin, 0);
  t.Float("BottomMargin", &TDsePageSetup::GetBottomMargin, &TDsePageSetup::SetBottomMargin, 0);
  t.Float("LeftMargin", &TDsePageSetup::GetLeftMargin, &TDsePageSetup::SetLeftMargin, 0);
  t.Float("RightMargin", &TDsePageSetup::GetRightMargin, &TDsePageSetup::SetRightMargin, 0);
  t.Int("Zoom", &TDsePageSetup::GetZoom, &TDsePageSetup::SetZoom, 100);
  t.Int("FitToPagesWide", &TDsePageSetup::GetFitToPagesWide, &TDsePageSetup::SetFitToPagesWide, 1);
  t.Int("FitToPagesTall", &TDsePageSetup::GetFitToPagesTall, &TDsePageSetup::SetFitToPagesTall, 1);
  t.Float("TableWidth", &TDsePageSetup::GetTableWidth, &TDsePageSetup::SetTableWidth, 0);
  t.Enum("Orientation", &TDsePageSetup::GetOrientation, &TDsePageSetup::SetOrientation, emDefault,
         {"emDefault", "emPortrait", "emLandscape"});
}

}  // namespace kelnor
