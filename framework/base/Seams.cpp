#include "Seams.h"

#include <commdlg.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <vector>

#include "ChoiceBox.h"
#include "Files.h"

namespace kelnor {

namespace {

// "Text|*.txt|All|*.*" -> "Text\0*.txt\0All\0*.*\0\0".
std::vector<wchar_t> NativeFilter(const AnsiString& filter) {
  const WideString wide = AnsiToWide(filter);
  std::vector<wchar_t> out(wide.begin(), wide.end());
  for (wchar_t& c : out)
    if (c == L'|') c = L'\0';
  out.push_back(L'\0');
  out.push_back(L'\0');
  return out;
}

// The dialogs run wide: a name the user types, pastes or picks keeps every
// character, and comes back as its path text (a character the code page
// lacks as "<U+hex>"), which every file routine takes. The names going in
// are path texts as well.

// Reads the chosen names of an open or save dialog back into the request:
// one full path, or (multi-select) the folder followed by the names.
void TakeChosenFiles(const wchar_t* buffer, DWORD flags, DWORD filterIndex, TDialogRequest& request) {
  request.Files.clear();
  const wchar_t* p = buffer;
  const WideString first = p;
  p += first.size() + 1;
  if ((flags & OFN_ALLOWMULTISELECT) && *p) {
    WideString dir = first;
    if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
    while (*p) {
      const WideString name = p;
      request.Files.push_back(PathTextOf(dir + name));
      p += name.size() + 1;
    }
    request.FileName = request.Files.front();
  } else {
    request.FileName = PathTextOf(first);
    request.Files.push_back(request.FileName);
  }
  request.FilterIndex = static_cast<int>(filterIndex);
}

bool RunFileDialog(OPENFILENAMEW& ofn, bool save) {
  return (save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn)) != FALSE;
}

// The texts an OPENFILENAMEW points to, kept alive while the dialog runs.
struct TWideDialogTexts {
  std::vector<wchar_t> Filter;
  std::vector<wchar_t> File;
  WideString InitialDir, Title, DefExt, Template;
};

// The wide text of a caller's narrow one: null stays null.
const wchar_t* WideOrNull(const char* text, WideString& keep, bool path) {
  if (!text) return nullptr;
  keep = path ? WidePathOf(text) : AnsiToWide(text);
  return keep.c_str();
}

// The file buffer of the dialog: the proposed name, room for the answer.
std::vector<wchar_t> FileBuffer(const AnsiString& proposed, size_t size) {
  std::vector<wchar_t> file(std::max<size_t>(size, 2), L'\0');
  const WideString wide = WidePathOf(proposed);
  std::copy_n(wide.begin(), std::min(wide.size(), file.size() - 2), file.begin());
  return file;
}

// A caller's narrow dialog (hook, template, flags and data of its own) run
// wide, its answer read back into the request. The hook sees the same
// fields at the same places (only the text pointers are wide); what it
// asks of the dialog's texts it asks wide.
bool RunNarrowCallersDialog(OPENFILENAMEA& a, bool save, TDialogRequest& request) {
  TWideDialogTexts t;
  OPENFILENAMEW w{};
  w.lStructSize = sizeof w;
  w.hwndOwner = a.hwndOwner;
  w.hInstance = a.hInstance;
  if (a.lpstrFilter) {
    const char* end = a.lpstrFilter;
    while (end[0] || end[1]) ++end;  // the list ends with two nulls
    AnsiString joined(a.lpstrFilter, end);
    for (char& c : joined)
      if (c == '\0') c = '|';
    t.Filter = NativeFilter(joined);
    w.lpstrFilter = t.Filter.data();
  }
  w.nFilterIndex = a.nFilterIndex;
  t.File = FileBuffer(a.lpstrFile ? AnsiString(a.lpstrFile) : AnsiString(), a.nMaxFile);
  w.lpstrFile = t.File.data();
  w.nMaxFile = static_cast<DWORD>(t.File.size());
  w.lpstrInitialDir = WideOrNull(a.lpstrInitialDir, t.InitialDir, true);
  w.lpstrTitle = WideOrNull(a.lpstrTitle, t.Title, false);
  w.Flags = a.Flags;
  w.lpstrDefExt = WideOrNull(a.lpstrDefExt, t.DefExt, false);
  w.lCustData = a.lCustData;
  w.lpfnHook = a.lpfnHook;
  if (a.lpTemplateName)
    w.lpTemplateName = IS_INTRESOURCE(a.lpTemplateName) ? reinterpret_cast<LPCWSTR>(a.lpTemplateName)
                                                         : WideOrNull(a.lpTemplateName, t.Template, false);
  w.FlagsEx = a.FlagsEx;
  const bool ok = RunFileDialog(w, save);
  a.nFilterIndex = w.nFilterIndex;
  a.Flags = w.Flags;
  if (!ok) return false;
  TakeChosenFiles(w.lpstrFile, w.Flags, w.nFilterIndex, request);
  return true;
}

int CALLBACK BrowseCallback(HWND wnd, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED && data) SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

// The parsing name of an absolute item-id list, from the desktop folder, as
// a path text.
AnsiString ParsingName(PCIDLIST_ABSOLUTE list) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return AnsiString();
  AnsiString result;
  STRRET str{};
  if (SUCCEEDED(desktop->GetDisplayNameOf(list, SHGDN_FORPARSING, &str))) {
    wchar_t buf[MAX_PATH * 2] = {};
    if (SUCCEEDED(StrRetToBufW(&str, list, buf, MAX_PATH * 2))) result = PathTextOf(buf);
  }
  desktop->Release();
  return result;
}

// The caller of a BROWSEINFO of its own gets the shell's answer as it is:
// success is an item returned, and the item's list is the caller's.
bool RunOwnedFolderDialog(BROWSEINFOA& bi, TDialogRequest& request) {
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderA(&bi);
  if (!pidl) return false;
  request.ItemIdList = pidl;
  request.FileName = ParsingName(pidl);
  request.Files.assign(1, request.FileName);
  return true;
}

bool RunFolderDialog(BROWSEINFOW& bi, TDialogRequest& request) {
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  if (!pidl) return false;
  wchar_t path[MAX_PATH] = {};
  bool ok = SHGetPathFromIDListW(pidl, path) != FALSE;
  CoTaskMemFree(pidl);
  if (ok) {
    request.FileName = PathTextOf(path);
    request.Files.assign(1, request.FileName);
  }
  return ok;
}

bool DefaultFileDialog(TDialogRequest& request) {
  if (request.Kind == TDialogRequest::dkFolder) {
    if (request.Native) {
      auto* bi = static_cast<BROWSEINFOA*>(request.Native);
      return RunOwnedFolderDialog(*bi, request);
    }
    wchar_t display[MAX_PATH] = {};
    const WideString title = AnsiToWide(request.Title);
    BROWSEINFOW bi{};
    bi.hwndOwner = request.Owner;
    bi.pszDisplayName = display;
    bi.lpszTitle = title.empty() ? nullptr : title.c_str();
    bi.ulFlags = request.Options;
    const WideString initial = WidePathOf(!request.FileName.empty() ? request.FileName : request.InitialDir);
    if (!initial.empty()) {
      bi.lpfn = BrowseCallback;
      bi.lParam = reinterpret_cast<LPARAM>(initial.c_str());
    }
    return RunFolderDialog(bi, request);
  }

  const bool save = request.Kind == TDialogRequest::dkSave;
  if (request.Native) return RunNarrowCallersDialog(*static_cast<OPENFILENAMEA*>(request.Native), save, request);

  std::vector<wchar_t> filter = NativeFilter(request.Filter);
  std::vector<wchar_t> file = FileBuffer(request.FileName, 64 * 1024);
  AnsiString defExt = request.DefaultExt;
  if (!defExt.empty() && defExt[0] == '.') defExt.erase(0, 1);
  const WideString initialDir = WidePathOf(request.InitialDir), title = AnsiToWide(request.Title),
                   wideDefExt = AnsiToWide(defExt);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = request.Owner;
  ofn.lpstrFilter = request.Filter.empty() ? nullptr : filter.data();
  ofn.nFilterIndex = static_cast<DWORD>(request.FilterIndex);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = wideDefExt.empty() ? nullptr : wideDefExt.c_str();
  ofn.Flags = request.Options | OFN_EXPLORER;
  if (!RunFileDialog(ofn, save)) return false;
  TakeChosenFiles(ofn.lpstrFile, ofn.Flags, ofn.nFilterIndex, request);
  return true;
}

int DefaultRecycleFiles(HWND owner, const std::vector<AnsiString>& files, unsigned flags) {
  if (files.empty()) return 0;
  // The shell wants the names one after another, each ended by a null,
  // and the whole list ended by a second null.
  // The names go wide, so a name outside the code page reaches its own
  // file, not a namesake or (through a "?") a pattern.
  std::vector<wchar_t> list;
  for (const AnsiString& f : files) {
    const WideString w = WidePathOf(f);
    list.insert(list.end(), w.begin(), w.end());
    list.push_back(L'\0');
  }
  list.push_back(L'\0');
  SHFILEOPSTRUCTW op{};
  op.hwnd = owner;
  op.wFunc = FO_DELETE;
  op.pFrom = list.data();
  // The caller's flags as they are: without FOF_ALLOWUNDO the shell deletes
  // outright, as asked.
  op.fFlags = static_cast<FILEOP_FLAGS>(flags);
  int result = SHFileOperationW(&op);
  // A cancelled operation is no success, whatever the result code says.
  if (result == 0 && op.fAnyOperationsAborted) return ERROR_CANCELLED;
  return result;
}

TDateTime LocalClock() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return SystemTimeToDateTime(st);
}

// What the loaded common-controls library says of itself.
DWORD CommonControlsVersionNow() {
  HMODULE library = GetModuleHandleA("comctl32.dll");
  if (!library) library = LoadLibraryA("comctl32.dll");  // stays loaded: the controls need it anyway
  auto fn = library ? reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void*>(GetProcAddress(library, "DllGetVersion")))
                    : nullptr;
  DLLVERSIONINFO info{};
  info.cbSize = sizeof info;
  if (!fn || FAILED(fn(&info))) return 0;
  return MAKELONG(info.dwMinorVersion, info.dwMajorVersion);
}

// The system's version does not change while the program runs, and it is
// asked for in drawing paths.
OSVERSIONINFOEXA WindowsVersionNow() {
  OSVERSIONINFOEXA result{};
  result.dwOSVersionInfoSize = sizeof result;
  // The true version: RtlGetVersion is not subject to the manifest-based
  // version lie of GetVersionEx.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  auto fn = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                  : nullptr;
  OSVERSIONINFOEXW w{};
  w.dwOSVersionInfoSize = sizeof w;
  if (fn && fn(&w) == 0) {
    result.dwMajorVersion = w.dwMajorVersion;
    result.dwMinorVersion = w.dwMinorVersion;
    result.dwBuildNumber = w.dwBuildNumber;
    result.dwPlatformId = w.dwPlatformId;
    WideCharToMultiByte(CP_ACP, 0, w.szCSDVersion, -1, result.szCSDVersion, sizeof result.szCSDVersion,
                        nullptr, nullptr);
    result.wServicePackMajor = w.wServicePackMajor;
    result.wServicePackMinor = w.wServicePackMinor;
    result.wSuiteMask = w.wSuiteMask;
    result.wProductType = w.wProductType;
    return result;
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&result));
#pragma GCC diagnostic pop
  return result;
}

OSVERSIONINFOEXA WindowsVersion() {
  static const OSVERSIONINFOEXA version = WindowsVersionNow();
  return version;
}

bool ThemesActiveNow() {
  // uxtheme may be absent; then there are no themes.
  using IsThemeActiveFn = BOOL(WINAPI*)();
  static IsThemeActiveFn fn = []() -> IsThemeActiveFn {
    HMODULE lib = LoadLibraryA("uxtheme.dll");
    if (!lib) return nullptr;
    return reinterpret_cast<IsThemeActiveFn>(reinterpret_cast<void*>(GetProcAddress(lib, "IsThemeActive")));
  }();
  return fn && fn() != FALSE;
}

void CurrentThemeNameNow(WideString& fileName, WideString& colorName) {
  fileName.clear();
  colorName.clear();
  using GetCurrentThemeNameFn = HRESULT(WINAPI*)(LPWSTR, int, LPWSTR, int, LPWSTR, int);
  static GetCurrentThemeNameFn fn = []() -> GetCurrentThemeNameFn {
    HMODULE lib = LoadLibraryA("uxtheme.dll");
    if (!lib) return nullptr;
    return reinterpret_cast<GetCurrentThemeNameFn>(
        reinterpret_cast<void*>(GetProcAddress(lib, "GetCurrentThemeName")));
  }();
  wchar_t file[MAX_PATH] = {}, color[MAX_PATH] = {};
  if (!fn || FAILED(fn(file, MAX_PATH, color, MAX_PATH, nullptr, 0))) return;
  fileName = file;
  colorName = color;
}

bool TaskbarInfoNow(UINT& state, UINT& edge, RECT& rect) {
  state = 0;
  edge = 0;
  rect = RECT{};
  HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
  if (!tray) return false;
  APPBARDATA abd{};
  abd.cbSize = sizeof(abd);
  abd.hWnd = tray;
  SHAppBarMessage(ABM_GETTASKBARPOS, &abd);
  edge = abd.uEdge;
  rect = abd.rc;
  state = static_cast<UINT>(SHAppBarMessage(ABM_GETSTATE, &abd));
  return true;
}

TSeams MakeDefaultSeams() {
  TSeams s;
  // A message names files and folders as path texts: shown wide, every
  // "<U+hex>" is the letter it stands for.
  s.MessageBox = [](HWND owner, const AnsiString& text, const AnsiString& caption, UINT flags) {
    return ::MessageBoxW(owner, WidePathOf(text).c_str(), WidePathOf(caption).c_str(), flags);
  };
  s.MessageBoxW = [](HWND owner, const WideString& text, const WideString& caption, UINT flags) {
    return ::MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
  };
  s.FileDialog = DefaultFileDialog;
  s.ShellExecute = [](HWND owner, const AnsiString& verb, const AnsiString& file, const AnsiString& params,
                      const AnsiString& dir, int show) -> intptr_t {
    const WideString w = WidePathOf(file), d = WidePathOf(dir), v = AnsiToWide(verb), p = WidePathOf(params);
    return reinterpret_cast<intptr_t>(::ShellExecuteW(owner, v.empty() ? nullptr : v.c_str(), w.c_str(),
                                                      p.empty() ? nullptr : p.c_str(), d.empty() ? nullptr : d.c_str(),
                                                      show));
  };
  s.ShellExecuteWide = [](HWND owner, const WideString& verb, const WideString& file, const WideString& params,
                          const WideString& dir, int show) -> intptr_t {
    return reinterpret_cast<intptr_t>(::ShellExecuteW(owner, verb.empty() ? nullptr : verb.c_str(), file.c_str(),
                                                      params.empty() ? nullptr : params.c_str(),
                                                      dir.empty() ? nullptr : dir.c_str(), show));
  };
  s.RecycleFiles = DefaultRecycleFiles;
  s.Now = LocalClock;
  s.TickCount = []() -> DWORD { return ::GetTickCount(); };
  s.OSVersion = WindowsVersion;
  s.CommonControlsVersion = CommonControlsVersionNow;
  s.ThemesActive = ThemesActiveNow;
  s.CurrentThemeName = CurrentThemeNameNow;
  s.TaskbarInfo = TaskbarInfoNow;
  s.ColorDialog = [](HWND owner, COLORREF& color, COLORREF* customColors, unsigned flags) {
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = owner;
    cc.rgbResult = color;
    cc.lpCustColors = customColors;
    cc.Flags = flags | CC_RGBINIT;
    if (!::ChooseColorA(&cc)) return false;
    color = cc.rgbResult;
    return true;
  };
  s.MiddleEast = []() { return ::GetSystemMetrics(SM_MIDEASTENABLED) != 0; };
  s.ChoiceBoxW = ShowChoiceBox;
  s.DriveType = [](const WideString& root) { return ::GetDriveTypeW(root.c_str()); };
  return s;
}

}  // namespace

const TSeams& DefaultSeams() {
  static const TSeams defaults = MakeDefaultSeams();
  return defaults;
}

TSeams& Seams() {
  static TSeams seams = DefaultSeams();
  return seams;
}

}  // namespace kelnor
