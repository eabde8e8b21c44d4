// The export settings file and the mail step of the export components.
#include <windows.h>
#include <mapi.h>

#include "DsExportBase.h"
#include "DseUtils.h"
#include "framework/base/Stream.h"
#include "framework/ui/Forms.h"

namespace kelnor {

namespace {

// The order is that of the table type's ordinals, since saving indexes this list with the type and
// loading turns the position back into one. Language texts 29 to 51 follow the same order: "PDF"
// is at 17 here and its text is number 46. Changing a name makes files saved with the old one
// unreadable as to type.
const char* const kTableTypeNames[] = {
    "Paradox", "DBase", "Text", "HTML", "XLS", "Excel", "Word", "SYLK", "DIF", "WKS", "Quattro", "SQL",
    "XML", "Access", "Clipboard", "RTF", "SPSS", "PDF", "LDIF", "ADO", "OpenOffice", "Excel2007", "JSON",
};
constexpr int kTableTypeCount = sizeof(kTableTypeNames) / sizeof(kTableTypeNames[0]);

// The loader takes exactly "1" as true and any other value as false, so the two must stay in step.
AnsiString Bool(bool b) { return b ? "1" : "0"; }

// The value of the first line "key=..." of the whole text, without regard to case.
bool FindValue(TStrings* lines, const AnsiString& key, AnsiString& value) {
  // The equals sign belongs to the compared part; without it, a search for "Map1" would also
  // accept the line "Map10=...".
  const AnsiString head = AnsiUpperCase(key) + "=";
  for (int i = 0; i < lines->Count(); ++i) {
    const AnsiString& l = lines->Get(i);
    // Section headings play no part in the search, so a key that is to be read back must be unique
    // in the whole file. "Count" stands in several sections and is therefore of no use to the
    // loader, which finds columns and lines by their numbers.
    if (AnsiUpperCase(l.substr(0, head.size())) == head) {
      value = l.substr(head.size());
      return true;
    }
  }
  return false;
}

}  // namespace

// Collects all lines in a list first and writes them to the stream at the end. A key added here
// needs its counterpart in LoadSpecification, under the same spelling.
void TDsExportBaseComponent::SaveSpecification(TStream* stream, const AnsiString& specificationName) {
  TStringList l;
  auto section = [&](const char* name) {
    // A blank line parts the sections; the first one has nothing before it.
    if (l.Count() > 0) l.Add("");
    l.Add(AnsiString("[") + name + "]");
  };
  auto put = [&](const AnsiString& key, const AnsiString& value) { l.Add(key + "=" + value); };
  section("Common");
  put("App", kelnor::Application ? kelnor::Application->Title() : AnsiString());
  l.Add("Description=DsExport: specification");
  put("Specification", specificationName);
  const int type = static_cast<int>(TableType());
  // A type outside the list is saved with an empty name, which matches no entry on loading and
  // gives the invalid type again.
  put("TableType", type >= 0 && type < kTableTypeCount ? kTableTypeNames[type] : "");
  put("AddTitle", Bool(AddTitle()));
  put("BlankIfZero", Bool(BlankIfZero()));
  put("SourceFileName", FileName());
  put("SelectedRecord", Bool(SelectedRecord()));
  put("TableName", TableName());
  put("CharacterSet", IntToStr(CharacterSet()));
  put("SourceFileName", FileName());
  put("Options", IntToStr(Options()));
  put("ExportIfEmpty", Bool(ExportIfEmpty()));
  put("RowsPerFile", IntToStr(RowsPerFile()));
  put("ActionAfterExport", IntToStr(ActionAfterExport()));
  section("ExportStyle");
  put("Style", IntToStr(ExportStyle()->Style()));
  // Written as a signed number: a colour with its top bit set, such as hexadecimal 8000000F,
  // becomes -2147483633, which still fits the integer the loader parses.
  put("OddColor", IntToStr(static_cast<int32_t>(ExportStyle()->OddColor)));
  put("EvenColor", IntToStr(static_cast<int32_t>(ExportStyle()->EvenColor)));
  put("Layout", IntToStr(Layout()));
  section("PageSetup");
  TDsePageSetup* p = PageSetup();
  put("Measure", IntToStr(p->Measure));
  put("UseDefault", Bool(p->UseDefault));
  put("TopMargin", FloatToStr(p->TopMargin));
  put("BottomMargin", FloatToStr(p->BottomMargin));
  put("LeftMargin", FloatToStr(p->LeftMargin));
  put("RightMargin", FloatToStr(p->RightMargin));
  put("TableWidth", FloatToStr(p->TableWidth));
  put("Orientation", IntToStr(p->Orientation));
  section("SendTo");
  put("Recipient", SendTo()->EMailRecipient);
  put("Subject", SendTo()->EMailSubject);
  put("OpenDialog", Bool(SendTo()->EMailOpenBeforeSend));
  section("Mappings");
  put("Count", IntToStr(Columns()->Count()));
  for (int i = 0; i < Columns()->Count(); ++i) {
    TDseColumn* c = Columns()->Items(i);
    // A column left out of the export is saved with its field name but no caption, and that is how
    // the loader knows to hide it. Field City with the title Town gives "Map0=City = Town"; left
    // out, it gives "Map0=City = ".
    const AnsiString caption = ColumnExported(c) ? c->Title()->Caption() : AnsiString();
    put("Map" + IntToStr(i), c->FieldName() + " = " + caption);
  }
  if (Columns()->Count() > 0) {
    section("COLUMNS");
    for (int i = 0; i < Columns()->Count(); ++i) {
      TDseColumn* c = Columns()->Items(i);
      put("Col" + IntToStr(i), FontToText(c->Alignment(), c->Color(), c->Font()));
      put("ColTitle" + IntToStr(i), FontToText(c->Title()->Alignment(), c->Title()->Color(), c->Title()->Font()));
      put("Width" + IntToStr(i), IntToStr(c->Width()));
    }
  }
  for (auto [name, lines] : {std::pair<const char*, TStrings*>{"Header", Header()}, {"Footer", Footer()}}) {
    section(name);
    put("Count", IntToStr(lines->Count()));
    for (int i = 0; i < lines->Count(); ++i) put(name + IntToStr(i), lines->Get(i));
  }
  section("Text");
  // Delimiters are stored in hexadecimal, because a tab or a line break could not stand as itself
  // in a file made of lines.
  put("FieldDelimiter", HexText(FieldDelimiter(), true));
  put("TextQualifier", HexText(TextQualifier(), true));
  put("RecordSeparator", HexText(RecordSeparator(), true));
  put("Fixed", Bool(Fixed()));
  put("AutoFitColumns", Bool(AutoFitColumns()));
  // The number of rows before the first data row. Two header lines, the titles and a blank row
  // give 2 + 1 + 1 = 4; without titles the blank row is not counted either, which leaves 2. The
  // loader does not read it back.
  put("RowFirst", IntToStr(Header()->Count() + (AddTitle() ? 1 : 0) +
                           (AddTitle() && HasOption(soBlankRowAfterCaptions) ? 1 : 0)));
  put("RowLast", "2147483647");
  section("DataFormat");
  TDseDataFormats* df = DataFormats();
  put("DateOrder", IntToStr(df->DateOrder));
  put("DateSeparator", HexText(AnsiString(1, df->DateSeparator), true));
  put("TimeSeparator", HexText(AnsiString(1, df->TimeSeparator), true));
  put("ThousandSeparator", HexText(AnsiString(1, df->ThousandSeparator), true));
  put("DecimalSeparator", HexText(AnsiString(1, df->DecimalSeparator), true));
  put("CurrencyString", df->CurrencyString);
  put("FourDigitYear", Bool(df->FourDigitYear));
  put("LeadingZerosInDate", Bool(df->LeadingZerosInDate));
  put("CustomDateTimeFormat", df->CustomDateTimeFormat);
  put("BooleanTrue", df->BooleanTrue);
  put("BooleanFalse", df->BooleanFalse);
  put("UseRegionalSettings", Bool(df->UseRegionalSettings));
  for (int i = 0; i < l.Count(); ++i) stream->WriteString(l.Get(i) + "\r\n");
}

void TDsExportBaseComponent::SaveSpecificationToStrings(TStrings* lines, const AnsiString& specificationName) {
  TMemoryStream buffer;
  SaveSpecification(&buffer, specificationName);
  // Writing leaves the position at the end, where the list would find nothing to read.
  buffer.SetPosition(0);
  lines->LoadFromStream(&buffer);
}

void TDsExportBaseComponent::LoadSpecificationFromStream(TStream* stream) {
  TStringList lines;
  lines.LoadFromStream(stream);
  LoadSpecification(&lines);
}

// Applies a settings file on top of the present settings. A missing key mostly leaves its setting
// alone, but the table type, the columns, the bands and the header and footer lines are replaced
// in any case. The small helpers share v, so each value has to be used before the next search.
void TDsExportBaseComponent::LoadSpecification(TStrings* lines) {
  AnsiString v;
  auto text = [&](const char* key, auto apply) {
    if (FindValue(lines, key, v)) apply(v);
  };
  auto flag = [&](const char* key, auto apply) {
    if (FindValue(lines, key, v)) apply(v == "1");
  };
  auto number = [&](const char* key, auto apply) {
    int n = 0;
    // Text that is no whole number is passed over, and the setting stays as it was.
    if (FindValue(lines, key, v) && TryStrToInt(Trim(v), n)) apply(n);
  };
  // An enumeration's ordinal: a value outside it is damaged input and keeps
  // the current setting, as a value that is no number does.
  auto ordinal = [&](const char* key, int count, auto apply) {
    number(key, [&](int n) {
      if (n >= 0 && n < count) apply(n);
    });
  };
  auto real = [&](const char* key, float& target) {
    double d = 0;
    if (FindValue(lines, key, v) && TryStrToFloat(Trim(v), d)) target = static_cast<float>(d);
  };
  auto hexChar = [&](const char* key, char& target) {
    if (!FindValue(lines, key, v)) return;
    const AnsiString decoded = HexText(v, false);
    // Only the first decoded character counts, as these separators are single characters. An empty
    // result keeps the present one.
    if (!decoded.empty()) target = decoded[0];
  };
  // A file without a TableType line names no type either: both give the
  // invalid type, whose missing extension the file name then takes.
  {
    int type = -1;
    if (FindValue(lines, "TableType", v))
      for (int i = 0; i < kTableTypeCount; ++i)
        if (AnsiUpperCase(v) == AnsiUpperCase(kTableTypeNames[i])) type = i;
    // The type is set before the file name, because the name takes its extension from the type.
    SetTableType(static_cast<TTableTypeExport>(type));
  }
  flag("AddTitle", [&](bool b) { SetAddTitle(b); });
  flag("BlankIfZero", [&](bool b) { SetBlankIfZero(b); });
  text("SourceFileName", [&](const AnsiString& s) { SetFileName(s); });
  flag("SelectedRecord", [&](bool b) { SetSelectedRecord(b); });
  text("TableName", [&](const AnsiString& s) { SetTableName(s); });
  // The bound is the last character set plus one, so that the last one is still accepted. The
  // other enumerations below follow the same pattern, and a value added after the last one needs
  // its bound moved.
  ordinal("CharacterSet", csUnicode + 1, [&](int n) { SetCharacterSet(static_cast<TCharacterSet>(n)); });
  // Options are a set of bits rather than one choice; values from 0 to 65535 are accepted.
  ordinal("Options", 0x10000, [&](int n) { SetOptions(static_cast<TDsOptions>(n)); });
  flag("ExportIfEmpty", [&](bool b) { SetExportIfEmpty(b); });
  // Unlike the other numbers, a value that cannot be read becomes 0 here instead of keeping the
  // present setting.
  if (FindValue(lines, "RowsPerFile", v)) SetRowsPerFile(StrToIntDef(Trim(v), 0));
  ordinal("ActionAfterExport", aeEMail + 1, [&](int n) { SetActionAfterExport(static_cast<TActionAfterExport>(n)); });
  ordinal("Style", esWheat + 1, [&](int n) { ExportStyle()->SetStyle(static_cast<TDseStyle>(n)); });
  number("OddColor", [&](int n) { ExportStyle()->OddColor = static_cast<TColor>(n); });
  number("EvenColor", [&](int n) { ExportStyle()->EvenColor = static_cast<TColor>(n); });
  ordinal("Layout", elTabularForm + 1, [&](int n) { SetLayout(static_cast<TDseLayout>(n)); });
  TDsePageSetup* p = PageSetup();
  ordinal("Measure", emPicas + 1, [&](int n) { p->Measure = static_cast<TDseMeasure>(n); });
  flag("UseDefault", [&](bool b) { p->UseDefault = b; });
  real("TopMargin", p->TopMargin);
  real("BottomMargin", p->BottomMargin);
  real("LeftMargin", p->LeftMargin);
  real("RightMargin", p->RightMargin);
  real("TableWidth", p->TableWidth);
  ordinal("Orientation", emLandscape + 1, [&](int n) { p->Orientation = static_cast<TDseOrientation>(n); });
  text("Recipient", [&](const AnsiString& s) { SendTo()->EMailRecipient = s; });
  text("Subject", [&](const AnsiString& s) { SendTo()->EMailSubject = s; });
  flag("OpenDialog", [&](bool b) { SendTo()->EMailOpenBeforeSend = b; });

  Columns()->Clear();
  Bands()->Clear();
  for (int n = 0;; ++n) {
    if (!FindValue(lines, ("Map" + IntToStr(n)).c_str(), v)) {
      // Gaps in the numbering are allowed up to 150; the first missing number above that ends the
      // loop. With only Map0 to Map2 present, 3 to 150 are skipped and the loop stops at 151. With
      // Map0 to Map200 it stops at 201.
      if (n > 150) break;
      continue;
    }
    // Neither a field nor a caption: there is nothing to make a column from.
    if (v == " = ") continue;
    TDseColumn* c = Columns()->Add();
    // The first separator divides the entry, so a caption may contain another one: "City = A = B"
    // gives the field City and the caption "A = B". An entry without a separator is all field
    // name.
    const size_t eq = v.find(" = ");
    const AnsiString field = Trim(eq == AnsiString::npos ? v : v.substr(0, eq));
    const AnsiString caption = eq == AnsiString::npos ? AnsiString() : Trim(v.substr(eq + 3));
    c->SetFieldName(field);
    // A hidden column still gets a title, its field name, so that it has one if it is made visible
    // later.
    c->Title()->SetCaption(caption.empty() ? field : caption);
    if (caption.empty()) c->SetVisible(false);
    // This search overwrites v, which is why field and caption were taken out of it above.
    if (FindValue(lines, ("Col" + IntToStr(n)).c_str(), v)) {
      // TextToFont changes plain variables, so the values start from the column's own and are set
      // back afterwards. The title is treated the same way below.
      int alignment = c->Alignment();
      TColor color = c->Color();
      TextToFont(alignment, color, c->Font(), v);
      c->SetAlignment(static_cast<TAlignment>(alignment));
      c->SetColor(color);
    }
    if (FindValue(lines, ("ColTitle" + IntToStr(n)).c_str(), v)) {
      int alignment = c->Title()->Alignment();
      TColor color = c->Title()->Color();
      TextToFont(alignment, color, c->Title()->Font(), v);
      c->Title()->SetAlignment(static_cast<TAlignment>(alignment));
      c->Title()->SetColor(color);
    }
    int width = 0;
    if (FindValue(lines, ("Width" + IntToStr(n)).c_str(), v) && TryStrToInt(Trim(v), width)) c->SetWidth(width);
  }
  for (auto [name, target] : {std::pair<const char*, TStrings*>{"Header", Header()}, {"Footer", Footer()}}) {
    // Emptied first, so lines from before the load do not mix with those of the file.
    target->Clear();
    for (int n = 0; FindValue(lines, (name + IntToStr(n)).c_str(), v) && !v.empty(); ++n) target->Add(v);
  }
  text("FieldDelimiter", [&](const AnsiString& s) { SetFieldDelimiter(HexText(s, false)); });
  text("TextQualifier", [&](const AnsiString& s) { SetTextQualifier(HexText(s, false)); });
  text("RecordSeparator", [&](const AnsiString& s) { SetRecordSeparator(HexText(s, false)); });
  flag("Fixed", [&](bool b) { SetFixed(b); });
  flag("AutoFitColumns", [&](bool b) { SetAutoFitColumns(b); });
  TDseDataFormats* df = DataFormats();
  ordinal("DateOrder", doMYD + 1, [&](int n) { df->DateOrder = static_cast<TDseDateOrder>(n); });
  hexChar("DateSeparator", df->DateSeparator);
  hexChar("TimeSeparator", df->TimeSeparator);
  hexChar("ThousandSeparator", df->ThousandSeparator);
  hexChar("DecimalSeparator", df->DecimalSeparator);
  text("CurrencyString", [&](const AnsiString& s) { df->CurrencyString = s; });
  flag("FourDigitYear", [&](bool b) { df->FourDigitYear = b; });
  flag("LeadingZerosInDate", [&](bool b) { df->LeadingZerosInDate = b; });
  text("CustomDateTimeFormat", [&](const AnsiString& s) { df->CustomDateTimeFormat = s; });
  text("BooleanTrue", [&](const AnsiString& s) { df->BooleanTrue = s; });
  text("BooleanFalse", [&](const AnsiString& s) { df->BooleanFalse = s; });
  flag("UseRegionalSettings", [&](bool b) { df->UseRegionalSettings = b; });
}

// Sends one file through the program's mail function and returns that function's result, where 0
// means success. The three address lists become one list of marked pieces, then recipient records,
// then the message.
int TDsExportBaseComponent::SendMail(const AnsiString& fileName) {
  TDseSendTo* s = SendTo();
  std::vector<AnsiString> pieces;
  auto split = [&](const AnsiString& list, const AnsiString& prefix) {
    const AnsiString t = Trim(list);
    // A blank list adds no piece; otherwise the loop below would add an empty recipient.
    if (t.empty()) return;
    size_t from = 0;
    for (;;) {
      const size_t semi = t.find(';', from);
      // With the prefix "CC:", the list "x;y" becomes the pieces "CC:x" and "CC:y".
      pieces.push_back(prefix + t.substr(from, semi == AnsiString::npos ? AnsiString::npos : semi - from));
      if (semi == AnsiString::npos) break;
      from = semi + 1;
    }
  };
  split(s->EMailRecipient, "");
  split(s->EMailCC, "CC:");
  split(s->EMailBCC, "BCC:");
  std::vector<AnsiString> names;
  std::vector<MapiRecipDesc> recipients;
  bool hasMain = false;
  for (const AnsiString& piece : pieces) {
    MapiRecipDesc r{};
    AnsiString name = piece;
    // The class comes from the text of the piece and not from its list, so an entry of the main
    // list that itself begins with "CC:" or "BCC:" is sent as a copy too.
    if (AnsiUpperCase(piece.substr(0, 3)) == "CC:") {
      r.ulRecipClass = MAPI_CC;
      name = piece.substr(3);
    } else if (AnsiUpperCase(piece.substr(0, 4)) == "BCC:") {
      r.ulRecipClass = MAPI_BCC;
      name = piece.substr(4);
    } else {
      r.ulRecipClass = MAPI_TO;
      hasMain = true;
    }
    // The mail call takes names of at most 255 characters; a longer one is
    // refused rather than cut.
    if (name.size() > 255) {
      if (HasOption(soShowMessage)) ShowMessageBox("Error sending mail (" + IntToStr(MAPI_E_INVALID_RECIPS) + ")", MB_ICONERROR);
      // One bad name ends the whole step before the mail function is called, so nobody receives a
      // partial mailing.
      return MAPI_E_INVALID_RECIPS;
    }
    names.push_back(name);
    recipients.push_back(r);
  }
  // The pointers are set only when the list of names is complete. While it grows, its strings may
  // move, and pointers taken in the loop above would then refer to freed memory.
  for (size_t i = 0; i < recipients.size(); ++i) {
    recipients[i].lpszName = names[i].data();
    recipients[i].lpszAddress = names[i].data();
  }
  // Subject, body and path are copied because the mail structures take pointers to writable text.
  // The copies must live until the call returns.
  AnsiString subject = s->EMailSubject.empty() ? KeyGenerator() : s->EMailSubject;
  AnsiString body = s->EMailBody;
  AnsiString path = fileName;
  MapiFileDesc file{};
  // The value -1 says that the attachment has no particular place within the text.
  file.nPosition = static_cast<ULONG>(-1);
  file.lpszPathName = path.data();
  MapiMessage message{};
  message.lpszSubject = subject.data();
  message.lpszNoteText = body.data();
  message.nRecipCount = static_cast<ULONG>(recipients.size());
  message.lpRecips = recipients.empty() ? nullptr : recipients.data();
  message.nFileCount = 1;
  message.lpFiles = &file;
  FLAGS flags = MAPI_LOGON_UI;
  // Without a main recipient the mail window opens even if the settings do not ask for it, so that
  // the user can fill one in.
  if (s->EMailOpenBeforeSend || !hasMain) flags |= MAPI_DIALOG;
  HWND owner = kelnor::Application ? kelnor::Application->Handle() : nullptr;
  const int result = MailSender()(owner, MailLibraryName(), message, flags);
  // The message box depends on the option, but the caller gets the error code either way.
  if (result != 0 && HasOption(soShowMessage)) ShowMessageBox("Error sending mail (" + IntToStr(result) + ")", MB_ICONERROR);
  return result;
}

}  // namespace kelnor
