// Wide actions and their links to controls, and the application's wide
// companion: hint, title, and typed characters above 255 through the
// application's message loop.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/base/Guards.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/Menus.h"
#include "framework/ui/StdCtrls.h"
#include "imaging/PngImage.h"
#include "tests/common/RealInput.h"
#include "tests/framework_ui/UiFixture.h"
#include "tests/unicode/TestSupport.h"
#include "unicode/UniActnList.h"
#include "unicode/UniForms.h"
#include "unicode/UniStdCtrls.h"

using namespace kelnor;
using namespace kelnor::testing_support;

namespace {

// A button with a Unicode window that takes wide captions from its action.
class TActionButton : public TButton {
  KELNOR_CLASS(TActionButton, TButton)
 public:
  using TButton::TButton;

 protected:
  void CreateWindowHandle(const TCreateParams& p) override { CreateUnicodeWindowHandle(this, p, "BUTTON"); }
  void ActionChange(TObject* sender, bool checkDefaults) override {
    WideControlActionChange(this, sender, checkDefaults);
    TButton::ActionChange(sender, checkDefaults);
  }
  TControlActionLink* CreateActionLink() override { return CreateWideActionLink(this); }
};
KELNOR_IMPLEMENT(TActionButton, TButton)

class WideActionsTest : public FormTest {};

}  // namespace

TEST_F(WideActionsTest, WideCaptionReachesEveryLinkedControl) {
  TUniAction action(nullptr);
  action.SetCaption(L"\u0416uk");
  action.SetHint(L"\u03A9|long");
  auto* a = Make<TActionButton>();
  auto* b = Make<TUniComboBox>();
  a->SetAction(&action);
  b->SetAction(&action);
  EXPECT_EQ(Show(a->WideCaption()), Show(L"\u0416uk"));
  EXPECT_EQ(Show(b->WideText()), Show(L"\u0416uk"));
  EXPECT_EQ(Show(WideControlGetHint(a)), Show(L"\u03A9|long"));
  // A new caption that narrows to the same ANSI text ("?uk") still goes to both.
  action.SetCaption(L"\u0429uk");
  EXPECT_EQ(Show(action.WideCaption()), Show(L"\u0429uk"));
  EXPECT_EQ(Show(a->WideCaption()), Show(L"\u0429uk"));
  EXPECT_EQ(Show(b->WideText()), Show(L"\u0429uk"));
  action.SetCaption(L"plain");
  EXPECT_EQ(Show(a->WideCaption()), "plain");
  // The stored tests: linked texts are not written.
  EXPECT_FALSE(WideControlIsCaptionStored(a));
  EXPECT_FALSE(WideControlIsHintStored(a));
  a->SetAction(nullptr);
  b->SetAction(nullptr);
}

namespace {
const WideString kMixed = L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430 Zo\u00EB";

WideString MenuTextW(HMENU menu, UINT pos) {
  wchar_t buf[256] = {};
  GetMenuStringW(menu, pos, buf, 256, MF_BYPOSITION);
  return buf;
}
}  // namespace

TEST_F(WideActionsTest, MenuItemsShowWideCaptions) {
  TMainMenu menu(form);
  auto* top = new TMenuItem(&menu);
  top->SetCaption(kMixed);
  menu.Items()->Add(top);
  auto* linked = new TMenuItem(&menu);
  top->Add(linked);
  TUniAction action(nullptr);
  action.SetCaption(L"\u0416uk");
  linked->SetAction(&action);
  form->SetMenu(&menu);
  ASSERT_TRUE(GetMenu(form->Handle()) != nullptr);
  EXPECT_EQ(Show(MenuTextW(GetMenu(form->Handle()), 0)), Show(kMixed));
  EXPECT_EQ(Show(linked->WideCaption()), Show(L"\u0416uk"));
  EXPECT_EQ(Show(MenuTextW(top->Handle(), 0)), Show(L"\u0416uk"));
  // A caption that narrows to the same ANSI text ("?uk") still reaches the item.
  action.SetCaption(L"\u0429uk");
  EXPECT_EQ(Show(linked->WideCaption()), Show(L"\u0429uk"));
  EXPECT_EQ(Show(MenuTextW(top->Handle(), 0)), Show(L"\u0429uk"));
  // Writing the narrowed form keeps the wide caption; another ANSI text wins.
  top->SetCaption(WideToAnsi(kMixed));
  EXPECT_EQ(Show(top->WideCaption()), Show(kMixed));
  top->SetCaption(AnsiString("File"));
  EXPECT_EQ(Show(top->WideCaption()), "File");
  EXPECT_EQ(Show(MenuTextW(GetMenu(form->Handle()), 0)), "File");
  // The re-made window keeps the wide menu.
  top->SetCaption(kMixed);
  form->RecreateWnd();
  form->HandleNeeded();
  EXPECT_EQ(Show(MenuTextW(GetMenu(form->Handle()), 0)), Show(kMixed));
  linked->SetAction(nullptr);
  form->SetMenu(nullptr);
}

TEST_F(WideActionsTest, OwnerDrawnMenuItemDrawsTheWideCaption) {
  TPopupMenu menu(form);
  TImageList images(16, 16, form);
  menu.SetImages(&images);
  auto* item = new TMenuItem(&menu);
  item->SetCaption(kMixed);
  menu.Items()->Add(item);
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  TCanvas* canvas = bitmap.Canvas();
  int w = 0, h = 0;
  item->MeasureItem(canvas, w, h);
  TBitmap ansiBitmap;
  auto* ansi = new TMenuItem(&menu);
  ansi->SetCaption(WideToAnsi(kMixed));
  int aw = 0, ah = 0;
  ansi->MeasureItem(ansiBitmap.Canvas(), aw, ah);
  // The wide caption is measured, not its "?" form.
  EXPECT_NE(w, aw);
  bitmap.SetSize(w, h);
  RECT r{0, 0, w, h};
  item->DrawItem(canvas, r, false);
  TPNGObject png;
  png.Assign(&bitmap);
  png.SaveToFile("wide_menu_item.png");
  int ink = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ink += canvas->Pixels(x, y) != canvas->Pixels(1, 1);
  EXPECT_GT(ink, 50);
}

TEST_F(WideActionsTest, AnsiCaptionAloneAndPlainActions) {
  TUniAction wide(nullptr);
  wide.SetCaption(L"\u0416");
  wide.SetCaption(AnsiString("ansi"));
  EXPECT_EQ(Show(wide.WideCaption()), "ansi");

  TAction plain(nullptr);
  plain.SetCaption("Open");
  EXPECT_EQ(Show(ActionWideCaption(&plain)), "Open");
  ActionSetWideCaption(&plain, L"\u0416\u0416");
  EXPECT_EQ(plain.Caption(), "??");
  ActionSetWideHint(&plain, L"hint");
  EXPECT_EQ(plain.Hint(), "hint");
  EXPECT_EQ(FindActionHelper(&plain), nullptr);
}

TEST_F(WideActionsTest, CheckDefaultsFillsOnlyADefaultCaption) {
  TUniAction action(nullptr);
  action.SetCaption(L"\u0416uk");
  struct Case {
    WideString text;
    WideString expected;
  } cases[] = {{L"", L"\u0416uk"}, {L"Knop1", L"\u0416uk"}, {L"Eigen", L"Eigen"}};
  for (const auto& c : cases) {
    auto* button = Make<TActionButton>();
    button->SetName("Knop1");
    WideControlSetText(button, c.text);
    WideControlActionChange(button, &action, true);
    EXPECT_EQ(Show(button->WideCaption()), Show(c.expected)) << Show(c.text);
    delete button;
  }
}

TEST_F(WideActionsTest, AssigningAnActionKeepsItsWideTexts) {
  TUniAction source(nullptr), target(nullptr);
  source.SetCaption(L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC");
  source.SetHint(L"\u041A\u0438\u0440");
  target.Assign(&source);
  EXPECT_EQ(Show(target.WideCaption()), Show(source.WideCaption()));
  EXPECT_EQ(Show(target.WideHint()), Show(source.WideHint()));
}

namespace {

class WideApplicationTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    StartUniForms();
  }
  void TearDown() override {
    StopUniForms();
    FormTest::TearDown();
  }
};

}  // namespace

TEST_F(WideApplicationTest, WideHintReachesTheStatusLine) {
  WideString shown;
  Application->OnHint = [&](TObject*) { shown = UniApplication->GetWideHint(); };
  UniApplication->SetWideHint(L"\u0416 status");
  EXPECT_EQ(Application->Hint(), "? status");
  EXPECT_EQ(Show(shown), Show(L"\u0416 status"));
  // The framework sets the ANSI long hint of the control under the mouse;
  // the wide one is found from that control.
  form->SetBounds(0, 0, 300, 200);
  form->Show();
  auto* edit = Make<TEdit>();
  edit->SetBounds(10, 10, 200, 30);
  WideControlSetHint(edit, L"short|\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430");
  Application->ProcessMessages();
  POINT p = edit->ClientToScreen(POINT{20, 10});
  SetCursorPos(p.x, p.y);
  Application->SetHint(GetLongHint(edit->Hint()));
  EXPECT_EQ(Show(shown), Show(L"\u041A\u0438\u0440\u0438\u043B\u043B\u0438\u0446\u0430"));
  Application->OnHint = nullptr;
  form->Hide();
}

TEST_F(WideApplicationTest, HintBroadcastCarriesTheWideHint) {
  // Without OnHint the hint goes out as a hint action; the companion sends
  // a wide hint action in place of one that carries the narrowed wide hint.
  std::vector<TClass> seen;
  WideString wide;
  Application->OnHint = nullptr;
  Application->OnActionExecute = [&](TBasicAction* a, bool&) {
    seen.push_back(a->ClassType());
    if (auto* h = dynamic_cast<TUniHintAction*>(a)) wide = h->WideHint();
  };
  auto forget = ScopeExit([] { Application->OnActionExecute = nullptr; });
  UniApplication->SetWideHint(L"\u0416 status");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], THintAction::StaticClass());
  EXPECT_EQ(seen[1], TUniHintAction::StaticClass());
  EXPECT_EQ(Show(wide), Show(L"\u0416 status"));
  // A plain ANSI hint is its own wide hint: it goes out wide as well.
  seen.clear();
  Application->SetHint("plain");
  EXPECT_EQ(Show(UniApplication->GetWideHint()), "plain");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], TUniHintAction::StaticClass());
  // The wide hint action was given up again: none is left with the application.
  for (int i = 0; i < Application->ComponentCount(); ++i)
    EXPECT_EQ(dynamic_cast<THintAction*>(Application->Components(i)), nullptr);
}

TEST_F(WideApplicationTest, WideTitle) {
  UniApplication->SetWideTitle(L"Kelnor \u0416");
  EXPECT_EQ(Show(UniApplication->GetWideTitle()), Show(L"Kelnor \u0416"));
  // The text the title bar shows (the application's window is an ANSI one,
  // whose own procedure would answer with the narrowed text).
  wchar_t buf[64] = {};
  InternalGetWindowText(Application->Handle(), buf, 64);
  EXPECT_EQ(Show(buf), Show(L"Kelnor \u0416"));
  EXPECT_EQ(Application->Title(), "Kelnor ?");
}

TEST_F(WideApplicationTest, PostedCharacterAboveTheCodePageArrivesWhole) {
  auto* combo = Make<TUniComboBox>();
  HWND edit = combo->EditHandle();
  PostMessageW(edit, WM_CHAR, 0x0416, 1);
  Application->ProcessMessages();
  EXPECT_EQ(Show(combo->WideText()), Show(L"\u0416"));
  // The application's OnMessage sees it first and may keep it.
  Application->OnMessage = [](MSG& msg, bool& handled) { handled = msg.message == WM_CHAR && msg.wParam == 0x0429; };
  PostMessageW(edit, WM_CHAR, 0x0429, 1);
  PostMessageW(edit, WM_CHAR, 0x0436, 1);
  Application->ProcessMessages();
  Application->OnMessage = nullptr;
  EXPECT_EQ(Show(combo->WideText()), Show(L"\u0416\u0436"));
}

TEST_F(WideApplicationTest, CharacterAboveTheCodePageWithAModelessDialog) {
  auto* combo = Make<TUniComboBox>();
  HWND edit = combo->EditHandle();
  // The message is read in the form of the edit it is for, whatever the
  // dialog window's.
  for (const bool unicodeDialog : {true, false}) {
    combo->SetText(WideString());
    HWND dialog = unicodeDialog
                      ? CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr)
                      : CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    Application->SetDialogHandle(dialog);
    auto done = ScopeExit([&] {
      Application->SetDialogHandle(nullptr);
      DestroyWindow(dialog);
    });
    PostMessageW(edit, WM_CHAR, 0x0447, 1);
    Application->ProcessMessages();
    EXPECT_EQ(Show(combo->WideText()), Show(L"\u0447")) << "unicode dialog " << unicodeDialog;
  }
}

// With the wide companion's hook in place as without it: letters typed on
// the keyboard reach the framework's plain combo whole, and it completes
// with them, not with their best-fit narrowing ("\u0141" is no "L").
TEST_F(WideApplicationTest, APlainComboCompletesWithTheLettersTypedWhole) {
  form->SetBounds(60, 60, 400, 200);
  auto* combo = Make<TComboBox>();
  combo->SetBounds(10, 10, 300, 28);
  combo->Items()->Add("Lodewijk");
  auto* fixed = Make<TComboBox>();
  fixed->SetStyle(csDropDownList);
  fixed->SetBounds(10, 60, 300, 28);
  fixed->Items()->Add("Lodewijk");
  kelnor::test::ShowInFront(form);
  kelnor::test::FocusWindow(combo->EditHandle());
  const std::wstring lodz = L"\u0141\u00F3d\u017A";
  kelnor::test::TypeWide(lodz);
  EXPECT_TRUE(kelnor::test::PumpUntil([&] { return combo->WideText() == lodz; })) << Show(combo->WideText());
  kelnor::test::FocusWindow(fixed->Handle());
  kelnor::test::TypeWide(L"\u0141");
  EXPECT_EQ(fixed->ItemIndex(), -1);
  kelnor::test::TypeWide(L"L");
  EXPECT_TRUE(kelnor::test::PumpUntil([&] { return fixed->ItemIndex() == 0; }));
  form->Hide();
}

TEST_F(WideApplicationTest, IdleTimeKeepsTheWideHintInStep) {
  TCustomForm* savedMain = Application->MainForm();
  Application->SetMainForm(form);
  auto restore = ScopeExit([&] { Application->SetMainForm(savedMain); });
  form->SetBounds(0, 0, 300, 200);
  form->Show();
  auto* edit = Make<TEdit>();
  edit->SetBounds(10, 10, 200, 30);
  WideControlSetHint(edit, L"s|\u0416\u0443\u043A");
  // The first message taken off the queue puts the idle control on the main form.
  PostMessageW(form->Handle(), WM_NULL, 0, 0);
  Application->ProcessMessages();
  ASSERT_NE(UniApplication->IdleControl(), nullptr);
  EXPECT_EQ(UniApplication->IdleControl()->Owner(), form);
  POINT p = edit->ClientToScreen(POINT{20, 10});
  SetCursorPos(p.x, p.y);
  // The framework sets the narrowed hint (to an OnHint handler that shows
  // nothing yet, so no hint broadcast brings the wide one in step); the
  // idle update announces the wide one.
  Application->OnHint = [](TObject*) {};
  Application->SetHint(GetLongHint(edit->Hint()));
  WideString seen;
  Application->OnHint = [&](TObject*) { seen = UniApplication->GetWideHint(); };
  Application->DoIdle();
  EXPECT_EQ(Show(seen), Show(L"\u0416\u0443\u043A"));
  Application->OnHint = nullptr;
  form->Hide();
}

namespace {
void Key(WORD vk) {
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = vk;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, in, sizeof(INPUT));
}
}  // namespace

// A menu item linked to a wide action takes its wide hint, and selecting it
// in the form's menu (keys through the system's menu loop) hands the
// application the whole long hint, not its "?" form.
TEST_F(WideApplicationTest, SelectingAMenuItemHandsTheApplicationItsWideHint) {
  const WideString kShort = L"\u039A\u03BB\u03B5\u03AF\u03C3\u03B9\u03BC\u03BF";
  const WideString kLong = L"\u039A\u03BB\u03B5\u03AF\u03BD\u03B5\u03B9 \u4E2D\u6587";
  TMainMenu menu(form);
  auto* top = new TMenuItem(&menu);
  top->SetCaption(AnsiString("&Bestand"));
  menu.Items()->Add(top);
  auto* linked = new TMenuItem(&menu);
  top->Add(linked);
  auto* plain = new TMenuItem(&menu);
  plain->SetCaption(AnsiString("Opslaan"));
  plain->SetHint(AnsiString("Bewaar het archief"));
  top->Add(plain);
  TUniAction action(nullptr);
  action.SetCaption(L"Sluiten");
  action.SetHint(kShort + L"|" + kLong);
  linked->SetAction(&action);
  auto unlink = ScopeExit([&] {
    linked->SetAction(nullptr);
    form->SetMenu(nullptr);
    Application->OnHint = nullptr;
  });
  EXPECT_EQ(Show(linked->WideHint()), Show(kShort + L"|" + kLong));
  // A new wide hint of the action reaches the item, even one with the same "?" form.
  action.SetHint(kShort + L"|" + kShort);
  EXPECT_EQ(Show(linked->WideHint()), Show(kShort + L"|" + kShort));
  action.SetHint(kShort + L"|" + kLong);
  EXPECT_EQ(Show(linked->WideHint()), Show(kShort + L"|" + kLong));

  form->SetMenu(&menu);
  std::vector<WideString> seen;
  Application->OnHint = [&](TObject*) { seen.push_back(UniApplication->GetWideHint()); };
  test::ShowInFront(form);
  // F10 opens the menu bar, Down drops "Bestand" and selects its first line,
  // the next Down the second; Escape twice leaves the menu.
  for (WORD vk : {VK_F10, VK_DOWN, VK_DOWN, VK_ESCAPE, VK_ESCAPE}) Key(vk);
  auto has = [&](const WideString& w) { return std::find(seen.begin(), seen.end(), w) != seen.end(); };
  EXPECT_TRUE(test::PumpUntil([&] { return has(kLong) && has(L"Bewaar het archief"); }));
  test::PumpInput();
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(has(kLong)) << "wide hint not handed on";
  EXPECT_FALSE(has(AnsiToWide(WideToAnsi(kLong))));
  form->Hide();
}
