#include <gtest/gtest.h>

#include "skin/form/SkinImagesMenu.h"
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
  header->Caption = "Kleuren";
  TskImagesMenuItem* button = menu->ImagesItems()->Add();
  button->Button = true;
  button->Caption = "Meer...";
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
  header->Caption = "Top";
  for (int i = 0; i < 5; ++i) Cell(i % 3);  // items 1..5: rows 1 2 3 / 4 5
  TskImagesMenuItem* button = menu->ImagesItems()->Add();
  button->Button = true;  // item 6
  button->Caption = "Meer";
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
  item->Caption = "Blauw";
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
  a->Caption = "A";
  a->Button = true;
  a->Hint = "hint";
  a->Header = true;
  TskImagesMenuItem* b = menu->ImagesItems()->Add();
  b->Assign(a);
  EXPECT_EQ(b->ImageIndex, 1);
  EXPECT_EQ(b->Caption, "A");
  EXPECT_TRUE(b->Button);
  EXPECT_EQ(b->Hint, "hint");
  EXPECT_FALSE(b->Header);
  EXPECT_FALSE(static_cast<bool>(b->OnClick));
}

}  // namespace
}  // namespace kelnor::test
