/*
 * Keeps the process-wide objects of the support units and registers the functions that create and
 * free them. RegisterSupportUnits hands each unit to the registry with an order value, a start
 * function and, where there is something to undo, a stop function. The globals are zero or null
 * until their start function has run, and the accessors return them as they are, so a caller
 * outside that span must expect null. The colour and command tables are constants and can be read
 * at any time.
 */
#include "support/SupportStartup.h"

#include <ole2.h>

#include "framework/base/Startup.h"
#include "framework/ui/Forms.h"
#include "support/StrMan.h"
#include "support/SxDataProvider.h"
#include "support/SxDialogs.h"
#include "support/SxWndProcHook.h"
#include "support/SysInfo.h"
#include "support/UnitVersioning.h"

namespace kelnor {

namespace {

// ---- Named colours ----------------------------------------------------------------
const std::array<TNamedColor, 20> kStandardColors = {{
    {clBlack, "clBlack", "Black"},       {clMaroon, "clMaroon", "Maroon"},
    {clGreen, "clGreen", "Green"},       {clOlive, "clOlive", "Olive"},
    {clNavy, "clNavy", "Navy"},          {clPurple, "clPurple", "Purple"},
    {clTeal, "clTeal", "Teal"},          {clGray, "clGray", "Gray"},
    {clSilver, "clSilver", "Silver"},    {clRed, "clRed", "Red"},
    {clLime, "clLime", "Lime"},          {clYellow, "clYellow", "Yellow"},
    {clBlue, "clBlue", "Blue"},          {clFuchsia, "clFuchsia", "Fuchsia"},
    {clAqua, "clAqua", "Aqua"},          {clWhite, "clWhite", "White"},
    {0xC0DCC0, "clMoneyGreen", "Money green"}, {0xF0CAA6, "clSkyBlue", "Sky blue"},
    {0xF0FBFF, "clCream", "Cream"},      {0xA4A0A0, "clMedGray", "Medium gray"},
}};

// Nothing in the program reads the extended table; its rows stay unnamed.
const std::array<TNamedColor, 40> kExtendedColors = {};

// The system colours 0 to 30 without the unused index 25.
const std::array<TNamedColor, 30> kSystemColors = {{
    {SysColor(COLOR_SCROLLBAR), "clScrollBar", "Scroll bar"},
    {SysColor(COLOR_BACKGROUND), "clBackground", "Desktop background"},
    {SysColor(COLOR_ACTIVECAPTION), "clActiveCaption", "Active caption"},
    {SysColor(COLOR_INACTIVECAPTION), "clInactiveCaption", "Inactive caption"},
    {SysColor(COLOR_MENU), "clMenu", "Menu background"},
    {SysColor(COLOR_WINDOW), "clWindow", "Window background"},
    {SysColor(COLOR_WINDOWFRAME), "clWindowFrame", "Window frame"},
    {SysColor(COLOR_MENUTEXT), "clMenuText", "Menu text"},
    {SysColor(COLOR_WINDOWTEXT), "clWindowText", "Window text"},
    {SysColor(COLOR_CAPTIONTEXT), "clCaptionText", "Active caption text"},
    {SysColor(COLOR_ACTIVEBORDER), "clActiveBorder", "Active border"},
    {SysColor(COLOR_INACTIVEBORDER), "clInactiveBorder", "Inactive border"},
    {SysColor(COLOR_APPWORKSPACE), "clAppWorkSpace", "Application workspace"},
    {SysColor(COLOR_HIGHLIGHT), "clHighlight", "Selection background"},
    {SysColor(COLOR_HIGHLIGHTTEXT), "clHighlightText", "Selection text"},
    {SysColor(COLOR_BTNFACE), "clBtnFace", "Button face"},
    {SysColor(COLOR_BTNSHADOW), "clBtnShadow", "Button shadow"},
    {SysColor(COLOR_GRAYTEXT), "clGrayText", "Dimmed text"},
    {SysColor(COLOR_BTNTEXT), "clBtnText", "Button text"},
    {SysColor(COLOR_INACTIVECAPTIONTEXT), "clInactiveCaptionText", "Inactive caption text"},
    {SysColor(COLOR_BTNHIGHLIGHT), "clBtnHighlight", "Button highlight"},
    {SysColor(COLOR_3DDKSHADOW), "cl3DDkShadow", "Dark shadow"},
    {SysColor(COLOR_3DLIGHT), "cl3DLight", "Light edge"},
    {SysColor(COLOR_INFOTEXT), "clInfoText", "Tooltip text"},
    {SysColor(COLOR_INFOBK), "clInfoBk", "Tooltip background"},
    {SysColor(COLOR_HOTLIGHT), "clHotLight", "Hot-tracked item"},
    {SysColor(COLOR_GRADIENTACTIVECAPTION), "clGradientActiveCaption", "Active caption gradient"},
    {SysColor(COLOR_GRADIENTINACTIVECAPTION), "clGradientInactiveCaption", "Inactive caption gradient"},
    {SysColor(COLOR_MENUHILIGHT), "clMenuHighlight", "Menu highlight"},
    {SysColor(COLOR_MENUBAR), "clMenuBar", "Menu bar"},
}};

// ---- Editor remnants -----------------------------------------------------------
// The conversion table between editor command numbers and identifiers. No
// editor control exists in this program; only the empty command is named.
const std::array<TSynEditorCommandIdent, SynEditorCommandCount> kEditorCommands = {{{0, "ecNone"}}};

// Zero until StartEditorRemnants registers the format; the accessor passes the value on unchanged.
UINT g_synClipboardFormat = 0;
bool g_synIsNT = false;
UINT g_synCodePage = 0;
TSynHighlighterList* g_highlighters = nullptr;
// Stays null when the hook was not installed, which is how StopEditorRemnants knows whether there
// is one to remove.
HHOOK g_getMessageHook = nullptr;

// Wide WM_CHAR messages for controls of the editor class are delivered
// straight to their window procedure; the program has no such control, so
// the hook only passes every message on.
LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  return CallNextHookEx(g_getMessageHook, code, wParam, lParam);
}

// Reads SystemInfo(), so the system information unit is registered with a lower order value
// (urFormats + 20 against + 24).
void StartEditorRemnants() {
  g_highlighters = new TSynHighlighterList;
  g_synIsNT = SystemInfo().IsWinNT;
  g_synCodePage = GetACP();
  g_synClipboardFormat = RegisterClipboardFormatA("SynEdit Control Block Type");
  // The hook is limited to the current thread and its procedure lies in this process, which is why
  // the module handle may be null. Start must therefore run on the thread whose messages are
  // meant.
  if (g_synIsNT) g_getMessageHook = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHook, nullptr, GetCurrentThreadId());
}

// The hook goes first and its handle is cleared, so a second call finds nothing to remove.
void StopEditorRemnants() {
  if (g_getMessageHook) UnhookWindowsHookEx(g_getMessageHook);
  g_getMessageHook = nullptr;
  FreeAndNil(g_highlighters);
}

// ---- Wide comparison lock --------------------------------------------------------
CRITICAL_SECTION g_compareLock;
// A CRITICAL_SECTION has no value that means "not made", so this flag records it; the stop
// function deletes the section only when the flag is set.
bool g_compareLockMade = false;

// ---- Run-time type entries -------------------------------------------------------
// A thread-safe list of type entries with a reference count; nothing adds
// entries in this program, the list only exists from start to shutdown.
struct TTypeEntry {
  // The list's destructor deletes the entry but not what this points to.
  void* TypeInfo;
  int RefCount;
};
struct TTypeEntryList {
  CRITICAL_SECTION lock;
  std::vector<TTypeEntry*> entries;
  TTypeEntryList() { InitializeCriticalSection(&lock); }
  // The entries are deleted under the lock, and the lock is left before it is deleted, because
  // deleting a critical section that is still owned is undefined. No other thread may use the list
  // once destruction has begun.
  ~TTypeEntryList() {
    EnterCriticalSection(&lock);
    for (TTypeEntry* e : entries) delete e;
    entries.clear();
    LeaveCriticalSection(&lock);
    DeleteCriticalSection(&lock);
  }
};
TTypeEntryList* g_typeEntries = nullptr;

TSxAppStoragePropertyEngineList* g_storageEngines = nullptr;

// Fills four cursor slots from two stock cursors: 368, 370 and 371 get the multi-drag cursor and
// 369 the drag cursor. Does nothing without a screen object, and an exception ends the work
// quietly, so a missing cursor cannot stop the program's start.
void SetCursorAliases() {
  if (!Screen) return;
  try {
    HCURSOR multi = Screen->Cursors(crMultiDrag);
    HCURSOR drag = Screen->Cursors(crDrag);
    // The screen owns what it is given: give it copies.
    for (int i : {368, 370, 371})
      if (multi) Screen->SetCursors(i, CopyCursor(multi));
    // Each slot needs a handle of its own: one handle in two slots would be destroyed twice by its
    // owner.
    if (drag) Screen->SetCursors(369, CopyCursor(drag));
  } catch (...) {
  }
}

}  // namespace

const std::array<TNamedColor, 20>& StandardColorNames() { return kStandardColors; }
// The rows are value-initialised, so Ident and Description are null in each of them; test the
// pointers before using them as text.
const std::array<TNamedColor, 40>& ExtendedColorNames() { return kExtendedColors; }
const std::array<TNamedColor, 30>& SystemColorNames() { return kSystemColors; }

// Only row 0 of the 101 is filled; the others hold Value 0 and a null Ident. The null test
// therefore has to come first. Command 0 gives "ecNone", while command 5 matches nothing, returns
// false and leaves ident as it was.
bool EditorCommandToIdent(int command, AnsiString& ident) {
  for (const auto& e : kEditorCommands)
    if (e.Ident && e.Value == command) {
      ident = e.Ident;
      return true;
    }
  return false;
}

// The reverse lookup skips rows without a name before comparing, so no null pointer reaches
// SameText. On a miss command is left untouched.
bool IdentToEditorCommand(const AnsiString& ident, int& command) {
  for (const auto& e : kEditorCommands)
    if (e.Ident && SameText(ident, e.Ident)) {
      command = e.Value;
      return true;
    }
  return false;
}

UINT SynEditClipboardFormat() { return g_synClipboardFormat; }
TSynHighlighterList* SynHighlighterList() { return g_highlighters; }

// The list owns the engines handed to Add and deletes them from the last to the first. An engine
// must not be deleted elsewhere or added twice, or it would be deleted a second time here.
TSxAppStoragePropertyEngineList::~TSxAppStoragePropertyEngineList() {
  while (!items_.empty()) {
    delete items_.back();
    items_.pop_back();
  }
}

TSxAppStoragePropertyEngineList* StoragePropertyEngineList() { return g_storageEngines; }

// The order values carry the dependencies: the support objects follow the formats, the OLE units
// use urOle, and the cursor aliases use a value above urApplication. Keep a unit's value above
// those of the units its start function relies on.
void RegisterSupportUnits() {
  RegisterUnit("support.SysInfo", urFormats + 20, [] { StartSystemInfo(); }, nullptr);
  RegisterUnit("support.CharTables", urFormats + 21, [] { CharTables(); }, nullptr);
  RegisterStrManUnit();
  RegisterUnit("support.AnsiReplacementChar", urFormats + 22, &StartAnsiReplacementChar, nullptr);
  RegisterUnit(
      "support.WideCompare", urFormats + 23,
      [] {
        InitializeCriticalSection(&g_compareLock);
        g_compareLockMade = true;
      },
      [] {
        if (g_compareLockMade) DeleteCriticalSection(&g_compareLock);
        g_compareLockMade = false;
      });
  RegisterUnit("support.EditorRemnants", urFormats + 24, &StartEditorRemnants, &StopEditorRemnants);
  RegisterUnit("support.TypeEntries", urFormats + 25, [] { g_typeEntries = new TTypeEntryList; },
               [] { FreeAndNil(g_typeEntries); });
  RegisterUnit("support.StorageEngines", urFormats + 26,
               [] { g_storageEngines = new TSxAppStoragePropertyEngineList; }, [] { FreeAndNil(g_storageEngines); });
  // The drop receiver works with OLE initialised on the window thread.
  RegisterUnit("support.SxDataProvider", urFormats + 27, &RegisterDataProviderClasses, nullptr);
  // OLE initialisation belongs to a thread and is counted, so the stop function must run on the
  // thread that ran the start function.
  RegisterUnit("support.SxDragDrop", urOle, [] { OleInitialize(nullptr); }, [] { OleUninitialize(); });
  // Has no start function; the stop function only releases the global hook and releaser.
  RegisterUnit("support.SxWndProcHook", urOle + 1, nullptr, [] {
    FreeGlobalWndProcHook();
    FreeGlobalReleaser();
  });
  // After the forms unit has made the screen object.
  RegisterUnit("support.CursorAliases", urApplication + 10, &SetCursorAliases, nullptr);
  RegisterSxDialogsUnit();
  RegisterUnitVersioningUnits();
}

}  // namespace kelnor
