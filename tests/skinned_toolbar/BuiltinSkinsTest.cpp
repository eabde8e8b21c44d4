// The twelve built-in skins: names and order, the values they must keep,
// the colour schemes chosen by the visual style, the aluminium texture,
// and a gallery of every skin's components in each state.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/base/Seams.h"
#include "skinned_toolbar/SbBuiltinSkins.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbSkinPaint.h"
#include "skinned_toolbar/SbTextDraw.h"
#include "tests/common/SkinFixture.h"
#include "tests/common/TestDib.h"

using namespace kelnor;

namespace {

// Colours in the tables below are written as red, green, blue.
constexpr TColor H(uint32_t rgb) {
  // Red and blue swap places because a TColor keeps red in its low byte. H(0x3974D8) moves 0x39
  // down and 0xD8 up, leaves 0x74 in the middle and gives 0xD87439.
  return static_cast<TColor>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// The unique_ptr takes ownership of the new skin object, so a test can make a skin without
// selecting it in the skin manager.
std::unique_ptr<TSbSkinOptions> MakeOptions(TClass cls) {
  return std::unique_ptr<TSbSkinOptions>(CreateSkinOptions(cls));
}

// One expected row of a skin's table. Component and state pick the category, border picks which of
// its two entries is compared, and type is matched against that entry's SkinType.
struct Spot {
  TSbSkinComponentsType component;
  TSbSkinStatesType state;
  bool border;  // the Borders entry, else the Body
  int type;
  uint32_t c1, c2, c3, c4;  // RGB; 0xFFFFFFFF for clNone
};
// Marks a colour slot expected to be clNone. Its top byte is set, so it cannot be confused with a
// real 24-bit colour such as white, 0xFFFFFF.
constexpr uint32_t X = 0xFFFFFFFF;

// Uses EXPECT rather than ASSERT, so one run reports each field that differs, not just the first.
void ExpectEntry(const TSbSkinOptions& s, const Spot& p) {
  const TSbSkinOptionCategory* cat = s.Options(p.component, p.state);
  const TSbSkinOptionEntry* e = p.border ? cat->Borders() : cat->Body();
  // X must be tested before the conversion: H drops the top byte, so H(X) would come out as white
  // instead of clNone.
  auto col = [](uint32_t v) { return v == X ? clNone : H(v); };
  // The callers loop over tables, so a failing line number alone would not tell which row is
  // wrong. This text adds the skin, component, state and entry.
  const std::string where = std::string(s.SkinName()) + " " + SkinComponentsIdent[p.component].Name + "/" +
                            SkinStateName(p.state) + (p.border ? " border" : " body");
  EXPECT_EQ(e->SkinType(), p.type) << where;
  EXPECT_EQ(e->Color1(), col(p.c1)) << where;
  EXPECT_EQ(e->Color2(), col(p.c2)) << where;
  EXPECT_EQ(e->Color3(), col(p.c3)) << where;
  EXPECT_EQ(e->Color4(), col(p.c4)) << where;
}

// The selected skin is shared through the skin manager and outlives a test. Resetting it in
// TearDown also covers a test that an ASSERT ends early.
class BuiltinSkinsTest : public ::testing::Test {
 protected:
  void TearDown() override { GetSkinManager()->ResetToDefaultSkin(); }
};

TEST_F(BuiltinSkinsTest, EachRegisteredClassMakesTheSkinOfItsName) {
  TSbSkinsList* list = GetSkinManager()->SkinsList();
  // An exact count, so adding or removing a built-in skin has to be matched here. The Office
  // conditions in the loop depend on the names as well.
  ASSERT_EQ(list->Count(), 12);
  for (int i = 0; i < list->Count(); ++i) {
    auto s = MakeOptions(list->SkinEntry(i)->SkinClass);
    // The name the object reports must equal the one it is listed under, since SelectSkin is
    // called with the listed name.
    EXPECT_EQ(s->SkinName(), list->Get(i));
    EXPECT_EQ(s->ColorBtnFace(), clBtnFace) << s->SkinName();
    EXPECT_EQ(s->FloatingWindowBorderSize(), 4) << s->SkinName();
    EXPECT_FALSE(s->Options(skncButton, sknsHotTrack)->IsEmpty()) << s->SkinName();
    const AnsiString n = s->SkinName();
    EXPECT_EQ(s->OfficeIcons(), n == "Office XP") << n;
    EXPECT_EQ(s->OfficeStatusBar(), n == "Office XP") << n;
    // rfind with start position 0 can only match at the very beginning, so this means "starts with
    // Office": true for "Office 2007 Blue", false for "Leopard".
    EXPECT_EQ(s->OfficeMenu(), n.rfind("Office", 0) == 0) << n;
    // The copies of the button and the list item rule.
    EXPECT_TRUE(s->Options(skncCheckBox, sknsPushed)->Body()->IsEqual(*s->Options(skncButton, sknsPushed)->Body()));
    EXPECT_TRUE(s->Options(skncRadioButton, sknsNormal)->Borders()->IsEqual(*s->Options(skncButton, sknsNormal)->Borders()));
    // The states differ on purpose: a checked list item takes the body of the hot button, not that
    // of the checked one.
    EXPECT_TRUE(s->Options(skncListItem, sknsChecked)->Body()->IsEqual(*s->Options(skncButton, sknsHotTrack)->Body()));
  }
}

TEST_F(BuiltinSkinsTest, LeopardKeepsItsWholeTable) {
  auto s = MakeOptions(TSbLeopardSkin::StaticClass());
  // The list item rows can be checked by hand. Adding 30 to each channel of 0xD5E7FF gives
  // 0xF3FFFF, with green and blue held at 255. Taking 20 from each channel of 0x799DDB gives the
  // checked and hot border, 0x6589C7.
  const Spot spots[] = {
      {skncDock, sknsNormal, false, 1, 0xCFCFCF, 0x979799, X, X},
      {skncDockablePanel, sknsNormal, true, 0, 0x979799, 0x979799, X, X},
      {skncPanel, sknsNormal, false, 0, 0xDDE4EA, X, X, X},
      {skncPanel, sknsNormal, true, 2, 0x979799, 0x979799, X, X},
      {skncTabBackground, sknsNormal, true, 0, X, X, X, X},
      {skncPopup, sknsNormal, true, 0, 0xC0C0C0, 0xC0C0C0, X, X},
      {skncWindowTitleBar, sknsNormal, false, 1, 0xC3C5C2, 0x979799, X, X},
      {skncDockablePanelTitleBar, sknsNormal, false, 1, 0xC0C0C0, 0x979799, X, X},
      {skncWindow, sknsNormal, true, 0, 0x808080, 0x808080, 0xC0C0C0, 0xD2D9DD},
      {skncStatusBarGrip, sknsNormal, false, 0, 0x626264, 0xCECECE, X, X},
      {skncToolbarItem, sknsHotTrack, false, 1, 0xFFFFFF, 0xA8A8A8, X, X},
      {skncToolbarItem, sknsCheckedAndHotTrack, true, 2, 0x272727, 0x272727, X, X},
      {skncToolbarItem, sknsNormal, false, 0, X, X, X, X},
      {skncMenuBarItem, sknsChecked, false, 0, 0x3974D8, X, X, X},
      {skncMenuItem, sknsChecked, false, 5, 0xD5E7FF, 0xA2D0FF, 0x82BAF5, 0xDAFCFD},
      {skncButton, sknsDisabled, false, 5, 0xFFFFFF, 0xEFEFEF, 0xE3E3E3, 0xFFFFFF},
      {skncTab, sknsHotTrack, false, 5, 0xB7D6FF, 0x89C6FF, 0x67AFF3, 0xBEFBFC},
      {skncTab, sknsPushed, false, 0, X, X, X, X},
      {skncEditFrame, sknsNormal, true, 1, X, X, 0xD0D0D0, 0xD0D0D0},
      {skncEditFrame, sknsHotTrack, true, 1, 0x519DD9, 0x519DD9, 0xA7D3FF, 0xA7D3FF},
      {skncEditButton, sknsChecked, true, 0, 0x799DDB, 0x799DDB, X, X},
      {skncTrackBarButton, sknsPushed, false, 5, 0xD5E7FF, 0xA2D0FF, 0x82BAF5, 0xDAFCFD},
      {skncHeader, sknsNormal, true, 0, 0xE7E7E7, 0xC0C0C0, X, X},
      {skncHeader, sknsPushed, true, 0, 0x82BAF5, 0x799DDB, X, X},
      {skncHeader, sknsDisabled, false, 0, X, X, X, X},
      {skncMenuBar, sknsNormal, false, 0, X, X, X, X},
      {skncLabel, sknsNormal, false, 0, X, X, X, X},
      // The button's hot look, 30 lighter while hot, 20 darker checked and hot.
      {skncListItem, sknsHotTrack, false, 5, 0xF3FFFF, 0xC0EEFF, 0xA0D8FF, 0xF8FFFF},
      {skncListItem, sknsCheckedAndHotTrack, true, 2, 0x6589C7, 0x6589C7, X, X},
  };
  for (const Spot& p : spots) ExpectEntry(*s, p);
  // Text colours belong to the category, not to its Body or Borders, so a Spot cannot hold them
  // and they are compared here. The last one expects clNone, meaning the skin sets no text colour
  // for that state.
  EXPECT_EQ(s->Options(skncToolbarItem, sknsDisabled)->TextColor(), H(0x6D7389));
  EXPECT_EQ(s->Options(skncToolbarItem, sknsChecked)->TextColor(), H(0xFFFFFF));
  EXPECT_EQ(s->Options(skncMenuItem, sknsHotTrack)->TextColor(), H(0xFFFFFF));
  EXPECT_EQ(s->Options(skncMenuItem, sknsChecked)->TextColor(), clNone);
}

TEST_F(BuiltinSkinsTest, TheOtherSkinsKeepTheirTellingValues) {
  struct Case {
    TClass cls;
    Spot spot;
  };
  // A few rows per skin instead of whole tables: enough to notice a skin built from the wrong
  // values, but a change to an entry not listed here goes unseen.
  const Case cases[] = {
      {TSbAluminumSkin::StaticClass(), {skncButton, sknsNormal, false, 1, 0xEFEFEF, 0xD1D1D1, X, X}},
      {TSbAluminumSkin::StaticClass(), {skncToolbar, sknsNormal, false, 0, 0xFFFFFF, X, X, X}},
      {TSbAluminumSkin::StaticClass(), {skncDock, sknsNormal, false, 0, 0xFFFFFF, X, X, X}},
      {TSbAthenSkin::StaticClass(), {skncToolbar, sknsNormal, false, 3, 0xF8F8F8, 0xD8D8D8, 0xF0F0F0, 0xF8F8F8}},
      {TSbAthenSkin::StaticClass(), {skncButton, sknsNormal, false, 3, 0xF8F8F8, 0xD8D8D8, 0xF0F0F0, 0xF8F8F8}},
      {TSbAthenSkin::StaticClass(), {skncToolbarItem, sknsHotTrack, false, 3, 0xF0F8FF, 0x80B0E0, 0x70E8F0, 0xB0FFFF}},
      {TSbDreamSkin::StaticClass(), {skncToolbar, sknsNormal, false, 1, 0xFFFFFF, 0xD2D9DD, X, X}},
      {TSbHumanSkin::StaticClass(), {skncDock, sknsNormal, false, 0, 0xEFEBE7, X, X, X}},
      {TSbHumanSkin::StaticClass(), {skncToolbar, sknsNormal, false, 0, 0xEFEBE7, X, X, X}},
      {TSbHumanSkin::StaticClass(), {skncMenuItem, sknsHotTrack, false, 1, 0xFEDEAC, 0xF5C57B, X, X}},
      {TSbXitoSkin::StaticClass(), {skncDock, sknsNormal, false, 0, 0xE0E0E0, X, X, X}},
      {TSbXitoSkin::StaticClass(), {skncToolbar, sknsNormal, false, 5, 0xFFFFFF, 0xF2F2F2, 0xEAEAEA, 0xEFEFEF}},
      {TSbOffice2007BlueSkin::StaticClass(),
       {skncToolbarItem, sknsHotTrack, false, 7, 0xFFFDDB, 0xFFE795, 0xFFD74C, 0xFFE796}},
      {TSbOffice2007SilverSkin::StaticClass(),
       {skncToolbarItem, sknsHotTrack, false, 7, 0xFFFDDB, 0xFFE795, 0xFFD74C, 0xFFE796}},
  };
  // The temporary unique_ptr lives until the end of the full expression, so the skin still exists
  // while ExpectEntry reads it through the reference.
  for (const Case& c : cases) ExpectEntry(*MakeOptions(c.cls), c.spot);
}

TEST_F(BuiltinSkinsTest, OfficeXPMixesItsColoursFromTheSystem) {
  auto s = MakeOptions(TSbOfficeXPSkin::StaticClass());
  // The expected colours are computed, not written as numbers, because they depend on the system
  // colours of the machine running the test. The order of the arguments matters: this line and the
  // next pass the window and button face colours the other way round.
  const TColor a = MixColors(clWindow, clBtnFace, 165);
  const TColor b = MixColors(clBtnFace, clWindow, 143);
  const TColor c = LightenColor(MixColors(clHighlight, clWindow, 30), -15);
  const TColor d = MixColors(clHighlight, MixColors(clBtnFace, clWindow, 50), 10);
  // This compares with the symbolic constant clBtnFace, so the skin has to store the system colour
  // itself and not the RGB value it stands for at the moment.
  EXPECT_EQ(s->NormalOptions(skncDock)->Body()->Color1(), clBtnFace);
  EXPECT_EQ(s->NormalOptions(skncStatusBar)->Body()->Color1(), clBtnFace);
  EXPECT_EQ(s->NormalOptions(skncToolbar)->Body()->Color1(), a);
  EXPECT_EQ(s->NormalOptions(skncPopup)->Body()->Color1(), b);
  EXPECT_EQ(s->Options(skncToolbarItem, sknsHotTrack)->Body()->Color1(), c);
  EXPECT_EQ(s->Options(skncToolbarItem, sknsHotTrack)->Borders()->Color1(), clHighlight);
  EXPECT_EQ(s->Options(skncToolbarItem, sknsChecked)->Body()->Color1(), d);
}

TEST_F(BuiltinSkinsTest, TheXPColourSchemeComesFromTheVisualStyle) {
  struct Case {
    bool themes;
    const wchar_t* file;
    const wchar_t* color;
    int scheme;
  };
  // The rows show what decides the scheme. The file name is matched with or without a path and in
  // either case, and then the colour name picks 0, 1 or 2. Another style file, an unknown colour
  // name such as Zilver, or themes switched off gives 3.
  const Case cases[] = {
      {true, L"C:\\WINDOWS\\Resources\\Themes\\Luna\\Luna.msstyles", L"HomeStead", 2},
      {true, L"C:\\WINDOWS\\Resources\\Themes\\Luna\\LUNA.MSSTYLES", L"NormalColor", 0},
      {true, L"luna.msstyles", L"Metallic", 1},
      {true, L"C:\\Themes\\Royale.msstyles", L"NormalColor", 3},
      {true, L"Luna.msstyles", L"Zilver", 3},
      {false, L"Luna.msstyles", L"HomeStead", 3},
  };
  // Aluminum's border colour of hot items per scheme; unknown is silver.
  const uint32_t border[4] = {0x316AC5, 0xB2B4BF, 0x93A070, 0xB2B4BF};
  // Office 2003's first palette colour per scheme.
  const uint32_t first[3] = {0x9EBEF5, 0xD7D7E5, 0xD9D9A7};
  for (const Case& c : cases) {
    TSeamGuard guard;
    // Both seams capture the case by reference, so they may only be called while the cases table
    // is alive.
    Seams().ThemesActive = [&] { return c.themes; };
    Seams().CurrentThemeName = [&](WideString& f, WideString& n) {
      f = c.file;
      n = c.color;
    };
    EXPECT_EQ(WindowsXPColorScheme(), c.scheme);
    // The skins are made anew for each case, after the seams are set, so no colours from the
    // previous scheme can linger in the object.
    auto al = MakeOptions(TSbAluminumSkin::StaticClass());
    EXPECT_EQ(al->Options(skncToolbarItem, sknsHotTrack)->Borders()->Color1(), H(border[c.scheme]));
    auto o3 = MakeOptions(TSbOffice2003Skin::StaticClass());
    // PaletteColor is reached through the concrete class. The cast is valid because the object was
    // made from that very class one line earlier, and o3 keeps the ownership.
    auto* o = static_cast<TSbOffice2003Skin*>(o3.get());
    // The table of first colours has three entries, so scheme 3 must not index it. For that scheme
    // the palette is mixed from system colours, which the other branch checks.
    if (c.scheme < 3) {
      EXPECT_EQ(o->PaletteColor(0), H(first[c.scheme]));
      EXPECT_EQ(o->PaletteColor(21), H(0xFFF4CC));  // the shared orange
    } else {
      EXPECT_EQ(o->PaletteColor(1), MixColors(clBtnFace, clWindow, 35));
    }
  }
}

TEST_F(BuiltinSkinsTest, Office2007PalettesAndNames) {
  struct Case {
    TClass cls;
    const char* name;
    uint32_t first[5];
  };
  const Case cases[] = {
      {TSbOffice2007BlueSkin::StaticClass(), "Office 2007 Blue", {0xDBE6F4, 0xCFDEF0, 0xC9D9ED, 0xE7F2FF, 0x90AED6}},
      {TSbOffice2007BlackSkin::StaticClass(), "Office 2007 Black", {0xD5D8DD, 0xC1C6CF, 0xB4BBC5, 0xEAEAEA, 0x989898}},
      {TSbOffice2007SilverSkin::StaticClass(),
       "Office 2007 Silver",
       {0xD5D8DD, 0xC1C6CF, 0xB4BBC5, 0xEAEAEA, 0xA2A6AA}},
  };
  for (const Case& c : cases) {
    auto s = MakeOptions(c.cls);
    EXPECT_EQ(s->SkinName(), c.name);
    // The cast goes to the base that the three Office 2007 skins share, so one loop can read the
    // palette of each.
    auto* o = static_cast<TSbOffice2007Skin*>(s.get());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(o->PaletteColor(i), H(c.first[i])) << c.name << " " << i;
  }
  // The shared base is never registered and cannot be made by name.
  EXPECT_FALSE(TSbOffice2007Skin::StaticClass()->CanCreate());
}

TEST_F(BuiltinSkinsTest, AluminumTextureStaysDarkAndFollowsTheDeviceOrigin) {
  // Each channel is 199, which is 40 below the limit of 239, so lighter ridges have room to show
  // where white would be flattened.
  const TColor grey = H(0xC7C7C7);
  // The same area is painted twice: in one call on the first large bitmap, and in two calls split
  // at x = 50 on the second. Equal pixels then prove that the pattern does not restart at the edge
  // of a rectangle.
  test::TestDib white(60, 20), whole(120, 40), halves(120, 40);
  TCanvas w, a, b;
  w.SetHandle(white.Dc());
  a.SetHandle(whole.Dc());
  b.SetHandle(halves.Dc());
  // White plus the strongest ridge would pass 239: it is held there.
  PaintAluminumTexture(&w, RECT{0, 0, 60, 20}, clWhite, 12);
  PaintAluminumTexture(&a, RECT{0, 0, 120, 40}, grey, 12);
  PaintAluminumTexture(&b, RECT{0, 0, 50, 40}, grey, 12);
  PaintAluminumTexture(&b, RECT{50, 0, 120, 40}, grey, 12);
  // GDI may batch drawing calls, so they are flushed before the pixels are read straight from
  // memory.
  GdiFlush();
  // The mask removes the unused top byte of each 32-bit pixel, leaving only the colour to compare.
  for (int i = 0; i < 60 * 20; ++i) ASSERT_EQ(white.Bits()[i] & 0xFFFFFF, 0xEFEFEFu) << i;
  // Despite its name, shades counts the pixels that differ from the top left one, not the number
  // of distinct colours.
  int differ = 0, shades = 0;
  for (int i = 0; i < 120 * 40; ++i) {
    differ += whole.Bits()[i] != halves.Bits()[i];
    shades += whole.Bits()[i] != whole.Bits()[0];
  }
  EXPECT_GT(shades, 100);  // a texture, not a flat fill
  EXPECT_EQ(differ, 0);    // same origin: the two parts join seamlessly
  // Moving the origin moves the pattern.
  test::TestDib moved(120, 40);
  TCanvas m;
  m.SetHandle(moved.Dc());
  // With the origin at row 7, the rectangle from 7 to 47 lands on device rows 0 to 40, the same
  // pixels as before. Any difference from the first bitmap therefore comes from the origin and not
  // from the place painted.
  SetWindowOrgEx(moved.Dc(), 0, 7, nullptr);
  PaintAluminumTexture(&m, RECT{0, 7, 120, 47}, grey, 12);
  GdiFlush();
  int shifted = 0;
  for (int i = 0; i < 120 * 40; ++i) shifted += moved.Bits()[i] != whole.Bits()[i];
  EXPECT_GT(shifted, 100);
  // Under Aluminum the docks show the texture instead of their white body.
  GetSkinManager()->SelectSkin("Aluminum");
  test::TestDib dock(60, 20);
  TCanvas d;
  d.SetHandle(dock.Dc());
  // This has to follow SelectSkin, because CurrentSkin returns the skin selected at that moment.
  CurrentSkin()->PaintComponentBackground(&d, RECT{0, 0, 60, 20}, skncDock, sknsNormal, true, true);
  GdiFlush();
  EXPECT_NE(dock.At(10, 10), RGB(255, 255, 255));
  EXPECT_LE(GetRValue(dock.At(10, 10)), 239);
  // The canvases only borrow these device contexts, so they let go of them while the bitmaps still
  // exist.
  for (TCanvas* c : {&w, &a, &b, &m, &d}) c->SetHandle(nullptr);
}

// Every built-in skin's components in each of their states, one PNG per
// skin, for looking at: a row per component, a column per state, then the
// check and radio marks and the window frame.
TEST_F(BuiltinSkinsTest, Gallery) {
  constexpr int labelWidth = 130, cellWidth = 100, rowHeight = 30, header = 20;
  // One each for the check marks, the radio marks, the edit and button frames, and the window
  // frame. Another row below needs a higher number here, or it falls outside the bitmap.
  const int extraRows = 4;
  const int width = labelWidth + SbSkinStateCount * cellWidth;
  const int height = header + (SbSkinComponentCount + extraRows) * rowHeight;
  TSbSkinsList* list = GetSkinManager()->SkinsList();
  for (int k = 0; k < list->Count(); ++k) {
    const AnsiString name = list->Get(k);
    GetSkinManager()->SelectSkin(name);
    TSbSkinOptions* skin = CurrentSkin();
    test::TestDib dib(width, height);
    TCanvas c;
    c.SetHandle(dib.Dc());
    // A light checker behind everything shows where a part paints nothing.
    for (int y = 0; y < height; y += 8)
      for (int x = 0; x < width; x += 8)
        FillRectColor(&c, RECT{x, y, x + 8, y + 8}, ((x + y) / 8) % 2 ? 0xF2F2F2 : 0xE4E4E4);
    c.Font()->SetName("Tahoma");
    c.Font()->SetHeight(-11);
    c.Font()->SetColor(clBlack);
    // A clear brush keeps the text from filling its own background, so the checker stays visible
    // behind the labels.
    c.Brush()->SetStyle(bsClear);
    c.TextOut(4, 3, name);
    for (int s = 0; s < SbSkinStateCount; ++s)
      c.TextOut(labelWidth + s * cellWidth + 4, 3, SkinStateName(TSbSkinStatesType(s)));
    // Gives the rectangle of a cell with a small margin. Row 0, column 1 starts at x = 130 + 100 +
    // 4 = 234 and y = 20 + 2 = 22, and is 92 wide and 26 high.
    auto cell = [&](int row, int s) {
      const int x = labelWidth + s * cellWidth + 4, y = header + row * rowHeight + 2;
      return RECT{x, y, x + cellWidth - 8, y + rowHeight - 4};
    };
    // Sets black each time, because drawing the cells leaves the font in the text colour of the
    // skin.
    auto label = [&](int row, const char* text) {
      c.Font()->SetColor(clBlack);
      c.TextOut(4, header + row * rowHeight + 8, text);
    };
    for (int comp = 0; comp < SbSkinComponentCount; ++comp) {
      label(comp, SkinComponentsIdent[comp].Name);
      for (int s = 0; s < SbSkinStateCount; ++s) {
        // States is a bit mask with one bit per state: state 2 is tested with 1 << 2 = 4. A state
        // the component does not have leaves its cell empty, showing the checker.
        if (!(SkinComponentsIdent[comp].States & (1u << s))) continue;
        const auto component = TSbSkinComponentsType(comp);
        const auto state = TSbSkinStatesType(s);
        RECT r = cell(comp, s);
        skin->PaintComponentBackground(&c, r, component, state, true, true);
        const TColor text = skin->GetTextColor(component, state);
        // Without a text colour there is nothing to draw the sample with, so the cell shows the
        // background alone.
        if (text == clNone) continue;
        c.Font()->SetColor(text);
        DrawTextWithEffect(&c, L"Tekst", r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, gldNone, clNone, sbtoLevel);
      }
    }
    int row = SbSkinComponentCount;
    label(row, "CheckMark");
    for (int s = 0; s < SbSkinStateCount; ++s) {
      RECT r = cell(row, s);
      // The normal column shows the box unchecked and the other columns show it checked, so both
      // forms appear in one row.
      skin->PaintCheckMark(&c, CenterRect(r, 13, 13), s != sknsNormal, false, false, TSbSkinStatesType(s));
      // The mark for menus goes in the right part of the cell, 92 - 50 = 42 pixels wide, over a
      // menu item background in the same state.
      RECT m{r.left + 50, r.top, r.right, r.bottom};
      skin->PaintComponentBackground(&c, m, skncMenuItem, TSbSkinStatesType(s), true, true);
      skin->PaintCheckMark(&c, CenterRect(m, 16, 16), true, false, true, TSbSkinStatesType(s));
    }
    label(++row, "RadioMark");
    for (int s = 0; s < SbSkinStateCount; ++s) {
      RECT r = cell(row, s);
      skin->PaintRadioMark(&c, CenterRect(r, 13, 13), s != sknsNormal, false, TSbSkinStatesType(s));
      RECT m{r.left + 50, r.top, r.right, r.bottom};
      skin->PaintComponentBackground(&c, m, skncMenuItem, TSbSkinStatesType(s), true, true);
      skin->PaintRadioMark(&c, CenterRect(m, 16, 16), true, true, TSbSkinStatesType(s));
    }
    label(++row, "Edit, button");
    {
      // In this row the columns are just places for samples with different flags, so the state
      // names at the top do not apply to them.
      PaintSkinnedEditFrame(&c, cell(row, 0), true, true, false, false);
      PaintSkinnedEditFrame(&c, cell(row, 1), false, false, false, false);
      PaintSkinnedEditFrame(&c, cell(row, 2), true, false, false, true);
      PaintSkinnedButtonFrame(&c, cell(row, 3), true, true, true, false, false, false);
      PaintToolbarItemBackground(&c, cell(row, 4), sknsHotTrack, 2);
      PaintListItemBackground(&c, cell(row, 5), true, true, false, false, true);
    }
    label(++row, "WindowFrame");
    skin->PaintWindowFrame(&c, cell(row, 0), true, true, 4);
    RECT title = cell(row, 1);
    // The title bar sample runs from column 1 to the right edge of column 5, from x = 234 to 726,
    // to give the gradient and the text a realistic width.
    title.right = cell(row, 5).right;
    skin->PaintComponentBackground(&c, title, skncWindowTitleBar, sknsNormal, true, true);
    c.Font()->SetColor(skin->GetTextColor(skncWindowTitleBar, sknsNormal));
    DrawTextWithEffect(&c, L"Venster", title, DT_VCENTER | DT_SINGLELINE, gldAll, clWhite, sbtoLevel);
    // Flushed here because SavePng below reads the bitmap's memory directly.
    GdiFlush();
    c.SetHandle(nullptr);
    AnsiString file = "skin_gallery_" + name + ".png";
    // Spaces become underscores, so "Office 2007 Blue" is saved as
    // skin_gallery_Office_2007_Blue.png.
    std::replace(file.begin(), file.end(), ' ', '_');
    test::SavePng(file, width, height, dib.Bits());
    // Only the existence of the picture is checked. Whether the skin looks right is left to the
    // person who opens it.
    EXPECT_TRUE(FileExists(file)) << file;
  }
}

}  // namespace
