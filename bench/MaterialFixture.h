// The material folder the material benchmarks walk: a program folder whose
// profile puts the reports under the bench folder, folders of empty files,
// and the linked-documents export that names some of them.
#pragma once

#include <windows.h>

#include <cstdio>
#include <functional>

#include "app/FolderDiscovery.h"
#include "app/KelnorState.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/base/Stream.h"

namespace kelnor::bench {

struct MaterialFixture {
  // The export stream, a file's path and its number in its folder: writes
  // the file's export line, if any.
  using FileLine = std::function<void(TFileStream& exportFile, const AnsiString& path, int i)>;
  // The export stream, a folder (with its backslash) and its number: lines
  // added after the folder's files.
  using FolderLines = std::function<void(TFileStream& exportFile, const AnsiString& dir, int f)>;

  explicit MaterialFixture(const AnsiString& root) : Root(root), Material(root + "Materiaal"), Program(root + "Tavrine") {}

  // Prints the messages the program would show and answers them with OK.
  static void PrintMessages() {
    Seams().MessageBox = [](HWND, const AnsiString& t, const AnsiString&, UINT) {
      std::printf("message: %s\n", t.c_str());
      return IDOK;
    };
  }

  // Makes the program folder and profile, folders x perFolder files
  // "Materiaal\mapF\scan_I.jpg" (an existing file is kept), and the
  // export with its header lines and what fileLine and folderLines write.
  void Build(int folders, int perFolder, const FileLine& fileLine, const FolderLines& folderLines = nullptr) const {
    std::printf("building %d files in %d folders...\n", folders * perFolder, folders);
    ForceDirectories(Program);
    ForceDirectories(Root + "Rapporten\\gekoppelde_bestanden");
    {
      TFileStream ini(Program + "\\Tavrine.iniprogram", fmCreate);
      ini.WriteString("[Profile]\r\nIni=Profiel.ini\r\n");
      TFileStream prof(Program + "\\Profiel.ini", fmCreate);
      prof.WriteString("[PreferencesReportPath]\r\nReport=" + Root + "Rapporten\\\r\n");
    }
    TFileStream exportFile(Root + "Rapporten\\gekoppelde_bestanden\\alle_gekoppelde_bestanden.txt", fmCreate);
    exportFile.WriteString("/* bench\r\n/* Bench\r\n/* C:\\Bench.tvrf\r\n/* " + Material + "\r\n");
    for (int f = 0; f < folders; ++f) {
      const AnsiString dir = Material + "\\map" + IntToStr(f) + "\\";
      ForceDirectories(dir);
      for (int i = 0; i < perFolder; ++i) {
        const AnsiString path = dir + "scan_" + IntToStr(i) + ".jpg";
        Touch(path);
        fileLine(exportFile, path, i);
      }
      if (folderLines) folderLines(exportFile, dir, f);
    }
  }

  // The program's state on this folder, its folders found.
  void Open(TKelnorState& s) const {
    s.SettingsFilePath = Root + "Kelnor2.ini";
    s.ProgramFolder = Program;
    GetAllFolders(s);
  }

  AnsiString Root, Material, Program;

 private:
  static void Touch(const AnsiString& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace kelnor::bench
