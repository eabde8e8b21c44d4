/*
 * Runs the shell's folder picker as a component. Execute reduces the options to what the installed
 * shell version supports, resolves the root folder to an item-id list, disables the thread's other
 * windows and runs the dialog through a replaceable function. While it runs, the shell calls
 * BrowseCallbackProc, which passes each message to the component and its events; a new-style
 * dialog is also subclassed for placement and resizing. A COM filter object forwards the shell's
 * questions about items to the same component. The run state is reset before each run, and the
 * last selection is kept until the next one.
 */
#include "support/SxBrowseFolder.h"

#include <shobjidl.h>

#include <vector>

#include "framework/base/ComObject.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "support/FileRoutines.h"
#include "support/LibraryError.h"
#include "support/SysInfo.h"

namespace kelnor {

namespace {

// The versions use the layout of dwFileVersionMS, major number in the upper 16 bits and minor in
// the lower, so a plain comparison ranks the major number first; 0x00050000 is 5.0.
constexpr DWORD kShell40 = 0x00040000;
constexpr DWORD kShell471 = 0x00040071;
constexpr DWORD kShell472 = 0x00040072;
constexpr DWORD kShell50 = 0x00050000;
constexpr DWORD kShell60 = 0x00060000;
constexpr int kStatusControlId = 14147;
constexpr int kHelpButtonId = 0xFFFF;
// The window property under this name leads DialogWndProc from a window handle back to its
// component.
const char kDialogProp[] = "KelnorBrowseForFolder";

struct OptionFlag {
  TOptionsDirectory option;
  UINT flag;
};
// Pairs each option with its shell flag. odOnlyDirectory has the value 0, so choosing it adds
// nothing to the flags.
constexpr OptionFlag kOptionFlags[] = {
    {odBrowseForComputer, 0x1000}, {odOnlyDirectory, 0},       {odOnlyPrinters, 0x2000},
    {odNoBelowDomain, 0x2},        {odSystemAncestorsOnly, 0x8}, {odFileSystemDirectoryOnly, 0x1},
    {odStatusAvailable, 0x4},      {odIncludeFiles, 0x4000},   {odIncludeUrls, 0x80},
    {odEditBox, 0x10},             {odNewDialogStyle, 0x40},   {odShareable, 0x8000},
    {odUsageHint, 0x100},          {odNoNewButtonFolder, 0x200}, {odValidate, 0x20},
};

// The position in this array is the bit number in TSxBrowsableObjectClasses, so reordering it
// changes the meaning of the class sets. 0x20 stands at index 0 and becomes bit 0, 0x80 at index 2
// becomes bit 2.
constexpr DWORD kEnumFlags[] = {0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800};

#define SF(csidl, version, nt, byPath, fallback) TSpecialFolderInfo{csidl, version, nt, byPath, fallback}
// Indexed by TFromDirectory, so the rows must keep the order of that enumeration. Each row holds
// the folder's CSIDL, the lowest shell version that knows it, whether it needs NT, whether it can
// be looked up by path instead, and the folder to try next, with -1 ending the chain.
const TSpecialFolderInfo kSpecialFolders[FromDirectoryCount] = {
    SF(0x00, 0, false, false, -1),              // fdNoSpecialFolder
    SF(0x00, 0, false, false, -1),              // fdRootFolder
    SF(0x00, 0, false, false, -1),              // fdDesktop
    SF(0x0A, 0, false, false, -1),              // fdRecycleBin
    SF(0x03, 0, false, false, -1),              // fdControlPanel
    SF(0x10, 0, false, false, -1),              // fdDesktopDirectory
    SF(0x11, 0, false, false, -1),              // fdMyComputer
    SF(0x14, 0, false, false, -1),              // fdFonts
    SF(0x13, 0, false, false, -1),              // fdNetHood
    SF(0x12, 0, false, false, -1),              // fdNetwork
    SF(0x05, 0, false, true, -1),               // fdPersonal
    SF(0x04, 0, false, false, -1),              // fdPrinters
    SF(0x02, 0, false, false, -1),              // fdPrograms
    SF(0x08, 0, false, false, -1),              // fdRecent
    SF(0x09, 0, false, false, -1),              // fdSendTo
    SF(0x0B, 0, false, false, -1),              // fdStartMenu
    SF(0x07, 0, false, false, -1),              // fdStartup
    SF(0x15, 0, false, false, -1),              // fdTemplates
    SF(0x1D, 0, false, false, -1),              // fdStartUpNonLocalized
    SF(0x1E, 0, true, false, -1),               // fdCommonStartUpNonLocalized
    SF(0x2E, 0, false, true, -1),               // fdCommonDocuments
    SF(0x1F, 0, true, false, -1),               // fdCommonFavorites
    SF(0x17, 0, true, false, -1),               // fdCommonPrograms
    SF(0x18, 0, true, false, -1),               // fdCommonStartUp
    SF(0x2D, 0, true, false, -1),               // fdCommonTemplates
    SF(0x21, 0, false, true, -1),               // fdCookies
    SF(0x06, 0, false, false, -1),              // fdFavorites
    SF(0x22, 0, false, true, -1),               // fdHistory
    SF(0x01, 0, false, false, -1),              // fdInternet
    SF(0x0D, 0, false, false, -1),              // fdMyMusic
    SF(0x1B, 0, false, false, -1),              // fdPrinthood
    SF(0x31, 0, false, false, -1),              // fdConnections
    SF(0x1A, kShell471, false, true, -1),       // fdAppData
    SF(0x20, kShell472, false, true, -1),       // fdInternetCache
    SF(0x30, kShell50, false, true, -1),        // fdAdminTools
    SF(0x2F, kShell50, false, true, -1),        // fdCommonAdminTools
    SF(0x23, kShell50, false, true, -1),        // fdCommonAppData
    SF(0x1C, kShell50, false, true, -1),        // fdLocalAppData
    SF(0x27, kShell50, false, true, fdPersonal),  // fdMyPictures
    SF(0x28, kShell50, false, false, -1),       // fdProfile
    SF(0x26, kShell50, false, true, -1),        // fdProgramFiles
    SF(0x2B, kShell50, true, true, -1),         // fdProgramFilesCommon
    SF(0x25, kShell50, false, true, -1),        // fdSystem
    SF(0x24, kShell50, false, true, -1),        // fdWindows
    SF(0x3B, kShell60, false, false, -1),       // fdCDBurnArea
    SF(0x35, kShell60, false, false, fdCommonDocuments),  // fdCommonMusic
    SF(0x36, kShell60, false, false, fdCommonDocuments),  // fdCommonPictures
    SF(0x37, kShell60, false, false, fdCommonDocuments),  // fdCommonVideo
    SF(0x0C, kShell60, false, false, fdPersonal),         // fdMyDocuments
    SF(0x0E, kShell60, false, false, fdPersonal),         // fdMyVideo
    SF(0x3E, kShell60, false, false, -1),       // fdProfiles
    SF(0x38, kShell60, false, false, -1),       // fdResources
    SF(0x39, kShell60, false, false, -1),       // fdResourcesLocalized
    SF(0x3A, kShell60, false, false, -1),       // fdCommonOEMLinks
    SF(0x3D, kShell60, false, false, -1),       // fdComputersNearMe
};
#undef SF

DWORD g_shellVersion = 0;
bool g_shellVersionRead = false;
// A value other than zero replaces the real version in ShellVersion.
DWORD g_shellVersionOverride = 0;

// Asks the installed seam for the system version and falls back to the default one, so the
// platform can be replaced in a run.
bool IsNTPlatform() {
  OSVERSIONINFOEXA v = Seams().OSVersion ? Seams().OSVersion() : DefaultSeams().OSVersion();
  return v.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// The text of a shell name record (a wide text is freed here).
AnsiString StrRetText(STRRET& str, PCUITEMID_CHILD item) {
  switch (str.uType) {
    case STRRET_WSTR: {
      AnsiString s = str.pOleStr ? PathTextOf(str.pOleStr) : AnsiString();
      CoTaskMemFree(str.pOleStr);
      // The record no longer owns the text, so the freed pointer must not stay in it.
      str.pOleStr = nullptr;
      return s;
    }
    case STRRET_OFFSET:
      // The offset counts bytes from the start of the item id, so the text cannot be found without
      // the item.
      return item ? AnsiString(reinterpret_cast<const char*>(item) + str.uOffset) : AnsiString();
    case STRRET_CSTR:
      return AnsiString(str.cStr);
    default:
      return AnsiString();
  }
}

// The parsing name of an absolute item-id list, from the desktop folder.
AnsiString ParsingNameOf(PCIDLIST_ABSOLUTE list) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return AnsiString();
  AnsiString result;
  STRRET str{};
  // The desktop is the root of the shell's namespace, so an absolute list is also a list relative
  // to the desktop folder.
  if (SUCCEEDED(desktop->GetDisplayNameOf(list, SHGDN_FORPARSING, &str))) result = StrRetText(str, list);
  desktop->Release();
  return result;
}

// A path parsed by the desktop folder, or null.
LPITEMIDLIST ParsePath(const AnsiString& path) {
  if (path.empty()) return nullptr;
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return nullptr;
  WideString wide = WidePathOf(path);
  LPITEMIDLIST list = nullptr;
  ULONG eaten = 0;
  // The list belongs to the caller, who frees it with CoTaskMemFree. A failure gives null, the
  // same as an empty path.
  if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, wide.data(), &eaten, &list, nullptr))) list = nullptr;
  desktop->Release();
  return list;
}

using SHGetFolderPathWProc = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

// SHGetFolderPathW of "SHFolder.dll", looked up once: the wide one, so that
// a folder under a user's name outside the code page keeps its letters.
SHGetFolderPathWProc FolderPathFunction() {
  static bool looked = false;
  static SHGetFolderPathWProc proc = nullptr;
  if (!looked) {
    // Set before the lookup, so a failed one is remembered too and not repeated on each call.
    looked = true;
    HMODULE module = GetModuleHandleA("SHFolder.dll");
    if (!module) module = LoadLibraryA("SHFolder.dll");
    // The module is never unloaded, because the cached pointer leads into it.
    if (module) proc = reinterpret_cast<SHGetFolderPathWProc>(
                    reinterpret_cast<void*>(GetProcAddress(module, "SHGetFolderPathW")));
  }
  return proc;
}

// The item-id list of a special folder (null means the desktop).
LPITEMIDLIST SpecialFolderList(TFromDirectory value, HWND owner) {
  // Picks one of two ways. A folder the running shell does not know by its number is asked from
  // SHFolder.dll as a path and then parsed; the others come directly from the shell. The caller
  // owns the list returned.
  TSpecialFolderLookup lookup = ResolveSpecialFolder(value, ShellVersion(), IsNTPlatform());
  if (lookup.ByPath) {
    AnsiString path;
    if (SHGetFolderPathWProc proc = FolderPathFunction()) {
      wchar_t buf[MAX_PATH] = {};
      if (SUCCEEDED(proc(owner, lookup.Csidl, nullptr, 0, buf))) path = PathTextOf(buf);
    }
    // If the function is missing or fails, path is still empty and ParsePath returns null.
    return ParsePath(path);
  }
  // Covers the desktop as well as a lookup that found no folder, since both carry the CSIDL 0.
  if (lookup.Csidl == 0) return nullptr;
  LPITEMIDLIST list = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(owner, lookup.Csidl, &list))) return nullptr;
  return list;
}

// Disables the visible, enabled top-level windows of this thread while the
// shell dialog runs, and gives them back on every path.
class TaskWindowsDisabler {
 public:
  TaskWindowsDisabler() {
    active_ = GetActiveWindow();
    EnumThreadWindows(GetCurrentThreadId(), &TaskWindowsDisabler::Disable, reinterpret_cast<LPARAM>(this));
  }
  // Windows may have been destroyed while the dialog ran, so each handle is tested first. They are
  // enabled before the earlier active window is activated again, because that window may be one of
  // them.
  ~TaskWindowsDisabler() {
    for (HWND w : windows_)
      if (IsWindow(w)) EnableWindow(w, TRUE);
    if (active_ && IsWindow(active_)) SetActiveWindow(active_);
  }
  TaskWindowsDisabler(const TaskWindowsDisabler&) = delete;
  TaskWindowsDisabler& operator=(const TaskWindowsDisabler&) = delete;

 private:
  static BOOL CALLBACK Disable(HWND w, LPARAM self) {
    // Windows that were already disabled are not recorded, so the destructor does not enable a
    // window somebody else had disabled.
    if (IsWindowVisible(w) && IsWindowEnabled(w)) {
      reinterpret_cast<TaskWindowsDisabler*>(self)->windows_.push_back(w);
      EnableWindow(w, FALSE);
    }
    // TRUE keeps the enumeration going to the next window.
    return TRUE;
  }
  HWND active_;
  std::vector<HWND> windows_;
};

}  // namespace

// ---- free routines ------------------------------------------------------------------------

UINT BrowseFlagsOf(TOptionsDir options) {
  UINT flags = 0;
  for (const OptionFlag& f : kOptionFlags)
    if (options & f.option) flags |= f.flag;
  return flags;
}

// Turns a requested option set into one whose members agree, judging by what changed against the
// old set. Adding odIncludeUrls to an empty set also brings in odIncludeFiles, odEditBox and
// odNewDialogStyle. Adding odUsageHint to a set of odEditBox and odValidate gives odUsageHint and
// odNewDialogStyle: the edit box goes, and odValidate goes with it.
TOptionsDir ConsistentBrowseOptions(TOptionsDir oldSet, TOptionsDir s) {
  if (oldSet == s) return s;
  // Both helpers read s by reference and so see earlier corrections. An option removed by one rule
  // triggers the removal rules below it, which makes the order of the rules part of the result.
  auto added = [&](unsigned o) { return (s & o) && !(oldSet & o); };
  auto removed = [&](unsigned o) { return !(s & o) && (oldSet & o); };
  if (added(odIncludeUrls)) s |= odIncludeFiles | odEditBox | odNewDialogStyle;
  if (added(odShareable)) s |= odNewDialogStyle;
  // The usage hint and the edit box exclude each other. When both are newly requested, the box is
  // cleared here, the later test for an added box fails, and the hint wins.
  if (added(odUsageHint)) {
    s |= odNewDialogStyle;
    s &= ~odEditBox;
  }
  if (added(odValidate)) s |= odEditBox;
  if (added(odEditBox)) s &= ~odUsageHint;
  if (removed(odEditBox)) s &= ~(odValidate | odIncludeUrls);
  if (removed(odNewDialogStyle)) s &= ~(odIncludeUrls | odShareable | odUsageHint);
  if (removed(odIncludeFiles)) s &= ~odIncludeUrls;
  // From here the rules look at the set itself and not at the change, so they also hold for
  // conflicts that were already in the old set.
  if (s & odEditBox)
    s &= ~odUsageHint;
  else
    s &= ~(odValidate | odIncludeUrls);
  if (s & odUsageHint) s &= ~(odEditBox | odValidate);
  return s;
}

// The limits add up: a version below kShell471 is below the other two as well and loses all three
// groups. Version 5.0 loses only odUsageHint and odNoNewButtonFolder.
TOptionsDir OptionsForShell(TOptionsDir options, DWORD version) {
  if (version < kShell60) options &= ~(odUsageHint | odNoNewButtonFolder);
  if (version < kShell50) options &= ~(odIncludeUrls | odNewDialogStyle | odShareable);
  if (version < kShell471) options &= ~(odIncludeFiles | odEditBox | odValidate);
  return options;
}

// Flags outside kEnumFlags are ignored. 0x60 holds the entries at index 0 and 1 and gives the set
// 3; EnumFlagsFromObjectClasses turns 3 back into 0x60.
TSxBrowsableObjectClasses ObjectClassesFromEnumFlags(DWORD flags) {
  TSxBrowsableObjectClasses classes = 0;
  for (int i = 0; i < 7; ++i)
    if (flags & kEnumFlags[i]) classes |= 1u << i;
  return classes;
}

DWORD EnumFlagsFromObjectClasses(TSxBrowsableObjectClasses classes) {
  DWORD flags = 0;
  for (int i = 0; i < 7; ++i)
    if (classes & (1u << i)) flags |= kEnumFlags[i];
  return flags;
}

// There is no range check, so value must be a valid index below FromDirectoryCount.
const TSpecialFolderInfo& SpecialFolderInfo(TFromDirectory value) { return kSpecialFolders[value]; }

// Walks from the requested folder along its fallbacks until one can be used. fdMyVideo needs 6.0,
// so on a 5.0 shell it moves on to fdPersonal, which needs no version, and returns CSIDL 0x05. If
// the chain ends first, the result has index -1 and CSIDL 0.
TSpecialFolderLookup ResolveSpecialFolder(TFromDirectory value, DWORD shellVersion, bool isNT) {
  int current = value;
  // The table's chains are short and end; the bound only guards the loop.
  for (int steps = 0; steps <= FromDirectoryCount; ++steps) {
    if (current < 0) return TSpecialFolderLookup{-1, 0, false};
    const TSpecialFolderInfo& info = kSpecialFolders[current];
    bool available = shellVersion >= info.ShellVersion && (!info.NeedsNT || isNT);
    if (available) return TSpecialFolderLookup{current, info.Csidl, false};
    // The path lookup is tried before the fallback, so an unavailable folder that allows it keeps
    // its own CSIDL. fdLocalAppData on a shell below 5.0 gives 0x1C with ByPath set.
    if (info.ByPath) return TSpecialFolderLookup{current, info.Csidl, true};
    current = info.Fallback;
  }
  return TSpecialFolderLookup{-1, 0, false};
}

// The file version is read once. A failed read leaves 0, which is remembered as well and lies
// below each limit, so Execute refuses to run.
DWORD ShellVersion() {
  if (g_shellVersionOverride) return g_shellVersionOverride;
  if (!g_shellVersionRead) {
    g_shellVersionRead = true;
    VS_FIXEDFILEINFO info{};
    if (ReadFixedFileVersion("shell32.dll", info)) g_shellVersion = info.dwFileVersionMS;
  }
  return g_shellVersion;
}

// Passing 0 returns to the version read from the shell.
void SetShellVersionForTesting(DWORD version) { g_shellVersionOverride = version; }

// Computes the top left corner for the chosen position. False means the dialog should stay where
// it is, and p is then left unchanged.
bool FolderDialogPosition(TSxFolderPos pos, const RECT& work, const RECT& owner, int w, int h, int cxDlgFrame,
                          int cyDlgFrame, int cyCaption, POINT& p) {
  int workW = work.right - work.left;
  int workH = work.bottom - work.top;
  switch (pos) {
    case TSxFolderPos::fpDefault:
      return false;
    case TSxFolderPos::fpScreenCenter:
      p = POINT{(workW - w) / 2, (workH - h) / 2};
      return true;
    case TSxFolderPos::fpFormCenter:
      // With an owner from 100 to 500 and a dialog 300 wide, left is 100 + (400 - 300) / 2 = 150.
      // A dialog wider than its owner sticks out evenly on both sides.
      p = POINT{owner.left + ((owner.right - owner.left) - w) / 2, owner.top + ((owner.bottom - owner.top) - h) / 2};
      return true;
    case TSxFolderPos::fpTopLeft:
      p = POINT{work.left, work.top};
      return true;
    case TSxFolderPos::fpTopRight:
      p = POINT{work.right - w - cxDlgFrame, work.top};
      return true;
    case TSxFolderPos::fpBottomLeft:
      p = POINT{work.left, work.bottom - h - cyCaption + cyDlgFrame};
      return true;
    case TSxFolderPos::fpBottomRight:
      p = POINT{work.right - w - cxDlgFrame, work.bottom - h - cyCaption - cyDlgFrame};
      return true;
  }
  return false;
}

AnsiString ShortenPathToWidth(HDC dc, const AnsiString& path, int width) {
  if (path.empty()) return path;
  // Shortened by its letters, never inside a "<U+hex>"; DT_MODIFYSTRING may
  // write up to four characters more than the text.
  const WideString wide = WidePathOf(path);
  std::vector<wchar_t> buf(wide.begin(), wide.end());
  // The added zeros also end the string, which DrawTextW needs because it is called with the
  // length -1.
  buf.resize(wide.size() + 8, L'\0');
  RECT r{0, 0, width > 0 ? width : 1, 100};
  // DT_CALCRECT stops any drawing, and DT_MODIFYSTRING writes the shortened text back into buf, so
  // the call is used for its text alone.
  DrawTextW(dc, buf.data(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS | DT_MODIFYSTRING | DT_CALCRECT);
  return PathTextOf(buf.data());
}

// ---- the folder filter -------------------------------------------------------------------

class TSxBrowseForFolderDialog::FolderFilter : public TComObject<FolderFilter, IFolderFilter> {
 public:
  explicit FolderFilter(TSxBrowseForFolderDialog* owner) : owner_(owner) {}
  // The shell may still hold a reference when the component is destroyed. After this the filter
  // answers without touching the component.
  void Detach() { owner_ = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFolderFilter)) {
      *out = static_cast<IFolderFilter*>(this);
      // The caller receives a reference of its own and has to release it.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShouldShow(IShellFolder* folder, PCIDLIST_ABSOLUTE, PCUITEMID_CHILD item) override {
    // Without an owner every item is shown.
    if (!owner_) return S_OK;
    return owner_->FilterShouldShow(folder, item);
  }
  HRESULT STDMETHODCALLTYPE GetEnumFlags(IShellFolder*, PCIDLIST_ABSOLUTE folder, HWND*, DWORD* flags) override {
    // The flags are left as the shell passed them in.
    if (!owner_) return S_OK;
    return owner_->FilterGetEnumFlags(folder, flags);
  }

 private:
  virtual ~FolderFilter() = default;  // only Release frees it
  friend TComObject;
  TSxBrowseForFolderDialog* owner_;
};

// ---- the component ---------------------------------------------------------------------

KELNOR_IMPLEMENT(TSxBrowseForFolderDialog, TSxCommonDialogF)

TSxBrowseForFolderDialog::TSxBrowseForFolderDialog(TComponent* owner) : TSxCommonDialogF(owner) {
  // Kept for the component's whole life and offered to the shell in Callback; the destructor
  // detaches and releases it.
  filter_ = new FolderFilter(this);
}

TSxBrowseForFolderDialog::~TSxBrowseForFolderDialog() {
  // Applies when the component is destroyed while the subclassed dialog still exists: the window
  // gets its own procedure back, so no later message reaches a freed object.
  if (dialog_ && oldDialogProc_ && IsWindow(dialog_)) {
    SetWindowLongPtrA(dialog_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldDialogProc_));
    RemovePropA(dialog_, kDialogProp);
  }
  // Detaching must come before the release, because the filter lives on if the shell still holds a
  // reference.
  filter_->Detach();
  filter_->Release();
  FreeItemIdList(lastSelection_);
}

void TSxBrowseForFolderDialog::SetOptions(TOptionsDir v) {
  if (v == options_) return;
  // The stored set can differ from the requested one, so reading the options back may give more or
  // fewer of them.
  options_ = ConsistentBrowseOptions(options_, v);
}

void TSxBrowseForFolderDialog::SetRootDirectory(TFromDirectory v) {
  if (v == rootDirectory_) return;
  // The path is read while rootDirectory_ still names the old special folder. Switching to
  // fdNoSpecialFolder thus keeps that folder's path; after the assignment below, the getter would
  // return the old stored text.
  if (v == fdNoSpecialFolder) rootDirectoryPath_ = RootDirectoryPath();
  rootDirectory_ = v;
}

// For a special folder the path is worked out anew on each call and not stored.
AnsiString TSxBrowseForFolderDialog::RootDirectoryPath() const {
  if (rootDirectory_ == fdNoSpecialFolder) return rootDirectoryPath_;
  LPITEMIDLIST list = SpecialFolderList(rootDirectory_, nullptr);
  AnsiString path = ParsingNameOf(list);
  CoTaskMemFree(list);
  return path;
}

void TSxBrowseForFolderDialog::SetRootDirectoryPath(const AnsiString& v) {
  rootDirectoryPath_ = v;
  // Assigned directly, since SetRootDirectory would overwrite the new path with that of the old
  // folder.
  rootDirectory_ = fdNoSpecialFolder;
}

// UpdateStatusText sends nothing to a new-style dialog, so the status text joins the title there.
// The title "Pick" with the status "Ready" becomes "Pick", a carriage return and "Ready".
AnsiString TSxBrowseForFolderDialog::ShellTitle(TOptionsDir inUse) const {
  if (!statusText_.empty() && (inUse & odNewDialogStyle))
    return title_.empty() ? statusText_ : title_ + "\r" + statusText_;
  return title_;
}

// Tries the form that holds the owning control, the control's own window, the active form and at
// last the foreground window. The HandleAllocated tests keep the search from creating a window as
// a side effect.
HWND TSxBrowseForFolderDialog::OwnerWindow() const {
  if (auto* control = dynamic_cast<TControl*>(Owner())) {
    if (TCustomForm* form = GetParentForm(control)) {
      if (form->HandleAllocated()) return form->Handle();
    }
    if (auto* win = dynamic_cast<TWinControl*>(control); win && win->HandleAllocated()) return win->Handle();
  }
  if (Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated()) return Screen->ActiveForm()->Handle();
  return GetForegroundWindow();
}

// Uses owner_, so Execute sets that before calling this. Null makes the desktop the root, which is
// also the outcome for a path that cannot be parsed.
LPITEMIDLIST TSxBrowseForFolderDialog::RootItemIdList() const {
  if (rootDirectory_ != fdNoSpecialFolder) return SpecialFolderList(rootDirectory_, owner_);
  return ParsePath(rootDirectoryPath_);
}

// Clears what belongs to a single run. The directory, display name and last selection stay, as
// they carry over to the next one.
void TSxBrowseForFolderDialog::ResetRunState() {
  optionsInUse_ = 0;
  owner_ = nullptr;
  dialog_ = nullptr;
  oldDialogProc_ = nullptr;
  placed_ = false;
  helpButton_ = nullptr;
  helpButtonDistance_ = 0;
}

// Returns true only when an item was chosen; then directory_ and displayName_ hold it, otherwise
// both keep their earlier values. The call blocks until the dialog closes, and the events fire
// from inside it.
bool TSxBrowseForFolderDialog::Execute() {
  DWORD version = ShellVersion();
  // Thrown before the try block, so it reaches the caller, unlike failures during the run.
  if (version < kShell40) throw ELibraryError("Shell not compatible with BrowseForFolder");
  ResetRunState();
  owner_ = OwnerWindow();
  optionsInUse_ = OptionsForShell(options_, version);

  char displayName[MAX_PATH] = {};
  // The request record points into this string and into displayName, so both must live until the
  // dialog has closed.
  AnsiString title = ShellTitle(optionsInUse_);
  BROWSEINFOA bi{};
  bi.hwndOwner = owner_;
  bi.pszDisplayName = displayName;
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BrowseFlagsOf(optionsInUse_);
  bi.lpfn = &TSxBrowseForFolderDialog::BrowseCallbackProc;
  // The shell hands this value back on each callback, which is how the static function finds the
  // component.
  bi.lParam = reinterpret_cast<LPARAM>(this);
  LPITEMIDLIST root = nullptr;
  bool chosen = false;
  try {
    root = RootItemIdList();
    bi.pidlRoot = root;
    // E_FAIL stands for "not initialised here", so the cleanup skips CoUninitialize for old-style
    // dialogs. S_FALSE, returned when COM was already initialised on the thread, counts as success
    // and has to be balanced too.
    HRESULT com = (optionsInUse_ & odNewDialogStyle) ? CoInitialize(nullptr) : E_FAIL;
    {
      auto cleanup = ScopeExit([&] { if (SUCCEEDED(com)) CoUninitialize(); });
      TDialogRequest request;
      request.Kind = TDialogRequest::dkFolder;
      request.Owner = owner_;
      request.Title = title;
      request.InitialDir = directory_;
      request.FileName = directory_;
      request.Options = bi.ulFlags;
      request.Native = &bi;
      // The list of the previous selection goes before the next run; one
      // that cannot be freed ends the run.
      if (!FreeItemIdList(lastSelection_)) throw EAssertionFailed("FreeItemIdList failed");
      bool ok;
      {
        // The inner block ends the disabling right after the dialog closes, before the results are
        // stored.
        TaskWindowsDisabler disabled;
        ok = Seams().FileDialog ? Seams().FileDialog(request) : DefaultSeams().FileDialog(request);
      }
      // Success is an item returned: a virtual item (such as Computer) is a
      // choice too, with its parsing name as Directory.
      lastSelection_ = static_cast<LPITEMIDLIST>(request.ItemIdList);
      if (ok) {
        chosen = true;
        directory_ = request.FileName;
        displayName_ = displayName;
      }
    }
  } catch (...) {
    // A failure inside the run ends it; nothing is shown to the user.
  }
  // Reached on success and failure alike, because the handler above swallows exceptions; a null
  // root is allowed.
  CoTaskMemFree(root);
  dialog_ = nullptr;
  owner_ = nullptr;
  return chosen;
}

// Exceptions are caught here because they must not pass through the shell's own stack frames.
// After one, the answer is 0.
int CALLBACK TSxBrowseForFolderDialog::BrowseCallbackProc(HWND wnd, UINT msg, LPARAM lParam, LPARAM data) {
  auto* self = reinterpret_cast<TSxBrowseForFolderDialog*>(data);
  if (!self) return 0;
  try {
    return self->Callback(wnd, msg, lParam);
  } catch (...) {
    if (Application) Application->HandleException(self);
  }
  return 0;
}

int TSxBrowseForFolderDialog::Callback(HWND wnd, UINT msg, LPARAM lParam) {
  switch (msg) {
    case BFFM_INITIALIZED:
      dialog_ = wnd;
      // An old-style dialog can be placed at once. A new-style one is subclassed instead, and
      // DialogWndProc places it when it is about to be shown.
      if (!(optionsInUse_ & odNewDialogStyle)) {
        PlaceDialog();
      } else if (wnd && IsWindow(wnd)) {
        // The property is set before the procedure is exchanged, so DialogWndProc can find the
        // component from its first message on.
        SetPropA(wnd, kDialogProp, this);
        oldDialogProc_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TSxBrowseForFolderDialog::DialogWndProc)));
      }
      if (helpContext_ != 0) CreateHelpButton();
      // The folder by its real name: its path text may spell characters the
      // code page lacks.
      if (!directory_.empty() && wnd)
        SendMessageW(wnd, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(WidePathOf(directory_).c_str()));
      UpdateStatusText(directory_);
      if (OnInitialized) OnInitialized(this);
      return 0;
    case BFFM_SELCHANGED: {
      auto list = reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam);
      wchar_t buf[MAX_PATH] = {};
      AnsiString path;
      // Virtual items have no file system path, so path stays empty for them, and the events still
      // run with the empty text.
      if (list && SHGetPathFromIDListW(list, buf)) path = PathTextOf(buf);
      if (OnAcceptChange) {
        bool accept = true;
        OnAcceptChange(this, path, accept);
        // This message takes the new state of the OK button in lParam, not in wParam.
        if (wnd) SendMessageA(wnd, BFFM_ENABLEOK, 0, accept ? 1 : 0);
      }
      UpdateStatusText(path);
      if (OnChange) OnChange(this, path);
      return 0;
    }
    // The shell sends the A or the W form, and the text in lParam is read to match.
    case BFFM_VALIDATEFAILEDA:
    case BFFM_VALIDATEFAILEDW: {
      // Without a handler the answer 0 lets the dialog close.
      if (!OnValidateFailed) return 0;
      AnsiString text = msg == BFFM_VALIDATEFAILEDA
                            ? AnsiString(lParam ? reinterpret_cast<const char*>(lParam) : "")
                            : PathTextOf(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"");
      bool canClose = true;
      OnValidateFailed(this, text, canClose);
      // Zero closes the dialog and any other value keeps it open, the reverse of canClose.
      return canClose ? 0 : 1;
    }
    case BFFM_IUNKNOWN: {
      auto* unknown = reinterpret_cast<IUnknown*>(lParam);
      // The filter is installed only when one of its two events has a handler, so other runs keep
      // the shell's own selection of items.
      if (unknown && (OnShouldShow || OnGetEnumFlags)) {
        IFolderFilterSite* site = nullptr;
        if (SUCCEEDED(unknown->QueryInterface(IID_IFolderFilterSite, reinterpret_cast<void**>(&site))) && site) {
          site->SetFilter(filter_);
          // Gives back the reference QueryInterface added.
          site->Release();
        }
      }
      return 0;
    }
    default:
      return 0;
  }
}

// S_OK shows the item and S_FALSE hides it. The name is empty when the folder gives none, and an
// item is shown unless the handler clears show. Exceptions become an error code, since they must
// not cross the COM boundary.
HRESULT TSxBrowseForFolderDialog::FilterShouldShow(IShellFolder* folder, PCUITEMID_CHILD item) {
  try {
    AnsiString name;
    STRRET str{};
    if (folder && SUCCEEDED(folder->GetDisplayNameOf(item, SHGDN_FORPARSING, &str))) name = StrRetText(str, item);
    bool show = true;
    if (OnShouldShow) OnShouldShow(this, name, show);
    return show ? S_OK : S_FALSE;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// flags is both input and output: the shell's proposal is turned into a class set, offered to the
// handler and written back. Only the seven bits of kEnumFlags pass through, so 0x1060 comes back
// as 0x60 when the handler changes nothing.
HRESULT TSxBrowseForFolderDialog::FilterGetEnumFlags(PCIDLIST_ABSOLUTE folder, DWORD* flags) {
  try {
    if (!flags) return E_POINTER;
    TSxBrowsableObjectClasses classes = ObjectClassesFromEnumFlags(*flags);
    if (OnGetEnumFlags) OnGetEnumFlags(this, ParsingNameOf(folder), classes);
    *flags = EnumFlagsFromObjectClasses(classes);
    return S_OK;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

LRESULT CALLBACK TSxBrowseForFolderDialog::DialogWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = static_cast<TSxBrowseForFolderDialog*>(GetPropA(wnd, kDialogProp));
  if (!self || !self->oldDialogProc_) return DefWindowProcA(wnd, msg, wp, lp);
  // Copied to a local because WM_NCDESTROY clears the member before the old procedure is called
  // for the last time.
  WNDPROC old = self->oldDialogProc_;
  try {
    // wp is nonzero when the window is being shown. Moving it before the old procedure sees the
    // message avoids a visible jump.
    if (msg == WM_SHOWWINDOW && wp && !self->placed_) self->PlaceDialog();
    // The last message a window receives: the subclassing is undone, and the component forgets the
    // handle. It returns here because the resizing code below must not work on a window that is
    // going away.
    if (msg == WM_NCDESTROY) {
      SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
      RemovePropA(wnd, kDialogProp);
      self->oldDialogProc_ = nullptr;
      self->dialog_ = nullptr;
      return CallWindowProcA(old, wnd, msg, wp, lp);
    }
    // The dialog lays out its own controls first, and the help button is moved afterwards.
    LRESULT r = CallWindowProcA(old, wnd, msg, wp, lp);
    if (msg == WM_SIZE && self->helpButton_ && IsWindow(self->helpButton_)) {
      RECT dr, br;
      GetWindowRect(wnd, &dr);
      GetWindowRect(self->helpButton_, &br);
      POINT tl{br.left, br.top};
      ScreenToClient(wnd, &tl);
      // Keeps the distance measured in CreateHelpButton. If that was 60 and the window is now 500
      // high, the top becomes 440; x is left as it was.
      SetWindowPos(self->helpButton_, nullptr, tl.x, (dr.bottom - dr.top) - self->helpButtonDistance_, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return r;
  } catch (...) {
    if (Application) Application->HandleException(self);
  }
  return 0;
}

// Uses the first button found in the dialog as the model for height, width and vertical position,
// and puts the new one at the left edge. Without such a button no help button is made.
void TSxBrowseForFolderDialog::CreateHelpButton() {
  if (!dialog_) return;
  HWND first = FindWindowExA(dialog_, nullptr, "BUTTON", nullptr);
  if (!first) return;
  RECT dr, br;
  GetWindowRect(dialog_, &dr);
  GetWindowRect(first, &br);
  POINT tl{br.left, br.top};
  ScreenToClient(dialog_, &tl);
  // The outer height is combined with a client coordinate, and WM_SIZE does the same sum in
  // reverse, so the title bar and borders cancel out. At a height of 400 and a top of 340 the
  // distance is 60.
  helpButtonDistance_ = (dr.bottom - dr.top) - tl.y;
  helpButton_ = CreateWindowExA(0, "BUTTON", "&Help", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 12, tl.y,
                                br.right - br.left, br.bottom - br.top, dialog_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHelpButtonId)),
                                GetModuleHandleA(nullptr), nullptr);
  // The button only borrows the dialog's font, so there is nothing to free here.
  if (helpButton_) SendMessageA(helpButton_, WM_SETFONT, SendMessageA(dialog_, WM_GETFONT, 0, 0), TRUE);
}

// Works for old-style dialogs with a status line. A fixed statusText_ takes precedence; without
// one the path is shown, shortened to the width of the line.
void TSxBrowseForFolderDialog::UpdateStatusText(const AnsiString& path) {
  if (!(optionsInUse_ & odStatusAvailable) || (optionsInUse_ & odNewDialogStyle) || !dialog_) return;
  AnsiString text = statusText_;
  if (text.empty()) {
    RECT dr{};
    GetWindowRect(dialog_, &dr);
    int margin = 0;
    if (HWND status = GetDlgItem(dialog_, kStatusControlId)) {
      RECT sr;
      GetWindowRect(status, &sr);
      POINT tl{sr.left, sr.top};
      ScreenToClient(dialog_, &tl);
      margin = tl.x;
    }
    // The left margin of the status control is assumed on the right side too, with 8 pixels to
    // spare. A dialog 320 wide with the control at 12 leaves 320 - 24 - 8 = 288.
    // ShortenPathToWidth raises results below 1.
    int width = (dr.right - dr.left) - 2 * margin - 8;
    HDC screen = GetDC(nullptr);
    // The memory context serves for measuring only. With no main form it keeps its default font.
    HDC dc = CreateCompatibleDC(screen);
    HFONT font = nullptr;
    if (Application && Application->MainForm()) font = Application->MainForm()->Canvas()->Font()->Handle();
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    text = ShortenPathToWidth(dc, path, width);
    // The form's font must be out of the context before the context is deleted.
    if (oldFont) SelectObject(dc, oldFont);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
  }
  SendMessageW(dialog_, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(WidePathOf(text).c_str()));
}

// Moves the dialog at most once in a run; placed_ is set before the move, so messages caused by it
// do not start another.
void TSxBrowseForFolderDialog::PlaceDialog() {
  if (placed_ || !dialog_) return;
  placed_ = true;
  RECT work{}, owner{}, client{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  // Without a usable owner window the work area takes its place, so centring on the form becomes
  // centring in the work area.
  if (!owner_ || !GetWindowRect(owner_, &owner)) owner = work;
  // A client rectangle starts at 0, 0, so right and bottom are the width and height passed on
  // below.
  GetClientRect(dialog_, &client);
  POINT p{};
  if (!FolderDialogPosition(position_, work, owner, client.right, client.bottom, GetSystemMetrics(SM_CXDLGFRAME),
                            GetSystemMetrics(SM_CYDLGFRAME), GetSystemMetrics(SM_CYCAPTION), p))
    return;
  SetWindowPos(dialog_, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
}

}  // namespace kelnor
