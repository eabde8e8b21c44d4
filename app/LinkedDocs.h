// Reading Tavrine's export of linked documents ("alle_gekoppelde_bestanden.txt"):
// three header lines after a comment line, then one linked path per line.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "app/KelnorState.h"

namespace kelnor {

// Answers FileExists for many paths with one listing per distinct folder
// instead of one system call per path: a name found (without case) among a
// listed folder's files exists, and a plain name that is not listed does
// not; anything else (a name the system might find another way, a folder
// that cannot be listed, a path without a name or too long) is asked of
// the file system itself, so every answer is FileExists's.
class TExistingFiles {
 public:
  bool Exists(const AnsiString& path);
  // How many paths were answered by asking the file system (for tests).
  int SingleChecks() const { return singleChecks_; }

 private:
  // The upper-cased file names of one listed folder, kept in one block of
  // text with an open hash table of their places: a folder of a hundred
  // files costs three blocks of memory, not two hundred.
  class TNames {
   public:
    void Add(const wchar_t* name, size_t length);
    // Makes the table; Contains works after it.
    void Index();
    bool Contains(std::wstring_view name) const;

   private:
    std::wstring_view Name(uint32_t i) const;
    std::wstring text_;
    std::vector<uint32_t> ends_;   // where each name ends in text_
    std::vector<uint32_t> slots_;  // name number + 1; 0 for an empty slot
  };
  // The names of the folder that is the first length characters of path;
  // null when it could not be listed.
  const TNames* Listing(const AnsiString& path, size_t length);
  std::unordered_map<std::wstring, std::unique_ptr<TNames>> folders_;
  bool hasLast_ = false;
  AnsiString lastFolder_;
  const TNames* lastNames_ = nullptr;
  std::wstring name_;
  int singleChecks_ = 0;
};

// True when the file's bytes look like UTF-8: within blocks of 128 bytes,
// pairs whose second byte is a continuation byte count as good after a
// lead byte (0xC0 and above) and as bad after an ASCII byte. False for a
// missing file.
bool IsUtf8Text(const WideString& path);

// Decodes UTF-8 strictly as the export reader does: any malformed or cut-off
// sequence makes the whole result empty.
WideString DecodeExportUtf8(const std::string& bytes);

// The export's lines as path texts: read by its byte-order mark, a UTF-16
// one kept as read with every letter; any other then decoded as UTF-8
// when IsUtf8Text says so, else kept as read. Both the
// full read and the header read take their lines from here. False when
// the bytes looked like UTF-8 but did not decode (the lines are then
// empty).
bool LoadExportLines(const AnsiString& path, TStrings* lines);

// The full read of the export named in ExportPathEdit: fills the linked
// lists and the missing-files list. Returns true when at least one linked
// document exists.
bool OpenDocsFile(TKelnorState& s);

// The header-only read: database name and folder, material folder; then
// folder discovery. The lines are those of LoadExportLines; an export that
// does not decode changes nothing. Every failure is swallowed.
void ReadDocsFileHeader(TKelnorState& s);

// Closes the export: the linked state is emptied and the material list,
// when scanned, recomputed to show all files.
void SluitDocumentenBestand(TKelnorState& s);

}  // namespace kelnor
