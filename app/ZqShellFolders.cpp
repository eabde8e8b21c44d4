/*
 * Looks up a Windows shell folder by its CSIDL number and keeps the shell's answer: path, display
 * name, and whether it has a place on disk. One table serves both the check of an id and the
 * search by name, so an id found by name also passes the check. SetFolderID stores an accepted id
 * and has RefreshFolder replace the cached answers together; the getters only hand out the last
 * ones.
 */
#include "app/ZqShellFolders.h"

#include <shellapi.h>
#include <shlobj.h>

#include "framework/base/Files.h"
#include "framework/base/Startup.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(EZqShellFolders, Exception)
KELNOR_IMPLEMENT(TZqSpecialFolderInfo, TComponent)

namespace {
struct CsidlRow {
  int id;
  const char* name;
};
// The shell's CSIDL constants, in alphabetical order of name.
constexpr CsidlRow kCsidls[] = {
    {0x0030, "CSIDL_ADMINTOOLS"},
    {0x001d, "CSIDL_ALTSTARTUP"},
    {0x001a, "CSIDL_APPDATA"},
    {0x000a, "CSIDL_BITBUCKET"},
    {0x003b, "CSIDL_CDBURN_AREA"},
    {0x002f, "CSIDL_COMMON_ADMINTOOLS"},
    {0x001e, "CSIDL_COMMON_ALTSTARTUP"},
    {0x0023, "CSIDL_COMMON_APPDATA"},
    {0x0019, "CSIDL_COMMON_DESKTOPDIRECTORY"},
    {0x002e, "CSIDL_COMMON_DOCUMENTS"},
    {0x001f, "CSIDL_COMMON_FAVORITES"},
    {0x0035, "CSIDL_COMMON_MUSIC"},
    {0x003a, "CSIDL_COMMON_OEM_LINKS"},
    {0x0036, "CSIDL_COMMON_PICTURES"},
    {0x0017, "CSIDL_COMMON_PROGRAMS"},
    {0x0016, "CSIDL_COMMON_STARTMENU"},
    {0x0018, "CSIDL_COMMON_STARTUP"},
    {0x002d, "CSIDL_COMMON_TEMPLATES"},
    {0x0037, "CSIDL_COMMON_VIDEO"},
    {0x003d, "CSIDL_COMPUTERSNEARME"},
    {0x0031, "CSIDL_CONNECTIONS"},
    {0x0003, "CSIDL_CONTROLS"},
    {0x0021, "CSIDL_COOKIES"},
    {0x0000, "CSIDL_DESKTOP"},
    {0x0010, "CSIDL_DESKTOPDIRECTORY"},
    {0x0011, "CSIDL_DRIVES"},
    {0x0006, "CSIDL_FAVORITES"},
    {0x0014, "CSIDL_FONTS"},
    {0x0022, "CSIDL_HISTORY"},
    {0x0001, "CSIDL_INTERNET"},
    {0x0020, "CSIDL_INTERNET_CACHE"},
    {0x001c, "CSIDL_LOCAL_APPDATA"},
    {0x000c, "CSIDL_MYDOCUMENTS"},
    {0x000d, "CSIDL_MYMUSIC"},
    {0x0027, "CSIDL_MYPICTURES"},
    {0x000e, "CSIDL_MYVIDEO"},
    {0x0013, "CSIDL_NETHOOD"},
    {0x0012, "CSIDL_NETWORK"},
    {0x0005, "CSIDL_PERSONAL"},
    {0x0004, "CSIDL_PRINTERS"},
    {0x001b, "CSIDL_PRINTHOOD"},
    {0x0028, "CSIDL_PROFILE"},
    {0x003e, "CSIDL_PROFILES"},
    {0x0026, "CSIDL_PROGRAM_FILES"},
    {0x002a, "CSIDL_PROGRAM_FILESX86"},
    {0x002b, "CSIDL_PROGRAM_FILES_COMMON"},
    {0x002c, "CSIDL_PROGRAM_FILES_COMMONX86"},
    {0x0002, "CSIDL_PROGRAMS"},
    {0x0008, "CSIDL_RECENT"},
    {0x0038, "CSIDL_RESOURCES"},
    {0x0039, "CSIDL_RESOURCES_LOCALIZED"},
    {0x0009, "CSIDL_SENDTO"},
    {0x000b, "CSIDL_STARTMENU"},
    {0x0007, "CSIDL_STARTUP"},
    {0x0025, "CSIDL_SYSTEM"},
    {0x0029, "CSIDL_SYSTEMX86"},
    {0x0015, "CSIDL_TEMPLATES"},
    {0x0024, "CSIDL_WINDOWS"},
};
// A row added or dropped stops the build until the number here is changed with it.
static_assert(sizeof(kCsidls) / sizeof(kCsidls[0]) == 58);

// Ids are not a closed range: 0x000f lies between two rows but has none itself, so it is refused.
bool IsKnownCsidl(int id) {
  for (const auto& row : kCsidls)
    if (row.id == id) return true;
  return false;
}

// OLE for the shell's item id lists: started with the program, stopped at its end.
[[maybe_unused]] const bool kOleUnit = [] {
  // Runs while the program's static data is set up, so the unit is on the list before WinMain
  // calls StartUnits.
  RegisterUnit("ZqShellFolders", urOle, [] { OleInitialize(nullptr); }, [] { OleUninitialize(); });
  return true;
}();
}  // namespace

int CsidlIdFromName(const AnsiString& name) {
  for (const auto& row : kCsidls)
    if (SameText(row.name, name)) return row.id;
  throw EZqShellFolders(Format("\"%s\" is not a valid special folder ID constant", {name}));
}

// Id 0 is the desktop. SetFolderID(0) would return early because the id is unchanged, so the first
// answer is fetched directly.
TZqSpecialFolderInfo::TZqSpecialFolderInfo(TComponent* owner) : TComponent(owner) { RefreshFolder(); }

void TZqSpecialFolderInfo::SetFolderID(int id) {
  if (id == folderId_) return;
  // Checked before anything is stored: after the exception the old id and its answers still stand.
  if (!IsKnownCsidl(id)) throw EZqShellFolders("Invalid special folder ID");
  folderId_ = id;
  RefreshFolder();
}

void TZqSpecialFolderInfo::RefreshFolder() {
  LPITEMIDLIST pidl = nullptr;
  available_ = SUCCEEDED(SHGetSpecialFolderLocation(nullptr, folderId_, &pidl)) && pidl;
  if (!available_) {
    // Old answers must not outlive a failed lookup, and an unavailable folder does not count as
    // virtual.
    folderPath_.clear();
    displayName_.clear();
    isVirtual_ = false;
    return;
  }
  wchar_t path[MAX_PATH] = {};
  // The call fails for a folder without a directory, such as the Control Panel; the empty path
  // then makes isVirtual_ true below.
  folderPath_ = SHGetPathFromIDListW(pidl, path) ? PathTextOf(path) : AnsiString();
  SHFILEINFOW info{};
  // With SHGFI_PIDL the first argument is read as an item id list, not as a path, hence the cast.
  displayName_ = SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &info, sizeof(info), SHGFI_PIDL | SHGFI_DISPLAYNAME)
                     ? PathTextOf(info.szDisplayName)
                     : AnsiString();
  isVirtual_ = folderPath_.empty();
  IMalloc* malloc = nullptr;
  // The list belongs to this method once the shell has returned it, and goes back only after its
  // last use above.
  if (SUCCEEDED(SHGetMalloc(&malloc)) && malloc) {
    malloc->Free(pidl);
    malloc->Release();
  } else {
    CoTaskMemFree(pidl);
  }
}

}  // namespace kelnor
