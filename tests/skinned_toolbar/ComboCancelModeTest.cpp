// The open list of the combo boxes with a system list (the wide combo box,
// the skinned combo box and the history combo box) closes when the user
// turns to something else on the form: a press on a panel or on a control
// without a window, the focus moving to another control, the form losing
// the activation. Real mouse input on a shown form.
#include <gtest/gtest.h>

#include <functional>

#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbHstcbo.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "tests/common/RealInput.h"
#include "tests/framework_ui/UiFixture.h"
#include "unicode/UniStdCtrls.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

struct ComboKind {
  const char* name;
  std::function<TCustomComboBox*(TForm*)> make;
};

template <class T>
TCustomComboBox* MakeCombo(TForm* form) {
  auto* c = new T(form);
  c->SetParent(form);
  c->SetStyle(csDropDownList);
  c->Items()->Add(L"100 %");
  c->Items()->Add(L"200 %");
  c->SetItemIndex(0);
  return c;
}

const ComboKind kCombos[] = {
    {"wide combo box", &MakeCombo<TUniComboBox>},
    {"skinned combo box", &MakeCombo<TSbComboBox>},
    {"history combo box", &MakeCombo<TsbHstcbo>},
};

struct Away {
  const char* name;
  std::function<void()> turn;
};

class ComboCancelModeTest : public FormTest {
 protected:
  ComboCancelModeTest() : FormTest(420, 260) {}
  void SetUp() override {
    FormTest::SetUp();
    GetSkinManager()->SelectSkin("Default");
    panel = Make<TPanel>();
    panel->SetBounds(220, 20, 150, 100);
    label = Make<TLabel>();
    label->SetCaption(AnsiString("Weergave"));
    label->SetBounds(20, 200, 100, 20);
    edit = Make<TEdit>();
    edit->SetBounds(220, 200, 100, 21);
    ShowInFront(form);
    PumpUntil([&] { return form->Active(); });
  }
  static bool Open(TCustomComboBox* c) { return SendMessageW(c->Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0; }
  // Opens the list with a real click on the drop button.
  void OpenByClick(TCustomComboBox* c) {
    ClickAt(ScreenPointOf(c, c->Width() - 8, c->Height() / 2));
    ASSERT_TRUE(PumpUntil([&] { return Open(c); }));
  }
  TPanel* panel = nullptr;
  TLabel* label = nullptr;
  TEdit* edit = nullptr;
};

TEST_F(ComboCancelModeTest, TurningElsewhereClosesTheOpenListWithoutChoosing) {
  TForm* other = nullptr;
  const Away ways[] = {
      {"press on a panel", [&] { ClickAt(ScreenPointOf(panel, 70, 50)); }},
      {"press on a control without a window", [&] { ClickAt(ScreenPointOf(label, 10, 8)); }},
      {"focus moving to an edit", [&] { edit->SetFocus(); }},
      {"form deactivated",
       [&] {
         other = new TForm(nullptr);
         other->SetBounds(300, 300, 200, 100);
         other->Show();
         SetForegroundWindow(other->Handle());
         PumpUntil([&] { return !form->Active(); });
       }},
  };
  for (const ComboKind& kind : kCombos) {
    for (const Away& way : ways) {
      SCOPED_TRACE(std::string(kind.name) + ", " + way.name);
      SetForegroundWindow(form->Handle());
      PumpUntil([&] { return form->Active(); });
      TCustomComboBox* combo = kind.make(form);
      combo->SetBounds(20, 20, 140, 24);
      PumpInput();
      OpenByClick(combo);
      way.turn();
      EXPECT_TRUE(PumpUntil([&] { return !Open(combo); }));
      EXPECT_EQ(0, combo->ItemIndex()) << "closing chose nothing";
      delete combo;
      delete other;
      other = nullptr;
      PumpInput();
    }
  }
}

}  // namespace
