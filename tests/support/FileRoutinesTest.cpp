/*
 * Checks the file helpers against the real file system, with a scratch folder per test so that
 * runs don't meet each other's files. Deleting is covered at three levels: the option-to-flag
 * mapping, the result of a real delete or recycle, and a shell call replaced through the seam to
 * force a failure. The recycling test also looks into the trash folder Wine uses, and skips that
 * part when the file can't be found there. The remaining tests cover text conversion, ProgID
 * lookup and the release of shell item lists.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <fstream>

#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "support/FileRoutines.h"

using namespace kelnor;

namespace {

// A fresh folder under the temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    // The tick count separates runs, and the counter separates folders made within one tick of the
    // same run.
    path_ = AnsiString(base) + "kelnor_support_" + IntToStr(::GetTickCount()) + "_" + IntToStr(counter_++);
    CreateDirectoryA(path_.c_str(), nullptr);
  }
  ~TempDir() {
    // The shell reads pFrom as a list of strings ended by an extra null, so the path needs more
    // than its own terminator. Without it the shell would read on past the path.
    AnsiString cmd = path_ + '\0' + '\0';
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = cmd.c_str();
    // No dialog may appear, since a test run has nobody to answer it. FOF_ALLOWUNDO is left out,
    // so the folder doesn't end up in the Recycle Bin.
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    SHFileOperationA(&op);
  }
  const AnsiString& Path() const { return path_; }
  AnsiString File(const AnsiString& name, const char* text = "x") const {
    AnsiString p = path_ + "\\" + name;
    // The stream is a temporary, so the file is closed at the end of this statement and no open
    // handle hinders a later delete.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

 private:
  AnsiString path_;
  static inline int counter_ = 0;
};

}  // namespace

TEST(FileRoutines, ExistenceTestsTellFilesFromFolders) {
  TempDir dir;
  AnsiString file = dir.File("a.txt");
  struct Case {
    AnsiString name;
    bool isFile, isDir;
  } cases[] = {
      {file, true, false},
      {dir.Path(), false, true},
      {dir.Path() + "\\missing.txt", false, false},
      {"", false, false},
  };
  // Each name is put to both functions, so a file must also be refused as a folder and the
  // reverse. A missing path and an empty name are refused by both.
  for (const Case& c : cases) {
    EXPECT_EQ(IsExistingFile(c.name), c.isFile) << c.name;
    EXPECT_EQ(IsExistingDirectory(c.name), c.isDir) << c.name;
  }
}

TEST(FileRoutines, StripTrailingBackslashRemovesOneOnly) {
  EXPECT_EQ(StripTrailingBackslash("C:\\a\\"), "C:\\a");
  // Two trailing backslashes shrink to one, so the function doesn't loop until none is left.
  EXPECT_EQ(StripTrailingBackslash("C:\\a\\\\"), "C:\\a\\");
  EXPECT_EQ(StripTrailingBackslash("C:\\a"), "C:\\a");
  EXPECT_EQ(StripTrailingBackslash(""), "");
}

TEST(FileRoutines, ForceDirectoryPathCreatesMissingLevels) {
  TempDir dir;
  // A bare drive has no folder to create, yet it counts as success with or without its backslash.
  EXPECT_TRUE(ForceDirectoryPath("C:"));
  EXPECT_TRUE(ForceDirectoryPath("C:\\"));
  AnsiString deep = dir.Path() + "\\one\\two\\three";
  EXPECT_TRUE(ForceDirectoryPath(deep));
  // The middle level is checked by itself: only the scratch folder existed, so "one" and "two" had
  // to be made before "three".
  EXPECT_TRUE(IsExistingDirectory(dir.Path() + "\\one\\two"));
  EXPECT_TRUE(IsExistingDirectory(deep));
  // A trailing backslash names the same folder; an existing one is fine.
  AnsiString other = dir.Path() + "\\four\\";
  EXPECT_TRUE(ForceDirectoryPath(other));
  EXPECT_TRUE(IsExistingDirectory(dir.Path() + "\\four"));
  EXPECT_TRUE(ForceDirectoryPath(deep + "\\"));
}

TEST(FileRoutines, ForceDirectoryPathFailsOnFileInTheWayAndRaisesOnEmpty) {
  TempDir dir;
  AnsiString file = dir.File("blocker");
  // "blocker" is a file, so no folder can be made below it. This failure is reported by the
  // result, while the empty path below raises an exception.
  EXPECT_FALSE(ForceDirectoryPath(file + "\\sub"));
  try {
    ForceDirectoryPath("");
    // FAIL leaves the test at once; it is reached only if the call above returned normally.
    FAIL() << "no exception";
  } catch (const EJclFileUtilsError& e) {
    EXPECT_EQ(e.Message(), "Unable to create directory");
  }
}

TEST(FileRoutines, RecycleFlagsFollowTheOptions) {
  // The flags combine by OR: 0x614 for silent, 0x40 for undo and 0x80 for files only give 0x6D4
  // together.
  struct Case {
    TRecycleOptions options;
    unsigned flags;
  } cases[] = {{0, 0}, {roSilent, 0x614}, {roAllowUndo, 0x40}, {roFilesOnly, 0x80},
               {roSilent | roAllowUndo | roFilesOnly, 0x6D4}};
  for (const Case& c : cases) EXPECT_EQ(RecycleFlags(c.options), c.flags) << c.options;
}

TEST(FileRoutines, RecycledFileLeavesItsFolder) {
  TempDir dir;
  AnsiString file = dir.File("gone.txt");
  ASSERT_TRUE(IsExistingFile(file));
  // The second argument chooses the Recycle Bin; with false, as further down, the file is deleted
  // outright. Both ways must leave the folder without the file.
  EXPECT_TRUE(DeleteFileOrRecycle(file, true));
  EXPECT_FALSE(IsExistingFile(file));
  // The folder's other files stay.
  AnsiString kept = dir.File("kept.txt");
  AnsiString deleted = dir.File("deleted.txt");
  EXPECT_TRUE(DeleteFileOrRecycle(deleted, false));
  EXPECT_FALSE(IsExistingFile(deleted));
  EXPECT_TRUE(IsExistingFile(kept));
}

TEST(FileRoutines, MissingFileIsAFailureInBothModes) {
  TempDir dir;
  AnsiString missing = dir.Path() + "\\nothing.txt";
  // Deleting something that isn't there is not treated as already done: the caller gets false
  // either way.
  EXPECT_FALSE(DeleteFileOrRecycle(missing, true));
  EXPECT_FALSE(DeleteFileOrRecycle(missing, false));
}

TEST(FileRoutines, AbortedShellDeleteIsReportedAsFailure) {
  TempDir dir;
  AnsiString file = dir.File("stays.txt");
  TSeamGuard guard;
  std::vector<AnsiString> asked;
  unsigned askedFlags = 0;
  // Starts as a non-null value, so the null check below proves that the replacement was called and
  // received no owner window.
  HWND askedOwner = reinterpret_cast<HWND>(1);
  // The replacement records its arguments and touches no file, which is why the file must still
  // exist afterwards.
  Seams().RecycleFiles = [&](HWND owner, const std::vector<AnsiString>& files, unsigned flags) {
    askedOwner = owner;
    asked = files;
    askedFlags = flags;
    return static_cast<int>(ERROR_CANCELLED);  // the shell gave up half-way
  };
  // Any result other than success from the seam has to come back as false; here it is
  // ERROR_CANCELLED.
  EXPECT_FALSE(DeleteFileOrRecycle(file, true));
  EXPECT_EQ(askedOwner, nullptr);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], file);
  // 0x6D4 is the full set of options: recycling through DeleteFileOrRecycle is silent, undoable
  // and limited to files.
  EXPECT_EQ(askedFlags, 0x6D4u);
  EXPECT_TRUE(IsExistingFile(file));
  // The replacement is still in place, so the lower-level function is seen to pass on the same
  // failure.
  EXPECT_FALSE(RecycleFiles(nullptr, file, roAllowUndo));
}

// The folder of files in the Recycle Bin that Wine keeps for the user (the
// desktop's trash), or empty when there is none to look at.
AnsiString TrashFilesFolder() {
  // Wine names the user's home as "\\??\\Z:\\home\\user".
  char buf[MAX_PATH] = {};
  // A result of 0 means the variable isn't set, as on a real Windows, and the caller then skips
  // its look into the trash.
  if (!GetEnvironmentVariableA("WINEHOMEDIR", buf, MAX_PATH)) return AnsiString();
  AnsiString home = buf;
  if (home.compare(0, 4, "\\??\\") == 0) home.erase(0, 4);
  return IncludeTrailingPathDelimiter(home) + ".local\\share\\Trash\\files\\";
}

TEST(FileRoutines, OnlyAllowUndoSendsToTheRecycleBin) {
  TempDir dir;
  // The trash outlives the scratch folder and is shared between runs, so the names carry process
  // id and tick count to avoid finding an older file.
  const AnsiString stamp = IntToStr(GetCurrentProcessId()) + "_" + IntToStr(::GetTickCount());
  const AnsiString undo = dir.File("kelnor_undo_" + stamp + ".txt");
  const AnsiString gone = dir.File("kelnor_gone_" + stamp + ".txt");
  // The default seam hands the shell the options as they are: silent with
  // undo goes to the Recycle Bin, silent without undo deletes outright.
  EXPECT_TRUE(RecycleFiles(nullptr, undo, roSilent | roAllowUndo));
  EXPECT_TRUE(RecycleFiles(nullptr, gone, roSilent));
  EXPECT_FALSE(IsExistingFile(undo));
  EXPECT_FALSE(IsExistingFile(gone));
  const AnsiString trash = TrashFilesFolder();
  // The undo file must be found first. Otherwise the absence of the other file would prove
  // nothing, as this might be the wrong folder.
  if (trash.empty() || !IsExistingFile(trash + ExtractFileName(undo)))
    GTEST_SKIP() << "no Recycle Bin to look into under " << trash;
  EXPECT_FALSE(IsExistingFile(trash + ExtractFileName(gone)));
  // TempDir can't clean up the trash, so the test removes the file and its matching record in the
  // sibling info folder.
  DeleteFileA((trash + ExtractFileName(undo)).c_str());
  DeleteFileA((trash + "..\\info\\" + ExtractFileName(undo) + ".trashinfo").c_str());
  // Option set 0 gives the shell flags 0.
  EXPECT_EQ(RecycleFlags(0), 0u);
}

TEST(FileRoutines, WideToAnsiStringReplacesMissingCharacters) {
  EXPECT_EQ(WideToAnsiString(L""), "");
  // In code page 1252 e-acute is 0xE9; a CJK character has no place.
  EXPECT_EQ(WideToAnsiString(L"caf\u00e9 \u4e2d"), "caf\xe9 ?");
}

TEST(FileRoutines, ProgIdProbe) {
  // No spreadsheet server in this environment; a made-up name is never there.
  EXPECT_FALSE(IsExcelRegistered());
  EXPECT_FALSE(IsProgIdRegistered("Kelnor.NoSuchServer.1"));
  // An empty name must simply give false, not an error.
  EXPECT_FALSE(IsProgIdRegistered(""));
  // A class that every Windows (and Wine) registers resolves.
  EXPECT_TRUE(IsProgIdRegistered("Scripting.FileSystemObject"));
}

TEST(FileRoutines, FreeItemIdListFreesOnlyShellMemory) {
  LPITEMIDLIST none = nullptr;
  // A null list counts as freed, so callers needn't test for it first.
  EXPECT_TRUE(FreeItemIdList(none));
  EXPECT_EQ(none, nullptr);

  LPITEMIDLIST desktop = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop), S_OK);
  ASSERT_NE(desktop, nullptr);
  // The shell allocated this list and the caller has to free it. The variable is passed by
  // reference and set to null, which guards against a second release.
  EXPECT_TRUE(FreeItemIdList(desktop));
  EXPECT_EQ(desktop, nullptr);
}
