// Small stateless routines over the file system, the shell and COM: file
// and folder tests, delete or recycle, creating a folder path, text
// conversion and the automation-server probe.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "framework/base/Exception.h"

// The shell's item-id list, declared only: the shell's own header is one of
// the largest there are, and only the units that walk such lists need it.
struct _ITEMIDLIST;

namespace kelnor {

KELNOR_EXCEPTION(EJclFileUtilsError, Exception)

// Options of a shell delete.
enum : unsigned {
  roSilent = 1,     // no progress, no confirmation, no error window
  roAllowUndo = 2,  // to the Recycle Bin
  roFilesOnly = 4,  // wildcards match files only
};
using TRecycleOptions = unsigned;

// True for a name that exists and is not a folder; "" gives False.
bool IsExistingFile(const AnsiString& name);
// True for a name that exists and is a folder.
bool IsExistingDirectory(const AnsiString& name);
// With recycle: a silent shell delete to the Recycle Bin; else deleted
// outright. False when the file is still there or the shell gave up.
bool DeleteFileOrRecycle(const AnsiString& name, bool recycle);
// One shell delete of name; True only when the shell finished it (an
// operation the user or the shell aborted is a failure).
bool RecycleFiles(HWND owner, const AnsiString& name, TRecycleOptions options);
// The shell flags of an option set.
FILEOP_FLAGS RecycleFlags(TRecycleOptions options);
// Creates the folder and every missing parent; raises EJclFileUtilsError
// for an empty path; False when a folder cannot be made.
bool ForceDirectoryPath(const AnsiString& path);
// The path without one trailing backslash.
AnsiString StripTrailingBackslash(const AnsiString& path);
// Frees an item-id list the shell allocated and nulls the pointer.
bool FreeItemIdList(_ITEMIDLIST*& list);
// UTF-16 to the system ANSI code page; missing characters become the code
// page's default character.
AnsiString WideToAnsiString(const WideString& text);
// True when COM resolves the ProgID to a class id; nothing is started.
bool IsProgIdRegistered(const AnsiString& progId);
bool IsExcelRegistered();

}  // namespace kelnor
