// The worksheet rewritten as a workbook: the worksheets the readers check
// (every column type, the list, the edges) converted, so that the same
// shell-level checks read them in both forms; path texts turned back into
// their letters; a workbook large enough to need a DIFAT sector; and the
// worksheets the conversion refuses rather than change.
#include "ExportTestUtil.h"
#include "export/XlsBiff8.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Runs the writer as the main window sets it up and returns the bytes.
std::string WorksheetOfTable(TmdMemTable& t, const AnsiString& name, TDsOptions extra = 0) {
  TDsExportToXLS x;
  RecordedMessages messages;
  SetUpLikeMainForm(x, &t, WrittenFolder() + name);
  x.SetOptions(x.Options() | extra);
  x.RunExport();
  EXPECT_EQ(x.Statistic()->Result, erCompleted);
  const std::string bytes = ReadBytes(x.FileName());
  DeleteFileA(x.FileName().c_str());
  return bytes;
}

std::string WorkbookOfWorksheet(const std::string& bytes, bool pathTexts) {
  const std::vector<uint8_t> out =
      Biff4ToBiff8(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pathTexts);
  return std::string(out.begin(), out.end());
}

// A worksheet stream put together record by record.
struct HandMadeWorksheet {
  std::string Bytes;
  void Record(uint16_t code, const std::string& data) {
    Bytes += static_cast<char>(code & 0xFF);
    Bytes += static_cast<char>(code >> 8);
    Bytes += static_cast<char>(data.size() & 0xFF);
    Bytes += static_cast<char>(data.size() >> 8);
    Bytes += data;
  }
  static std::string U16(unsigned v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
  // BOF, CODEPAGE 1252, the style XF and one cell XF (General, left).
  void Begin() {
    Record(0x0409, U16(0) + U16(0x0010) + U16(0x0DBB));
    Record(0x0042, U16(1252));
    Record(0x0443, std::string("\0\0\xF5\xFF\x20\x00\x00\xCE\0\0\0\0", 12));
    Record(0x0443, std::string("\0\0\x01\x00\x21\x14\x00\xCE\0\0\0\0", 12));
  }
  void Label4(unsigned row, const std::string& text) {
    Record(0x0204, U16(row) + U16(0) + U16(1) + U16(static_cast<unsigned>(text.size())) + text);
  }
  void End() { Record(0x000A, ""); }
};

}  // namespace

TEST(XlsBiff8, TheReadersWorksheetsAsWorkbooks) {
  ScopedFormat format;
  ScopedFormat::Dutch();
  {
    TmdMemTable t;
    FillTypesTable(t);
    WriteBytes(WrittenFolder() + "types8.xls", WorkbookOfWorksheet(WorksheetOfTable(t, "types8.tmp"), false));
  }
  {
    TmdMemTable t;
    FillListTable(t, 5);
    WriteBytes(WrittenFolder() + "list8.xls", WorkbookOfWorksheet(WorksheetOfTable(t, "list8.tmp"), true));
  }
  {
    // A path longer than a BIFF2 label, and dates outside a 16-bit day.
    TmdMemTable t;
    FillEdgesTable(t);
    WriteBytes(WrittenFolder() + "edges8.xls", WorkbookOfWorksheet(WorksheetOfTable(t, "edges8.tmp"), true));
  }
}

// Path texts become their letters when the caller says the texts are path
// texts, and stay as written otherwise; "<U+0041>" is no path text (the
// code page writes A itself) and stays. The shell-level checks read
// "names8.xls" (path texts) and "literal8.xls" (not).
TEST(XlsBiff8, PathTextsBecomeTheirLettersWhenAsked) {
  TmdMemTable t;
  t.FieldDefs()->Add("Naam", ftString, 200);
  t.Open();
  for (const char* name : {"<U+0141>\xF3" "d<U+017A>.jpg", "C:\\Gda<U+0144>sk\\x.jpg", "<U+0396><U+03C9><U+03AE>.txt",
                           "M\xFCller.txt", "<U+0041>", "<U+1F600>"}) {
    t.Append();
    t.FieldByName("Naam")->SetAsString(name);
    t.Post();
  }
  const std::string worksheet = WorksheetOfTable(t, "names8.tmp");
  WriteBytes(WrittenFolder() + "names8.xls", WorkbookOfWorksheet(worksheet, true));
  WriteBytes(WrittenFolder() + "literal8.xls", WorkbookOfWorksheet(worksheet, false));
}

// A workbook of more than 109 FAT sectors' worth (over 7 MB): the FAT
// sectors past the header's list are named in a DIFAT sector. The shell-
// level check reads "large8.xls" whole.
TEST(XlsBiff8, ALargeWorkbookListsItsFatInDifatSectors) {
  HandMadeWorksheet w;
  w.Begin();
  w.Record(0x0200, HandMadeWorksheet::U16(0) + HandMadeWorksheet::U16(2000) + HandMadeWorksheet::U16(0) +
                       HandMadeWorksheet::U16(1) + HandMadeWorksheet::U16(0));
  for (unsigned row = 0; row < 2000; ++row) {
    std::string text = "<U+03A9>" + std::to_string(row) + ":";
    while (text.size() < 2072) text += static_cast<char>('a' + text.size() % 26);
    w.Label4(row, text);
  }
  w.End();
  const std::string file = WorkbookOfWorksheet(w.Bytes, true);
  EXPECT_GT(file.size(), 109u * 128 * 512);
  WriteBytes(WrittenFolder() + "large8.xls", file);
}

// What the conversion cannot carry over whole it refuses, naming why.
TEST(XlsBiff8, WorksheetsItCannotCarryOverAreRefused) {
  struct Case {
    const char* What;
    std::string Bytes;
  };
  std::vector<Case> cases;
  {
    HandMadeWorksheet w;
    w.Begin();
    w.Label4(0, "tekst");
    w.Record(0x00EC, std::string(40, '\x0F'));  // a drawing of pictures
    w.End();
    cases.push_back({"a drawing", w.Bytes});
    cases.push_back({"cut short", w.Bytes.substr(0, w.Bytes.size() - 1)});
    cases.push_back({"no EOF", w.Bytes.substr(0, w.Bytes.size() - 4)});
  }
  {
    HandMadeWorksheet w;
    w.Begin();
    w.Label4(0, "tekst");
    w.End();
    cases.push_back({"bytes after EOF", w.Bytes + std::string("\x04\x00\x00\x00", 4)});
    w.Bytes[2] = 16;  // a BOF of another length: no BIFF4 worksheet
    cases.push_back({"another BOF", w.Bytes});
  }
  {
    HandMadeWorksheet w;
    w.Begin();
    w.Record(0x0204, HandMadeWorksheet::U16(0) + HandMadeWorksheet::U16(0) + HandMadeWorksheet::U16(7) +
                         HandMadeWorksheet::U16(1) + "x");
    w.End();
    cases.push_back({"a cell naming an XF that is not there", w.Bytes});
  }
  {
    // Cells with colours and fonts of their own.
    ScopedFormat format;
    ScopedFormat::Dutch();
    TmdMemTable t;
    FillListTable(t, 2);
    cases.push_back({"colours and fonts", WorksheetOfTable(t, "colours8.tmp", soColorsFonts)});
  }
  for (const Case& c : cases) {
    try {
      WorkbookOfWorksheet(c.Bytes, true);
      ADD_FAILURE() << c.What << ": converted";
    } catch (const EXlsConversionError& e) {
      EXPECT_FALSE(e.Message().empty()) << c.What;
    }
  }
}

// A worksheet without path texts gives the same workbook either way.
TEST(XlsBiff8, TheCompoundFileHoldsTheWorkbookInItsOwnSectors) {
  HandMadeWorksheet w;
  w.Begin();
  w.Label4(0, "klein");
  w.End();
  const std::string file = WorkbookOfWorksheet(w.Bytes, true);
  EXPECT_EQ(file, WorkbookOfWorksheet(w.Bytes, false));
  // Header, at least 8 sectors of the padded stream, a FAT and a directory
  // sector; the mini stream cut-off 4096 and no mini FAT.
  ASSERT_EQ(file.size(), 512u * 11);
  EXPECT_EQ(file.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  EXPECT_EQ(file.substr(56, 4), std::string("\x00\x10\x00\x00", 4));
  EXPECT_EQ(file.substr(60, 4), std::string("\xFE\xFF\xFF\xFF", 4));
}
