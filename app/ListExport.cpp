/*
 * Turns a list of file paths into a saved listing as plain text, CSV, HTML, XML or a spreadsheet.
 * BewaarText runs the save dialog, stores the choices made there and passes a copy of the options
 * to WriteListFile, which builds the lines in memory and then writes them in one go, or hands the
 * paths to the spreadsheet export. Name, date, size, extension and folder are read from disk while
 * the lines are built. A missing file therefore surfaces before the output file is created: it
 * ends a CSV or XML export with an exception, but costs an HTML list only that row.
 */
#include "app/ListExport.h"

#include "app/Dialogs.h"
#include "app/GeneralRoutines.h"
#include "app/NewCSV.h"
#include "app/SpreadsheetExport.h"
#include "framework/base/Files.h"
#include "framework/base/Stream.h"

namespace kelnor {

namespace {
// Goes into the captions only. The generator tag in BuildHtmlList and a comment in BuildXmlList
// spell the program version out themselves, so a new version number has to be entered there too.
const AnsiString kCreatedWith = "gemaakt met Kelnor 2.20";

// The five fields of a CSV row or a table row for one path.
struct TFileFields {
  // Size holds plain digits, Ext starts with its dot and DateText follows the DateTimeToStr
  // format.
  AnsiString Name, DateText, Size, Ext, Folder;
  // Kept beside DateText because the XML list formats the date its own way.
  TDateTime Date = 0;
};

// Raises the date error when the file does not exist.
TFileFields FieldsOf(const AnsiString& path) {
  TFileFields f;
  // Read first, so that a missing file raises here before its size is asked for.
  f.Date = GetFileDateTime(path);
  f.Name = ExtractFileName(path);
  f.DateText = DateTimeToStr(f.Date);
  f.Size = IntToStr(GetFileSizeBytes(path));
  f.Ext = ExtractFileExt(path);
  f.Folder = ExtractFilePath(path);
  return f;
}

// The order of the fields must stay equal to the heading line that WriteListFile puts above these
// rows. Every field is quoted against the same separator that joins them, otherwise a name holding
// that separator would split into two columns.
AnsiString CsvRow(const TFileFields& f, const AnsiString& sep) {
  return QuoteCsvField(f.Name, sep) + sep + QuoteCsvField(f.DateText, sep) + sep + QuoteCsvField(f.Size, sep) +
         sep + QuoteCsvField(f.Ext, sep) + sep + QuoteCsvField(f.Folder, sep);
}

// Only the ampersand is replaced: '<', '>' and the double quote cannot occur in a Windows file
// name. A name that already contains "&amp;" becomes "&amp;amp;", so an XML reader gets the
// literal name back.
AnsiString AmpEscaped(const AnsiString& s) { return StringReplace(s, "&", "&amp;", rfReplaceAll); }

void ReportWriteError(const Exception& e) {
  KelnorMessage(e.ClassName() + " fout bij wegschrijven bestand: " + e.Message(), kmError);
}

// Writes the bytes of each line unchanged, with a line end after the last one too. fmCreate
// replaces an existing file, and a write error is left to the caller.
void SaveLinesAnsi(TStrings* lines, const AnsiString& fileName) {
  TFileStream f(fileName, fmCreate);
  for (int i = 0; i < lines->Count(); ++i) f.WriteString(lines->Get(i) + "\r\n");
}
}  // namespace

// Chooses one encoding for the whole file. As long as every line gives the same characters read as
// code page text and as path text, the bytes go out as they are; a single line that differs turns
// the whole file into UTF-8. An empty list counts as code page text and gives an empty file.
void SaveListLines(TStrings* lines, const AnsiString& fileName) {
  bool codePage = true;
  for (int i = 0; i < lines->Count() && codePage; ++i)
    codePage = AnsiToWide(lines->Get(i)) == WidePathOf(lines->Get(i));
  if (codePage) return SaveLinesAnsi(lines, fileName);
  TFileStream f(fileName, fmCreate);
  // The byte-order mark tells a reader that this list is UTF-8 and not code page text.
  // SaveLinesUtf8 writes none, since the HTML and XML lines name their encoding themselves.
  f.WriteString("\xEF\xBB\xBF");
  for (int i = 0; i < lines->Count(); ++i) f.WriteString(WideToUtf8(WidePathOf(lines->Get(i))) + "\r\n");
}

namespace {

// The selectors depend on markup made elsewhere: the column numbers and the classes "afb", "fout"
// and "ttip" on AddTable, the "slot" class and the "upKnop" id on BuildHtmlList. A change there
// must be followed here.
void AddStyle(TStrings* l, const TListExportOptions& o) {
  auto rule = [l](const AnsiString& r) { l->Add("  " + r); };
  l->Add("<style>");
  l->Add("  <!--");
  rule("body{background-color:#979797;font-family:Verdana,Tahoma,Sans-Serif,Serif,Arial;font-size:1.00rem;"
       "margin:1.50rem;padding:1.50rem}");
  rule("table{border-collapse:separate;border-spacing:1px;table-layout:auto;margin-bottom:12px;width:100%}");
  rule("caption{color:#708090;background:#FFFAF0;font-size:1.25rem;padding-left:15px;padding-top:7px;"
       "padding-bottom:7px;text-align:left}");
  rule(AnsiString("th{") + (o.Sortable ? "cursor:pointer;" : "") +
       "font-size:1.05rem;letter-spacing:3px;color:#B0171F;background-color:#FFE6B5;padding-top:4px;"
       "padding-bottom:4px;position:sticky;top:0;box-shadow:0 2px 2px -1px rgba(0,0,0,0.4)}");
  rule("td{font-size:0.80rem;padding:5px 0 5px 10px}");
  // Right-aligns the size column. It is the third column, or the fourth when the picture column is
  // put in front.
  rule(AnsiString(o.ShowImages ? "td:nth-child(4){" : "td:nth-child(3){") +
       "padding-right:10px;color:#004A95;text-align:right}");
  rule("tr:nth-child(even){background:#FFFAF0}");
  rule("tr:nth-child(odd){background:#FFF2D7}");
  rule("tr:hover{background:#FFDB93}");
  rule("footer{position:fixed;left:0;bottom:0;width:100%}");
  rule(".slot{background-color:#6E6E6E;padding:0.5rem;font-size:0.65rem;text-align:center;color:#F9F8F2}");
  rule(".fout{color:red;font-weight:bold}");
  // The tooltip rules are needed by two column heads only: the sortable file name and the picture
  // column.
  if (o.Sortable || o.ShowImages) {
    rule(".ttip{position:relative;display:inline-block}");
    rule(".ttip .ttext{visibility:hidden;width:10rem;padding:0.75rem 1.00rem;0.75rem 1.75rem;"
         "background-color:rgba(176,22,31,0.90);color:#FFE6B5;text-align:left;border-radius:8px;"
         "border-width:3px;border-style:solid;border-color:#FFFAF0;position:absolute;z-index:1;top:150%;"
         "left:50%;margin-left:-60px;font-size:0.85rem;box-shadow:0 5px 15px rgba(0,0,0,0.75);"
         "font-weight:normal;letter-spacing:0}");
    rule(".ttip .ttext::after{content:\"\";position:absolute;bottom:100%;left:30%;margin-left:-10px;"
         "border-width:10px;border-style:solid;border-color:transparent transparent #FFFAF0 transparent}");
    rule(".ttip:hover .ttext{visibility:visible}");
  }
  if (o.ShowImages) {
    // DocSize is split at the "x": "800x600" gives a width of 800 and a height of 600. A part that
    // is absent becomes an empty text, and a browser ignores the resulting "max-width:px".
    TNewCSV split(nullptr);
    split.SetSeparator("x");
    split.SetSourceString(o.DocSize);
    const AnsiString w = split.FieldList()->Count() > 0 ? split.FieldList()->Get(0) : AnsiString();
    const AnsiString h = split.FieldList()->Count() > 1 ? split.FieldList()->Get(1) : AnsiString();
    // The picture is loaded with the page but hidden; the hover rule below makes it appear at a
    // fixed place in the window, so the table does not shift.
    rule("td.afb a img{display:none;position:fixed;left:10rem;top:0.50rem;max-width:" + w +
         "px;max-height:" + h + "px;object-fit:contain}");
    rule("td.afb a{display:inline-block;text-decoration:none;cursor:pointer}");
    rule("td.afb a:hover img{display:inherit;box-shadow:0 9px 18px rgba(0,0,0,0.75)}");
    rule("td.afb{margin-left:0}");
  }
  // Starts hidden; the scroll script in BuildHtmlList shows the button once the page has moved
  // more than 60 pixels.
  rule("#upKnop{display:none;position:fixed;bottom:20px;right:30px;z-index:99;border:none;outline:none;"
       "background-color:#B0171F;color:white;cursor:pointer;padding:10px;border-radius:6px}");
  rule("#upKnop:hover{ background-color: #FF6666}");
  l->Add("  -->");
  l->Add("</style>");
}

void AddTable(TStrings* l, TStrings* paths, const TListExportOptions& o, const TListCaptions& c) {
  static const AnsiString P =
      "mouse-over laat afbeeldingen zien met oa de volgende extensies:<br>jpg, jpeg, png, bmp en gif<br>geen "
      "doc, txt of pdf bestanden";
  static const AnsiString K = "klik op een van de kolomkoppen om te sorteren";
  l->Add(o.Sortable ? "    <table class=\"sortable\">" : "    <table>");
  l->Add("      <caption>" + c.ListTitle + "</caption>");
  // Holds the closing row tag, so each of the four head variants below only opens the row and adds
  // its own first columns.
  const AnsiString rest = "<th>datum</th><th>grootte</th><th>ext</th><th>pad</th></tr>";
  const AnsiString picHead = "<th><div class=\"ttip\">afb<span class=\"ttext\">" + P + "</span></div></th>";
  const AnsiString sortName = "<th><div class=\"ttip\">bestandsnaam<span class=\"ttext\">" + K + "</span></div></th>";
  if (o.Sortable && o.ShowImages)
    l->Add("      <tr>" + picHead + sortName + rest);
  else if (o.Sortable)
    l->Add("      <tr>" + sortName + rest);
  else if (o.ShowImages)
    l->Add("      <tr>" + picHead + "<th>bestandsnaam</th>" + rest);
  else
    l->Add("      <tr><th>bestandsnaam</th>" + rest);

  // Taken from the total, so all picture numbers get the same width: with 120 paths the first row
  // reads "afb: 001".
  const int width = DigitCount(paths->Count());
  for (int i = 0; i < paths->Count(); ++i) {
    const AnsiString path = paths->Get(i);
    TDateTime date;
    // The date doubles as the existence test. Only the conversion error is caught, which turns a
    // missing file into a red row plus a message and lets the list go on; other exceptions leave
    // the function.
    try {
      date = GetFileDateTime(path);
    } catch (const EConvertError&) {
      KelnorMessage("Kan bestand:\r\n" + path + "\r\nniet vinden", kmError);
      l->Add("      <tr class=\"fout\"><td>" + path + "</td><td>niet gevonden</td>" +
             (o.OutputTab == TOutputTab::Files ? "<td>in materiaal</td><td>folder</td>" : "<td></td><td></td>") +
             "<td></td></tr>");
      continue;
    }
    AnsiString row = "      <tr>";
    if (o.ShowImages)
      row += "<td class=\"afb\"><a href=\"#\"><img src=\"file:///" + StringReplace(path, "\\", "/", rfReplaceAll) +
             "\" alt=\"\" />afb: " + ZeroPadded(width, i + 1) + "</a></td>";
    row += "<td>" + HtmlText(ExtractFileName(path)) + "</td>";
    // A sortable table gets the date without time and, below, the size as bare digits. The plain
    // table shows the time as well and groups the size, 1234567 becoming "1.234.567".
    row += "<td>" + FormatDateTime(o.Sortable ? "dd-mm-yyyy" : "dd-mm-yyyy hh:nn:ss", date) + "</td>";
    const AnsiString size = IntToStr(GetFileSizeBytes(path));
    row += "<td>" + (o.Sortable ? size : GroupThousands(size, '.')) + "</td>";
    row += "<td>" + ExtractFileExt(path) + "</td><td>" + ExtractFilePath(path) + "</td></tr>";
    l->Add(row);
  }
  l->Add("    </table>");
}
}  // namespace

// Shared by the HTML list and the spreadsheet export. The time is taken at the call, so one export
// should call this once and reuse the result.
TListCaptions BuildListCaptions(const TListExportOptions& o) {
  TListCaptions c;
  if (o.OutputTab == TOutputTab::Files) {
    // The caption and the count line are joined without a space, so any space between them must
    // come from the options.
    c.ListTitle = "tabel met " + AnsiLowerCase(o.ListCaption) + o.CountLine + " stamboom: " + o.DatabaseName;
    c.ListSubTitle = "inhoud van materiaal-map: " + o.MaterialFolder;
  } else {
    c.ListTitle = "tabel met " + AnsiLowerCase(o.LinkedCountLabel) + ", stamboom: " + o.DatabaseName;
    c.ListSubTitle = "gekoppelde-bestanden uit stamboom: " + o.DatabaseName;
  }
  c.CreatedWithText = kCreatedWith;
  c.CreatedOnText = "op " + DateTimeToStr(Now());
  return c;
}

// Trims the field in both cases. With separator ";" the field a;b becomes "a;b" in quotes, and a
// quote inside a field is doubled by AnsiQuotedStr.
AnsiString QuoteCsvField(const AnsiString& field, const AnsiString& separator) {
  // An empty separator is tested first because find would report it at position 0 of any text, and
  // every field would then be quoted.
  if ((!separator.empty() && field.find(separator) != AnsiString::npos) || field.find('"') != AnsiString::npos)
    return AnsiQuotedStr(Trim(field), '"');
  return Trim(field);
}

// Works byte by byte: byte 233 becomes "&#233;" and a control character becomes a space.
AnsiString HtmlText(const AnsiString& name) {
  AnsiString r;
  // The unsigned type matters: as a signed char, a byte of 128 or more would be negative and end
  // up as a space.
  for (unsigned char ch : name) {
    if (ch >= 128)
      r += "&#" + IntToStr(ch) + ";";
    else if (ch < 32)
      r += ' ';
    else
      r += static_cast<char>(ch);
  }
  return r;
}

// Expects digits only. For "1234567" pos starts at 5 and gives "1234.567", then 2 gives
// "1.234.567", and -1 ends the loop. Working from right to left keeps the positions still to come
// valid. Three digits or fewer, and an empty text, stay unchanged.
AnsiString GroupThousands(const AnsiString& digits, char separator) {
  AnsiString r = digits;
  // Positions are 1-based: insert before len-2, then every three further left.
  for (int pos = static_cast<int>(r.size()) - 2; pos > 1; pos -= 3) r.insert(static_cast<size_t>(pos - 1), 1, separator);
  return r;
}

AnsiString ZeroPadded(int width, int number) {
  AnsiString s = IntToStr(number);
  // The comparison also guards the subtraction, which is unsigned and would wrap round for a
  // number longer than width. Such a number is returned whole: width 2 and 123 give "123".
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

// Zero and negative counts give 1. The result stops at 7, so ZeroPadded leaves numbers of eight
// digits as they are.
int DigitCount(int count) {
  if (count < 10) return 1;
  if (count < 100) return 2;
  if (count < 1000) return 3;
  if (count < 10000) return 4;
  if (count < 100000) return 5;
  if (count < 1000000) return 6;
  return 7;
}

void SaveLinesUtf8(TStrings* lines, const AnsiString& fileName) {
  TFileStream f(fileName, fmCreate);
  // A name outside the code page is written with its own characters.
  for (int i = 0; i < lines->Count(); ++i) f.WriteString(WideToUtf8(WidePathOf(lines->Get(i))) + "\r\n");
}

// Replaces whatever l held. The captions are built once, so the table title and the footer
// describe the same moment.
void BuildHtmlList(TStrings* l, TStrings* paths, const TListExportOptions& o) {
  const TListCaptions c = BuildListCaptions(o);
  l->Clear();
  l->Add("<!doctype html>");
  l->Add("<html lang=\"nl\">");
  l->Add("<head>");
  l->Add("<meta charset=\"utf-8\">");
  l->Add("<meta name=\"generator\" content=\"Kelnor 2.20 door Wib Dumovar\">");
  l->Add("<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">");
  l->Add("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">");
  // Works together with the "sortable" class that AddTable gives the table under the same option.
  if (o.Sortable) l->Add("<script src=\"" + o.SortScriptAddress + "\"></script>");
  l->Add(o.OutputTab == TOutputTab::Files ? "<title>materiaallijst</title>" : "<title>gekoppelde-bestanden</title>");
  l->Add("<script>");
  l->Add("  window.onscroll = function() {scrollFunction()};");
  l->Add("  function scrollFunction(){if (document.body.scrollTop > 60 || document.documentElement.scrollTop > "
         "60){document.getElementById(\"upKnop\").style.display = \"block\";} else "
         "{document.getElementById(\"upKnop\").style.display = \"none\";}}");
  l->Add("  function topFunction(){document.body.scrollTop = 0;document.documentElement.scrollTop = 0;}");
  l->Add("</script>");
  AddStyle(l, o);
  l->Add("</head>");
  l->Add("<body>");
  l->Add("  <button onclick=\"topFunction()\" id=\"upKnop\" title=\"naar boven\">Up</button>");
  l->Add("  <main>");
  AddTable(l, paths, o, c);
  l->Add("  </main>");
  l->Add("  <footer>");
  l->Add("    <div class=\"slot\">" + c.ListSubTitle + "<br>" + c.CreatedWithText + "<br>" + c.CreatedOnText +
         "</div>");
  l->Add("  </footer>");
  l->Add("</body>");
  l->Add("</html>");
}

// When a date cannot be read, the exception leaves l as it was, because l is cleared only after
// all fields are in. The file name serves only for the comment at the top; nothing is written to
// disk here.
void BuildXmlList(TStrings* l, const AnsiString& fileName, TStrings* paths, const TListExportOptions& o) {
  // Every date is read before anything is built: a missing file stops here.
  std::vector<TFileFields> fields;
  for (int i = 0; i < paths->Count(); ++i) fields.push_back(FieldsOf(paths->Get(i)));
  l->Clear();
  // The labels are made for the screen; without colon and capitals "Aantal bestanden:" becomes
  // "aantal bestanden".
  const AnsiString heading =
      AnsiLowerCase(StringReplace(o.OutputTab == TOutputTab::Files ? o.ListCaption : o.LinkedCountLabel, ":", "", rfReplaceAll));
  l->Add("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  l->Add("<!-- bronbestand: " + fileName + " -->");
  l->Add("<!-- " + heading + " -->");
  l->Add("<!-- aantal bestanden: " + IntToStr(paths->Count()) + " stuks -->");
  l->Add("<!-- gemaakt met: Kelnor 2.20, dd: " + DateTimeToStr(Now()) + " -->");
  l->Add("<!-- begin body -->");
  l->Add("<bestanden>");
  for (const TFileFields& f : fields) {
    // Spells out day, month, year and time instead of using DateText, whose layout follows the
    // regional settings.
    const AnsiString date = FormatDateTime("dd-mm-yyyy hh:nn:ss", f.Date);
    // Both shapes carry the same five values, as attributes or as child elements; a new field has
    // to be added to each.
    if (o.ColAttributes) {
      l->Add("  <bestand");
      l->Add("      naam=\"" + AmpEscaped(f.Name) + "\"");
      l->Add("      datum=\"" + AmpEscaped(date) + "\"");
      l->Add("      grootte=\"" + AmpEscaped(f.Size) + "\"");
      l->Add("      extensie=\"" + AmpEscaped(f.Ext) + "\"");
      l->Add("      pad=\"" + AmpEscaped(f.Folder) + "\"");
      l->Add("  />");
    } else {
      l->Add("  <bestand>");
      l->Add("      <naam>" + AmpEscaped(f.Name) + "</naam>");
      l->Add("      <datum>" + AmpEscaped(date) + "</datum>");
      l->Add("      <grootte>" + AmpEscaped(f.Size) + "</grootte>");
      l->Add("      <extensie>" + AmpEscaped(f.Ext) + "</extensie>");
      l->Add("      <pad>" + AmpEscaped(f.Folder) + "</pad>");
      l->Add("  </bestand>");
    }
    l->Add("");
  }
  l->Add("</bestanden>");
  l->Add("<!-- eind body -->");
}

static bool WriteSpreadsheet(const AnsiString& fileName, TStrings* paths, const TListExportOptions& o) {
  TSpreadsheetExport x;
  x.Settings.SettingsFolder = IncludeTrailingPathDelimiter(o.SettingsFolder);
  x.Settings.ExcelOutputType = o.ExcelOutputType;
  // For the linked files Excel is always shown; for the material list the option to open the
  // result decides.
  x.Settings.ExcelVisible = o.OutputTab == TOutputTab::Files ? o.OpenInEditor : true;
  x.Settings.Captions = BuildListCaptions(o);
  if (o.ExcelInstalled) {
    // Excel shows or leaves the workbook itself; nothing is opened here.
    x.ExportToExcel(fileName, paths);
    // Means that the list was handed to Excel; no result comes back from the call above.
    return true;
  }
  AnsiString name = fileName;
  // The completed name is used for writing and for opening alike: "lijst" becomes "lijst.xls",
  // while a name with another extension keeps it.
  if (ExtractFileExt(name).empty()) name += ".xls";
  if (!x.ExportToXlsFile(name, paths)) return false;
  if (o.OpenInEditor) OpenWithProgram(name);
  return true;
}

// Returns false when saving fails, after a message, and for an unknown type. Only the saving is
// inside the try blocks, so the date error of a missing file in a CSV, XML or spreadsheet row is
// not turned into false here. The file is opened only after it was written.
bool WriteListFile(const AnsiString& fileName, TStrings* paths, const TListExportOptions& o) {
  TStringList lines;
  switch (o.Type) {
    case lftText:
      for (int i = 0; i < paths->Count(); ++i) {
        const AnsiString p = Trim(paths->Get(i));
        lines.Add(o.ShowPaths ? p : ExtractFileName(p));
      }
      // An empty line sets the closing summary of caption, count and time apart from the names.
      lines.Add("");
      lines.Add(Trim(o.ListCaption) + " " + Trim(o.CountLine) + " " + DateTimeToStr(Now()));
      try {
        SaveListLines(&lines, fileName);
      } catch (const Exception& e) {
        ReportWriteError(e);
        return false;
      }
      break;
    case lftCsv: {
      const AnsiString sep(1, o.Separator);
      lines.Add("bestandsnaam" + sep + "datum" + sep + "grootte" + sep + "ext" + sep + "pad");
      // A missing file stops the export with the date error before anything is written.
      for (int i = 0; i < paths->Count(); ++i) lines.Add(CsvRow(FieldsOf(paths->Get(i)), sep));
      try {
        SaveListLines(&lines, fileName);
      } catch (const Exception& e) {
        ReportWriteError(e);
        return false;
      }
      break;
    }
    case lftHtml:
      BuildHtmlList(&lines, paths, o);
      try {
        SaveLinesUtf8(&lines, fileName);
      } catch (const Exception& e) {
        ReportWriteError(e);
        return false;
      }
      break;
    case lftSpreadsheet:
      // Returns at once because WriteSpreadsheet decides itself about opening the result, possibly
      // under a completed name; a break would open fileName a second time.
      return WriteSpreadsheet(fileName, paths, o);
    case lftXml:
      BuildXmlList(&lines, fileName, paths, o);
      try {
        SaveLinesUtf8(&lines, fileName);
      } catch (const Exception&) {
        Seams().MessageBox(GetActiveWindow(), "Kan bestand niet wegschrijven/bewaren", "Bewaren bestand",
                           MB_OK | MB_ICONERROR);
        return false;
      }
      break;
    default:
      return false;
  }
  if (o.OpenInEditor) OpenWithProgram(fileName);
  return true;
}

// Gives the dialog title, filter and default extension, plus the suffix that keeps the remembered
// settings of each list type apart. Changing a suffix makes the stored choices of that type
// unfindable.
TListSaveDialogKind ListSaveDialogKind(int type, int excelOutputType) {
  switch (type) {
    case lftCsv:
      return {"Bewaar als csv-bestand", "CSV bestand (*.csv)|*.csv|tekst bestand (*.txt)|*.txt|alle bestanden (*.*)|*.*",
              ".csv", "c"};
    case lftHtml:
      return {"Bewaar als HTML-bestand",
              "HTML bestand (*.html)|*.html|tekst bestand (*.txt)|*.txt|alle bestanden (*.*)|*.*", ".html", "h"};
    case lftSpreadsheet:
      // Only output type 0 gets a default extension; for the other types the dialog must not add
      // one, since Excel supplies it.
      return {"Bewaar als Excel-bestand", "Algemeen Excel bestand (*.xls)|*.xls|Alle bestanden (*.*)|*.*",
              excelOutputType == 0 ? "xls" : "", "ex"};
    case lftXml:
      return {"Bewaar als XML-bestand", "XML bestand (*.xml)|*.xml|Alle bestanden (*.*)|*.*", "xml", "xml"};
    default:
      return {"Bewaar als tekst-bestand", "tekst-bestand (*.txt)|*.txt|alle bestanden (*.*)|*.*", ".txt", ""};
  }
}

// Returns true only when the list was written; an empty list, a cancelled dialog and an unusable
// name all give false. The parameter excelOutputType takes precedence over the field of that name
// in the options.
bool BewaarText(TOpenDialog* dialog, TStrings* paths, const TListExportOptions& o, int excelOutputType,
                const AnsiString& settingsPath) {
  if (paths->Count() == 0) {
    KelnorMessage("Er valt niets te bewaren", kmInformation);
    return false;
  }
  // The choice of Excel file type is hidden and means nothing without
  // Excel: the native writer makes .xls whatever was stored.
  if (!o.ExcelInstalled) excelOutputType = 0;
  const TListSaveDialogKind kind = ListSaveDialogKind(o.Type, excelOutputType);
  dialog->SetTitle(kind.Title);
  dialog->SetFilter(kind.Filter);
  dialog->SetDefaultExt(kind.DefaultExt);
  // The suffix completes the key: a CSV list uses "SINc", "SPAc" and "LFNc", a text list the bare
  // three letters.
  dialog->SetFilterIndex(LoadDialogFilterIndex("SIN" + kind.KeySuffix, settingsPath));
  dialog->SetInitialDir(LoadDialogFolder("SPA" + kind.KeySuffix, settingsPath));
  dialog->SetFileName(LoadDialogNameReg("LFN" + kind.KeySuffix, settingsPath));
  // Cancelling leaves the stored folder, filter and name untouched.
  if (!dialog->Execute()) return false;
  // The dialog gives the name as typed, every character kept (a path text);
  // one the file system cannot take is named, not written under another.
  const AnsiString file = dialog->FileName();
  if (const AnsiString why = UnusableNameReason(file); !why.empty()) {
    KelnorMessage(why, kmError);
    return false;
  }
  // Stored after the name check, so a refused name is not remembered, but before the writing, so
  // the choice is kept even when that fails.
  StoreDialogFolder(file, "SPA" + kind.KeySuffix, settingsPath);
  StoreDialogFilterIndex(dialog->FilterIndex(), "SIN" + kind.KeySuffix, settingsPath);
  StoreDialogNameReg(file, "LFN" + kind.KeySuffix, settingsPath);
  TListExportOptions chosen = o;
  chosen.ExcelOutputType = excelOutputType;
  // Excel adds the extension of the file type chosen for it; only a
  // spreadsheet extension is taken off for that, never a part of the name
  // such as the ".v2" of "familie.v2".
  if (o.Type == lftSpreadsheet && excelOutputType != 0) {
    // The comparison ignores case: "lijst.XLSX" is passed on as "lijst".
    const AnsiString ext = ExtractFileExt(file);
    const bool spreadsheetExt = AnsiSameText(ext, ".xls") || AnsiSameText(ext, ".xlsx");
    return WriteListFile(spreadsheetExt ? ChangeFileExt(file, "") : file, paths, chosen);
  }
  return WriteListFile(file, paths, chosen);
}

// Writes comma-separated rows in the CsvRow order, without column names. All rows are built first,
// so a missing file raises before the output is created, and errors go to the caller.
void WriteSpreadsheetRowsFile(const AnsiString& fileName, TStrings* paths) {
  TStringList lines;
  for (int i = 0; i < paths->Count(); ++i) {
    // The memory table reads '%' as its escape character in text columns,
    // so a name such as "100%natuur.jpg" must go out as "100%%natuur.jpg".
    TFileFields f = FieldsOf(paths->Get(i));
    // The date and size texts are left out because they contain no percent sign.
    for (AnsiString* text : {&f.Name, &f.Ext, &f.Folder}) *text = StringReplace(*text, "%", "%%", rfReplaceAll);
    lines.Add(CsvRow(f, ","));
  }
  // Puts an empty line on top, so the first path stands on the second line of the file.
  lines.Insert(0, "");
  SaveLinesAnsi(&lines, fileName);
}

}  // namespace kelnor
