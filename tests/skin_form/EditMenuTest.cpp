// The skinned edits' context menu shown through the form's menu chain.
#include "skin/controls/SkinBoxCtrls.h"
#include "tests/skin_form/SkinFormFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Drives the edit's context menu by message instead of by mouse: each test sends WM_CONTEXTMENU to
// the edit, then inspects the menu the edit built and the shared chain that displays it. The hook
// is in place before the first request and is removed while the form and its edit still exist.
class EditMenuTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    InstallEditMenuHook();
    edit = new TskCustomEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 120, 20);
    edit->SetText("Kelnor twee");
  }
  void TearDown() override {
    RemoveEditMenuHook();
    SkinFormTest::TearDown();
  }
  void RightClick(int x, int y) {
    // Perform hands the message straight to the edit, so the menu state can be checked as soon as
    // it returns. The coordinates are screen positions; -1, -1 is the system's form for a request
    // from the keyboard.
    edit->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit->Handle()), MAKELPARAM(x, y));
  }
  TskCustomEdit* edit = nullptr;
};

}  // namespace

TEST_F(EditMenuTest, OpensAsASkinnedMenuWithTheSkinsTextsAndRunsItsCommand) {
  MenuSkin skin;
  TStringList texts;
  texts.Add("EDIT_COPY=Kopieer");
  texts.Add("EDIT_SELECTALL=Alles selecteren");
  TskResourceStrData strings(nullptr);
  strings.SetResStrings(&texts);
  skin.data->SetResourceStrData(&strings);
  skinForm->SetSkinData(skin.data);
  std::vector<AnsiString> log;
  RightClick(300, 300);
  TPopupMenu* menu = edit->SkinContextMenu();
  ASSERT_NE(nullptr, dynamic_cast<TskSkinPopupMenu*>(menu));
  EXPECT_EQ(form, static_cast<TskSkinPopupMenu*>(menu)->HostForm());
  ASSERT_TRUE(Chain()->Opened);
  ASSERT_EQ(1, Chain()->WindowCount());
  TskSkinPopupWindow* w = Chain()->Window(0);
  ASSERT_EQ(8, w->ItemCount());
  // Items are found by position: 3 is Copy and 7, the last of the eight, is Select All.
  EXPECT_EQ("Kopieer", w->Item(3)->MenuItem->Caption());
  EXPECT_EQ("Alles selecteren", w->Item(7)->MenuItem->Caption());
  EXPECT_EQ("Undo", w->Item(0)->MenuItem->Caption());  // not in the skin's texts
  EXPECT_EQ(edit, Chain()->OpenerControl);
  PaintChain(Chain(), "editmenu_skinned.png");
  // Select All runs, then the edit lets its menu go on the after-dispatch message.
  Chain()->CheckItem(w, w->Item(7), true, false);
  EXPECT_FALSE(Chain()->Opened);
  DWORD start = 0, end = 0;
  SendMessageA(edit->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(0u, start);
  // "Kelnor twee" has 11 characters, so 0 to 11 is the whole text.
  EXPECT_EQ(11u, end);
  EXPECT_EQ(nullptr, edit->SkinContextMenu());
  Application->ProcessMessages();
}

TEST_F(EditMenuTest, AKeyboardRequestOpensAtTheEditsCentre) {
  MenuSkin skin;
  skinForm->SetSkinData(skin.data);
  RightClick(-1, -1);
  ASSERT_TRUE(Chain()->Opened);
  // Half of the 120 by 20 edit, in client coordinates; the popup point is compared in screen
  // coordinates.
  POINT centre{60, 10};
  ClientToScreen(edit->Handle(), &centre);
  EXPECT_EQ(centre.x, static_cast<TskSkinPopupMenu*>(edit->SkinContextMenu())->PopupPoint().x);
  EXPECT_EQ(centre.y, static_cast<TskSkinPopupMenu*>(edit->SkinContextMenu())->PopupPoint().y);
  // Closes the menu while the local skin is still alive, as it is destroyed before TearDown runs.
  Chain()->Hide();
}

TEST_F(EditMenuTest, NoMenuWithoutASkinnedFormWithSkinData) {
  // The skinned form has no skin: nothing shows, the built menu stays until the next request.
  RightClick(300, 300);
  EXPECT_FALSE(Chain()->Opened);
  TPopupMenu* first = edit->SkinContextMenu();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ("Copy", first->Items()->Items(3)->Caption());
  // A form without a skinned form at all.
  auto* other = new TForm(nullptr);
  other->HandleNeeded();
  auto* e = new TskCustomEdit(other);
  e->SetParent(other);
  e->Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(e->Handle()), MAKELPARAM(5, 5));
  EXPECT_NE(nullptr, e->SkinContextMenu());
  EXPECT_FALSE(Chain()->Opened);
  // The edit is owned by this form and is freed with it.
  delete other;
}
