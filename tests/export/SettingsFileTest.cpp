// The export settings file, the mail step without a mail library,
// and the small text routines of the export engine.
#include "ExportTestUtil.h"
#include "export/DseUtils.h"
#include "framework/base/Guards.h"
#include "framework/base/Stream.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {
AnsiString ValueOf(TStrings* lines, const AnsiString& key) {
  for (int i = 0; i < lines->Count(); ++i)
    if (lines->Get(i).rfind(key + "=", 0) == 0) return lines->Get(i).substr(key.size() + 1);
  return "<none>";
}
}  // namespace

TEST(ExportSettingsFile, RoundTripOfOptionsFormatsAndColumns) {
  // The values go from a into a string list, where the text itself is checked, then into a stream,
  // and from there into the fresh exporter b. A setting that is written but not read back, or the
  // other way round, shows in one of the two halves.
  TDsExportToXLS a;
  a.SetFieldDelimiter("\t");
  a.SetOptions(DsDefaultOptions | soExportBlankValues);
  a.SetAddTitle(true);
  a.SetRowsPerFile(500);
  a.DataFormats()->DateSeparator = '-';
  a.DataFormats()->DecimalSeparator = ',';
  a.DataFormats()->CurrencyString = "EUR";
  a.DataFormats()->BooleanTrue = "ja";
  a.Header()->Add("kop");
  a.Footer()->Add("voet 1");
  a.Footer()->Add("voet 2");
  a.SendTo()->EMailRecipient = "a@example.invalid";
  TDseColumn* shown = a.Columns()->Add();
  shown->SetFieldName("Naam");
  shown->Title()->SetCaption("Bestandsnaam");
  shown->SetWidth(33);
  shown->SetAlignment(taRightJustify);
  shown->SetColor(0x123456);
  shown->Font()->SetName("Verdana");
  shown->Font()->SetSize(11);
  shown->Font()->SetStyle(fsBold | fsItalic);
  TDseColumn* hidden = a.Columns()->Add();
  hidden->SetFieldName("Pad");
  hidden->Title()->SetCaption("Map");
  hidden->SetVisible(false);

  TStringList lines;
  a.SaveSpecificationToStrings(&lines, "proef");
  EXPECT_EQ(lines.Get(0), "[Common]");
  EXPECT_EQ(ValueOf(&lines, "TableType"), "XLS");
  // Delimiters are written as two hex digits for each character, so the tab is 09 and CR LF is
  // 0D0A; a raw line break would split the line of the file.
  EXPECT_EQ(ValueOf(&lines, "FieldDelimiter"), "09");
  EXPECT_EQ(ValueOf(&lines, "RecordSeparator"), "0D0A");
  EXPECT_EQ(ValueOf(&lines, "Map0"), "Naam = Bestandsnaam");
  EXPECT_EQ(ValueOf(&lines, "Map1"), "Pad = ");  // not visible: no caption
  // Starts with the alignment (1 is taRightJustify) and the colour in decimal (0x123456 is
  // 1193046), then the font name. It ends with the size 11 and the style 3, which is fsBold |
  // fsItalic.
  EXPECT_EQ(ValueOf(&lines, "Col0"), "1,1193046,Verdana,1,-16777208,11,3");
  EXPECT_EQ(ValueOf(&lines, "RowFirst"), "2");
  // The stream holds the same text, CR LF after every line.
  TMemoryStream s;
  a.SaveSpecification(&s, "proef");
  std::string bytes(static_cast<size_t>(s.Size()), '\0');
  // Saving leaves the position behind the written text, so the stream is rewound before it is
  // read, and again before b loads it.
  s.SetPosition(0);
  s.ReadBuffer(bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(bytes, lines.Text());

  TDsExportToXLS b;
  s.SetPosition(0);
  b.LoadSpecificationFromStream(&s);
  EXPECT_EQ(b.FieldDelimiter(), "\t");
  // Compared with a's options as a whole, so a flag that is lost or added on the way fails as
  // well.
  EXPECT_EQ(b.Options(), a.Options());
  EXPECT_TRUE(b.AddTitle());
  EXPECT_EQ(b.RowsPerFile(), 500);
  EXPECT_EQ(b.DataFormats()->DateSeparator, '-');
  EXPECT_EQ(b.DataFormats()->DecimalSeparator, ',');
  EXPECT_EQ(b.DataFormats()->CurrencyString, "EUR");
  EXPECT_EQ(b.DataFormats()->BooleanTrue, "ja");
  // Text() ends each line with CR LF, so the single line "kop" comes back with a line break behind
  // it.
  EXPECT_EQ(b.Header()->Text(), "kop\r\n");
  EXPECT_EQ(b.Footer()->Count(), 2);
  EXPECT_EQ(b.SendTo()->EMailRecipient, "a@example.invalid");
  // Asserted, because the lines below index both columns.
  ASSERT_EQ(b.Columns()->Count(), 2);
  TDseColumn* c0 = b.Columns()->Items(0);
  EXPECT_EQ(c0->FieldName(), "Naam");
  EXPECT_EQ(c0->Title()->Caption(), "Bestandsnaam");
  EXPECT_TRUE(c0->Visible());
  // The width is not in the Col0 text above, so it has to come back from a line of its own.
  EXPECT_EQ(c0->Width(), 33);
  EXPECT_EQ(c0->Alignment(), taRightJustify);
  EXPECT_EQ(c0->Color(), static_cast<TColor>(0x123456));
  EXPECT_EQ(c0->Font()->Name(), "Verdana");
  EXPECT_EQ(c0->Font()->Size(), 11);
  EXPECT_EQ(c0->Font()->Style(), static_cast<TFontStyles>(fsBold | fsItalic));
  TDseColumn* c1 = b.Columns()->Items(1);
  EXPECT_FALSE(c1->Visible());  // an invisible column comes back invisible
  // The caption "Map" is lost: Map1 was written as "Pad = ", and a column without a caption takes
  // its field name.
  EXPECT_EQ(c1->Title()->Caption(), "Pad");
}

TEST(ExportSettingsFile, MappingsWithGapsAndBadValues) {
  TStringList lines;
  // Numbers may skip (Map1, then Map5) and keys may be in lower case. Map1 has a field name but no
  // caption; map6 has neither and gives no column.
  lines.SetText("[Mappings]\r\nMap0=A = a\r\nMap1=B\r\nMap5=F = f\r\nmap6= = \r\n"
                "[Text]\r\nfielddelimiter=3B\r\nRowsPerFile=veel\r\nTableType=Onbekend\r\n");
  TDsExportToXLS x;
  x.SetFileName("C:\\uit\\lijst.xls");
  x.LoadSpecification(&lines);
  // Map0, Map1 and Map5 become columns 0, 1 and 2: the position follows the order, not the number
  // in the key.
  ASSERT_EQ(x.Columns()->Count(), 3);
  EXPECT_EQ(x.Columns()->Items(1)->FieldName(), "B");
  EXPECT_FALSE(x.Columns()->Items(1)->Visible());
  EXPECT_EQ(x.Columns()->Items(2)->Title()->Caption(), "f");
  EXPECT_EQ(x.FieldDelimiter(), ";");
  // "veel" is no number, so the setting keeps the 0 of a fresh exporter.
  EXPECT_EQ(x.RowsPerFile(), 0);
  // An unknown table type has no extension: the file name loses its own.
  EXPECT_EQ(x.FileName(), "C:\\uit\\lijst");
  TStringList bad;
  bad.SetText("FieldDelimiter=3G\r\n");
  // G is no hex digit. A bad delimiter raises an exception, where a bad number only leaves its
  // setting as it was.
  EXPECT_THROW(x.LoadSpecification(&bad), EConvertError);
}

TEST(ExportSettingsFile, TableTypeLineSetsTheTypeAndTheFileExtension) {
  struct Case {
    const char* text;
    bool valid;
    // Compared only when valid is true; in the other cases teXLS is a filler.
    TTableTypeExport type;
    const char* fileName;
  };
  const Case cases[] = {
      {"[Common]\r\nTableType=XLS\r\n", true, teXLS, "C:\\uit\\lijst.XLS"},
      {"[Common]\r\ntabletype=html\r\n", true, teHTML, "C:\\uit\\lijst.HTM"},
      // An unknown name and a missing line both leave no valid type, and the
      // file name without its extension.
      {"[Common]\r\nTableType=Onbekend\r\n", false, teXLS, "C:\\uit\\lijst"},
      {"[Common]\r\nAddTitle=1\r\n", false, teXLS, "C:\\uit\\lijst"},
      {"", false, teXLS, "C:\\uit\\lijst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList lines;
    lines.SetText(c.text);
    TDsExportToXLS x;
    x.SetFileName("C:\\uit\\lijst.xls");
    // The exporter starts with a valid type, so an invalid type after loading is the work of
    // LoadSpecification and not a leftover.
    ASSERT_EQ(x.TableType(), teXLS);
    x.LoadSpecification(&lines);
    // As an int the value can be compared with both ends of the enumeration, and printed, when it
    // is none of its members.
    const int type = static_cast<int>(x.TableType());
    if (c.valid)
      EXPECT_EQ(type, static_cast<int>(c.type));
    else
      EXPECT_TRUE(type < teParadox || type > teJSON) << type;
    // The extension follows the table type even when the type stays the same: ".xls" becomes
    // ".XLS".
    EXPECT_EQ(x.FileName(), c.fileName);
  }
}

TEST(ExportSettingsFile, SendMailWithoutTheMailLibrary) {
  // MailLibraryName() returns a reference to a setting shared by the whole program, so the old
  // name is kept and put back at the end.
  const AnsiString saved = MailLibraryName();
  MailLibraryName() = "kelnor_geen_mail.dll";
  TDsExportToXLS x;
  RecordedMessages messages;
  x.SendTo()->EMailRecipient = "a@example.invalid; b@example.invalid";
  // With no library of that name to load, the call returns -1, and the one message shown carries
  // the same number.
  EXPECT_EQ(x.SendMail("C:\\uit\\lijst.xls"), -1);
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Texts[0], "Error sending mail (-1)");
  // A recipient longer than 255 characters is refused before anything else.
  x.SendTo()->EMailRecipient = AnsiString(300, 'a');
  x.SetOptions(x.Options() & ~soShowMessage);
  // Messages are off by now, so the refusal shows only in the result and the count of messages
  // stays at 1.
  EXPECT_NE(x.SendMail("C:\\uit\\lijst.xls"), 0);
  EXPECT_EQ(messages.Texts.size(), 1u);
  MailLibraryName() = saved;
}

// Every ordinal of the file is checked against its enumeration: a value
// outside it keeps the setting, as a value that is no number does.
TEST(ExportSettingsFile, OrdinalsOutOfRangeKeepTheSetting) {
  struct Case {
    const char* Key;
    int Last;  // the highest valid ordinal
    // Reads the setting as an int, so that one loop serves settings of different enumeration
    // types.
    std::function<int(TDsExportToXLS&)> Get;
  };
  const Case cases[] = {
      {"Style", esWheat, [](TDsExportToXLS& x) { return int(x.ExportStyle()->Style()); }},
      {"CharacterSet", csUnicode, [](TDsExportToXLS& x) { return int(x.CharacterSet()); }},
      {"ActionAfterExport", aeEMail, [](TDsExportToXLS& x) { return int(x.ActionAfterExport()); }},
      {"Layout", elTabularForm, [](TDsExportToXLS& x) { return int(x.Layout()); }},
      {"Measure", emPicas, [](TDsExportToXLS& x) { return int(x.PageSetup()->Measure); }},
      {"Orientation", emLandscape, [](TDsExportToXLS& x) { return int(x.PageSetup()->Orientation); }},
      {"DateOrder", doMYD, [](TDsExportToXLS& x) { return int(x.DataFormats()->DateOrder); }},
      {"Options", 0xFFFF, [](TDsExportToXLS& x) { return int(x.Options()); }},
  };
  for (const Case& c : cases) {
    TDsExportToXLS x;
    const int before = c.Get(x);
    // One past the end, a negative number and the largest 32-bit value. For Options, a set of
    // flags, one past the end is 65536, the first value that needs a 17th bit.
    for (int bad : {c.Last + 1, -1, 2147483647}) {
      TStringList lines;
      lines.Add(AnsiString(c.Key) + "=" + IntToStr(bad));
      x.LoadSpecification(&lines);
      EXPECT_EQ(c.Get(x), before) << c.Key << " " << bad;
    }
    TStringList good;
    good.Add(AnsiString(c.Key) + "=" + IntToStr(c.Last));
    // The highest ordinal must still be accepted, which pins the limit from the other side.
    x.LoadSpecification(&good);
    EXPECT_EQ(c.Get(x), c.Last) << c.Key;
  }
  // The style's colours come from its row of the table, never from past it.
  TDsExportToXLS x;
  TStringList lines;
  lines.Add("Style=200");
  x.LoadSpecification(&lines);
  EXPECT_EQ(x.ExportStyle()->Style(), esNormal);
  // A column's alignment in its font text likewise.
  TStringList columns;
  // Col0 starts with alignment 7, which does not exist, and ColTitle0 with 2, which is taCenter.
  // Only the bad part falls back: the colour 255 from the same line is still taken.
  columns.SetText("Map0=Naam = Naam\r\nCol0=7,255,Arial,0,0,9,0\r\nColTitle0=2,255,Arial,0,0,9,0\r\n");
  x.LoadSpecification(&columns);
  ASSERT_EQ(x.Columns()->Count(), 1);
  EXPECT_EQ(x.Columns()->Items(0)->Alignment(), taLeftJustify);
  EXPECT_EQ(x.Columns()->Items(0)->Color(), 255);
  EXPECT_EQ(x.Columns()->Items(0)->Title()->Alignment(), taCenter);
}

// "Mail after export" hands the written file to the mail call once the
// run completed, and not after a failed run.
TEST(ExportSettingsFile, MailAfterExport) {
  // Holds copies of the texts, because the message's pointers belong to the caller and are read
  // only during the call.
  struct Sent {
    AnsiString Subject, File;
    std::vector<std::pair<ULONG, AnsiString>> To;
    unsigned long Flags;
  };
  std::vector<Sent> sent;
  const TDseMailSender saved = MailSender();
  // Stands in for the real mail call: it records what it is given and returns 0, which reports
  // success.
  MailSender() = [&](HWND, const AnsiString&, MapiMessage& m, unsigned long flags) {
    Sent s{m.lpszSubject, m.nFileCount ? m.lpFiles[0].lpszPathName : "", {}, flags};
    for (ULONG i = 0; i < m.nRecipCount; ++i) s.To.emplace_back(m.lpRecips[i].ulRecipClass, m.lpRecips[i].lpszAddress);
    sent.push_back(s);
    return 0;
  };
  // Runs on every way out, a failed ASSERT included. The replacement refers to the local vector
  // sent and must not outlive it.
  auto restore = ScopeExit([&] { MailSender() = saved; });
  TempTree tree("kelnor_mail_");
  TmdMemTable t;
  FillListTable(t, 2);
  TDsExportToXLS x;
  RecordedMessages messages;
  SetUpLikeMainForm(x, &t, tree.Root() + "lijst.xls");
  x.SetActionAfterExport(aeEMail);
  x.SendTo()->EMailRecipient = "a@example.invalid";
  x.SendTo()->EMailCC = "b@example.invalid";
  x.SendTo()->EMailOpenBeforeSend = false;
  x.RunExport();
  ASSERT_EQ(x.Statistic()->Result, erCompleted);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Subject, "Kelnor 2.1");  // no subject: the generator's name
  EXPECT_EQ(sent[0].File, x.FileName());
  EXPECT_EQ(sent[0].To, (std::vector<std::pair<ULONG, AnsiString>>{{MAPI_TO, "a@example.invalid"},
                                                                    {MAPI_CC, "b@example.invalid"}}));
  // With EMailOpenBeforeSend off, the log-on flag is the only one set.
  EXPECT_EQ(sent[0].Flags, static_cast<unsigned long>(MAPI_LOGON_UI));
  // A failed run mails nothing.
  x.SetDataSet(nullptr);
  // Without a data set the run fails; the count of 1 below is still the mail of the first run.
  x.RunExport();
  EXPECT_EQ(x.Statistic()->Result, erFailed);
  EXPECT_EQ(sent.size(), 1u);
}

TEST(ExportTexts, Utf8AndHex) {
  const wchar_t e[] = L"\u00e9";
  // Without a buffer the call only counts: two bytes for the letter and one for the closing zero.
  EXPECT_EQ(UnicodeToUtf8(nullptr, 0, e, 1), 3);
  // Filled with ones, so that the closing zero is seen to be written and not just left over.
  char out[3] = {1, 1, 1};
  EXPECT_EQ(UnicodeToUtf8(out, 3, e, 1), 3);
  EXPECT_EQ(std::string(out, 3), std::string("\xC3\xA9\0", 3));
  // A character outside the first plane: one 4-byte sequence.
  const WideString clef = L"a\U0001D11E";
  EXPECT_EQ(Utf8EncodeText(clef), "a\xF0\x9D\x84\x9E");
  // One byte for "a", four for the clef and one for the closing zero.
  EXPECT_EQ(UnicodeToUtf8(nullptr, 0, clef.data(), static_cast<int>(clef.size())), 6);
  // A character that does not fit stops the encoding.
  char small[4];
  // "a" takes one of the 4 bytes, and the clef's four do not fit in the rest. The result is "a"
  // and the closing zero, so 2.
  EXPECT_EQ(UnicodeToUtf8(small, 4, clef.data(), static_cast<int>(clef.size())), 2);
  EXPECT_EQ(HexText("\t\r\n", true), "090D0A");
  // With false the text is decoded: 3B gives the semicolon, and the odd digit at the end is
  // dropped.
  EXPECT_EQ(HexText("3B3", false), ";");
  EXPECT_EQ(EbcdicText("A1"), "\xC1\xF1");
}
