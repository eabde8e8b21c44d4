// The program's own settings-file class: the whole ini file held as lines,
// section and key names compared without regard to ASCII case, and the file
// saved after every write. It never raises: a missing or unreadable file
// reads as empty, a bad number reads as the default, a failed save is lost.
#pragma once

#include <vector>

#include "framework/base/SysUtils.h"

namespace kelnor {

// How the lines of an ini file are read: the program's own settings are
// the code page's bytes as they stand (names outside it as "<U+hex>");
// another program's file is read in the encoding its byte-order mark or
// the shape of its bytes tells, its values given back as path texts, and
// it is never written.
enum class TIniText { CodePage, OtherProgram };

class TIniFile : public TObject {
  KELNOR_CLASS(TIniFile, TObject)
 public:
  explicit TIniFile(const AnsiString& fileName, TIniText text = TIniText::CodePage);
  ~TIniFile() override;
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const AnsiString& FileName() const { return FFileName; }

  AnsiString ReadString(const AnsiString& section, const AnsiString& key, const AnsiString& def) const;
  int ReadInteger(const AnsiString& section, const AnsiString& key, int def) const;
  double ReadFloat(const AnsiString& section, const AnsiString& key, double def) const;
  bool ReadBool(const AnsiString& section, const AnsiString& key, bool def) const;

  void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value);
  void WriteInteger(const AnsiString& section, const AnsiString& key, int value);
  void WriteFloat(const AnsiString& section, const AnsiString& key, double value);
  void WriteBool(const AnsiString& section, const AnsiString& key, bool value);

  // Changes the lines in memory only.
  void PutValue(const AnsiString& section, const AnsiString& key, const AnsiString& value);
  // Writes the lines back to the file; failures are ignored. A file that
  // exists but could not be read when this object was made is never
  // written: it keeps every setting it holds; nor is another program's.
  void UpdateFile();

 private:
  // Index of the key line, or -1.
  int FindKeyLine(const AnsiString& section, const AnsiString& key) const;

  bool FArchiveBeforeSave = true;
  bool FUnreadable = false;
  TIniText FText = TIniText::CodePage;
  AnsiString FFileName;
  std::vector<AnsiString> FLines;  // exactly as read, in file order
};

}  // namespace kelnor
