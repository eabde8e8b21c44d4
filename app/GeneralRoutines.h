// Small file and text routines shared by the main window and its tools.
// Texts are 8-bit in the system code page; none of these shows a message.
#pragma once

#include <cstdint>

#include "framework/base/Strings.h"

namespace kelnor {

// The shell's "open" verb on a file, folder or web address; returns the
// shell's code unchanged (above 32 is success). The owner is the main window.
intptr_t ShellOpen(const AnsiString& target, HWND owner = nullptr);

AnsiString LeftStr(const AnsiString& s, int count);
AnsiString RightStr(const AnsiString& s, int count);
// The text without the extension of its last path component.
AnsiString StripExtension(const AnsiString& path);
// The last path component without its extension.
AnsiString FileNameWithoutExt(const AnsiString& path);
// Every occurrence replaced, left to right, case-sensitive; the replacement
// text is never searched again. An empty search text changes nothing.
AnsiString ReplaceAll(const AnsiString& source, const AnsiString& search, const AnsiString& replacement);
// The path with exactly one trailing backslash; empty stays empty.
AnsiString IncludeSingleBackslash(const AnsiString& path);

// Size of the first directory entry matching the path; -1 for none or a folder.
int64_t GetFileSizeBytes(const AnsiString& path);
// "512 bytes", "9,8 kB", "1,43 MB", "4,657 GB" in the user's number format.
AnsiString FormatSizeText(int64_t size);
AnsiString FormatSizeText(const AnsiString& path);
// Last-write time of a file (local time, two-second precision). A missing
// file raises EConvertError "Invalid argument to date encode".
TDateTime GetFileDateTime(const AnsiString& path);

// In-place quicksorts by text, ASCII letters folded; objects move along.
// Puts a text on the clipboard as Unicode text: a path text with each of
// its letters (a program that asks for ANSI text gets the code page's form
// of it from Windows), never its "<U+hex>" stand-ins. Raises when the
// clipboard cannot be had.
void PutTextOnClipboard(const AnsiString& text);

void QuickSortAsc(TStrings* list);
void QuickSortDesc(TStrings* list);

// A file name that the file system accepts, for backup archives (a path
// text: a character the code page lacks is kept).
AnsiString CleanBackupFileName(const AnsiString& name);

// Why the file system cannot take the name of the file a path text names,
// as a Dutch message that says which character it refuses; empty when it
// can. The folder part is not judged: it comes from the dialog.
AnsiString UnusableNameReason(const AnsiString& path);
// The text without characters of code 0 to 32 at both ends.
AnsiString TrimControlChars(const AnsiString& s);
WideString TrimControlChars(const WideString& s);
// The letters A-Z lower-cased, every other character as it is: the rule
// of the lists' case-insensitive search and filters.
WideString LowerCaseAZ(const WideString& s);

// Remembered state of the open and save dialogs, under section "Files" of
// the settings file, or for names also in the registry under the current
// user, in the key spelled by the settings path with the sub-key "Files".
bool StoreDialogFolder(const AnsiString& filePath, const AnsiString& key, const AnsiString& settingsPath);
bool StoreDialogName(const AnsiString& filePath, const AnsiString& key, const AnsiString& settingsPath);
bool StoreDialogNameReg(const AnsiString& filePath, const AnsiString& key, const AnsiString& settingsPath);
bool StoreDialogFilterIndex(int index, const AnsiString& key, const AnsiString& settingsPath);
AnsiString LoadDialogFolder(const AnsiString& key, const AnsiString& settingsPath);
AnsiString LoadDialogName(const AnsiString& key, const AnsiString& settingsPath);
AnsiString LoadDialogNameReg(const AnsiString& key, const AnsiString& settingsPath);
int LoadDialogFilterIndex(const AnsiString& key, const AnsiString& settingsPath);

}  // namespace kelnor
