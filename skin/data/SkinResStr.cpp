/*
 * Supplies the built-in user interface texts as "NAME=text" lines and converts them to UTF-16 for
 * a given font charset. Each component fills its own string list from the table when it is built,
 * and the whole list can later be replaced. A lookup goes by name to the narrow text. The wide
 * variant passes that result on to the charset conversion, which first turns the charset into a
 * Windows code page and then lets Windows convert the bytes.
 */
#include "SkinData.h"

#include <cstdint>

namespace kelnor {

namespace {

// The default texts: captions of the skinned system menu, hints of the
// caption buttons, the edit controls' context menu, and texts of skinned
// dialogs. "&" marks an accelerator. The two delete questions come a second
// time at the end; lookups find the first.
constexpr const char* kDefaultResStrings[] = {
    "MI_MINCAPTION=Mi&nimize",
    "MI_MAXCAPTION=Ma&ximize",
    "MI_CLOSECAPTION=&Close",
    "MI_RESTORECAPTION=&Restore",
    "MI_MINTOTRAYCAPTION=Minimize to &Tray",
    "MI_ROLLUPCAPTION=Ro&llUp",
    "MINBUTTON_HINT=Minimize",
    "MAXBUTTON_HINT=Maximize",
    "CLOSEBUTTON_HINT=Close",
    "TRAYBUTTON_HINT=Minimize to Tray",
    "ROLLUPBUTTON_HINT=Roll Up",
    "MENUBUTTON_HINT=System menu",
    "RESTORE_HINT=Restore",
    "EDIT_UNDO=Undo",
    "EDIT_COPY=Copy",
    "EDIT_CUT=Cut",
    "EDIT_PASTE=Paste",
    "EDIT_DELETE=Delete",
    "EDIT_SELECTALL=Select All",
    "MSG_BTN_YES=&Yes",
    "MSG_BTN_NO=&No",
    "MSG_BTN_OK=OK",
    "MSG_BTN_CANCEL=Cancel",
    "MSG_BTN_ABORT=&Abort",
    "MSG_BTN_RETRY=&Retry",
    "MSG_BTN_IGNORE=&Ignore",
    "MSG_BTN_ALL=&All",
    "MSG_BTN_NOTOALL=N&o to All",
    "MSG_BTN_YESTOALL=Yes to &All",
    "MSG_BTN_HELP=&Help",
    "MSG_BTN_OPEN=&Open",
    "MSG_BTN_SAVE=&Save",
    "MSG_BTN_CLOSE=Close",
    "MSG_BTN_BACK_HINT=Go to last folder visited",
    "MSG_BTN_UP_HINT=Up one level",
    "MSG_BTN_NEWFOLDER_HINT=Create new folder",
    "MSG_BTN_VIEWMENU_HINT=View menu",
    "MSG_BTN_STRETCH_HINT=Stretch picture",
    "MSG_FILENAME=File name:",
    "MSG_FILETYPE=File type:",
    "MSG_NEWFOLDER=New folder",
    "MSG_LV_DETAILS=Details",
    "MSG_LV_ICON=Large icons",
    "MSG_LV_SMALLICON=Small icons",
    "MSG_LV_LIST=List",
    "MSG_PREVIEWSKIN=Preview",
    "MSG_PREVIEWBUTTON=Button",
    "MSG_OVERWRITE=Do you want to overwrite old file?",
    "MSG_CAP_WARNING=Warning",
    "MSG_CAP_ERROR=Error",
    "MSG_CAP_INFORMATION=Information",
    "MSG_CAP_CONFIRM=Confirm",
    "MSG_CAP_SHOWFLAG=Do not display this message again",
    "CALC_CAP=Calculator",
    "ERROR=Error",
    "COLORGRID_CAP=Basic colors",
    "CUSTOMCOLORGRID_CAP=Custom colors",
    "ADDCUSTOMCOLORBUTTON_CAP=Add to Custom Colors",
    "FONTDLG_COLOR=Color:",
    "FONTDLG_NAME=Name:",
    "FONTDLG_SIZE=Size:",
    "FONTDLG_HEIGHT=Height:",
    "FONTDLG_EXAMPLE=Example",
    "FONTDLG_STYLE=Style",
    "FONTDLG_SCRIPT=Script:",
    "DB_DELETE_QUESTION=Delete record?",
    "DB_MULTIPLEDELETE_QUESTION=Delete all selected records?",
    "NODISKINDRIVE=There is no disk in the drive or the drive is not ready",
    "NOVALIDDRIVEID=Not a valid drive ID",
    "FLV_NAME=Name",
    "FLV_SIZE=Size",
    "FLV_TYPE=Type",
    "FLV_LOOKIN=Look in: ",
    "FLV_MODIFIED=Modified",
    "FLV_ATTRIBUTES=Attributes",
    "FLV_DISKSIZE=Disk size",
    "FLV_FREESPACE=Free space",
    "PRNDLG_NAME=Name:",
    "PRNDLG_PRINTER=Printer",
    "PRNDLG_PROPERTIES=&Properties...",
    "PRNDLG_TYPE=Type:",
    "PRNDLG_STATUS=Status:",
    "PRNDLG_WHERE=Where:",
    "PRNDLG_COMMENT=Comment:",
    "PRNDLG_PRINTRANGE=Print range",
    "PRNDLG_COPIES=Copies",
    "PRNDLG_NUMCOPIES=Number of copies:",
    "PRNDLG_COLLATE=C&ollate",
    "PRNDLG_ALL=&All",
    "PRNDLG_PAGES=Pa&ges",
    "PRNDLG_SELECTION=&Selection",
    "PRNDLG_PRINTTOFILE=Print to fi&le",
    "PRNDLG_FROM=&from:",
    "PRNDLG_TO=&to:",
    "PRNDLG_ORIENTATION=Orientation",
    "PRNDLG_PAPER=Paper",
    "PRNDLG_PORTRAIT=P&ortrait",
    "PRNDLG_LANDSCAPE=L&andscape",
    "PRNDLG_SOURCE=&Source:",
    "PRNDLG_SIZE=Si&ze:",
    "PRNDLG_MARGINS=Margins (millimeters)",
    "PRNDLG_MARGINS_INCHES=Margins (inches)",
    "PRNDLG_LEFT=&Left:",
    "PRNDLG_RIGHT=&Right:",
    "PRNDLG_TOP=&Top:",
    "PRNDLG_BOTTOM=&Bottom:",
    "PRNDLG_WARNING=There are no printers in your system!",
    "FIND_NEXT=Find &Next",
    "FIND_WHAT=Fi&nd what:",
    "FIND_DIRECTION=Direction",
    "FIND_DIRECTIONUP=&Up",
    "FIND_DIRECTIONDOWN=&Down",
    "FIND_MATCH_CASE=Match &case",
    "FIND_MATCH_WHOLE_WORD_ONLY=Match &whole word only",
    "FIND_REPLACE_WITH=Re&place with:",
    "FIND_REPLACE=&Replace",
    "FIND_REPLACE_All=Replace &All",
    "FIND_REPLACE_CLOSE=Close",
    "MORECOLORS=More colors...",
    "AUTOCOLOR=Automatic",
    "CUSTOMCOLOR=Custom...",
    "DBNAV_FIRST=FIRST",
    "DBNAV_PRIOR=PRIOR",
    "DBNAV_NEXT=NEXT",
    "DBNAV_LAST=LAST",
    "DBNAV_INSERT=INSERT",
    "DBNAV_DELETE=DELETE",
    "DBNAV_EDIT=EDIT",
    "DBNAV_POST=POST",
    "DBNAV_CANCEL=CANCEL",
    "DBNAV_REFRESH=REFRESH",
    "DB_DELETE_QUESTION=Delete record?",
    "DB_MULTIPLEDELETE_QUESTION=Delete all selected records?",
};

}  // namespace

KELNOR_IMPLEMENT(TskResourceStrData, TComponent)

TskResourceStrData::TskResourceStrData(TComponent* owner) : TComponent(owner), resStrings_(new TStringList) {
  // Lines go in whole and in table order; the name is split off only at lookup, so
  // "EDIT_UNDO=Undo" is found under EDIT_UNDO and yields "Undo".
  for (const char* line : kDefaultResStrings) resStrings_->Add(line);
}

TskResourceStrData::~TskResourceStrData() { delete resStrings_; }

// The defaults are not merged back in afterwards: a name that the new list lacks yields an empty
// text from GetResStr.
void TskResourceStrData::SetResStrings(TStrings* value) { resStrings_->Assign(value); }

// An unknown name is no error. It gives an empty string, which a caller cannot tell from an entry
// whose text is empty.
AnsiString TskResourceStrData::GetResStr(const AnsiString& name) const {
  const int i = resStrings_->IndexOfName(name);
  return i < 0 ? AnsiString() : resStrings_->ValueFromIndex(i);
}

// charSet_ is read at each call, so a changed charset applies from the next lookup without
// refilling the list.
WideString TskResourceStrData::GetWideResStr(const AnsiString& name) const {
  return CharsetTextToWide(GetResStr(name), charSet_);
}

// Three charsets map to the symbolic code pages that Windows resolves itself; the rest go through
// the system's charset table, where RUSSIAN_CHARSET (204), for example, gives 1251.
UINT CharsetCodePage(TFontCharset charset) {
  switch (charset) {
    case DEFAULT_CHARSET: return CP_ACP;
    case OEM_CHARSET: return CP_OEMCP;
    case MAC_CHARSET: return CP_MACCP;
    default: break;
  }
  CHARSETINFO info{};
  // With TCI_SRCCHARSET the first argument is the charset number itself, carried in a pointer
  // parameter, and not an address. A charset unknown to Windows falls back to the system code
  // page.
  if (!TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<uintptr_t>(charset)), &info, TCI_SRCCHARSET))
    return CP_ACP;
  return info.ciACP;
}

WideString CharsetTextToWide(const AnsiString& text, TFontCharset charset) {
  // MultiByteToWideChar rejects a length of 0 and returns 0, which would look like a missing code
  // page below.
  if (text.empty()) return WideString();
  const UINT codePage = CharsetCodePage(charset);
  const int size = static_cast<int>(text.size());
  // The first call only measures. As the length is passed explicitly, n counts no terminator, and
  // it can be less than size: in code page 932 two bytes may form one character.
  const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  // A code page this Windows lacks reads the text as the system's.
  if (n <= 0) return AnsiToWide(text);
  WideString wide(static_cast<size_t>(n), L'\0');
  // Must use the same code page, flags and length as the measuring call, since n is exact for
  // those arguments only.
  MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), n);
  return wide;
}

}  // namespace kelnor
