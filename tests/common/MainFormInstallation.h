// What the main window's tests share: a small Tavrine installation under a
// test's root folder with the settings pointing at it, the point of a list
// box row, and a copy of the screen as the user sees it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/MyIniUtils.h"
#include "framework/base/Files.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/StdCtrls.h"
#include "imaging/PngImage.h"
#include "tests/common/TempTree.h"

namespace kelnor::test {

struct MainFormInstallation {
  AnsiString ProgramFolder, MaterialFolder, ExportPath;
};

// A file below root; its folders are made as needed.
inline AnsiString WriteBelow(const AnsiString& root, const AnsiString& relative, const std::string& bytes) {
  const AnsiString path = root + relative;
  ForceDirectories(ExtractFileDir(path));
  WriteBytes(path, bytes);
  return path;
}

// A Tavrine installation below root (program folder, profile, report and
// plug-in folders, template) and a material folder holding the given files,
// each holding its own name; the settings file at iniPath points at it.
// Linked entries are names inside the material folder; the export is
// written only when withExport.
inline MainFormInstallation WriteMainFormInstallation(const AnsiString& root, const AnsiString& iniPath,
                                                      const std::vector<AnsiString>& materialFiles,
                                                      const std::vector<AnsiString>& linked, bool withExport) {
  MainFormInstallation at;
  at.ProgramFolder = root + "Tavrine";
  at.MaterialFolder = root + "Materiaal\\";
  ForceDirectories(at.MaterialFolder);
  WriteBelow(root, "Tavrine\\Tavrine.iniprogram", "[Main]\r\nRecent=x\r\n[Profile]\r\nIni=Profiel.ini\r\n");
  WriteBelow(root, "Tavrine\\Profiel.ini",
             "[PreferencesBackup]\r\nBackupFolder=" + root + "Backups\\\r\n" +
                 "[PreferencesReportPath]\r\nReportAndPlugin=" + root + "Plugins\\\r\nReport=" + root +
                 "Rapporten\\\r\n");
  WriteBelow(root, "Plugins\\gekoppelde_bestanden_a\\gekoppelde_bestanden.asj", "sjabloon");
  for (const AnsiString& f : materialFiles) WriteBelow(root, "Materiaal\\" + f, f);
  at.ExportPath = root + "Rapporten\\gekoppelde_bestanden\\alle_gekoppelde_bestanden.txt";
  if (withExport) {
    AnsiString text = "/* alle gekoppelde bestanden\r\n/* Familie\r\n/* C:\\Stamboom\\Familie.tvrf\r\n/* " +
                      ExcludeTrailingPathDelimiter(at.MaterialFolder) + "\r\n";
    for (const AnsiString& e : linked) text += at.MaterialFolder + e + "\r\n";
    WriteBelow(root, "Rapporten\\gekoppelde_bestanden\\alle_gekoppelde_bestanden.txt", text);
  }
  ForceDirectories(ExtractFileDir(iniPath));
  IniWriteString("Options", "cTavrineMap", at.ProgramFolder, iniPath);
  IniWriteString("Options", "MatMap", at.MaterialFolder, iniPath);
  return at;
}

// The client point x pixels into a row, halfway down it; the row is
// scrolled into view first.
inline LPARAM ListRowPoint(TListBox* box, int row, int x) {
  box->HandleNeeded();
  const int h = std::max(1, box->ItemHeight());
  const int visible = std::max(1, box->ClientHeight() / h);
  if (row < box->TopIndex() || row >= box->TopIndex() + visible) box->SetTopIndex(row);
  return MAKELPARAM(x, (row - box->TopIndex()) * h + h / 2);
}

// Copies the screen rectangle (a window as shown) into a bitmap, saves it as
// a PNG under the build folder and gives the bitmap back for pixel checks.
inline std::unique_ptr<TBitmap> SaveScreenRect(const RECT& r, const char* file) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(bitmap->Canvas()->Handle(), 0, 0, bitmap->Width(), bitmap->Height(), screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  GdiFlush();
  TPNGObject png;
  png.Assign(bitmap.get());
  png.SaveToFile(file);
  return bitmap;
}

}  // namespace kelnor::test
