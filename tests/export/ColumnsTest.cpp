// The column model, the base data engine, the type mappings and the data
// engines over a dataset and over grids.
#include "ExportTestUtil.h"
#include "export/DseDataEngines.h"
#include "framework/base/Filer.h"
#include "framework/base/Properties.h"
#include "framework/data/DataSource.h"

using namespace kelnor;
using namespace kelnor::test;

// The second column in ModelThroughAComponentStream is read back with only its name set and is
// expected to show the data type, band index and visibility checked here, so a changed default has
// to be changed in both tests.
TEST(Columns, NewColumnDefaults) {
  TDseColumns columns;
  TDseColumn* c = columns.Add();
  EXPECT_EQ(c->DataType(), ctString);
  EXPECT_EQ(c->BandIndex(), -1);
  EXPECT_TRUE(c->Visible());
  EXPECT_EQ(c->Color(), 0xFFFFFF);
  EXPECT_EQ(c->Title()->Color(), 0xC0C0C0);
  EXPECT_EQ(c->ColumnKind(), ckField);
  EXPECT_EQ(c->FieldLink(), nullptr);
}

// The first argument is the band and the second the column index where counting starts. Counting
// stops at the first column of another band: from index 0 band 0 gives 2, although three of the
// four columns are in it, because column 2 belongs to band 1.
TEST(Columns, CountBandColumns) {
  TDseColumns columns;
  for (int band : {0, 0, 1, 0}) columns.Add()->SetBandIndex(band);
  EXPECT_EQ(columns.CountBandColumns(0, 0), 2);
  EXPECT_EQ(columns.CountBandColumns(1, 2), 1);
  EXPECT_EQ(columns.CountBandColumns(0, 3), 1);
  // Index 4 is one past the last column. The count is then 0, not an index error.
  EXPECT_EQ(columns.CountBandColumns(0, 4), 0);
  // Hiding column 1 leaves only column 0 to count before band 1 begins, so the same call drops
  // from 2 to 1.
  columns.Items(1)->SetVisible(false);
  EXPECT_EQ(columns.CountBandColumns(0, 0), 1);
}

TEST(Columns, AssignCopiesByValueAndRefusesOtherKinds) {
  TDseColumns columns;
  TDseColumn* a = columns.Add();
  a->SetFieldName("Naam");
  a->SetWidth(30);
  a->SetDataType(ctInteger);
  a->SetBandIndex(2);
  a->Font()->SetStyle(fsItalic);
  a->Title()->SetCaption("Titel");
  // The pointer serves only as a non-null marker. It does not point to a field, so nothing may use
  // it as one before ClearFieldLinks resets it.
  a->SetFieldLink(reinterpret_cast<TField*>(a));  // not copied
  TDseColumn* b = columns.Add();
  b->Assign(a);
  EXPECT_EQ(b->FieldName(), "Naam");
  EXPECT_EQ(b->Width(), 30);
  EXPECT_EQ(b->DataType(), ctInteger);
  EXPECT_EQ(b->BandIndex(), 2);
  EXPECT_EQ(b->Font()->Style(), static_cast<TFontStyles>(fsItalic));
  // The style was copied into the font that b already had. Sharing a's font object would let a
  // later change to one column show in the other.
  EXPECT_NE(b->Font(), a->Font());
  EXPECT_EQ(b->Title()->Caption(), "Titel");
  EXPECT_EQ(b->FieldLink(), nullptr);
  columns.ClearFieldLinks();
  EXPECT_EQ(a->FieldLink(), nullptr);
  // Each BeginUpdate made during the copy must have been matched by its end. A count above zero
  // would leave the collection in the middle of an update.
  EXPECT_EQ(columns.UpdateCount(), 0);

  TDseGroupings groupings;
  // A grouping cannot take over the values of a column, so Assign ends in an exception. The update
  // count is checked afterwards because the failing path must also close its update.
  EXPECT_THROW(groupings.Add()->Assign(a), EConvertError);
  EXPECT_EQ(groupings.UpdateCount(), 0);  // ended also when the copy failed
  TDsePageSetup p, q;
  p.Zoom = 75;
  p.Orientation = emLandscape;
  q.Assign(&p);
  EXPECT_EQ(q.Zoom, 75);
  EXPECT_EQ(q.Orientation, emLandscape);
}

// The field type picks the cell type, and the value matters only with BlankIfZero. Then a numeric,
// date or time field holding zero, null or nothing becomes ctBlank: integer 0 is ctBlank with the
// flag and ctInteger without it. The text "0" counts as zero in an ftSmallint field but stays
// ctString in an ftString field, and false in a boolean field is not blanked either.
TEST(Columns, CellTypeOfValue) {
  struct Case {
    TFieldType Type;
    Variant Value;
    bool BlankIfZero;
    TCellType Expected;
  };
  const Case cases[] = {
      {ftInteger, Variant(0), true, ctBlank},
      {ftInteger, Variant(0), false, ctInteger},
      {ftSmallint, Variant(AnsiString("0")), true, ctBlank},
      {ftLargeint, Variant::Null(), true, ctBlank},
      {ftInteger, Variant(5), true, ctInteger},
      {ftFloat, Variant(0.0), true, ctBlank},
      {ftBCD, Variant(1.5), false, ctDouble},
      {ftCurrency, Variant(0), true, ctBlank},
      {ftCurrency, Variant(2), true, ctCurrency},
      {ftDate, Variant::FromDate(EncodeDate(2024, 5, 1)), true, ctDate},
      {ftDate, Variant::FromDate(EncodeDate(2024, 5, 1)), false, ctDate},
      {ftTime, Variant::Null(), false, ctTime},
      {ftDateTime, Variant(), true, ctBlank},
      {ftString, Variant(AnsiString("0")), true, ctString},
      {ftBoolean, Variant(false), true, ctBoolean},
      {ftMemo, Variant(), false, ctMEMO},
      {ftGraphic, Variant(), false, ctGraphic},
      {ftTypedBinary, Variant(), false, ctBLOB},
      {ftGuid, Variant(), false, ctString},
  };
  // The field type's name narrows a failure to the rows of that type. ftInteger has three rows, so
  // look at the expected value as well.
  for (const Case& c : cases)
    EXPECT_EQ(CellTypeOfValue(c.Type, c.Value, c.BlankIfZero), c.Expected) << FieldTypeName(c.Type);
  // The way back is not an exact inverse. ctBlank has no field type of its own and becomes
  // ftString, and ctBLOB becomes ftBlob even where it came from ftTypedBinary.
  EXPECT_EQ(CellTypeToFieldType(ctInteger), ftInteger);
  EXPECT_EQ(CellTypeToFieldType(ctBlank), ftString);
  EXPECT_EQ(CellTypeToFieldType(ctBLOB), ftBlob);
  EXPECT_EQ(CellTypeToFieldType(ctTime), ftTime);
}

// With no event handler and no dataset the engine must still answer each question: at the end at
// once, zero records, empty values and ftString as the field type.
TEST(DataEngines, BaseEngineWithoutEventsHasNoRows) {
  TDseCustomDataEngine e;
  EXPECT_TRUE(e.Eof());
  EXPECT_EQ(e.RecordCount(), 0);
  // It starts at 5 so that the empty result proves GetColumnValue overwrote it. The base engine
  // leaves the variant empty, whereas the dataset engine gives null for a column without a field.
  Variant v(5);
  TDseColumns columns;
  e.GetColumnValue(columns.Add(), v);
  EXPECT_TRUE(v.IsEmpty());
  EXPECT_FALSE(e.HasDataSet());
  EXPECT_EQ(e.ColumnFieldType(columns.Items(0)), ftString);
  // FillColumns empties both collections and hands the columns to its event.
  TDseColumnBands bands;
  // The column collection still holds the column added above, so with this band neither collection
  // is empty before FillColumns and the zero counts below mean something.
  bands.Add();
  TObject* sender = nullptr;
  // The handler only records its argument and adds no columns, so the collection stays empty. The
  // sender turns out to be the column collection, not the engine, which is how a handler gets at
  // the columns it should fill.
  e.OnFillColumns = [&](TObject* s) { sender = s; };
  e.FillColumns(&columns, &bands, false);
  EXPECT_EQ(columns.Count(), 0);
  EXPECT_EQ(bands.Count(), 0);
  EXPECT_EQ(sender, &columns);
}

// FillColumns makes a column for each field and takes over the field's label, precision,
// visibility and type. The field settings therefore have to be made before the call.
TEST(DataEngines, DatasetEngineFillsColumnsFromTheFields) {
  TmdMemTable t;
  t.FieldDefs()->Add("Naam", ftString, 80);
  t.FieldDefs()->Add("Getal", ftFloat);
  t.FieldDefs()->Add("Precies", ftFloat);
  t.FieldDefs()->Add("Verborgen", ftInteger);
  t.FieldDefs()->Add("Notitie", ftMemo);
  t.Open();
  // FieldByName returns the general field type, and precision belongs to TFloatField. The cast is
  // valid only because the field was defined as ftFloat.
  static_cast<TFloatField*>(t.FieldByName("Precies"))->SetPrecision(4);
  t.FieldByName("Verborgen")->SetVisible(false);
  t.FieldByName("Naam")->SetDisplayLabel("Bestandsnaam");
  TDseDatasetDataEngine e;
  e.SetDataset(&t);
  TDseColumns columns;
  TDseColumnBands bands;
  e.FillColumns(&columns, &bands, false);
  ASSERT_EQ(columns.Count(), 5);
  // Only a lower bound is checked: the column must have room for the field's 80 characters, and
  // the exact width is left open.
  EXPECT_GE(columns.Items(0)->Width(), 80);
  EXPECT_EQ(columns.Items(0)->Title()->Caption(), "Bestandsnaam");
  EXPECT_TRUE(columns.Items(0)->Title()->Font()->Style() & fsBold);
  // A float field without a precision gives 0, while the 4 set on the next float field is carried
  // over. Both are ctDouble.
  EXPECT_EQ(columns.Items(1)->Precision(), 0);
  EXPECT_EQ(columns.Items(1)->DataType(), ctDouble);
  EXPECT_EQ(columns.Items(2)->Precision(), 4);
  // A hidden field still gets its column, which is merely invisible. That is why the count above
  // is five and not four.
  EXPECT_FALSE(columns.Items(3)->Visible());
  EXPECT_EQ(columns.Items(4)->DataType(), ctMEMO);
  // With the last argument true the last field comes first. The columns of the first fill are
  // gone: had they stayed, item 0 would still be Naam.
  e.FillColumns(&columns, &bands, true);
  EXPECT_EQ(columns.Items(0)->FieldName(), "Notitie");

  // The list table's cell types.
  TmdMemTable list;
  FillListTable(list, 1);
  // The list table is declared after the engine and so is destroyed before it. This relies on the
  // engine dropping a freed dataset, which ForgetsAFreedDataset checks.
  e.SetDataset(&list);
  e.FillColumns(&columns, &bands, false);
  const TCellType expected[] = {ctString, ctDateTime, ctInteger, ctString, ctString};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(columns.Items(i)->DataType(), expected[i]) << i;
}

// BeforeExecute and AfterExecute enclose the walk. The walk moves the dataset itself, and
// AfterExecute puts it back on the record where the caller had it.
TEST(DataEngines, DatasetEngineWalksAndRestoresThePosition) {
  TmdMemTable t;
  FillListTable(t, 4);
  t.First();
  // Record 2 is neither the first nor the last of the four, so a position left behind by First or
  // by the end of the walk cannot pass for a restored one.
  t.Next();  // on record 2
  TDseDatasetDataEngine e;
  e.SetDataset(&t);
  TDseColumns columns;
  TDseColumn* c = columns.Add();
  // Only the name is given and the field link stays null, so the engine has to find the field by
  // name.
  c->SetFieldName("Grootte");
  EXPECT_EQ(e.RecordCount(), 4);
  e.BeforeExecute();
  std::vector<int> sizes;
  for (e.First(); !e.Eof(); e.Next()) {
    Variant v;
    e.GetColumnValue(c, v);
    sizes.push_back(v.AsInteger());
  }
  e.AfterExecute();
  // The test data gives an odd record n the size n * 1000 and an even one 70000 + n, so a skipped,
  // repeated or misplaced record changes this list.
  EXPECT_EQ(sizes, (std::vector<int>{1000, 70002, 3000, 70004}));
  EXPECT_EQ(t.RecNo(), 2);
  // A column without a field gives null; the field's flags are read.
  TDseColumn* missing = columns.Add();
  missing->SetFieldName("Bestaat niet");
  // The starting value 1 shows that a column whose name matches no field gets its variant set to
  // null, instead of keeping what was there.
  Variant v(1);
  e.GetColumnValue(missing, v);
  EXPECT_TRUE(v.IsNull());
  EXPECT_FALSE(e.ColumnIsRequired(missing));
  // The flag is changed after the column has already been used, so the engine must read it from
  // the field at the time of the call.
  t.FieldByName("Grootte")->SetRequired(true);
  EXPECT_TRUE(e.ColumnIsRequired(c));

  // Only the current record, without moving the dataset.
  TDseDatasetDataEngine one;
  one.SetDataset(&t);
  // In this mode First must stay where it is: the dataset is on record 2, so the single row has
  // size 70002 and not 1000. Next then ends the loop without moving the dataset, which is why no
  // BeforeExecute and AfterExecute are needed to keep the position.
  one.SelectedRecordOnly = true;
  EXPECT_EQ(one.RecordCount(), 1);
  int rows = 0;
  for (one.First(); !one.Eof(); one.Next()) {
    Variant value;
    one.GetColumnValue(c, value);
    EXPECT_EQ(value.AsInteger(), 70002);
    ++rows;
  }
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(t.RecNo(), 2);
}

// The inner block ends the table's life while the engine lives on. Afterwards the engine must hold
// no pointer to it and behave like one without rows.
TEST(DataEngines, ForgetsAFreedDataset) {
  TDseDatasetDataEngine e;
  {
    TmdMemTable t;
    e.SetDataset(&t);
  }
  EXPECT_EQ(e.Dataset(), nullptr);
  EXPECT_TRUE(e.Eof());
  EXPECT_EQ(e.RecordCount(), 0);
}

// ---- Grid test doubles: recognised by their published properties -------------------------

namespace {

// The item type for the grid doubles' collections. Its field name is published through the
// property table, so it can be read without knowing this class.
class TGridColumn : public TCollectionItem {
  KELNOR_CLASS(TGridColumn, TCollectionItem)
 public:
  explicit TGridColumn(TCollection* c = nullptr) : TCollectionItem(c) {}
  const AnsiString& FieldName() const { return name_; }
  void SetFieldName(const AnsiString& v) { name_ = v; }
  void DeclareProperties(TPropTable& t) override {
    // The base class declares its own properties first. Without this call they would be missing
    // from the table.
    inherited::DeclareProperties(t);
    t.String("FieldName", &TGridColumn::FieldName, &TGridColumn::SetFieldName, "");
  }

 private:
  AnsiString name_;
};
KELNOR_IMPLEMENT(TGridColumn, TCollectionItem)

// A grid with a data source and, as its kind asks, columns, a selection
// list or a field list. Property tables are kept per class, so each kind
// is a class of its own.
enum TGridDouble { gdPlain, gdData, gdSelection, gdFieldList, gdNoSource };

// Holds the parts for all kinds of grid but publishes none of them. TTestGrid decides which ones
// appear in the property table, and that alone makes the kinds differ. The data source is only
// pointed to, so it must outlive its use by the grid.
class TTestGridBase : public TCustomControl {
  KELNOR_CLASS(TTestGridBase, TCustomControl)
 public:
  explicit TTestGridBase(TComponent* owner = nullptr) : TCustomControl(owner) {}
  TDataSource* Source = nullptr;
  TCollection Columns{TGridColumn::StaticClass()};
  TStringList Selected;
  TDataSource* DataSource() const { return Source; }
  void SetDataSource(TDataSource* s) { Source = s; }
  // The getter is const but has to give out a collection that can be changed. Casting const away
  // is allowed here because the tests create their grids as non-const objects.
  TCollection* GetColumns() const { return const_cast<TCollection*>(&Columns); }
  TStringList* GetSelected() const { return const_cast<TStringList*>(&Selected); }
};
KELNOR_IMPLEMENT(TTestGridBase, TCustomControl)

template <TGridDouble Kind>
class TTestGrid : public TTestGridBase {
 public:
  // Kind is fixed for each instantiation, so every object of one class declares the same
  // properties, as a table kept per class requires. gdPlain gets a data source and no list;
  // gdNoSource adds nothing to the base. gdFieldList publishes the same collection as gdData,
  // under the name "Fields" instead of "Columns".
  void DeclareProperties(TPropTable& t) override {
    TTestGridBase::DeclareProperties(t);
    if (Kind != gdNoSource) t.Component("DataSource", &TTestGridBase::DataSource, &TTestGridBase::SetDataSource);
    if (Kind == gdData) t.Object("Columns", &TTestGridBase::GetColumns);
    if (Kind == gdSelection) t.Object("Selected", &TTestGridBase::GetSelected);
    if (Kind == gdFieldList) t.Object("Fields", &TTestGridBase::GetColumns);
  }
};

}  // namespace

// Detection needs a published data source together with one of the three lists. The plain grid has
// a source but no list and is refused, as is the grid that publishes neither.
TEST(DataEngines, GridKindsAndTheirEngines) {
  TTestGrid<gdData> data;
  TTestGrid<gdSelection> selection;
  TTestGrid<gdFieldList> fieldList;
  TTestGrid<gdPlain> plain;
  TTestGrid<gdNoSource> noSource;
  struct Case {
    TControl* Grid;
    bool Accepted;
    TDseGridKind Expected;
  };
  const Case cases[] = {
      {&data, true, gkDataGrid},
      {&selection, true, gkSelectionGrid},
      {&fieldList, true, gkFieldListGrid},
      {&plain, false, gkDataGrid},
      {&noSource, false, gkDataGrid},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Set anew for each case so that no kind carries over from the one before. For a refused grid
    // the kind is not checked, and the expected kind in those rows has no meaning.
    TDseGridKind kind = gkDataGrid;
    EXPECT_EQ(DetectGridKind(cases[i].Grid, kind), cases[i].Accepted) << i;
    if (cases[i].Accepted) {
      EXPECT_EQ(kind, cases[i].Expected) << i;
    }
  }
  // The error text names the grid by its component name, so the name must be set before the grid
  // is assigned.
  plain.SetName("Rooster");
  TDsExportToXLS x;
  try {
    x.SetDBGrid(&plain);
    ADD_FAILURE() << "an unsupported grid was accepted";
  } catch (const EDseNotSupportedClassException& e) {
    EXPECT_EQ(e.Message(), "Assigned DBGrid (Rooster) is not a supported type");
  }
  // Each of these engines takes only its own kind of grid. The data grid, which DetectGridKind
  // accepts, is still refused by the selection grid engine.
  TDseSelectGridDataEngine select;
  TDseDBStringGridDataEngine fieldListEngine;
  data.SetName("Gegevens");
  struct EngineCase {
    const char* Name;
    // A function object lets two engines of unrelated types share one table. The lambdas hold
    // references to the engines and grids of this test, so they may only run while those exist.
    std::function<void()> Set;
    const char* Message;
  };
  const EngineCase engines[] = {
      {"selection grid engine", [&] { select.SetDBGrid(&data); },
       "Assigned DBGrid (Gegevens) is not a supported type"},
      {"field-list grid engine", [&] { fieldListEngine.SetDBGrid(&plain); },
       "Assigned DBGrid (Rooster) is not a supported type"},
  };
  for (const EngineCase& c : engines) {
    try {
      c.Set();
      ADD_FAILURE() << c.Name << " accepted a grid of another kind";
    } catch (const EDseNotSupportedClassException& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Name;
    }
  }
  // A refused grid must not be remembered: the engine still has no grid after the exception.
  EXPECT_EQ(select.DBGrid(), nullptr);
}

TEST(DataEngines, DetailLevelsRefuseAGridInTheComponentsLanguage) {
  TTestGrid<gdPlain> plain;
  plain.SetName("Rooster");
  TDsExportToXLS x;
  // Text 1 is the message with %s for the grid's name. Other ids leave the text as it came in,
  // which keeps the default. Since the grid is itself called Rooster, the expected message holds
  // that word twice.
  x.OnGetLanguageString = [](TObject*, int id, AnsiString& text) {
    if (id == 1) text = "Rooster %s wordt niet ondersteund";
  };
  TDseDataLevel* level = x.DetailSources()->Add();
  // The nested level has to reach the component through the level above it, so both must give the
  // translated message.
  TDseDataLevel* nested = level->DetailSources()->Add();
  for (TDseDataLevel* l : {level, nested}) {
    try {
      l->SetDBGrid(&plain);
      ADD_FAILURE() << "an unsupported grid was accepted";
    } catch (const EDseNotSupportedClassException& e) {
      EXPECT_EQ(e.Message(), "Rooster Rooster wordt niet ondersteund");
    }
    EXPECT_EQ(l->DBGrid(), nullptr);
  }
  // A level that belongs to no component keeps the default text.
  TDseDataLevels loose;
  try {
    loose.Add()->SetDBGrid(&plain);
    ADD_FAILURE() << "an unsupported grid was accepted";
  } catch (const EDseNotSupportedClassException& e) {
    EXPECT_EQ(e.Message(), "Assigned DBGrid (Rooster) is not a supported type");
  }
}

// Data comes from the grid's data source, which leads to the table. No columns are added to the
// grid, so this also covers a grid with an empty column list: the titles still appear in row 0 and
// the three records in rows 1 to 3.
TEST(DataEngines, ExportFromAGrid) {
  TmdMemTable t;
  FillListTable(t, 3);
  TDataSource source;
  source.SetDataSet(&t);
  TTestGrid<gdData> grid;
  grid.Source = &source;
  TempTree tree("kelnor_grid_");
  TDsExportToXLS x;
  RecordedMessages messages;
  SetUpLikeMainForm(x, &t, tree.Root() + "grid.xls");
  // This follows SetUpLikeMainForm, which is handed the table itself, so that the run goes by the
  // grid.
  x.SetColumnSource(csDBGrid);
  x.SetDBGrid(&grid);
  x.RunExport();
  EXPECT_EQ(x.Statistic()->Result, erCompleted);
  auto records = ReadRecords(ReadBytes(x.FileName()));
  EXPECT_EQ(Cell(records, 0, 0).Label(), "Bestandsnaam");
  EXPECT_EQ(Cell(records, 3, 0).Label(), "bestand3.txt");
}

namespace {

// A component that publishes a column model, as an export component would.
class TColumnModelHolder : public TComponent {
  KELNOR_CLASS(TColumnModelHolder, TComponent)
 public:
  // The collections are created with this component as their owner. They must exist from the
  // start, because they are published through getters only and a stream reader can fill them but
  // not replace them.
  explicit TColumnModelHolder(TComponent* owner = nullptr)
      : TComponent(owner),
        columns_(new TDseColumns(this)),
        bands_(new TDseColumnBands(this)),
        groupings_(new TDseGroupings(this)) {}
  // The collections are deleted here, in reverse order of creation, while the component they
  // belong to still exists. The page setup is a plain member and needs no delete.
  ~TColumnModelHolder() override {
    delete groupings_;
    delete bands_;
    delete columns_;
  }
  TDseColumns* Columns() const { return columns_; }
  TDseColumnBands* Bands() const { return bands_; }
  TDseGroupings* Groupings() const { return groupings_; }
  TDsePageSetup* PageSetup() const { return const_cast<TDsePageSetup*>(&page_); }
  void DeclareProperties(TPropTable& t) override {
    inherited::DeclareProperties(t);
    t.Object("Columns", &TColumnModelHolder::Columns);
    t.Object("Bands", &TColumnModelHolder::Bands);
    t.Object("Groupings", &TColumnModelHolder::Groupings);
    t.Object("PageSetup", &TColumnModelHolder::PageSetup);
  }

 private:
  TDseColumns* columns_;
  TDseColumnBands* bands_;
  TDseGroupings* groupings_;
  TDsePageSetup page_;
};

KELNOR_IMPLEMENT(TColumnModelHolder, TComponent)

}  // namespace

// The model's published properties go through a component stream and come
// back, fonts and titles included; every value survives, also those equal
// to what a new object starts with.
TEST(Columns, ModelThroughAComponentStream) {
  TColumnModelHolder a;
  a.SetName("Model");
  TDseColumn* c = a.Columns()->Add();
  c->SetAlignment(taRightJustify);
  // The three bytes differ, so swapped colour channels would show up after reading. A grey would
  // hide that.
  c->SetColor(0x123456);
  c->SetFieldName("Grootte");
  c->Font()->SetName("Verdana");
  c->Font()->SetHeight(-15);
  c->Font()->SetStyle(fsBold | fsUnderline);
  c->Font()->SetColor(0x0000FF);
  c->SetWidth(12);
  c->SetPrecision(3);
  c->SetVisible(false);
  c->Title()->SetCaption("Grootte in bytes");
  c->Title()->SetAlignment(taCenter);
  c->Title()->SetColor(0x00FF00);
  c->Title()->Font()->SetName("Tahoma");
  c->Title()->Font()->SetCharset(ANSI_CHARSET);
  c->SetDataType(ctCurrency);
  c->SetColumnKind(ckSysVar);
  // Zero is a real band here and differs from the default of -1, so it must not be dropped from
  // the stream as an unset value.
  c->SetBandIndex(0);
  // This item tests the other side: what is read back for a column to which nothing but the name
  // was given.
  a.Columns()->Add()->SetFieldName("Naam");  // all defaults
  TDseColumnBand* centred = a.Bands()->Add();
  centred->SetCaption("Bestand");
  centred->SetAlignment(taCenter);
  centred->SetVisible(false);
  centred->SetColor(0x0F0F0F);
  centred->Font()->SetPitch(fpFixed);
  a.Bands()->Add()->SetAlignment(taLeftJustify);
  TDseGrouping* g = a.Groupings()->Add();
  g->SetCaption("Map");
  g->SetExpression("Pad");
  g->SetColor(0x010203);
  g->Font()->SetStyle(fsItalic);
  TDsePageSetup* p = a.PageSetup();
  p->Measure = emCentimeters;
  p->UseDefault = true;
  // These margins are exact in binary, so the conversion to float loses nothing before the values
  // reach the stream.
  p->TopMargin = 1.5f;
  p->BottomMargin = 2.25f;
  p->LeftMargin = 0.5f;
  p->RightMargin = 3;
  p->Zoom = 80;
  p->FitToPagesWide = 2;
  p->FitToPagesTall = 0;
  p->TableWidth = 19.5f;
  p->Orientation = emLandscape;

  TMemoryStream s;
  WriteComponentToStream(&s, &a);
  // Writing leaves the position at the end. Without going back to the start, the read would find
  // no data.
  s.SetPosition(0);
  TColumnModelHolder b;
  ReadComponentFromStream(&s, &b);

  // The count is asserted, not just expected, because the items are fetched by index right after
  // it.
  ASSERT_EQ(b.Columns()->Count(), 2);
  TDseColumn* r = b.Columns()->Items(0);
  EXPECT_EQ(r->Alignment(), taRightJustify);
  EXPECT_EQ(r->Color(), 0x123456);
  EXPECT_EQ(r->FieldName(), "Grootte");
  EXPECT_EQ(r->Font()->Name(), "Verdana");
  EXPECT_EQ(r->Font()->Height(), -15);
  EXPECT_EQ(r->Font()->Style(), fsBold | fsUnderline);
  EXPECT_EQ(r->Font()->Color(), 0x0000FF);
  EXPECT_EQ(r->Width(), 12);
  EXPECT_EQ(r->Precision(), 3);
  EXPECT_FALSE(r->Visible());
  EXPECT_EQ(r->Title()->Caption(), "Grootte in bytes");
  EXPECT_EQ(r->Title()->Alignment(), taCenter);
  EXPECT_EQ(r->Title()->Color(), 0x00FF00);
  EXPECT_EQ(r->Title()->Font()->Name(), "Tahoma");
  EXPECT_EQ(r->Title()->Font()->Charset(), ANSI_CHARSET);
  EXPECT_EQ(r->DataType(), ctCurrency);
  EXPECT_EQ(r->ColumnKind(), ckSysVar);
  EXPECT_EQ(r->BandIndex(), 0);
  TDseColumn* plain = b.Columns()->Items(1);
  EXPECT_EQ(plain->FieldName(), "Naam");
  EXPECT_EQ(plain->DataType(), ctString);
  EXPECT_EQ(plain->BandIndex(), -1);
  EXPECT_TRUE(plain->Visible());
  ASSERT_EQ(b.Bands()->Count(), 2);
  EXPECT_EQ(b.Bands()->Items(0)->Caption(), "Bestand");
  EXPECT_EQ(b.Bands()->Items(0)->Alignment(), taCenter);  // centred stays centred
  EXPECT_FALSE(b.Bands()->Items(0)->Visible());
  EXPECT_EQ(b.Bands()->Items(0)->Color(), 0x0F0F0F);
  EXPECT_EQ(b.Bands()->Items(0)->Font()->Pitch(), fpFixed);
  EXPECT_EQ(b.Bands()->Items(1)->Alignment(), taLeftJustify);
  ASSERT_EQ(b.Groupings()->Count(), 1);
  EXPECT_EQ(b.Groupings()->Items(0)->Caption(), "Map");
  EXPECT_EQ(b.Groupings()->Items(0)->Expression(), "Pad");
  EXPECT_EQ(b.Groupings()->Items(0)->Color(), 0x010203);
  EXPECT_EQ(b.Groupings()->Items(0)->Font()->Style(), fsItalic);
  TDsePageSetup* q = b.PageSetup();
  EXPECT_EQ(q->Measure, emCentimeters);
  EXPECT_TRUE(q->UseDefault);  // set, it is kept
  EXPECT_FLOAT_EQ(q->TopMargin, 1.5f);
  EXPECT_FLOAT_EQ(q->BottomMargin, 2.25f);
  EXPECT_FLOAT_EQ(q->LeftMargin, 0.5f);
  EXPECT_FLOAT_EQ(q->RightMargin, 3);
  EXPECT_EQ(q->Zoom, 80);
  EXPECT_EQ(q->FitToPagesWide, 2);
  EXPECT_EQ(q->FitToPagesTall, 0);
  EXPECT_FLOAT_EQ(q->TableWidth, 19.5f);
  EXPECT_EQ(q->Orientation, emLandscape);

  // The text form names the properties as published.
  s.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(&s, &text);
  // The length comes from the stream's size, since its memory need not end in a zero byte.
  const std::string t(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
  // Properties of nested objects appear with their path, such as Title.Font.Name. These are plain
  // substring searches, so "Alignment = taCenter" is satisfied by the column title or by the band.
  // On failure the whole text is printed.
  for (const char* name : {"FieldName = 'Grootte'", "Font.Name = 'Verdana'", "Title.Caption = 'Grootte in bytes'",
                           "Title.Font.Name = 'Tahoma'", "DataType = ctCurrency", "ColumnKind = ckSysVar",
                           "Alignment = taCenter", "PageSetup.Orientation = emLandscape", "Expression = 'Pad'"})
    EXPECT_NE(t.find(name), std::string::npos) << name << "\n" << t;
}
