// File and folder routines over ANSI paths in the system code page.
//
// A path text is such an ANSI path that also names files whose names hold
// characters the code page lacks: each such character stands as "<U+hex>"
// (upper-case hex, at least four digits, a character beyond U+FFFF as its
// code point). "<" and ">" never occur in a file name, and only a
// character the code page cannot write is written so, so a path text names
// exactly one file, and a name the code page can write is its own path
// text. Every routine here takes path texts, and the directory search gives
// them, so a file found is the file acted on, never a best-fit namesake.
#pragma once

#include <cstdint>
#include <string_view>

#include "SysUtils.h"

namespace kelnor {

constexpr char PathDelim = '\\';
constexpr char DriveDelim = ':';

// The path text of a wide path, and the wide path a path text names.
// The code page's own bytes for the character c (no best fit, no default
// character, and read back as c); false when the code page has none.
bool CodePageBytes(wchar_t c, char (&bytes)[8], int& count);
AnsiString PathTextOf(const WideString& path);
WideString WidePathOf(const AnsiString& text);
// True when text holds a character the code page lacks.
bool HoldsWideName(std::string_view text);
// The length of the character written as "<U+hex>" at text[at] (0 when
// none starts there); units := its UTF-16 units.
size_t WideNameCharAt(std::string_view text, size_t at, WideString* units = nullptr);

bool FileExists(const AnsiString& path);        // a file, not a folder
bool DirectoryExists(const AnsiString& path);
bool ForceDirectories(const AnsiString& path);  // creates every missing level
bool CreateDir(const AnsiString& path);
bool RemoveDir(const AnsiString& path);
bool DeleteFile(const AnsiString& path);
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);
bool CopyFileTo(const AnsiString& source, const AnsiString& target, bool failIfExists);
int64_t FileSizeOf(const AnsiString& path);     // -1 when missing
AnsiString GetCurrentDir();
bool SetCurrentDir(const AnsiString& dir);
AnsiString GetTempDir();                         // with trailing delimiter
AnsiString ModuleFileName(HMODULE module = nullptr);  // the path of a module's file; "" when none
AnsiString ExpandFileName(const AnsiString& path);

// Path splitting (the delimiter belongs to the path part).
AnsiString ExtractFilePath(const AnsiString& path);   // "C:\a\" of "C:\a\b.txt"
AnsiString ExtractFileDir(const AnsiString& path);    // "C:\a"
AnsiString ExtractFileName(const AnsiString& path);   // "b.txt"
AnsiString ExtractFileExt(const AnsiString& path);    // ".txt" (with the dot), "" when none
AnsiString ExtractFileDrive(const AnsiString& path);  // "C:" or "\\server\share"
AnsiString ChangeFileExt(const AnsiString& path, const AnsiString& ext);
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path);
bool IsPathDelimiter(const AnsiString& s, int index);  // 1-based

// Attributes (faXXX equal the FILE_ATTRIBUTE_ values).
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faNormal = 0x80;
constexpr int faAnyFile = 0x3F;
int FileGetAttr(const AnsiString& path);  // -1 when missing
int FileSetAttr(const AnsiString& path, int attr);  // 0 or the error code

// File dates: FileAge gives the DOS date-time of the last write (-1 when
// missing); FileGetDate/FileSetDate work on an open handle.
int32_t FileAge(const AnsiString& path);
bool FileAge(const AnsiString& path, TDateTime& dt);
int32_t FileGetDate(HANDLE h);
// The DOS date-time of a UTC file time, in local time; -1 when it has none.
int32_t DosTimeOf(const FILETIME& utc);
int FileSetDate(const AnsiString& path, int32_t dosDateTime);  // 0 or the error code

// A directory search. Files with the hidden, system or directory attribute
// are found only when attr asks for them; others always match. Name is the
// path text of the name found.
struct TSearchRec {
  int32_t Time = 0;  // DOS date-time of the last write
  int64_t Size = 0;
  int Attr = 0;
  AnsiString Name;
  int ExcludeAttr = 0;
  HANDLE FindHandle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW FindData{};
};
int FindFirst(const AnsiString& path, int attr, TSearchRec& rec);  // 0 or an error code
// The same search from a wide pattern, for a caller that holds the folder's
// real name rather than its path text.
int FindFirst(const WideString& pattern, int attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

}  // namespace kelnor
