// The export's column model (columns with titles, bands above groups of
// columns, grouping rows, page settings), the abstract row source every
// exporter reads through (the data engine), and the mappings between field
// types and the cell types the writers know.
#pragma once

#include "framework/base/Collection.h"
#include "framework/data/DataSet.h"
#include "framework/graphics/Graphics.h"

namespace kelnor {

// The writers' view of a value, coarser than the dataset's field types. Several field types share
// one cell type: FieldCellType turns five blob-like types into ctBLOB and three memo types into
// ctMEMO, so the original field type cannot be recovered from a cell type.
enum TCellType {
  ctBlank,
  ctInteger,
  ctDouble,
  ctString,
  ctDateTime,
  ctDate,
  ctCurrency,
  ctTime,
  ctMEMO,
  ctGraphic,
  ctBoolean,
  ctBLOB,
};

enum TDseColumnKind { ckField, ckConstant, ckSysVar };
enum TDseMeasure { emPoint, emInch, emCentimeters, emPicas };
enum TDseOrientation { emDefault, emPortrait, emLandscape };

// Its three colour parts are equal, so it is the same light grey whichever byte order a TColor
// uses. Titles, bands and grouping rows all start with it.
constexpr TColor clDseTitle = 0xC0C0C0;

// Declared early because a column and its title refer to each other: the title keeps a pointer to
// the column, and the column holds the title.
class TDseColumn;

// An owned font as component streams write it (Charset, Color, Height,
// Name, Pitch, Style): the stream's view of the font, over the font itself.
class TDseFontProperties : public TPersistent {
  KELNOR_CLASS(TDseFontProperties, TPersistent)
 public:
  // The accessors use font_ without a null check, so an object built with the default argument
  // must not be read or written through them.
  explicit TDseFontProperties(TFont* font = nullptr) : font_(font) {}
  TFontCharset Charset() const { return font_->Charset(); }
  void SetCharset(TFontCharset v) { font_->SetCharset(v); }
  TColor Color() const { return font_->Color(); }
  void SetColor(TColor v) { font_->SetColor(v); }
  int Height() const { return font_->Height(); }
  void SetHeight(int v) { font_->SetHeight(v); }
  const AnsiString& Name() const { return font_->Name(); }
  void SetName(const AnsiString& v) { font_->SetName(v); }
  TFontPitch Pitch() const { return font_->Pitch(); }
  void SetPitch(TFontPitch v) { font_->SetPitch(v); }
  TFontStyles Style() const { return font_->Style(); }
  void SetStyle(TFontStyles v) { font_->SetStyle(v); }
  void DeclareProperties(TPropTable& table) override;

 private:
  // Borrowed, not owned: whoever holds this view must keep the font alive at least as long as the
  // view.
  TFont* font_;
};

class TDseColumnTitle : public TPersistent {
  KELNOR_CLASS(TDseColumnTitle, TPersistent)
 public:
  explicit TDseColumnTitle(TDseColumn* column = nullptr);
  ~TDseColumnTitle() override;
  // Copying is disabled because font_ is a raw pointer. A member-wise copy would share the
  // source's font, and its fontStream_ would write to that font too. Assign is the way to transfer
  // settings.
  TDseColumnTitle(const TDseColumnTitle&) = delete;
  TDseColumnTitle& operator=(const TDseColumnTitle&) = delete;

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v) { caption_ = v; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v) { alignment_ = v; }
  TFont* Font() const { return font_; }
  // Hands v to the owned font's Assign instead of keeping the pointer, so font_ never changes
  // identity here and fontStream_ goes on describing the same object.
  void SetFont(TFont* v) { font_->Assign(v); }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { color_ = v; }
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() override;
  void DeclareProperties(TPropTable& table) override;
  // The font as the stream sees it.
  TDseFontProperties* StreamFont() const { return const_cast<TDseFontProperties*>(&fontStream_); }

 private:
  TDseColumn* column_;
  AnsiString caption_;
  TAlignment alignment_ = taLeftJustify;
  TFont* font_;
  // Captures font_ as it stands when this initializer runs. Members are initialised in declaration
  // order, so font_ must stay declared above this line and be set in the constructor's initializer
  // list. Setting it in the constructor body would leave this view with an indeterminate pointer.
  // The column, band and grouping classes below depend on the same order.
  TDseFontProperties fontStream_{font_};
  TColor color_ = clDseTitle;
};

// One exported column. It is tied to its data by field name rather than by position, so columns
// can be reordered or restyled without losing their source, while changing FieldName points the
// column at another field.
class TDseColumn : public TCollectionItem {
  KELNOR_CLASS(TDseColumn, TCollectionItem)
 public:
  explicit TDseColumn(TCollection* collection = nullptr);
  ~TDseColumn() override;

  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v) { alignment_ = v; }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { color_ = v; }
  const AnsiString& FieldName() const { return fieldName_; }
  void SetFieldName(const AnsiString& v) { fieldName_ = v; }
  TFont* Font() const { return font_; }
  void SetFont(TFont* v) { font_->Assign(v); }
  // The engines fill this from the field. The dataset path takes the largest of display width,
  // data size and size, while the grid paths take the display width, or 10 when there is no field.
  int Width() const { return width_; }
  void SetWidth(int v) { width_ = v; }
  int Precision() const { return precision_; }
  void SetPrecision(int v) { precision_ = v; }
  // The engines add columns for hidden fields as well and only clear this flag, so code that walks
  // the collection must test it, and a column's index also counts hidden columns.
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  TDseColumnTitle* Title() const { return title_; }
  void SetTitle(TDseColumnTitle* v) { title_->Assign(v); }
  TCellType DataType() const { return dataType_; }
  void SetDataType(TCellType v) { dataType_ = v; }
  TDseColumnKind ColumnKind() const { return columnKind_; }
  void SetColumnKind(TDseColumnKind v) { columnKind_ = v; }
  int BandIndex() const { return bandIndex_; }
  void SetBandIndex(int v) { bandIndex_ = v; }
  // The field the run found for the column; a cache of one run.
  TField* FieldLink() const { return fieldLink_; }
  // Stores a borrowed pointer. The column is not told when the field is destroyed, so a link must
  // not be followed after the dataset has dropped its fields.
  void SetFieldLink(TField* f) { fieldLink_ = f; }

  void Assign(TPersistent* source) override;
  void DeclareProperties(TPropTable& table) override;
  // The font as the stream sees it.
  TDseFontProperties* StreamFont() const { return const_cast<TDseFontProperties*>(&fontStream_); }

 private:
  TAlignment alignment_ = taLeftJustify;
  TColor color_ = 0xFFFFFF;
  AnsiString fieldName_;
  TFont* font_;
  TDseFontProperties fontStream_{font_};
  int width_ = 0;
  int precision_ = 0;
  bool visible_ = true;
  TDseColumnTitle* title_;
  TCellType dataType_ = ctString;
  TDseColumnKind columnKind_ = ckField;
  // Bands are indexed from 0, so -1 places the column under no band.
  int bandIndex_ = -1;
  TField* fieldLink_ = nullptr;
};

class TDseColumns : public TOwnedCollection {
  KELNOR_CLASS(TDseColumns, TOwnedCollection)
 public:
  explicit TDseColumns(TPersistent* owner = nullptr);
  // Hides the base Add to return the concrete type. The cast is unchecked, here and in Items, so
  // the collection must hold nothing but TDseColumn objects or descendants. The band and grouping
  // collections rely on the same rule.
  TDseColumn* Add() { return static_cast<TDseColumn*>(TCollection::Add()); }
  TDseColumn* Items(int i) const { return static_cast<TDseColumn*>(TCollection::Items(i)); }
  void ClearFieldLinks();
  // Consecutive visible columns from start that sit under the band.
  int CountBandColumns(int bandIndex, int start) const;
};

// A heading above neighbouring columns. The band holds no list of its columns: membership is kept
// on the column side in BandIndex, so removing or moving a band means the BandIndex values need
// adjusting as well.
class TDseColumnBand : public TCollectionItem {
  KELNOR_CLASS(TDseColumnBand, TCollectionItem)
 public:
  explicit TDseColumnBand(TCollection* collection = nullptr);
  ~TDseColumnBand() override;
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v) { alignment_ = v; }
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v) { caption_ = v; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { color_ = v; }
  TFont* Font() const { return font_; }
  void SetFont(TFont* v) { font_->Assign(v); }
  void Assign(TPersistent* source) override;
  void DeclareProperties(TPropTable& table) override;
  // The font as the stream sees it.
  TDseFontProperties* StreamFont() const { return const_cast<TDseFontProperties*>(&fontStream_); }

 private:
  TAlignment alignment_ = taLeftJustify;
  AnsiString caption_;
  bool visible_ = true;
  TColor color_ = clDseTitle;
  TFont* font_;
  TDseFontProperties fontStream_{font_};
};

class TDseColumnBands : public TOwnedCollection {
  KELNOR_CLASS(TDseColumnBands, TOwnedCollection)
 public:
  explicit TDseColumnBands(TPersistent* owner = nullptr);
  TDseColumnBand* Add() { return static_cast<TDseColumnBand*>(TCollection::Add()); }
  TDseColumnBand* Items(int i) const { return static_cast<TDseColumnBand*>(TCollection::Items(i)); }
};

class TDseGrouping : public TCollectionItem {
  KELNOR_CLASS(TDseGrouping, TCollectionItem)
 public:
  explicit TDseGrouping(TCollection* collection = nullptr);
  ~TDseGrouping() override;
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v) { caption_ = v; }
  TColor Color() const { return color_; }
  void SetColor(TColor v) { color_ = v; }
  TFont* Font() const { return font_; }
  void SetFont(TFont* v) { font_->Assign(v); }
  const AnsiString& Expression() const { return expression_; }
  // Keeps the text exactly as given. Nothing is parsed at this point, so a malformed expression is
  // not noticed when it is set.
  void SetExpression(const AnsiString& v) { expression_ = v; }
  void Assign(TPersistent* source) override;
  void DeclareProperties(TPropTable& table) override;
  // The font as the stream sees it.
  TDseFontProperties* StreamFont() const { return const_cast<TDseFontProperties*>(&fontStream_); }

 private:
  AnsiString caption_;
  TColor color_ = clDseTitle;
  TFont* font_;
  TDseFontProperties fontStream_{font_};
  AnsiString expression_;
};

class TDseGroupings : public TOwnedCollection {
  KELNOR_CLASS(TDseGroupings, TOwnedCollection)
 public:
  explicit TDseGroupings(TPersistent* owner = nullptr);
  TDseGrouping* Add() { return static_cast<TDseGrouping*>(TCollection::Add()); }
  TDseGrouping* Items(int i) const { return static_cast<TDseGrouping*>(TCollection::Items(i)); }
};

// Page settings with two ways in: code uses the public fields directly, while the private
// accessors give the property table getter and setter pairs over the same fields. The setters only
// assign, so both routes have the same effect.
class TDsePageSetup : public TPersistent {
  KELNOR_CLASS(TDsePageSetup, TPersistent)
 public:
  TDsePageSetup() = default;
  TDseMeasure Measure = emPoint;
  bool UseDefault = false;
  float TopMargin = 0, BottomMargin = 0, LeftMargin = 0, RightMargin = 0;
  int Zoom = 100;
  int FitToPagesWide = 1;
  int FitToPagesTall = 1;
  float TableWidth = 0;
  TDseOrientation Orientation = emDefault;
  void Assign(TPersistent* source) override;
  void DeclareProperties(TPropTable& table) override;

 private:
  // The fields under the names the stream uses.
  TDseMeasure GetMeasure() const { return Measure; }
  // Changes the unit without converting anything. A TopMargin of 36 set under emPoint is still 36
  // after a switch to emInch, so margins have to be set again along with the unit.
  void SetMeasure(TDseMeasure v) { Measure = v; }
  bool GetUseDefault() const { return UseDefault; }
  void SetUseDefault(bool v) { UseDefault = v; }
  float GetTopMargin() const { return TopMargin; }
  void SetTopMargin(float v) { TopMargin = v; }
  float GetBottomMargin() const { return BottomMargin; }
  void SetBottomMargin(float v) { BottomMargin = v; }
  float GetLeftMargin() const { return LeftMargin; }
  void SetLeftMargin(float v) { LeftMargin = v; }
  float GetRightMargin() const { return RightMargin; }
  void SetRightMargin(float v) { RightMargin = v; }
  int GetZoom() const { return Zoom; }
  void SetZoom(int v) { Zoom = v; }
  int GetFitToPagesWide() const { return FitToPagesWide; }
  void SetFitToPagesWide(int v) { FitToPagesWide = v; }
  int GetFitToPagesTall() const { return FitToPagesTall; }
  void SetFitToPagesTall(int v) { FitToPagesTall = v; }
  float GetTableWidth() const { return TableWidth; }
  void SetTableWidth(float v) { TableWidth = v; }
  TDseOrientation GetOrientation() const { return Orientation; }
  void SetOrientation(TDseOrientation v) { Orientation = v; }
};

// ---- The data engine ---------------------------------------------------------------------
using TDseGetNext = TEvent<void(TObject* Sender, bool& Abort)>;
using TDseGetCount = TEvent<void(TObject* Sender, int& Count)>;
using TDseGetValue = TEvent<void(TObject* Sender, TDseColumn* Column, Variant& Value)>;

// A source of rows for an export. The base answers "no rows" and calls its
// events; descendants read a dataset or a grid.
class TDseCustomDataEngine : public TComponent {
  KELNOR_CLASS(TDseCustomDataEngine, TComponent)
 public:
  explicit TDseCustomDataEngine(TComponent* owner = nullptr);

  TNotifyEvent OnFirst;
  TDseGetNext OnNext;
  TDseGetCount OnCount;
  TNotifyEvent OnBeforeExecute;
  TNotifyEvent OnAfterExecute;
  TNotifyEvent OnFillColumns;
  TDseGetValue OnGetValue;

  // Set by the export component before a run.
  bool SelectedRecordOnly = false;
  bool IsDetailSource = false;
  bool Abort = false;

  virtual bool HasDataSet() { return false; }
  // Empty by default, so an exporter can make this call and DisableControls on an engine that has
  // no dataset behind it.
  virtual void EnableControls() {}
  virtual void DisableControls() {}
  // Opens a run and AfterExecute closes it. Engines over a dataset save their position here and
  // restore it there, so the two calls belong together around the loop of First, Eof and Next.
  virtual void BeforeExecute();
  virtual void AfterExecute();
  // Overrides call this version first and then append to columns without clearing it. With
  // rightToLeft they add the last source column first.
  virtual void FillColumns(TDseColumns* columns, TDseColumnBands* bands, bool rightToLeft);
  // The answer can depend on the current row as well as on columnIndex: the engine for selection
  // grids returns false for a whole footer row. Ask again for every row instead of keeping the
  // result.
  virtual bool ColumnHasField(int columnIndex) { return true; }
  // True here, so an engine that does not override it yields no rows. Database engines combine
  // this answer with their own by a logical and; a base that returned false would keep their loops
  // from ending.
  virtual bool Eof() { return true; }
  virtual void First();
  virtual void Next();
  virtual void GetColumnValue(TDseColumn* column, Variant& value);
  // Leaves all the arguments untouched by default, so the caller must put the column's normal
  // colour, font and alignment in them before the call.
  virtual void GetCellStyle(int row, int column, TColor& color, TFont* font, TAlignment& alignment) {}
  virtual int RecordCount();
  virtual TFieldType ColumnFieldType(TDseColumn* column);
  virtual bool ColumnIsRequired(TDseColumn* column) { return false; }
  virtual bool ColumnIsReadOnly(TDseColumn* column) { return false; }
  // Null is an ordinary answer, for an engine without fields or a column without a match, and
  // callers must allow for it.
  virtual TField* FindColumnField(TDseColumn* column) { return nullptr; }
};

// The value counts as well as the field type. FieldCellType passes an empty Variant while the
// dataset is closed, so this must cope with having no value to look at.
TCellType CellTypeOfValue(TFieldType fieldType, const Variant& value, bool blankIfZero);
TFieldType CellTypeToFieldType(TCellType cellType);

}  // namespace kelnor
