// The history combo box: remembers the texts entered, newest first, in a
// wide-text ini file (or the registry), one section per combo box.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>

#include "skinned_toolbar/SbEditors.h"
#include "unicode/UniStringList.h"

namespace kelnor {

// Characters below code 33 removed at both ends.
WideString WideTrim(const WideString& s);
// The first / last n characters; the whole string when not longer.
WideString WideLeftStr(const WideString& s, int n);
WideString WideRightStr(const WideString& s, int n);

// A small line-based ini file kept in UTF-16 (FF FE, CR LF). Section and
// key names compare without regard to case. Every write and erase saves the
// whole file; failures while loading or saving are ignored.
class TWideIniFile : public TObject {
 public:
  explicit TWideIniFile(const WideString& fileName);
  // Saves what a failed save left unsaved, then frees the lines.
  ~TWideIniFile() override;
  TWideIniFile(const TWideIniFile&) = delete;
  TWideIniFile& operator=(const TWideIniFile&) = delete;

  WideString ReadString(const WideString& section, const WideString& key, const WideString& def);
  void WriteString(const WideString& section, const WideString& key, const WideString& value);
  int ReadInteger(const WideString& section, const WideString& key, int def);
  void WriteInteger(const WideString& section, const WideString& key, int value);
  // True when the section holds a line for the key (its value may be empty).
  bool ValueExists(const WideString& section, const WideString& key);
  void EraseSection(const WideString& section);
  void UpdateFile();
  // Every key of the section (upper-cased, as names compare) with its value
  // as ReadString gives it; the first line of a key wins, as in ReadString.
  // One pass over the file, for readers of many keys.
  std::unordered_map<WideString, WideString> ReadSectionValues(const WideString& section) const;
  // Erases the section and writes it anew at the end with these keys and
  // values in order, then saves once: the same file as EraseSection
  // followed by a WriteString per key, in one pass.
  void ReplaceSection(const WideString& section, const std::vector<std::pair<WideString, WideString>>& values);

  // False when the file exists but could not be read: the lines are empty
  // and nothing is ever written to the file.
  bool Readable() const { return readable_; }
  bool ClearReadOnly() const { return clearReadOnly_; }
  void SetClearReadOnly(bool v) { clearReadOnly_ = v; }
  const WideString& FileName() const { return fileName_; }
  TUniStringList* Lines() const { return lines_; }

 private:
  // Index of the key's line inside the section, or -1.
  int FindKey(const WideString& section, const WideString& key) const;
  void PutString(const WideString& section, const WideString& key, const WideString& value);
  // Deletes the first header of the section and its lines, without saving.
  void RemoveSection(const WideString& section);
  bool clearReadOnly_ = true;
  bool readable_ = true;
  bool unsaved_ = false;  // a save failed since the last change
  WideString fileName_;
  TUniStringList* lines_;
};

class TsbHstcbo : public TSbComboBox {
  KELNOR_CLASS(TsbHstcbo, TSbComboBox)
 public:
  explicit TsbHstcbo(TComponent* owner = nullptr);

  const WideString& SaveKey() const { return saveKey_; }
  void SetSaveKey(const WideString& v) { saveKey_ = v; }
  const WideString& SaveSection() const { return saveSection_; }
  void SetSaveSection(const WideString& v) { saveSection_ = v; }
  int MaxHistoryLength() const { return maxHistoryLength_; }
  void SetMaxHistoryLength(int v) { maxHistoryLength_ = v; }
  bool ShowText() const { return showText_; }
  void SetShowText(bool v) { showText_ = v; }
  const WideString& Prefix() const { return prefix_; }
  void SetPrefix(const WideString& v) { prefix_ = v; }
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool v) { autoSelect_ = v; }
  bool UseReg() const { return useReg_; }
  void SetUseReg(bool v) { useReg_ = v; }
  const WideString& IniFile() const { return iniFile_; }
  void SetIniFile(const WideString& v) { iniFile_ = v; }

  // Appends the stored history to the list.
  void LoadHistory();
  // Adds the current text, then writes the whole history to the store.
  void SaveHistory();
  // Writes the list to the store as it stands: the current text is not
  // added and the list is not shortened to MaxHistoryLength.
  void StoreHistory();
  // Puts a text at the top of the list (an empty text changes nothing).
  void AddToHistory(const WideString& text);

 private:
  void Deselect();
  WideString saveKey_ = L"SaveCombo";
  WideString saveSection_ = L"HistoryComboBox";
  int maxHistoryLength_ = 9;
  bool showText_ = false;
  WideString prefix_ = L"Hist";
  bool autoSelect_ = false;
  bool useReg_ = false;
  WideString iniFile_;
  // The last load found the history file but could not read it.
  bool historyUnread_ = false;
};

}  // namespace kelnor
