// The skinned controls, items and tab controls the main window places:
// each can be made, placed on a hidden form and raises its events.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "skin/controls/SkinBoxCtrls.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbHstcbo.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbTabs.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "tests/common/Found.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBToolbar.h"

using namespace kelnor;
using kelnor::test::Found;

namespace {

// Drives the controls through the calls a program or user action would make (setters, Click,
// PerformClick) and compares the state read back and the number of events raised. Most controls
// come from the fixture's Make, while toolbar and tab items are made directly or by Add and then
// reached through their container. Handlers count into variables of the test, so the point at
// which one is attached decides which changes it sees. The skin manager is shared beyond a single
// test, so the last test puts back "Default" and removes its handler.
class StandInTest : public FormTest {};

TEST_F(StandInTest, ControlsAreMadePlacedAndRaiseTheirEvents) {
  struct Case {
    const char* name;
    // The fixture comes in as a parameter, so the table's lambdas need no capture.
    std::function<TControl*(StandInTest*)> make;
    std::function<void(TControl*)> act;  // does what a user or the window does
  };
  const Case cases[] = {
      {"label", [](StandInTest* t) { return t->Make<TSbLabel>(); }, [](TControl* c) { c->Click(); }},
      {"button", [](StandInTest* t) { return t->Make<TSbButton>(); }, [](TControl* c) { c->Click(); }},
      {"speed button", [](StandInTest* t) { return t->Make<TSbSpeedButton>(); }, [](TControl* c) { c->Click(); }},
      {"check box", [](StandInTest* t) { return t->Make<TSbCheckBox>(); }, [](TControl* c) { c->Click(); }},
      {"radio button", [](StandInTest* t) { return t->Make<TSbRadioButton>(); }, [](TControl* c) { c->Click(); }},
      {"panel", [](StandInTest* t) { return t->Make<TSbPanel>(); }, [](TControl* c) { c->Click(); }},
      {"group box", [](StandInTest* t) { return t->Make<TSbGroupBox>(); }, [](TControl* c) { c->Click(); }},
      {"radio group",
       [](StandInTest* t) {
         // The act clicks Buttons(1), so the group needs at least two items before it is used.
         auto* g = t->Make<TSbRadioGroup>();
         g->Items()->Add(L"een");
         g->Items()->Add(L"twee");
         return g;
       },
       [](TControl* c) { static_cast<TSbRadioGroup*>(c)->Buttons(1)->Click(); }},
      {"progress bar", [](StandInTest* t) { return t->Make<TSbProgressBar>(); }, [](TControl* c) { c->Click(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TControl* c = k.make(this);
    int clicks = 0;
    // The handler sits on the made control itself. For the radio group this means that a click on
    // an inner button has to arrive at the group's own OnClick.
    c->OnClick = [&](TObject*) { ++clicks; };
    c->Repaint();
    k.act(c);
    // Exactly one: 0 would mean the click was lost, 2 that it was raised twice.
    EXPECT_EQ(clicks, 1);
  }
}

TEST_F(StandInTest, WideCaptionsHintsAndPlainProperties) {
  auto* l = Make<TSbLabel>();
  // A character outside the Western code pages shows that the caption is kept as wide text. A hex
  // escape takes in every hex digit after it, so text starting with 0-9 or a-f must not follow it
  // directly in the same literal.
  l->SetCaption(L"Stamboom: \x4E2D");
  EXPECT_EQ(l->WideCaption(), L"Stamboom: \x4E2D");
  l->SetHint(L"hint \x20AC");
  EXPECT_EQ(l->WideHint(), L"hint \x20AC");
  l->SetCaption(L"");
  EXPECT_EQ(l->WideCaption(), L"");

  auto* cb = Make<TSbCheckBox>();
  cb->SetChecked(true);
  EXPECT_TRUE(cb->Checked());

  auto* p = Make<TSbPanel>();
  p->SetBorders(false);
  EXPECT_FALSE(p->Borders());

  auto* rg = Make<TSbRadioGroup>();
  rg->Items()->Add(L"a");
  rg->Items()->Add(L"b");
  // An index past the end becomes the last item: with two items, 5 gives 1. Any negative index
  // such as -4 becomes -1, no selection.
  rg->SetItemIndex(5);
  EXPECT_EQ(rg->ItemIndex(), 1);
  rg->SetItemIndex(-4);
  EXPECT_EQ(rg->ItemIndex(), -1);

  auto* pb = Make<TSbProgressBar>();
  pb->SetPosition(40);
  EXPECT_EQ(pb->Position(), 40);

  auto* tb = Make<TSbTrackBar>();
  tb->SetPosition(5);
  EXPECT_EQ(tb->Position(), 5);
}

TEST_F(StandInTest, ButtonWithModalResultSetsTheFormsResultFirst) {
  auto* b = Make<TSbButton>();
  b->SetModalResult(mrOk);
  TModalResult seen = mrNone;
  // Reads the form's result while the click is still being handled; if the button set it after
  // OnClick, seen would stay mrNone.
  b->OnClick = [&](TObject*) { seen = form->ModalResult(); };
  b->Click();
  EXPECT_EQ(seen, mrOk);
}

TEST_F(StandInTest, EditsSpinEditAndCombos) {
  auto* e = Make<TSbEdit>();
  int changes = 0;
  e->OnChange = [&](TObject*) { ++changes; };
  e->SetText(L"C:\\Materiaal \x4E2D");
  EXPECT_EQ(e->WideText(), L"C:\\Materiaal \x4E2D");
  EXPECT_EQ(changes, 1);
  e->SetText(L"C:\\Materiaal \x4E2D");
  EXPECT_EQ(changes, 1);  // the same text changes nothing

  auto* be = Make<TSbButtonEdit>();
  int pressed = 0;
  be->EditButton()->OnClick = [&](TObject*) { ++pressed; };
  be->EditButton()->Click();
  EXPECT_EQ(pressed, 1);

  auto* s = Make<TSbSpinEdit>();
  s->SpinOptions()->SetMinValue(15);
  s->SpinOptions()->SetMaxValue(1000);
  int valueChanges = 0;
  // Attached after the range is set, so only the value changes below are counted.
  s->OnValueChanged = [&](TObject*) { ++valueChanges; };
  s->SetValue(20);
  EXPECT_EQ(s->Value(), 20);
  s->SetValue(5000);  // outside the range: ignored, not clamped
  EXPECT_EQ(s->Value(), 20);
  s->SpinDown();
  EXPECT_EQ(s->Value(), 19);
  // One change for 20 and one for the step down to 19; the ignored 5000 raises none.
  EXPECT_EQ(valueChanges, 2);

  auto* c = Make<TSbComboBox>();
  c->Items()->Add(L"100%");
  c->Items()->Add(L"\x4E2D");
  c->SetItemIndex(1);
  EXPECT_EQ(c->WideText(), L"\x4E2D");

  auto* h = Make<TsbHstcbo>();
  h->AddToHistory(L"*.tif");
  // Nothing selects the entry here: adding it to the history also makes it the current text.
  EXPECT_EQ(h->WideText(), L"*.tif");

  auto* lb = Make<TSbListBox>();
  lb->Items()->Add(L"een");
  lb->Items()->Add(L"twee");
  EXPECT_EQ(lb->Items()->Count(), 2);
  lb->Repaint();

  auto* sk = Make<TskSkinComboBox>();
  sk->Items()->Add("480x320");
  sk->Items()->Add("800x600");
  sk->SetItemIndex(1);
  EXPECT_EQ(sk->ItemIndex(), 1);
  EXPECT_EQ(sk->Text(), "800x600");
}

TEST_F(StandInTest, TabControlSheetsAndHiddenTabs) {
  auto* tc = Make<TSbTabControl>();
  tc->SetWidth(600);  // room for every tab
  std::vector<int> changes;
  // Attached before the first Add, because adding the first tab already activates it and that
  // event is part of the expected list.
  tc->OnActiveTabChange = [&](TObject*, int i) { changes.push_back(i); };
  TSbTabItem* t0 = tc->Add(L"Niet gekoppelde bestanden");
  TSbTabItem* t1 = tc->Add(L"Voor- en achtervoegsels");
  TSbTabItem* t2 = tc->Add(L"Grote viewer");
  ASSERT_EQ(tc->PagesCount(), 3);
  EXPECT_EQ(tc->ActiveTabIndex(), 0);  // the first tab became active
  TSbTabSheet* s2 = tc->GetPage(t2);
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2->WideCaption(), L"Grote viewer");

  tc->SetActiveTabIndex(2);
  EXPECT_EQ(tc->ActiveTabIndex(), 2);
  EXPECT_TRUE(s2->Visible());
  EXPECT_FALSE(Found(tc->GetPage(t0), "the first sheet")->Visible());
  tc->SetActiveTabIndex(2);  // the same value changes nothing

  tc->ShowSheet(tc->GetPage(t1));
  EXPECT_EQ(tc->ActiveTabIndex(), 1);
  t0->PerformClick();  // a click on a tab activates it
  EXPECT_EQ(tc->ActiveTabIndex(), 0);
  // 0 from the first Add, 2 from the index set (its repeat adds nothing), 1 from ShowSheet and 0
  // from the click.
  EXPECT_EQ(changes, (std::vector<int>{0, 2, 1, 0}));

  // Hidden tabs keep their index.
  s2->SetTabVisible(false);
  EXPECT_FALSE(t2->Visible());
  EXPECT_EQ(tc->Items()->ChildAt(2), t2);
  // A hidden tab can still be made active by its index.
  tc->SetActiveTabIndex(2);
  EXPECT_EQ(tc->ActiveTabIndex(), 2);
  EXPECT_THROW(tc->Items()->ChildAt(3), ETBItemError);

  // A refused change leaves the active tab.
  tc->OnActiveTabChanging = [](TObject*, int, int, bool& allow) { allow = false; };
  // The veto also holds for an index set by the program, not just for a click.
  tc->SetActiveTabIndex(1);
  EXPECT_EQ(tc->ActiveTabIndex(), 2);
  tc->OnActiveTabChanging = nullptr;

  // Deleting a tab frees its sheet; the index follows.
  delete t0;
  EXPECT_EQ(tc->PagesCount(), 2);
  // The active tab was t2 at index 2; with t0 gone the same tab is at index 1.
  EXPECT_EQ(tc->ActiveTabIndex(), 1);
  tc->Repaint();
}

// Freeing the form frees sheets and tabs one by one; the tab control must
// neither call the form's handlers then nor reach a freed tab or sheet.
TEST_F(StandInTest, FreeingTheFormRaisesNoTabEvents) {
  // The handlers hold the counter by shared ownership, so it stays valid however late in the
  // form's destruction they might be called. It is not reset between rounds, so an event in one
  // round fails the later ones too.
  auto events = std::make_shared<int>(0);
  // -1 frees no tab beforehand; 0 to 2 free that tab first, where 2 is the active one.
  for (int deleted = -1; deleted < 3; ++deleted) {
    SCOPED_TRACE(deleted);
    // Made without the fixture, since the test itself deletes the form.
    auto* f = new TForm(nullptr);
    f->HandleNeeded();
    auto* tc = new TSbTabControl(f);
    tc->SetParent(f);
    TSbTabItem* tabs[3] = {tc->Add(L"een"), tc->Add(L"twee"), tc->Add(L"drie")};
    tc->SetActiveTabIndex(2);
    if (deleted >= 0) delete tabs[deleted];  // a tab freed before the form
    // The handlers are attached only after the tabs are set up and one is possibly deleted, so the
    // count covers nothing but the deletion of the form.
    tc->OnActiveTabChange = [events](TObject*, int) { ++*events; };
    tc->OnActiveTabChanging = [events](TObject*, int, int, bool&) { ++*events; };
    delete f;
    EXPECT_EQ(*events, 0);
  }
}

TEST_F(StandInTest, StatusBarTitleBarItemsAndSkins) {
  auto* title = Make<TSbTitleBar>();
  title->SetCaption(L"Kelnor 2.20");
  EXPECT_EQ(title->WideCaption(), L"Kelnor 2.20");

  auto* menu = new TSbSubmenuItem(form);
  menu->SetCaption(L"Skins");
  title->Items()->AppendChild(menu);
  auto* skins = new TSbSkinGroupItem(form);
  menu->AppendChild(skins);
  skins->RebuildItems();  // what loading the group from a form does
  // The checks below index into the group, up to child 6, so a wrong count ends the test here.
  ASSERT_EQ(skins->CountChildren(), 13);  // "Default" and the twelve built-in skins
  EXPECT_EQ(skins->ChildAt(0)->WideCaption(), L"Default");

  auto* status = Make<TSbStatusBar>();
  auto* mode = new TSbLabelItem(form);
  status->Items()->AppendChild(mode);
  mode->SetCaption(L"Expert-mode");
  auto* excel = new TSbColorItem(form);
  status->Items()->AppendChild(excel);
  excel->SetColor(RGB(0, 255, 0));
  excel->SetHint(L"Excel is op uw computer geinstalleerd");
  EXPECT_EQ(excel->Color(), static_cast<TColor>(RGB(0, 255, 0)));
  status->Repaint();
  title->Repaint();

  auto* item = new TSbItem(form);
  int clicks = 0;
  item->OnClick = [&](TObject*) { ++clicks; };
  menu->AppendChild(item);
  item->PerformClick();
  item->SetEnabled(false);
  item->PerformClick();
  // Only the first PerformClick counts; a disabled item raises no OnClick.
  EXPECT_EQ(clicks, 1);

  TSbSkinManager* m = GetSkinManager();
  m->SelectSkin("Leopard");
  EXPECT_EQ(m->CurrentSkinName(), "Leopard");
  // The check mark follows the manager without another RebuildItems. Index 6 depends on the order
  // of the built-in skins after "Default", so a change in that order has to be followed here.
  EXPECT_TRUE(skins->ChildAt(6)->Checked());
  int broadcasts = 0;
  // Attached after the switch to "Leopard", which is therefore not counted.
  m->OnSkinChange = [&](TObject*) { ++broadcasts; };
  m->SelectSkin("leopard");  // the current name: nothing
  m->SelectSkin("Unknown");  // unknown: nothing
  EXPECT_EQ(broadcasts, 0);
  skins->ChildAt(0)->PerformClick();  // the menu selects "Default"
  EXPECT_EQ(m->CurrentSkinName(), "Default");
  EXPECT_EQ(broadcasts, 1);
  // The handler refers to the local broadcasts, and the manager lives on after this test, so a
  // later skin change would write to a variable that is gone.
  m->OnSkinChange = nullptr;
}

}  // namespace
