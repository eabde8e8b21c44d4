// A material folder of small files, a state computed over it, a view that
// records what the tools asked of the window, and scripted message boxes.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/KelnorState.h"
#include "app/MaterialScan.h"
#include "app/MyIniUtils.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "tests/app_core/TempFolder.h"

namespace kelnor_test {

// Counts the calls and keeps the status texts in order, so a test can tell a reload, a reselection
// and a preview apart.
struct TRecordingView : kelnor::TKelnorView {
  int Reloaded = 0, Reselected = 0, Previewed = 0;
  std::vector<std::string> Status;
  void MaterialReloaded() override { ++Reloaded; }
  void ReselectRenamedFile() override { ++Reselected; }
  void ShowImage() override { ++Previewed; }
  void RenameStatusChanged(const kelnor::AnsiString& text) override { Status.push_back(text); }
};

struct TShownMessage {
  std::string Text;
  UINT Flags;
};

// Every test gets its own temporary folder, state and view. Message boxes are caught by a hook,
// which records them in Messages and answers from Answers, so no test waits for a user.
class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelnor::InitForms();
    kelnor::Application->Initialize();
    kelnor::Application->SetTerminated(false);
    kelnor::Seams().MessageBox = [this](HWND, const kelnor::AnsiString& text, const kelnor::AnsiString&, UINT flags) {
      Messages.push_back({text, flags});
      // Without a scripted answer the box is agreed to. The mask drops icon and other bits, so
      // MB_YESNO with an icon still gives IDYES.
      if (Answers.empty()) return (flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
      int answer = Answers.front();
      Answers.pop_front();
      return answer;
    };
    // Ends in a backslash, since file names are appended to it directly.
    Mat = Temp.Path() + "mat\\";
    CreateDirectoryA(Mat.c_str(), nullptr);
    S.View = &View;
    // Beside the material folder, not in it, so the settings file is not among the material.
    S.SettingsFilePath = Temp.File("Kelnor2.ini");
    S.ProgramFolder = Temp.Path();
    S.MaterialFolder = Mat;
  }
  void TearDown() override {
    kelnor::Application->ProcessMessages();
    // Set again after the pumping, so that a quit handled there does not carry over into the next
    // test.
    kelnor::Application->SetTerminated(false);
  }

  // Writes the files (content: the name itself) and computes the list.
  void Files(const std::vector<std::string>& names) {
    for (const auto& n : names) TempFolder::WriteBytes(Mat + n, n);
    Compute();
  }
  // Clears the flag and the old list first so that the scan starts afresh. A failing ASSERT leaves
  // only this helper; the calling test goes on.
  void Compute() {
    S.MaterialScanned = false;
    S.MaterialFileList->Clear();
    ASSERT_TRUE(kelnor::BepaalNietgekoppeldeBestanden(S));
  }
  // Shown names end in a space, so "foto.jpg" is looked up as "foto.jpg ". Gives -1 when no row
  // matches.
  int RowOf(const std::string& name) const {
    for (int i = 0; i < S.ShownNameList->Count(); ++i)
      if (S.ShownNameList->Get(i) == name + " ") return i;
    return -1;
  }
  std::vector<int> AllRows() const {
    std::vector<int> rows;
    for (int i = 0; i < S.ShownPathList->Count(); ++i) rows.push_back(i);
    return rows;
  }
  bool Exists(const std::string& name) const { return kelnor::FileExists(Mat + name); }
  std::string Content(const std::string& name) const { return TempFolder::ReadBytes(Mat + name); }
  std::string Setting(const std::string& key) {
    kelnor::AnsiString value;
    // The default tells a key that was never written from one with an empty value.
    kelnor::IniReadString("options", key, "<missing>", value, S.SettingsFilePath);
    return value;
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : Messages) texts.push_back(m.Text);
    return texts;
  }

  TempFolder Temp;
  std::string Mat;
  kelnor::TSeamGuard Guard;
  kelnor::TKelnorState S;
  TRecordingView View;
  std::vector<TShownMessage> Messages;
  std::deque<int> Answers;
};

}  // namespace kelnor_test
