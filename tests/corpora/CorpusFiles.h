// The kept test pictures of the libpng and tiff source packages: where they
// are and which files a folder holds.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelnor_test {

// The folder scripts/setup keeps the pictures in, with a trailing slash;
// empty when the build found none.
inline std::string CorpusFolder() {
  std::string dir = KELNOR_CORPORA;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

inline const char* CorpusMissingText() {
  return "the PNG and TIFF test pictures are not in the dependency cache: run scripts/setup";
}

// The files of a folder whose names end in one of the extensions (lower
// case), sorted, as full paths.
inline std::vector<std::string> CorpusFilesIn(const std::string& folder, const std::vector<std::string>& extensions) {
  std::vector<std::string> files;
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return files;
  do {
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string name = d.cFileName, lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const std::string& ext : extensions)
      if (lower.size() > ext.size() && lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) {
        files.push_back(folder + name);
        break;
      }
  } while (FindNextFileA(h, &d));
  FindClose(h);
  std::sort(files.begin(), files.end());
  return files;
}

inline std::string CorpusFileName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

}  // namespace kelnor_test
