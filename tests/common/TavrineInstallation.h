// A Tavrine installation in a fresh temp folder: the program folder with
// Tavrine's program ini and profile, the report folder where the export of
// linked documents goes, and the material folder.
#pragma once

#include <string>
#include <vector>

#include "app/KelnorState.h"
#include "framework/base/Files.h"
#include "tests/common/TempTree.h"

namespace kelnor::test {

struct TavrineInstallation {
  TempTree Tree;
  AnsiString ProgramFolder, ReportFolder, MaterialFolder, ExportPath;

  // Makes the program, report and material folders; writes no file yet.
  explicit TavrineInstallation(const AnsiString& prefix) : Tree(prefix) {
    ProgramFolder = Tree.Mkdir("Program Files\\Tavrine");
    ReportFolder = Tree.Mkdir("Tavrine\\Rapporten");
    MaterialFolder = Tree.Mkdir("Materiaal");
    ExportPath = ReportFolder + "gekoppelde_bestanden\\alle_gekoppelde_bestanden.txt";
  }

  // Tavrine's program ini: the most recent database and the profile's name.
  void WriteRecent(const AnsiString& value) const {
    Tree.Write("Program Files\\Tavrine\\Tavrine.iniprogram",
               "[Main]\r\nRecent=" + value + "\r\n[Profile]\r\nIni=Profiel.ini\r\n");
  }
  void WriteProfile(const std::string& text) const { Tree.Write("Program Files\\Tavrine\\Profiel.ini", text); }

  // The export's text: comment line, three header lines (family, database,
  // material folder), then the entries.
  AnsiString ExportText(const AnsiString& database, const std::vector<AnsiString>& entries) const {
    AnsiString text = "/* alle gekoppelde bestanden\r\n/* Familie\r\n/* " + database + "\r\n/* " +
                      ExcludeTrailingPathDelimiter(MaterialFolder) + "\r\n";
    for (const AnsiString& e : entries) text += e + "\r\n";
    return text;
  }
  void WriteExportBytes(const std::string& bytes) const { Tree.Write(ExportPath.substr(Tree.Root().size()), bytes); }

  // A state pointed at this installation, its settings in the tree too.
  void Prepare(TKelnorState& s) const {
    s.SettingsFolder = Tree.Root() + "Settings\\";
    ForceDirectories(s.SettingsFolder);
    s.SettingsFilePath = s.SettingsFolder + "Kelnor2.ini";
    s.ProgramFolder = ExcludeTrailingPathDelimiter(ProgramFolder);
  }
};

}  // namespace kelnor::test
