// Detail levels: below each main row its level's titles and rows, levels
// given their engines and columns for the run only, and a level without a
// source failing the run before anything is written.
#include "ExportTestUtil.h"
#include "export/DseDataLevels.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

void FillNotes(TmdMemTable& t) {
  t.FieldDefs()->Add("Notitie", ftString, 40);
  t.Open();
  for (const char* note : {"eerste", "tweede"}) {
    t.Append();
    t.FieldByName("Notitie")->SetAsString(note);
    t.Post();
  }
}

}  // namespace

TEST(DetailLevels, CaptionsAndDefaults) {
  TDseDataLevels levels;
  TDseDataLevel* a = levels.Add();
  TDseDataLevel* b = levels.Add();
  EXPECT_EQ(a->Caption(), "Detail1");
  EXPECT_EQ(b->Caption(), "Detail2");
  EXPECT_EQ(a->ShiftCount(), 1);
  EXPECT_EQ(a->ColumnSource(), csDBGrid);
  EXPECT_EQ(a->DetailSources()->Count(), 0);
}

TEST(DetailLevels, RowsFollowTheirMainRow) {
  TmdMemTable main, notes;
  FillListTable(main, 2);
  FillNotes(notes);
  TDsExportToXLS x;
  RecordedMessages messages;
  // Read back by the shell-level check too.
  SetUpLikeMainForm(x, &main, WrittenFolder() + "detail.xls");
  TDseDataLevel* level = x.DetailSources()->Add();
  level->SetColumnSource(csDataSet);
  level->SetDataSet(&notes);
  x.RunExport();
  ASSERT_EQ(x.Statistic()->Result, erCompleted);
  auto records = ReadRecords(ReadBytes(x.FileName()));
  struct Expected {
    int Row;
    const char* Text;
  };
  const Expected cells[] = {
      {0, "Bestandsnaam"}, {1, "bestand1.txt"}, {2, "Notitie"}, {3, "eerste"}, {4, "tweede"},
      {5, "bestand2.txt"}, {6, "Notitie"},      {7, "eerste"},  {8, "tweede"},
  };
  for (const auto& c : cells) {
    const XlsRecord* r = CellAt(records, c.Row, 0);
    ASSERT_NE(r, nullptr) << c.Row;
    EXPECT_EQ(r->Label(), c.Text) << c.Row;
  }
  // The main row's other cells are not overwritten by its details.
  ASSERT_NE(CellAt(records, 1, 2), nullptr);
  EXPECT_EQ(Cell(records, 1, 2).Code, 2);  // INTEGER
  EXPECT_EQ(CellAt(records, 9, 0), nullptr);
  // The generated columns and the engine belonged to the run.
  EXPECT_EQ(level->Columns()->Count(), 0);
  EXPECT_EQ(level->Engine, nullptr);
  EXPECT_FALSE(x.Statistic()->DetailFlag);
  EXPECT_EQ(x.Statistic()->DetailLevel, 0);
}

TEST(DetailLevels, ChosenColumnsAndNestedLevels) {
  TmdMemTable main, notes, deeper;
  FillListTable(main, 1);
  FillNotes(notes);
  FillNotes(deeper);
  TempTree tree("kelnor_detail_");
  TDsExportToXLS x;
  RecordedMessages messages;
  SetUpLikeMainForm(x, &main, tree.Root() + "nested.xls");
  TDseDataLevel* level = x.DetailSources()->Add();
  level->SetColumnSource(csDataSet);
  level->SetDataSet(&notes);
  TDseColumn* c = level->Columns()->Add();
  c->SetFieldName("Notitie");
  c->Title()->SetCaption("Opmerking");
  TDseDataLevel* inner = level->DetailSources()->Add();
  inner->SetColumnSource(csDataSet);
  inner->SetDataSet(&deeper);
  x.RunExport();
  ASSERT_EQ(x.Statistic()->Result, erCompleted);
  auto records = ReadRecords(ReadBytes(x.FileName()));
  // main title, main row, level title, then per level row its inner
  // level's title and two rows.
  const char* expected[] = {"Bestandsnaam", "bestand1.txt", "Opmerking", "eerste", "Notitie", "eerste",
                            "tweede",       "tweede",       "Notitie",   "eerste", "tweede"};
  for (int row = 0; row < static_cast<int>(std::size(expected)); ++row) {
    const XlsRecord* r = CellAt(records, row, 0);
    ASSERT_NE(r, nullptr) << row;
    EXPECT_EQ(r->Label(), expected[row]) << row;
  }
  EXPECT_EQ(level->Columns()->Count(), 1) << "chosen columns are kept";
}

TEST(DetailLevels, LevelWithoutSourceFailsTheRun) {
  TmdMemTable main;
  FillListTable(main, 2);
  TempTree tree("kelnor_detail_");
  ScopedFormat format;
  ScopedFormat::Dutch();
  TFormatSettings before = FormatSettings();
  TDsExportToXLS x;
  RecordedMessages messages;
  SetUpLikeMainForm(x, &main, tree.Root() + "missing.xls");
  x.SetOptions(x.Options() | soShowMessage);
  TDseDataLevel* ok = x.DetailSources()->Add();
  TmdMemTable notes;
  FillNotes(notes);
  ok->SetColumnSource(csDataSet);
  ok->SetDataSet(&notes);
  x.DetailSources()->Add()->SetColumnSource(csDataEngine);
  x.RunExport();
  EXPECT_EQ(x.Statistic()->Result, erFailed);
  ASSERT_FALSE(messages.Texts.empty());
  EXPECT_NE(messages.Texts.back().find("Property DataEngine is not specified."), AnsiString::npos)
      << messages.Texts.back();
  EXPECT_EQ(ok->Engine, nullptr);
  EXPECT_EQ(ok->Columns()->Count(), 0);
  EXPECT_FALSE(FileExists(x.FileName()));
  EXPECT_EQ(FormatSettings().DecimalSeparator, before.DecimalSeparator);
  EXPECT_EQ(FormatSettings().CurrencyString, before.CurrencyString);
}

// A level's sources are forgotten when they are freed: a run afterwards
// fails with a clear message instead of reading freed memory.
TEST(DetailLevels, AFreedSourceIsForgotten) {
  struct Case {
    const char* Name;
    TColumnSource Source;
    const char* Property;
  };
  for (const Case& c : {Case{"dataset", csDataSet, "Dataset"}, Case{"engine", csDataEngine, "DataEngine"}}) {
    TmdMemTable main;
    FillListTable(main, 2);
    TempTree tree("kelnor_level_");
    TDsExportToXLS x;
    RecordedMessages messages;
    SetUpLikeMainForm(x, &main, tree.Root() + "vrij.xls");
    x.SetOptions(x.Options() | soShowMessage);
    TDseDataLevel* outer = x.DetailSources()->Add();
    TDseDataLevel* level = outer->DetailSources()->Add();  // a nested level too
    {
      auto* notes = new TmdMemTable();
      FillNotes(*notes);
      auto* engine = new TDseDatasetDataEngine();
      engine->SetDataset(notes);
      for (TDseDataLevel* l : {outer, level}) {
        l->SetColumnSource(c.Source);
        l->SetDataSet(notes);
        l->SetDataEngine(engine);
      }
      // The component lets go of a source of its own that a level still
      // names: the level must still hear of its end.
      x.SetDataEngine(engine);
      x.SetDataEngine(nullptr);
      delete engine;
      delete notes;
    }
    for (TDseDataLevel* l : {outer, level}) {
      EXPECT_EQ(l->DataSet(), nullptr) << c.Name;
      EXPECT_EQ(l->DataEngine(), nullptr) << c.Name;
    }
    x.RunExport();
    EXPECT_EQ(x.Statistic()->Result, erFailed) << c.Name;
    ASSERT_EQ(messages.Texts.size(), 1u) << c.Name;
    EXPECT_EQ(messages.Texts[0], AnsiString("Error in data export.: Property ") + c.Property + " is not specified.")
        << c.Name;
    // Without the levels the run completes.
    x.DetailSources()->Clear();
    x.RunExport();
    EXPECT_EQ(x.Statistic()->Result, erCompleted) << c.Name;
  }
}
