// The platform's ini classes. The program's own settings class is a
// separate, stricter one; these serve units that expect the common API.
#pragma once

#include <unordered_map>

#include "Strings.h"

namespace kelnor {

class TCustomIniFile : public TObject {
  KELNOR_CLASS(TCustomIniFile, TObject)
 public:
  explicit TCustomIniFile(const AnsiString& fileName) : fileName_(fileName) {}
  const AnsiString& FileName() const { return fileName_; }

  virtual AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                                const AnsiString& def) = 0;
  virtual void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) = 0;
  virtual int ReadInteger(const AnsiString& section, const AnsiString& ident, int def);
  virtual void WriteInteger(const AnsiString& section, const AnsiString& ident, int value);
  virtual bool ReadBool(const AnsiString& section, const AnsiString& ident, bool def);
  virtual void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
  virtual double ReadFloat(const AnsiString& section, const AnsiString& ident, double def);
  virtual void WriteFloat(const AnsiString& section, const AnsiString& ident, double value);
  virtual void ReadSection(const AnsiString& section, TStrings* keys) = 0;
  virtual void ReadSections(TStrings* sections) = 0;
  virtual void ReadSectionValues(const AnsiString& section, TStrings* values) = 0;
  virtual void EraseSection(const AnsiString& section) = 0;
  virtual void DeleteKey(const AnsiString& section, const AnsiString& ident) = 0;
  virtual void UpdateFile() = 0;
  bool SectionExists(const AnsiString& section);
  virtual bool ValueExists(const AnsiString& section, const AnsiString& ident);

 private:
  AnsiString fileName_;
};

// An ini file held in memory; changes reach the disk on UpdateFile.
class TMemIniFile : public TCustomIniFile {
  KELNOR_CLASS(TMemIniFile, TCustomIniFile)
 public:
  explicit TMemIniFile(const AnsiString& fileName);
  ~TMemIniFile() override;
  AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) override;
  void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) override;
  void ReadSection(const AnsiString& section, TStrings* keys) override;
  void ReadSections(TStrings* sections) override;
  void ReadSectionValues(const AnsiString& section, TStrings* values) override;
  void EraseSection(const AnsiString& section) override;
  void DeleteKey(const AnsiString& section, const AnsiString& ident) override;
  void UpdateFile() override;
  void Clear();
  void GetStrings(TStrings* list);
  void SetStrings(TStrings* list);
  void Rename(const AnsiString& fileName, bool reload);

 private:
  TStringList* SectionList(const AnsiString& section, bool create);
  void LoadValues();
  // Every change drops the lookup tables; the next read builds them again.
  void Changed();
  TStringList* sections_;  // objects: a TStringList of "name=value" per section
  // Upper-cased section name -> first index in sections_, and per section
  // upper-cased key -> first line: reads take constant time, so a large
  // file is read in linear time.
  std::unordered_map<AnsiString, int> sectionIndex_;
  std::unordered_map<const TStringList*, std::unordered_map<AnsiString, int>> keyIndex_;
  bool indexed_ = false;
};

// An ini file through the system's profile functions (every write reaches the disk).
class TSystemIniFile : public TCustomIniFile {
  KELNOR_CLASS(TSystemIniFile, TCustomIniFile)
 public:
  explicit TSystemIniFile(const AnsiString& fileName) : TCustomIniFile(fileName) {}
  AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) override;
  void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) override;
  void ReadSection(const AnsiString& section, TStrings* keys) override;
  void ReadSections(TStrings* sections) override;
  void ReadSectionValues(const AnsiString& section, TStrings* values) override;
  void EraseSection(const AnsiString& section) override;
  void DeleteKey(const AnsiString& section, const AnsiString& ident) override;
  void UpdateFile() override;
};

}  // namespace kelnor
