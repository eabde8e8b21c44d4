#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/base/Guards.h"
#include "skin/form/SkinHint.h"
#include "skin/form/SkinImagesMenu.h"
#include "tests/common/RealInput.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

class ImagesMenuTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    images = new TImageList(form);
    images->SetWidth(16);
    images->SetHeight(16);
    auto strip = MakePicture(16 * 3, 16, [](int x, int) { return x < 16 ? clRed : x < 32 ? clLime : clBlue; });
    images->Add(strip.get(), nullptr);
    menu = new TskSkinImagesMenu(form);
    menu->SetImages(images);
    menu->OnMenuClose = TNotifyEvent([this](TObject*) { log.push_back("close"); });
    menu->OnItemClick = TNotifyEvent([this](TObject*) { log.push_back("itemclick"); });
    menu->OnChange = TNotifyEvent([this](TObject*) { log.push_back("change"); });
  }
  TskImagesMenuItem* Cell(int image) {
    TskImagesMenuItem* item = menu->ImagesItems()->Add();
    item->ImageIndex = image;
    item->OnClick = TNotifyEvent([this, image](TObject* sender) {
      log.push_back("click " + IntToStr(image));
      EXPECT_EQ(sender, menu);
      // The window that ran the choice is not freed yet.
      pendingAtClick = menu->PendingReleaseCount();
    });
    return item;
  }
  TskSkinImagesMenuPopupWindow* Open() {
    menu->PopupFromRect(RECT{200, 200, 240, 220});
    return menu->Window();
  }
  TImageList* images = nullptr;
  TskSkinImagesMenu* menu = nullptr;
  std::vector<AnsiString> log;
  int pendingAtClick = -1;
};

TEST_F(ImagesMenuTest, ColumnsCountOutsideOneToFiftyKeepsTheValue) {
  menu->SetColumnsCount(4);
  for (int v : {0, 51, -1}) {
    menu->SetColumnsCount(v);
    EXPECT_EQ(menu->ColumnsCount(), 4) << v;
  }
  menu->SetColumnsCount(50);
  EXPECT_EQ(menu->ColumnsCount(), 50);
}

TEST_F(ImagesMenuTest, GridOfTenInFourColumnsAndAHeaderStartsANewRow) {
  menu->SetColumnsCount(4);
  for (int i = 0; i < 10; ++i) Cell(i % 3);
  TskImagesMenuItem* header = menu->ImagesItems()->Add();
  header->Header = true;
  header->Caption = L"Kleuren";
  TskImagesMenuItem* button = menu->ImagesItems()->Add();
  button->Button = true;
  button->Caption = L"Meer...";
  button->ImageIndex = 0;
  TskSkinImagesMenuPopupWindow* w = Open();
  ASSERT_NE(w, nullptr);
  auto rect = [&](int i) { return menu->ImagesItems()->Items(i)->ItemRect; };
  // Cells of 26 x 26, rows one pixel apart, from (5, 5).
  EXPECT_EQ(rect(0).left, 5);
  EXPECT_EQ(rect(0).top, 5);
  EXPECT_EQ(rect(3).left, 5 + 3 * 26);
  EXPECT_EQ(rect(4).top, 5 + 27);
  EXPECT_EQ(rect(8).top, 5 + 2 * 27);
  EXPECT_EQ(rect(9).left, 5 + 26);
  // The header after the tenth cell starts a new row and spans it.
  EXPECT_EQ(rect(10).top, 5 + 3 * 27);
  EXPECT_EQ(rect(10).left, 5);
  EXPECT_EQ(RectWidth(rect(10)), 4 * 26);
  EXPECT_EQ(rect(11).top, rect(10).bottom + 1);
  EXPECT_EQ(RectWidth(rect(11)), 4 * 26);
  EXPECT_EQ(w->Width(), 4 * 26 + 10);
  EXPECT_EQ(w->Height(), rect(11).bottom - 5 + 10);
  EXPECT_EQ(w->Left(), 200);
  EXPECT_EQ(w->Top(), 220);
  auto dib = std::make_unique<TestDib>(w->Width(), w->Height());
  w->KeyDown(VK_RIGHT);
  w->DrawWindow(dib->Dc());
  GdiFlush();
  std::vector<uint32_t> px(dib->Bits(), dib->Bits() + dib->Width() * dib->Height());
  SavePng("images_menu_default.png", dib->Width(), dib->Height(), px.data());
  // The hot first cell: navy frame, light fill, the red image inside.
  EXPECT_EQ(dib->At(5, 5), RGB(0, 0, 128));
  EXPECT_EQ(dib->At(7, 7), static_cast<COLORREF>(13811126));
  EXPECT_EQ(dib->At(12, 12), RGB(255, 0, 0));
  // The border of the default look.
  EXPECT_EQ(dib->At(0, 0), static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
}

TEST_F(ImagesMenuTest, EmptyImageListOnlyFiresOnMenuPopup) {
  Cell(0);
  menu->SetImages(nullptr);
  int popups = 0;
  menu->OnMenuPopup = TNotifyEvent([&](TObject*) { ++popups; });
  EXPECT_EQ(Open(), nullptr);
  EXPECT_EQ(popups, 1);
  EXPECT_TRUE(log.empty());
}

TEST_F(ImagesMenuTest, ChoosingByMouseFiresClickItemClickAndChangeOnce) {
  Cell(0);
  Cell(1);
  int openerClose = 0, openerChange = 0;
  menu->OpenerCloseHook = TNotifyEvent([&](TObject*) { ++openerClose; });
  menu->OpenerChangeHook = TNotifyEvent([&](TObject*) { ++openerChange; });
  TskSkinImagesMenuPopupWindow* w = Open();
  const RECT r = menu->ImagesItems()->Items(1)->ItemRect;
  w->MouseMoveAt(r.left + 3, r.top + 3);
  EXPECT_EQ(w->HotIndex, 1);
  w->MouseDownAt(r.left + 3, r.top + 3);
  EXPECT_TRUE(w->DownOnItem);
  w->MouseUpAt(r.left + 3, r.top + 3);
  EXPECT_EQ(menu->ItemIndex, 1);
  EXPECT_EQ(log, (std::vector<AnsiString>{"close", "click 1", "itemclick", "change"}));
  EXPECT_EQ(openerClose, 1);
  EXPECT_EQ(openerChange, 1);
  EXPECT_EQ(menu->Window(), nullptr);
  EXPECT_EQ(pendingAtClick, 1);
  EXPECT_EQ(menu->PendingReleaseCount(), 0);
  // The same cell again: its click and the item click, no change.
  log.clear();
  w = Open();
  w->KeyDown(VK_RIGHT);
  w->KeyDown(VK_RIGHT);
  EXPECT_EQ(w->HotIndex, 1);
  w->KeyDown(VK_RETURN);
  EXPECT_EQ(log, (std::vector<AnsiString>{"close", "click 1", "itemclick"}));
  EXPECT_EQ(openerChange, 1);
}

// A menu that fades in runs the waiting messages before it takes the
// application's messages and the mouse. A release among them frees the
// form, and the menu it owns, only once the popup is done; the form then
// goes with its menu, which hands both back.
TEST_F(ImagesMenuTest, AReleaseWaitingWhenAFadingMenuOpensFreesTheFormAfterwards) {
  menu->AlphaBlend = true;
  menu->AlphaBlendAnimation = true;
  Cell(0);
  const TMessageEvent before = Application->OnMessage;
  bool freed = false;
  form->OnDestroy = TNotifyEvent([&](TObject*) { freed = true; });
  form->Release();
  TskSkinImagesMenuPopupWindow* w = Open();
  EXPECT_FALSE(freed) << "freed while its menu opened";
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(IsWindowVisible(w->Handle()));
  EXPECT_EQ(GetCapture(), w->Handle());
  Application->ProcessMessages();
  EXPECT_TRUE(freed);
  form = nullptr;
  EXPECT_TRUE(Application->OnMessage == before);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(VisibleWindowsOfClass("TskSkinImagesMenuPopupWindow"), 0);
}

// A waiting message that closes the menu, or opens it anew, while it fades
// in: the closed window neither takes the application's messages nor the
// mouse afterwards, and only the menu the message left is open.
TEST_F(ImagesMenuTest, AWaitingMessageThatClosesOrReopensAFadingMenuLeavesItsWindowAlone) {
  menu->AlphaBlend = true;
  menu->AlphaBlendAnimation = true;
  Cell(0);
  const TMessageEvent before = Application->OnMessage;
  const struct {
    const char* name;
    std::function<void()> call;
    bool open;
  } cases[] = {
      {"closed", [this] { menu->Window()->Close(false); }, false},
      {"reopened", [this] { menu->PopupFromRect(RECT{300, 300, 340, 320}); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    TPostedCall call(c.call);
    Open();
    EXPECT_TRUE(call.Ran());
    EXPECT_EQ(log, std::vector<AnsiString>{"close"});
    EXPECT_EQ(menu->PendingReleaseCount(), 0);
    EXPECT_EQ(VisibleWindowsOfClass("TskSkinImagesMenuPopupWindow"), c.open ? 1 : 0);
    if (c.open) {
      TskSkinImagesMenuPopupWindow* w = menu->Window();
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->Top(), 320) << "the menu the message opened";
      EXPECT_EQ(GetCapture(), w->Handle());
      w->KeyDown(VK_ESCAPE);
      EXPECT_EQ(log, (std::vector<AnsiString>{"close", "close"}));
    }
    EXPECT_EQ(menu->Window(), nullptr);
    EXPECT_TRUE(Application->OnMessage == before);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

// A message, waiting while the menu fades in or arriving while it is open,
// frees the skin or the images it draws or loads another skin into it:
// the menu closes, once, and draws nothing from what went (the
// heap-checked run shows a read after a free).
TEST_F(ImagesMenuTest, AWaitingMessageThatFreesOrReloadsTheSkinOrTheImagesClosesTheMenu) {
  Cell(0);
  Cell(1);
  MenuSkin other;
  const TMessageEvent before = Application->OnMessage;
  for (bool fade : {true, false}) {
    for (const char* what : {"the skin", "another skin", "the images"}) {
      SCOPED_TRACE(std::string(fade ? "fading, " : "open, ") + what);
      menu->AlphaBlend = fade;
      menu->AlphaBlendAnimation = fade;
      auto skin = std::make_unique<MenuSkin>();
      menu->SetSkinData(skin->data);
      if (!menu->Images()) {
        images = new TImageList(form);
        images->SetWidth(16);
        images->SetHeight(16);
        auto strip = MakePicture(32, 16, [](int x, int) { return x < 16 ? clRed : clLime; });
        images->Add(strip.get(), nullptr);
        menu->SetImages(images);
      }
      log.clear();
      const AnsiString kind = what;
      TPostedCall call([&] {
        if (kind == "the skin")
          skin.reset();
        else if (kind == "another skin")
          skin->data->LoadPackedSkin(other.Store());
        else
          delete images;
      });
      TskSkinImagesMenuPopupWindow* w = Open();
      if (!fade) {
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->Skinned);
        Application->ProcessMessages();
      }
      EXPECT_TRUE(call.Ran());
      EXPECT_EQ(menu->Window(), nullptr);
      EXPECT_EQ(log, std::vector<AnsiString>{"close"});
      EXPECT_EQ(menu->PendingReleaseCount(), 0);
      EXPECT_EQ(VisibleWindowsOfClass("TskSkinImagesMenuPopupWindow"), 0);
      EXPECT_TRUE(Application->OnMessage == before);
      EXPECT_EQ(GetCapture(), nullptr);
      menu->SetSkinData(nullptr);
    }
  }
}

TEST_F(ImagesMenuTest, EscapeAndClosingMessagesFireOnlyOnMenuClose) {
  Cell(0);
  Open()->KeyDown(VK_ESCAPE);
  EXPECT_EQ(log, (std::vector<AnsiString>{"close"}));
  // A click outside the window closes it unchosen too.
  log.clear();
  TskSkinImagesMenuPopupWindow* w = Open();
  w->MouseDownAt(-5, -5);
  EXPECT_EQ(log, (std::vector<AnsiString>{"close"}));
  // Application.OnMessage is the menu's while open and restored afterwards.
  log.clear();
  w = Open();
  EXPECT_TRUE(static_cast<bool>(Application->OnMessage));
  MSG msg{};
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_ESCAPE;
  bool handled = false;
  Application->OnMessage(msg, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(log, (std::vector<AnsiString>{"close"}));
  EXPECT_FALSE(static_cast<bool>(Application->OnMessage));
}

TEST_F(ImagesMenuTest, ArrowKeysMoveByRowsAndColumnsSkippingHeaders) {
  menu->SetColumnsCount(3);
  TskImagesMenuItem* header = menu->ImagesItems()->Add();
  header->Header = true;
  header->Caption = L"Top";
  for (int i = 0; i < 5; ++i) Cell(i % 3);  // items 1..5: rows 1 2 3 / 4 5
  TskImagesMenuItem* button = menu->ImagesItems()->Add();
  button->Button = true;  // item 6
  button->Caption = L"Meer";
  struct Step {
    WORD key;
    int hot;
  };
  const Step steps[] = {{VK_DOWN, 1}, {VK_DOWN, 4}, {VK_DOWN, 6}, {VK_UP, 4}, {VK_RIGHT, 5},
                        {VK_RIGHT, 6}, {VK_RIGHT, 1}, {VK_LEFT, 6}, {VK_LEFT, 5}};
  TskSkinImagesMenuPopupWindow* w = Open();
  for (const Step& s : steps) {
    w->KeyDown(s.key);
    EXPECT_EQ(w->HotIndex, s.hot) << "key " << s.key;
  }
}

TEST_F(ImagesMenuTest, SpeedButtonHookReportsTheSelectedItem) {
  Cell(0);
  TskImagesMenuItem* item = Cell(2);
  item->Caption = L"Blauw";
  InstallImagesMenuHook();
  TCustomImageList* il = nullptr;
  int index = -1;
  WideString caption;
  EXPECT_FALSE(ImagesMenuHook()->SelectedItem(menu, il, index, caption));
  menu->ItemIndex = 1;
  ASSERT_TRUE(ImagesMenuHook()->SelectedItem(menu, il, index, caption));
  EXPECT_EQ(il, images);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(caption, L"Blauw");
  EXPECT_FALSE(ImagesMenuHook()->SelectedItem(form, il, index, caption));
  RemoveImagesMenuHook();
  EXPECT_EQ(ImagesMenuHook(), nullptr);
}

TEST_F(ImagesMenuTest, AssignCopiesAllButHeaderAndOnClick) {
  TskImagesMenuItem* a = Cell(1);
  a->Caption = L"A";
  a->Button = true;
  a->Hint = L"hint";
  a->Header = true;
  TskImagesMenuItem* b = menu->ImagesItems()->Add();
  b->Assign(a);
  EXPECT_EQ(b->ImageIndex, 1);
  EXPECT_EQ(b->Caption, L"A");
  EXPECT_TRUE(b->Button);
  EXPECT_EQ(b->Hint, L"hint");
  EXPECT_FALSE(b->Header);
  EXPECT_FALSE(static_cast<bool>(b->OnClick));
}

// The cells' hints follow the real mouse: a hint waits for the pause over a
// cell that has one, goes when the mouse moves to a cell without one or
// presses, and nothing shows while ShowHints is off.
TEST_F(ImagesMenuTest, CellHintsFollowTheMouse) {
  Application->SetMainForm(form);
  auto mainFormGoes = ScopeExit([] { Application->SetMainForm(nullptr); });
  Application->SetHintPause(500);
  auto* hint = new TskSkinHint(form);
  menu->SetSkinHint(hint);
  Cell(0)->Hint = L"Rood";
  Cell(1);
  Cell(2)->Hint = L"Blauw";
  TskSkinHintWindow* shown = hint->OwnHintWindow();
  auto hintShows = [&] { return shown->HandleAllocated() && IsWindowVisible(shown->Handle()); };
  ParkPointer();
  TskSkinImagesMenuPopupWindow* w = Open();
  ASSERT_NE(w, nullptr);
  auto over = [&](int i) {
    const RECT& r = menu->ImagesItems()->Items(i)->ItemRect;
    MoveMouseTo(ScreenPointOf(w, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
  };
  over(0);
  ASSERT_EQ(w->HotIndex, 0);
  EXPECT_FALSE(hintShows());
  EXPECT_TRUE(Step(hint->HintTimer(), 500));
  ASSERT_TRUE(hintShows());
  EXPECT_EQ(shown->Caption(), "Rood");
  over(1);
  EXPECT_FALSE(hintShows());
  EXPECT_FALSE(Step(hint->HintTimer(), 1000));
  over(2);
  EXPECT_TRUE(Step(hint->HintTimer(), 500));
  EXPECT_EQ(shown->Caption(), "Blauw");
  LeftDown();
  EXPECT_FALSE(hintShows());
  LeftUp();
  EXPECT_EQ(menu->ItemIndex, 2);
  EXPECT_EQ(menu->Window(), nullptr);

  menu->ShowHints = false;
  ParkPointer();
  w = Open();
  over(0);
  EXPECT_EQ(w->HotIndex, 0);
  EXPECT_FALSE(Step(hint->HintTimer(), 1000));
  EXPECT_FALSE(hintShows());
  w->KeyDown(VK_ESCAPE);
  // A freed hint component is let go of.
  delete hint;
  EXPECT_EQ(menu->SkinHint(), nullptr);
}

// A header row in the skin's "label" look: the label's picture under it and
// the caption in the label's font and colour, centred in its text area
// widened with the header (here 12 pixels narrower at the right than at
// the left, so the text sits left of the header's middle).
TEST_F(ImagesMenuTest, AHeaderTakesTheLabelsFontColourAndTextArea) {
  SkinDescription d = MenuSkinDescription();
  d.Control("label", "label",
            {{"pictureindex", "0"}, {"skinrect", "12,44,40,60"}, {"lefttoppoint", "3,0"}, {"righttoppoint", "25,0"},
             {"clientrect", "3,1,13,15"}, {"fontname", "Arial"}, {"fontheight", "13"}, {"fontcolor", "255"}});
  MenuSkin skin(d);
  menu->SetSkinData(skin.data);
  menu->SetColumnsCount(6);
  TskImagesMenuItem* header = menu->ImagesItems()->Add();
  header->Header = true;
  header->Caption = L"Kop";
  for (int i = 0; i < 6; ++i) Cell(i % 3);
  TskSkinImagesMenuPopupWindow* w = Open();
  ASSERT_NE(w, nullptr);
  const RECT r = header->ItemRect;
  ASSERT_EQ(RectHeight(r), 16);
  TestDib dib(w->Width(), w->Height());
  w->DrawWindow(dib.Dc());
  GdiFlush();
  std::vector<uint32_t> px(dib.Bits(), dib.Bits() + dib.Width() * dib.Height());
  SavePng("images_menu_label_header.png", dib.Width(), dib.Height(), px.data());
  int first = -1, last = -1, dark = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const COLORREF c = dib.At(x, y);
      if (GetRValue(c) > 160 && GetGValue(c) < 100 && GetBValue(c) < 100) {
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
      }
      if (c == RGB(0, 0, 0)) ++dark;
    }
  ASSERT_GE(first, 0) << "no caption in the label's colour";
  EXPECT_EQ(dark, 0) << "caption in the default colour";
  // The label's picture: purple ends, yellow middle.
  EXPECT_EQ(dib.At(r.left + 1, r.top + 8), RGB(128, 0, 128));
  EXPECT_EQ(dib.At((r.left + r.right) / 2, r.top), RGB(255, 255, 0));
  const int textMiddle = (first + last) / 2;
  const int areaMiddle = (r.left + 3 + r.right - 15) / 2;
  EXPECT_NEAR(textMiddle, areaMiddle, 2);
  w->KeyDown(VK_ESCAPE);
}

}  // namespace
}  // namespace kelnor::test
