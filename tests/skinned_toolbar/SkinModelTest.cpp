// The skin table, its text format and the skin manager: selection,
// registration and the broadcast to registered receivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <vector>

#include "framework/base/Seams.h"
#include "skinned_toolbar/SbBuiltinSkins.h"
#include "skinned_toolbar/SbSkinManager.h"

using namespace kelnor;

namespace {

// A receiver of the skin-change message, registered for its lifetime.
class Receiver : public TObject {
  KELNOR_CLASS(Receiver, TObject)
 public:
  // Registering here and unregistering in the destructor ties the manager's list to the object's
  // life, so a test that frees a receiver also takes it off the list. The broadcast tests depend
  // on that.
  Receiver() { GetSkinManager()->RegisterControl(this); }
  ~Receiver() override { GetSkinManager()->UnregisterControl(this); }
  int Count = 0;
  // Optional extra work for one test, run from inside the broadcast; it may free other receivers.
  std::function<void()> OnChange;

 protected:
  KELNOR_MESSAGES(KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void SkinChanged(TMessage&) {
    // Counted before the callback runs, so a callback that looks at this receiver already sees the
    // current broadcast included.
    ++Count;
    if (OnChange) OnChange();
  }
};
KELNOR_IMPLEMENT(Receiver, TObject)

// Leaves the manager as it found it: the default skin current, only the
// built-in skins registered, no change event.
class SkinModelTest : public ::testing::Test {
 protected:
  void SetUp() override { GetSkinManager()->ResetToDefaultSkin(); }
  // The change handler goes first: tests install lambdas that hold their own locals by reference,
  // and those locals are gone by now. The built-in skins fill indexes 0 to 11, so whatever a test
  // added starts at 12 and is deleted there until the count is back to 12.
  void TearDown() override {
    TSbSkinManager* m = GetSkinManager();
    m->OnSkinChange = nullptr;
    m->ResetToDefaultSkin();
    while (m->SkinsList()->Count() > 12) m->SkinsList()->Delete(12);
  }
  // Copies the list into a vector so that whole runs of lines can be compared and searched with
  // the standard algorithms.
  static std::vector<AnsiString> Lines(TStrings& s) {
    std::vector<AnsiString> v;
    for (int i = 0; i < s.Count(); ++i) v.push_back(s.Get(i));
    return v;
  }
  // The caller owns the returned list; the tests put it straight into a unique_ptr.
  static TStringList* Text(std::initializer_list<const char*> lines) {
    auto* l = new TStringList;
    for (const char* s : lines) l->Add(s);
    return l;
  }
};

TEST_F(SkinModelTest, ANewSkinIsTheEmptyDefault) {
  TSbSkinOptions s;
  EXPECT_EQ(s.SkinName(), "Default");
  EXPECT_EQ(s.ColorBtnFace(), clBtnFace);
  EXPECT_EQ(s.FloatingWindowBorderSize(), 4);
  // Asks for every pair, including states a component does not have: these too must answer an
  // entry that can be dereferenced, and an empty one.
  for (int c = 0; c < SbSkinComponentCount; ++c)
    for (int st = 0; st < SbSkinStateCount; ++st)
      EXPECT_TRUE(s.Options(TSbSkinComponentsType(c), TSbSkinStatesType(st))->IsEmpty()) << c << "/" << st;
  // Single-state components answer Normal; others the state asked, valid
  // or not.
  EXPECT_EQ(s.Options(skncDock, sknsHotTrack), s.NormalOptions(skncDock));
  EXPECT_NE(s.Options(skncEditFrame, sknsPushed), s.NormalOptions(skncEditFrame));
  EXPECT_NE(s.Options(skncEditFrame, sknsPushed), s.Options(skncEditFrame, sknsHotTrack));
}

TEST_F(SkinModelTest, EntriesCategoriesAndSkinsAssignOnlyTheirOwnKind) {
  TSbSkinOptionEntry e, f;
  // The first argument is the skin type, the others the four colours. The colours are picked to
  // meet each case of Lighten below: full channels, one half-full channel, no colour and a system
  // colour.
  e.Fill(2, clWhite, static_cast<TColor>(0x000080), clNone, clBtnFace);
  EXPECT_FALSE(e.IsEmpty());
  f.Assign(&e);
  EXPECT_TRUE(f.IsEqual(e));
  f.Lighten(30);
  // Channels clamp; clNone stays; a system colour becomes plain RGB.
  EXPECT_EQ(f.Color1(), clWhite);
  // TColor holds blue, green, red from high to low byte. Adding 30 (0x1E) to 0x000080 gives red
  // 0x80 + 0x1E = 0x9E and 0x1E in the two empty channels.
  EXPECT_EQ(f.Color2(), static_cast<TColor>(0x1E1E9E));
  EXPECT_EQ(f.Color3(), clNone);
  // The system colour differs per machine, so the expected value is worked out from the live one
  // with the same clamp at 255.
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(f.Color4(), static_cast<TColor>(RGB(std::min(GetRValue(face) + 30, 255),
                                                std::min(GetGValue(face) + 30, 255),
                                                std::min(GetBValue(face) + 30, 255))));
  // Only one colour is passed although f still holds four. It ends up empty, so Fill also resets
  // the colours left out.
  f.Fill(7, clNone);
  EXPECT_TRUE(f.IsEmpty());  // the skin type does not count

  TSbSkinOptionCategory cat;
  TSbSkinOptions skin;
  // The argument's class is checked at run time: another kind of object, or null, raises instead
  // of being ignored.
  EXPECT_THROW(e.Assign(&cat), EConvertError);
  EXPECT_THROW(cat.Assign(&e), EConvertError);
  EXPECT_THROW(skin.Assign(&cat), EConvertError);
  EXPECT_THROW(cat.Assign(nullptr), EConvertError);
}

TEST_F(SkinModelTest, AssigningASkinCopiesSingleStatesIntoEveryStateAndClampsTheBorderSize) {
  // CreateSkinOptions hands over a new object, which the caller must free.
  std::unique_ptr<TSbSkinOptions> from(CreateSkinOptions(TSbLeopardSkin::StaticClass()));
  TStringList text;
  from->SaveToText(&text);
  // The size is changed in the saved text to bring in an out-of-range value by way of
  // LoadFromText. rfind with position 0 matches only at the start of the line.
  for (int i = 0; i < text.Count(); ++i)
    if (text.Get(i).rfind("FloatingWindowBorderSize=", 0) == 0) text.Put(i, "FloatingWindowBorderSize=9");
  TSbSkinOptions loaded, copy;
  loaded.LoadFromText(&text);
  // Loading does not check the range, but Assign does: 9 is kept here and arrives in the copy as
  // 4. A loaded skin and its copy can therefore differ in this value.
  EXPECT_EQ(loaded.FloatingWindowBorderSize(), 9);  // stored as read
  copy.Assign(&loaded);
  EXPECT_EQ(copy.FloatingWindowBorderSize(), 4);
  EXPECT_EQ(copy.SkinName(), "Leopard");
  // The Dock's Normal look now sits in all six of the copy's Dock slots
  // (which the copy's Options still maps to Normal).
  EXPECT_TRUE(copy.NormalOptions(skncDock)->Body()->IsEqual(*from->NormalOptions(skncDock)->Body()));
}

TEST_F(SkinModelTest, WritingADefaultSkinGivesOneSectionPerComponentWithItsValidStates) {
  TSbSkinOptions s;
  TStringList lines;
  s.SaveToText(&lines);
  // Sections in order, each followed by its keys and one empty line.
  std::vector<AnsiString> sections;
  std::vector<int> keyCounts;
  // A line in brackets opens a section and any other non-empty line counts towards the latest one.
  // back() needs a section to exist, so the text must begin with a header.
  for (int i = 0; i < lines.Count(); ++i) {
    const AnsiString l = lines.Get(i);
    if (!l.empty() && l[0] == '[') {
      // Drops both brackets: "[Dock]" has 6 characters, and 4 are taken from position 1.
      sections.push_back(l.substr(1, l.size() - 2));
      keyCounts.push_back(0);
    } else if (!l.empty()) {
      ++keyCounts.back();
    }
  }
  // Must stop the test on failure, since the loop below indexes the vector. Section 0 is [Skin],
  // so component c is found at c + 1.
  ASSERT_EQ(sections.size(), 34u);
  EXPECT_EQ(sections[0], "Skin");
  EXPECT_EQ(keyCounts[0], 7);
  for (int c = 0; c < SbSkinComponentCount; ++c) {
    EXPECT_EQ(sections[c + 1], SkinComponentsIdent[c].Name);
    // Each valid state writes three keys: Body, Borders and TextColor. States is a bit mask, so
    // its number of set bits times 3 is the key count: one state gives 3, two give 6, six give 18.
    EXPECT_EQ(keyCounts[c + 1], 3 * std::popcount(SkinComponentsIdent[c].States)) << SkinComponentsIdent[c].Name;
  }
  EXPECT_EQ(keyCounts[1 + skncDock], 3);
  EXPECT_EQ(keyCounts[1 + skncMenuItem], 18);
  EXPECT_EQ(keyCounts[1 + skncTrackBarButton], 6);
  const std::vector<AnsiString> all = Lines(lines);
  // Guards begin() + 13 below. The 13 lines are the [Skin] header, its 7 keys, an empty line, the
  // [Dock] header and its 3 keys.
  ASSERT_GE(all.size(), 13u);
  const std::vector<AnsiString> head(all.begin(), all.begin() + 13);
  EXPECT_EQ(head, (std::vector<AnsiString>{"[Skin]", "Name=Default", "Author=", "ColorBtnFace=clBtnFace",
                                           "FloatingWindowBorderSize=4", "OfficeIcons=0", "OfficeMenu=0",
                                           "OfficeStatusBar=0", "", "[Dock]",
                                           "Normal.Body=0, clNone, clNone, clNone, clNone",
                                           "Normal.Borders=0, clNone, clNone, clNone, clNone",
                                           "Normal.TextColor=clNone"}));
}

TEST_F(SkinModelTest, SavingIntoExistingTextReplacesKeysInPlaceAndKeepsTheRest) {
  // The input mixes what must survive with what must not: lines before the first section are
  // dropped, while an unknown key or section is kept. "Extra = kept" loses the spaces around its
  // equals sign.
  std::unique_ptr<TStringList> lines(Text({"; a comment", "stray=1", "[skin]", "name=Old", "Extra = kept",
                                           "[Other]", "k=v", "[Dock]", "Normal.Body=1, clRed, clBlue"}));
  TSbSkinOptions s;
  s.SetSkinName("Nieuw");
  s.SaveToText(lines.get());
  const std::vector<AnsiString> l = Lines(*lines);
  ASSERT_GE(l.size(), 12u);
  // The section and key keep their first spelling; the value is new.
  EXPECT_EQ(std::vector<AnsiString>(l.begin(), l.begin() + 3), (std::vector<AnsiString>{"[skin]", "name=Nieuw", "Extra=kept"}));
  // A key the section lacked is added after the ones already there, so Author follows Extra.
  EXPECT_EQ(l[3], "Author=");
  auto other = std::find(l.begin(), l.end(), "[Other]");
  ASSERT_NE(other, l.end());
  EXPECT_EQ(*(other + 1), "k=v");
  auto dock = std::find(l.begin(), l.end(), "[Dock]");
  ASSERT_NE(dock, l.end());
  // The old value is replaced whole: neither the type 1 nor the two colours of the input remain.
  EXPECT_EQ(*(dock + 1), "Normal.Body=0, clNone, clNone, clNone, clNone");
  EXPECT_EQ(std::find(l.begin(), l.end(), "stray=1"), l.end());
}

TEST_F(SkinModelTest, EntryValuesParseUntilTheFirstUnreadableColour) {
  struct Case {
    const char* value;
    int type;
    TColor c1, c2, c3, c4;
  };
  // Commas and spaces both separate. In row 2, 0x00FF0000 is blue, and "nocolour" ends the
  // reading, so clRed is never reached. In row 3 the empty field is skipped, names ignore case and
  // decimal 255 is 0x0000FF, red. In row 4 the quotes keep "clBtn Face" one item, which is no
  // colour, so clLime is lost. In row 5 an unreadable type becomes 0 and the colours are still
  // read.
  const Case cases[] = {
      {"3, clRed", 3, clRed, clNone, clNone, clNone},
      {"5 0x00FF0000 nocolour clRed", 5, clBlue, clNone, clNone, clNone},
      {"1,$00112233,,  clwhite , 255", 1, 0x112233, clWhite, clRed, clNone},
      {"\"2\" \"clBtn Face\" clLime", 2, clNone, clNone, clNone, clNone},
      {"x, clRed, clGreen", 0, clRed, clGreen, clNone, clNone},
      {"", 0, clNone, clNone, clNone, clNone},
      {"4, clMoneyGreen, clSkyBlue, clCream, clMedGray", 4, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0},
  };
  for (const Case& c : cases) {
    // The [Toolbar] header comes last, so the line added next belongs to that section.
    std::unique_ptr<TStringList> lines(Text({"[Skin]", "Name=T", "[Toolbar]"}));
    lines->Add(AnsiString("Normal.Body=") + c.value);
    TSbSkinOptions s;
    s.LoadFromText(lines.get());
    const TSbSkinOptionEntry* b = s.NormalOptions(skncToolbar)->Body();
    EXPECT_EQ(b->SkinType(), c.type) << c.value;
    EXPECT_EQ(b->Color1(), c.c1) << c.value;
    EXPECT_EQ(b->Color2(), c.c2) << c.value;
    EXPECT_EQ(b->Color3(), c.c3) << c.value;
    EXPECT_EQ(b->Color4(), c.c4) << c.value;
  }
}

TEST_F(SkinModelTest, SkinTextRoundTripKeepsEveryValue) {
  for (TClass cls : {TSbLeopardSkin::StaticClass(), TSbOfficeXPSkin::StaticClass(),
                     TSbOffice2007BlackSkin::StaticClass()}) {
    // The author, status bar flag and face colour are set by hand, so the checks after loading
    // have known values to meet.
    std::unique_ptr<TSbSkinOptions> a(CreateSkinOptions(cls));
    a->SetSkinAuthor("Kelnor");
    a->SetOfficeStatusBar(true);
    a->SetColorBtnFace(static_cast<TColor>(0xC0DCC0));
    TStringList text;
    a->SaveToText(&text);
    TSbSkinOptions b;
    b.LoadFromText(&text);
    EXPECT_EQ(b.SkinName(), a->SkinName());
    EXPECT_EQ(b.SkinAuthor(), "Kelnor");
    EXPECT_TRUE(b.OfficeStatusBar());
    EXPECT_EQ(b.OfficeMenu(), a->OfficeMenu());
    EXPECT_EQ(b.ColorBtnFace(), static_cast<TColor>(0xC0DCC0));
    for (int c = 0; c < SbSkinComponentCount; ++c)
      for (int st = 0; st < SbSkinStateCount; ++st) {
        // Bit st of the mask tells whether the component has that state. Only such states are
        // written to the text, so the others have nothing to compare.
        if (!(SkinComponentsIdent[c].States & (1u << st))) continue;
        auto* x = a->Options(TSbSkinComponentsType(c), TSbSkinStatesType(st));
        auto* y = b.Options(TSbSkinComponentsType(c), TSbSkinStatesType(st));
        EXPECT_TRUE(x->Body()->IsEqual(*y->Body())) << a->SkinName() << " " << c << "/" << st;
        EXPECT_TRUE(x->Borders()->IsEqual(*y->Borders())) << a->SkinName() << " " << c << "/" << st;
        EXPECT_EQ(x->TextColor(), y->TextColor()) << a->SkinName() << " " << c << "/" << st;
      }
  }
}

TEST_F(SkinModelTest, BadColourTextInTheSkinSectionRaisesAfterTheValuesBeforeIt) {
  std::unique_ptr<TStringList> lines(Text({"[Skin]", "Name=Kapot", "OfficeMenu=1", "ColorBtnFace=geen kleur",
                                           "[Dock]", "Normal.Body=0, clRed"}));
  TSbSkinOptions s;
  // The exception leaves the object half loaded: Name comes before the bad line and is set, while
  // [Dock] comes after it and stays empty. A caller that catches it does not get the old skin
  // back.
  EXPECT_THROW(s.LoadFromText(lines.get()), EConvertError);
  EXPECT_EQ(s.SkinName(), "Kapot");
  EXPECT_TRUE(s.NormalOptions(skncDock)->IsEmpty());

  // Unlike a bad colour, an unreadable number or flag here does not raise: the size stays 4 and
  // the flag false. A missing Name gives an empty name, not "Default".
  std::unique_ptr<TStringList> text(Text({"[Skin]", "FloatingWindowBorderSize=veel", "OfficeIcons=ja", "[Label]",
                                          "Disabled.TextColor=clGray", "HotTrack.TextColor=clRed"}));
  TSbSkinOptions t;
  t.LoadFromText(text.get());
  EXPECT_EQ(t.SkinName(), "");
  EXPECT_EQ(t.FloatingWindowBorderSize(), 4);
  EXPECT_FALSE(t.OfficeIcons());
  EXPECT_EQ(t.Options(skncLabel, sknsDisabled)->TextColor(), clGray);
  // HotTrack is no state of a label: its key is not read.
  EXPECT_EQ(t.Options(skncLabel, sknsHotTrack)->TextColor(), clNone);
}

TEST_F(SkinModelTest, StatesAndTheirFlags) {
  struct Case {
    bool enabled, pushed, hot, checked;
    TSbSkinStatesType state;
  };
  // The rows show the precedence: disabled beats everything, then pushed, then checked and hot
  // together, then either alone, then normal.
  const Case cases[] = {
      {false, true, true, true, sknsDisabled},  {true, true, true, true, sknsPushed},
      {true, false, true, true, sknsCheckedAndHotTrack}, {true, false, true, false, sknsHotTrack},
      {true, false, false, true, sknsChecked},  {true, false, false, false, sknsNormal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TSbSkinOptions::GetState(c.enabled, c.pushed, c.hot, c.checked), c.state);
    bool e, p, h, k;
    // The flags need not equal the ones started with, since a disabled state no longer tells
    // whether it was pushed or hot. Hence the states are compared, not the flags.
    TSbSkinOptions::GetStateFlags(c.state, e, p, h, k);
    EXPECT_EQ(TSbSkinOptions::GetState(e, p, h, k), c.state);
  }
}

TEST_F(SkinModelTest, TextColoursFollowTheSkinKind) {
  TSbSkinManager* m = GetSkinManager();
  TSeamGuard guard;
  // Fixes the answer whatever the machine's theme. The default skin is then of kind skkNone, and
  // its empty entries still yield usable text colours, namely the classic system ones.
  Seams().ThemesActive = [] { return false; };
  TSbSkinOptions* def = m->CurrentSkin();
  EXPECT_EQ(m->GetSkinKind(), skkNone);
  EXPECT_EQ(def->GetTextColor(skncLabel, sknsHotTrack), clBtnText);
  EXPECT_EQ(def->GetTextColor(skncButton, sknsDisabled), clGrayText);
  EXPECT_EQ(def->GetTextColor(skncMenuItem, sknsHotTrack), clHighlightText);
  EXPECT_EQ(def->GetTextColor(skncMenuItem, sknsNormal), clMenuText);
  // Checked alone does not highlight a menu item, but it does highlight a list item.
  EXPECT_EQ(def->GetTextColor(skncMenuItem, sknsChecked), clMenuText);
  EXPECT_EQ(def->GetTextColor(skncListItem, sknsChecked), clHighlightText);
  EXPECT_EQ(def->GetTextColor(skncToolbarItem, sknsDisabled), clGrayText);

  m->SelectSkin("Leopard");
  TSbSkinOptions* leo = m->CurrentSkin();
  EXPECT_EQ(leo->GetTextColor(skncLabel, sknsHotTrack), clNone);  // not a state of a label
  EXPECT_EQ(leo->GetTextColor(skncLabel, sknsNormal), clBtnText);
  EXPECT_EQ(leo->GetTextColor(skncToolbarItem, sknsPushed), static_cast<TColor>(0xFFFFFF));
  // With the bytes in blue, green, red order this is red 0x6D, green 0x73, blue 0x89.
  EXPECT_EQ(leo->GetTextColor(skncToolbarItem, sknsDisabled), static_cast<TColor>(0x89736D));
  EXPECT_EQ(leo->GetTextColor(skncToolbarItem, sknsNormal), clMenuText);
  EXPECT_EQ(leo->GetTextColor(skncMenuItem, sknsHotTrack), static_cast<TColor>(0xFFFFFF));
  // The status bar and title bars speak like toolbar items.
  EXPECT_EQ(leo->GetTextColor(skncStatusBar, sknsNormal), clMenuText);
  EXPECT_EQ(leo->GetTextColor(skncStatusBar, sknsPushed), clNone);  // a status bar has one state
  // The same question gave clHighlightText under the classic look, so the answer depends on the
  // skin kind as well as the state.
  EXPECT_EQ(leo->GetTextColor(skncListItem, sknsChecked), clBtnText);
}

TEST_F(SkinModelTest, ATextSkinWithoutANameIsStillASkin) {
  TSbSkinManager* m = GetSkinManager();
  // Without a class the entry gets its look from SkinText, filled in below. AddSkin answers -1
  // when it refuses a name, which must not be used as an index.
  const int i = m->SkinsList()->AddSkin("Tekst", nullptr);
  ASSERT_GE(i, 0);
  std::unique_ptr<TStringList> text(Text({"[Skin]", "Author=Iemand", "[Dock]", "Normal.Body=0, clRed"}));
  m->SkinsList()->SkinEntry(i)->SkinText->Assign(text.get());
  int broadcasts = 0;
  m->OnSkinChange = [&](TObject* sender) {
    EXPECT_EQ(sender, m);
    ++broadcasts;
  };
  // The name looked up is the one in the list, ignoring case. The current skin's name comes from
  // the text instead, which has none, so it is empty afterwards.
  m->SelectSkin("tekst");
  EXPECT_EQ(broadcasts, 1);
  EXPECT_EQ(m->CurrentSkinName(), "");
  EXPECT_FALSE(m->IsDefaultSkin());
  EXPECT_EQ(m->GetSkinKind(), skkSkin);
  EXPECT_EQ(m->CurrentSkin()->SkinAuthor(), "Iemand");
  EXPECT_EQ(m->CurrentSkin()->NormalOptions(skncDock)->Body()->Color1(), clRed);
  // Loading into the current skin broadcasts; into another object not.
  m->CurrentSkin()->LoadFromText(text.get());
  EXPECT_EQ(broadcasts, 2);
  TSbSkinOptions other;
  other.LoadFromText(text.get());
  EXPECT_EQ(broadcasts, 2);
}

TEST_F(SkinModelTest, SelectingSkinsByName) {
  TSbSkinManager* m = GetSkinManager();
  Receiver r;
  int events = 0;
  m->OnSkinChange = [&](TObject*) { ++events; };
  m->SelectSkin("Leopard");
  EXPECT_EQ(m->CurrentSkinName(), "Leopard");
  EXPECT_EQ(r.Count, 1);
  m->SelectSkin("leopard");  // the current one
  m->SelectSkin("Onbekend");
  EXPECT_EQ(r.Count, 1);
  // An unknown name leaves the current skin in place and tells nobody.
  EXPECT_EQ(m->CurrentSkinName(), "Leopard");
  m->SelectSkin("DEFAULT");
  EXPECT_EQ(m->CurrentSkinName(), "Default");
  EXPECT_EQ(r.Count, 2);
  m->SelectSkin("Office XP");
  EXPECT_EQ(m->CurrentSkinName(), "Office XP");
  EXPECT_EQ(m->GetSkinKind(), skkSkin);
  EXPECT_TRUE(m->CurrentSkin()->UseOfficeIcons());
  // An empty name selects the default skin. That is the fourth real change, after Leopard, DEFAULT
  // and Office XP; the repeated and the unknown name did not count.
  m->SelectSkin("");
  EXPECT_EQ(m->CurrentSkinName(), "Default");
  EXPECT_EQ(r.Count, 4);
  m->SelectSkin("office 2007 silver");
  EXPECT_EQ(m->CurrentSkinName(), "Office 2007 Silver");
  // The event fires once for each broadcast, so both counters end at 5.
  EXPECT_EQ(events, r.Count);
}

TEST_F(SkinModelTest, TheDefaultSkinIsClassicOrThemedByTheSystem) {
  TSbSkinManager* m = GetSkinManager();
  TSeamGuard guard;
  for (bool themes : {false, true}) {
    // No skin is selected between the passes, so the kind has to follow the theme state when asked
    // rather than be remembered.
    Seams().ThemesActive = [themes] { return themes; };
    EXPECT_EQ(m->GetSkinKind(), themes ? skkThemes : skkNone);
    EXPECT_EQ(m->CurrentSkin()->UseOfficeStatusBar(), !themes);
    EXPECT_EQ(m->CurrentSkin()->EffectiveFloatingBorderSize(), 4);
  }
  // "default" is not the default skin's name: letter case counts there.
  m->CurrentSkin()->SetSkinName("default");
  // Themes are still on from the last pass, so the default skin would answer skkThemes here.
  EXPECT_EQ(m->GetSkinKind(), skkSkin);
}

TEST_F(SkinModelTest, RegistrationKeepsTheFirstOfEachName) {
  TSbSkinsList* list = GetSkinManager()->SkinsList();
  TStringList names;
  list->GetSkinNames(&names);
  // "Default" heads the names but is not an entry of the list: 13 names stand for 12 entries, and
  // Aluminum is entry 0.
  EXPECT_EQ(Lines(names), (std::vector<AnsiString>{"Default", "Aluminum", "Athen", "Dream", "Eos", "Human", "Leopard",
                                                   "Xito", "Office XP", "Office 2003", "Office 2007 Blue",
                                                   "Office 2007 Black", "Office 2007 Silver"}));
  // A refused name returns -1 and changes nothing: the duplicate, found despite its case, leaves
  // entry 0 with its own class.
  EXPECT_EQ(list->AddSkin("ALUMINUM", TSbLeopardSkin::StaticClass()), -1);
  EXPECT_EQ(list->AddSkin("", TSbLeopardSkin::StaticClass()), -1);
  EXPECT_EQ(list->SkinEntry(0)->SkinClass, TSbAluminumSkin::StaticClass());
  // The first free index is 12, which is where TearDown starts deleting.
  EXPECT_EQ(list->AddSkin("Proef", TSbLeopardSkin::StaticClass()), 12);
  EXPECT_EQ(list->Count(), 13);
}

TEST_F(SkinModelTest, EachReceiverHearsEachBroadcastOnce) {
  TSbSkinManager* m = GetSkinManager();
  Receiver a, b;
  // The constructor has already registered a. A second place in the list would make its count 4
  // after two broadcasts instead of 2.
  m->RegisterControl(&a);  // again: still once
  m->UnregisterControl(nullptr);
  TObject stranger;
  m->UnregisterControl(&stranger);  // never registered: harmless
  m->BroadcastSkinChange();
  m->BroadcastSkinChange();
  EXPECT_EQ(a.Count, 2);
  EXPECT_EQ(b.Count, 2);
}

// A receiver may free other controls while it repaints. Those not yet
// reached are not called; none of the others is skipped or called twice.
TEST_F(SkinModelTest, AReceiverFreeingOthersDuringTheBroadcast) {
  TSbSkinManager* m = GetSkinManager();
  // The receivers that get freed are held by pointer, the survivors are locals. The order of
  // creation is the order of registration, which the callbacks below rely on.
  auto first = std::make_unique<Receiver>();
  auto second = std::make_unique<Receiver>();
  Receiver third;
  auto fourth = std::make_unique<Receiver>();
  Receiver fifth;
  int firstCount = 0, secondCount = 0;
  // Removing an entry before the current one moves the rest down a place, so a plain index loop
  // would now skip third.
  second->OnChange = [&] { first.reset(); };  // one already reached
  third.OnChange = [&] {
    // -1 stands for a freed first, which shows that second's callback ran before this one.
    firstCount = first ? first->Count : -1;
    secondCount = second->Count;
    // A copy of the list made before the broadcast would still hold fourth and call a dead object.
    fourth.reset();  // one still ahead
  };
  int events = 0;
  m->OnSkinChange = [&](TObject*) { ++events; };
  m->BroadcastSkinChange();
  EXPECT_EQ(firstCount, -1);
  EXPECT_EQ(secondCount, 1);
  EXPECT_EQ(third.Count, 1);
  EXPECT_EQ(fifth.Count, 1);
  EXPECT_EQ(events, 1);
  // The freed receivers are out of the list.
  third.OnChange = nullptr;
  // third's callback had to be cleared before this, because it reads second->Count and second is
  // null from here on.
  second.reset();
  m->BroadcastSkinChange();
  EXPECT_EQ(third.Count, 2);
  EXPECT_EQ(fifth.Count, 2);
}

}  // namespace
