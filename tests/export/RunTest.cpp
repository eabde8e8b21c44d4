// The export run over a memory table: prepare, write, finish; its events,
// the process settings it swaps, failures, the layout of rows and files.
#include "ExportTestUtil.h"
#include "export/DseLanguage.h"
#include "framework/base/Stream.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// The members depend on their order: C++ destroys them from last to first, so the message recorder
// goes first, then the exporter, then the table it was given, and the temporary folder last.
struct TableExport {
  TempTree Tree{"kelnor_run_"};
  TmdMemTable Table;
  TDsExportToXLS X;
  RecordedMessages Messages;
  // The body runs after all four members exist, so the recorder is already in place while the
  // exporter is set up. With 0 rows the table has its fields but no records, which EmptySource
  // uses.
  explicit TableExport(int rows) {
    FillListTable(Table, rows);
    SetUpLikeMainForm(X, &Table, Tree.Root() + "lijst.xls");
  }
  // Reads the file afresh at each call, under the name the exporter holds at that moment. A run
  // may complete that name with an extension, and a second run rewrites the file, so call this
  // after RunExport and again after each further run.
  std::vector<XlsRecord> Records() { return ReadRecords(ReadBytes(X.FileName())); }
};

// A copy by value of the five process-wide format settings that an export replaces. Two copies
// taken at different moments can be compared to see whether a run put everything back.
struct Separators {
  char Decimal, Thousand, Date, Time;
  AnsiString Currency;
  // The values are matched to the fields by position. The first four are all char, so a swapped
  // pair would still compile and make the comparisons below meaningless.
  static Separators Now() {
    const TFormatSettings& fs = FormatSettings();
    return {fs.DecimalSeparator, fs.ThousandSeparator, fs.DateSeparator, fs.TimeSeparator, fs.CurrencyString};
  }
  // Compares field by field. A field added to the struct is compared without further work, but
  // Now() must also fill it.
  bool operator==(const Separators&) const = default;
};

// A writer that fails where a test says.
class FailingXLS : public TDsExportToXLS {
 public:
  // Cells with row 0 or 1 are still written, so the failure strikes when part of the output
  // already exists.
  bool FailInCell = false;
  // How many calls of WriteFileEnd must still fail before one is passed on to the real writer.
  int FileEndFailures = 0;
  // The format settings as they were at the latest WriteCell, or all empty when no cell was
  // reached.
  Separators Seen{};

 protected:
  void WriteCell(TField* field, TCellType type, int row, int column, const AnsiString& text, TAlignment a,
                 TFont* font, TColor color) override {
    // Taken before the possible throw, so that a failing cell also leaves a record of the settings
    // it ran under.
    Seen = Separators::Now();
    if (FailInCell && row > 1) throw EWriteError("schrijffout");
    TDsExportToXLS::WriteCell(field, type, row, column, text, a, font, color);
  }
  void WriteFileEnd() override {
    // The count is tested before it is lowered: starting from 2, the first and second calls throw
    // and the third writes the end. Starting from 0 it drops below zero and no call fails.
    if (FileEndFailures-- > 0) throw EWriteError("einde mislukt");
    TDsExportToXLS::WriteFileEnd();
  }
};

}  // namespace

TEST(ExportRun, WritesTheListTableWithTitles) {
  TableExport e(3);
  e.X.RunExport();
  EXPECT_EQ(e.X.Statistic()->Result, erCompleted);
  EXPECT_EQ(e.X.Statistic()->TotalCount, 4);
  auto records = e.Records();
  EXPECT_EQ(Cell(records, 0, 0).Label(), "Bestandsnaam");
  EXPECT_EQ(Cell(records, 0, 4).Label(), "Pad");
  EXPECT_EQ(Cell(records, 1, 0).Label(), "bestand1.txt");
  // Grootte: 1000 fits an INTEGER, 70002 is a NUMBER; both format 1.
  EXPECT_EQ(CellAt(records, 1, 2)->Code, 0x0002);
  // The value starts at byte 7 in these older cell records: two bytes of row, two of column and
  // three of attributes come before it.
  EXPECT_EQ(CellAt(records, 1, 2)->U16(7), 1000);
  // 70002 is above 65535, the largest value the 16-bit INTEGER record can hold, so the writer has
  // to switch to a floating-point record.
  EXPECT_EQ(CellAt(records, 2, 2)->Code, 0x0003);
  EXPECT_DOUBLE_EQ(CellAt(records, 2, 2)->F64(7), 70002.0);
  // Datum: a date-time NUMBER whose XF has format 22.
  const XlsRecord* moment = CellAt(records, 3, 1);
  // A missing cell stops the test here, because the lines below read through the pointer.
  ASSERT_NE(moment, nullptr);
  EXPECT_EQ(moment->Code, 0x0203);
  ASSERT_NE(XFOf(records, *moment), nullptr);
  EXPECT_EQ(XFOf(records, *moment)->U8(1), 22);
  // This record carries a two-byte XF index instead of three attribute bytes, so its value starts
  // at byte 6. The value counts days with the time as a fraction; the tolerance of 1e-9 day is
  // below a tenth of a millisecond.
  EXPECT_NEAR(moment->F64(6), EncodeDate(2024, 1, 4) + EncodeTime(10, 30, 15, 0), 1e-9);
  // The generated columns are gone again.
  EXPECT_EQ(e.X.Columns()->Count(), 0);
  // With the progress window off, success is told in a message box.
  ASSERT_EQ(e.Messages.Texts.size(), 1u);
  EXPECT_EQ(e.Messages.Texts[0], "The " + e.X.FileName() + " file was successfully generated.");
  // Windows refuses to delete a file that is held open without delete sharing, so a successful
  // delete shows that the run let go of its handle.
  EXPECT_TRUE(DeleteFile(e.X.FileName()));  // closed
}

// Each handler appends to one list, so the order between different events is checked as well as
// their number.
TEST(ExportRun, EventOrder) {
  TableExport e(2);
  std::vector<std::string> events;
  e.X.OnBeforeExecute = [&](TObject*) { events.push_back("BeforeExecute"); };
  e.X.OnBeforeRecord = [&](TObject*, bool&) { events.push_back("BeforeRecord"); };
  e.X.OnProgress = [&](TObject*, int pos, int max, bool&) {
    events.push_back("Progress " + std::to_string(pos) + "/" + std::to_string(max));
  };
  e.X.OnAfterRecord = [&](TObject*, bool&) { events.push_back("AfterRecord"); };
  e.X.OnGetFileName = [&](TObject*, int n, AnsiString&) { events.push_back("GetFileName " + std::to_string(n)); };
  e.X.OnAfterExecute = [&](TObject*) { events.push_back("AfterExecute"); };
  e.X.RunExport();
  // The progress position counts the records already finished. With two records it is 0 during the
  // first and 1 during the second, and one extra call after the last record reports 2/2.
  const std::vector<std::string> expected = {
      "BeforeExecute", "GetFileName 0", "BeforeRecord", "Progress 0/2", "AfterRecord", "BeforeRecord",
      "Progress 1/2",  "AfterRecord",   "Progress 2/2", "AfterExecute"};
  EXPECT_EQ(events, expected);
}

TEST(ExportRun, SeparatorsAreSwappedForTheRunAndPutBack) {
  ScopedFormat format;
  ScopedFormat::Dutch();
  // Must be read after the Dutch settings are in force, since this is the state each case has to
  // return to.
  const Separators before = Separators::Now();
  struct Case {
    const char* Name;
    std::function<void(FailingXLS&, TmdMemTable&)> SetUp;
    TDseResult Result;
  };
  const Case cases[] = {
      {"success", [](FailingXLS&, TmdMemTable&) {}, erCompleted},
      {"writer fails", [](FailingXLS& x, TmdMemTable&) { x.FailInCell = true; }, erFailed},
      {"file end fails twice", [](FailingXLS& x, TmdMemTable&) {
         // The cell failure comes first, and the first two attempts to close off the file then
         // throw too. Putting the settings back may therefore not depend on a file end that
         // succeeds.
         x.FailInCell = true;
         x.FileEndFailures = 2;
       }, erFailed},
      // Preparing fails before anything was saved: nothing may be "restored".
      {"missing source", [](FailingXLS& x, TmdMemTable&) { x.SetDataSet(nullptr); }, erFailed},
  };
  for (const Case& c : cases) {
    TempTree tree("kelnor_sep_");
    TmdMemTable table;
    FillListTable(table, 3);
    FailingXLS x;
    SetUpLikeMainForm(x, &table, tree.Root() + "sep.xls");
    // With this off, the five values below are what the cells are written under, as the success
    // case confirms through Seen.
    x.DataFormats()->UseRegionalSettings = false;
    x.DataFormats()->DecimalSeparator = '.';
    x.DataFormats()->ThousandSeparator = ' ';
    x.DataFormats()->DateSeparator = '/';
    x.DataFormats()->TimeSeparator = '.';
    x.DataFormats()->CurrencyString = "EUR";
    // Has to come after the common set-up: the missing source case takes away the data set which
    // that set-up has just assigned.
    c.SetUp(x, table);
    int afterExecute = 0;
    x.OnAfterExecute = [&](TObject*) { ++afterExecute; };
    RecordedMessages messages;
    // A failed run is expected to return normally here and to leave its outcome in the statistic.
    // The last part of MissingSourceFailsWithItsName shows the setting under which it throws
    // instead.
    x.RunExport();
    EXPECT_EQ(x.Statistic()->Result, c.Result) << c.Name;
    EXPECT_TRUE(Separators::Now() == before) << c.Name;
    // Exactly one call is expected on each path, also when preparing failed, so a caller can rely
    // on this event for its own clean-up.
    EXPECT_EQ(afterExecute, 1) << c.Name;
    // Seen is filled by the first cell, and a run without a source has none to write, so the
    // swapped values are compared for the completed run alone.
    if (c.Result == erCompleted) {
      EXPECT_TRUE((x.Seen == Separators{'.', ' ', '/', '.', "EUR"})) << c.Name;
    }
    // No handle is left open, whatever failed.
    if (FileExists(x.FileName())) {
      EXPECT_TRUE(DeleteFile(x.FileName())) << c.Name;
    }
  }
}

// Unlike RunExport in the test above, ExportToStream hands a failure on to its caller as an
// exception. The result, the format settings, the closing event and the generated columns must
// nevertheless be in order by the time that exception arrives.
TEST(ExportRun, ExportToAGivenStreamFinishesAlsoAfterAFailure) {
  ScopedFormat format;
  ScopedFormat::Dutch();
  const Separators before = Separators::Now();
  struct Case {
    const char* Name;
    std::function<void(FailingXLS&)> SetUp;
    TDseResult Result;
  };
  const Case cases[] = {
      {"success", [](FailingXLS&) {}, erCompleted},
      {"writer fails", [](FailingXLS& x) { x.FailInCell = true; }, erFailed},
      {"missing source", [](FailingXLS& x) { x.SetDataSet(nullptr); }, erFailed},
  };
  for (const Case& c : cases) {
    TmdMemTable table;
    FillListTable(table, 3);
    FailingXLS x;
    // The test neither creates nor reads this path; the output is looked for in the stream.
    SetUpLikeMainForm(x, &table, "C:\\nergens\\stroom.xls");
    x.DataFormats()->UseRegionalSettings = false;
    x.DataFormats()->DecimalSeparator = '.';
    x.DataFormats()->ThousandSeparator = ' ';
    x.DataFormats()->DateSeparator = '/';
    x.DataFormats()->TimeSeparator = '.';
    x.DataFormats()->CurrencyString = "EUR";
    c.SetUp(x);
    int afterExecute = 0;
    x.OnAfterExecute = [&](TObject*) { ++afterExecute; };
    RecordedMessages messages;
    TMemoryStream out;
    bool raised = false;
    try {
      x.ExportToStream(&out);
    } catch (const Exception&) {
      raised = true;
    }
    // Checks both directions: a failing case must throw, and the successful one must not.
    EXPECT_EQ(raised, c.Result == erFailed) << c.Name;
    EXPECT_EQ(x.Statistic()->Result, c.Result) << c.Name;
    EXPECT_TRUE(Separators::Now() == before) << c.Name;
    EXPECT_EQ(afterExecute, 1) << c.Name;
    EXPECT_EQ(x.Columns()->Count(), 0) << c.Name << ": generated columns removed";
    if (c.Result == erCompleted) {
      EXPECT_TRUE((x.Seen == Separators{'.', ' ', '/', '.', "EUR"})) << c.Name;
      EXPECT_GT(out.Size(), 0) << c.Name;
    }
  }
}

TEST(ExportRun, MissingSourceFailsWithItsName) {
  struct Case {
    TColumnSource Source;
    const char* Property;
  };
  // Each pass uses a new exporter that was given no source of any kind, so whichever column source
  // is selected, the matching property is the one reported as missing.
  for (const Case& c : {Case{csDataSet, "Dataset"}, Case{csDataEngine, "DataEngine"}, Case{csDBGrid, "DBGrid"}}) {
    TDsExportToXLS x;
    x.SetAnimatedStatus(false);
    x.SetColumnSource(c.Source);
    RecordedMessages messages;
    x.RunExport();
    EXPECT_EQ(x.Statistic()->Result, erFailed);
    ASSERT_EQ(messages.Texts.size(), 1u);
    // The AnsiString at the front makes the additions string joins; two bare character pointers
    // could not be added.
    EXPECT_EQ(messages.Texts[0], AnsiString("Error in data export.: Property ") + c.Property + " is not specified.");
  }
  // Without soShowMessage the error reaches the caller.
  TDsExportToXLS x;
  x.SetAnimatedStatus(false);
  x.SetColumnSource(csDataSet);
  // Clears this one option and leaves the others as they were.
  x.SetOptions(x.Options() & ~soShowMessage);
  EXPECT_THROW(x.RunExport(), EDseInvalidPropertyException);
  EXPECT_EQ(x.Statistic()->Result, erFailed);
}

// A name without an extension gets the default one in capitals, while an extension that is present
// keeps its own case. The completed name is stored back in the exporter, so FileName() after the
// run is the name on disk.
TEST(ExportRun, FileNameExtension) {
  TableExport e(1);
  EXPECT_EQ(ExtractFileExt(TDsExportToXLS().FileName()), ".XLS");
  e.X.SetFileName(e.Tree.Root() + "zonder");
  e.X.RunExport();
  EXPECT_EQ(e.X.FileName(), e.Tree.Root() + "zonder.XLS");
  EXPECT_TRUE(FileExists(e.Tree.Root() + "zonder.XLS"));
  e.X.SetFileName(e.Tree.Root() + "met.xls");
  e.X.RunExport();
  EXPECT_EQ(e.X.FileName(), e.Tree.Root() + "met.xls");
}

TEST(ExportRun, HeaderAndFooterLinesAroundTitlesAndData) {
  TableExport e(10);
  e.X.Header()->Add("kop 1");
  e.X.Header()->Add("kop 2");
  e.X.Footer()->Add("voet 1");
  e.X.Footer()->Add("voet 2");
  e.X.RunExport();
  auto records = e.Records();
  EXPECT_EQ(Cell(records, 0, 1).Label(), "kop 1");
  EXPECT_EQ(Cell(records, 1, 1).Label(), "kop 2");
  EXPECT_EQ(Cell(records, 2, 0).Label(), "Bestandsnaam");
  EXPECT_EQ(Cell(records, 3, 0).Label(), "bestand1.txt");
  // Two header lines and the title row take rows 0 to 2, the ten records rows 3 to 12, so the
  // footer begins at row 13. Header and footer lines stand in column 1, not column 0.
  EXPECT_EQ(Cell(records, 13, 1).Label(), "voet 1");
  EXPECT_EQ(Cell(records, 14, 1).Label(), "voet 2");
}

// 250 records at 100 per file give files of 100, 100 and 50. The first keeps the given name and
// the later ones get a three-digit number before the extension. The title row is repeated in each
// file and does not count towards the 100.
TEST(ExportRun, RowsPerFileSplitsTheOutput) {
  TableExport e(250);
  e.X.SetRowsPerFile(100);
  e.X.RunExport();
  const AnsiString names[] = {e.Tree.Root() + "lijst.xls", e.Tree.Root() + "lijst001.xls",
                              e.Tree.Root() + "lijst002.xls"};
  const int rows[] = {100, 100, 50};
  for (int f = 0; f < 3; ++f) {
    auto records = ReadRecords(ReadBytes(names[f]));
    EXPECT_EQ(Cell(records, 0, 0).Label(), "Bestandsnaam") << f;
    // Titles occupy row 0, so the last record stands at the row equal to the record count and the
    // row after it must be empty.
    EXPECT_NE(CellAt(records, rows[f], 0), nullptr) << f;
    EXPECT_EQ(CellAt(records, rows[f] + 1, 0), nullptr) << f;
    EXPECT_EQ(Cell(records, 1, 0).Label(), "bestand" + std::to_string(f * 100 + 1) + ".txt") << f;
    // The DIMENSIONS record stores the row after the last used one: 100 records and a title fill
    // rows 0 to 100, which gives 101.
    EXPECT_EQ(FirstOf(records, 0x0200).U16(2), rows[f] + 1) << f;
    // Each part must end with its own end-of-file record to be a complete workbook.
    EXPECT_EQ(LastCode(records), 0x000A) << f;
  }
  EXPECT_FALSE(FileExists(e.Tree.Root() + "lijst003.xls"));
}

// The refusing run comes first, because a file left by the other run would make the check for a
// missing file fail. Exporting nothing still counts as completed.
TEST(ExportRun, EmptySource) {
  TableExport e(0);
  e.X.SetExportIfEmpty(false);
  e.X.RunExport();
  EXPECT_EQ(e.X.Statistic()->Result, erCompleted);
  EXPECT_FALSE(FileExists(e.X.FileName()));
  e.X.SetExportIfEmpty(true);
  e.X.RunExport();
  auto records = e.Records();
  EXPECT_EQ(Cell(records, 0, 0).Label(), "Bestandsnaam");
}

// The output columns are numbered over the exported ones alone. With the hidden column skipped,
// the constant lands in column 1 and the row number in column 2; once invisible fields are
// exported, the hidden one takes column 1.
TEST(ExportRun, UserColumnsStayAndShapeTheCells) {
  TableExport e(2);
  TDseColumn* name = e.X.Columns()->Add();
  name->SetFieldName("Bestandsnaam");
  name->Title()->SetCaption("Naam");
  TDseColumn* hidden = e.X.Columns()->Add();
  hidden->SetFieldName("Pad");
  hidden->SetVisible(false);
  // This is the one column given a width, so the number of width records tells whether it was
  // exported.
  hidden->SetWidth(30);
  TDseColumn* constant = e.X.Columns()->Add();
  constant->SetColumnKind(ckConstant);
  constant->SetFieldName("vast");
  constant->SetDataType(ctString);
  constant->Title()->SetCaption("Soort");
  TDseColumn* rowNo = e.X.Columns()->Add();
  rowNo->SetColumnKind(ckSysVar);
  rowNo->SetFieldName("rowno");
  rowNo->SetDataType(ctInteger);
  e.X.RunExport();
  auto records = e.Records();
  // Columns added by the caller survive the run, unlike the generated ones that the first test
  // finds removed.
  EXPECT_EQ(e.X.Columns()->Count(), 4);
  EXPECT_EQ(Cell(records, 0, 0).Label(), "Naam");
  EXPECT_EQ(Cell(records, 0, 1).Label(), "Soort");
  EXPECT_EQ(Cell(records, 1, 1).Label(), "vast");
  EXPECT_EQ(Cell(records, 2, 1).Label(), "vast");
  EXPECT_EQ(Cell(records, 2, 2).U16(7), 2);  // ROWNO of the second data row
  EXPECT_EQ(CellAt(records, 1, 3), nullptr);
  EXPECT_TRUE(RecordsOf(records, 0x0024).empty());  // no widths: the hidden one is skipped
  e.X.SetOptions(e.X.Options() | soExportInvisibleFields);
  e.X.RunExport();
  // The second run has rewritten the file, so the records read earlier no longer describe it.
  records = e.Records();
  EXPECT_EQ(Cell(records, 1, 1).Label(), "C:\\map1\\");
  EXPECT_EQ(RecordsOf(records, 0x0024).size(), 1u);
}

TEST(ExportRun, CancelFromTheProgressEvent) {
  TableExport e(5);
  // The flag is set on each call and turns true at position 2, when two records are finished and
  // the third has not been written. Rows 1 and 2 are therefore filled, row 3 is empty, and the
  // file still gets its proper end.
  e.X.OnProgress = [](TObject*, int pos, int, bool& abort) { abort = pos == 2; };
  e.X.RunExport();
  EXPECT_EQ(e.X.Statistic()->Result, erCanceled);
  ASSERT_EQ(e.Messages.Texts.size(), 1u);
  EXPECT_EQ(e.Messages.Texts[0], "Data export was canceled by user.");
  auto records = e.Records();
  EXPECT_NE(CellAt(records, 2, 0), nullptr);
  EXPECT_EQ(CellAt(records, 3, 0), nullptr);
  EXPECT_EQ(LastCode(records), 0x000A);
}

TEST(ExportRun, StyleRowColors) {
  TDsExportToXLS x;
  TColor c = 0x123456;
  // Without a style the colour passed in must come back untouched.
  x.GetStyleRowColor(1, c);
  EXPECT_EQ(c, 0x123456);
  x.ExportStyle()->SetStyle(esPriceList);
  x.GetStyleRowColor(1, c);
  EXPECT_EQ(c, static_cast<TColor>(0xFF000016));
  // The variable still holds the colour of row 1, so finding clWindow shows that row 2 was given a
  // colour of its own and not just left alone.
  x.GetStyleRowColor(2, c);
  EXPECT_EQ(c, clWindow);
}

TEST(ExportRun, LanguageTexts) {
  TDsExportToXLS x;
  EXPECT_EQ(x.GetLanguageString(8), "Exporting...");
  // A number without a text, or one far beyond the table, yields an empty string and no error.
  EXPECT_EQ(x.GetLanguageString(55), "");
  EXPECT_EQ(x.GetLanguageString(200), "");
  EXPECT_EQ(x.GetLanguageString(172), "Proper");
  x.OnGetLanguageString = [](TObject*, int id, AnsiString& text) {
    // The handler changes the text for one number only; for other numbers the built-in text
    // stands, as the title status below shows.
    if (id == 3) text = "Fout bij exporteren.";
  };
  EXPECT_EQ(x.GetLanguageString(3), "Fout bij exporteren.");
  EXPECT_EQ(x.TitleStatus(), "Exporting...");
}

// The texts of the dialogs Kelnor does not show are kept in their order,
// and no message number reaches them: the
// engine never shows "Load" or "Save" where a numbered text belongs.
TEST(ExportRun, SpareTextsAreKeptButNoNumberReachesThem) {
  const std::vector<AnsiString> expected = {"Do you want to start the export process?",
                                            "%s file exists. To overwrite this file?",
                                            "Export settings",
                                            "List of available settings:",
                                            "Load",
                                            "Save",
                                            "Delete",
                                            "Close",
                                            "Delete import settings %s?",
                                            "Documents",
                                            "Databases",
                                            "Spreadsheets/Workbooks",
                                            "WEB publishing",
                                            "Other",
                                            "Version number for MS Excel workbook must be greater than 5",
                                            "File name %s is not valid."};
  // Compares the whole list at once, so a missing, added or moved text fails the test.
  EXPECT_EQ(std::vector<AnsiString>(std::begin(DseSpareTexts), std::end(DseSpareTexts)), expected);
  TDsExportToXLS x;
  // The range starts below zero and runs on well past the numbered texts, so lookups outside the
  // table are covered too.
  for (int id = -1; id <= 300; ++id)
    for (const AnsiString& spare : expected) EXPECT_NE(x.GetLanguageString(id), spare) << id;
  // Numbered, spare and unnumbered texts together fill the engine's two
  // tables of 100 and 85 texts.
  int numbered = 0;
  // An empty entry is a number without a text and does not count. With 16 spare texts and the 5
  // unnumbered ones, 164 numbered texts must remain to reach 185.
  for (const AnsiString& t : DseLanguageTexts) numbered += t.empty() ? 0 : 1;
  EXPECT_EQ(numbered + DseSpareTextCount + 5, 100 + 85);
}

// A copy of an exporter answers its selection events with the same handlers.
TEST(ExportRun, AssignCopiesTheSelectionEvents) {
  // Captured by reference, so a call through either exporter raises the same counter, which shows
  // that the copied handler is the original one at work.
  int nextCalls = 0;
  TDsExportToXLS a;
  // Aborts from the third call on; the single call made through the copy below must leave the flag
  // false.
  a.OnGetNextSelected = [&](TObject*, bool& abort) { abort = ++nextCalls > 2; };
  a.OnGetSelectedCount = [](TObject*, int& count) { count = 2; };
  TDsExportToXLS b;
  // The copy has to start without handlers, or finding them after Assign would prove nothing.
  ASSERT_FALSE(b.OnGetNextSelected);
  ASSERT_FALSE(b.OnGetSelectedCount);
  b.Assign(&a);
  EXPECT_TRUE(b.OnGetNextSelected == a.OnGetNextSelected);
  EXPECT_TRUE(b.OnGetSelectedCount == a.OnGetSelectedCount);
  int count = 0;
  b.OnGetSelectedCount(&b, count);
  EXPECT_EQ(count, 2);
  bool abort = false;
  b.OnGetNextSelected(&b, abort);
  EXPECT_EQ(nextCalls, 1);
  EXPECT_FALSE(abort);
}

// The accented letter is stored as byte E9 and must leave as two bytes in UTF-8 and as 82 in the
// MS-DOS set. Its UTF-8 form makes the text one byte longer, so the cell length has to follow the
// converted text.
TEST(ExportRun, CharacterSetsConvertCellTexts) {
  struct Case {
    TCharacterSet Set;
    std::string Expected;
  };
  for (const Case& c : {Case{csANSI_WINDOWS, "caf\xE9"}, Case{csUTF8, "caf\xC3\xA9"}, Case{csEBCDIC, "\x83\x81\x86\x4B"},
                        Case{csASCII_MSDOS, "caf\x82"}}) {
    TempTree tree("kelnor_cs_");
    TmdMemTable t;
    t.FieldDefs()->Add("Naam", ftString, 10);
    t.Open();
    t.Append();
    t.FieldByName("Naam")->SetAsString("caf\xE9");
    t.Post();
    TDsExportToXLS x;
    RecordedMessages m;
    SetUpLikeMainForm(x, &t, tree.Root() + "cs.xls");
    x.SetCharacterSet(c.Set);
    x.RunExport();
    auto records = ReadRecords(ReadBytes(x.FileName()));
    EXPECT_EQ(Cell(records, 1, 0).Label(), c.Expected) << c.Set;
  }
}

// The rows stack up as band 0, titles 1, blank row 2 and records 3 and 4, hence the 3 + 2 rows at
// the end. A column covered by a band that began further left gets no cell record, whereas one
// without a band gets a blank record.
TEST(ExportRun, BandRowAboveTheTitles) {
  TableExport e(2);
  const char* fields[] = {"Bestandsnaam", "Extensie", "Grootte"};
  const int bands[] = {0, 0, -1};
  for (int i = 0; i < 3; ++i) {
    TDseColumn* c = e.X.Columns()->Add();
    c->SetFieldName(fields[i]);
    c->Title()->SetCaption(fields[i]);
    c->SetBandIndex(bands[i]);
  }
  e.X.Bands()->Add()->SetCaption("Bestand");
  e.X.SetOptions(e.X.Options() | soExportBands | soBlankRowAfterCaptions | soExportBlankValues);
  e.X.RunExport();
  auto records = e.Records();
  EXPECT_EQ(Cell(records, 0, 0).Label(), "Bestand");  // spans the first two columns
  EXPECT_EQ(CellAt(records, 0, 1), nullptr);
  EXPECT_EQ(Cell(records, 0, 2).Code, 0x0001);     // a column without a band: blank
  EXPECT_EQ(Cell(records, 1, 1).Label(), "Extensie");
  EXPECT_EQ(Cell(records, 2, 0).Code, 0x0001);     // the blank row after the titles
  EXPECT_EQ(Cell(records, 3, 0).Label(), "bestand1.txt");
  EXPECT_EQ(FirstOf(records, 0x0200).U16(2), 3 + 2);
}

TEST(ExportRun, ReversedAndTabularLayouts) {
  {
    // The inner block disposes of this exporter, its recorder and its folder before the second set
    // is built.
    TableExport e(2);
    for (const char* f : {"Bestandsnaam", "Extensie"}) {
      TDseColumn* c = e.X.Columns()->Add();
      c->SetFieldName(f);
      c->Title()->SetCaption(f);
    }
    // Output rows run through the columns backwards: the last column, Extensie, becomes row 0 and
    // Bestandsnaam row 1. Record n stands in column n, beside the titles in column 0.
    e.X.SetLayout(elReversedColumnar);
    e.X.RunExport();
    auto records = e.Records();
    // Titles form the first column, last column first; each record a column.
    EXPECT_EQ(Cell(records, 0, 0).Label(), "Extensie");
    EXPECT_EQ(Cell(records, 1, 0).Label(), "Bestandsnaam");
    EXPECT_EQ(Cell(records, 1, 1).Label(), "bestand1.txt");
    EXPECT_EQ(Cell(records, 1, 2).Label(), "bestand2.txt");
    EXPECT_EQ(Cell(records, 0, 2).Label(), ".txt");
  }
  TableExport e(2);
  for (const char* f : {"Bestandsnaam", "Grootte"}) {
    TDseColumn* c = e.X.Columns()->Add();
    c->SetFieldName(f);
    c->Title()->SetCaption(f);
  }
  e.X.SetLayout(elTabularForm);
  e.X.RunExport();
  auto records = e.Records();
  // One row per value: the title in column 0, the value beside it.
  EXPECT_EQ(Cell(records, 0, 0).Label(), "Bestandsnaam");
  EXPECT_EQ(Cell(records, 0, 1).Label(), "bestand1.txt");
  EXPECT_EQ(Cell(records, 1, 0).Label(), "Grootte");
  EXPECT_EQ(Cell(records, 1, 1).U16(7), 1000);
  EXPECT_EQ(Cell(records, 2, 1).Label(), "bestand2.txt");
  // Two records of two fields fill rows 0 to 3, the second record starting at row 2, so row 4 must
  // be empty.
  EXPECT_EQ(CellAt(records, 4, 0), nullptr);
}
