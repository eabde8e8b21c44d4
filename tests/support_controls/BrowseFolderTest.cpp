// The folder browse dialog: options, special-folder roots and their
// fallbacks, placement, the shell callback played through the dialog seam,
// and the real dialog under Xvfb closed by posted messages.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "support/LibraryError.h"
#include "support/SxBrowseFolder.h"
#include "tests/support_controls/ControlsFixture.h"

using namespace kelnor;

namespace {

// A null list and a list without a file-system path both come back as an empty string, so a caller
// that must tell them apart has to test the pointer itself, as the root test does with rootGiven.
AnsiString PathOfList(LPCITEMIDLIST list) {
  if (!list) return AnsiString();
  char buf[MAX_PATH] = {};
  return SHGetPathFromIDListA(list, buf) ? AnsiString(buf) : AnsiString();
}

// The buffer starts zeroed, so a failed call gives an empty string instead of garbage.
AnsiString WindowsDir() {
  char buf[MAX_PATH] = {};
  GetWindowsDirectoryA(buf, MAX_PATH);
  return buf;
}

// A folder that cannot be resolved gives an empty string. In the root test's table an empty
// expected path means "no root", so there a failed lookup changes what the case demands.
AnsiString FolderPath(int csidl) {
  char buf[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, 0, buf)) ? AnsiString(buf) : AnsiString();
}

// Case aside, and a trailing backslash aside (Wine adds one to some
// special folders).
bool SamePath(AnsiString a, AnsiString b) {
  // The loop goes over pointers so that it trims the two by-value copies themselves. The length
  // test leaves a drive root such as "C:\" whole, where the backslash is part of the path, and
  // keeps back() away from an empty string.
  for (AnsiString* s : {&a, &b})
    if (s->size() > 3 && s->back() == '\\') s->pop_back();
  return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// Restores the real shell version after a test pretends another.
struct ShellVersionGuard {
  // Passing 0 means the real version, so a table row with shell 0 can use the same guard without
  // pretending anything.
  explicit ShellVersionGuard(DWORD v) { SetShellVersionForTesting(v); }
  // The destructor sets 0, not the version that was in force before. Guards therefore do not nest:
  // the end of an inner one would also end the outer one's pretence.
  ~ShellVersionGuard() { SetShellVersionForTesting(0); }
};

class BrowseFolderTest : public ControlsTest {};

}  // namespace

// ---- options -------------------------------------------------------------------------------

TEST(BrowseFolderOptions, SetterKeepsTheSetConsistent) {
  // The starting set for most rows. The end of the test checks that a new dialog really has it, so
  // the rows built on def describe changes from the default state.
  const TOptionsDir def = odStatusAvailable | odNewDialogStyle;
  // The result depends on what changed, not just on the set asked for. Edit box and usage hint
  // exclude each other and the newly added one wins: adding the hint to an edit box drops the box
  // and brings in the new style, while adding the box to a hint drops the hint. Additions pull in
  // what they need (validate brings the edit box), and removals take their dependents along
  // (without the edit box, validate and URLs go, but files stay).
  struct Case {
    TOptionsDir from, to, expected;
  } cases[] = {
      {def, def | odValidate, def | odValidate | odEditBox},
      {def | odEditBox | odValidate | odIncludeUrls | odIncludeFiles,
       def | odValidate | odIncludeUrls | odIncludeFiles, def | odIncludeFiles},
      {def, def | odIncludeUrls, def | odIncludeUrls | odIncludeFiles | odEditBox},
      {def, def | odUsageHint, def | odUsageHint},
      {def | odUsageHint, def | odUsageHint | odEditBox, def | odEditBox},
      {odEditBox, odEditBox | odUsageHint, odUsageHint | odNewDialogStyle},
      {0, odShareable, odShareable | odNewDialogStyle},
      {odNewDialogStyle | odShareable | odUsageHint, odShareable | odUsageHint, 0},
      {def | odIncludeUrls | odIncludeFiles | odEditBox, def | odIncludeUrls | odEditBox, def | odEditBox},
      {def, odOnlyDirectory | odStatusAvailable | odNewDialogStyle, odOnlyDirectory | def},
      // A validate without an edit box cannot stay.
      {odEditBox | odValidate, odValidate, 0},
  };
  for (const Case& c : cases) {
    TSxBrowseForFolderDialog d(nullptr);
    d.SetOptions(c.from);
    // The starting set must be stored unchanged, otherwise the second call would measure a
    // different transition than the row describes. Hence the ASSERT here and an EXPECT after the
    // second call.
    ASSERT_EQ(d.Options(), c.from) << c.from;
    d.SetOptions(c.to);
    EXPECT_EQ(d.Options(), c.expected) << std::hex << c.from << " -> " << c.to;
  }
  TSxBrowseForFolderDialog d(nullptr);
  EXPECT_EQ(d.Options(), def);
  EXPECT_EQ(d.Position(), TSxFolderPos::fpScreenCenter);
  EXPECT_EQ(d.RootDirectory(), fdNoSpecialFolder);
}

TEST(BrowseFolderOptions, ShellFlagsAndWhatEachShellSupports) {
  // odOnlyDirectory maps to 0 because it has no bit in the shell's flags; it can be set without
  // showing up in what the shell receives.
  struct Flag {
    TOptionsDir option;
    UINT flag;
  } flags[] = {
      {odBrowseForComputer, 0x1000}, {odOnlyDirectory, 0},       {odOnlyPrinters, 0x2000},
      {odNoBelowDomain, 0x2},        {odSystemAncestorsOnly, 0x8}, {odFileSystemDirectoryOnly, 0x1},
      {odStatusAvailable, 0x4},      {odIncludeFiles, 0x4000},   {odIncludeUrls, 0x80},
      {odEditBox, 0x10},             {odNewDialogStyle, 0x40},   {odShareable, 0x8000},
      {odUsageHint, 0x100},          {odNoNewButtonFolder, 0x200}, {odValidate, 0x20},
  };
  // Gathers the options of the table for the checks below. An option that is added to the type but
  // not to this table is not covered by either the flag check or the version check.
  TOptionsDir all = 0;
  UINT allFlags = 0;
  for (const Flag& f : flags) {
    EXPECT_EQ(BrowseFlagsOf(f.option), f.flag) << f.option;
    all |= f.option;
    allFlags |= f.flag;
  }
  // A combined set must give the plain union of the single flags: edit box with validate, for
  // instance, is 0x10 | 0x20 = 0x30.
  EXPECT_EQ(BrowseFlagsOf(all), allFlags);

  // Options grouped by the shell version that first takes them. The groups add up as the version
  // falls: 0x0005005A loses the first group, 0x00040072 the first two, and 0x00040046 all three.
  // The limit of the last group thus lies above 0x00040046 and no higher than 0x00040071.
  const TOptionsDir v6only = odUsageHint | odNoNewButtonFolder;
  const TOptionsDir v5only = odIncludeUrls | odNewDialogStyle | odShareable;
  const TOptionsDir v471only = odIncludeFiles | odEditBox | odValidate;
  struct Shell {
    DWORD version;
    TOptionsDir dropped;
  } shells[] = {
      {0x00060000, 0},
      {0x0005005A, v6only},
      {0x00050000, v6only},
      {0x00040072, v6only | v5only},
      {0x00040071, v6only | v5only},
      {0x00040046, v6only | v5only | v471only},
      {0x00040000, v6only | v5only | v471only},
  };
  // Compares the whole remaining set, so an option dropped too many fails just as one that was
  // wrongly kept.
  for (const Shell& s : shells) EXPECT_EQ(OptionsForShell(all, s.version), all & ~s.dropped) << std::hex << s.version;
}

TEST(BrowseFolderOptions, ObjectClassesAndEnumFlags) {
  // The two arrays are paired by index, so their order must stay the same. A new class needs an
  // entry in both and a higher loop bound.
  const DWORD flags[] = {0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800};
  const TSxBrowsableObjectClass classes[] = {ocFolders, ocNonFolders, ocIncludeHidden, ocInitOnFirstNext,
                                             ocNetPrinterSrch, ocSharable, ocStorage};
  // Checks both directions per bit, so a set can go from the shell's flags to object classes and
  // back without loss.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(ObjectClassesFromEnumFlags(flags[i]), static_cast<TSxBrowsableObjectClasses>(classes[i]));
    EXPECT_EQ(EnumFlagsFromObjectClasses(classes[i]), flags[i]);
  }
  // Unknown bits are dropped.
  EXPECT_EQ(ObjectClassesFromEnumFlags(0x20 | 0x1 | 0x10000), static_cast<TSxBrowsableObjectClasses>(ocFolders));
}

// ---- special folders -----------------------------------------------------------------------

TEST(BrowseFolderSpecialFolders, FallbackChainsByShellAndPlatform) {
  // Pins the number of special folders, so a change to the list fails here before the table below
  // is trusted to cover its kinds of lookup.
  EXPECT_EQ(FromDirectoryCount, 55);
  const DWORD v4 = 0x00040000, v471 = 0x00040071, v5 = 0x00050000, v6 = 0x00060000;
  // One lookup: the folder asked for, the pretended shell and platform, and where the lookup must
  // end. endsAt differs from value when a fallback was taken: fdMyDocuments on v5 ends at
  // fdPersonal with csidl 0x05. With byPath the folder stays itself and just the way of finding it
  // changes, as for fdAppData on v4, still 0x1A.
  struct Case {
    TFromDirectory value;
    DWORD shell;
    bool nt;
    int endsAt;  // -1: none (the desktop)
    int csidl;
    bool byPath;
  } cases[] = {
      {fdNoSpecialFolder, v4, true, fdNoSpecialFolder, 0x00, false},
      {fdDesktop, v4, false, fdDesktop, 0x00, false},
      {fdMyComputer, v4, false, fdMyComputer, 0x11, false},
      {fdPersonal, v4, false, fdPersonal, 0x05, false},
      // Needs NT: elsewhere nothing, so the desktop.
      {fdCommonPrograms, v6, true, fdCommonPrograms, 0x17, false},
      {fdCommonPrograms, v6, false, -1, 0x00, false},
      // Too new for the shell and looked up by path.
      {fdAppData, v471, false, fdAppData, 0x1A, false},
      {fdAppData, v4, false, fdAppData, 0x1A, true},
      {fdInternetCache, v471, false, fdInternetCache, 0x20, true},
      {fdLocalAppData, v5, false, fdLocalAppData, 0x1C, false},
      {fdLocalAppData, v471, false, fdLocalAppData, 0x1C, true},
      {fdProgramFilesCommon, v5, false, fdProgramFilesCommon, 0x2B, true},
      {fdProgramFilesCommon, v5, true, fdProgramFilesCommon, 0x2B, false},
      // By path wins over the fallback.
      {fdMyPictures, v4, false, fdMyPictures, 0x27, true},
      // Fallbacks for folders of shell 6.
      {fdMyDocuments, v6, false, fdMyDocuments, 0x0C, false},
      {fdMyDocuments, v5, false, fdPersonal, 0x05, false},
      {fdMyVideo, v4, false, fdPersonal, 0x05, false},
      {fdCommonMusic, v5, false, fdCommonDocuments, 0x2E, false},
      {fdCommonPictures, v6, false, fdCommonPictures, 0x36, false},
      // No fallback: the desktop.
      {fdCDBurnArea, v5, true, -1, 0x00, false},
      {fdProfile, v4, true, -1, 0x00, false},
      {fdComputersNearMe, v6, true, fdComputersNearMe, 0x3D, false},
  };
  for (const Case& c : cases) {
    TSpecialFolderLookup r = ResolveSpecialFolder(c.value, c.shell, c.nt);
    // The csidl alone is not enough: fdNoSpecialFolder, fdDesktop and a lookup that found nothing
    // all give 0x00, and Value is what separates them.
    EXPECT_EQ(r.Value, c.endsAt) << c.value << " shell " << std::hex << c.shell << " nt " << c.nt;
    EXPECT_EQ(r.Csidl, c.csidl) << c.value;
    EXPECT_EQ(r.ByPath, c.byPath) << c.value;
  }
}

// The seam stands in for the shell dialog and records the root it is given, then answers as if
// cancelled. No window opens, and the interest is in what Execute prepared before the call.
TEST_F(BrowseFolderTest, RootHandedToTheShell) {
  TSeamGuard guard;
  AnsiString rootSeen;
  bool rootGiven = false;
  Seams().FileDialog = [&](TDialogRequest& r) {
    // Native is the structure meant for the shell. The root is turned into text right here, so the
    // checks afterwards do not depend on the item list outliving the run.
    auto* bi = static_cast<BROWSEINFOA*>(r.Native);
    rootGiven = bi->pidlRoot != nullptr;
    rootSeen = PathOfList(bi->pidlRoot);
    return false;
  };
  TSxBrowseForFolderDialog d(form);
  struct Case {
    DWORD shell;  // 0: the real one
    TFromDirectory root;
    AnsiString path;
    AnsiString expected;  // empty: no root (the desktop)
  } cases[] = {
      {0, fdWindows, "", WindowsDir()},
      {0, fdPersonal, "", FolderPath(CSIDL_PERSONAL)},
      {0, fdNoSpecialFolder, WindowsDir() + "\\system32", WindowsDir() + "\\system32"},
      {0, fdNoSpecialFolder, "", ""},
      // An old shell asks the folder-path function of SHFolder.dll.
      {0x00040000, fdAppData, "", FolderPath(CSIDL_APPDATA)},
      {0x00040000, fdWindows, "", WindowsDir()},
      // An older shell falls back to the personal folder.
      {0x00050000, fdMyDocuments, "", FolderPath(CSIDL_PERSONAL)},
      {0x00050000, fdCDBurnArea, "", ""},
  };
  // One dialog serves all rows, so each row also has to replace the root left by the row before:
  // the row with an empty path, for example, must clear the system32 path.
  for (const Case& c : cases) {
    // Lives for one row, covering both the setter and Execute, and puts the real version back
    // before the next row starts.
    ShellVersionGuard shell(c.shell);
    if (c.root == fdNoSpecialFolder)
      d.SetRootDirectoryPath(c.path);
    else
      d.SetRootDirectory(c.root);
    // Reset before the run, so a row that expects a root cannot pass on the previous row's answer.
    rootGiven = false;
    rootSeen.clear();
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(rootGiven, !c.expected.empty()) << c.root << " " << c.path;
    EXPECT_TRUE(SamePath(rootSeen, c.expected)) << c.root << ": " << rootSeen << " vs " << c.expected;
  }
  // Read with a special folder set, the path is that folder's; going back
  // to no special folder keeps it as the path.
  d.SetRootDirectory(fdWindows);
  EXPECT_TRUE(SamePath(d.RootDirectoryPath(), WindowsDir()));
  d.SetRootDirectory(fdNoSpecialFolder);
  EXPECT_TRUE(SamePath(d.RootDirectoryPath(), WindowsDir()));
  d.SetRootDirectory(fdPersonal);
  d.SetRootDirectoryPath("C:\\");
  // Setting a path takes the special folder away again: the two kinds of root are alternatives,
  // and the one set last counts.
  EXPECT_EQ(d.RootDirectory(), fdNoSpecialFolder);
  EXPECT_EQ(d.RootDirectoryPath(), "C:\\");
}

// ---- placement -----------------------------------------------------------------------------

TEST(BrowseFolderPlacement, PositionsOnTheWorkArea) {
  // Worked numbers: the screen centre is x = (1600 - 300) / 2 = 650 and y = (960 - 201) / 2 = 379,
  // the odd height showing that halves are cut off. The owner is 600 by 400, so the form centre is
  // 100 + 150 = 250 and 50 + 199 / 2 = 149.
  const RECT work{0, 0, 1600, 960};
  const RECT owner{100, 50, 700, 450};
  const int w = 300, h = 201, cx = 3, cy = 4, cap = 19;
  struct Case {
    TSxFolderPos pos;
    LONG x, y;
  } cases[] = {
      {TSxFolderPos::fpScreenCenter, 650, 379},
      {TSxFolderPos::fpFormCenter, 250, 149},
      {TSxFolderPos::fpTopLeft, 0, 0},
      {TSxFolderPos::fpTopRight, 1600 - 300 - 3, 0},
      {TSxFolderPos::fpBottomLeft, 0, 960 - 201 - 19 + 4},
      {TSxFolderPos::fpBottomRight, 1600 - 300 - 3, 960 - 201 - 19 - 4},
  };
  for (const Case& c : cases) {
    // Starts at a point that no row expects, so a position that was never written shows up as a
    // failure.
    POINT p{-1, -1};
    EXPECT_TRUE(FolderDialogPosition(c.pos, work, owner, w, h, cx, cy, cap, p)) << static_cast<int>(c.pos);
    EXPECT_EQ(p.x, c.x) << static_cast<int>(c.pos);
    EXPECT_EQ(p.y, c.y) << static_cast<int>(c.pos);
  }
  POINT p{-1, -1}, bl{}, br{};
  // The default placement returns false, which tells the caller to leave the window where the
  // shell put it.
  EXPECT_FALSE(FolderDialogPosition(TSxFolderPos::fpDefault, work, owner, w, h, cx, cy, cap, p));
  // The bottom corners differ by twice the frame height.
  FolderDialogPosition(TSxFolderPos::fpBottomLeft, work, owner, w, h, cx, cy, cap, bl);
  FolderDialogPosition(TSxFolderPos::fpBottomRight, work, owner, w, h, cx, cy, cap, br);
  // With these sizes the y values are 744 on the left and 736 on the right, a difference of 8.
  EXPECT_EQ(bl.y - br.y, 2 * cy);
  // A work area that does not start at the origin: the corners follow it.
  const RECT shifted{40, 30, 1640, 990};
  // Same size as the first work area but moved by (40, 30), as when a taskbar takes the left and
  // top edges.
  FolderDialogPosition(TSxFolderPos::fpTopLeft, shifted, owner, w, h, cx, cy, cap, p);
  EXPECT_EQ(p.x, 40);
  EXPECT_EQ(p.y, 30);
}

TEST(BrowseFolderPlacement, LongPathsAreShortenedInTheMiddle) {
  // A memory device context is enough for measuring text and needs no window.
  HDC dc = CreateCompatibleDC(nullptr);
  AnsiString longPath = "C:\\Materiaal\\" + std::string(20, 'a') + "\\" + std::string(20, 'b') + "\\scan.jpg";
  SIZE full{};
  GetTextExtentPoint32A(dc, longPath.c_str(), static_cast<int>(longPath.size()), &full);
  // The limit is half the measured width rather than a fixed number, so the test holds whatever
  // font the context has.
  AnsiString shortened = ShortenPathToWidth(dc, longPath, full.cx / 2);
  EXPECT_LT(shortened.size(), longPath.size());
  EXPECT_NE(shortened.find("..."), AnsiString::npos);
  // Both ends must survive the cut: the drive at the front and the file name at the back, with the
  // dots in between.
  EXPECT_EQ(shortened.substr(0, 3), "C:\\");
  EXPECT_EQ(shortened.substr(shortened.size() - 8), "scan.jpg");
  // What fits stays whole.
  EXPECT_EQ(ShortenPathToWidth(dc, "C:\\kort", full.cx), "C:\\kort");
  // An empty path comes back empty, without dots.
  EXPECT_EQ(ShortenPathToWidth(dc, "", 10), "");
  DeleteDC(dc);
}

// A path naming letters the code page lacks is shortened by its letters:
// what is left names them whole, never a cut "<U+hex>".
TEST(BrowseFolderPlacement, PathsOutsideTheCodePageAreShortenedByTheirLetters) {
  HDC dc = CreateCompatibleDC(nullptr);
  const WideString name = L"\\\u0141\u00f3d\u017a \u0396\u03c9\u03ae";  // Łódź Ζωή
  WideString wide = L"C:\\Materiaal";
  for (int i = 0; i < 6; ++i) wide += name;
  wide += L"\\scan \u0396.jpg";
  const AnsiString path = PathTextOf(wide);
  SIZE full{};
  // Measures the real letters, not the longer marked text in path, so the limits below are
  // fractions of the width a user would see.
  GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &full);
  // Different limits move the cut to different places in the repeated name, which gives a mark
  // more chances to be cut in half if shortening worked on the marked text.
  for (int width : {full.cx / 2, full.cx / 3, full.cx / 4}) {
    SCOPED_TRACE(width);
    const AnsiString shortened = ShortenPathToWidth(dc, path, width);
    // Converting back turns whole marks into letters again. A mark cut in two would not convert
    // and would leave its "<U+" behind for the search below.
    const WideString shown = WidePathOf(shortened);
    EXPECT_LT(shown.size(), wide.size());
    EXPECT_EQ(shown.find(L"<U+"), WideString::npos) << shortened;
    EXPECT_EQ(shown.substr(shown.size() - 10), L"scan \u0396.jpg");
    EXPECT_EQ(shown.substr(0, 3), L"C:\\");
  }
  DeleteDC(dc);
}

// ---- runs through the seam -----------------------------------------------------------------

TEST_F(BrowseFolderTest, RequestAndAnswerThroughTheSeam) {
  TSeamGuard guard;
  // Holds one copy per run, in order: first choice, second choice, cancel, third choice. The
  // checks below index into it.
  std::vector<TDialogRequest> asked;
  std::vector<AnsiString> titles;
  AnsiString answer = "C:\\Materiaal";
  bool choose = true;
  Seams().FileDialog = [&](TDialogRequest& r) {
    asked.push_back(r);
    auto* bi = static_cast<BROWSEINFOA*>(r.Native);
    // The title is copied out during the call, because the saved request keeps just a pointer to
    // the native structure. A null title is recorded as empty.
    titles.push_back(bi->lpszTitle ? bi->lpszTitle : "");
    // choose and answer are captured by reference, so the test steers later runs by changing them
    // without installing a new seam.
    if (!choose) return false;
    r.FileName = answer;
    // The display name travels through the shell's own buffer, separately from FileName; this is
    // where DisplayName() must get its value.
    lstrcpyA(bi->pszDisplayName, "Materiaal");
    return true;
  };
  form->SetCaption("Kelnor");
  TSxBrowseForFolderDialog d(form);
  d.SetOptions(odOnlyDirectory | odStatusAvailable | odNewDialogStyle);
  d.SetTitle("Selecteer Tavrine materiaalmap");
  d.SetDirectory("C:\\begin");

  ASSERT_TRUE(d.Execute());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Kind, TDialogRequest::dkFolder);
  EXPECT_EQ(asked[0].Owner, form->Handle());
  EXPECT_EQ(asked[0].Title, "Selecteer Tavrine materiaalmap");
  EXPECT_EQ(asked[0].InitialDir, "C:\\begin");
  // Three options were set but two bits arrive, since odOnlyDirectory has no shell flag.
  EXPECT_EQ(asked[0].Options, 0x4u | 0x40u);
  EXPECT_EQ(d.Directory(), "C:\\Materiaal");
  EXPECT_EQ(d.DisplayName(), "Materiaal");

  // Used again and again, each run returns; a cancel leaves Directory.
  answer = "D:\\Tweede";
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(d.Directory(), "D:\\Tweede");
  choose = false;
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(d.Directory(), "D:\\Tweede");
  choose = true;
  answer = "E:\\Derde";
  EXPECT_TRUE(d.Execute());
  EXPECT_EQ(d.Directory(), "E:\\Derde");
  EXPECT_EQ(asked.size(), 4u);
  // The second run starts in the folder the first one chose: the result in Directory doubles as
  // the next starting folder.
  EXPECT_EQ(asked[1].InitialDir, "C:\\Materiaal");

  // The title with a fixed status text: joined only in the new style.
  struct Case {
    const char* title;
    const char* status;
    TOptionsDir options;
    const char* shellTitle;
  } cases[] = {
      {"Titel", "", odNewDialogStyle, "Titel"},
      {"Titel", "Status", odNewDialogStyle, "Titel\rStatus"},
      {"", "Status", odNewDialogStyle, "Status"},
      {"Titel", "Status", odStatusAvailable, "Titel"},
  };
  for (const Case& c : cases) {
    d.SetTitle(c.title);
    d.SetStatusText(c.status);
    d.SetOptions(c.options);
    d.Execute();
    // Each Execute appends one title, so the last entry belongs to this row even after the four
    // earlier runs.
    EXPECT_EQ(titles.back(), c.shellTitle) << c.title << "/" << c.status;
  }
}

TEST_F(BrowseFolderTest, ShellCallbackDrivesTheEvents) {
  TSeamGuard guard;
  // The scripted shell: initialized, a selection change to the Windows
  // folder, a failed validation; the answers are recorded.
  std::vector<int> validateAnswers;
  int initialized = 0;
  std::vector<AnsiString> changes, accepts;
  bool accept = true;
  // Shared by the scripted runs below, so it must stay allocated until the last of them has
  // finished.
  LPITEMIDLIST windowsList = nullptr;
  SHParseDisplayName(AnsiToWide(WindowsDir()).c_str(), nullptr, &windowsList, 0, nullptr);
  ASSERT_NE(windowsList, nullptr);
  Seams().FileDialog = [&](TDialogRequest& r) {
    auto* bi = static_cast<BROWSEINFOA*>(r.Native);
    // The callback is a plain function pointer, so lParam is its way to the dialog object and has
    // to be passed back unchanged with each message.
    bi->lpfn(nullptr, BFFM_INITIALIZED, 0, bi->lParam);
    bi->lpfn(nullptr, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(windowsList), bi->lParam);
    // The shell can report bad text in an ANSI or a wide form. Both are sent, and both must reach
    // the event as the same string type.
    validateAnswers.push_back(
        bi->lpfn(nullptr, BFFM_VALIDATEFAILEDA, reinterpret_cast<LPARAM>("getypt"), bi->lParam));
    validateAnswers.push_back(
        bi->lpfn(nullptr, BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(L"breed"), bi->lParam));
    return false;
  };
  TSxBrowseForFolderDialog d(form);
  d.OnInitialized = [&](TObject*) { ++initialized; };
  d.OnChange = [&](TObject*, const AnsiString& dir) { changes.push_back(dir); };

  // Without the events: nothing refused, the dialog closes on bad text.
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(initialized, 1);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(SamePath(changes[0], WindowsDir()));
  // An answer of 0 lets the shell close the dialog, 1 keeps it open.
  EXPECT_EQ(validateAnswers, (std::vector<int>{0, 0}));

  std::vector<AnsiString> typed;
  // The callback's answer is the reverse of the event's canClose: true gives 0, false gives 1.
  struct Case {
    bool canClose;
    int answer;
  } cases[] = {{true, 0}, {false, 1}};
  for (const Case& c : cases) {
    validateAnswers.clear();
    typed.clear();
    d.OnValidateFailed = [&](TObject*, const AnsiString& text, bool& canClose) {
      typed.push_back(text);
      // The flag arrives as true, so a handler that does not touch it lets the dialog close.
      // OnAcceptChange follows the same pattern with ok.
      EXPECT_TRUE(canClose);
      canClose = c.canClose;
    };
    d.OnAcceptChange = [&](TObject*, const AnsiString& dir, bool& ok) {
      accepts.push_back(dir);
      EXPECT_TRUE(ok);
      ok = accept;
    };
    d.Execute();
    EXPECT_EQ(validateAnswers, (std::vector<int>{c.answer, c.answer}));
    EXPECT_EQ(typed, (std::vector<AnsiString>{"getypt", "breed"}));
  }
  // The handler was set for the two looped runs, with one selection change in each; the first run
  // had no handler. initialized counts that run too, hence 3.
  EXPECT_EQ(accepts.size(), 2u);
  EXPECT_EQ(initialized, 3);
  CoTaskMemFree(windowsList);

  // An exception in an event ends the run without a result.
  Seams().FileDialog = [&](TDialogRequest&) -> bool { throw Exception("kapot"); };
  EXPECT_FALSE(d.Execute());
}

TEST_F(BrowseFolderTest, FolderFilterAnswers) {
  TSxBrowseForFolderDialog d(form);
  // The filter is called directly, without a dialog, in the way the shell would call it. The
  // interface pointer is owned here and released at the end.
  IShellFolder* desktop = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetDesktopFolder(&desktop)));
  LPITEMIDLIST windowsList = nullptr;
  SHParseDisplayName(AnsiToWide(WindowsDir()).c_str(), nullptr, &windowsList, 0, nullptr);

  // GetEnumFlags: the shell's flags as a set, changed by the event.
  DWORD flags = 0x20 | 0x80;
  AnsiString folderSeen;
  EXPECT_EQ(d.FilterGetEnumFlags(windowsList, &flags), S_OK);
  EXPECT_EQ(flags, 0x20u | 0x80u);
  d.OnGetEnumFlags = [&](TObject*, const AnsiString& folder, TSxBrowsableObjectClasses& set) {
    folderSeen = folder;
    EXPECT_EQ(set, static_cast<TSxBrowsableObjectClasses>(ocFolders | ocIncludeHidden));
    set = ocFolders | ocNonFolders;
  };
  EXPECT_EQ(d.FilterGetEnumFlags(windowsList, &flags), S_OK);
  EXPECT_EQ(flags, 0x20u | 0x40u);
  EXPECT_TRUE(SamePath(folderSeen, WindowsDir()));
  d.OnGetEnumFlags = [&](TObject*, const AnsiString&, TSxBrowsableObjectClasses&) { throw Exception("mis"); };
  // The exception is turned into a result code, since the caller on the other side is the shell
  // and expects an HRESULT.
  EXPECT_EQ(d.FilterGetEnumFlags(windowsList, &flags), E_UNEXPECTED);

  // ShouldShow: S_OK shows, S_FALSE hides, an exception is unexpected.
  // The desktop folder takes a list relative to itself.
  PCUITEMID_CHILD child = windowsList;
  EXPECT_EQ(d.FilterShouldShow(desktop, child), S_OK);
  AnsiString itemSeen;
  d.OnShouldShow = [&](TObject*, const AnsiString& item, bool& show) {
    itemSeen = item;
    EXPECT_TRUE(show);
    show = false;
  };
  // S_FALSE counts as success for SUCCEEDED, so the exact value has to be compared to tell a
  // hidden item from a shown one.
  EXPECT_EQ(d.FilterShouldShow(desktop, child), S_FALSE);
  EXPECT_FALSE(itemSeen.empty());
  d.OnShouldShow = [&](TObject*, const AnsiString&, bool&) { throw Exception("mis"); };
  EXPECT_EQ(d.FilterShouldShow(desktop, child), E_UNEXPECTED);
  CoTaskMemFree(windowsList);
  desktop->Release();
}

TEST_F(BrowseFolderTest, TooOldAShellRaises) {
  // Below 0x00040000, the lowest version in the option and folder tables, so no reduced set of
  // options is tried: Execute raises instead.
  ShellVersionGuard shell(0x00030033);
  TSxBrowseForFolderDialog d(form);
  try {
    d.Execute();
    // Reached when Execute returns normally. Without it the test would pass with no exception at
    // all.
    FAIL() << "no exception";
  } catch (const ELibraryError& e) {
    EXPECT_EQ(e.Message(), "Shell not compatible with BrowseForFolder");
  }
}

// ---- the real dialog -----------------------------------------------------------------------

TEST_F(BrowseFolderTest, RealDialogTwiceInARowAndCancelled) {
  TSxBrowseForFolderDialog d(form);
  d.SetOptions(odOnlyDirectory | odStatusAvailable | odNewDialogStyle);
  d.SetTitle("Selecteer Tavrine materiaalmap");
  AnsiString system32 = WindowsDir() + "\\system32";
  int shown = 0;
  // Captured by reference, so the same handler presses OK in the first runs and Cancel in the
  // last.
  WPARAM command = IDOK;
  d.OnInitialized = [&](TObject*) {
    ++shown;
    EXPECT_TRUE(IsWindow(d.DialogWindow()));
    // Posted, not sent: the event runs while the dialog is still being initialized, and a posted
    // command waits in the queue until that is done.
    PostMessageA(d.DialogWindow(), WM_COMMAND, command, 0);
  };
  for (const AnsiString& start : {WindowsDir(), system32}) {
    d.SetDirectory(start);
    ASSERT_TRUE(d.Execute()) << start;
    // OK is pressed without touching the tree, so getting the start folder back proves that
    // Directory was selected when the dialog opened.
    EXPECT_TRUE(SamePath(d.Directory(), start)) << d.Directory();
    EXPECT_FALSE(d.DisplayName().empty());
  }
  command = IDCANCEL;
  d.SetDirectory(WindowsDir());
  EXPECT_FALSE(d.Execute());
  EXPECT_TRUE(SamePath(d.Directory(), WindowsDir()));
  EXPECT_EQ(shown, 3);
  // The form is usable again afterwards.
  EXPECT_TRUE(IsWindowEnabled(form->Handle()));
}

TEST_F(BrowseFolderTest, VirtualItemIsAChoiceWithItsParsingName) {
  // Computer has no file-system path; the dialog returns an item all the
  // same, and that is a choice.
  TSxBrowseForFolderDialog d(form);
  d.SetOptions(odStatusAvailable | odNewDialogStyle);
  bool selectComputer = true;
  d.OnInitialized = [&](TObject*) {
    HWND dlg = d.DialogWindow();
    if (selectComputer) {
      LPITEMIDLIST drives = nullptr;
      if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives))) {
        // With FALSE as the first parameter the shell reads the second as an item list instead of
        // a string. Sending waits for the selection to be made, so the list can be freed straight
        // after and the OK posted below finds Computer selected.
        SendMessageA(dlg, BFFM_SETSELECTIONA, FALSE, reinterpret_cast<LPARAM>(drives));
        CoTaskMemFree(drives);
      }
    }
    PostMessageA(dlg, WM_COMMAND, IDOK, 0);
  };
  ASSERT_TRUE(d.Execute());
  EXPECT_TRUE(SameText(d.Directory(), "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}")) << d.Directory();
  // The list of the selection is kept until the next run.
  ASSERT_NE(d.SelectionItemIdList(), nullptr);
  char path[MAX_PATH] = {};
  // Failure is wanted here: the kept list is the virtual item itself, which has no path.
  EXPECT_FALSE(SHGetPathFromIDListA(d.SelectionItemIdList(), path));
  // The second run takes an ordinary folder with the same dialog, which shows that the kept list
  // is replaced and not left over from the first run.
  selectComputer = false;
  d.SetDirectory(WindowsDir());
  ASSERT_TRUE(d.Execute());
  EXPECT_TRUE(SamePath(d.Directory(), WindowsDir())) << d.Directory();
  ASSERT_NE(d.SelectionItemIdList(), nullptr);
  EXPECT_TRUE(SHGetPathFromIDListA(d.SelectionItemIdList(), path));
  EXPECT_TRUE(SamePath(path, WindowsDir()));
}

TEST_F(BrowseFolderTest, RealOldStyleDialogWithStatusHelpAndPlace) {
  // A deep folder whose path does not fit the status line.
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  // The temp path already ends in a backslash, so the name is added without one.
  AnsiString deep = AnsiString(temp) + "kelnor_browse";
  std::vector<AnsiString> made;
  for (const char* part : {"\\een_heel_lange_mapnaam_voor_de_statusregel",
                           "\\nog_een_lange_mapnaam_die_niet_past", "\\en_de_laatste_map"}) {
    // Creates the current level before the next part is appended, because CreateDirectoryA makes
    // just the last level of a path. The result is not checked, so a folder left by an earlier run
    // does no harm.
    CreateDirectoryA(deep.c_str(), nullptr);
    made.push_back(deep);
    deep += part;
  }
  CreateDirectoryA(deep.c_str(), nullptr);
  made.push_back(deep);

  TSxBrowseForFolderDialog d(form);
  // Without the new style the dialog has the status line that this test reads.
  d.SetOptions(odStatusAvailable);
  d.SetPosition(TSxFolderPos::fpTopLeft);
  d.SetHelpContext(12);
  d.SetDirectory(deep);
  AnsiString status;
  HWND help = nullptr;
  char helpText[32] = {};
  RECT placed{};
  // The window is gone once Execute returns, so everything is read here. This also fixes an order:
  // status text, help button and placement must be finished before OnInitialized fires.
  d.OnInitialized = [&](TObject*) {
    HWND dlg = d.DialogWindow();
    char buf[MAX_PATH * 2] = {};
    GetDlgItemTextA(dlg, 14147, buf, sizeof buf);
    status = buf;
    help = GetDlgItem(dlg, 0xFFFF);
    if (help) GetWindowTextA(help, helpText, sizeof helpText);
    GetWindowRect(dlg, &placed);
    PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_FALSE(d.Execute());
  // The dots and the smaller length show that the path was shortened to fit the line, not simply
  // cut off by it.
  EXPECT_NE(status.find("..."), AnsiString::npos) << status;
  EXPECT_LT(status.size(), deep.size());
  EXPECT_NE(help, nullptr);
  EXPECT_STREQ(helpText, "&Help");
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(placed.left, work.left);
  EXPECT_EQ(placed.top, work.top);

  // A fixed status text is shown as it is.
  d.SetStatusText("Kies een map");
  d.Execute();
  EXPECT_EQ(status, "Kies een map");
  // Goes from the deepest folder up, since RemoveDirectoryA removes only empty folders.
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryA(it->c_str());
}
