// Fixture trees for the main job: a Tavrine installation, a material
// folder and an export, made in a fresh temp folder per test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/KelnorState.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "tests/common/TavrineInstallation.h"

namespace kelnor::test {

// Records message boxes and answers them with a fixed button.
class MessageRecorder {
 public:
  explicit MessageRecorder(int answer = IDOK);
  std::vector<AnsiString> Texts;
  AnsiString Last() const { return Texts.empty() ? AnsiString() : Texts.back(); }

 private:
  TSeamGuard guard_;
};

// A Tavrine installation with report and plug-in folders in its profile.
struct TavrineFixture : TavrineInstallation {
  AnsiString PluginFolder;
  explicit TavrineFixture(bool withReportSection = true);
  // Writes the export: comment line, three header lines, then the entries.
  void WriteExport(const std::vector<AnsiString>& entries, const std::string& bom = "",
                   bool utf8 = false);
};

}  // namespace kelnor::test
