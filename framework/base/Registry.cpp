/*
 * Wraps the Windows registry around a root key and at most one open current key. A key name with a
 * leading backslash starts at the root; another name starts at the current key, or at the root
 * when none is open. Value calls work on the current key, so OpenKey has to succeed first. Without
 * an open key the string and binary reads return empty results, while ReadInteger and the writes
 * raise ERegistryException. The current handle belongs to the object and is closed when another
 * key is opened, the root changes or the object is destroyed.
 */
#include "Registry.h"

#include <algorithm>
#include <vector>

#include "SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TRegistry, TObject)

namespace {
// An empty name counts as relative, so it refers to the current key, or to the root when none is
// open.
bool IsRelative(const AnsiString& key) { return key.empty() || key[0] != '\\'; }

AnsiString StripLeadingDelimiter(const AnsiString& key) { return IsRelative(key) ? key : key.substr(1); }

[[noreturn]] void ReadError(const AnsiString& name) {
  throw ERegistryException("Invalid data type for '" + name + "'");
}

[[noreturn]] void WriteError(const AnsiString& name) {
  throw ERegistryException("Failed to set data for '" + name + "'");
}
}  // namespace

TRegistry::TRegistry(REGSAM access) : access_(access) {}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY k) {
  if (k == root_) return;
  // The open key lies under the old root, so it cannot stay current; setting the same root again
  // keeps it open.
  CloseKey();
  root_ = k;
}

HKEY TRegistry::GetBaseKey(bool relative) const { return (current_ && relative) ? current_ : root_; }

// The path of key after opening it: relative keys extend the current path.
AnsiString TRegistry::JoinPath(const AnsiString& key) const {
  // The path is kept without a leading backslash. With "Software" open, "Kelnor" gives
  // "Software\Kelnor", while "\Kelnor" gives just "Kelnor".
  AnsiString sub = StripLeadingDelimiter(key);
  if (current_ && IsRelative(key)) return currentPath_.empty() ? sub : currentPath_ + "\\" + sub;
  return sub;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
  bool relative = IsRelative(key);
  AnsiString sub = StripLeadingDelimiter(key);
  HKEY opened = nullptr;
  LONG rc;
  // An empty name has nothing to create, so it reopens the base key even when canCreate is set.
  if (!canCreate || sub.empty()) {
    rc = RegOpenKeyExA(GetBaseKey(relative), sub.c_str(), 0, access_, &opened);
  } else {
    DWORD disposition = 0;
    rc = RegCreateKeyExA(GetBaseKey(relative), sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr,
                         &opened, &disposition);
  }
  // On failure the key that was open before stays current, with its path.
  if (rc != ERROR_SUCCESS) return false;
  // The path must be worked out before CloseKey, which clears the current key and path that a
  // relative name extends.
  AnsiString path = JoinPath(key);
  CloseKey();
  current_ = opened;
  currentPath_ = path;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) {
  REGSAM saved = access_;
  // OpenKey takes its rights from access_, so they are swapped for this one call; later opens use
  // the earlier rights again.
  access_ = KEY_READ;
  bool ok = OpenKey(key, false);
  access_ = saved;
  return ok;
}

// Makes the key without opening it as the current one. A key that already exists also gives true,
// because RegCreateKeyExA then simply opens it.
bool TRegistry::CreateKey(const AnsiString& key) {
  AnsiString sub = StripLeadingDelimiter(key);
  if (sub.empty()) return false;
  HKEY created = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(GetBaseKey(IsRelative(key)), sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_,
                      nullptr, &created, &disposition) != ERROR_SUCCESS)
    return false;
  RegCloseKey(created);
  return true;
}

bool TRegistry::DeleteKey(const AnsiString& key) {
  AnsiString sub = StripLeadingDelimiter(key);
  // An empty name would mean the base key itself: never wipe a whole root.
  if (sub.empty()) return false;
  HKEY base = GetBaseKey(IsRelative(key));
  if (RegDeleteTreeA(base, sub.c_str()) == ERROR_SUCCESS) {
    // Some systems leave the emptied key itself behind.
    RegDeleteKeyA(base, sub.c_str());
    return true;
  }
  // The tree call failed, so try a plain delete, which works only on a key without subkeys.
  return RegDeleteKeyA(base, sub.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const AnsiString& key) {
  HKEY k = nullptr;
  // Asks for its own read rights and not access_, so the answer does not depend on how this object
  // opens keys. A key that refuses these rights is reported as absent.
  if (RegOpenKeyExA(GetBaseKey(IsRelative(key)), StripLeadingDelimiter(key).c_str(), 0,
                    STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &k) != ERROR_SUCCESS)
    return false;
  RegCloseKey(k);
  return true;
}

void TRegistry::CloseKey() {
  // Makes repeated calls harmless, as when the destructor runs after an explicit close.
  if (!current_) return;
  RegCloseKey(current_);
  current_ = nullptr;
  currentPath_.clear();
}

bool TRegistry::ValueExists(const AnsiString& name) {
  if (!current_) return false;
  return RegQueryValueExA(current_, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::DeleteValue(const AnsiString& name) {
  if (!current_) return false;
  return RegDeleteValueA(current_, name.c_str()) == ERROR_SUCCESS;
}

void TRegistry::GetValueNames(TStrings* list) {
  list->Clear();
  if (!current_) return;
  DWORD count = 0, maxLen = 0;
  if (RegQueryInfoKeyA(current_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxLen, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return;
  // The reported longest name leaves out the terminating NUL, which the enumeration call needs
  // room for.
  std::vector<char> buffer(maxLen + 2);
  for (DWORD i = 0; i < count; ++i) {
    // Each call overwrites len with the length of the name it returned, so the full buffer size is
    // set again every time round.
    DWORD len = static_cast<DWORD>(buffer.size());
    if (RegEnumValueA(current_, i, buffer.data(), &len, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      list->Add(AnsiString(buffer.data(), len));
  }
}

void TRegistry::GetKeyNames(TStrings* list) {
  list->Clear();
  if (!current_) return;
  DWORD count = 0, maxLen = 0;
  if (RegQueryInfoKeyA(current_, nullptr, nullptr, nullptr, &count, &maxLen, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return;
  std::vector<char> buffer(maxLen + 2);
  // A subkey that cannot be read is skipped, so the list may hold fewer than count names.
  for (DWORD i = 0; i < count; ++i) {
    DWORD len = static_cast<DWORD>(buffer.size());
    if (RegEnumKeyExA(current_, i, buffer.data(), &len, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      list->Add(AnsiString(buffer.data(), len));
  }
}

// A missing value, no open key and a type outside the four cases below all give rdUnknown.
TRegDataType TRegistry::GetDataType(const AnsiString& name) {
  DWORD type = 0;
  if (!current_ || RegQueryValueExA(current_, name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
    return rdUnknown;
  switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

// Asks for the size first, then for the data. A missing value gives an empty string, but one of a
// non-string type raises.
AnsiString TRegistry::ReadString(const AnsiString& name) {
  if (!current_) return AnsiString();
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(current_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return AnsiString();
  if (type != REG_SZ && type != REG_EXPAND_SZ) ReadError(name);
  if (size == 0) return AnsiString();
  // The extra byte leaves room for a NUL when the stored data has none: 3 bytes of data get a
  // buffer of 4.
  std::vector<char> buffer(size + 1);
  // The value may grow between the two calls; ask again with the new size.
  LONG rc;
  while ((rc = RegQueryValueExA(current_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                &size)) == ERROR_MORE_DATA)
    buffer.resize(size + 1);
  if (rc != ERROR_SUCCESS) return AnsiString();
  // The value may have been replaced by one of another type since the first query, so the type is
  // checked again.
  if (type != REG_SZ && type != REG_EXPAND_SZ) ReadError(name);
  buffer[size] = '\0';
  return AnsiString(buffer.data());  // up to the first NUL, which need not be stored
}

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
  // The size includes the terminating NUL: "abc" is written as 4 bytes.
  if (!current_ || RegSetValueExA(current_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS)
    WriteError(name);
}

// Works as ReadString does but through the wide calls, so characters outside the ANSI code page
// survive.
WideString TRegistry::ReadWideString(const AnsiString& name) {
  if (!current_) return WideString();
  const WideString wname = AnsiToWide(name);
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(current_, wname.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return WideString();
  if (type != REG_SZ && type != REG_EXPAND_SZ) ReadError(name);
  if (size == 0) return WideString();
  // The registry counts bytes, the buffer wide characters: 8 bytes give 4 units, plus one for the
  // NUL.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1);
  LONG rc;
  while ((rc = RegQueryValueExW(current_, wname.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                &size)) == ERROR_MORE_DATA)
    buffer.resize(size / sizeof(wchar_t) + 1);
  if (rc != ERROR_SUCCESS) return WideString();
  if (type != REG_SZ && type != REG_EXPAND_SZ) ReadError(name);
  // The clamp keeps the NUL inside the buffer whatever size the last call reported.
  buffer[std::min<size_t>(size / sizeof(wchar_t), buffer.size() - 1)] = L'\0';
  return WideString(buffer.data());
}

void TRegistry::WriteWideString(const AnsiString& name, const WideString& value) {
  // The size is in bytes with the NUL included: "ab" takes (2 + 1) * 2 = 6.
  if (!current_ || RegSetValueExW(current_, AnsiToWide(name).c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
    WriteError(name);
}

// Stores the text with its %NAME% references as they are; ReadString returns them unexpanded too.
void TRegistry::WriteExpandString(const AnsiString& name, const AnsiString& value) {
  if (!current_ || RegSetValueExA(current_, name.c_str(), 0, REG_EXPAND_SZ,
                                  reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS)
    WriteError(name);
}

int TRegistry::ReadInteger(const AnsiString& name) {
  DWORD type = 0, value = 0, size = sizeof value;
  // There is no default to fall back on: a missing value, another type or a wrong size raises, so
  // callers that expect gaps should ask ValueExists first.
  if (!current_ || RegQueryValueExA(current_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                    &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    ReadError(name);
  return static_cast<int>(value);
}

void TRegistry::WriteInteger(const AnsiString& name, int value) {
  // Negative numbers keep their bits: -1 is stored as 0xFFFFFFFF and ReadInteger turns it back
  // into -1.
  DWORD v = static_cast<DWORD>(value);
  if (!current_ || RegSetValueExA(current_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                                  sizeof v) != ERROR_SUCCESS)
    WriteError(name);
}

bool TRegistry::ReadBool(const AnsiString& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(const AnsiString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

// Returns the number of bytes copied, or 0 when the value is missing. Data larger than the buffer
// raises and is not cut short: 16 stored bytes do not fit a size of 8.
int TRegistry::ReadBinaryData(const AnsiString& name, void* buffer, int size) {
  if (!current_) return 0;
  DWORD type = 0, dataSize = 0;
  if (RegQueryValueExA(current_, name.c_str(), nullptr, &type, nullptr, &dataSize) != ERROR_SUCCESS) return 0;
  // A negative size is refused before the cast, which would turn -1 into 4294967295 and let any
  // data pass.
  if ((type != REG_BINARY && type != REG_NONE) || size < 0 || dataSize > static_cast<DWORD>(size)) ReadError(name);
  // dataSize still holds the size from the first query, already known to fit, so a value that has
  // grown since fails here and does not overrun the buffer.
  if (RegQueryValueExA(current_, name.c_str(), nullptr, &type, static_cast<BYTE*>(buffer), &dataSize) !=
      ERROR_SUCCESS)
    ReadError(name);
  return static_cast<int>(dataSize);
}

void TRegistry::WriteBinaryData(const AnsiString& name, const void* buffer, int size) {
  // A negative size must be caught before it is cast to an unsigned count.
  if (!current_ || size < 0 ||
      RegSetValueExA(current_, name.c_str(), 0, REG_BINARY, static_cast<const BYTE*>(buffer),
                     static_cast<DWORD>(size)) != ERROR_SUCCESS)
    WriteError(name);
}

}  // namespace kelnor
