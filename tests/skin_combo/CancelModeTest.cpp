// The open list of the skinned combo box closes when the user turns to
// something else on the form: a press on another control (windowed or
// not), the focus moving away, the form losing the activation. Driven with
// real mouse input on a shown form.
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/StdCtrls.h"
#include "tests/common/RealInput.h"
#include "tests/skin_combo/ComboFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

class CancelModeTest : public ComboTest {
 protected:
  void SetUp() override {
    ComboTest::SetUp();
    panel = Make<TPanel>();
    panel->SetBounds(200, 20, 150, 120);
    label = Make<TLabel>();
    label->SetCaption(AnsiString("Weergave"));
    label->SetBounds(20, 200, 100, 20);
    edit = Make<TEdit>();
    edit->SetBounds(200, 200, 100, 21);
    box = MakeViewerBox();
    ParkPointer();
    form->Show();
    SetForegroundWindow(form->Handle());
    PumpUntil([&] { return form->Active(); });
  }
  // Opens the list with a real click on the box's button.
  void OpenByClick() {
    ClickAt(ScreenPointOf(box, 115, 10));
    ASSERT_TRUE(PumpUntil([&] { return box->DroppedDown(); }));
    ASSERT_TRUE(IsWindowVisible(box->DropDownList()->Handle()));
    ASSERT_EQ(box, form->ActiveControl());
    box->log.clear();
  }
  TPanel* panel = nullptr;
  TLabel* label = nullptr;
  TEdit* edit = nullptr;
  LoggingCombo* box = nullptr;
};

TEST_F(CancelModeTest, APressOnAPanelClosesTheOpenListWithoutChoosing) {
  OpenByClick();
  ClickAt(ScreenPointOf(panel, 75, 60));
  EXPECT_TRUE(PumpUntil([&] { return !box->DroppedDown(); }));
  EXPECT_FALSE(IsWindowVisible(box->DropDownList()->Handle()));
  EXPECT_EQ("600x480", box->Text());
  EXPECT_EQ((Log{}), box->log);
  // The panel takes no focus: the box stays the active control.
  EXPECT_EQ(box, form->ActiveControl());
}

TEST_F(CancelModeTest, APressOnALabelWithoutAWindowClosesIt) {
  OpenByClick();
  ClickAt(ScreenPointOf(label, 10, 10));
  EXPECT_TRUE(PumpUntil([&] { return !box->DroppedDown(); }));
}

TEST_F(CancelModeTest, PressesOnTheBoxAndItsListDoNotCancel) {
  OpenByClick();
  // A press on a row of the list chooses it: the list is the box's own part.
  TskListBox* inner = box->DropDownList()->ListBox();
  ClickAt(ScreenPointOf(inner, 10, 3 * inner->ItemHeight() + 5));
  EXPECT_TRUE(PumpUntil([&] { return !box->DroppedDown(); }));
  EXPECT_EQ("800x480", box->Text());
}

// One stroke: press on the button, drag into the open list, let go over a
// row. The release lands on the list while the box holds the capture.
TEST_F(CancelModeTest, ADragFromTheButtonIntoTheListChoosesTheRowLetGoOf) {
  MoveMouseTo(ScreenPointOf(box, 115, 10));
  LeftDown();
  ASSERT_TRUE(PumpUntil([&] { return box->DroppedDown(); }));
  TskListBox* inner = box->DropDownList()->ListBox();
  ASSERT_TRUE(IsWindowVisible(box->DropDownList()->Handle()));
  MoveMouseTo(ScreenPointOf(inner, 12, 3 * inner->ItemHeight() + 5));
  MoveMouseTo(ScreenPointOf(inner, 10, 3 * inner->ItemHeight() + 5));
  LeftUp();
  EXPECT_TRUE(PumpUntil([&] { return !box->DroppedDown(); }));
  EXPECT_FALSE(IsWindowVisible(box->DropDownList()->Handle()));
  EXPECT_EQ("800x480", box->Text());
}

TEST_F(CancelModeTest, FocusMovingToAnEditAndDeactivationClose) {
  OpenByClick();
  ClickAt(ScreenPointOf(edit, 10, 10));
  EXPECT_TRUE(PumpUntil([&] { return !box->DroppedDown(); }));
  EXPECT_TRUE(PumpUntil([&] { return form->ActiveControl() == edit; }));

  // The form losing the activation closes an open list too.
  box->SetFocus();
  box->OpenList();
  ASSERT_TRUE(box->DroppedDown());
  form->Perform(WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_FALSE(box->DroppedDown());
}

// What a control hears: who takes over, once per press.
class CancelLog : public TEdit {
 public:
  using TEdit::TEdit;
  std::vector<TControl*> causes;

 protected:
  void WndProc(TMessage& m) override {
    if (m.Msg == CM_CANCELMODE) causes.push_back(reinterpret_cast<TControl*>(m.LParam));
    TEdit::WndProc(m);
  }
};

TEST_F(CancelModeTest, TheActiveControlHearsWhoTakesOver) {
  auto* active = Make<CancelLog>();
  active->SetBounds(200, 240, 100, 21);
  ClickAt(ScreenPointOf(active, 10, 10));
  ASSERT_TRUE(PumpUntil([&] { return form->ActiveControl() == active; }));
  active->causes.clear();
  ClickAt(ScreenPointOf(panel, 75, 60));
  ClickAt(ScreenPointOf(label, 10, 10));
  EXPECT_EQ((std::vector<TControl*>{panel, label}), active->causes);
  // The focus moving on tells it as well.
  active->causes.clear();
  edit->SetFocus();
  ASSERT_FALSE(active->causes.empty());
  EXPECT_EQ(edit, active->causes.back());
}

}  // namespace
