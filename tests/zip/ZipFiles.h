// File helpers shared by the archive tests and the archive fuzzer: whole
// files as bytes, and removal of a scratch folder with everything in it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ztest {

// The bytes of a file; empty when it cannot be read.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Writes bytes to a file, replacing it.
inline void WriteAll(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The names of the files (not folders) in a folder.
inline std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> r;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return r;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) r.push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  std::sort(r.begin(), r.end());
  return r;
}

inline std::string FullPath(const std::string& p) {
  char buf[MAX_PATH];
  GetFullPathNameA(p.c_str(), MAX_PATH, buf, nullptr);
  return buf;
}

// Removes folder d (no trailing backslash) and everything below it,
// read-only files included.
inline void RemoveTree(const std::string& d) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((d + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string n = fd.cFileName;
      if (n == "." || n == "..") continue;
      std::string p = d + "\\" + n;
      SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(p);
      else
        DeleteFileA(p.c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(d.c_str());
}

}  // namespace ztest
