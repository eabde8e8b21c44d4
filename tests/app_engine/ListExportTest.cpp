/*
 * Runs the list writers on real files in a temp folder and compares the bytes they leave with a
 * whole expected text or with telling pieces of it. A WriterRun supplies the files, the paths and
 * the options; a test sets the output type, calls a writer and reads the result back. Clock,
 * message boxes, file dialogs and recycling are replaced through Seams(), so nothing waits for a
 * user and time stamps can be compared exactly. The save tests enter one level higher, through
 * BewaarText, and also check what it keeps in the settings file.
 */
#include "EngineFixture.h"
#include "app/GeneralRoutines.h"
#include "app/ListExport.h"
#include "framework/base/Stream.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {
// Returns the bytes untouched, so line ends and code page letters count in a comparison. An empty
// file gives an empty string without a read.
std::string ReadAll(const AnsiString& path) {
  TFileStream f(path, fmOpenRead | fmShareDenyNone);
  std::string s(static_cast<size_t>(f.Size()), '\0');
  if (!s.empty()) f.ReadBuffer(s.data(), static_cast<int64_t>(s.size()));
  return s;
}

// Takes the parts as local time and converts them to UTC, the form in which Windows keeps file
// times. The file must already exist, and no other handle that conflicts with exclusive sharing
// may be open.
void SetWriteTime(const AnsiString& path, int y, int mo, int d, int h, int mi, int sec) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(sec);
  FILETIME local, utc;
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  HANDLE hf = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  // The two null pointers leave the creation and access times as they are; only the last write
  // time changes.
  SetFileTime(hf, nullptr, nullptr, &utc);
  CloseHandle(hf);
}

// A fixed clock and three files with fixed dates and sizes.
struct WriterRun {
  TempTree tree;
  MessageRecorder box;
  // Built before the constructor body runs, so the guard is in place by the time Seams().Now is
  // replaced.
  TSeamGuard clock;
  TStringList paths;
  TListExportOptions o;
  WriterRun() {
    Seams().Now = [] { return EncodeDate(2026, 3, 4) + EncodeTime(10, 20, 30, 0); };
    // The three files differ where the writers must: a seven-digit size that needs two grouping
    // dots, a name holding both a semicolon and an ampersand, and an empty file whose name has a
    // letter beyond ASCII.
    const AnsiString a = tree.Write("m\\foto.jpg", std::string(1234567, 'x'));
    const AnsiString b = tree.Write("m\\a;b & c.txt", "hello");
    const AnsiString c = tree.Write("m\\caf\xE9.png", "");
    SetWriteTime(a, 2020, 1, 2, 3, 4, 6);
    // Midnight on purpose: DateTimeToStr leaves the time out for it, while the XML writer still
    // prints 00:00:00.
    SetWriteTime(b, 2021, 12, 31, 0, 0, 0);
    SetWriteTime(c, 2022, 6, 7, 8, 9, 10);
    paths.Add(a);
    paths.Add(b);
    paths.Add(c);
    o.ListCaption = "Niet gekoppelde bestanden:";
    o.CountLine = "  3 stuks [alle niet gekoppelde bestanden]";
    o.LinkedCountLabel = "3 gekoppelde bestanden";
    o.DatabaseName = "Familie.tvrf";
    o.MaterialFolder = tree.Root() + "m";
    o.SortScriptAddress = "https://example.invalid/help/sorttable.js";
  }
  AnsiString Out(const char* name) const { return tree.Root() + name; }
};
}  // namespace

TEST(ListWriters, SmallTextRoutines) {
  struct {
    const char* digits;
    const char* grouped;
  } groups[] = {{"1234567", "1.234.567"}, {"123", "123"}, {"1234", "1.234"}, {"", ""}, {"123456", "123.456"}};
  for (const auto& g : groups) EXPECT_EQ(GroupThousands(g.digits, '.'), g.grouped) << g.digits;
  EXPECT_EQ(DigitCount(9), 1);
  EXPECT_EQ(DigitCount(10), 2);
  EXPECT_EQ(DigitCount(100), 3);
  EXPECT_EQ(DigitCount(999999), 6);
  EXPECT_EQ(DigitCount(1000000), 7);
  // The width comes first, then the number; a number wider than the width is kept whole, as 12 is
  // in width 1.
  EXPECT_EQ(ZeroPadded(3, 7), "007");
  EXPECT_EQ(ZeroPadded(1, 12), "12");
  // The code page byte E9 is 233, hence the numeric reference, and a tab becomes a blank.
  EXPECT_EQ(HtmlText("caf\xE9\tx"), "caf&#233; x");
  EXPECT_EQ(HtmlText(""), "");
  // Outer blanks are dropped before the field is quoted. The comma in the next case needs no
  // quotes because the separator there is a semicolon.
  EXPECT_EQ(QuoteCsvField(" a;b ", ";"), "\"a;b\"");
  EXPECT_EQ(QuoteCsvField("a,b", ";"), "a,b");
  EXPECT_EQ(QuoteCsvField("say \"hi\"", ","), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(AnsiQuotedStr("it's", '\''), "'it''s'");
}

TEST(ListWriters, PlainTextByNamesOrPaths) {
  for (bool showPaths : {false, true}) {
    WriterRun r;
    r.o.Type = lftText;
    r.o.ShowPaths = showPaths;
    ASSERT_TRUE(WriteListFile(r.Out("lijst.txt"), &r.paths, r.o));
    const std::string first = showPaths ? r.paths[0] : AnsiString("foto.jpg");
    // CountLine starts with two blanks, yet a single one follows the caption here. An empty line
    // parts the list from this closing line.
    const std::string want = first + "\r\n" + (showPaths ? r.paths[1] : AnsiString("a;b & c.txt")) + "\r\n" +
                             (showPaths ? r.paths[2] : AnsiString("caf\xE9.png")) + "\r\n\r\n" +
                             "Niet gekoppelde bestanden: 3 stuks [alle niet gekoppelde bestanden] " +
                             DateTimeToStr(EncodeDate(2026, 3, 4) + EncodeTime(10, 20, 30, 0)) + "\r\n";
    EXPECT_EQ(ReadAll(r.Out("lijst.txt")), want);
  }
}

TEST(ListWriters, CsvQuotesFieldsHoldingTheSeparator) {
  WriterRun r;
  r.o.Type = lftCsv;
  r.o.Separator = ';';
  ASSERT_TRUE(WriteListFile(r.Out("lijst.csv"), &r.paths, r.o));
  const AnsiString folder = r.tree.Root() + "m\\";
  // Sizes are written without grouping dots, and the folder keeps its closing backslash. Only the
  // second name is quoted, since it alone holds the separator.
  const std::string want =
      "bestandsnaam;datum;grootte;ext;pad\r\n"
      "foto.jpg;" + DateTimeToStr(EncodeDate(2020, 1, 2) + EncodeTime(3, 4, 6, 0)) + ";1234567;.jpg;" + folder +
      "\r\n" + "\"a;b & c.txt\";" + DateTimeToStr(EncodeDate(2021, 12, 31)) + ";5;.txt;" + folder + "\r\n" +
      "caf\xE9.png;" + DateTimeToStr(EncodeDate(2022, 6, 7) + EncodeTime(8, 9, 10, 0)) + ";0;.png;" + folder + "\r\n";
  EXPECT_EQ(ReadAll(r.Out("lijst.csv")), want);
  EXPECT_EQ(DateTimeToStr(EncodeDate(2021, 12, 31)).find(':'), std::string::npos);  // midnight: no time
}

TEST(ListWriters, CsvAndXmlStopBeforeWritingWhenAFileIsGone) {
  for (int type : {lftCsv, lftXml}) {
    WriterRun r;
    r.o.Type = type;
    // Added to the list but never written to disk, so its date cannot be read.
    r.paths.Add(r.tree.Root() + "m\\weg.jpg");
    try {
      WriteListFile(r.Out("uit"), &r.paths, r.o);
      // Reached only when no exception came; without it the test would pass if the writer ignored
      // the missing file.
      ADD_FAILURE() << "no date error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
    // The missing file is last in the list, so output written row by row would already have left a
    // file with three rows here.
    EXPECT_FALSE(FileExists(r.Out("uit")));
  }
}

TEST(ListWriters, HtmlPageRowsAndMarkedMissingFile) {
  WriterRun r;
  r.o.Type = lftHtml;
  r.o.ShowImages = true;
  r.o.Sortable = false;
  r.o.DocSize = "720x600";
  // Unlike the CSV and XML writers, the HTML writer reports the missing file once, marks its row
  // and still succeeds.
  r.paths.Add(r.tree.Root() + "m\\weg.jpg");
  ASSERT_TRUE(WriteListFile(r.Out("lijst.html"), &r.paths, r.o));
  ASSERT_EQ(r.box.Texts.size(), 1u);
  EXPECT_EQ(r.box.Last(), "Kan bestand:\r\n" + r.paths[3] + "\r\nniet vinden");
  const std::string page = ReadAll(r.Out("lijst.html"));
  // The doctype has 15 characters and its line end two, which makes 17; the nine at the end of the
  // page are counted likewise.
  EXPECT_EQ(page.substr(0, 17), "<!doctype html>\r\n");
  EXPECT_NE(page.find("<title>materiaallijst</title>"), std::string::npos);
  EXPECT_EQ(page.find("<script src="), std::string::npos);  // not sortable
  EXPECT_NE(page.find("max-width:720px;max-height:600px;"), std::string::npos);
  // With pictures shown the columns are picture, name, date, size and extension, so the size is
  // the fourth.
  EXPECT_NE(page.find("td:nth-child(4){padding-right:10px"), std::string::npos);
  const std::string url = "file:///" + StringReplace(r.paths[0], "\\", "/", rfReplaceAll);
  // Four rows need one digit, so the picture number is a plain 1. The link has forward slashes,
  // and without sorting the size is grouped and the date carries its time.
  EXPECT_NE(page.find("<td class=\"afb\"><a href=\"#\"><img src=\"" + url + "\" alt=\"\" />afb: 1</a></td>"
                      "<td>foto.jpg</td><td>02-01-2020 03:04:06</td><td>1.234.567</td><td>.jpg</td>"),
            std::string::npos);
  EXPECT_NE(page.find("<td>caf&#233;.png</td>"), std::string::npos);
  // The message is spread over the cells after the path, and the empty fifth one keeps the row as
  // wide as the five columns checked above.
  EXPECT_NE(page.find("      <tr class=\"fout\"><td>" + r.paths[3] +
                      "</td><td>niet gevonden</td><td>in materiaal</td><td>folder</td><td></td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("gemaakt met Kelnor 2.20<br>op "), std::string::npos);
  EXPECT_EQ(page.substr(page.size() - 9), "</html>\r\n");
}

TEST(ListWriters, HtmlSortableUsesPlainSizesAndDates) {
  WriterRun r;
  r.o.Type = lftHtml;
  r.o.Sortable = true;
  // The same path may stand in the list more than once, and each occurrence gets its own row and
  // number.
  for (int i = 0; i < 7; ++i) r.paths.Add(r.paths[0]);  // ten rows: pictures numbered 01 to 10
  r.o.ShowImages = true;
  ASSERT_TRUE(WriteListFile(r.Out("s.html"), &r.paths, r.o));
  const std::string page = ReadAll(r.Out("s.html"));
  EXPECT_NE(page.find("<script src=\"https://example.invalid/help/sorttable.js\"></script>"), std::string::npos);
  EXPECT_NE(page.find("<table class=\"sortable\">"), std::string::npos);
  EXPECT_NE(page.find("afb: 01</a>"), std::string::npos);
  EXPECT_NE(page.find("afb: 10</a>"), std::string::npos);
  // The file's time is 03:04:06, but a sortable table shows the day alone and the size without
  // dots.
  EXPECT_NE(page.find("<td>02-01-2020</td><td>1234567</td>"), std::string::npos);
  EXPECT_NE(page.find("th{cursor:pointer;"), std::string::npos);
}

TEST(ListWriters, XmlElementsAndAttributesGolden) {
  for (bool attributes : {false, true}) {
    WriterRun r;
    r.o.Type = lftXml;
    r.o.ColAttributes = attributes;
    // Deleting from the back keeps the lower index valid; only the second file, with the ampersand
    // in its name, remains.
    r.paths.Delete(2);
    r.paths.Delete(0);
    const AnsiString out = r.Out("lijst.xml");
    ASSERT_TRUE(WriteListFile(out, &r.paths, r.o));
    const AnsiString folder = r.tree.Root() + "m\\";
    // The count of 1 follows the shortened list, although CountLine in the options still says 3.
    std::string want = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- bronbestand: " + out +
                       " -->\r\n<!-- niet gekoppelde bestanden -->\r\n<!-- aantal bestanden: 1 stuks -->\r\n"
                       "<!-- gemaakt met: Kelnor 2.20, dd: " +
                       DateTimeToStr(EncodeDate(2026, 3, 4) + EncodeTime(10, 20, 30, 0)) +
                       " -->\r\n<!-- begin body -->\r\n<bestanden>\r\n";
    if (attributes)
      want += "  <bestand\r\n      naam=\"a;b &amp; c.txt\"\r\n      datum=\"31-12-2021 00:00:00\"\r\n"
              "      grootte=\"5\"\r\n      extensie=\".txt\"\r\n      pad=\"" + folder + "\"\r\n  />\r\n\r\n";
    else
      want += "  <bestand>\r\n      <naam>a;b &amp; c.txt</naam>\r\n      <datum>31-12-2021 00:00:00</datum>\r\n"
              "      <grootte>5</grootte>\r\n      <extensie>.txt</extensie>\r\n      <pad>" + folder +
              "</pad>\r\n  </bestand>\r\n\r\n";
    want += "</bestanden>\r\n<!-- eind body -->\r\n";
    // The header declares UTF-8, so the whole expected text is converted, including any accented
    // letter in the temp folder's path.
    EXPECT_EQ(ReadAll(out), AnsiToUtf8(want));
  }
}

TEST(ListWriters, SpreadsheetRowsStartWithAnEmptyLine) {
  WriterRun r;
  r.paths.Delete(2);
  r.paths.Delete(0);
  WriteSpreadsheetRowsFile(r.Out("_temp_.csv"), &r.paths);
  // A comma separates the fields here, so the semicolon in the name needs no quotes.
  EXPECT_EQ(ReadAll(r.Out("_temp_.csv")), "\r\na;b & c.txt," + DateTimeToStr(EncodeDate(2021, 12, 31)) +
                                              ",5,.txt," + r.tree.Root() + "m\\\r\n");
}

// The memory table reads '%' as an escape character, so the rows double it.
TEST(ListWriters, SpreadsheetRowsDoubleThePercentSign) {
  WriterRun r;
  const AnsiString a = r.tree.Write("100%m\\100%natuur.jpg", "x");
  const AnsiString b = r.tree.Write("100%m\\a%cb.jpg", "xy");
  SetWriteTime(a, 2021, 12, 31, 0, 0, 0);
  SetWriteTime(b, 2021, 12, 31, 0, 0, 0);
  TStringList paths;
  paths.Add(a);
  paths.Add(b);
  WriteSpreadsheetRowsFile(r.Out("_temp_.csv"), &paths);
  const AnsiString date = DateTimeToStr(EncodeDate(2021, 12, 31));
  // The temp folder's own path may hold a percent sign too, so it is doubled in the same way.
  const AnsiString folder = StringReplace(r.tree.Root(), "%", "%%", rfReplaceAll) + "100%%m\\";
  EXPECT_EQ(ReadAll(r.Out("_temp_.csv")), "\r\n100%%natuur.jpg," + date + ",1,.jpg," + folder + "\r\na%%cb.jpg," + date +
                                              ",2,.jpg," + folder + "\r\n");
}

TEST(ListWriters, SaveDialogPerTypeRemembersItsChoices) {
  struct Case {
    int type;
    const char* title;
    const char* ext;
    const char* suffix;
    const char* file;
  } cases[] = {
      {lftText, "Bewaar als tekst-bestand", ".txt", "", "lijst.txt"},
      {lftCsv, "Bewaar als csv-bestand", ".csv", "c", "lijst.csv"},
      {lftHtml, "Bewaar als HTML-bestand", ".html", "h", "lijst.html"},
      {lftXml, "Bewaar als XML-bestand", "xml", "xml", "lijst.xml"},
  };
  for (const Case& c : cases) {
    WriterRun r;
    r.o.Type = c.type;
    // Lies in this case's own temp folder, so no choice from an earlier type can be found in it.
    const AnsiString settings = r.Out("Kelnor2.ini");
    std::vector<TDialogRequest> asked;
    TSeamGuard dialogs;
    Seams().FileDialog = [&](TDialogRequest& q) {
      // Copied before the answer is filled in, so asked holds what the dialog was offered and not
      // what was chosen.
      asked.push_back(q);
      q.FileName = r.Out(c.file);
      q.FilterIndex = 2;
      return true;
    };
    TSaveDialog dialog;
    ASSERT_TRUE(BewaarText(&dialog, &r.paths, r.o, 0, settings)) << c.title;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Kind, TDialogRequest::dkSave);
    EXPECT_EQ(asked[0].Title, c.title);
    EXPECT_EQ(asked[0].DefaultExt, c.ext);
    EXPECT_EQ(asked[0].Filter, ListSaveDialogKind(c.type, 0).Filter);
    EXPECT_TRUE(FileExists(r.Out(c.file))) << c.title;
    // The next save of the same type starts where this one ended.
    const AnsiString suffix = c.suffix;
    // Each type has its own keys: the suffix "c" gives SINc for the filter and SPAc for the
    // folder, and plain text uses SIN and SPA alone.
    EXPECT_EQ(LoadDialogFilterIndex("SIN" + suffix, settings), 2) << c.title;
    EXPECT_EQ(IncludeTrailingPathDelimiter(LoadDialogFolder("SPA" + suffix, settings)), r.tree.Root()) << c.title;
    // A new dialog object has no memory of the first, so the filter and folder it offers must come
    // from the settings file.
    TSaveDialog again;
    Seams().FileDialog = [&](TDialogRequest& q) {
      asked.push_back(q);
      return false;
    };
    EXPECT_FALSE(BewaarText(&again, &r.paths, r.o, 0, settings));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].FilterIndex, 2) << c.title;
    EXPECT_EQ(IncludeTrailingPathDelimiter(asked[1].InitialDir), r.tree.Root()) << c.title;
  }
}

TEST(ListWriters, SaveAsksNothingForAnEmptyListAndAsksForASpreadsheet) {
  WriterRun r;
  int dialogs = 0;
  TSeamGuard guard;
  Seams().FileDialog = [&](TDialogRequest&) {
    ++dialogs;
    return false;
  };
  TSaveDialog dialog;
  TStringList none;
  EXPECT_FALSE(BewaarText(&dialog, &none, r.o, 0, r.Out("Kelnor2.ini")));
  EXPECT_EQ(r.box.Last(), "Er valt niets te bewaren");
  // The empty list is refused before any dialog is opened.
  EXPECT_EQ(dialogs, 0);
  r.o.Type = lftSpreadsheet;
  EXPECT_FALSE(BewaarText(&dialog, &r.paths, r.o, 0, r.Out("Kelnor2.ini")));  // cancelled
  EXPECT_EQ(dialogs, 1);
  // Still the one message about the empty list: cancelling the dialog adds none.
  EXPECT_EQ(r.box.Texts.size(), 1u);
  EXPECT_EQ(ListSaveDialogKind(lftSpreadsheet, 0).DefaultExt, "xls");
  EXPECT_EQ(ListSaveDialogKind(lftSpreadsheet, 1).DefaultExt, "");
}

// Without Excel the native writer takes the rows under the name as chosen,
// whatever Excel file type is stored (its choice is hidden then); a name
// without extension gets ".xls".
TEST(ListWriters, SpreadsheetNameWithoutExcelIgnoresTheStoredFileType) {
  struct {
    const char* chosen;
    int excelType;
    const char* written;
  } cases[] = {
      {"lijst", 0, "lijst.xls"},
      {"lijst.dat", 0, "lijst.dat"},
      {"lijst.xls", 1, "lijst.xls"},
      {"lijst", 2, "lijst.xls"},
      {"lijst.dat", 3, "lijst.dat"},
      {"familie.v2.xls", 2, "familie.v2.xls"},
  };
  // Both steps show in the files: the rows go to _temp_.csv first, and once the spreadsheet is
  // written that file is handed to RecycleFiles.
  for (const auto& c : cases) {
    WriterRun r;
    TSeamGuard guard;
    std::vector<AnsiString> recycled;
    Seams().RecycleFiles = [&](HWND, const std::vector<AnsiString>& files, unsigned) {
      for (const AnsiString& f : files) {
        recycled.push_back(f);
        // Really deletes the file, as recycling would, so the check that _temp_.csv is gone can
        // succeed.
        DeleteFileA(f.c_str());
      }
      return 0;
    };
    Seams().FileDialog = [&](TDialogRequest& d) {
      d.FileName = r.Out(c.chosen);
      return true;
    };
    r.o.Type = lftSpreadsheet;
    // The temporary rows file is made in this folder, which is why it is looked for in the tree's
    // root.
    r.o.SettingsFolder = r.tree.Root();
    TSaveDialog dialog;
    EXPECT_TRUE(BewaarText(&dialog, &r.paths, r.o, c.excelType, r.Out("Kelnor2.ini"))) << c.chosen;
    EXPECT_TRUE(FileExists(r.Out(c.written))) << c.chosen << " " << c.excelType;
    // The length is given explicitly so that exactly two bytes are compared.
    EXPECT_EQ(ReadAll(r.Out(c.written)).substr(0, 2), std::string("\x09\x04", 2)) << c.written;  // BIFF4 BOF
    ASSERT_EQ(recycled.size(), 1u);
    EXPECT_EQ(recycled[0], r.Out("_temp_.csv"));
    EXPECT_FALSE(FileExists(r.Out("_temp_.csv")));
  }
}

// A list the user saves as text: in the code page while every line fits
// it (the bytes Windows-1252 writes), the whole file UTF-8 with a mark as
// soon as one line names a letter the code page lacks (the bytes of
// Python's codecs), never the "<U+hex>" stand-ins of the path texts.
TEST(ListExport, SavedListLinesKeepEveryLetter) {
  TempTree tree;
  // The path text spells these letters as "<U+hex>", and saving must turn them back: U+0396
  // becomes the bytes CE 96.
  const AnsiString greek = PathTextOf(L"C:\\foto\\\u0396\u03c9\u03ae.jpg");
  struct Case {
    const char* name;
    std::vector<AnsiString> lines;
    std::string bytes;
  } cases[] = {
      {"code page", {"C:\\foto\\caf\xE9.jpg", "2 st"}, "C:\\foto\\caf\xE9.jpg\r\n2 st\r\n"},
      {"outside the code page",
       {"C:\\foto\\caf\xE9.jpg", greek},
       "\xEF\xBB\xBF"
       "C:\\foto\\caf\xC3\xA9.jpg\r\nC:\\foto\\\xCE\x96\xCF\x89\xCE\xAE.jpg\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList lines;
    for (const AnsiString& line : c.lines) lines.Add(line);
    const AnsiString file = tree.Root() + c.name + ".txt";
    SaveListLines(&lines, file);
    // The same accented letter is the single byte E9 in the first case and C3 A9 in the second,
    // because one Greek line switches the encoding of the whole file.
    EXPECT_EQ(ReadBytes(file), c.bytes);
  }
}
