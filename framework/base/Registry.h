// The registry under a root key (the current user by default).
#pragma once

#include "Strings.h"

namespace kelnor {

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry : public TObject {
  KELNOR_CLASS(TRegistry, TObject)
 public:
  explicit TRegistry(REGSAM access = KEY_ALL_ACCESS);
  ~TRegistry() override;
  HKEY RootKey() const { return root_; }
  void SetRootKey(HKEY k);
  HKEY CurrentKey() const { return current_; }
  const AnsiString& CurrentPath() const { return currentPath_; }
  REGSAM Access() const { return access_; }
  void SetAccess(REGSAM a) { access_ = a; }

  // key is relative to the current key, or to the root when it starts
  // with a backslash or no key is open.
  bool OpenKey(const AnsiString& key, bool canCreate);
  bool OpenKeyReadOnly(const AnsiString& key);
  bool CreateKey(const AnsiString& key);
  bool DeleteKey(const AnsiString& key);  // deletes the subtree
  bool KeyExists(const AnsiString& key);
  void CloseKey();
  bool ValueExists(const AnsiString& name);
  bool DeleteValue(const AnsiString& name);
  void GetValueNames(TStrings* list);
  void GetKeyNames(TStrings* list);
  TRegDataType GetDataType(const AnsiString& name);

  // Raise ERegistryException "Invalid data type for 'X'" or
  // "Failed to set data for 'X'".
  AnsiString ReadString(const AnsiString& name);  // "" when absent
  void WriteString(const AnsiString& name, const AnsiString& value);
  // The same for text the code page cannot hold (a file name in any script).
  WideString ReadWideString(const AnsiString& name);  // "" when absent
  void WriteWideString(const AnsiString& name, const WideString& value);
  void WriteExpandString(const AnsiString& name, const AnsiString& value);
  int ReadInteger(const AnsiString& name);
  void WriteInteger(const AnsiString& name, int value);
  bool ReadBool(const AnsiString& name);
  void WriteBool(const AnsiString& name, bool value);
  int ReadBinaryData(const AnsiString& name, void* buffer, int size);
  void WriteBinaryData(const AnsiString& name, const void* buffer, int size);

 private:
  HKEY GetBaseKey(bool relative) const;
  AnsiString JoinPath(const AnsiString& key) const;
  HKEY root_ = HKEY_CURRENT_USER;
  HKEY current_ = nullptr;
  AnsiString currentPath_;
  REGSAM access_;
};

}  // namespace kelnor
