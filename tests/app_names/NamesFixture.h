// A material folder in a temp tree, a state over it, scripted message boxes
// (answers in order; OK or Yes when none is left) and a window picture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/KelnorState.h"
#include "app/MaterialScan.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/Forms.h"
#include "imaging/PngImage.h"
#include "tests/common/TempTree.h"

namespace kelnor_test {

struct TBox {
  std::string Text, Caption;
  UINT Flags;
};

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelnor::InitForms();
    kelnor::Application->Initialize();
    kelnor::Application->SetTerminated(false);
    kelnor::Seams().MessageBox = [this](HWND, const kelnor::AnsiString& text, const kelnor::AnsiString& caption,
                                        UINT flags) {
      Boxes.push_back({text, caption, flags});
      if (Answers.empty()) return (flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
      const int a = Answers.front();
      Answers.pop_front();
      return a;
    };
    Mat = Tree.Mkdir("Materiaal");
    S.SettingsFilePath = Tree.Root() + "Kelnor2.ini";
    S.MaterialFolder = Mat;
    S.ProgramFolder = Tree.Root();
  }
  void TearDown() override {
    kelnor::Application->ProcessMessages();
    kelnor::Application->SetTerminated(false);
  }

  // Writes each file (its content: its own name) and scans the folder.
  void Files(const std::vector<std::string>& names) {
    for (const auto& n : names) Tree.Write("Materiaal\\" + n, n);
    kelnor::ReloadMatFolder(S);
  }
  std::string Content(const std::string& name) const { return kelnor::test::ReadBytes(Mat + name); }
  bool Exists(const std::string& name) const { return kelnor::FileExists(Mat + name); }
  // The name on disk as the folder lists it (capitals as stored).
  std::string StoredName(const std::string& name) const {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((Mat + name).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    FindClose(h);
    return fd.cFileName;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> r;
    for (const auto& b : Boxes) r.push_back(b.Text);
    return r;
  }

  // Shows the form on the screen and saves what the screen shows of it as
  // a PNG in the test's working folder (the build folder). The form is
  // repainted whole and read from the screen until three reads in a row
  // agree (at least five rounds, at most sixty): by then it and its
  // controls show all they draw, and a loaded machine only takes more rounds.
  static void SavePicture(kelnor::TForm* form, const kelnor::AnsiString& fileName) {
    form->Show();
    RECT r{};
    kelnor::TBitmap bmp;
    bmp.SetPixelFormat(kelnor::pf24bit);
    std::vector<uint8_t> last, now;
    int same = 0;
    for (int i = 0; i < 60 && (i < 5 || same < 2); ++i) {
      kelnor::Application->ProcessMessages();
      form->UpdateActions();
      RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      GdiFlush();
      Sleep(20);
      GetWindowRect(form->Handle(), &r);
      bmp.SetWidth(r.right - r.left);
      bmp.SetHeight(r.bottom - r.top);
      HDC screen = GetDC(nullptr);
      BitBlt(bmp.Canvas()->Handle(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
      ReleaseDC(nullptr, screen);
      GdiFlush();
      // The rect first: a form that moved or grew differs too.
      now.assign(reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r);
      for (int y = 0; y < bmp.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(bmp.ScanLine(y));
        now.insert(now.end(), row, row + static_cast<size_t>(bmp.Width()) * 3);
      }
      same = now == last ? same + 1 : 0;
      last.swap(now);
    }
    kelnor::TPNGObject png;
    png.Assign(&bmp);
    png.SaveToFile(fileName);
    form->Hide();
  }

  kelnor::TSeamGuard Guard;
  kelnor::test::TempTree Tree{"kelnor_names_"};
  kelnor::AnsiString Mat;
  kelnor::TKelnorState S;
  std::vector<TBox> Boxes;
  std::deque<int> Answers;
};

}  // namespace kelnor_test
