// The skinned combo box on the display, read back from the X server's root
// window while the real mouse hovers it, opens its list and chooses a row.
#include <functional>
#include <memory>

#include "framework/base/Guards.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/skin_combo/ComboFixture.h"
#include "unicode/UniForms.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// A row of the open list on the screen, right of its text.
POINT ScreenRowPoint(TskSkinCustomComboBox* c, int row) {
  TskListBox* inner = c->DropDownList()->ListBox();
  POINT p{inner->Width() - 10, row * inner->ItemHeight() + inner->ItemHeight() / 2};
  ClientToScreen(inner->Handle(), &p);
  return p;
}

// The application's idle step, which tells controls the pointer came or went.
bool ComboIdle(const std::function<bool()>& done) {
  return PumpUntil([&] {
    Application->DoIdle();
    return done();
  });
}

}  // namespace

TEST_F(ComboTest, OnTheScreenTheMouseHoversOpensAndChooses) {
  ComboSkin skin;
  form->SetBounds(40, 40, 300, 260);
  auto* c = MakeSkinnedBox(skin.data);
  ASSERT_NE(-1, c->SkinRecordIndex());
  ShowInFront(form);

  const POINT button{90, 10}, frame{0, 10};
  MoveMouseTo(ScreenPointOf(c, button.x, button.y));
  ASSERT_TRUE(ComboIdle([&] { return c->ButtonMouseIn() && c->MouseInControl(); }));
  {  // Hovered: the active frame and the hot button. The box knows of the
     // mouse before the screen shows it (the frame is drawn on its next
     // paint, which a loaded machine holds back): the screen is read again
     // until it shows the hover, for a few seconds at most.
    std::unique_ptr<TRootPicture> shot;
    for (int i = 0; i < 10; ++i) {
      shot = std::make_unique<TRootPicture>("combo_screen_hot.png");
      ASSERT_TRUE(shot->Ok());
      if (shot->At(c, frame.x, frame.y) == Rgb(clGreen) && shot->At(c, button.x, button.y) == Rgb(clYellow)) break;
      for (int k = 0; k < 4; ++k) {
        Application->DoIdle();
        PumpInput();
      }
    }
    EXPECT_EQ(Rgb(clGreen), shot->At(c, frame.x, frame.y));
    EXPECT_EQ(Rgb(clYellow), shot->At(c, button.x, button.y));
  }

  SendMouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(PumpUntil([&] { return c->DroppedDown(); }));
  {  // Pressed and open: the pressed button, the list with the chosen row.
    TRootPicture shot("combo_screen_open.png");
    ASSERT_TRUE(shot.Ok());
    EXPECT_EQ(Rgb(clLime), shot.At(c, button.x, button.y));
    EXPECT_EQ(Rgb(kSelectedRowColor), shot.AtScreen(ScreenRowPoint(c, 1)));
    EXPECT_EQ(Rgb(kRowColor), shot.AtScreen(ScreenRowPoint(c, 3)));
  }
  LeftUp();
  ASSERT_TRUE(c->DroppedDown()) << "the release over the button keeps the list open";

  const POINT row3 = ScreenRowPoint(c, 3);
  ClickAt(row3);
  ASSERT_TRUE(PumpUntil([&] { return !c->DroppedDown(); }));
  EXPECT_EQ(3, c->ItemIndex());
  ParkPointer();
  ASSERT_TRUE(ComboIdle([&] { return !c->MouseInControl(); }));
  ASSERT_TRUE(c->Focused());
  {  // Closed again: the list is gone from the screen, the form shows there;
     // the box keeps the focus (active frame, focused item) and its button
     // is back to normal.
    TRootPicture shot("combo_screen_chosen.png");
    ASSERT_TRUE(shot.Ok());
    EXPECT_EQ(Rgb(form->Color()), shot.AtScreen(row3));
    EXPECT_EQ(Rgb(clGreen), shot.At(c, frame.x, frame.y));
    EXPECT_EQ(Rgb(clPurple), shot.At(c, 75, 4));
    EXPECT_EQ(Rgb(clMaroon), shot.At(c, button.x, button.y));
  }
  form->Hide();
}

// Type-ahead from the keyboard: a letter the code page lacks, typed into the
// fixed-style box, selects the row it starts, not a row of its best-fit
// Latin letter or none.
TEST_F(ComboTest, TypedLettersBeyondTheCodePageSelectTheirRow) {
  TSeamGuard seams;
  FakeClock clock(seams);
  form->SetBounds(40, 40, 300, 260);
  auto* c = MakeViewerBox();
  c->WideItems()->Clear();
  for (const wchar_t* name : {L"Lemmer", L"\u0141\u00F3d\u017A", L"\u0396\u03C9\u03AE", L"\u0416\u0435\u043D\u044F"})
    c->WideItems()->Add(name);
  c->SetItemIndex(0);
  int presses = 0;
  c->OnKeyPress = TKeyPressEvent([&](TObject*, char&) { ++presses; });
  // Typed through the wide companion's message hook, as the program starts it.
  StartUniForms();
  auto stop = ScopeExit([] { StopUniForms(); });
  ShowInFront(form);
  FocusWindow(c->Handle());
  ASSERT_TRUE(PumpUntil([&] { return c->Focused(); }));
  const struct {
    wchar_t typed;
    int row;
  } cases[] = {{L'\u0396', 2}, {L'\u0416', 3}, {L'\u0141', 1}, {L'L', 0}, {L'\u0416', 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.typed));
    clock.now += 1000;  // each letter a search of its own
    const int before = presses;
    TypeWide(std::wstring(1, k.typed));
    ASSERT_TRUE(PumpUntil([&] { return presses > before; })) << "the key reaches the box";
    EXPECT_EQ(k.row, c->ItemIndex());
  }
  EXPECT_EQ(L"\u0416\u0435\u043D\u044F", c->WideItems()->Get(c->ItemIndex()));
}
