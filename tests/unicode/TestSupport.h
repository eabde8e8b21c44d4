// Helpers shared by the wide text tests: a scope that makes the layer take
// its ANSI branches, and a temporary folder that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/base/Seams.h"
#include "unicode/UniSysUtils.h"
#include "unicode/UniSystem.h"

namespace kelnor::testing_support {

// While alive, the OS-version seam reports a Windows 98 system (platform 1,
// version 4.10), and the layer's start-up has run again under it: every
// wrapper takes its ANSI branch. Afterwards the real flags come back.
class AnsiPlatformScope {
 public:
  AnsiPlatformScope() : guard_(std::make_unique<TSeamGuard>()) {
    Seams().OSVersion = [] {
      OSVERSIONINFOEXA v{};
      v.dwOSVersionInfoSize = sizeof v;
      v.dwMajorVersion = 4;
      v.dwMinorVersion = 10;
      v.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
      return v;
    };
    StartUniSysUtils();
    StartUniSystem();
  }
  ~AnsiPlatformScope() {
    guard_.reset();
    StartUniSysUtils();
    StartUniSystem();
  }

 private:
  std::unique_ptr<TSeamGuard> guard_;
};

// A fresh folder under the temp folder, deleted with its files.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    path_ = std::wstring(base) + L"kelnor_unicode_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
            std::to_wstring(++counter);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW((path_ + L"\\*").c_str(), &d);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        std::wstring name = d.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring full = path_ + L"\\" + name;
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveDirectoryW(full.c_str());
        else
          DeleteFileW(full.c_str());
      } while (FindNextFileW(h, &d));
      FindClose(h);
    }
    RemoveDirectoryW(path_.c_str());
  }
  const std::wstring& Path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return path_ + L"\\" + name; }

  void Write(const std::wstring& name, const std::string& bytes) const {
    HANDLE h = CreateFileW(File(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
  }
  std::string Read(const std::wstring& name) const {
    std::string bytes;
    HANDLE h = CreateFileW(File(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    CloseHandle(h);
    return bytes;
  }

 private:
  std::wstring path_;
};

// Printable form of a wide string for failure messages.
inline std::string Show(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char buf[12];
      snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}

inline std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    char buf[4];
    snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

}  // namespace kelnor::testing_support
