// A hidden form with the controls of the main window that the preview pane
// reads, the pane built on the form, a state with material and linked rows,
// and small files.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KelnorState.h"
#include "app/PreviewPane.h"
#include "app/PreviewWorker.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "imaging/ImgView32.h"
#include "tests/app_core/TempFolder.h"

namespace kelnor_test {

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace kelnor;
    Application->SetTerminated(false);
    Form = std::make_unique<TForm>(nullptr);
    Form->SetBounds(0, 0, 900, 700);
    auto make = [&](auto* c, int x, int y, int w, int h) {
      c->SetParent(Form.get());
      c->SetBounds(x, y, w, h);
      return c;
    };
    C.lbMateriaal = make(new TSbLabel(Form.get()), 0, 410, 390, 14);
    C.cbViewerActief = make(new TSbCheckBox(Form.get()), 0, 70, 100, 18);
    C.cbViewerActief->SetChecked(true);
    C.ListBoxDocs = make(new TListBox(Form.get()), 0, 120, 380, 120);
    C.ListBoxDocs->SetMultiSelect(true);
    C.ListBoxDocs2 = make(new TListBox(Form.get()), 0, 250, 380, 120);
    C.OutputTabControl = make(new TSbTabControl(Form.get()), 0, 380, 200, 20);
    for (const wchar_t* caption : {L"Bestanden", L"Gekoppelde documenten", L"Informatie"})
      C.OutputTabControl->Add(caption);
    C.OutputTabControl->SetActiveTabIndex(IndexOf(TOutputTab::Files));
    C.LinkedRow = [this] { return SelectedLinked; };
    S.SettingsFilePath = Temp.File("Kelnor2.ini");
    Pane = new TPreviewPane(Form.get(), S, Form.get(), C);
    Pane->rbBeeldVullend()->SetChecked(true);
    // The worker's deadline only stops a hang here: what a test shows must
    // not depend on the machine's speed (the worker's own tests drive the
    // deadline through the clock seam).
    Pane->Worker().SetLimits({60000, kelnor::PreviewWorkerMemoryCap});
  }
  void TearDown() override {
    Form.reset();
    kelnor::Application->ProcessMessages();
  }

  // Material rows: the shown name (with its blank) and the full path.
  void MaterialRows(const std::vector<std::string>& names) {
    S.ShownNameList->Clear();
    S.ShownPathList->Clear();
    C.ListBoxDocs->Items()->Clear();
    for (const auto& n : names) {
      S.ShownNameList->Add(n + " ");
      S.ShownPathList->Add(Temp.File(n));
      C.ListBoxDocs->Items()->Add(n);
    }
  }
  void LinkedRows(const std::vector<std::string>& names) {
    S.LinkedNameList->Clear();
    S.LinkedPathList->Clear();
    C.ListBoxDocs2->Items()->Clear();
    for (const auto& n : names) {
      S.LinkedNameList->Add(n + " ");
      S.LinkedPathList->Add(Temp.File(n));
      C.ListBoxDocs2->Items()->Add(n);
    }
  }
  // Pumps the window's messages until the picture asked of the worker has
  // shown (or its refusal has); false when it never came.
  bool WaitForPicture() {
    return PumpFor([&] { return !Pane->PicturePending(); });
  }
  // Pumps the window's messages until done() holds; the bound only stops a
  // hang.
  bool PumpFor(const std::function<bool()>& done) {
    for (int i = 0; i < 12000 && !done(); ++i) {
      kelnor::Application->ProcessMessages();
      if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
  }
  // Previews the chosen row as the window does and waits for its picture.
  void ShowMaterial() {
    Pane->ShowImage();
    EXPECT_TRUE(WaitForPicture());
  }
  void ShowLinked() {
    Pane->ShowImageDocs();
    EXPECT_TRUE(WaitForPicture());
  }
  void SelectMaterial(int row) {
    for (int i = 0; i < C.ListBoxDocs->Count(); ++i) C.ListBoxDocs->SetSelected(i, i == row);
    C.ListBoxDocs->SetItemIndex(row);
  }
  // A 24-bit BMP of the given size, through the framework's bitmap.
  void WriteBmp(const std::string& name, int w, int h);

  TempFolder Temp;
  kelnor::TSeamGuard Guard;
  kelnor::TKelnorState S;
  std::unique_ptr<kelnor::TForm> Form;
  kelnor::TPreviewLinks C;
  kelnor::TPreviewPane* Pane = nullptr;
  int SelectedLinked = 0;
};

}  // namespace kelnor_test
