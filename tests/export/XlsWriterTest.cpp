// The native worksheet writer: the records it writes for each cell type,
// its limits, the built-in formats, fonts and cell formats, pictures, and
// the golden bytes of a small file.
#include "ExportTestUtil.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// The base engine always reports end of data; this one walks the rows.
class CountingEngine : public TDseCustomDataEngine {
 public:
  // Current is the row number handed to Value. With Rows at 0 the engine is at its end from the
  // start, and Value is not called.
  int Rows = 0, Current = 0;
  std::function<Variant(int)> Value;
  bool Eof() override { return Current >= Rows; }
  void First() override { Current = 0; }
  void Next() override { ++Current; }
  int RecordCount() override { return Rows; }
  // The column is ignored, so all columns of a row get the same value, whatever their type.
  void GetColumnValue(TDseColumn*, Variant& v) override { v = Value(Current); }
};

// One export with its own folder, engine and exporter. A test adjusts X first and then calls
// Run(), or X.RunExport() when it is the failure that matters. Tree is declared first and so
// destroyed last: the folder outlives the exporter that writes in it.
struct EngineExport {
  TempTree Tree{"kelnor_xls_"};
  TDsExportToXLS X;
  CountingEngine Engine;
  // The value function is stored and called during the run, so whatever a lambda captures by
  // reference must live until then.
  explicit EngineExport(int rows, TCellType type, std::function<Variant(int)> value, int columns = 1) {
    Engine.Rows = rows;
    Engine.Value = std::move(value);
    X.SetDataEngine(&Engine);
    X.SetColumnSource(csDataEngine);
    X.SetAnimatedStatus(false);
    X.SetOptions(X.Options() & ~soShowMessage);
    X.SetFileName(Tree.Root() + "one.xls");
    for (int i = 0; i < columns; ++i) {
      TDseColumn* c = X.Columns()->Add();
      c->SetFieldName("Waarde" + IntToStr(i));
      c->SetDataType(type);
    }
  }
  // Reads the finished file back from disk, so the checks see the bytes as written and not the
  // state of the exporter.
  std::vector<XlsRecord> Run() {
    X.RunExport();
    return ReadRecords(ReadBytes(X.FileName()));
  }
};

}  // namespace

TEST(XlsWriter, CellRecordsByTypeAndRange) {
  ScopedFormat format;
  ScopedFormat::Dutch();
  // BIFF2 cells carry their number format in the second attribute byte;
  // cells with a number format that matters are BIFF3/4 NUMBER records
  // whose XF holds it.
  struct Case {
    TCellType Type;
    Variant Value;
    uint16_t Code;
    // Data bytes without the record header. BIFF2 cells have 2 for the row, 2 for the column and 3
    // for attributes: INTEGER adds 2 (9), NUMBER adds 8 (15), and a label adds a length byte and
    // its text ("tekst": 7 + 1 + 5 = 13). A BIFF3/4 NUMBER has row, column, XF and 8 value bytes,
    // so 14.
    uint16_t Length;
    uint8_t Format;
  };
  const Case cases[] = {
      {ctInteger, Variant(65535), 0x0002, 9, 1},   // the largest INTEGER
      {ctInteger, Variant(65536), 0x0003, 15, 1},  // past it: NUMBER, format still 1
      {ctInteger, Variant(-1), 0x0003, 15, 1},
      {ctDouble, Variant(2.5), 0x0203, 14, 2},
      {ctCurrency, Variant(2.5), 0x0203, 14, 7},
      {ctDate, Variant(AnsiString("3-1-2024")), 0x0203, 14, 14},
      {ctDateTime, Variant(AnsiString("3-1-2024 10:30:00")), 0x0203, 14, 22},
      {ctTime, Variant(AnsiString("6:00:00")), 0x0203, 14, 20},
      {ctString, Variant(AnsiString("tekst")), 0x0004, 13, 0},
      {ctBoolean, Variant(AnsiString("True")), 0x0004, 12, 0},
  };
  for (const Case& c : cases) {
    for (TAlignment a : {taLeftJustify, taRightJustify, taCenter}) {
      EngineExport e(1, c.Type, [&](int) { return c.Value; });
      e.X.Columns()->Items(0)->SetAlignment(a);
      // The file's codes run left, centre, right as 1, 2, 3, while TAlignment puts right before
      // centre; a plain ordinal + 1 would swap the two.
      const uint8_t code = a == taLeftJustify ? 1 : a == taCenter ? 2 : 3;
      auto records = e.Run();
      const XlsRecord* cell = CellAt(records, 0, 0);
      ASSERT_NE(cell, nullptr) << c.Type;
      EXPECT_EQ(cell->Code, c.Code) << c.Type;
      EXPECT_EQ(cell->Data.size(), c.Length) << c.Type;
      // The same two facts, number format and alignment, sit in the XF record for BIFF3/4 cells
      // and in the cell's own bytes 5 and 6 for BIFF2 cells.
      if (cell->NamesXF()) {
        const XlsRecord* xf = XFOf(records, *cell);
        ASSERT_NE(xf, nullptr) << c.Type;
        EXPECT_EQ(xf->Data.size(), 12u);
        EXPECT_EQ(xf->U8(1), c.Format) << c.Type;
        EXPECT_EQ(xf->U16(2), 0x0001) << c.Type;  // a cell XF under style XF 0
        // The alignment is in the low three bits only; the mask leaves the other bits of the byte
        // out.
        EXPECT_EQ(xf->U8(4) & 7, code) << c.Type;
      } else {
        EXPECT_EQ(cell->U8(4), 0) << c.Type;
        EXPECT_EQ(cell->U8(5), c.Format) << c.Type;
        EXPECT_EQ(cell->U8(6), code) << c.Type;
      }
    }
  }
  EngineExport date(1, ctDate, [](int) { return Variant(AnsiString("3-1-2024")); });
  // The value starts at byte 6, behind the row, the column and the XF index of two bytes each.
  EXPECT_EQ(CellAt(date.Run(), 0, 0)->F64(6), EncodeDate(2024, 1, 3));
  EngineExport moment(1, ctDateTime, [](int) { return Variant(AnsiString("3-1-2024 6:00:00")); });
  // The time is the fraction of the day: 6:00 is 6/24, so 0.25. A time alone, as in the next
  // check, has no day part: 18:00 is 0.75.
  EXPECT_DOUBLE_EQ(CellAt(moment.Run(), 0, 0)->F64(6), EncodeDate(2024, 1, 3) + 0.25);
  EngineExport time(1, ctTime, [](int) { return Variant(AnsiString("18:00:00")); });
  EXPECT_DOUBLE_EQ(CellAt(time.Run(), 0, 0)->F64(6), 0.75);
  EngineExport dec(1, ctDouble, [](int) { return Variant(AnsiString("1234,5")); });
  // The comma is the decimal separator of the Dutch settings made at the top.
  EXPECT_DOUBLE_EQ(CellAt(dec.Run(), 0, 0)->F64(6), 1234.5);
  EngineExport bad(1, ctDouble, [](int) { return Variant(AnsiString("geen getal")); });
  // A text that is no number is written as 0 and the run goes on; a date that does not exist fails
  // the run instead, see AnInvalidDateFailsTheRun.
  EXPECT_DOUBLE_EQ(CellAt(bad.Run(), 0, 0)->F64(6), 0.0);
}

TEST(XlsWriter, TheCellXFsComeBeforeTheCells) {
  EngineExport e(2, ctDate, [](int r) { return Variant(AnsiString(r ? "1-1-2000" : "2-2-2002")); }, 2);
  auto records = e.Run();
  // A firstCell of 0 also means "not found yet". That works because a cell cannot be the first
  // record of the stream.
  size_t firstCell = 0, lastXF = 0, xfs = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].Code == 0x0443) {
      lastXF = i;
      ++xfs;
    }
    // CellAt points into the vector itself, so comparing addresses gives the position of the cell.
    if (!firstCell && CellAt(records, 0, 0) == &records[i]) firstCell = i;
  }
  ASSERT_GT(firstCell, 0u);
  // A cell names its XF by index, so the whole table has to stand before the first cell.
  EXPECT_LT(lastXF, firstCell);
  // XF 0, the style, then three alignments of General and of each number
  // format of the cell types (0, 1, 2, 22, 14, 7, 20).
  EXPECT_EQ(xfs, 1u + 7u * 3u);
  const auto cellXFs = RecordsOf(records, 0x0443);
  ASSERT_FALSE(cellXFs.empty());
  // The style XF has to be number 0, because the cell XFs name it as their parent.
  EXPECT_EQ(cellXFs[0].U16(2), 0xFFF5);  // locked, a style, no parent
  EXPECT_EQ(cellXFs[0].U8(1), 0);
  // The Part's own XF records still follow the cells.
  EXPECT_EQ(RecordsOf(records, 0x00E0).size(), 16u);
}

TEST(XlsWriter, DatesOutsideTheSixteenBitDayRangeKeepTheirDay) {
  ScopedFormat format;
  ScopedFormat::Dutch();
  struct Case {
    const char* Text;
    double Day;
  };
  // The 1.0 for 31-12-1899 fixes the count: day 0 is 30-12-1899, and earlier days are negative.
  const Case cases[] = {
      {"6-6-2079", EncodeDate(2079, 6, 6)},   // the last day a 16-bit day number holds
      {"7-6-2079", EncodeDate(2079, 6, 7)},   // the first it does not
      {"1-1-2100", EncodeDate(2100, 1, 1)},
      {"31-12-1899", 1.0},
      {"1-1-1800", EncodeDate(1800, 1, 1)},  // before day 0: negative
  };
  for (const Case& c : cases) {
    EngineExport e(1, ctDate, [&](int) { return Variant(AnsiString(c.Text)); });
    auto records = e.Run();
    const XlsRecord* cell = CellAt(records, 0, 0);
    ASSERT_NE(cell, nullptr) << c.Text;
    EXPECT_EQ(cell->Code, 0x0203) << c.Text;
    // Compared exactly, as whole days have no rounding in a double.
    EXPECT_EQ(cell->F64(6), c.Day) << c.Text;
  }
  // Makes sure that the 1800 case above really compared with a negative day.
  EXPECT_LT(EncodeDate(1800, 1, 1), 0.0);
}

TEST(XlsWriter, LongTextsAreKeptWholeUpToOneRecord) {
  // The BIFF3/4 label has 8 bytes before its text (row, column, XF and length), which leaves 2072
  // of the 2080 data bytes.
  const int most = TDsExportToXLS::MaxLabelLength;
  struct Case {
    int Length;
    uint16_t Code;
    int Kept;
    int Cut;
  };
  const Case cases[] = {
      {255, 0x0004, 255, 0},   // the BIFF2 label's 8-bit length
      {256, 0x0204, 256, 0},   // past it: the BIFF3/4 label
      {300, 0x0204, 300, 0},
      {most, 0x0204, most, 0},  // a record of 2080 data bytes
      {most + 1, 0x0204, most, 1},
  };
  for (const Case& c : cases) {
    AnsiString text;
    // The running alphabet makes a shifted or missing piece visible, which a text of equal letters
    // would hide.
    for (int i = 0; i < c.Length; ++i) text += static_cast<char>('a' + i % 26);
    EngineExport e(1, ctString, [&](int) { return Variant(text); });
    // Not the default side, so the XF check below shows that the column's alignment reached the
    // long label.
    e.X.Columns()->Items(0)->SetAlignment(taRightJustify);
    auto records = e.Run();
    const XlsRecord* cell = CellAt(records, 0, 0);
    ASSERT_NE(cell, nullptr) << c.Length;
    EXPECT_EQ(cell->Code, c.Code) << c.Length;
    // A text over the limit keeps its beginning and loses its end.
    EXPECT_EQ(cell->Label(), text.substr(0, static_cast<size_t>(c.Kept))) << c.Length;
    EXPECT_LE(cell->Data.size(), 2080u);
    EXPECT_EQ(e.X.CutTexts(), c.Cut) << c.Length;
    if (cell->NamesXF()) {
      const XlsRecord* xf = XFOf(records, *cell);
      ASSERT_NE(xf, nullptr);
      EXPECT_EQ(xf->U8(1), 0);      // General
      EXPECT_EQ(xf->U8(4) & 7, 3);  // right aligned, as the column
    }
  }
}

// An empty text normally leaves no record at all; soExportBlankValues changes that.
TEST(XlsWriter, BlankCellsOnlyWhenAsked) {
  EngineExport quiet(1, ctString, [](int) { return Variant(AnsiString()); });
  EXPECT_EQ(CellAt(quiet.Run(), 0, 0), nullptr);
  EngineExport blanks(1, ctString, [](int) { return Variant(AnsiString()); });
  blanks.X.SetOptions(blanks.X.Options() | soExportBlankValues);
  const XlsRecord* cell = CellAt(blanks.Run(), 0, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->Code, 0x0001);
  EXPECT_EQ(cell->Data.size(), 7u);
}

TEST(XlsWriter, AnInvalidDateFailsTheRun) {
  EngineExport e(1, ctDate, [](int) { return Variant(AnsiString("31-2-2024")); });
  RecordedMessages messages;
  // EngineExport switches messages off. Here the message is what is checked, so it is switched on
  // again and caught by RecordedMessages.
  e.X.SetOptions(e.X.Options() | soShowMessage);
  // No exception reaches the caller here, unlike with the row limit: the failure shows in
  // Statistic() and in the message.
  e.X.RunExport();
  EXPECT_EQ(e.X.Statistic()->Result, erFailed);
  ASSERT_EQ(messages.Texts.size(), 1u);
  // Only the start is fixed: rfind from position 0 gives 0 just when the text begins with it.
  EXPECT_EQ(messages.Texts[0].rfind("Error in data export.: ", 0), 0u) << messages.Texts[0];
}

TEST(XlsWriter, ColumnsBeyond255AreDropped) {
  // 257 columns have the indexes 0 to 256, so exactly one lies past the last index that is
  // written, 255.
  EngineExport e(1, ctString, [](int) { return Variant(AnsiString("x")); }, 257);
  auto records = e.Run();
  EXPECT_NE(CellAt(records, 0, 255), nullptr);
  EXPECT_EQ(CellAt(records, 0, 256), nullptr);
  // DIMENSIONS: rows, then the last column capped at 254 (255 columns).
  auto dims = RecordsOf(records, 0x0200);
  ASSERT_EQ(dims.size(), 1u);
  EXPECT_EQ(dims[0].U16(2), 1);
  EXPECT_EQ(dims[0].U16(6), 254);
}

TEST(XlsWriter, ColumnWidths) {
  EngineExport e(1, ctString, [](int) { return Variant(AnsiString("x")); }, 3);
  e.X.Columns()->Items(0)->SetWidth(10);
  e.X.Columns()->Items(1)->SetWidth(0);
  e.X.Columns()->Items(2)->SetWidth(25);
  auto widths = RecordsOf(e.Run(), 0x0024);
  // Two records for three columns: a width of 0 writes none.
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_EQ(widths[0].U8(0), 0);
  // Widths are in 1/256 of a character: 12 * 256 = 3072.
  EXPECT_EQ(widths[0].U16(2), 3072);  // 10 is written as 12
  // Bytes 0 and 1 are the first and the last column the width holds for; here both name the same
  // column.
  EXPECT_EQ(widths[1].U8(0), 2);
  EXPECT_EQ(widths[1].U8(1), 2);
  EXPECT_EQ(widths[1].U16(2), 25 * 256);
}

TEST(XlsWriter, PageHeaderAndFooterLines) {
  EngineExport e(0, ctString, [](int) { return Variant(); });
  e.X.PageHeader()->Add("a");
  e.X.PageHeader()->Add("b");
  e.X.PageFooter()->Add(AnsiString(300, 'f'));
  auto records = e.Run();
  auto header = RecordsOf(records, 0x0014);
  ASSERT_EQ(header.size(), 1u);
  // A length byte and then the lines, each closed by CR LF: 2 * 3 = 6 characters, 7 bytes with the
  // length.
  EXPECT_EQ(header[0].Data, std::string("\x06" "a\r\nb\r\n", 7));
  auto footer = RecordsOf(records, 0x0015);
  ASSERT_EQ(footer.size(), 1u);
  // The length has one byte, so the 300 characters are cut to 255, and the record is 255 + 1
  // bytes.
  EXPECT_EQ(footer[0].Data.size(), 256u);
  EXPECT_EQ(footer[0].U8(0), 255);
}

TEST(XlsWriter, BuiltInFormatsFollowTheDataFormats) {
  ScopedFormat format;
  ScopedFormat::Dutch();
  FormatSettings().ShortTimeFormat = "h:mm ampm";
  EngineExport e(0, ctString, [](int) { return Variant(); });
  e.X.DataFormats()->UseRegionalSettings = false;
  e.X.DataFormats()->DecimalSeparator = ',';
  e.X.DataFormats()->ThousandSeparator = '.';
  auto formats = RecordsOf(e.Run(), 0x041E);
  ASSERT_EQ(formats.size(), 36u);
  // Finds a format by the index in its first two bytes, not by its place in the list, as the
  // indexes have gaps. Byte 2 is the length and the text follows from byte 3.
  auto text = [&](int index) -> std::string {
    for (const auto& f : formats)
      if (f.U16(0) == index) return f.Data.substr(3, f.U8(2));
    return "(none)";
  };
  EXPECT_EQ(text(4), "#,##0.00");
  // Format 8 follows the separators set above, while format 4 keeps its comma and point.
  EXPECT_EQ(text(8), "$#.##0,00_);[Red]($#.##0,00)");
  EXPECT_EQ(text(7), "\x80 00.00");
  EXPECT_EQ(text(14), "d-M-yyyy");
  EXPECT_EQ(text(18), "h:mm am/pm");
  EXPECT_EQ(text(22), "d-M-yyyy");
  EXPECT_EQ(text(23), "(none)");
  EXPECT_EQ(text(49), "@");
  EXPECT_EQ(XLSFixAmPmFormat("H:mm"), "H:mm");
  // The slash is put in between without changing the case of the letters, and a format without the
  // marker, as in the line before, stays as it is.
  EXPECT_EQ(XLSFixAmPmFormat("hh:mm AMPM"), "hh:mm AM/PM");
}

TEST(XlsWriter, FontsAndCellFormatsOnlyWithColorsFonts) {
  EngineExport plain(2, ctString, [](int r) { return Variant(AnsiString("r") + IntToStr(r)); });
  auto records = plain.Run();
  EXPECT_TRUE(RecordsOf(records, 0x0231).empty());
  EXPECT_EQ(RecordsOf(records, 0x00E0).size(), 16u);
  EXPECT_EQ(Cell(records, 0, 0).U8(5), 0);

  // Both columns are integers, so the number format is 1 in both and only font and colour tell
  // their cells apart.
  EngineExport styled(2, ctInteger, [](int r) { return Variant(r + 1); }, 2);
  styled.X.SetOptions(styled.X.Options() | soColorsFonts);
  styled.X.Columns()->Items(1)->Font()->SetStyle(fsBold);
  styled.X.Columns()->Items(0)->SetColor(0x123456);  // not in the palette
  styled.X.Columns()->Items(1)->SetColor(0x0000FF);  // red
  records = styled.Run();
  // The default font (which the first column's font equals) and the bold one.
  auto fonts = RecordsOf(records, 0x0231);
  // Equal fonts share one record, so two columns need two fonts here only because the second is
  // bold.
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[0].U16(2), 0);
  EXPECT_EQ(fonts[1].U16(2), fsBold);
  auto xfs = RecordsOf(records, 0x00E0);
  // The 16 records that the plain export writes too come first, so entry n of the columns is
  // record 16 + n.
  ASSERT_EQ(xfs.size(), 16u + 2u);
  EXPECT_EQ(xfs[17].U16(2), 1);       // the entry's own index
  // 10 * 128 + 64 = 0x0540, where 10 is what XLSPaletteIndex gives for red.
  EXPECT_EQ(xfs[17].U16(8), 0x0540);  // a palette colour (red)
  // 65 * 128 + 64 = 0x20C0. The 65 stands where the palette index would be; the fallback 8 of
  // XLSPaletteIndex is not used here, or the cell would turn black.
  EXPECT_EQ(xfs[16].U16(8), 0x20C0);  // not a palette colour
  // Byte 1: format 1 plus the entry index times 64.
  EXPECT_EQ(Cell(records, 0, 0).U8(5), 1);
  // The second column has entry 1, so 1 + 1 * 64 = 65.
  EXPECT_EQ(Cell(records, 0, 1).U8(5), 1 + 64);
  // Fonts and formats follow the cells; EOF ends the stream.
  EXPECT_EQ(LastCode(records), 0x000A);
  EXPECT_EQ(records[records.size() - 2].Code, 0x00E0);
}

TEST(XlsWriter, RowsUpTo65535AndNoFurther) {
  {
    // Rows count from 0, so 65536 rows end at row 65535, the highest a 16-bit row number holds.
    // One row more, below, must fail.
    EngineExport e(65536, ctInteger, [](int r) { return Variant(r % 100); });
    auto records = e.Run();
    EXPECT_EQ(e.X.Statistic()->Result, erCompleted);
    EXPECT_NE(CellAt(records, 65535, 0), nullptr);
    EXPECT_EQ(LastCode(records), 0x000A);
  }
  EngineExport e(65537, ctInteger, [](int r) { return Variant(r % 100); });
  e.X.SetOptions(e.X.Options() & ~soShowMessage);
  // Caught by hand, not with EXPECT_THROW, because the message is checked too. This exception does
  // leave RunExport.
  try {
    e.X.RunExport();
    ADD_FAILURE() << "the row limit did not fail the run";
  } catch (const EDseMaxRowCountException& ex) {
    EXPECT_EQ(ex.Message(), "MS Excel spreadsheet can not contain more than 65536 rows");
  }
  EXPECT_EQ(e.X.Statistic()->Result, erFailed);
  // The file was still ended and closed.
  auto records = ReadRecords(ReadBytes(e.X.FileName()));
  // An EOF at the end shows that the writer closed the stream properly even though the run was
  // broken off.
  EXPECT_EQ(LastCode(records), 0x000A);
  // Windows refuses to delete a file that is still held open in the usual way, so success shows
  // that the writer let go of it.
  EXPECT_TRUE(DeleteFile(e.X.FileName()));
}

TEST(XlsWriter, PaletteLookup) {
  // The palette starts at 8, with black.
  EXPECT_EQ(XLSPaletteIndex(0x000000), 8);
  EXPECT_EQ(XLSPaletteIndex(0xFFFFFF), 9);
  EXPECT_EQ(XLSPaletteIndex(0x0000FF), 10);  // red as 0x00BBGGRR
  EXPECT_EQ(XLSPaletteIndex(0xC0C0C0), 22);
  // The same result as for black, so the index alone does not tell whether a colour was found.
  EXPECT_EQ(XLSPaletteIndex(0x123456), 8);   // not in the table
}

namespace {

// A 24-bit bitmap file of w x h pixels.
std::string BitmapFile(int w, int h) {
  // A bitmap row is padded to a multiple of 4 bytes. For 4 pixels: 12 + 3 = 15, rounded down to
  // 12; for 200 pixels 600, which needs no padding.
  int stride = (w * 3 + 3) & ~3;
  int pixels = stride * h;
  // 14 bytes of file header, 40 of info header, then the pixels. The zeros also serve as the value
  // of the header fields not set below.
  std::string b(14 + 40 + static_cast<size_t>(pixels), '\0');
  // Low byte first, as the bitmap format asks; put32 is built from two of these, low half first.
  auto put16 = [&](size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<uint32_t>(pixels));
  // The pattern makes pixel bytes that are shifted or lost show up in the comparison of the whole
  // bitmap.
  for (int i = 0; i < pixels; ++i) b[54 + i] = static_cast<char>(i * 7);
  return b;
}

uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v;
  // Copied, not cast, because the offset need not be aligned. The caller must make sure that four
  // bytes are there.
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

}  // namespace

TEST(XlsWriter, PicturesGoToOneDrawingRecordAtTheEnd) {
  struct Case {
    int Width, Height;
    bool Split;  // the drawing exceeds a record's 16-bit length
  };
  // The pixels take 12 * 3 = 36 bytes in the first case and 600 * 120 = 72000 in the second, more
  // than the 65535 a record length can say.
  for (const Case& c : {Case{4, 3, false}, Case{200, 120, true}}) {
    const std::string bmp = BitmapFile(c.Width, c.Height);
    EngineExport e(1, ctGraphic, [&](int) { return Variant(AnsiString(bmp)); }, 2);
    // The engine gives both columns the same bitmap bytes, so the text column gets a cell and the
    // picture column must not.
    e.X.Columns()->Items(1)->SetDataType(ctString);
    auto records = e.Run();
    EXPECT_EQ(CellAt(records, 0, 0), nullptr);  // the picture is no cell
    EXPECT_NE(CellAt(records, 0, 1), nullptr);
    // The drawing: one MSODRAWING, then CONTINUE records when it is long,
    // just before EOF.
    size_t first = 0;
    while (first < records.size() && records[first].Code != 0x00EC) ++first;
    ASSERT_LT(first, records.size());
    std::string drawing;
    size_t i = first;
    // Joins the pieces again. The first record is taken whatever its code; after it only CONTINUE
    // records belong to the drawing.
    for (; i < records.size() && (i == first || records[i].Code == 0x003C); ++i) {
      drawing += records[i].Data;
      EXPECT_LE(records[i].Data.size(), 0xFFFFu);
    }
    EXPECT_EQ(i - first > 1, c.Split);
    // The loop must stop exactly at the last record, so nothing stands between the drawing and
    // EOF.
    ASSERT_EQ(i, records.size() - 1);
    EXPECT_EQ(LastCode(records), 0x000A);
    // The declared lengths of the drawing's parts add up to its content.
    const std::string dib = bmp.substr(14);
    size_t pos = 0;
    std::vector<uint16_t> types;
    // Each part has an 8-byte header: the type in the upper half of the first 32 bits, the length
    // of the content in the next 32. Adding the length steps over nested parts, so only the outer
    // level is listed.
    while (pos + 8 <= drawing.size()) {
      types.push_back(static_cast<uint16_t>(U32At(drawing, pos) >> 16));
      pos += 8 + U32At(drawing, pos + 4);
    }
    // A length that is too small or too large would make the walk end before or past the end of
    // the drawing.
    EXPECT_EQ(pos, drawing.size());
    EXPECT_EQ(types, (std::vector<uint16_t>{0xF006, 0xF001, 0xF00B, 0xF11E}));
    // Inside the store: the entry (36 bytes) and the bitmap record.
    size_t store = 8 + 24;
    // The first part takes 8 + 24 = 32 bytes, so the store starts at 32, and its first entry at
    // 40, behind the store's header.
    size_t entry = store + 8;
    EXPECT_EQ(U32At(drawing, entry) >> 16, 0xF007u);
    // The entry's length covers its own 36 bytes and the whole bitmap record. For the 4 x 3
    // picture the bitmap without file header is 40 + 36 = 76 bytes, so 36 + 8 + 17 + 76 = 137.
    EXPECT_EQ(U32At(drawing, entry + 4), 36 + 8 + 17 + dib.size());
    // The size of the bitmap record with its header: 8 + 17 = 25 bytes more than the bitmap, so
    // 101 for the small picture.
    EXPECT_EQ(U32At(drawing, entry + 8 + 20), dib.size() + 25);
    size_t blip = entry + 8 + 36;
    EXPECT_EQ(U32At(drawing, blip) >> 16, 0xF01Fu);
    EXPECT_EQ(U32At(drawing, blip + 4), 17 + dib.size());
    // The bitmap follows unchanged behind the 8-byte header and 17 more bytes, without the 14-byte
    // file header.
    EXPECT_EQ(drawing.substr(blip + 8 + 17, dib.size()), dib);
  }
  // Bytes that are no picture are written as text.
  EngineExport e(1, ctGraphic, [](int) { return Variant(AnsiString("geen plaatje")); });
  auto records = e.Run();
  ASSERT_NE(CellAt(records, 0, 0), nullptr);
  // The column is declared as graphic, but the content decides: the text becomes an ordinary label
  // and no drawing is written.
  EXPECT_EQ(Cell(records, 0, 0).Label(), "geen plaatje");
  EXPECT_TRUE(RecordsOf(records, 0x00EC).empty());
}
