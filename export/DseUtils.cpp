#include "DseUtils.h"

#include "framework/base/Files.h"

namespace kelnor {

bool ForceFolders(AnsiString path) {
  if (path.empty()) return true;
  if (path.back() == '\\' || path.back() == '/') path.pop_back();
  if (path.size() < 3 || DirectoryExists(path)) return true;
  AnsiString parent = ExtractFileDir(path);
  if (parent == path) return true;
  bool ok = ForceFolders(parent);
  return CreateDirectoryA(path.c_str(), nullptr) != 0 && ok;
}

void EnsureFileFolder(const AnsiString& fileName) {
  AnsiString dir = ExtractFileDir(fileName);
  if (!dir.empty() && !DirectoryExists(dir)) ForceFolders(dir);
}

AnsiString GetCurrentUserName() {
  char buffer[512] = {};
  DWORD size = sizeof(buffer);
  if (!GetUserNameA(buffer, &size)) return AnsiString();
  return AnsiString(buffer);
}

AnsiString OemText(const AnsiString& text) {
  if (text.empty()) return text;
  AnsiString out(text.size(), '\0');
  CharToOemBuffA(text.data(), out.data(), static_cast<DWORD>(text.size()));
  return out;
}

namespace {

const uint8_t EbcdicPrintable[95] = {
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0x5F, 0x6D,
    0x7D, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x6A, 0xD0, 0xA1,
};

}  // namespace

AnsiString EbcdicText(const AnsiString& text) {
  AnsiString out(text);
  for (char& c : out) {
    auto b = static_cast<uint8_t>(c);
    if (b >= 127)
      c = static_cast<char>(0x4B);
    else if (b >= 32)
      c = static_cast<char>(EbcdicPrintable[b - 32]);
  }
  return out;
}

AnsiString Utf8EncodeText(const AnsiString& text) {
  if (text.empty()) return text;
  WideString w = AnsiToWide(text);
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  AnsiString out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace kelnor
