// Fixture trees for backups: a Tavrine installation with a material folder,
// a family-tree database and an export, and scripted answers for dialogs,
// message boxes, the Recycle Bin and the clock.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/Backup.h"
#include "app/BackupList.h"
#include "app/BackupRestore.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "tests/common/TavrineInstallation.h"

namespace kelnor::test {

// Every file below dir: relative path -> bytes.
std::map<std::string, std::string> TreeContents(const AnsiString& dir);
// Every file and folder below root by its real name, with "/" between
// the parts: "a/b.txt" -> bytes, a folder as "a/" -> "".
std::map<WideString, std::string> WideTreeContents(const WideString& root);
// The lines of a UTF-8 text file, split at TAB into fields (empty lines
// left out): the case tables the fixture scripts write.
std::vector<std::vector<std::string>> TabSeparatedRows(const AnsiString& path);
// Sets a file's last-write time (local time).
void SetFileTimeLocal(const AnsiString& path, TDateTime when);

// The window side of a test: records what the runs asked of it.
class RecordingView : public TBackupView {
 public:
  int ListingCount = -1;
  int LogPageShown = 0, LogTabHidden = 0, SelectionCleared = 0;
  std::vector<int> ProgressValues;
  void ListingChanged(int count) override { ListingCount = count; }
  void ShowLogPage() override { ++LogPageShown; }
  int LogTabShown = 0;
  void ShowLogTab() override { ++LogTabShown; }
  void HideLogTab() override { ++LogTabHidden; }
  void ClearSelection() override { ++SelectionCleared; }
  void Progress(int percent) override { ProgressValues.push_back(percent); }
  std::vector<AnsiString> ProgressCaptions;
  void ProgressCaption(const AnsiString& text) override { ProgressCaptions.push_back(text); }
};

// Scripted seams for one test: message boxes (narrow and wide) answered
// with Answer and recorded, questions with buttons of their own answered
// with Choices and Choice and recorded, dialogs answered with DialogAnswer (empty: cancel), the Recycle
// Bin deletes (or refuses when RecycleWorks is false), a fixed clock.
class Scripted {
 public:
  Scripted();
  std::vector<AnsiString> Messages, Captions;
  std::vector<TDialogRequest> Dialogs;
  std::vector<AnsiString> Recycled;
  std::vector<unsigned> RecycleFlags;  // the shell flags of each request
  int Answer = IDOK;
  std::vector<int> Answers;  // taken first, one per box, before Answer
  AnsiString DialogAnswer;
  // Questions with buttons of their own: their texts (as path texts), and
  // the buttons chosen, taken first, one per question, before Choice.
  std::vector<AnsiString> Questions;
  std::vector<int> Choices;
  int Choice = 1;
  bool RecycleWorks = true;
  TDateTime FixedNow;
  std::vector<DWORD> Ticks{100000, 102005};
  size_t TickIndex = 0;
  AnsiString Last() const { return Messages.empty() ? AnsiString() : Messages.back(); }

 private:
  TSeamGuard guard_;
};

// A Tavrine installation with material files, a database and a backup folder.
struct BackupFixture : TavrineInstallation {
  AnsiString BackupFolder, Database;
  BackupFixture();
  void WriteExport(const std::vector<AnsiString>& entries);
  // Also points the state at the material, backup and export paths.
  void Prepare(TKelnorState& s) const;
};

}  // namespace kelnor::test
