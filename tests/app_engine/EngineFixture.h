// Fixture trees for the main job: a Tavrine installation, a material
// folder and an export, made in a fresh temp folder per test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KelnorState.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"

namespace kelnor::test {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  const AnsiString& Root() const { return root_; }  // with trailing backslash
  // Writes bytes to root + relative path, creating folders.
  AnsiString Write(const AnsiString& relative, const std::string& bytes = "x");
  AnsiString Mkdir(const AnsiString& relative);

 private:
  AnsiString root_;
};

// Records message boxes and answers them with a fixed button.
class MessageRecorder {
 public:
  explicit MessageRecorder(int answer = IDOK);
  std::vector<AnsiString> Texts;
  AnsiString Last() const { return Texts.empty() ? AnsiString() : Texts.back(); }

 private:
  TSeamGuard guard_;
};

// A Tavrine installation: program folder, profile ini, report and plug-in
// folders, material folder.
struct TavrineFixture {
  TempTree Tree;
  AnsiString ProgramFolder, ReportFolder, PluginFolder, MaterialFolder, ExportPath;
  explicit TavrineFixture(bool withReportSection = true);
  // Writes the export: comment line, three header lines, then the entries.
  void WriteExport(const std::vector<AnsiString>& entries, const std::string& bom = "",
                   bool utf8 = false);
  // A state pointed at this installation (settings in the tree too).
  void Prepare(TKelnorState& s) const;
};

}  // namespace kelnor::test
