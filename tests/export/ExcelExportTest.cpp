// The Excel automation exporter against the in-process stand-in: the calls
// it sends for titles, blocks of data, header and footer, formats and
// saving; its row layout rules, column letters, version limits, and the
// closing of running Excel windows.
#include <algorithm>

#include "ExcelFake.h"
#include "ExportTestUtil.h"
#include "export/xlExcelExport.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Keeps the lines that contain the given text, in their original order, so the results can also be
// compared for the order of calls. The text is matched literally, dots and brackets included.
// Nested calls combine conditions: filtering on a range and then on " = " leaves only the
// assignments to that range.
std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& l : log)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

}  // namespace

// A block holds 20 records, so 45 records fill rows 2 to 21, 22 to 41 and 42 to 46 below the title
// row. The last range is cut to the five rows in use, although the array sent for it still has 20.
TEST(ExcelExport, FortyFiveRecordsGoInTwoFullBlocksAndOneOfFive) {
  ScopedFormat format;
  ScopedFormat::Dutch();
  FakeExcel excel;
  FakeExcelGuard fake(excel);
  TmdMemTable t;
  FillListTable(t, 45);
  TxlExcelExport x;
  x.SetDataset(&t);
  x.WriteToExcel();
  EXPECT_TRUE(x.Connected());
  EXPECT_EQ(x.RecordCount(), 45);
  // Row 1 holds the titles, so the 45 records end in row 46 and the next free row is 47.
  EXPECT_EQ(x.LastDataRow(), 46);
  EXPECT_EQ(x.NextFreeRow(), 47);
  const std::vector<std::string> want = {
      "Range(A1,A1).Value2 = \"Bestandsnaam\"", "Range(B1,B1).Value2 = \"Datum\"",
      "Range(C1,C1).Value2 = \"Grootte\"",      "Range(D1,D1).Value2 = \"Extensie\"",
      "Range(E1,E1).Value2 = \"Pad\"",          "Range(A2,E21).Value2 = array(20x5)",
      "Range(A22,E41).Value2 = array(20x5)",    "Range(A42,E46).Value2 = array(20x5)",
  };
  EXPECT_EQ(Only(excel.Log, ".Value2 ="), want);
  // Number formats per block: text columns as text, the date column in
  // Excel's own codes; the integer column gets none.
  const std::vector<std::string> formats = {
      "Range(A2,A21).NumberFormat = \"@\"",
      "Range(B2,B21).NumberFormat = \"d-M-jjjj H:mm\"",  // capitals are not codes
      "Range(D2,D21).NumberFormat = \"@\"",
      "Range(E2,E21).NumberFormat = \"@\"",
  };
  auto sent = Only(excel.Log, ".NumberFormat =");
  // Three blocks with four formatted columns each; column C gets no format. The size is asserted
  // because the lines below take the first four entries and index 11.
  ASSERT_EQ(sent.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4), formats);
  EXPECT_EQ(sent[11], "Range(E42,E46).NumberFormat = \"@\"");
  // The values of the last block: five records, the rest of the array empty.
  const auto& last = excel.Arrays["Range(A42,E46)"];
  ASSERT_EQ(last.size(), 20u);
  // Text is logged in quotes and numbers without them. "45000" below therefore also shows that the
  // size was sent as a number.
  EXPECT_EQ(last[0][0], "\"bestand41.txt\"");
  EXPECT_EQ(last[4][0], "\"bestand45.txt\"");
  EXPECT_EQ(last[4][2], "45000");
  // Only the mark of a date value is checked, which leaves the day itself open.
  EXPECT_EQ(last[0][1].substr(0, 5), "date:");
  // The order of the steps: connect, titles, data, then screen updating
  // back on and Excel shown.
  ASSERT_GE(excel.Log.size(), 4u);
  EXPECT_EQ(excel.Log[0], "start Excel.Application");
  EXPECT_EQ(excel.Log[1], "Excel.Workbooks");
  EXPECT_EQ(excel.Log[2], "Workbooks.Add(-4167)");
  EXPECT_EQ(excel.Log[excel.Log.size() - 2], "Excel.ScreenUpdating = true");
  EXPECT_EQ(excel.Log.back(), "Excel.Visible = true");
  // Screen updating is switched off once for the whole run, not again for each block.
  EXPECT_EQ(Only(excel.Log, "ScreenUpdating = false").size(), 1u);
}

// Without records the title row counts as the last data row and no range in row 2 is touched. The
// five values sent are the five titles.
TEST(ExcelExport, EmptyDatasetWritesTitlesOnly) {
  FakeExcel excel;
  FakeExcelGuard fake(excel);
  TmdMemTable t;
  FillListTable(t, 0);
  TxlExcelExport x;
  x.SetDataset(&t);
  x.ExcelVisible = false;
  x.WriteToExcel();
  EXPECT_EQ(x.LastDataRow(), 1);
  EXPECT_EQ(Only(excel.Log, ".Value2 =").size(), 5u);
  EXPECT_TRUE(Only(excel.Log, "Range(A2,").empty());
  // A visible run ends by switching updating back on and showing Excel. Here the last call leaves
  // updating off.
  EXPECT_EQ(excel.Log.back(), "Excel.ScreenUpdating = false");
  // A hidden Excel is quit when it is released.
  x.ReleaseExcel(false);
  EXPECT_FALSE(x.Connected());
  EXPECT_EQ(excel.Log.back(), "Excel.Quit");
}

// The checks go from no dataset to a closed dataset to a missing file. One exporter is used
// throughout, so a failed run must also leave it usable for the next. The three failures start
// Excel once in all.
TEST(ExcelExport, SourceErrors) {
  FakeExcel excel;
  FakeExcelGuard fake(excel);
  TxlExcelExport x;
  EXPECT_THROW(x.WriteToExcel(), ENoDatasetConnected);
  TmdMemTable t;
  // The fields are defined but the table is not opened, which is what separates this error from
  // the one above.
  DefineListFields(t);
  x.SetDataset(&t);
  try {
    x.WriteToExcel();
    ADD_FAILURE() << "no error";
  } catch (const EDatasetNotActive& e) {
    EXPECT_EQ(e.Message(), "Dataset is not active");
  }
  {
    // The table is freed at the end of the block while the exporter still refers to it, so the
    // exporter has to drop the pointer by itself.
    TmdMemTable gone;
    x.SetDataset(&gone);
  }
  EXPECT_EQ(x.Dataset(), nullptr);  // a freed dataset is forgotten
  x.Filename = "C:\\bestaat\\niet.xls";
  x.SetDataset(&t);
  t.Open();
  try {
    x.WriteToExcel();
    ADD_FAILURE() << "no error";
  } catch (const EFileNotExists& e) {
    EXPECT_EQ(e.Message(), "File C:\\bestaat\\niet.xls does not exist");
  }
  EXPECT_EQ(excel.Started, 1);
}

TEST(ExcelExport, HeaderFooterAndWorksheetName) {
  FakeExcel excel;
  FakeExcelGuard fake(excel);
  TmdMemTable t;
  FillListTable(t, 2);
  TxlExcelExport x;
  x.SetDataset(&t);
  // No workbook exists yet, so the name has to be kept until the run creates one. After the run
  // the same call renames the sheet directly.
  x.ApplyWorksheetName("leeg");
  TStringList header;
  header.Add("Titel");
  x.SetHeaderText(&header);
  TStringList footer;
  footer.Add("");
  footer.Add("onder");
  x.SetFooterText(&footer);
  x.WriteToExcel();
  // One header line: titles in row 2, data from row 3.
  EXPECT_EQ(x.BeginRowTitles(), 2);
  EXPECT_EQ(x.BeginRowData(), 3);
  EXPECT_EQ(excel.SheetNames[0], "leeg");
  // The footer starts below the two data rows.
  const std::vector<std::string> merged = {"Range(A1,E1).MergeCells = true", "Range(A5,E5).MergeCells = true",
                                           "Range(A6,E6).MergeCells = true"};
  // The header is row 1, the titles row 2 and the data rows 3 and 4, so the two footer lines fall
  // in rows 5 and 6. Each line is merged over the five columns in use, A to E.
  EXPECT_EQ(Only(excel.Log, "MergeCells"), merged);
  EXPECT_EQ(Only(excel.Log, "Range(A6,A6).Value2"), std::vector<std::string>{"Range(A6,A6).Value2 = \"onder\""});
  // Renaming a connected export renames the chosen sheet.
  x.ApplyWorksheetName("lijst");
  EXPECT_EQ(excel.SheetNames.back(), "lijst");
}

TEST(ExcelExport, SummaryFormulaForNumericColumns) {
  FakeExcel excel;
  FakeExcelGuard fake(excel);
  TmdMemTable t;
  FillListTable(t, 10);
  TxlExcelExport x;
  x.SetDataset(&t);
  x.SummarySelection = TSummarySelection::ssValues;
  x.WriteToExcel();
  // Ten records fill rows 2 to 11 and the sum goes in row 12, directly below. Only Grootte is
  // numeric, so column C alone gets a formula. The summary row counts as used, which makes 13 the
  // next free row.
  EXPECT_EQ(Only(excel.Log, "=SUM"), std::vector<std::string>{"Range(C12,C12).Value2 = \"=SUM(C2:C11)\""});
  EXPECT_EQ(x.NextFreeRow(), 13);
}

// Letters count without a zero: 26 is Z and 27 starts again at AA. Two letters end at 26 + 26 * 26
// = 702, so 703 is the first column with three.
TEST(ExcelExport, ColumnLetters) {
  TxlExcelExport x;
  // The limit otherwise depends on the Excel version found, and with 256 columns the case of 703
  // would be refused.
  x.MaxColumns = 16384;
  const std::pair<int, const char*> cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {703, "AAA"}};
  for (const auto& [n, letters] : cases) EXPECT_EQ(x.ColumnLetter(n), letters) << n;
  x.MaxColumns = 256;
  try {
    // One past the limit. The column number is checked before any letters are returned.
    x.ColumnLetter(257);
    ADD_FAILURE() << "no error";
  } catch (const EMaxColumnsReached& e) {
    EXPECT_EQ(e.Message(), "The maximum number of columns (256) has been reached");
  }
}

// Rows follow from one another: a header of three lines from row 1 puts the titles in row 4 and
// the data in row 5. Setting one value can therefore move those below it.
TEST(ExcelExport, RowLayoutRules) {
  TxlExcelExport x;
  TStringList three;
  three.SetText("a\r\nb\r\nc\r\n");
  x.SetHeaderText(&three);
  EXPECT_EQ(x.BeginRowHeader(), 1);
  EXPECT_EQ(x.BeginRowTitles(), 4);
  EXPECT_EQ(x.BeginRowData(), 5);
  // Row 4 is the title row, so the request is raised to 5. Once the titles are hidden the same
  // request is granted.
  x.SetBeginRowData(4);
  EXPECT_EQ(x.BeginRowData(), 5);  // titles shown: one below them
  x.SetShowTitles(false);
  x.SetBeginRowData(4);
  EXPECT_EQ(x.BeginRowData(), 4);
  // Showing the titles again claims row 4 back and pushes the data down to row 5 without a new
  // call to SetBeginRowData.
  x.SetShowTitles(true);
  EXPECT_EQ(x.BeginRowData(), 5);
  // Rows and columns count from 1, so zero and negative values are raised to 1.
  x.SetBeginRowHeader(0);
  EXPECT_EQ(x.BeginRowHeader(), 1);
  x.SetBeginColumnData(-3);
  EXPECT_EQ(x.BeginColumnData(), 1);
  TStringList fields;
  fields.Add("Grootte");
  x.SetSummaryFields(&fields);
  // Field names are kept in capitals, so a lookup in this list has to use capitals too.
  EXPECT_EQ(x.SummaryFields()->Get(0), "GROOTTE");
  x.ResetOptions(2 | 16);
  // With the header emptied its three rows are given back: the titles return to row 1 and the data
  // to row 2.
  EXPECT_EQ(x.HeaderText()->Count(), 0);
  EXPECT_EQ(x.BeginRowTitles(), 1);
  EXPECT_EQ(x.BeginRowData(), 2);
}

TEST(ExcelExport, FormatRangeSendsOnlyWhatDiffersFromNoFormat) {
  FakeExcel excel;
  FakeExcelGuard fake(excel);
  TmdMemTable t;
  FillListTable(t, 0);
  TxlExcelExport x;
  x.SetDataset(&t);
  // The run is needed only to connect and obtain a sheet. Its calls are then cleared so that the
  // log holds nothing but those of FormatRange.
  x.WriteToExcel();
  excel.Log.clear();
  // A reset font: size -1, which sends no size.
  TxlFont& font = *x.FontHeader();
  font.SetName("MS Sans Serif");
  // The name and colour set here count as no format: neither appears in the expected calls. Bold,
  // italic and underline are sent even when they are false.
  font.SetColor(0);
  TCellBorder border;
  x.FormatRange(0, &font, &border, "A1", "B1");
  const std::vector<std::string> plain = {
      "Sheet1.Range(\"A1\",\"B1\")", "Range(A1,B1).Font",
      "Range(A1,B1).Font.Bold = false", "Range(A1,B1).Font.Italic = false", "Range(A1,B1).Font.Underline = false",
      "Sheet1.Range(\"A1\",\"B1\")", "Range(A1,B1).Orientation = 0", "Range(A1,B1).WrapText = false",
      "Range(A1,B1).HorizontalAlignment = 1", "Range(A1,B1).VerticalAlignment = -4108"};
  // The whole log is compared, so an extra call fails the test too, including a third fetch of the
  // range or any border call for the untouched border.
  EXPECT_EQ(excel.Log, plain);
  excel.Log.clear();
  border.LineStyle = blDot;
  border.Weight = bwThin;
  x.FormatRange(0, &font, &border, "A1", "B1");
  const std::vector<std::string> edges = {
      "Range(A1,B1).Borders(8).LineStyle = -4118",  "Range(A1,B1).Borders(8).Weight = 2",
      "Range(A1,B1).Borders(8).Color = 0",          "Range(A1,B1).Borders(10).LineStyle = -4118",
      "Range(A1,B1).Borders(10).Weight = 2",        "Range(A1,B1).Borders(10).Color = 0",
      "Range(A1,B1).Borders(7).LineStyle = -4118",  "Range(A1,B1).Borders(7).Weight = 2",
      "Range(A1,B1).Borders(7).Color = 0",          "Range(A1,B1).Borders(9).LineStyle = -4118",
      "Range(A1,B1).Borders(9).Weight = 2",         "Range(A1,B1).Borders(9).Color = 0"};
  // The first filter keeps the border calls and the second the assignments among them, leaving out
  // the lines that merely fetch an object. Each of the four edges gets its style, weight and
  // colour, in that order.
  EXPECT_EQ(Only(Only(excel.Log, ".Borders("), " = "), edges);
}

// Colours alternate by row, starting with the normal one on the first data row. They are logged in
// decimal: 14737632 is 0xE0E0E0 and 16777215 is 0xFFFFFF.
TEST(ExcelExport, DataBlockBanding) {
  FakeExcel excel;
  FakeExcelGuard fake(excel);
  TmdMemTable t;
  FillListTable(t, 4);
  TxlExcelExport x;
  x.SetDataset(&t);
  x.BorderData()->BackAlternateColor = 0xE0E0E0;
  x.WriteToExcel();
  const std::vector<std::string> want = {
      "Range(A2,E2).Interior.Color = 16777215", "Range(A3,E3).Interior.Color = 14737632",
      "Range(A4,E4).Interior.Color = 16777215", "Range(A5,E5).Interior.Color = 14737632"};
  EXPECT_EQ(Only(excel.Log, "Interior.Color"), want);
}

TEST(ExcelExport, DateAndCurrencyFormats) {
  ScopedFormat format;
  ScopedFormat::Dutch();
  FakeExcel excel;
  excel.International[19] = "j";
  FakeExcelGuard fake(excel);
  TmdMemTable t;
  FillListTable(t, 0);
  TxlExcelExport x;
  x.SetDataset(&t);
  x.WriteToExcel();
  // Only the year letters are replaced, giving jjjj for yyyy. Days, months and separators stay as
  // they are.
  EXPECT_EQ(x.LocalizeDateFormat("dd-mm-yyyy"), "dd-mm-jjjj");
  x.DecimalChar = ',';
  x.ThousandChar = '.';
  // The two separators trade places, so they cannot be replaced one after the other over the whole
  // text: turning commas into points and then points into commas would give "#,##0,00".
  EXPECT_EQ(x.ReplaceSeparators("#,##0.00"), "#.##0,00");
  // The currency sign comes from the Dutch settings made above; \x80 is the euro sign in the
  // Windows-1252 code page. The space after it also ends the hex escape in the literal.
  EXPECT_EQ(TxlExcelExport::ApplyCurrencyFormat(x.ReplaceSeparators("#,##0.00")), "\x80 #.##0,00");
}

// The version decides whether a kind is allowed and whether a format number goes along. Kind 3 is
// sent without a number for version 11 and with 56 for version 12, while kind 1 is refused for 11.
// Version 99 is what DetectExcelVersion returns when it finds no Excel.
TEST(ExcelExport, SaveKindsByVersion) {
  struct {
    int version, kind;
    const char* sent;  // nullptr: refused; "": nothing saved
  } cases[] = {
      {16, 0, "Sheet1.SaveAs(\"uit\")"},     {16, 1, "Sheet1.SaveAs(\"uit\",51)"},
      {11, 1, nullptr},                      {11, 3, "Sheet1.SaveAs(\"uit\")"},
      {12, 3, "Sheet1.SaveAs(\"uit\",56)"},  {99, 6, nullptr},
      {11, 6, "Sheet1.SaveAs(\"uit\",43)"},  {8, 4, nullptr},
      {16, 5, "Sheet1.SaveAs(\"uit\",6)"},   {16, 9, ""},
  };
  for (const auto& c : cases) {
    FakeExcel excel;
    FakeExcelGuard fake(excel);
    TmdMemTable t;
    FillListTable(t, 0);
    TxlExcelExport x;
    x.SetDataset(&t);
    x.WriteToExcel();
    // Set after the run so that it replaces the version the exporter found by itself. SaveWorkbook
    // looks at this value when it is called.
    x.ExcelVersion = c.version;
    excel.Log.clear();
    if (!c.sent) {
      try {
        x.SaveWorkbook("uit", c.kind);
        ADD_FAILURE() << c.version << " " << c.kind;
      } catch (const ENotSupported& e) {
        EXPECT_EQ(e.Message(), "This action is not supported in this Excel version");
      }
      // The refusal must come before anything is sent, so the log may not hold a save that was
      // tried first.
      EXPECT_TRUE(Only(excel.Log, "SaveAs").empty());
      continue;
    }
    x.SaveWorkbook("uit", c.kind);
    auto saved = Only(excel.Log, "SaveAs");
    // An unknown kind such as 9 is passed over silently: no exception and no save.
    if (*c.sent == 0) {
      EXPECT_TRUE(saved.empty()) << c.kind;
    } else {
      ASSERT_EQ(saved.size(), 1u) << c.kind;
      EXPECT_EQ(saved[0], c.sent);
      // Alerts are switched off before saving, since a question from Excel about an existing file
      // would hold up an unattended run.
      EXPECT_EQ(Only(excel.Log, "DisplayAlerts = false").size(), 1u);
    }
  }
  // An exporter that has never run has no workbook, and this is reported before the kind is looked
  // at.
  TxlExcelExport idle;
  EXPECT_THROW(idle.SaveWorkbook("uit", 0), ENoActiveWorkbook);
}

TEST(ExcelExport, VersionFromTheRegistryAndItsLimits) {
  const char* key = "Software\\Microsoft\\Office\\11.0\\Excel";
  // The test needs a registry in which no Excel version can be found. With 99 the larger sheet
  // limits apply.
  EXPECT_EQ(TxlExcelExport::DetectExcelVersion(), 99);
  TxlExcelExport none;
  EXPECT_EQ(none.MaxRows, 1048576);
  EXPECT_EQ(none.MaxColumns, 16384);
  HKEY h;
  // No values are written below the key, so its existence alone must be enough for detection. The
  // missing parent keys are created along with it.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), ERROR_SUCCESS);
  RegCloseKey(h);
  EXPECT_EQ(TxlExcelExport::DetectExcelVersion(), 11);
  // The limits are set when an exporter is constructed, so the new version needs a new object; the
  // one above keeps its own.
  TxlExcelExport old;
  EXPECT_EQ(old.ExcelVersion, 11);
  EXPECT_EQ(old.MaxRows, 65536);
  EXPECT_EQ(old.MaxColumns, 256);
  EXPECT_EQ(old.MaxCellText, 910);
  // The inner key goes first because RegDeleteKey does not remove a key that still has subkeys.
  RegDeleteKeyA(HKEY_CURRENT_USER, key);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\11.0");
  EXPECT_EQ(TxlExcelExport::DetectExcelVersion(), 99);
}

namespace {
// A window procedure is a plain function with no access to the test's variables, so the count has
// to live outside the test.
int gCloseRequests = 0;
LRESULT CALLBACK StubbornExcel(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    ++gCloseRequests;
    // Returning here keeps the message from DefWindowProc, which would destroy the window. The
    // window survives, so CloseRunningExcel meets it again.
    return 0;  // ignores the request
  }
  return DefWindowProcA(w, msg, wp, lp);
}
}  // namespace

TEST(ExcelExport, CloseRunningExcelAsksEachWindowOnce) {
  TxlExcelExport::CloseRunningExcel();  // none: returns at once
  WNDCLASSA wc{};
  wc.lpfnWndProc = StubbornExcel;
  wc.hInstance = GetModuleHandleA(nullptr);
  // The window is recognised by this class name, which is that of Excel's main window.
  wc.lpszClassName = "XLMAIN";
  RegisterClassA(&wc);
  HWND w = CreateWindowA("XLMAIN", "Excel", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(w, nullptr);
  // Cleared just before the call that is measured, so that only its requests are counted.
  gCloseRequests = 0;
  TxlExcelExport::CloseRunningExcel();
  EXPECT_EQ(gCloseRequests, 1);  // the second pass finds the same window and stops
  // The window goes before its class, because a class cannot be unregistered while a window of it
  // exists.
  DestroyWindow(w);
  UnregisterClassA("XLMAIN", wc.hInstance);
}

TEST(ExcelExport, TwoGroupLevelsOverOneOuterChange) {
  FakeExcel excel;
  FakeExcelGuard fake(excel);
  TmdMemTable t;
  t.FieldDefs()->Add("Land", ftString, 10);
  t.FieldDefs()->Add("Stad", ftString, 10);
  t.Open();
  // Groups begin where a value differs from that of the record before, so records of one group
  // have to be next to each other.
  for (auto [land, stad] : {std::pair{"NL", "Ede"}, {"NL", "Ede"}, {"BE", "Gent"}}) {
    t.Append();
    t.FieldByName("Land")->SetAsString(land);
    t.FieldByName("Stad")->SetAsString(stad);
    t.Post();
  }
  TxlExcelExport x;
  x.SetDataset(&t);
  // The order of adding sets the nesting: Land is the outer level in column A, Stad the inner one
  // in column B.
  x.GroupFields()->Add("Land");
  x.GroupFields()->Add("Stad");
  x.FontGroup()->SetSize(12);
  x.WriteToExcel();
  // Rows: NL (2), Ede (3), two records (4, 5), BE (6), Gent (7), one record (8).
  const std::vector<std::string> inserted = {
      "Range(A2,A2).EntireRow.Insert(-4121)", "Range(B3,B3).EntireRow.Insert(-4121)",
      "Range(A6,A6).EntireRow.Insert(-4121)", "Range(B7,B7).EntireRow.Insert(-4121)"};
  // A change of country also starts a new city group, so BE and Gent each get a row. Every
  // inserted row moves the following records down by one, which is why the second country lands in
  // row 6.
  EXPECT_EQ(Only(excel.Log, ".Insert("), inserted);
  // The outer groups cover the inner group rows.
  const std::vector<std::string> groups = {"Range(A3,A5).Rows.Group", "Range(A7,A8).Rows.Group",
                                           "Range(B4,B5).Rows.Group", "Range(B8,B8).Rows.Group"};
  // A group starts below its own heading: NL in row 2 covers rows 3 to 5, and Ede in row 3 covers
  // rows 4 and 5. The outer level is grouped completely before the inner one.
  EXPECT_EQ(Only(excel.Log, ".Rows.Group"), groups);
  EXPECT_EQ(x.NextFreeRow(), 10);
  EXPECT_EQ(x.FontGroup()->Size(), 8);  // 12, less 2 per level
}

TEST(ExcelExport, CellStyleEventsSendOnlyWhatDiffers) {
  FakeExcel excel;
  FakeExcelGuard fake(excel);
  TmdMemTable t;
  FillListTable(t, 3);
  TxlExcelExport x;
  x.SetDataset(&t);
  // Three records now take two blocks, which the checks at the end depend on.
  x.BlockOfRecords = 2;
  // The size column of large files in bold red on yellow.
  x.OnGetCellStyleEvent = [](TObject*, TField* f, TColor& back, TxlFont* font) {
    // Of the sizes 1000, 70002 and 3000 only the second passes 50000. For other cells the handler
    // leaves the colour and font as they came in.
    if (f->FieldName() == "Grootte" && f->AsInteger() > 50000) {
      back = 0x00FFFF;
      font->SetColor(0x0000FF);
      font->SetStyle(fsBold);
    }
  };
  x.WriteToExcel();
  // Record 2 (70002 bytes) sits in row 3, column C.
  const std::vector<std::string> want = {"Range(C3,C3).Interior.Color = 65535",
                                         "Range(C3,C3).Font.Color = 255", "Range(C3,C3).Font.Bold = true"};
  // The colours are logged in decimal, 65535 for 0x00FFFF and 255 for 0x0000FF, with red in the
  // lowest byte. Italic, underline and size are missing because the handler did not change them.
  EXPECT_EQ(Only(Only(excel.Log, "Range(C3,C3)."), " = "), want);
  // Each block is formatted on its own: rows 2-3, then row 4.
  EXPECT_EQ(Only(excel.Log, "Range(A2,E3).HorizontalAlignment").size(), 1u);
  EXPECT_EQ(Only(excel.Log, "Range(A4,E4).HorizontalAlignment").size(), 1u);
  // A format call over all three rows would mean that the data was formatted once more as a whole.
  EXPECT_TRUE(Only(excel.Log, "Range(A2,E4).HorizontalAlignment").empty());
}
