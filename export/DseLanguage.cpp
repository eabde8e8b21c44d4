/*
 * Stores the engine's texts in variables and hands out the numbered ones by position. A text's
 * place in the first table is its message number, so an entry put in the middle would renumber all
 * that follow. DseDefaultText is the checked way into that table; the remaining texts are reached
 * by variable or by their place in the spare table. A translation must keep the placeholders:
 * texts 0, 1, 2, 5 and 7 take one %s, and text 18 takes two %d. An ampersand in a caption marks
 * the access key of its control.
 */
#include "DseLanguage.h"

namespace kelnor {

// Numbers without a text of their own (52 to 60) hold an empty text.
AnsiString DseLanguageTexts[DseLanguageTextCount] = {
    "Property %s is not specified.",  // 0
    "Assigned DBGrid (%s) is not a supported type",  // 1
    "The %s file was successfully generated.",  // 2
    "Error in data export.",  // 3
    "Data export was successfully completed.",  // 4
    "Could not create the %s file.",  // 5
    "Data exported by DsExport generator",  // 6
    "File %s already exists. Do you want to replace it?",  // 7
    "Exporting...",  // 8
    "Can't create a process dialog",  // 9
    "Data Export Setup",  // 10
    "&OK",  // 11
    "&Cancel",  // 12
    "< &Back",  // 13
    "&Next >",  // 14
    "&Execute",  // 15
    "Data export was canceled by user.",  // 16
    "Export Wizard",  // 17
    "Step %d of %d",  // 18
    "Wizard is incomplete. If you quit the Wizard now, the new export will not be created. Abort wizard?",  // 19
    "This wizard allows you to specify details of how to export your data. Which export format would you like?",  // 20
    "Specify custom options for data exporting",  // 21
    "Select the appropriate delimiter to separate your fields.",  // 22
    "You can define custom properties for the exported columns.",  // 23
    "You can add a custom header and/or footer.",  // 24
    "That's all of the information the wizard needs to export your data.",  // 25
    "Header",  // 26
    "Footer",  // 27
    " Table type ",  // 28
    "Paradox file (*.db)",  // 29
    "DBase file (*.dbf)",  // 30
    "Text file (*.txt)",  // 31
    "HTML file (*.htm)",  // 32
    "Excel spreadsheet (*.xls)",  // 33
    "Excel file (*.xls)",  // 34
    "Word file (*.doc)",  // 35
    "SYLK (Symbolic Link) (*.slk)",  // 36
    "DIF (Data Interchange Format) (*.dif)",  // 37
    "Lotus 1-2-3 file (*.wk1)",  // 38
    "QuattroPro file (*.wq1)",  // 39
    "SQL script file (*.sql)",  // 40
    "XML file (*.xml)",  // 41
    "MS Access database (*.mdb, *.accdb)",  // 42
    "MS Windows clipboard",  // 43
    "Rich Text format (*.rtf)",  // 44
    "SPSS format (*.sav)",  // 45
    "Adobe Acrobat Document (*.pdf)",  // 46
    "LDAP DataInterchangeFormat (*.ldif)",  // 47
    "ADO connection",  // 48
    "Open Office Writer",  // 49
    "MS Excel 2007 (*.xlsx)",  // 50
    "JavaScript Object Notation (*.json)",  // 51
    "",  // 52
    "",  // 53
    "",  // 54
    "",  // 55
    "",  // 56
    "",  // 57
    "",  // 58
    "",  // 59
    "",  // 60
    "File Origin:",  // 61
    "Selected records only",  // 62
    "Include column titles",  // 63
    "Put field titles on the first row",  // 64
    "Blank if zero",  // 65
    "Action after exporting",  // 66
    "None",  // 67
    "open for file view",  // 68
    "e-mail with file attachment",  // 69
    " Field delimiter ",  // 70
    "Tab",  // 71
    "Semicolon",  // 72
    "Comma",  // 73
    "Space",  // 74
    "Other symbol:",  // 75
    "Fixed column length",  // 76
    "&Delimited - Characters such as commas or tabs separate each field",  // 77
    "Fixed &Width - Fields are aligned in columns with spaces between each field",  // 78
    "Export to a File:",  // 79
    "Export to",  // 80
    "All files (*.*)|*.*",  // 81
    "Table name:",  // 82
    " Title ",  // 83
    " Data ",  // 84
    "Caption:",  // 85
    "Alignment:",  // 86
    "Background:",  // 87
    "Font:",  // 88
    "Width:",  // 89
    "characters",  // 90
    "left",  // 91
    "right",  // 92
    "center",  // 93
    "Specifications...",  // 94
    "Record separator:",  // 95
    "Text qualifier:",  // 96
    "none",  // 97
    "Records per each file",  // 98
    "You can select desired layout of exported data",  // 99
    " Layout ",  // 100
    "columnar",  // 101
    "reversed columnar",  // 102
    "tabular form",  // 103
    "Color Style:",  // 104
    "Select &All",  // 105
    "&Unselect All",  // 106
    "&Revert selection",  // 107
    "add a blank row after field names",  // 108
    "Preview",  // 109
    " Dates, Times and Numbers ",  // 110
    "Date &Order:",  // 111
    "MDY",  // 112
    "DMY",  // 113
    "YMD",  // 114
    "YDM",  // 115
    "DYM",  // 116
    "MYD",  // 117
    "Date De&limiter:",  // 118
    "Time Deli&miter:",  // 119
    "Four Digit &Years",  // 120
    "Leading &Zeros in Dates",  // 121
    "Decimal Sym&bol:",  // 122
    "&Thousand Separator:",  // 123
    "&Currency Symbol:",  // 124
    "Logical values:",  // 125
    "You can define any custom data formats.",  // 126
    "Merge existing file",  // 127
    "File Format",  // 128
    "Data Origin",  // 129
    "Text Settings",  // 130
    "Data Formats",  // 131
    "Columns",  // 132
    "Header and Footer",  // 133
    "Layout",  // 134
    "File Name",  // 135
    "export data and colors/fonts",  // 136
    "export data only",  // 137
    "export the original value types",  // 138
    "Sheet/generator name:",  // 139
    " Orientation ",  // 140
    "Default",  // 141
    "Portrait",  // 142
    "Landscape",  // 143
    " Default &Margins ",  // 144
    "Left",  // 145
    "Top",  // 146
    "Right",  // 147
    "Bottom",  // 148
    "Page Setup",  // 149
    "Customize settings for page",  // 150
    "Insert system variable",  // 151
    "row number",  // 152
    "column number",  // 153
    "total row count",  // 154
    "error number",  // 155
    "sheet name (generator)",  // 156
    "Autofit column widths",  // 157
    "SQL Settings",  // 158
    "Define custom settings for SQL script.",  // 159
    "Filter name:",  // 160
    "include CREATE TABLE statement",  // 161
    "generate MULTIROW inserts",  // 162
    "Charset for field names:",  // 163
    " SQL ",  // 164
    "Commit:",  // 165
    "Quote:",  // 166
    "SQL Term:",  // 167
    "include COMMIT statement every (n) records:",  // 168
    "Normal",  // 169
    "Upper case",  // 170
    "Lower case",  // 171
    "Proper",  // 172
};

// These two words are for exported logical values, not for the switches of the settings file,
// which are written as 1 and 0. A settings file carries the logical texts of its data formats in
// full, so loading one brings back the words it was saved with, even if this text has been
// translated since.
AnsiString SDseBooleanTrue = "True";
AnsiString SDseBooleanFalse = "False";
AnsiString SDseMappingField = "Field";
AnsiString SDseMappingText = "Text";
// The one %d takes the row limit as an integer: filled with 100, the text ends in "more than 100
// rows". A translation has to keep exactly one integer placeholder, wherever its word order puts
// it.
AnsiString SDseMaxRowCount = "MS Excel spreadsheet can not contain more than %d rows";

// The place in this table is the only key to a text, and DseDefaultText does not reach it. Indexes
// run from 0 to 15, so a translation must replace entries in place and keep their order. The
// entries at 1, 8 and 15 hold one %s each, which takes a file name or the name of saved settings;
// the others are shown as they stand.
AnsiString DseSpareTexts[DseSpareTextCount] = {
    "Do you want to start the export process?",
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
    "File name %s is not valid.",
};

// Despite its name, this gives what the table holds at the moment of the call, so a text the
// program has replaced comes back translated. The result is a copy: changing it does not touch the
// table, and a text fetched earlier does not follow a later translation.
AnsiString DseDefaultText(int id) {
  // The count itself is already out of range: 172 gives "Proper", while 173 and -1 are stopped
  // here, before they could index outside the table.
  if (id < 0 || id >= DseLanguageTextCount) return AnsiString();
  return DseLanguageTexts[id];
}

}  // namespace kelnor
