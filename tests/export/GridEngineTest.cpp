// The grid engines read their column layout and rows from grids known only
// by their published properties: a data grid's columns and selected rows,
// a selection grid's list of shown fields and its footer row, and a
// field-list grid's items with a title object or a title text.
#include "ExportTestUtil.h"
#include "export/DseDataEngines.h"
#include "framework/base/Properties.h"
#include "framework/data/DataSource.h"

#include <memory>

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Title object for columns that publish "Title" as an object; its caption and colour are reached
// through the property table.
class TLayoutTitle : public TPersistent {
  KELNOR_CLASS(TLayoutTitle, TPersistent)
 public:
  AnsiString CaptionText;
  int ColorValue = 0;
  const AnsiString& Caption() const { return CaptionText; }
  void SetCaption(const AnsiString& v) { CaptionText = v; }
  int Color() const { return ColorValue; }
  void SetColor(int v) { ColorValue = v; }
  void DeclareProperties(TPropTable& t) override {
    inherited::DeclareProperties(t);
    t.String("Caption", &TLayoutTitle::Caption, &TLayoutTitle::SetCaption, "");
    t.Int("Color", &TLayoutTitle::Color, &TLayoutTitle::SetColor, 0);
  }
};
KELNOR_IMPLEMENT(TLayoutTitle, TPersistent)

// A grid column item with the published properties grids use.
class TLayoutColumn : public TCollectionItem {
  KELNOR_CLASS(TLayoutColumn, TCollectionItem)
 public:
  explicit TLayoutColumn(TCollection* c = nullptr) : TCollectionItem(c) {}
  AnsiString Name, TitleText;
  TAlignment Align = taLeftJustify;
  // Matches the default declared for "Color" below; keep the two equal.
  int ColorValue = 0xFFFFFF;
  bool Shown = true;
  TLayoutTitle TitleObject;
  const AnsiString& FieldName() const { return Name; }
  void SetFieldName(const AnsiString& v) { Name = v; }
  TAlignment Alignment() const { return Align; }
  void SetAlignment(TAlignment v) { Align = v; }
  int Color() const { return ColorValue; }
  void SetColor(int v) { ColorValue = v; }
  bool Visible() const { return Shown; }
  void SetVisible(bool v) { Shown = v; }
  // The title is a member of the column, so the pointer is valid as long as the column is and must
  // not be deleted.
  TLayoutTitle* Title() const { return const_cast<TLayoutTitle*>(&TitleObject); }
  const AnsiString& TitleString() const { return TitleText; }
  void SetTitleString(const AnsiString& v) { TitleText = v; }
  // "Title" is left out on purpose: the two derived columns publish it under the same name but as
  // different kinds, an object and a text.
  void DeclareProperties(TPropTable& t) override {
    inherited::DeclareProperties(t);
    t.String("FieldName", &TLayoutColumn::FieldName, &TLayoutColumn::SetFieldName, "");
    t.Enum("Alignment", &TLayoutColumn::Alignment, &TLayoutColumn::SetAlignment, taLeftJustify,
           {"taLeftJustify", "taRightJustify", "taCenter"});
    t.Int("Color", &TLayoutColumn::Color, &TLayoutColumn::SetColor, 0xFFFFFF);
    t.Bool("Visible", &TLayoutColumn::Visible, &TLayoutColumn::SetVisible, true);
  }
};
KELNOR_IMPLEMENT(TLayoutColumn, TCollectionItem)

// The same item with its title as an object or as a text.
class TObjectTitleColumn : public TLayoutColumn {
 public:
  using TLayoutColumn::TLayoutColumn;
  void DeclareProperties(TPropTable& t) override {
    // Calls the base by name, since this class has no KELNOR_CLASS of its own; without the call
    // the field name, alignment, colour and visibility would not be published.
    TLayoutColumn::DeclareProperties(t);
    t.Object("Title", &TLayoutColumn::Title);
  }
};
class TTextTitleColumn : public TLayoutColumn {
 public:
  using TLayoutColumn::TLayoutColumn;
  void DeclareProperties(TPropTable& t) override {
    TLayoutColumn::DeclareProperties(t);
    t.String("Title", &TLayoutColumn::TitleString, &TLayoutColumn::SetTitleString, "");
  }
};

// Holds the data for all three grid doubles. Each derived grid publishes just the part its kind
// has, under that kind's property names, so the engines see different grids over the same members.
class TLayoutGridBase : public TCustomControl {
  KELNOR_CLASS(TLayoutGridBase, TCustomControl)
 public:
  explicit TLayoutGridBase(TComponent* owner = nullptr) : TCustomControl(owner) {}
  TDataSource* Source = nullptr;
  // Owns the column items; replacing or destroying it invalidates pointers that AddColumn
  // returned.
  std::unique_ptr<TCollection> ItemsHolder = std::make_unique<TCollection>(TLayoutColumn::StaticClass());
  // Selected has one line per shown field, "field, tab, width, tab, label"; SelectedRows has the
  // raw bytes of one bookmark per string.
  TStringList Selected, SelectedRows;
  int GridColor = 0xFFFFFF;
  TDataSource* DataSource() const { return Source; }
  void SetDataSource(TDataSource* s) { Source = s; }
  TCollection* GetItems() const { return ItemsHolder.get(); }
  // Items of another class: a column whose title is an object or a text.
  template <class Item>
  void UseItems() {
    // Replaces the whole collection, so call it before adding columns. The factory creates Item
    // while the declared class stays TLayoutColumn, which works because both title variants derive
    // from it.
    ItemsHolder = std::make_unique<TCollection>(TLayoutColumn::StaticClass(),
                                                [](TCollection* c) -> TCollectionItem* { return new Item(c); });
  }
  // Gives out a writable list from a const getter; an engine may fill it, as the selection grid
  // test expects.
  TStringList* GetSelected() const { return const_cast<TStringList*>(&Selected); }
  TStringList* GetSelectedRows() const { return const_cast<TStringList*>(&SelectedRows); }
  int Color() const { return GridColor; }
  void SetColor(int v) { GridColor = v; }
  // Not part of the base's own DeclareProperties; each derived grid calls it from its override.
  void Declare(TPropTable& t) { t.Component("DataSource", &TLayoutGridBase::DataSource, &TLayoutGridBase::SetDataSource); }
};
KELNOR_IMPLEMENT(TLayoutGridBase, TCustomControl)

class TDataGridDouble : public TLayoutGridBase {
 public:
  // A data grid publishes its items as "Columns" and its bookmarks as "SelectedRows", but no grid
  // colour.
  void DeclareProperties(TPropTable& t) override {
    TLayoutGridBase::DeclareProperties(t);
    Declare(t);
    t.Object("Columns", &TLayoutGridBase::GetItems);
    t.Object("SelectedRows", &TLayoutGridBase::GetSelectedRows);
  }
};
// A selection grid has no column items: its layout comes from the text lines of "Selected", and
// one colour serves the whole grid.
class TSelectionGridDouble : public TLayoutGridBase {
 public:
  void DeclareProperties(TPropTable& t) override {
    TLayoutGridBase::DeclareProperties(t);
    Declare(t);
    t.Object("Selected", &TLayoutGridBase::GetSelected);
    t.Int("Color", &TLayoutGridBase::Color, &TLayoutGridBase::SetColor, 0xFFFFFF);
  }
};
class TFieldListGridDouble : public TLayoutGridBase {
 public:
  // The same items as the data grid's, but under the name "Fields" and without selected rows.
  void DeclareProperties(TPropTable& t) override {
    TLayoutGridBase::DeclareProperties(t);
    Declare(t);
    t.Object("Fields", &TLayoutGridBase::GetItems);
  }
};

// The collection owns the item. The cast holds because the items of these grids are TLayoutColumn
// or derived from it.
TLayoutColumn* AddColumn(TCollection& items, const AnsiString& field) {
  auto* c = static_cast<TLayoutColumn*>(items.Add());
  c->Name = field;
  return c;
}

// The list table of three rows behind a data source.
struct GridTable {
  // Declared before Source so that it is destroyed after it; the data source points at this table.
  TmdMemTable Table;
  TDataSource Source;
  GridTable() {
    // Gives bestand1.txt to bestand3.txt with sizes 1000, 70002 and 3000.
    FillListTable(Table, 3);
    Source.SetDataSet(&Table);
  }
};

// The file names of every row an engine gives.
std::vector<AnsiString> NamesOf(TDseCustomDataEngine& e, TDseColumn* nameColumn) {
  std::vector<AnsiString> names;
  // Reading is bracketed by BeforeExecute and AfterExecute, the way a run over the engine goes;
  // First must come after the former.
  e.BeforeExecute();
  for (e.First(); !e.Eof(); e.Next()) {
    Variant v;
    e.GetColumnValue(nameColumn, v);
    names.push_back(VarToStr(v));
  }
  e.AfterExecute();
  return names;
}

}  // namespace

TEST(GridEngines, DataGridColumnsComeFromTheGrid) {
  GridTable data;
  TDataGridDouble grid;
  grid.Source = &data.Source;
  // Has to precede AddColumn, because it discards the items already there.
  grid.UseItems<TObjectTitleColumn>();
  TLayoutColumn* size = AddColumn(*grid.ItemsHolder, "Grootte");
  size->Align = taRightJustify;
  // The colours and the caption differ from their defaults and from the field name, so matching
  // values can only have come from the grid.
  size->ColorValue = 0x00FF00;
  size->TitleObject.CaptionText = "Omvang";
  size->TitleObject.ColorValue = 0x0000FF;
  AddColumn(*grid.ItemsHolder, "Datum")->Shown = false;
  AddColumn(*grid.ItemsHolder, "Bestaat niet");
  TDseDBGridDataEngine e;
  e.SetDBGrid(&grid);
  TDseColumns columns;
  TDseColumnBands bands;
  e.FillColumns(&columns, &bands, false);
  // The hidden column and the one without a field both count; visibility is carried over as a flag
  // instead of dropping the column.
  ASSERT_EQ(columns.Count(), 3);
  TDseColumn* c = columns.Items(0);
  EXPECT_EQ(c->FieldName(), "Grootte");
  EXPECT_EQ(c->Alignment(), taRightJustify);
  EXPECT_EQ(c->Color(), 0x00FF00);
  EXPECT_EQ(c->DataType(), ctInteger);
  // The grid column publishes no width, so the expected one is the field's display width.
  EXPECT_EQ(c->Width(), data.Table.FieldByName("Grootte")->DisplayWidth());
  EXPECT_EQ(c->Title()->Caption(), "Omvang");
  EXPECT_EQ(c->Title()->Color(), 0x0000FF);
  EXPECT_FALSE(columns.Items(1)->Visible());
  EXPECT_EQ(columns.Items(1)->DataType(), ctDateTime);
  // A column whose field the dataset lacks still exports, as text.
  EXPECT_EQ(columns.Items(2)->Width(), 10);
  EXPECT_EQ(columns.Items(2)->DataType(), ctString);

  columns.Clear();
  // With true the grid's order is turned round: Grootte, Datum, Bestaat niet starts with Bestaat
  // niet.
  e.FillColumns(&columns, &bands, true);
  EXPECT_EQ(columns.Items(0)->FieldName(), "Bestaat niet");
}

TEST(GridEngines, DataGridSelectedRowsInTheirListOrder) {
  GridTable data;
  TDataGridDouble grid;
  grid.Source = &data.Source;
  AddColumn(*grid.ItemsHolder, "Bestandsnaam");
  // The order 3, 1, 2 is neither the table's order nor its reverse, so the expected names can only
  // follow the list.
  for (int recNo : {3, 1, 2}) {
    data.Table.SetRecNo(recNo);
    TBookmark bm = data.Table.GetBookmark();
    // Built from begin and end, so the length is kept even if the bookmark contains zero bytes.
    grid.SelectedRows.Add(AnsiString(bm.begin(), bm.end()));
  }
  data.Table.SetRecNo(2);
  TDseDBGridDataEngine e;
  e.SetDBGrid(&grid);
  TDseColumns columns;
  TDseColumnBands bands;
  e.FillColumns(&columns, &bands, false);
  e.SelectedRecordOnly = true;
  EXPECT_EQ(e.RecordCount(), 3);
  EXPECT_EQ(NamesOf(e, columns.Items(0)),
            (std::vector<AnsiString>{"bestand3.txt", "bestand1.txt", "bestand2.txt"}));
  EXPECT_EQ(data.Table.RecNo(), 2) << "the grid's current row is kept";

  // An empty selection must mean no rows at all, not a fall back to the three records of the
  // table.
  grid.SelectedRows.Clear();
  TDseDBGridDataEngine none;
  none.SetDBGrid(&grid);
  none.SelectedRecordOnly = true;
  EXPECT_EQ(none.RecordCount(), 0);
  EXPECT_TRUE(NamesOf(none, columns.Items(0)).empty());
}

TEST(GridEngines, SelectionGridListsItsShownFields) {
  GridTable data;
  // Hiding one of the five fields leaves the four that the filled list is expected to hold.
  data.Table.FieldByName("Pad")->SetVisible(false);
  TSelectionGridDouble grid;
  grid.Source = &data.Source;
  grid.GridColor = 0xF0F0F0;
  TDseSelectGridDataEngine e;
  e.SetDBGrid(&grid);
  TDseColumns columns;
  TDseColumnBands bands;
  e.FillColumns(&columns, &bands, false);
  // The empty list is filled from the visible fields.
  ASSERT_EQ(grid.Selected.Count(), 4);
  // FillColumns writes into the grid's own list here; the label part repeats the field name.
  EXPECT_EQ(grid.Selected.Strings(1), "Datum\t" + IntToStr(data.Table.FieldByName("Datum")->DisplayWidth()) + "\tDatum");
  ASSERT_EQ(columns.Count(), 4);
  EXPECT_EQ(columns.Items(2)->DataType(), ctInteger);
  EXPECT_EQ(columns.Items(0)->Color(), 0xF0F0F0);
  // The title does not take the grid's colour: the cells get 0xF0F0F0, the title 0xC0C0C0.
  EXPECT_EQ(columns.Items(0)->Title()->Color(), 0xC0C0C0);

  // A list set by the user names its own widths and labels.
  grid.Selected.Clear();
  grid.Selected.Add("Grootte\t12\tOmvang");
  // A line without width and label is allowed; the caption then falls back to the field name.
  grid.Selected.Add("Bestandsnaam");
  columns.Clear();
  e.FillColumns(&columns, &bands, false);
  ASSERT_EQ(columns.Count(), 2);
  EXPECT_EQ(columns.Items(0)->Width(), 12);
  EXPECT_EQ(columns.Items(0)->Title()->Caption(), "Omvang");
  EXPECT_EQ(columns.Items(1)->Title()->Caption(), "Bestandsnaam");
}

TEST(GridEngines, SelectionGridFooterRowHasNoFieldValues) {
  GridTable data;
  TSelectionGridDouble grid;
  grid.Source = &data.Source;
  // Both runs make three steps for three records. With footers exported the last step counts as
  // the footer row and reports no field, so the expected flags go from true, true, true to true,
  // true, false.
  for (bool footers : {false, true}) {
    TDseSelectGridDataEngine e;
    e.SetDBGrid(&grid);
    e.SetExportFooters(footers);
    std::vector<bool> hasField;
    for (e.First(); !e.Eof(); e.Next()) hasField.push_back(e.ColumnHasField(0));
    EXPECT_EQ(hasField, (std::vector<bool>{true, true, !footers})) << footers;
  }
}

TEST(GridEngines, FieldListGridTitlesAndEmptyList) {
  GridTable data;
  TFieldListGridDouble grid;
  grid.Source = &data.Source;
  TDseDBStringGridDataEngine e;
  e.SetDBGrid(&grid);
  TDseColumns columns;
  TDseColumnBands bands;
  e.FillColumns(&columns, &bands, false);
  // The grid has no items yet, so all five table fields become columns.
  EXPECT_EQ(columns.Count(), 5) << "an empty list exports the dataset's fields";

  grid.UseItems<TTextTitleColumn>();
  // Here "Title" is a plain text property, and the engine must take the caption from it just as it
  // does from a title object.
  AddColumn(*grid.ItemsHolder, "Extensie")->TitleText = "Soort";
  columns.Clear();
  e.FillColumns(&columns, &bands, false);
  ASSERT_EQ(columns.Count(), 1);
  EXPECT_EQ(columns.Items(0)->Title()->Caption(), "Soort");
  EXPECT_EQ(columns.Items(0)->Width(), data.Table.FieldByName("Extensie")->DisplayWidth());

  TSelectionGridDouble selection;
  selection.Source = &data.Source;
  // The selection grid publishes "Selected" but no "Fields". The refusal must also leave the
  // engine's earlier grid in place, which the next check confirms.
  EXPECT_THROW(e.SetDBGrid(&selection), EDseNotSupportedClassException);
  EXPECT_EQ(e.DBGrid(), &grid);
}

TEST(GridEngines, ExportRunOverSelectedGridRows) {
  GridTable data;
  TDataGridDouble grid;
  grid.Source = &data.Source;
  AddColumn(*grid.ItemsHolder, "Bestandsnaam");
  AddColumn(*grid.ItemsHolder, "Grootte");
  // Record 1 is left out, so an export that ignored the selection would show bestand1.txt in the
  // first data row.
  for (int recNo : {2, 3}) {
    data.Table.SetRecNo(recNo);
    TBookmark bm = data.Table.GetBookmark();
    grid.SelectedRows.Add(AnsiString(bm.begin(), bm.end()));
  }
  TempTree tree("kelnor_gridsel_");
  TDsExportToXLS x;
  RecordedMessages messages;
  SetUpLikeMainForm(x, &data.Table, tree.Root() + "sel.xls");
  // Must follow SetUpLikeMainForm, which sets the column source to the dataset.
  x.SetColumnSource(csDBGrid);
  x.SetDBGrid(&grid);
  x.SetSelectedRecord(true);
  x.RunExport();
  EXPECT_EQ(x.Statistic()->Result, erCompleted);
  auto records = ReadRecords(ReadBytes(x.FileName()));
  // Row 0 holds the titles, because the setup turns them on; data starts at row 1.
  EXPECT_EQ(Cell(records, 1, 0).Label(), "bestand2.txt");
  EXPECT_EQ(Cell(records, 2, 0).Label(), "bestand3.txt");
  // Two selected records fill rows 1 and 2, so a cell in row 3 would be a record too many.
  EXPECT_EQ(CellAt(records, 3, 0), nullptr);
}
