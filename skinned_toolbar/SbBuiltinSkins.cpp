/*
 * Fills the colour tables of the built-in skins and paints what a table cannot express. Most skins
 * choose colours in a Look, and ApplyLook spreads it over the components and states through Table;
 * Leopard writes to Table directly. The Office 2003 and 2007 skins first fill a palette and then
 * pick from it by index, so the order of a palette's entries is a contract between the two steps.
 * Aluminum, Human and Leopard also override background painting, and Aluminum draws a random
 * brushed texture from a process-wide cache. RegisterBuiltinSkins puts the finished classes on a
 * skin list under their names.
 */
#include "skinned_toolbar/SbBuiltinSkins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/base/Seams.h"
#include "framework/base/SysUtils.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbSkinPaint.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbAluminumSkin, TSbSkinOptions)
KELNOR_IMPLEMENT(TSbAthenSkin, TSbSkinOptions)
KELNOR_IMPLEMENT(TSbDreamSkin, TSbSkinOptions)
KELNOR_IMPLEMENT(TSbEosSkin, TSbSkinOptions)
KELNOR_IMPLEMENT(TSbHumanSkin, TSbSkinOptions)
KELNOR_IMPLEMENT(TSbLeopardSkin, TSbSkinOptions)
KELNOR_IMPLEMENT(TSbXitoSkin, TSbSkinOptions)
KELNOR_IMPLEMENT(TSbOfficeXPSkin, TSbSkinOptions)
KELNOR_IMPLEMENT(TSbOffice2003Skin, TSbSkinOptions)
KELNOR_IMPLEMENT(TSbOffice2007Skin, TSbSkinOptions)
KELNOR_IMPLEMENT(TSbOffice2007BlueSkin, TSbOffice2007Skin)
KELNOR_IMPLEMENT(TSbOffice2007BlackSkin, TSbOffice2007Skin)
KELNOR_IMPLEMENT(TSbOffice2007SilverSkin, TSbOffice2007Skin)

namespace {

// Colours below are written as red, green, blue.
constexpr TColor H(uint32_t rgb) {
  // A TColor keeps red in the low byte, so red and blue change places and green stays: H(0x316AC5)
  // gives 0xC56A31.
  return static_cast<TColor>(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// One entry: skin type and up to four colours.
struct E {
  // Handed to Fill as its first argument. In a body it selects the kind of gradient, with 0 for a
  // solid one; in a border the same field carries the corner value.
  int type = 0;
  // Four clNone colours mean "not given", whatever the type says, and Table::Set then leaves that
  // part of the table alone. One colour is enough to make the entry count.
  TColor c1 = clNone, c2 = clNone, c3 = clNone, c4 = clNone;
  bool Empty() const { return c1 == clNone && c2 == clNone && c3 == clNone && c4 == clNone; }
};
// A solid body (a second colour where the painter uses one, as separators).
E Solid(TColor a, TColor b = clNone) { return E{0, a, b}; }
// Colours left out stay clNone and are passed on to Fill as such.
E Grad(int type, TColor a, TColor b, TColor c = clNone, TColor d = clNone) { return E{type, a, b, c, d}; }
// A border: the outer ring in one colour, or in two and the inner ring.
E Ring(int corner, TColor outer) { return E{corner, outer, outer}; }
// The order is outer top-left, outer bottom-right, inner top-left, inner bottom-right. The header
// borders pass clNone for the last two and so give colours for the outer ring alone.
E Ring(int corner, TColor tl, TColor br, TColor itl, TColor ibr) { return E{corner, tl, br, itl, ibr}; }
// The outer ring is clNone, yet the entry does not count as empty, so Set still writes it,
// including the two clNone colours.
E Inner(int corner, TColor inner) { return E{corner, clNone, clNone, inner, inner}; }

// One bit for each state, so a single call can fill several states, as in HT | CH.
constexpr TSbSkinStates N = SkinStateBit(sknsNormal), D = SkinStateBit(sknsDisabled), HT = SkinStateBit(sknsHotTrack),
                        P = SkinStateBit(sknsPushed), C = SkinStateBit(sknsChecked),
                        CH = SkinStateBit(sknsCheckedAndHotTrack);

// Writes entries into a skin's table.
class Table {
 public:
  // The skin is borrowed: a Table lives on the stack of a fill method and frees nothing.
  explicit Table(TSbSkinOptions* s) : s_(s) {}
  // The chosen component stays current until the next On, and the returned reference lets Set or
  // Text follow in the same statement.
  Table& On(TSbSkinComponentsType comp) {
    current_ = comp;
    return *this;
  }
  // Writes the parts that are given and keeps the rest: Set(N, E{}, l.window) changes the borders
  // but neither body nor text. It therefore cannot clear an earlier entry. When two calls hit the
  // same component and state, the later one wins for the parts it gives.
  void Set(TSbSkinStates states, const E& body, const E& border = E{},
           TColor text = clNone) {
    ForStates(states, [&](TSbSkinOptionCategory* cat) {
      if (!body.Empty()) cat->Body()->Fill(body.type, body.c1, body.c2, body.c3, body.c4);
      if (!border.Empty()) cat->Borders()->Fill(border.type, border.c1, border.c2, border.c3, border.c4);
      if (text != clNone) cat->SetTextColor(text);
    });
  }
  // Unlike Set, this writes the colour even when it is clNone. ApplyLook relies on no check here,
  // so a look without menuBarText puts clNone into the normal menu bar item.
  void Text(TSbSkinStates states, TColor text) {
    ForStates(states, [&](TSbSkinOptionCategory* cat) { cat->SetTextColor(text); });
  }
  // A list item takes the button's hot look: lighter while hot, darker
  // while checked and hot.
  void ListItemFromButton() {
    // Reads the button's hot entry as it stands now, so the button must be filled before this
    // runs; both callers make it their last step.
    TSbSkinOptionCategory* hot = s_->Options(skncButton, sknsHotTrack);
    // The plain checked state gets the hot look unchanged; the two calls below shift the other two
    // states to either side of it.
    for (TSbSkinStatesType st : {sknsHotTrack, sknsChecked, sknsCheckedAndHotTrack})
      s_->Options(skncListItem, st)->Assign(hot);
    // Works on the list item's own entries after the Assign; done earlier, the Assign would
    // overwrite the shift.
    Lighten(sknsHotTrack, 30);
    Lighten(sknsCheckedAndHotTrack, -20);
  }

 private:
  // Body and borders move by the same amount, so the frame keeps its contrast with the fill.
  void Lighten(TSbSkinStatesType st, int amount) {
    s_->Options(skncListItem, st)->Body()->Lighten(amount);
    s_->Options(skncListItem, st)->Borders()->Lighten(amount);
  }
  // Walks the state numbers from 0 and calls f with the current component's category for each bit
  // that is set. It relies on SkinStateBit(st) being 1 << st; with another mapping the masks would
  // reach the wrong states.
  template <class F>
  void ForStates(TSbSkinStates states, F f) {
    for (int st = 0; st < SbSkinStateCount; ++st)
      if (states & (1u << st)) f(s_->Options(current_, static_cast<TSbSkinStatesType>(st)));
  }

  TSbSkinOptions* s_;
  TSbSkinComponentsType current_ = skncDock;
};

// The look of a whole skin, from which every component and state of its
// table is filled the same way; each skin chooses the entries.
struct Look {
  // Fields a skin does not set stay empty, and ApplyLook then leaves those table entries as they
  // were. The open item, for example, is set by the Office 2003 and 2007 looks and by no other
  // look here.
  E dock, toolbar, menuBar, tabToolbar, splitter, statusBar;
  // The panel border also serves dockable panels, which take its two outer colours with corner 0.
  E panel, panelBorder, popup, popupBorder, gutter, openItem, openItemBorder;
  E separator, grip, titleBar, dockTitleBar, tabBackground, window;
  // The title text goes to both the window's and the dockable panel's title bar.
  TColor titleText = clNone, menuBarText = clNone;
  // Toolbar and menu items.
  E hot, hotBorder, pushed, pushedBorder, checked, checkedBorder, checkedHot, checkedHotBorder;
  // The pushed text colour is used for the checked and hot item too, as there is no separate field
  // for it.
  TColor hotText = clNone, pushedText = clNone, checkedText = clNone, disabledText = clNone;
  E menuHot, menuHotBorder, menuChecked, menuCheckedBorder;
  // Used for hot menu items and for the hot, pushed and checked states of menu bar items.
  TColor menuHotText = clNone;
  // Buttons, check boxes, radio buttons, edit buttons, bars.
  E btn, btnBorder, btnDisabled, btnDisabledBorder, btnHot, btnHotBorder, btnPushed, btnPushedBorder;
  // Also the text of disabled headers, labels and tabs, so one value dims them all alike.
  TColor btnDisabledText = clNone;
  // Tabs.
  E tab, tabBorder, tabHot, tabHotBorder, tabChecked, tabCheckedBorder;
  // Edit frames: normal, disabled, hot.
  E editNormal, editDisabled, editHot;
  // Header borders: normal and hot.
  E headerBorder, headerHotBorder;
};

// Maps the look onto the table. The order matters in two places: the button states come before the
// copies to check box and radio button, and before the list item, which is derived from the hot
// button.
void ApplyLook(TSbSkinOptions* s, const Look& l) {
  Table t(s);
  t.On(skncDock).Set(N, l.dock);
  // Drops the panel border's corner and inner ring: Ring(2, x) on a panel becomes {0, x, x} on a
  // dockable panel.
  t.On(skncDockablePanel).Set(N, l.panel, E{0, l.panelBorder.c1, l.panelBorder.c2});
  t.On(skncDockablePanelTitleBar).Set(N, l.dockTitleBar, E{}, l.titleText);
  t.On(skncGutter).Set(N, l.gutter);
  t.On(skncMenuBar).Set(N, l.menuBar);
  t.On(skncOpenToolbarItem).Set(N, l.openItem, l.openItemBorder);
  t.On(skncPanel).Set(N, l.panel, l.panelBorder);
  t.On(skncPopup).Set(N, l.popup, l.popupBorder);
  t.On(skncSeparator).Set(N, l.separator);
  t.On(skncSplitter).Set(N, l.splitter);
  t.On(skncStatusBar).Set(N, l.statusBar);
  t.On(skncStatusBarGrip).Set(N, l.grip);
  t.On(skncTabBackground).Set(N, l.tabBackground);
  t.On(skncTabToolbar).Set(N, l.tabToolbar);
  t.On(skncToolbar).Set(N, l.toolbar);
  t.On(skncToolbarGrip).Set(N, l.grip);
  // The window entry is a border, not a body, so it goes into the third argument and the window's
  // body stays untouched.
  t.On(skncWindow).Set(N, E{}, l.window);
  t.On(skncWindowTitleBar).Set(N, l.titleBar, E{}, l.titleText);

  t.On(skncToolbarItem).Set(HT, l.hot, l.hotBorder, l.hotText);
  t.On(skncToolbarItem).Set(P, l.pushed, l.pushedBorder, l.pushedText);
  t.On(skncToolbarItem).Set(C, l.checked, l.checkedBorder, l.checkedText);
  // Checked and hot shares the pushed text colour; a skin that darkens one of the two bodies must
  // keep that text readable on both.
  t.On(skncToolbarItem).Set(CH, l.checkedHot, l.checkedHotBorder, l.pushedText);
  t.On(skncToolbarItem).Text(D, l.disabledText);
  // A menu bar item looks the same whether hot, pushed or checked: it wears the menu's hot look in
  // all four states.
  t.On(skncMenuBarItem).Set(HT | P | C | CH, l.menuHot, l.menuHotBorder, l.menuHotText);
  t.On(skncMenuBarItem).Text(N, l.menuBarText);
  t.On(skncMenuBarItem).Text(D, l.disabledText);
  t.On(skncMenuItem).Set(HT, l.menuHot, l.menuHotBorder, l.menuHotText);
  // No text colour is given, so checked menu items keep the one already in the table.
  t.On(skncMenuItem).Set(C | CH, l.menuChecked, l.menuCheckedBorder);
  t.On(skncMenuItem).Text(D, l.disabledText);

  t.On(skncButton).Set(N, l.btn, l.btnBorder);
  t.On(skncButton).Set(D, l.btnDisabled, l.btnDisabledBorder, l.btnDisabledText);
  t.On(skncButton).Set(HT | CH, l.btnHot, l.btnHotBorder);
  t.On(skncButton).Set(P | C, l.btnPushed, l.btnPushedBorder);
  // Check boxes and radio buttons take over the button's entries as they are at this point. A
  // button state set further down would not reach them.
  s->CopyOptions(skncButton, skncCheckBox);
  s->CopyOptions(skncButton, skncRadioButton);
  // Edit buttons reuse the button's outer border colours with corner 0: Ring(2, c) for a hot
  // button becomes {0, c, c} here. The bodies are shared as they are.
  const E editHotBorder{0, l.btnHotBorder.c1, l.btnHotBorder.c2};
  const E editPushedBorder{0, l.btnPushedBorder.c1, l.btnPushedBorder.c2};
  t.On(skncEditButton).Set(HT | CH, l.btnHot, editHotBorder);
  t.On(skncEditButton).Set(P | C, l.btnPushed, editPushedBorder);
  t.On(skncEditFrame).Set(N, E{}, l.editNormal);
  t.On(skncEditFrame).Set(D, E{}, l.editDisabled);
  t.On(skncEditFrame).Set(HT, E{}, l.editHot);
  // A header has the button's bodies but borders of its own, and its pushed state looks like its
  // hot one.
  t.On(skncHeader).Set(N, l.btn, l.headerBorder);
  t.On(skncHeader).Set(D, l.btnDisabled, l.headerBorder, l.btnDisabledText);
  t.On(skncHeader).Set(HT | P, l.btnHot, l.headerHotBorder);
  t.On(skncLabel).Text(D, l.btnDisabledText);
  t.On(skncProgressBar).Set(N, l.btn, l.btnBorder);
  // In the two bars the hot state stands for the pushed button's look, so a change to btnPushed
  // also shows in progress bars and track bars.
  t.On(skncProgressBar).Set(HT, l.btnPushed, l.btnPushedBorder);
  t.On(skncTrackBar).Set(N, l.btn, l.btnBorder);
  t.On(skncTrackBar).Set(HT, l.btnPushed, l.btnPushedBorder);
  // The roles turn round for the track bar's button: at rest it wears the pushed look, and while
  // pressed the hot one.
  t.On(skncTrackBarButton).Set(N, l.btnPushed, l.btnPushedBorder);
  t.On(skncTrackBarButton).Set(P, l.btnHot, l.btnHotBorder);
  // Normal and disabled tabs share body and border; the text colour set on the next line is what
  // tells them apart.
  t.On(skncTab).Set(N | D, l.tab, l.tabBorder);
  t.On(skncTab).Text(D, l.btnDisabledText);
  t.On(skncTab).Set(HT, l.tabHot, l.tabHotBorder);
  t.On(skncTab).Set(P | C | CH, l.tabChecked, l.tabCheckedBorder);
  // Comes last because it derives the list item from the hot button entry filled above.
  t.ListItemFromButton();
}

// ---- The Windows XP colour scheme ----

int SchemeFromTheme() {
  // The result is an index: 0 for the blue scheme, 1 for metallic, 2 for homestead, and 3 when
  // none of them applies. The hook for the theme name may be unset, so it is tested before the
  // call below.
  if (!GetSkinManager()->ThemesActive() || !Seams().CurrentThemeName) return 3;
  WideString file, color;
  Seams().CurrentThemeName(file, color);
  // The theme is named by its file, possibly with a path, and the comparison needs the last part
  // alone: "Themes\Luna\luna.msstyles" is cut to "luna.msstyles". A name without a slash is used
  // whole.
  size_t slash = file.find_last_of(L"\\/");
  WideString name = slash == WideString::npos ? file : file.substr(slash + 1);
  if (WideCompareText(name, L"LUNA.MSSTYLES") != 0) return 3;
  // The numbers returned here are row indexes into the colour tables of the Aluminum and Office
  // 2003 skins; changing one means reordering both tables.
  if (WideCompareText(color, L"NORMALCOLOR") == 0) return 0;
  if (WideCompareText(color, L"METALLIC") == 0) return 1;
  if (WideCompareText(color, L"HOMESTEAD") == 0) return 2;
  return 3;
}

// ---- The aluminium texture ----

struct Texture {
  // Colour and strength together are the cache key of a slot.
  TColor color = clNone;
  int strength = 0;
  // One bitmap, a single pixel high, for each of the eight profiles. The slot owns them; an entry
  // stays null if its bitmap could not be made.
  HBITMAP rows[8] = {};
};

// The random pattern is kept apart from the colours: profiles hold brightness offsets, and a
// cached texture is those offsets applied to one colour. All textures therefore share one grain,
// and rows are chosen by line number whatever the colour.
struct TextureState {
  bool made = false;
  // Each profile holds pairs of a lower and a higher offset, in the range -255 to 255, so its
  // length is even.
  std::vector<int> profiles[8];
  // For a line number modulo 1024, the profile it shows (0 to 7) and, in the next array, the index
  // in that profile at which x = 0 starts.
  int rowProfile[1024] = {};
  int rowOffset[1024] = {};
  Texture cache[16];
  // The slot to be replaced at the next miss, going round from 0 to 15.
  int next = 0;
};

// Made on the first call and shared by all skins and canvases. Nothing here locks it, so its users
// must stay on one thread.
TextureState& Textures() {
  static TextureState state;
  return state;
}

// Builds eight wavy brightness rows and then deals them out at random to 1024 lines. Few distinct
// rows keep the number of bitmaps small, while the random choice and offset hide the repetition.
void MakeProfiles(TextureState& t) {
  // Clock and address seed the generator, so the grain may differ from one run, or one rebuild, to
  // the next. Don't compare painted pixels against fixed values.
  std::mt19937 rng(GetTickCount() ^ static_cast<unsigned>(reinterpret_cast<uintptr_t>(&t)));
  std::uniform_int_distribution<int> hundred(0, 100);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double pi2 = 2 * 3.14159265358979323846;
  for (auto& profile : t.profiles) {
    // hundred gives 0 to 100, so n is 50 to 100 pairs and a profile is 100 to 200 pixels wide.
    // Different widths keep the repeats of neighbouring lines from falling into step.
    const int n = (hundred(rng) + 100) / 2;
    // Random phases, counted from 1 as in the formulas below; r[0] is not read.
    double r[8];
    for (int i = 1; i <= 7; ++i) r[i] = unit(rng);
    profile.assign(2 * n, 0);
    for (int j = 0; j < n; ++j) {
      // One full turn over the n pairs. The sums use whole multiples of g, so the end of a profile
      // runs on smoothly into its start and can be tiled without a seam.
      const double g = pi2 * j / n;
      // The amplitudes add up to 320 at most, which is why the two values are clamped afterwards.
      int v = static_cast<int>(std::lround(150 * std::sin(g) + 100 * std::sin(2 * g + pi2 * r[1]) +
                                           50 * std::sin(3 * g + pi2 * r[2]) + 20 * std::sin(4 * g + pi2 * r[3])));
      int w = static_cast<int>(std::lround(150 * std::sin(g + pi2 * r[4]) + 100 * std::sin(2 * g + pi2 * r[5]) +
                                           50 * std::sin(3 * g + pi2 * r[6]) + 20 * std::sin(4 * g + pi2 * r[7])));
      v = std::clamp(v, -255, 255);
      w = std::clamp(w, -255, 255);
      // Limits the contrast inside a pair to 300 around its middle: -200 and 200 are 400 apart
      // with middle 0, and become -150 and 150. Which of the two was larger does not matter, as
      // they are sorted next.
      if (std::abs(w - v) > 300) {
        const int m = (v + w) / 2;
        v = m - 150;
        w = m + 150;
      }
      // The lower value goes to the even index and the higher to the odd one. The choice of row
      // offsets below depends on this alternation.
      profile[2 * j] = std::min(v, w);
      profile[2 * j + 1] = std::max(v, w);
    }
  }
  for (int k = 0; k < 1024; ++k) {
    t.rowProfile[k] = std::uniform_int_distribution<int>(0, 7)(rng);
    const int len = static_cast<int>(t.profiles[t.rowProfile[k]].size());
    int off = std::uniform_int_distribution<int>(0, len - 1)(rng);
    // Makes the offset as odd or even as the line number, so the dark and light pixels of
    // successive lines are shifted by one: pixel x of line k takes a lower value when x + k is
    // even. For k = 3 an offset of 10 becomes 11. At the last index, which is odd because the
    // length is even, it steps back instead of past the end.
    if ((off % 2) != (k % 2)) off = off + 1 < len ? off + 1 : off - 1;
    t.rowOffset[k] = off;
  }
  t.made = true;
}

// Deletes the slot's bitmaps and resets its key, leaving it ready for reuse. No bitmap may still
// be selected into a device context here, since GDI would then refuse to delete it.
void FreeTexture(Texture& tex) {
  for (HBITMAP& b : tex.rows)
    if (b) {
      DeleteObject(b);
      b = nullptr;
    }
  tex.color = clNone;
  tex.strength = 0;
}

// Adds s * p / 256 to a channel in whole numbers: x = 200, s = 20, p = 128 gives 53760 >> 8 = 210,
// and p = -128 gives 190. The ceiling of 239 means that even a white base colour is toned down.
int TextureChannel(int x, int s, int p) {
  const int v = (256 * x + s * p) >> 8;
  return std::clamp(v, 0, 239);
}

// Finds the texture of a colour and strength, or builds it in the next slot. The pointer goes into
// the cache, so use it at once: later misses may refill the slot, and FreeAluminumTextures empties
// it.
Texture* TextureFor(TColor color, int strength) {
  TextureState& t = Textures();
  // Must come first, because the widths of the bitmaps are the lengths of the profiles.
  if (!t.made) MakeProfiles(t);
  // A slot counts as filled when its first bitmap exists; a cleared slot has none and cannot
  // match.
  for (Texture& tex : t.cache)
    if (tex.rows[0] && tex.color == color && tex.strength == strength) return &tex;
  Texture& tex = t.cache[t.next];
  // Slots are replaced in turn, without regard to how recently they were used: the seventeenth
  // different pair takes the place of the first.
  t.next = (t.next + 1) % 16;
  FreeTexture(tex);
  int R, G, B;
  GetRGB(color, R, G, B);
  for (int i = 0; i < 8; ++i) {
    const auto& profile = t.profiles[i];
    const int len = static_cast<int>(profile.size());
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = len;
    // With a single line it makes no difference whether the bitmap is stored top-down or
    // bottom-up.
    bi.bmiHeader.biHeight = 1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    // The pixel memory belongs to the bitmap and goes with it; bits must not be freed on its own.
    tex.rows[i] = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The handle stays null for this profile, and the painter leaves out the lines that use it.
    if (!tex.rows[i]) continue;
    auto* px = static_cast<uint32_t*>(bits);
    for (int k = 0; k < len; ++k) {
      const int p = profile[k];
      // A 32-bit bitmap pixel is 0x00RRGGBB, with red and blue the other way round from a TColor,
      // so the channels are put together by hand.
      px[k] = (static_cast<uint32_t>(TextureChannel(R, strength, p)) << 16) |
              (static_cast<uint32_t>(TextureChannel(G, strength, p)) << 8) |
              static_cast<uint32_t>(TextureChannel(B, strength, p));
    }
  }
  tex.color = color;
  tex.strength = strength;
  return &tex;
}

}  // namespace

// Gives 0, 1 or 2 for a known scheme and 3 for anything else. The callers have to deal with 3
// themselves: Aluminum falls back to silver, Office 2003 mixes system colours.
int WindowsXPColorScheme() { return SchemeFromTheme(); }

// Draws the texture line by line, copying pieces of the cached rows. The pattern is anchored to
// the canvas's coordinates and not to r, so areas painted separately on the same canvas join
// without a visible edge. A colour of clNone paints nothing.
void PaintAluminumTexture(TCanvas* canvas, const RECT& r, TColor color, int strength) {
  if (color == clNone) return;
  HDC dc = canvas->Handle();
  RECT clip;
  // Work is cut down to the part of r inside the clip box; an empty overlap ends the call before
  // any texture is built.
  if (GetClipBox(dc, &clip) == ERROR) return;
  RECT area;
  if (!IntersectRect(&area, &r, &clip)) return;
  Texture* tex = TextureFor(color, strength);
  const TextureState& t = Textures();
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = nullptr;
  for (int y = area.top; y < area.bottom; ++y) {
    const int k = (y + 65536) % 1024;
    const int profile = t.rowProfile[k];
    HBITMAP row = tex->rows[profile];
    // Skipped before anything is selected, so the memory context keeps the row it had.
    if (!row) continue;
    const int len = static_cast<int>(t.profiles[profile].size());
    HGDIOBJ prev = SelectObject(mem, row);
    // Remembers the context's own first bitmap alone; later values of prev are rows from the
    // cache.
    if (!old) old = prev;
    // Tiles the row from its offset and copies the overlap with the area. With length 120, offset
    // 30 and an area from 200 to 300, the tiles at -30, 90 and 210 come up: the first is skipped,
    // the second gives 200 to 210 from its pixel 110 on, the third 210 to 300 from pixel 0.
    for (int x = -t.rowOffset[k]; x < area.right; x += len) {
      if (x + len <= area.left) continue;
      const int from = std::max(x, static_cast<int>(area.left));
      const int to = std::min(x + len, static_cast<int>(area.right));
      BitBlt(dc, from, y, to - from, 1, mem, from - x, 0, SRCCOPY);
    }
  }
  // Puts the original bitmap back, so that no cached row stays selected and the cache can delete
  // its bitmaps later.
  if (old) SelectObject(mem, old);
  DeleteDC(mem);
}

// Textures and profiles go together, since a bitmap's width must match its profile's length. The
// state stays usable: the next paint makes new profiles with a new grain. It runs whenever an
// Aluminum skin is destroyed, and another one still alive simply builds its textures again.
void FreeAluminumTextures() {
  TextureState& t = Textures();
  for (Texture& tex : t.cache) FreeTexture(tex);
  for (auto& p : t.profiles) p.clear();
  t.next = 0;
  t.made = false;
}

// ---- Aluminum ------------------------------------------------------------------------

TSbAluminumSkin::~TSbAluminumSkin() { FreeAluminumTextures(); }

void TSbAluminumSkin::FillSchemeColors() {
  // Rows follow the numbers of WindowsXPColorScheme: blue, metallic, homestead. Within a row the
  // colours are the accent for borders, then the checked, pushed and hot fills.
  static const uint32_t kSchemes[3][4] = {
      {0x316AC5, 0xD1D7E0, 0x98B5E2, 0xC1D2EE},
      {0xB2B4BF, 0xDCDCDD, 0xD9DADF, 0xE8E9EC},
      {0x93A070, 0xDBDCD8, 0xC9D0B8, 0xDFE3D4},
  };
  // A scheme_ of 3 means "follow the Windows theme"; other values are taken as a fixed choice.
  int scheme = scheme_ == 3 ? WindowsXPColorScheme() : scheme_;
  if (scheme < 0 || scheme > 2) scheme = 1;  // unknown counts as silver
  for (int i = 0; i < 4; ++i) schemeColors_[i] = H(kSchemes[scheme][i]);
}

// Decides which components are textured and in which of the two colours. clNone tells the painter
// to use the colours of the table instead.
TColor TSbAluminumSkin::TextureColor(TSbSkinComponentsType component) const {
  switch (component) {
    case skncDock:
    case skncPanel:
    case skncSplitter:
    case skncStatusBar:
    case skncTabToolbar:
      return textureColors_[0];
    case skncMenuBar:
    case skncToolbar:
      return textureColors_[1];
    default:
      return clNone;
  }
}

void TSbAluminumSkin::FillOptions() {
  SetSkinName("Aluminum");
  // Has to run before the scheme colours are read on the next line.
  FillSchemeColors();
  const TColor s0 = schemeColors_[0], s1 = schemeColors_[1], s2 = schemeColors_[2], s3 = schemeColors_[3];
  const TColor white = H(0xFFFFFF);
  Look l;
  // These white bodies, with the panel's below, belong to the textured components. The texture is
  // painted over the area instead of the white, but the body must not be empty, or
  // PaintComponentBackground would fall back to the inherited painting.
  l.dock = l.toolbar = l.menuBar = l.tabToolbar = l.splitter = l.statusBar = Solid(white);
  l.panel = Solid(white);
  l.panelBorder = Ring(2, H(0x9C9C9C));
  l.popup = Solid(H(0xFCFCFC));
  l.popupBorder = Ring(0, H(0x8A8A8A));
  l.gutter = Grad(2, H(0xEFEFEF), H(0xD9D9D9));
  l.separator = Solid(H(0xA0A0A0), white);
  l.grip = Solid(H(0x8C8C8C), white);
  l.titleBar = l.dockTitleBar = Grad(1, H(0xE6E6E6), H(0xB4B4B4));
  l.tabBackground = Solid(s1);
  l.window = Ring(0, H(0x6E6E6E), H(0x6E6E6E), H(0xD4D4D4), H(0xB0B0B0));
  l.hot = Solid(s3);
  l.pushed = l.checkedHot = Solid(s2);
  l.checked = Solid(s1);
  l.hotBorder = l.pushedBorder = l.checkedBorder = l.checkedHotBorder = Ring(0, s0);
  l.disabledText = l.btnDisabledText = H(0xA0A0A0);
  l.menuHot = Solid(s3);
  l.menuHotBorder = l.menuCheckedBorder = Ring(0, s0);
  l.menuChecked = Solid(s1);
  l.btn = Grad(1, H(0xEFEFEF), H(0xD1D1D1));
  l.btnBorder = Ring(2, H(0x8E8E8E));
  l.btnDisabled = Grad(1, H(0xF4F4F4), H(0xE4E4E4));
  l.btnDisabledBorder = Ring(2, H(0xBDBDBD));
  l.btnHot = Grad(1, H(0xF8F8F8), H(0xDCDCDC));
  l.btnHotBorder = l.btnPushedBorder = Ring(2, s0);
  // The normal button's gradient turned upside down, which makes a pushed button look sunken.
  l.btnPushed = Grad(1, H(0xD1D1D1), H(0xEFEFEF));
  l.tab = Grad(1, H(0xF4F4F4), H(0xDADADA));
  l.tabBorder = Ring(2, H(0x9C9C9C));
  l.tabHot = Grad(1, white, H(0xE4E4E4));
  l.tabHotBorder = Ring(2, s0);
  l.tabChecked = Grad(1, white, H(0xEFEFEF));
  l.tabCheckedBorder = Ring(2, H(0x8E8E8E));
  l.editNormal = Ring(1, H(0xA5A5A5));
  l.editDisabled = Ring(1, H(0xC8C8C8));
  l.editHot = Ring(1, s0);
  // White at the top left and grey at the bottom right separate neighbouring header sections like
  // a raised edge.
  l.headerBorder = Ring(0, white, H(0xA0A0A0), clNone, clNone);
  l.headerHotBorder = Ring(0, s0);
  ApplyLook(this, l);
}

// Replaces the body of textured components and leaves the rest to the inherited painter.
void TSbAluminumSkin::PaintComponentBackground(TCanvas* canvas, const RECT& r, TSbSkinComponentsType component,
                                               TSbSkinStatesType state, bool background, bool borders,
                                               bool vertical, TSbSquareSides squareSides) {
  const TColor texture = TextureColor(component);
  TSbSkinOptionCategory* cat = Options(component, state);
  // Without a texture colour, with the background switched off, or with an empty body in this
  // state, the table's own painting applies in full.
  if (texture == clNone || !background || cat->Body()->IsEmpty()) {
    TSbSkinOptions::PaintComponentBackground(canvas, r, component, state, background, borders, vertical,
                                             squareSides);
    return;
  }
  // The body is the texture; the borders are the table's.
  const bool drawBorders = borders && !cat->Borders()->IsEmpty();
  // Shrinks by one pixel a side when borders will be drawn, keeping the texture inside the outer
  // edge; without borders it fills the whole rectangle.
  RECT body = r;
  if (drawBorders) InflateRect(&body, -1, -1);
  PaintAluminumTexture(canvas, body, texture, textureStrength_);
  // The second pass has the background switched off, as a body from the table would cover the
  // texture just painted.
  if (drawBorders)
    TSbSkinOptions::PaintComponentBackground(canvas, r, component, state, false, true, vertical, squareSides);
}

// ---- Athen, Dream, Eos, Xito ------------------------------------------------------------

void TSbAthenSkin::FillOptions() {
  SetSkinName("Athen");
  const E bands = Grad(3, H(0xF8F8F8), H(0xD8D8D8), H(0xF0F0F0), H(0xF8F8F8));
  const E hot = Grad(3, H(0xF0F8FF), H(0x80B0E0), H(0x70E8F0), H(0xB0FFFF));
  // The hot colours in reverse order, so pressing an item flips its shading.
  const E pushed = Grad(3, H(0xB0FFFF), H(0x70E8F0), H(0x80B0E0), H(0xF0F8FF));
  const TColor accent = H(0x5A8CC8);
  Look l;
  l.dock = l.tabToolbar = Grad(1, H(0xF4F4F4), H(0xDCDCDC));
  l.toolbar = bands;
  l.menuBar = Grad(1, H(0xFAFAFA), H(0xE6E6E6));
  l.splitter = Solid(H(0xE4E4E4));
  l.statusBar = Grad(1, H(0xF0F0F0), H(0xD4D4D4));
  l.panel = Solid(H(0xEEEEEE));
  l.panelBorder = Ring(2, H(0xB4B4B4));
  l.popup = Solid(H(0xFAFAFA));
  l.popupBorder = Ring(0, H(0x9A9A9A));
  l.gutter = Grad(2, H(0xF8F8F8), H(0xE8E8E8));
  l.separator = Solid(H(0xA8A8A8), H(0xFFFFFF));
  l.grip = Solid(H(0x909090), H(0xFFFFFF));
  l.titleBar = l.dockTitleBar = Grad(1, H(0xF0F0F0), H(0xC8C8C8));
  l.tabBackground = Solid(H(0xF4F4F4));
  l.window = Ring(0, H(0x707070), H(0x707070), H(0xE0E0E0), H(0xC0C0C0));
  // One hot look serves toolbar items, menus, buttons and tabs; a change to it shows in all four,
  // and in list items, which are derived from the button.
  l.hot = l.menuHot = l.btnHot = l.tabHot = hot;
  l.pushed = l.checkedHot = l.btnPushed = pushed;
  l.checked = Grad(3, H(0xE8F4FF), H(0xB8D4F0), H(0xA8E8F0), H(0xD8FFFF));
  l.hotBorder = l.checkedBorder = l.btnHotBorder = l.tabHotBorder = Ring(2, accent);
  l.pushedBorder = l.checkedHotBorder = l.btnPushedBorder = Ring(2, H(0x3C6EAA));
  l.menuHotBorder = l.menuCheckedBorder = Ring(0, accent);
  l.menuChecked = Solid(H(0xD8ECFF));
  l.disabledText = l.btnDisabledText = H(0xA0A0A0);
  l.btn = l.tab = bands;
  l.btnBorder = Ring(2, H(0x9A9A9A));
  l.btnDisabled = Solid(H(0xF0F0F0));
  l.btnDisabledBorder = Ring(2, H(0xC8C8C8));
  l.tabBorder = Ring(2, H(0xA0A0A0));
  l.tabChecked = Grad(1, H(0xFFFFFF), H(0xF4F4F4));
  l.tabCheckedBorder = Ring(2, H(0x9A9A9A));
  l.editNormal = Ring(1, H(0xA0A0A0));
  l.editDisabled = Ring(1, H(0xC8C8C8));
  l.editHot = Ring(1, accent);
  l.headerBorder = Ring(0, H(0xFFFFFF), H(0xA8A8A8), clNone, clNone);
  l.headerHotBorder = Ring(0, accent);
  ApplyLook(this, l);
}

void TSbDreamSkin::FillOptions() {
  SetSkinName("Dream");
  // The one highlight colour of this skin, used for the hot and checked borders, menu borders, hot
  // edit frames and hot headers. Pushed borders have a darker one of their own.
  const TColor accent = H(0x7FA8D4);
  const E hot = Grad(5, H(0xFFFFFF), H(0xE4EEF8), H(0xD0E2F4), H(0xE8F2FC));
  const E pushed = Grad(5, H(0xC4DAF0), H(0xB4CFEA), H(0xA4C4E6), H(0xC0D8F0));
  Look l;
  l.toolbar = l.btn = Grad(1, H(0xFFFFFF), H(0xD2D9DD));
  l.dock = l.tabToolbar = l.statusBar = Grad(1, H(0xE8EEF2), H(0xC4CDD3));
  l.menuBar = Grad(1, H(0xFFFFFF), H(0xE4E9EC));
  l.splitter = Solid(H(0xD2D9DD));
  l.panel = Solid(H(0xEEF2F4));
  l.panelBorder = Ring(2, H(0xA6B2BA));
  l.popup = Solid(H(0xFFFFFF));
  l.popupBorder = Ring(0, H(0xA6B2BA));
  l.gutter = Grad(2, H(0xF4F7F9), H(0xDDE4E8));
  l.separator = Solid(H(0xA6B2BA), H(0xFFFFFF));
  l.grip = Solid(H(0x8797A2), H(0xFFFFFF));
  l.titleBar = l.dockTitleBar = Grad(1, H(0xF4F7F9), H(0xC4CDD3));
  l.tabBackground = Solid(H(0xEEF2F4));
  l.window = Ring(0, H(0x7D8C96), H(0x7D8C96), H(0xF4F7F9), H(0xC4CDD3));
  l.hot = l.btnHot = hot;
  l.pushed = l.checkedHot = l.btnPushed = pushed;
  l.checked = Grad(5, H(0xE8F2FC), H(0xD8E8F8), H(0xC8DEF4), H(0xDCEAF8));
  l.hotBorder = l.checkedBorder = l.btnHotBorder = l.tabHotBorder = Ring(2, accent);
  l.pushedBorder = l.checkedHotBorder = l.btnPushedBorder = Ring(2, H(0x5C88B8));
  // Menu entries are flat here, in a colour taken from the toolbar item's hot gradient.
  l.menuHot = Solid(H(0xD0E2F4));
  l.menuChecked = Solid(H(0xE8F2FC));
  l.menuHotBorder = l.menuCheckedBorder = Ring(0, accent);
  l.disabledText = l.btnDisabledText = H(0x9AA6AE);
  l.btnBorder = Ring(2, H(0x9AA6AE));
  l.btnDisabled = Solid(H(0xF0F3F5));
  l.btnDisabledBorder = Ring(2, H(0xC4CDD3));
  l.tab = Grad(1, H(0xF8FAFB), H(0xDDE4E8));
  l.tabBorder = Ring(2, H(0xA6B2BA));
  l.tabHot = Grad(1, H(0xFFFFFF), H(0xE4EEF8));
  l.tabChecked = Solid(H(0xFFFFFF));
  l.tabCheckedBorder = Ring(2, H(0x9AA6AE));
  l.editNormal = Ring(1, H(0xA6B2BA));
  l.editDisabled = Ring(1, H(0xC4CDD3));
  l.editHot = Ring(1, accent);
  l.headerBorder = Ring(0, H(0xFFFFFF), H(0xA6B2BA), clNone, clNone);
  l.headerHotBorder = Ring(0, accent);
  ApplyLook(this, l);
}

void TSbEosSkin::FillOptions() {
  SetSkinName("Eos");
  const TColor accent = H(0xC9A14A);
  const E hot = Grad(5, H(0xFFF8E1), H(0xFFEAB0), H(0xFFDC85), H(0xFFEBB4));
  const E pushed = Grad(5, H(0xFFD27A), H(0xFFC04E), H(0xFFB22B), H(0xFFCC66));
  Look l;
  l.dock = l.tabToolbar = l.statusBar = Grad(1, H(0xDCE3EA), H(0xB9C4CF));
  l.toolbar = Grad(5, H(0xF5F8FA), H(0xE3E9EF), H(0xD6DFE7), H(0xE4EAF0));
  l.menuBar = Grad(1, H(0xEEF2F6), H(0xD3DBE3));
  l.splitter = Solid(H(0xD3DBE3));
  l.panel = Solid(H(0xE9EEF3));
  l.panelBorder = Ring(2, H(0x9AA9B8));
  l.popup = Solid(H(0xFBFCFD));
  l.popupBorder = Ring(0, H(0x8595A6));
  l.gutter = Grad(2, H(0xEEF2F6), H(0xD6DFE7));
  l.separator = Solid(H(0x9AA9B8), H(0xFFFFFF));
  l.grip = Solid(H(0x7A8A9B), H(0xFFFFFF));
  l.titleBar = Grad(1, H(0x5F7A96), H(0x3E5670));
  l.dockTitleBar = Grad(1, H(0x5F7A96), H(0x3E5670));
  // Both title bars are dark blue, so their text must be white to be readable; change it together
  // with the gradients above.
  l.titleText = H(0xFFFFFF);
  l.tabBackground = Solid(H(0xE9EEF3));
  l.window = Ring(0, H(0x3E5670), H(0x3E5670), H(0xA9B8C7), H(0x7D90A4));
  l.hot = l.btnHot = l.tabHot = hot;
  l.pushed = l.checkedHot = l.btnPushed = pushed;
  l.checked = Grad(5, H(0xFFEFC6), H(0xFFE29B), H(0xFFD675), H(0xFFE4A3));
  l.hotBorder = l.checkedBorder = l.btnHotBorder = l.tabHotBorder = Ring(2, accent);
  l.pushedBorder = l.checkedHotBorder = l.btnPushedBorder = Ring(2, H(0xA87F2A));
  l.menuHot = Grad(1, H(0xFFF3D0), H(0xFFDE8F));
  l.menuChecked = Solid(H(0xFFEFC6));
  l.menuHotBorder = l.menuCheckedBorder = Ring(0, accent);
  l.disabledText = l.btnDisabledText = H(0x98A4B0);
  l.btn = Grad(5, H(0xFBFCFD), H(0xEBF0F4), H(0xDFE6EC), H(0xEDF1F5));
  l.btnBorder = Ring(2, H(0x8595A6));
  l.btnDisabled = Solid(H(0xEEF1F4));
  l.btnDisabledBorder = Ring(2, H(0xC1CAD3));
  l.tab = Grad(1, H(0xF2F5F8), H(0xD6DFE7));
  l.tabBorder = Ring(2, H(0x9AA9B8));
  l.tabChecked = Solid(H(0xFBFCFD));
  l.tabCheckedBorder = Ring(2, H(0x8595A6));
  l.editNormal = Ring(1, H(0x9AA9B8));
  l.editDisabled = Ring(1, H(0xC1CAD3));
  l.editHot = Ring(1, accent);
  l.headerBorder = Ring(0, H(0xFFFFFF), H(0x9AA9B8), clNone, clNone);
  l.headerHotBorder = Ring(0, accent);
  ApplyLook(this, l);
}

void TSbXitoSkin::FillOptions() {
  SetSkinName("Xito");
  const TColor accent = H(0x8CB2DE);
  // Four colours make two gradients, one for the upper half and one for the lower, with a step
  // between them; most raised surfaces of this skin share it.
  const E halves = Grad(5, H(0xFFFFFF), H(0xF2F2F2), H(0xEAEAEA), H(0xEFEFEF));
  const E hot = Grad(5, H(0xFDFEFF), H(0xEEF5FD), H(0xDEEBFA), H(0xE8F1FC));
  const E pushed = Grad(5, H(0xD6E6F8), H(0xC6DCF5), H(0xB4D0F1), H(0xC4DBF4));
  Look l;
  l.dock = l.tabToolbar = l.splitter = Solid(H(0xE0E0E0));
  l.toolbar = l.menuBar = l.titleBar = l.btn = l.tabHot = halves;
  l.dockTitleBar = halves;
  l.statusBar = l.tab = Grad(5, H(0xF8F8F8), H(0xEEEEEE), H(0xE4E4E4), H(0xE9E9E9));
  l.panel = Solid(H(0xEFEFEF));
  l.panelBorder = Ring(2, H(0xB4B4B4));
  l.popup = Solid(H(0xFFFFFF));
  l.popupBorder = Ring(0, H(0xA0A0A0));
  l.gutter = Solid(H(0xF2F2F2));
  l.separator = Solid(H(0xB4B4B4), H(0xFFFFFF));
  l.grip = Solid(H(0x9A9A9A), H(0xFFFFFF));
  l.tabBackground = Solid(H(0xF8F8F8));
  l.window = Ring(0, H(0x808080), H(0x808080), H(0xF8F8F8), H(0xC8C8C8));
  l.hot = l.btnHot = hot;
  l.pushed = l.checkedHot = l.btnPushed = pushed;
  l.checked = Grad(5, H(0xEAF2FC), H(0xDCEAFA), H(0xCFE2F8), H(0xDCEAFA));
  l.hotBorder = l.checkedBorder = l.btnHotBorder = l.tabHotBorder = Ring(2, accent);
  l.pushedBorder = l.checkedHotBorder = l.btnPushedBorder = Ring(2, H(0x6E96C8));
  l.menuHot = Solid(H(0xDEEBFA));
  l.menuChecked = Solid(H(0xEEF5FD));
  l.menuHotBorder = l.menuCheckedBorder = Ring(0, accent);
  l.disabledText = l.btnDisabledText = H(0xA0A0A0);
  l.btnBorder = Ring(2, H(0xA0A0A0));
  l.btnDisabled = Solid(H(0xF4F4F4));
  l.btnDisabledBorder = Ring(2, H(0xCCCCCC));
  l.tabBorder = Ring(2, H(0xB4B4B4));
  l.tabChecked = Solid(H(0xFFFFFF));
  l.tabCheckedBorder = Ring(2, H(0xA0A0A0));
  l.editNormal = Ring(1, H(0xA0A0A0));
  l.editDisabled = Ring(1, H(0xCCCCCC));
  l.editHot = Ring(1, accent);
  l.headerBorder = Ring(0, H(0xFFFFFF), H(0xB4B4B4), clNone, clNone);
  l.headerHotBorder = Ring(0, accent);
  ApplyLook(this, l);
}

// ---- Human -----------------------------------------------------------------------------

void TSbHumanSkin::FillOptions() {
  SetSkinName("Human");
  // Marks hot buttons, edit frames and headers. Toolbar items stay in the beige tones, and menus
  // have a paler orange of their own.
  const TColor orange = H(0xE08A2C);
  const TColor face = H(0xEFEBE7);
  Look l;
  l.dock = l.toolbar = l.menuBar = l.tabToolbar = Solid(face);
  l.splitter = l.statusBar = Solid(H(0xE4DED7));
  l.panel = Solid(face);
  l.panelBorder = Ring(2, H(0xB8B0A6));
  l.popup = Solid(H(0xFFFFFF));
  l.popupBorder = Ring(0, H(0xA59D93));
  l.gutter = Solid(H(0xF7F5F2));
  l.separator = Solid(H(0xB8B0A6), H(0xFFFFFF));
  l.grip = Solid(H(0x9E958A), H(0xFFFFFF));
  l.titleBar = l.dockTitleBar = Grad(1, H(0xE9E3DC), H(0xD2C9BE));
  l.tabBackground = Solid(H(0xF7F5F2));
  l.window = Ring(0, H(0x8F857A), H(0x8F857A), H(0xF2EEEA), H(0xCFC6BC));
  l.hot = Grad(1, H(0xFBF9F7), H(0xE6DFD6));
  l.hotBorder = l.checkedBorder = Ring(2, H(0xA59D93));
  l.pushed = l.checkedHot = Grad(1, H(0xDCD3C9), H(0xEAE4DD));
  l.pushedBorder = l.checkedHotBorder = Ring(2, H(0x8F857A));
  l.checked = Grad(1, H(0xE6DFD6), H(0xF2EEEA));
  l.menuHot = Grad(1, H(0xFEDEAC), H(0xF5C57B));
  l.menuChecked = Solid(H(0xFDE9C6));
  l.menuHotBorder = l.menuCheckedBorder = Ring(0, H(0xE0A040));
  l.disabledText = l.btnDisabledText = H(0xA59D93);
  l.btn = Grad(5, H(0xFCFBFA), H(0xF1EDE9), H(0xE8E2DC), H(0xF1EDE8));
  l.btnBorder = Ring(2, H(0xA59D93));
  l.btnDisabled = Solid(H(0xF2EFEC));
  l.btnDisabledBorder = Ring(2, H(0xCFC8C0));
  l.btnHot = Grad(5, H(0xFFFDF9), H(0xFBF1E4), H(0xF7E6CF), H(0xFBF0E0));
  l.btnHotBorder = Ring(2, orange);
  l.btnPushed = Grad(5, H(0xF0E2D0), H(0xEBD5B9), H(0xE6CBA7), H(0xEED9BF));
  l.btnPushedBorder = Ring(2, H(0xC8741E));
  l.tab = Grad(1, H(0xF2EEEA), H(0xE0D9D1));
  l.tabBorder = l.tabHotBorder = Ring(2, H(0xB8B0A6));
  l.tabHot = Grad(1, H(0xFCFBFA), face);
  l.tabChecked = Solid(H(0xF7F5F2));
  l.tabCheckedBorder = Ring(2, H(0xA59D93));
  l.editNormal = Ring(1, H(0xB8B0A6));
  l.editDisabled = Ring(1, H(0xD6D0C9));
  l.editHot = Ring(1, orange);
  l.headerBorder = Ring(0, H(0xFFFFFF), H(0xB8B0A6), clNone, clNone);
  l.headerHotBorder = Ring(0, orange);
  ApplyLook(this, l);
}

// Adds an orange cap to hot, pushed and checked tabs. The inherited painting comes first, because
// it would otherwise cover the lines.
void TSbHumanSkin::PaintComponentBackground(TCanvas* canvas, const RECT& r, TSbSkinComponentsType component,
                                            TSbSkinStatesType state, bool background, bool borders, bool vertical,
                                            TSbSquareSides squareSides) {
  TSbSkinOptions::PaintComponentBackground(canvas, r, component, state, background, borders, vertical, squareSides);
  if (component != skncTab || state == sknsNormal || state == sknsDisabled) return;
  // The three lines widen by a pixel at each end, which rounds the corners: for a tab from 0 to
  // 100 they run from 2 to 98, 1 to 99 and 0 to 100.
  DrawLineColor(canvas, r.left + 2, r.top, r.right - 2, r.top, H(0x8F4B1E));
  DrawLineColor(canvas, r.left + 1, r.top + 1, r.right - 1, r.top + 1, H(0xFF7519));
  DrawLineColor(canvas, r.left, r.top + 2, r.right, r.top + 2, H(0xFF7519));
}

// ---- Leopard ---------------------------------------------------------------------------

void TSbLeopardSkin::FillOptions() {
  SetSkinName("Leopard");
  // Filled entry by entry instead of through a Look, since the groups differ: here normal and
  // disabled buttons share a look, and so do hot and checked tabs. The ordering rules of ApplyLook
  // must be kept by hand.
  Table t(this);
  const E grey = Grad(1, H(0xC3C5C2), H(0x979799));
  const E blueHot = Grad(5, H(0xD5E7FF), H(0xA2D0FF), H(0x82BAF5), H(0xDAFCFD));
  const E bluePushed = Grad(5, H(0xB7D6FF), H(0x89C6FF), H(0x67AFF3), H(0xBEFBFC));
  const E white = Grad(5, H(0xFFFFFF), H(0xEFEFEF), H(0xE3E3E3), H(0xFFFFFF));
  const E blueBorder = Ring(2, H(0x799DDB));
  const E silverBorder = Ring(2, H(0xC0C0C0));
  t.On(skncDock).Set(N, Grad(1, H(0xCFCFCF), H(0x979799)));
  t.On(skncDockablePanel).Set(N, Solid(H(0xDDE4EA)), Ring(0, H(0x979799)));
  t.On(skncPanel).Set(N, Solid(H(0xDDE4EA)), Ring(2, H(0x979799)));
  t.On(skncTabBackground).Set(N, Solid(H(0xDDE4EA)));
  t.On(skncPopup).Set(N, Solid(H(0xFFFFFF)), Ring(0, H(0xC0C0C0)));
  t.On(skncStatusBar).Set(N, grey);
  t.On(skncSplitter).Set(N, grey);
  t.On(skncWindowTitleBar).Set(N, grey);
  t.On(skncDockablePanelTitleBar).Set(N, Grad(1, H(0xC0C0C0), H(0x979799)));
  t.On(skncWindow).Set(N, E{}, Ring(0, H(0x808080), H(0x808080), H(0xC0C0C0), H(0xD2D9DD)));
  for (auto c : {skncSeparator, skncToolbarGrip, skncStatusBarGrip}) t.On(c).Set(N, Solid(H(0x626264), H(0xCECECE)));
  t.On(skncToolbarItem).Set(HT, Grad(1, H(0xFFFFFF), H(0xA8A8A8)), Ring(2, H(0x848484)));
  // The body is nearly black, so white text is passed along with it.
  t.On(skncToolbarItem).Set(P | C | CH, Grad(1, H(0x343434), H(0x696969)), Ring(2, H(0x272727)), H(0xFFFFFF));
  t.On(skncToolbarItem).Text(D, H(0x6D7389));
  // The empty border entry leaves the borders as they are in the table; the highlight is a plain
  // blue bar with white text.
  t.On(skncMenuBarItem).Set(HT | P | C | CH, Solid(H(0x3974D8)), E{}, H(0xFFFFFF));
  t.On(skncMenuItem).Set(HT, Solid(H(0x3974D8)), E{}, H(0xFFFFFF));
  t.On(skncMenuItem).Set(C | CH, blueHot, blueBorder);
  t.On(skncButton).Set(HT | CH, blueHot, blueBorder);
  t.On(skncButton).Set(N | D, white, silverBorder);
  t.On(skncTab).Set(N | D, white, silverBorder);
  t.On(skncButton).Set(P | C, bluePushed, blueBorder);
  t.On(skncTab).Set(HT | C, bluePushed, blueBorder);
  t.On(skncEditFrame).Set(N, E{}, Inner(1, H(0xD0D0D0)));
  t.On(skncEditFrame).Set(D, E{}, Inner(1, H(0xACA899)));
  t.On(skncEditFrame).Set(HT, E{}, Ring(1, H(0x519DD9), H(0x519DD9), H(0xA7D3FF), H(0xA7D3FF)));
  t.On(skncEditButton).Set(HT | CH, blueHot, Ring(0, H(0x799DDB)));
  t.On(skncEditButton).Set(P | C, bluePushed, Ring(0, H(0x799DDB)));
  t.On(skncProgressBar).Set(N, white, silverBorder);
  t.On(skncTrackBar).Set(N, white, silverBorder);
  t.On(skncProgressBar).Set(HT, bluePushed, blueBorder);
  t.On(skncTrackBar).Set(HT, bluePushed, blueBorder);
  t.On(skncTrackBarButton).Set(N, bluePushed, blueBorder);
  t.On(skncTrackBarButton).Set(P, blueHot, blueBorder);
  t.On(skncHeader).Set(N, white, Ring(0, H(0xE7E7E7), H(0xC0C0C0), clNone, clNone));
  t.On(skncHeader).Set(HT | P, blueHot, Ring(0, H(0x82BAF5), H(0x799DDB), clNone, clNone));
  // Placed after all the button states above, so that both copies are complete.
  CopyOptions(skncButton, skncCheckBox);
  CopyOptions(skncButton, skncRadioButton);
  t.ListItemFromButton();
}

// Draws a two-pixel blue edge along the top of the tab background, over the inherited painting.
// Other components get no addition.
void TSbLeopardSkin::PaintComponentBackground(TCanvas* canvas, const RECT& r, TSbSkinComponentsType component,
                                              TSbSkinStatesType state, bool background, bool borders, bool vertical,
                                              TSbSquareSides squareSides) {
  TSbSkinOptions::PaintComponentBackground(canvas, r, component, state, background, borders, vertical, squareSides);
  if (component != skncTabBackground) return;
  DrawLineColor(canvas, r.left, r.top, r.right, r.top, H(0x799DDB));
  DrawLineColor(canvas, r.left, r.top + 1, r.right, r.top + 1, H(0xAFEDFA));
}

// ---- Office XP -------------------------------------------------------------------------

void TSbOfficeXPSkin::FillOptions() {
  SetSkinName("Office XP");
  SetOfficeIcons(true);
  SetOfficeMenu(true);
  SetOfficeStatusBar(true);
  // The mixes are worked out from the system colours at the time of filling. After a change of
  // system colours they are out of date until the options are filled again.
  const TColor a = MixColors(clWindow, clBtnFace, 165);
  const TColor b = MixColors(clBtnFace, clWindow, 143);
  const TColor c = LightenColor(MixColors(clHighlight, clWindow, 30), -15);
  const TColor d = MixColors(clHighlight, MixColors(clBtnFace, clWindow, 50), 10);
  const TColor pushed = MixColors(clHighlight, clWindow, 50);
  Look l;
  l.dock = l.statusBar = l.menuBar = l.tabToolbar = l.splitter = Solid(clBtnFace);
  l.toolbar = l.gutter = l.tabBackground = Solid(a);
  l.popup = Solid(b);
  l.popupBorder = Ring(0, clBtnShadow);
  l.panel = Solid(clBtnFace);
  l.panelBorder = Ring(2, clBtnShadow);
  // The light half of a separator takes the popup's colour and that of a grip the toolbar's, so
  // each blends into the surface it lies on.
  l.separator = Solid(clBtnShadow, b);
  l.grip = Solid(clBtnShadow, a);
  l.titleBar = l.dockTitleBar = Solid(MixColors(clBtnShadow, clBtnFace, 50));
  l.window = Ring(0, clBtnShadow, clBtnShadow, clBtnFace, clBtnFace);
  l.hot = l.menuHot = l.btnHot = l.tabHot = Solid(c);
  l.checked = l.menuChecked = Solid(d);
  l.pushed = l.btnPushed = Solid(pushed);
  // Derived from the hot colour, so the two keep their distance whatever the system's highlight
  // colour is.
  l.checkedHot = Solid(LightenColor(c, -25));
  l.hotBorder = l.pushedBorder = l.checkedBorder = l.checkedHotBorder = Ring(0, clHighlight);
  l.menuHotBorder = l.menuCheckedBorder = Ring(0, clHighlight);
  l.btnHotBorder = l.btnPushedBorder = l.tabHotBorder = Ring(2, clHighlight);
  l.disabledText = l.btnDisabledText = clGrayText;
  l.btn = Solid(a);
  l.btnBorder = Ring(2, clBtnShadow);
  l.btnDisabled = Solid(b);
  l.btnDisabledBorder = Ring(2, MixColors(clBtnShadow, clWindow, 50));
  l.tab = Solid(clBtnFace);
  l.tabBorder = l.tabCheckedBorder = Ring(2, clBtnShadow);
  l.tabChecked = Solid(a);
  l.editNormal = Ring(0, clBtnShadow);
  l.editDisabled = Ring(0, MixColors(clBtnShadow, clWindow, 50));
  l.editHot = Ring(0, clHighlight);
  l.headerBorder = Ring(0, clWindow, clBtnShadow, clNone, clNone);
  l.headerHotBorder = Ring(0, clHighlight);
  ApplyLook(this, l);
}

// ---- Office 2003 -----------------------------------------------------------------------

void TSbOffice2003Skin::FillPalette() {
  // Per scheme: dock (2), toolbar light and dark, shadow, separator light,
  // popup back and border, gutter (2), panel, window border, title bar
  // (2), button (2), selection border; then the six shared hot colours:
  // checked (2), pushed (2), hot (2).
  static const uint32_t kSchemes[3][17] = {
      {0x9EBEF5, 0xC3D9F9, 0xDDECFE, 0x81A9E2, 0x6A8CCB, 0xFFFFFF, 0xF6F6F6, 0x002D96, 0xE3EFFF, 0x87ADE4,
       0xD6E5FB, 0x3B619C, 0xC3D9F9, 0x81A9E2, 0xF7FAFF, 0xC3D9F9, 0x000080},
      {0xD7D7E5, 0xF3F3F7, 0xF3F4FA, 0x9997B5, 0x6E6D8F, 0xFFFFFF, 0xFDFAFF, 0x7C7C94, 0xF9F9FF, 0x9F9DB9,
       0xE8E8F0, 0x6E6D8F, 0xF3F3F7, 0xB4B3C8, 0xFFFFFF, 0xD7D7E5, 0x4B4B6F},
      {0xD9D9A7, 0xF0F2E4, 0xF4F7DE, 0xB7C691, 0x608058, 0xFFFFFF, 0xF4F4EE, 0x758D5E, 0xFFFFED, 0xB8C791,
       0xEEF0E0, 0x608058, 0xF0F2E4, 0xB7C691, 0xFFFFF4, 0xD9D9A7, 0x3F5D38},
  };
  // The hot colours do not depend on the scheme; they follow the 17 scheme colours in the palette,
  // at indexes 17 to 22.
  static const uint32_t kHot[6] = {0xFFD58C, 0xFFAD55, 0xFE914E, 0xFFD38E, 0xFFF4CC, 0xFFD091};
  const int scheme = scheme_ == 3 ? WindowsXPColorScheme() : scheme_;
  // The fixed tables cover schemes 0 to 2. Any other value, such as 3 for an unknown theme, goes
  // on to the mixed palette below.
  if (scheme >= 0 && scheme <= 2) {
    for (int i = 0; i < 17; ++i) palette_[i] = H(kSchemes[scheme][i]);
    for (int i = 0; i < 6; ++i) palette_[17 + i] = H(kHot[i]);
    return;
  }
  const TColor face = clBtnFace, win = clWindow, shadow = clBtnShadow, hl = clHighlight, text = clBtnText;
  // Must list its colours in the same order as the fixed tables, since FillOptions reads them by
  // index: 0 to 16 for the surfaces, 17 to 22 for checked, pushed and hot.
  const TColor mixed[PaletteSize] = {
      face,
      MixColors(face, win, 35),
      MixColors(face, win, 20),
      MixColors(shadow, face, 30),
      shadow,
      win,
      MixColors(face, win, 15),
      MixColors(shadow, text, 60),
      MixColors(face, win, 25),
      face,
      MixColors(face, win, 60),
      shadow,
      MixColors(face, win, 40),
      face,
      win,
      face,
      hl,
      MixColors(hl, win, 40),
      MixColors(hl, win, 50),
      MixColors(hl, win, 60),
      MixColors(hl, win, 45),
      MixColors(hl, win, 25),
      MixColors(hl, win, 35),
  };
  std::copy(std::begin(mixed), std::end(mixed), palette_);
}

void TSbOffice2003Skin::FillOptions() {
  SetSkinName("Office 2003");
  SetOfficeMenu(true);
  // Fills palette_, which p points into, so it has to come before the first use of p.
  FillPalette();
  const TColor* p = palette_;
  const E hot = Grad(1, p[21], p[22]);
  const E pushed = Grad(1, p[19], p[20]);
  Look l;
  // The lighter dock colour is given first, against its order in the palette; in the blue scheme
  // the gradient goes from 0xC3D9F9 to 0x9EBEF5.
  l.dock = l.menuBar = l.tabToolbar = Grad(2, p[1], p[0]);
  l.statusBar = l.splitter = Solid(p[0]);
  l.toolbar = Grad(1, p[2], p[3]);
  // An open toolbar item shares body and border with the popup, so the two look like one piece.
  l.popup = l.openItem = Solid(p[6]);
  l.popupBorder = l.openItemBorder = Ring(0, p[7]);
  l.gutter = Grad(2, p[8], p[9]);
  l.separator = l.grip = Solid(p[4], p[5]);
  l.panel = l.tabBackground = Solid(p[10]);
  l.panelBorder = Ring(2, p[4]);
  l.titleBar = l.dockTitleBar = Grad(1, p[12], p[13]);
  l.window = Ring(0, p[11], p[11], p[12], p[13]);
  l.hot = l.menuHot = l.btnHot = l.tabHot = hot;
  l.pushed = l.checkedHot = l.btnPushed = pushed;
  l.checked = Grad(1, p[17], p[18]);
  l.menuChecked = Solid(p[17]);
  l.hotBorder = l.pushedBorder = l.checkedBorder = l.checkedHotBorder = Ring(0, p[16]);
  l.menuHotBorder = l.menuCheckedBorder = Ring(0, p[16]);
  l.btnHotBorder = l.btnPushedBorder = l.tabHotBorder = Ring(2, p[16]);
  l.disabledText = l.btnDisabledText = clGrayText;
  l.btn = l.tab = Grad(1, p[14], p[15]);
  l.btnBorder = l.tabBorder = l.tabCheckedBorder = Ring(2, p[4]);
  l.btnDisabled = l.tabChecked = Solid(p[14]);
  l.btnDisabledBorder = Ring(2, p[9]);
  l.editNormal = Ring(0, p[4]);
  l.editDisabled = Ring(0, p[9]);
  l.editHot = Ring(0, p[16]);
  l.headerBorder = Ring(0, p[5], p[4], clNone, clNone);
  l.headerHotBorder = Ring(0, p[16]);
  ApplyLook(this, l);
}

// ---- Office 2007 -----------------------------------------------------------------------

void TSbOffice2007Skin::FillOptions() {
  SetSkinName("Office 2007");
  SetOfficeMenu(true);
  // The palette comes from the colour variant's override, so this shared method builds the look of
  // whichever variant is being filled.
  FillPalette(palette_);
  const TColor* p = palette_;
  // The orange hot, pushed and checked colours are fixed and the same in all variants; the palette
  // supplies the surfaces around them.
  const E hot = Grad(7, H(0xFFFDDB), H(0xFFE795), H(0xFFD74C), H(0xFFE796));
  const E pushed = Grad(7, H(0xF8C28A), H(0xF7B070), H(0xF58E36), H(0xF9C578));
  const E checked = Grad(7, H(0xFDD9A5), H(0xFCC77E), H(0xFBB248), H(0xFDD38F));
  const TColor hotBorder = H(0xDBCE99), pushedBorder = H(0xC28A30), menuBorder = H(0xE5C365);
  Look l;
  l.toolbar = Grad(5, p[0], p[1], p[2], p[3]);
  l.dock = l.menuBar = Solid(p[5]);
  // Tabs and splitters lie among the panels, not on the (in black dark) dock.
  l.tabToolbar = l.splitter = Solid(p[15]);
  l.popup = l.openItem = Solid(p[6]);
  l.popupBorder = l.openItemBorder = Ring(0, p[7]);
  l.gutter = Solid(p[8]);
  l.separator = l.grip = Solid(p[4], p[9]);
  l.panel = l.tabBackground = Solid(p[15]);
  l.panelBorder = Ring(2, p[4]);
  l.statusBar = Grad(1, p[10], p[11]);
  l.titleBar = l.dockTitleBar = Grad(1, p[13], p[14]);
  l.window = Ring(0, p[12], p[12], p[13], p[14]);
  l.hot = l.btnHot = l.tabHot = hot;
  l.pushed = l.checkedHot = l.btnPushed = pushed;
  l.checked = checked;
  l.hotBorder = Ring(0, hotBorder);
  l.pushedBorder = l.checkedBorder = l.checkedHotBorder = Ring(0, pushedBorder);
  l.btnHotBorder = l.tabHotBorder = Ring(2, hotBorder);
  l.btnPushedBorder = Ring(2, pushedBorder);
  l.menuHot = Grad(1, H(0xFFF9E3), H(0xFFE9A9));
  l.menuChecked = Solid(H(0xFCE6B6));
  l.menuHotBorder = l.menuCheckedBorder = Ring(0, menuBorder);
  l.disabledText = l.btnDisabledText = H(0x8D8D8D);
  // Built from the toolbar's own bands with the light button colour on top, so buttons and tabs
  // follow the variant without extra palette entries.
  l.btn = Grad(5, p[16], p[0], p[2], p[3]);
  l.tab = Grad(5, p[16], p[0], p[1], p[2]);
  l.btnBorder = l.tabBorder = l.tabCheckedBorder = Ring(2, p[4]);
  l.tabChecked = Solid(p[16]);
  // A disabled button keeps a button's face, only paler: white would read
  // as an edit box.
  l.btnDisabled = Grad(5, p[16], p[15], p[15], p[16]);
  l.btnDisabledBorder = Ring(2, MixColors(p[4], H(0xFFFFFF), 50));
  l.editNormal = Ring(0, p[4]);
  l.editDisabled = Ring(0, MixColors(p[4], H(0xFFFFFF), 50));
  l.editHot = Ring(0, menuBorder);
  l.headerBorder = Ring(0, p[9], p[4], clNone, clNone);
  l.headerHotBorder = Ring(0, hotBorder);
  ApplyLook(this, l);
}

namespace {
// The parameter fixes the table's length at PaletteSize, so an array of another length does not
// compile. A table declared with that size but given too few values would still compile and end in
// zeros, which are black.
void CopyPalette(TColor* palette, const uint32_t (&rgb)[TSbOffice2007Skin::PaletteSize]) {
  for (int i = 0; i < TSbOffice2007Skin::PaletteSize; ++i) palette[i] = H(rgb[i]);
}
}  // namespace

// Toolbar bands (4), toolbar border, dock, popup back and border, gutter,
// separator light, status bar (2), window border, title bar (2), tab
// background, button light and dark.
void TSbOffice2007BlueSkin::FillPalette(TColor* palette) {
  static const uint32_t kBlue[PaletteSize] = {0xDBE6F4, 0xCFDEF0, 0xC9D9ED, 0xE7F2FF, 0x90AED6, 0xBFDBFF,
                                              0xFAFAFA, 0x868686, 0xE9EEEE, 0xFFFFFF, 0xD7E6F9, 0xC7DCF8,
                                              0x6593CF, 0xE3EDFB, 0xC2D8F5, 0xD7E4F2, 0xFFFFFF, 0xD8E4F2};
  CopyPalette(palette, kBlue);
}

void TSbOffice2007BlackSkin::FillPalette(TColor* palette) {
  // The dock (index 5) and the title bar (13 and 14) are dark here, unlike in the other two
  // variants; FillOptions below sets text colours to match.
  static const uint32_t kBlack[PaletteSize] = {0xD5D8DD, 0xC1C6CF, 0xB4BBC5, 0xEAEAEA, 0x989898, 0x535353,
                                               0xFAFAFA, 0x868686, 0xEFEFEF, 0xFFFFFF, 0xC9C9C9, 0x9B9B9B,
                                               0x4C4C4C, 0x595959, 0x363636, 0xD9DCE0, 0xFFFFFF, 0xDCDFE3};
  CopyPalette(palette, kBlack);
}

void TSbOffice2007SilverSkin::FillPalette(TColor* palette) {
  // The four toolbar bands are the same as in the black variant; the difference lies in the light
  // dock, status bar and title bar.
  static const uint32_t kSilver[PaletteSize] = {0xD5D8DD, 0xC1C6CF, 0xB4BBC5, 0xEAEAEA, 0xA2A6AA, 0xD0D4DD,
                                                0xFAFAFA, 0x868686, 0xEFEFEF, 0xFFFFFF, 0xE3E6EB, 0xC8CCD4,
                                                0x8E939C, 0xEEF0F3, 0xD2D6DD, 0xE5E7EB, 0xFFFFFF, 0xDDE0E5};
  CopyPalette(palette, kSilver);
}

void TSbOffice2007BlueSkin::FillOptions() {
  // The base sets the name "Office 2007", so the variant's own name has to be set after it.
  TSbOffice2007Skin::FillOptions();
  SetSkinName("Office 2007 Blue");
}

void TSbOffice2007BlackSkin::FillOptions() {
  // Has to come before the text colours below: ApplyLook writes the normal menu bar item's text
  // without checking for clNone, and would wipe out a white set earlier.
  TSbOffice2007Skin::FillOptions();
  SetSkinName("Office 2007 Black");
  // The title bar is dark, and the main menu lies on it (or on the dark
  // dock): both carry white text.
  Options(skncMenuBarItem, sknsNormal)->SetTextColor(H(0xFFFFFF));
  Options(skncWindowTitleBar, sknsNormal)->SetTextColor(H(0xFFFFFF));
  Options(skncDockablePanelTitleBar, sknsNormal)->SetTextColor(H(0xFFFFFF));
}

void TSbOffice2007SilverSkin::FillOptions() {
  TSbOffice2007Skin::FillOptions();
  SetSkinName("Office 2007 Silver");
}

// ---- Registration ----------------------------------------------------------------------

void RegisterBuiltinSkins(TSbSkinsList* list) {
  // Pairs the name shown in the list with the class to create; each name equals the one the class
  // gives itself in FillOptions.
  struct Entry {
    const char* name;
    TClass cls;
  };
  const Entry entries[] = {
      {"Aluminum", TSbAluminumSkin::StaticClass()},
      {"Athen", TSbAthenSkin::StaticClass()},
      {"Dream", TSbDreamSkin::StaticClass()},
      {"Eos", TSbEosSkin::StaticClass()},
      {"Human", TSbHumanSkin::StaticClass()},
      {"Leopard", TSbLeopardSkin::StaticClass()},
      {"Xito", TSbXitoSkin::StaticClass()},
      {"Office XP", TSbOfficeXPSkin::StaticClass()},
      {"Office 2003", TSbOffice2003Skin::StaticClass()},
      {"Office 2007 Blue", TSbOffice2007BlueSkin::StaticClass()},
      {"Office 2007 Black", TSbOffice2007BlackSkin::StaticClass()},
      {"Office 2007 Silver", TSbOffice2007SilverSkin::StaticClass()},
  };
  // Adds the skins in the order of the table. TSbOffice2007Skin is not among them, as it serves as
  // the base of the three colour variants.
  for (const Entry& e : entries) list->AddSkin(e.name, e.cls);
}

}  // namespace kelnor
