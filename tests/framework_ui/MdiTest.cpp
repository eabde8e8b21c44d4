// An MDI frame with three children: the client window, the children list,
// the active child, menu merging, maximize, cascade, tile and close.
#include <gtest/gtest.h>

#include "UiFixture.h"

using namespace kelnor;

namespace {

TMenuItem* Item(TComponent* owner, const char* caption, BYTE group) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  item->SetGroupIndex(group);
  auto* sub = new TMenuItem(owner);
  sub->SetCaption(std::string(caption) + " item");
  item->Add(sub);
  return item;
}

std::vector<std::string> BarCaptions(HMENU bar) {
  std::vector<std::string> out;
  for (int i = 0; i < GetMenuItemCount(bar); ++i) {
    char text[64] = {};
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_STRING | MIIM_FTYPE;
    mi.dwTypeData = text;
    mi.cch = sizeof text;
    GetMenuItemInfoA(bar, static_cast<UINT>(i), TRUE, &mi);
    if (mi.fType & MFT_BITMAP) continue;  // the maximized child's system menu
    out.push_back(text);
  }
  return out;
}

class MdiTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    frame = new TForm(nullptr);
    frame->SetFormStyle(fsMDIForm);
    frame->SetBounds(10, 10, 640, 480);
    savedMain = Application->MainForm();
    Application->SetMainForm(frame);
    auto* menu = new TMainMenu(frame);
    menu->Items()->Add(Item(frame, "File", 0));
    window = Item(frame, "Window", 9);
    menu->Items()->Add(window);
    frame->SetMenu(menu);
    frame->SetWindowMenu(window);
    frame->Show();
    for (int i = 0; i < 3; ++i) {
      auto* child = new TForm(frame);
      child->SetFormStyle(fsMDIChild);
      child->SetCaption("Doc " + std::to_string(i + 1));
      child->SetBounds(0, 0, 200, 150);
      if (i == 1) {
        // The second child brings an "Edit" group and replaces "Window".
        auto* childMenu = new TMainMenu(child);
        childMenu->Items()->Add(Item(child, "Edit", 1));
        childMenu->Items()->Add(Item(child, "Tools", 9));
        child->SetMenu(childMenu);
      }
      child->Show();
      children.push_back(child);
    }
    Application->ProcessMessages();
  }
  void TearDown() override {
    Application->SetMainForm(savedMain);
    delete frame;
    UiTest::TearDown();
  }

  TForm* frame = nullptr;
  TCustomForm* savedMain = nullptr;
  TMenuItem* window = nullptr;
  std::vector<TForm*> children;
};

TEST_F(MdiTest, ChildrenLiveInARealClient) {
  HWND client = frame->ClientHandle();
  ASSERT_TRUE(client);
  char cls[32] = {};
  GetClassNameA(client, cls, sizeof cls);
  EXPECT_STREQ(cls, "MDIClient");
  EXPECT_EQ(frame->MDIChildCount(), 3);
  for (TForm* c : children) {
    EXPECT_EQ(GetParent(c->Handle()), client);
    EXPECT_TRUE(GetWindowLongA(c->Handle(), GWL_EXSTYLE) & WS_EX_MDICHILD);
  }
  // The last shown is active and first in the list.
  EXPECT_EQ(frame->ActiveMDIChild(), children[2]);
  EXPECT_EQ(frame->MDIChildren(0), children[2]);
  SendMessageA(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(children[0]->Handle()), 0);
  EXPECT_EQ(frame->ActiveMDIChild(), children[0]);
  // The window menu lists the children after its own item.
  window->Handle();
  SendMessageA(client, WM_MDIREFRESHMENU, 0, 0);
  EXPECT_EQ(GetMenuItemCount(window->Handle()), 1 + 1 + 3);  // item, separator, three children
}

TEST_F(MdiTest, ActiveChildMenuMergesByGroupIndex) {
  HMENU bar = GetMenu(frame->Handle());
  ASSERT_TRUE(bar);
  EXPECT_EQ(BarCaptions(bar), (std::vector<std::string>{"File", "Window"}));
  SendMessageA(frame->ClientHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(children[1]->Handle()), 0);
  EXPECT_EQ(BarCaptions(bar), (std::vector<std::string>{"File", "Edit", "Tools"}));
  // A merged item's command reaches the child's item.
  bool clicked = false;
  TMenuItem* toolsItem = children[1]->Menu()->Items()->Items(1)->Items(0);
  toolsItem->OnClick = [&](TObject*) { clicked = true; };
  SendMessageA(frame->Handle(), WM_COMMAND, toolsItem->Command(), 0);
  EXPECT_TRUE(clicked);

  // Maximized, the child's buttons join the bar and the merge stays.
  children[1]->SetWindowState(wsMaximized);
  Application->ProcessMessages();
  EXPECT_TRUE(IsZoomed(children[1]->Handle()));
  int ownItems = 0;
  for (const std::string& c : BarCaptions(bar)) ownItems += c == "File" || c == "Edit" || c == "Tools";
  EXPECT_EQ(ownItems, 3);
  EXPECT_GT(GetMenuItemCount(bar), 3);  // system menu and the child's buttons
  children[1]->SetWindowState(wsNormal);
  EXPECT_FALSE(IsZoomed(children[1]->Handle()));

  // Another child active: the frame's own groups come back.
  SendMessageA(frame->ClientHandle(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(children[0]->Handle()), 0);
  EXPECT_EQ(BarCaptions(bar), (std::vector<std::string>{"File", "Window"}));
}

TEST_F(MdiTest, CascadeTileArrangeAndClose) {
  frame->Cascade();
  RECT r[3];
  for (int i = 0; i < 3; ++i) {
    GetWindowRect(children[i]->Handle(), &r[i]);
    MapWindowPoints(nullptr, frame->ClientHandle(), reinterpret_cast<POINT*>(&r[i]), 2);
  }
  // Cascaded: each child stepped down and right from the one behind it.
  std::sort(std::begin(r), std::end(r), [](const RECT& a, const RECT& b) { return a.top < b.top; });
  EXPECT_EQ(r[0].left, 0);
  EXPECT_GT(r[1].left, r[0].left);
  EXPECT_GT(r[2].top, r[1].top);

  frame->SetTileMode(tbVertical);
  frame->Tile();
  RECT client;
  GetClientRect(frame->ClientHandle(), &client);
  int totalWidth = 0;
  for (TForm* c : children) {
    RECT w;
    GetWindowRect(c->Handle(), &w);
    totalWidth += w.right - w.left;
    EXPECT_EQ(w.bottom - w.top, client.bottom);  // side by side, full height
  }
  EXPECT_NEAR(totalWidth, client.right, 3);  // the client's width split in three

  children[0]->SetWindowState(wsMinimized);
  frame->ArrangeIcons();
  EXPECT_TRUE(IsIconic(children[0]->Handle()));

  // Closing: an MDI child is minimized by default; with caFree it goes.
  children[2]->Close();
  Application->ProcessMessages();
  EXPECT_TRUE(IsIconic(children[2]->Handle()));
  children[2]->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
  children[2]->Close();
  Application->ProcessMessages();
  EXPECT_EQ(frame->MDIChildCount(), 2);
  EXPECT_EQ(frame->ComponentCount(), 1 + 2 + 2 + 2);  // the menu, its four items, two children
}

// The client's window procedure can be taken over by a descendant.
class TCountingFrame : public TForm {
 public:
  TCountingFrame() : TForm(nullptr) { SetFormStyle(fsMDIForm); }
  int seen = 0;

 protected:
  void ClientWndProc(TMessage& m) override {
    if (m.Msg == WM_MDIGETACTIVE) ++seen;
    TForm::ClientWndProc(m);
  }
};

TEST_F(MdiTest, ClientWindowProcedureIsSubclassable) {
  TCountingFrame counting;
  counting.HandleNeeded();
  ASSERT_TRUE(counting.ClientHandle());
  EXPECT_EQ(counting.ActiveMDIChild(), nullptr);
  EXPECT_EQ(counting.seen, 1);
}

}  // namespace
