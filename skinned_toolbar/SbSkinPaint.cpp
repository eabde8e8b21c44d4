/*
 * Draws toolbar, menu, button, edit and list parts in one of three looks: plain GDI, the current
 * skin, or the Windows visual styles. The painters ask the skin manager for the kind in force and
 * branch on it. In the skin branch a component and state select an option category, whose body is
 * painted first and whose border goes over it. In the visual-style branch they become a class,
 * part and state triple, drawn through theme handles that stay cached until CloseSkinThemeHandles.
 * The uxtheme functions are looked up on first use, and themed drawing does nothing when they are
 * absent. The font settings at the end adjust a given font and report changes through OnChange.
 */
#include "skinned_toolbar/SbSkinPaint.h"

#include <algorithm>
#include <cwchar>
#include <map>

#include "framework/base/FreedWatch.h"
#include "framework/ui/Controls.h"
#include "skinned_toolbar/SbDrawing.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbFontSettings, TPersistent)

namespace {

// Asks the manager on every call and keeps no copy, so a change of skin kind takes effect at the
// next paint.
TSbSkinKind Kind() { return GetSkinManager()->GetSkinKind(); }

// ---- Visual-style services, loaded when present ----

using HTHEME_ = HANDLE;
// Every pointer stays null until Api() finds its export, so a caller has to test the one it needs
// before calling through it.
struct ThemeApi {
  HMODULE lib = nullptr;
  HTHEME_(WINAPI* Open)(HWND, LPCWSTR) = nullptr;
  HRESULT(WINAPI* Close)(HTHEME_) = nullptr;
  HRESULT(WINAPI* DrawBackground)(HTHEME_, HDC, int, int, const RECT*, const RECT*) = nullptr;
  HRESULT(WINAPI* GetColor)(HTHEME_, int, int, int, COLORREF*) = nullptr;
  HRESULT(WINAPI* GetPartSize)(HTHEME_, HDC, int, int, const RECT*, int, SIZE*) = nullptr;
  HRESULT(WINAPI* DrawParentBackground)(HWND, HDC, const RECT*) = nullptr;
  bool tried = false;
};

ThemeApi& Api() {
  static ThemeApi api;
  // The flag is set before loading, so a failed load is not repeated at each paint; the pointers
  // then simply stay null.
  if (!api.tried) {
    api.tried = true;
    api.lib = LoadLibraryA("uxtheme.dll");
    if (api.lib) {
      // GetProcAddress gives null for an export the library lacks, so one pointer can be missing
      // while the others work.
      auto get = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(api.lib, name)); };
      api.Open = reinterpret_cast<decltype(api.Open)>(get("OpenThemeData"));
      api.Close = reinterpret_cast<decltype(api.Close)>(get("CloseThemeData"));
      api.DrawBackground = reinterpret_cast<decltype(api.DrawBackground)>(get("DrawThemeBackground"));
      api.GetColor = reinterpret_cast<decltype(api.GetColor)>(get("GetThemeColor"));
      api.GetPartSize = reinterpret_cast<decltype(api.GetPartSize)>(get("GetThemePartSize"));
      api.DrawParentBackground =
          reinterpret_cast<decltype(api.DrawParentBackground)>(get("DrawThemeParentBackground"));
    }
  }
  return api;
}

// Shared by everything that draws or measures themed elements. The key is a copy of the class
// name, so the caller's string need not outlive the call.
std::map<std::wstring, HTHEME_>& Handles() {
  static std::map<std::wstring, HTHEME_> handles;
  return handles;
}

// One handle per theme class, opened on first use.
HTHEME_ ThemeHandle(const wchar_t* cls) {
  ThemeApi& api = Api();
  if (!api.Open || !cls) return nullptr;
  auto& h = Handles();
  auto it = h.find(cls);
  if (it != h.end()) return it->second;
  HTHEME_ t = api.Open(nullptr, cls);
  // A failed open is stored as null too. That class then counts as absent, without another
  // attempt, until CloseSkinThemeHandles empties the map.
  h[cls] = t;
  return t;
}

// Text colour of a component under the visual styles: its element's, or
// the start value.
TColor ThemedComponentTextColor(TSbSkinComponentsType component, TSbSkinStatesType state, TColor start) {
  // The start value is a by-value parameter passed on by reference: it is overwritten only if the
  // component has an element and the theme supplies a colour for it.
  TSbThemedElement e;
  if (GetThemedStateElementDetails(component, state, e)) GetThemedTextColor(e, start);
  return start;
}

bool Disabled(TSbSkinStatesType s) { return s == sknsDisabled; }

}  // namespace

// ---- Visual-style elements ----------------------------------------------------------

bool GetThemedElementDetails(TSbSkinComponentsType component, bool enabled, bool pushed, bool hot, bool checked,
                             bool extra1, bool extra2, bool extra3, TSbThemedElement& e) {
  // Only the menu bar and menu item cases depend on this; they use different parts and states
  // before NT 6.
  const bool vista = IsNT6OrLater();
  // Returns true so that a case can fill the element and report success in one statement.
  auto set = [&](const wchar_t* cls, int part, int state) {
    e.ClassName = cls;
    e.Part = part;
    e.State = state;
    return true;
  };
  switch (component) {
    case skncDock:
      return set(L"rebar", 0, 1);
    case skncGutter:
      return set(L"menu", 13, 0);
    case skncPanel:
      return set(L"button", 4, enabled ? 1 : 2);
    case skncPopup:
      return set(L"menu", 9, 0);
    case skncSeparator:
      return set(L"toolbar", enabled ? 5 : 6, 0);
    case skncStatusBar:
      return set(L"status", 0, 2);
    case skncStatusBarGrip:
      return set(L"status", 3, 1);
    case skncToolbar:
      return set(L"rebar", 3, 1);
    case skncToolbarGrip:
      return set(L"rebar", enabled ? 2 : 1, 1);
    case skncWindowTitleBar:
      return set(L"window", 2, enabled ? 1 : 2);
    case skncMenuBarItem:
      // The order of the tests sets the priority: disabled wins over pushed, and pushed over hot.
      // A pushed item under the mouse therefore gets state 3, not 2.
      if (vista) return set(L"menu", 8, !enabled ? 4 : pushed ? 3 : hot ? 2 : 1);
      return set(L"menu", 3, 1);
    case skncMenuItem:
      // A disabled item still shows the mouse: it gets state 4 when hot and 3 otherwise.
      if (vista) return set(L"menu", 14, !enabled ? (hot ? 4 : 3) : hot ? 2 : 1);
      return set(L"menu", 1, hot ? 2 : 1);
    case skncToolbarItem:
      // The combined test for checked and hot must come before the plain hot test, or a checked
      // item under the mouse would get state 2 instead of 6.
      return set(L"toolbar", 1, !enabled ? 4 : pushed ? 3 : checked && hot ? 6 : hot ? 2 : checked ? 5 : 1);
    case skncButton:
    case skncEditButton:
      // The first two extra flags, which PaintSkinnedButtonFrame fills with default and focused,
      // count only when the button is enabled and neither pushed, checked nor hot.
      return set(L"button", 1,
                 !enabled ? 4 : pushed || checked ? 3 : hot ? 2 : extra1 || extra2 ? 5 : 1);
    case skncCheckBox: {
      // States come in groups of four: unchecked from 1, checked from 5 and, with the third extra
      // flag, grayed from 9. The offset adds the interaction, so a checked disabled box gets 5 + 3
      // = 8 and a grayed hot one 9 + 1 = 10. The grayed flag wins over checked.
      const int base = extra3 ? 9 : checked ? 5 : 1;
      return set(L"button", 3, base + (!enabled ? 3 : pushed ? 2 : hot ? 1 : 0));
    }
    case skncLabel:
      return set(L"button", 3, enabled ? 1 : 4);
    case skncRadioButton: {
      // Same grouping as the check box without the grayed group: a checked, pushed button gets 5 +
      // 2 = 7.
      const int base = checked ? 5 : 1;
      return set(L"button", 2, base + (!enabled ? 3 : pushed ? 2 : hot ? 1 : 0));
    }
    case skncTab:
      // The first extra flag asks for the element of the leftmost tab.
      return set(L"tab", extra1 ? 2 : 1, !enabled ? 4 : pushed || checked ? 3 : hot ? 2 : 1);
    default:
      // The element is left as it was, so callers must not use it after a false result.
      return false;
  }
}

// Splits the single state value back into the four flags and passes all extra flags as false, so
// default, focused, grayed and leftmost-tab variants cannot be reached this way.
bool GetThemedStateElementDetails(TSbSkinComponentsType component, TSbSkinStatesType state, TSbThemedElement& e) {
  bool enabled, pushed, hot, checked;
  TSbSkinOptions::GetStateFlags(state, enabled, pushed, hot, checked);
  return GetThemedElementDetails(component, enabled, pushed, hot, checked, false, false, false, e);
}

// Draws nothing when the class has no handle or the drawing function is absent; callers get no
// sign of it.
void PaintThemedElement(TCanvas* canvas, const RECT& r, const TSbThemedElement& e) {
  HTHEME_ t = ThemeHandle(e.ClassName);
  if (!t || !Api().DrawBackground) return;
  HDC dc = canvas->Handle();
  // Saving and restoring the context keeps whatever the theme drawing changes in it, such as
  // clipping or colours, from reaching the caller's later drawing.
  int saved = SaveDC(dc);
  Api().DrawBackground(t, dc, e.Part, e.State, &r, nullptr);
  RestoreDC(dc, saved);
}

// Components without an element, those in the default case of GetThemedElementDetails, are left
// unpainted.
void PaintThemedComponent(TCanvas* canvas, const RECT& r, TSbSkinComponentsType component, bool enabled,
                          bool pushed, bool hot, bool checked, bool extra1, bool extra2, bool extra3) {
  TSbThemedElement e;
  if (GetThemedElementDetails(component, enabled, pushed, hot, checked, extra1, extra2, extra3, e))
    PaintThemedElement(canvas, r, e);
}

// Gives 0 by 0 when the theme, or the size function, is not available.
SIZE GetThemePartSizeOf(TCanvas* canvas, const TSbThemedElement& e) {
  SIZE s{0, 0};
  HTHEME_ t = ThemeHandle(e.ClassName);
  // TS_TRUE: the element's own size.
  if (t && Api().GetPartSize) Api().GetPartSize(t, canvas->Handle(), e.Part, e.State, nullptr, 1, &s);
  return s;
}

// The colour is both input and output: the caller puts its fallback there first, and it is
// replaced only when the lookup succeeds.
void GetThemedTextColor(const TSbThemedElement& e, TColor& color) {
  HTHEME_ t = ThemeHandle(e.ClassName);
  if (!t || !Api().GetColor) return;
  COLORREF c;
  // TMT_TEXTCOLOR
  if (SUCCEEDED(Api().GetColor(t, e.Part, e.State, 3803, &c))) color = static_cast<TColor>(c);
}

// A handle stays tied to the theme it was opened under, so the cache has to be dropped when the
// theme changes. The next use of a class opens it again.
void CloseSkinThemeHandles() {
  for (auto& [cls, h] : Handles())
    if (h && Api().Close) Api().Close(h);
  Handles().clear();
}

// ---- Skin options: painting -------------------------------------------------------------

void PaintSkinBody(TCanvas* canvas, const RECT& r, const TSbSkinOptionEntry* body, bool vertical) {
  int type = body->SkinType();
  // Types 1 to 10 form pairs of one fill in two directions, odd and even. Vertical painting swaps
  // within the pair: 5 becomes 6 and 6 becomes 5. Type 0 is a plain colour and has no direction.
  if (vertical && type >= 1 && type <= 10) type = type % 2 ? type + 1 : type - 1;
  const TColor c1 = body->Color1(), c2 = body->Color2(), c3 = body->Color3(), c4 = body->Color4();
  switch (type) {
    case 0:
      FillRectColor(canvas, r, c1);
      break;
    case 1:
    case 2:
      // The last argument is true for the odd type of the pair and selects the direction; the
      // gradient cases below work alike.
      GradientFill2(canvas, r, c1, c2, type == 1);
      break;
    case 3:
    case 4:
      GradientFillThirds(canvas, r, c1, c2, c3, c4, type == 3);
      break;
    case 5:
    case 6:
      GradientFillHalves(canvas, r, c1, c2, c3, c4, type == 5);
      break;
    case 7:
    case 8:
      GradientFillThirdAndRest(canvas, r, c1, c2, c3, c4, type == 7);
      break;
    case 9:
    case 10:
      GradientFillCapped(canvas, r, c1, c2, c3, c4, type == 9);
      break;
    default:
      // A type outside 0 to 10 paints nothing.
      break;
  }
}

void TSbSkinOptions::PaintComponentBackground(TCanvas* canvas, const RECT& r, TSbSkinComponentsType component,
                                              TSbSkinStatesType state, bool background, bool borders,
                                              bool vertical, TSbSquareSides squareSides) {
  TSbSkinOptionCategory* cat = Options(component, state);
  // Decided before the body is painted, because the body's size depends on whether a border will
  // be drawn round it.
  const bool drawBorders = borders && !cat->Borders()->IsEmpty();
  if (background && !cat->Body()->IsEmpty()) {
    RECT body = r;
    // The body gives up one pixel on each side to the border. Without a border it fills the whole
    // rectangle.
    if (drawBorders) InflateRect(&body, -1, -1);
    PaintSkinBody(canvas, body, cat->Body(), vertical);
  }
  if (drawBorders) {
    const TSbSkinOptionEntry* b = cat->Borders();
    // Border types other than 0, 1 and 2 draw nothing, though the body has already been inset by
    // then.
    if (b->SkinType() >= 0 && b->SkinType() <= 2)
      DrawTwoRingBorder(canvas, r, b->SkinType(), b->Color1(), b->Color2(), b->Color3(), b->Color4(), squareSides);
  }
}

void TSbSkinOptions::PaintCheckMark(TCanvas* canvas, const RECT& r, bool checked, bool indeterminate, bool inMenu,
                                    TSbSkinStatesType state) {
  // The mark is drawn at fixed offsets from this centre, so it keeps its size whatever the cell's.
  // A 13 pixel cell starting at 0 has its centre at 6.
  const int cx = r.left + (r.right - r.left) / 2, cy = r.top + (r.bottom - r.top) / 2;
  const TSbSkinKind kind = Kind();
  TSbCanvasColorsGuard keep(canvas);
  if (inMenu) {
    // From NT 6 on the theme has its own menu check glyph, drawn at its natural size in the middle
    // of the cell. Otherwise the mark is a polygon in a text colour.
    if (kind == skkThemes && IsNT6OrLater()) {
      TSbThemedElement e{L"menu", 11, state == sknsDisabled ? 2 : 1};
      SIZE s = GetThemePartSizeOf(canvas, e);
      PaintThemedElement(canvas, CenterRect(r, s.cx, s.cy), e);
      return;
    }
    TColor c = kind == skkThemes ? GetTextColor(skncCheckBox, state)
               : kind == skkSkin ? GetTextColor(skncMenuItem, state)
                                 : clMenuText;
    canvas->Pen()->SetColor(c);
    canvas->Brush()->SetColor(c);
    // Pen and brush share one colour, so outline and filling merge into a solid tick.
    canvas->Polygon({{cx - 4, cy - 1}, {cx - 2, cy + 1}, {cx + 2, cy - 3}, {cx + 2, cy - 2}, {cx - 2, cy + 2},
                     {cx - 4, cy}, {cx - 4, cy - 1}});
    return;
  }
  const TColor c = GetTextColor(skncCheckBox, state);
  // The box goes first, since its body would cover the mark.
  PaintComponentBackground(canvas, r, skncCheckBox, state, true, true);
  canvas->Pen()->SetColor(c);
  canvas->Brush()->SetColor(c);
  if (checked) {
    // Checked is tested first, so the indeterminate square appears only when the box is not
    // checked.
    canvas->Polygon({{cx - 3, cy + 1}, {cx - 1, cy + 3}, {cx + 3, cy - 1}, {cx + 3, cy - 3}, {cx - 1, cy + 1},
                     {cx - 3, cy - 1}, {cx - 3, cy + 1}});
  } else if (indeterminate) {
    RECT in = r;
    InflateRect(&in, -3, -3);
    canvas->FillRect(in);
  }
}

void TSbSkinOptions::PaintRadioMark(TCanvas* canvas, const RECT& r, bool checked, bool inMenu,
                                    TSbSkinStatesType state) {
  const int cx = r.left + (r.right - r.left) / 2, cy = r.top + (r.bottom - r.top) / 2;
  const TSbSkinKind kind = Kind();
  TSbCanvasColorsGuard keep(canvas);
  if (inMenu) {
    if (kind == skkThemes && IsNT6OrLater()) {
      // Same menu part as the check mark, but with states 3 and 4 in place of 1 and 2.
      TSbThemedElement e{L"menu", 11, state == sknsDisabled ? 4 : 3};
      SIZE s = GetThemePartSizeOf(canvas, e);
      PaintThemedElement(canvas, CenterRect(r, s.cx, s.cy), e);
      return;
    }
    TColor c = kind == skkThemes ? GetTextColor(skncRadioButton, state)
               : kind == skkSkin ? GetTextColor(skncMenuItem, state)
                                 : clMenuText;
    canvas->Pen()->SetColor(c);
    canvas->Brush()->SetColor(c);
    canvas->RoundRect(cx - 3, cy - 3, cx + 3, cy + 3, 2, 2);
    return;
  }
  // The circle is always 13 by 13 and is centred in the rectangle: a width of 20 starting at 0
  // gives x0 = 3. A smaller rectangle is overdrawn evenly on both sides.
  const int x0 = r.left + (r.right - r.left - 13) / 2, y0 = r.top + (r.bottom - r.top - 13) / 2;
  static const POINT kOutline[] = {{0, 8},  {0, 4},   {1, 3},   {1, 2},   {2, 1},   {3, 1},  {4, 0},   {8, 0},
                                   {9, 1},  {10, 1},  {11, 2},  {11, 3},  {12, 4},  {12, 8}, {11, 9},  {11, 10},
                                   {10, 11}, {9, 11}, {8, 12},  {4, 12},  {3, 11},  {2, 11}, {1, 10},  {1, 8}};
  POINT pts[std::size(kOutline)];
  for (size_t i = 0; i < std::size(kOutline); ++i) pts[i] = POINT{x0 + kOutline[i].x, y0 + kOutline[i].y};
  HDC dc = canvas->Handle();
  // The body is filled inside the outline only; the clipping before it
  // comes back afterwards.
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn copies the clipping into an existing region and returns 1 only if there is one. The
  // flag keeps "no clipping" apart from an empty region.
  const bool hadClip = GetClipRgn(dc, saved) == 1;
  BeginPath(dc);
  // Between BeginPath and EndPath the polygon is recorded, not drawn. SelectClipPath then
  // intersects it with the clipping in force, so the fill cannot leave the caller's area.
  Polygon(dc, pts, static_cast<int>(std::size(pts)));
  EndPath(dc);
  SelectClipPath(dc, RGN_AND);
  const RECT cell{x0, y0, x0 + 13, y0 + 13};
  // Borders are off because the skin's border is rectangular; the round outline is drawn below,
  // once the clipping is back.
  PaintComponentBackground(canvas, cell, skncRadioButton, state, true, false);
  // A null region removes the clipping altogether, which is right if there was none before. The
  // context takes a copy, so the saved region can be deleted next.
  SelectClipRgn(dc, hadClip ? saved : nullptr);
  DeleteObject(saved);
  const TColor outline = Options(skncRadioButton, state)->Borders()->Color1();
  if (outline != clNone) {
    canvas->Pen()->SetColor(outline);
    canvas->Polyline(pts, static_cast<int>(std::size(pts)));
  }
  if (checked) {
    const TColor c = GetTextColor(skncRadioButton, state);
    const int mx = x0 + 6, my = y0 + 6;
    canvas->Pen()->SetColor(c);
    canvas->Brush()->SetColor(c);
    // The right and bottom edges are exclusive, so the dot covers offsets 4 to 8 of the 13 pixel
    // cell, centred on 6.
    canvas->RoundRect(mx - 2, my - 2, mx + 3, my + 3, 2, 2);
  }
}

void TSbSkinOptions::PaintWindowFrame(TCanvas* canvas, const RECT& r, bool, bool withBody, int ringCount) {
  if (withBody) PaintComponentBackground(canvas, r, skncWindow, sknsNormal, true, false);
  const TSbSkinOptionEntry* b = NormalOptions(skncWindow)->Borders();
  RECT ring = r;
  TSbCanvasColorsGuard keep(canvas);
  for (int i = 0; i < ringCount; ++i) {
    // The border entry has four colours, indexed 0 to 3. With five rings the fifth repeats colour
    // 3.
    const TColor c = b->Color(std::min(i, 3));
    if (c != clNone && !IsRectEmpty(&ring)) {
      canvas->Brush()->SetColor(c);
      canvas->FrameRect(ring);
    }
    // Runs for a skipped ring as well, so a colour of clNone leaves a one-pixel gap and the rings
    // inside it keep their place.
    InflateRect(&ring, -1, -1);
  }
}

void TSbSkinOptions::GetMenuItemMargins(TSbMenuItemMargins& m) {
  m.ArrowWidth = 8;
  m.ArrowMargin = 3;
  m.SplitArrowWidth = Kind() == skkThemes ? 13 : 12;
}

void TSbSkinOptions::GetMenuItemMetrics(TCanvas* canvas, int imageSize, TSbMenuItemMetrics& m) {
  const TSbSkinKind kind = Kind();
  if ((kind == skkThemes && IsNT6OrLater()) || kind == skkSkin) {
    m.MarginLeft = 1, m.MarginTop = 3, m.MarginRight = 1, m.MarginBottom = 3;
    m.ImageGap = 3, m.TextGap = 3, m.RightGap = kind == skkSkin ? 5 : 6;
  } else {
    m.MarginLeft = 0, m.MarginTop = 2, m.MarginRight = 0, m.MarginBottom = 2;
    m.ImageGap = 2, m.TextGap = 2, m.RightGap = 1;
  }
  TEXTMETRICA tm{};
  GetTextMetricsA(canvas->Handle(), &tm);
  const int byText = tm.tmHeight + tm.tmExternalLeading + m.MarginTop + m.MarginBottom;
  // An image size of 0 counts as 16. With margins of 3, a text height of 13 gives 19 and the image
  // 16 + 6 = 22, so the column is 22 wide.
  const int byImage = (imageSize == 0 ? 16 : imageSize) + m.MarginTop + m.MarginBottom;
  m.ImageColumnSize = std::max(byText, byImage);
}

TColor TSbSkinOptions::GetTextColor(TSbSkinComponentsType component, TSbSkinStatesType state) {
  const TSbSkinKind kind = Kind();
  // A skin is asked first. A state that the component does not support yields clNone at once; a
  // supported one without a colour of its own falls through to the rules below.
  if (kind == skkSkin) {
    if (!(SkinComponentsIdent[component].States & (1u << state))) return clNone;
    TColor own = Options(component, state)->TextColor();
    if (own != clNone) return own;
  }
  TColor c = Disabled(state) ? clGrayText : clBtnText;
  const bool vista = IsNT6OrLater();
  switch (component) {
    case skncDockablePanelTitleBar:
      // Components that borrow a colour call this method again for the toolbar item, whose own
      // case does not call it, so the recursion ends there. The toolbar item's skin colour is thus
      // tried too.
      if (kind == skkSkin) return GetTextColor(skncToolbarItem, state);
      break;
    case skncStatusBar:
      if (kind == skkSkin) return GetTextColor(skncToolbarItem, state);
      if (kind == skkThemes) GetThemedTextColor(TSbThemedElement{L"status", 1, 0}, c);
      break;
    case skncWindowTitleBar:
      if (kind == skkSkin) return GetTextColor(skncToolbarItem, state);
      // The system colour picked so far serves as the fallback if the theme has no colour.
      if (kind == skkThemes) c = ThemedComponentTextColor(component, state, c);
      break;
    case skncTabToolbar:
      if (kind == skkSkin) return GetTextColor(skncToolbarItem, state);
      if (kind == skkThemes) return GetTextColor(skncTab, state);
      break;
    case skncMenuBarItem:
      if (kind == skkThemes && vista) return ThemedComponentTextColor(component, state, c);
      if (!Disabled(state)) c = clMenuText;
      // Reached with themes only before NT 6, where any enabled state other than normal uses the
      // highlight text colour.
      if (kind == skkThemes && state != sknsNormal && !Disabled(state)) c = clHighlightText;
      break;
    case skncMenuItem:
      if (kind == skkThemes && vista) return ThemedComponentTextColor(component, state, c);
      if (!Disabled(state)) c = clMenuText;
      // Skins are left out: a skin without a menu item colour keeps clMenuText even for
      // highlighted items.
      if (kind != skkSkin && (state == sknsHotTrack || state == sknsPushed || state == sknsCheckedAndHotTrack))
        c = clHighlightText;
      break;
    case skncToolbarItem:
      if (!Disabled(state)) c = clMenuText;
      break;
    case skncButton:
    case skncCheckBox:
    case skncEditButton:
    case skncLabel:
    case skncRadioButton:
    case skncTab:
      if (kind == skkThemes) c = ThemedComponentTextColor(component, state, c);
      break;
    case skncListItem:
      if (kind != skkSkin && (state == sknsChecked || state == sknsCheckedAndHotTrack)) c = clHighlightText;
      break;
    default:
      break;
  }
  return c;
}

// ---- Free painters ----------------------------------------------------------------------------

void PaintSkinnedButtonFrame(TCanvas* canvas, const RECT& r0, bool enabled, bool isDefault, bool focused,
                             bool checked, bool hot, bool pushed) {
  RECT r = r0;
  TSbCanvasColorsGuard keep(canvas);
  switch (Kind()) {
    case skkNone:
      FillRectColor(canvas, r, clBtnFace);
      if (isDefault || focused) {
        canvas->Brush()->SetColor(clWindowFrame);
        canvas->FrameRect(r);
        // The frame takes the outermost pixel, so everything after it, the focus rectangle
        // included, moves in by one.
        InflateRect(&r, -1, -1);
      }
      if (checked || pushed) {
        canvas->Brush()->SetColor(clBtnShadow);
        canvas->FrameRect(r);
      } else {
        RECT f = r;
        DrawFrameControl(canvas->Handle(), &f, DFC_BUTTON, DFCS_BUTTONPUSH | (enabled ? 0 : DFCS_INACTIVE));
      }
      break;
    case skkSkin:
      CurrentSkin()->PaintComponentBackground(canvas, r, skncButton,
                                              TSbSkinOptions::GetState(enabled, pushed, hot, checked), true, true);
      break;
    case skkThemes:
      // Default and focused travel as the first two extra flags, which GetThemedElementDetails
      // turns into button state 5.
      PaintThemedComponent(canvas, r, skncButton, enabled, pushed, hot, checked, isDefault, focused);
      break;
  }
  if (focused) {
    // Three pixels inside the rectangle as it now stands. In the plain look the window frame has
    // already taken one, which makes four from the outer edge.
    InflateRect(&r, -3, -3);
    DrawFocusRectBW(canvas, r);
  }
}

void PaintSkinnedCheckBox(TCanvas* canvas, const RECT& r0, bool enabled, bool pushed, bool hot, TSbCheckState state) {
  RECT r = r0;
  const bool checked = state == sbcsChecked, grayed = state == sbcsGrayed;
  switch (Kind()) {
    case skkNone: {
      UINT f = DFCS_BUTTONCHECK;
      if (checked) f |= DFCS_CHECKED;
      // Replaces the flags instead of adding to them, so it must come before the disabled and
      // pushed flags are added.
      if (grayed) f = DFCS_BUTTON3STATE | DFCS_CHECKED;
      if (!enabled) f |= DFCS_INACTIVE;
      if (pushed) f |= DFCS_PUSHED;
      DrawFrameControl(canvas->Handle(), &r, DFC_BUTTON, f);
      break;
    }
    case skkSkin:
      CurrentSkin()->PaintCheckMark(canvas, r, checked, grayed, false,
                                    TSbSkinOptions::GetState(enabled, pushed, hot, checked || grayed));
      break;
    case skkThemes:
      PaintThemedComponent(canvas, r, skncCheckBox, enabled, pushed, hot, checked, false, false, grayed);
      break;
  }
}

void PaintSkinnedRadioButton(TCanvas* canvas, const RECT& r0, bool enabled, bool pushed, bool hot, bool checked) {
  RECT r = r0;
  switch (Kind()) {
    case skkNone: {
      UINT f = DFCS_BUTTONRADIO;
      if (checked) f |= DFCS_CHECKED;
      if (!enabled) f |= DFCS_INACTIVE;
      if (pushed) f |= DFCS_PUSHED;
      DrawFrameControl(canvas->Handle(), &r, DFC_BUTTON, f);
      break;
    }
    case skkSkin:
      CurrentSkin()->PaintRadioMark(canvas, r, checked, false, TSbSkinOptions::GetState(enabled, pushed, hot, checked));
      break;
    case skkThemes:
      PaintThemedComponent(canvas, r, skncRadioButton, enabled, pushed, hot, checked);
      break;
  }
}

void PaintSkinnedEditFrame(TCanvas* canvas, const RECT& r, bool enabled, bool singleRing, bool excludeInside,
                           bool hot) {
  HDC dc = canvas->Handle();
  HRGN saved = nullptr;
  bool hadClip = false;
  if (excludeInside) {
    saved = CreateRectRgn(0, 0, 0, 0);
    hadClip = GetClipRgn(dc, saved) == 1;
    // Cuts the inside out of the clipping so that the edit's content is not painted over. A rim of
    // 2 pixels stays open, or 1 when hot.
    const int in = hot ? 1 : 2;
    ExcludeClipRect(dc, r.left + in, r.top + in, r.right - in, r.bottom - in);
  }
  switch (Kind()) {
    case skkNone:
      if (hot)
        DrawTwoRingBorder(canvas, r, 0, clBtnShadow, clBtnHighlight, clBtnFace, clBtnFace);
      else
        DrawTwoRingBorder(canvas, r, 0, clBtnFace, clBtnFace, clBtnFace, clBtnFace);
      break;
    case skkSkin: {
      TSbSkinOptions* skin = CurrentSkin();
      const TSbSkinStatesType state = TSbSkinOptions::GetState(enabled, false, hot, false);
      const TSbSkinOptionEntry* b = skin->Options(skncEditFrame, state)->Borders();
      // When only the third and fourth colours are set, they are passed as the first pair, which
      // moves them to the other ring. The body is painted without its border, so it is not inset.
      if (singleRing && b->Color1() == clNone && b->Color2() == clNone && b->Color3() != clNone &&
          b->Color4() != clNone) {
        skin->PaintComponentBackground(canvas, r, skncEditFrame, state, true, false);
        DrawTwoRingBorder(canvas, r, std::min(b->SkinType(), 2), b->Color3(), b->Color4(), clNone, clNone);
      } else {
        skin->PaintComponentBackground(canvas, r, skncEditFrame, state, true, true);
      }
      break;
    }
    case skkThemes:
      if (IsNT6OrLater())
        PaintThemedElement(canvas, r, TSbThemedElement{L"combobox", 4, !enabled ? 4 : hot ? 2 : 1});
      else
        PaintThemedElement(canvas, r, TSbThemedElement{L"combobox", 0, 0});
      break;
  }
  if (excludeInside) {
    // Puts back the clipping saved at the start, or none, before the copy is deleted.
    SelectClipRgn(dc, hadClip ? saved : nullptr);
    DeleteObject(saved);
  }
}

void PaintControlBorder(TWinControl* control, bool hot, bool singleRing, bool fillWithControlColor) {
  if (!control || !control->HandleAllocated()) return;
  HWND wnd = control->Handle();
  HDC dc = GetWindowDC(wnd);
  if (!dc) return;
  RECT wr;
  GetWindowRect(wnd, &wr);
  // A window context has its origin at the window's corner, so the screen rectangle is shifted to
  // start at 0,0.
  OffsetRect(&wr, -wr.left, -wr.top);
  // Leaves only a rim of 2 pixels open, so neither fill below touches the client content.
  ExcludeClipRect(dc, wr.left + 2, wr.top + 2, wr.right - 2, wr.bottom - 2);
  {
    TCanvas canvas;
    canvas.SetHandle(dc);
    if (fillWithControlColor) {
      FillRectColor(&canvas, wr, control->Color());
    } else if (DrawParentBackground(control, dc, wr)) {
      PaintSkinnedEditFrame(&canvas, wr, control->Enabled(), singleRing, false, hot);
    }
    // Detaches the context from the canvas before it is released below.
    canvas.SetHandle(nullptr);
  }
  ReleaseDC(wnd, dc);
}

void PaintListItemBackground(TCanvas* canvas, const RECT& r, bool selected, bool borders, bool squareCorners,
                             bool focusRect, bool hot) {
  TSbSkinOptions* skin = CurrentSkin();
  const TSbSkinStatesType state = TSbSkinOptions::GetState(true, false, hot, selected);
  // The font colour is deliberately left set, so that text the caller draws next suits the
  // background.
  canvas->Font()->SetColor(skin->GetTextColor(skncListItem, state));
  if (Kind() == skkSkin) {
    // Fills with the canvas's current brush, which the caller must have set; the skin body then
    // goes over it only for a selected or hot item.
    canvas->FillRect(r);
    if (selected || hot)
      skin->PaintComponentBackground(canvas, r, skncListItem, state, true, borders, false,
                                     squareCorners ? sqsAll : 0);
    // Leaves before the focus rectangle, which skinned items do not get.
    return;
  }
  if (selected)
    FillRectColor(canvas, r, clHighlight);
  else
    canvas->FillRect(r);
  if (focusRect) DrawFocusRectBW(canvas, r);
}

void PaintToolbarItemBackground(TCanvas* canvas, const RECT& r0, TSbSkinStatesType state, int comboPart) {
  RECT r = r0;
  switch (Kind()) {
    case skkNone: {
      HDC dc = canvas->Handle();
      switch (state) {
        case sknsHotTrack:
          DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
          break;
        case sknsChecked: {
          // The dither of button face and highlight behind a sunken edge.
          static const WORD kDither[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
          // CreateBitmap expects each row padded to 16 bits, which is why the table holds WORDs
          // for rows of 8 pixels.
          HBITMAP pattern = CreateBitmap(8, 8, 1, 1, kDither);
          HBRUSH brush = CreatePatternBrush(pattern);
          // A monochrome pattern brush takes its two colours from the context: 0 bits use the text
          // colour and 1 bits the background colour. Both are put back after the fill.
          COLORREF text = SetTextColor(dc, ColorToRGB(clBtnFace));
          COLORREF back = SetBkColor(dc, ColorToRGB(clBtnHighlight));
          ::FillRect(dc, &r, brush);
          SetTextColor(dc, text);
          SetBkColor(dc, back);
          DeleteObject(brush);
          DeleteObject(pattern);
          DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
          break;
        }
        case sknsPushed:
        case sknsCheckedAndHotTrack:
          DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
          break;
        // Normal and disabled items have no edge in the plain look.
        default:
          break;
      }
      break;
    }
    case skkSkin:
      CurrentSkin()->PaintComponentBackground(canvas, r, skncToolbarItem, state, true, true, false,
                                              comboPart == 2 ? TSbSquareSides{sqsRight} : comboPart == 3 ? TSbSquareSides{sqsLeft} : 0u);
      break;
    case skkThemes: {
      if (comboPart == 0) {
        TSbThemedElement e;
        if (GetThemedStateElementDetails(skncToolbarItem, state, e)) PaintThemedElement(canvas, r, e);
      } else {
        // Indexed by the state value, so the entries must stay in the order of the state
        // enumeration. The part number is comboPart + 1, so part 2 draws toolbar part 3.
        static const int kStates[SbSkinStateCount] = {1, 4, 2, 3, 5, 6};
        PaintThemedElement(canvas, r, TSbThemedElement{L"toolbar", comboPart + 1, kStates[state]});
      }
      break;
    }
  }
}

void PaintHintBackground(TCanvas* canvas, const RECT& r) {
  if (Kind() == skkThemes && IsNT6OrLater()) {
    HDC dc = canvas->Handle();
    int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    RECT big = r;
    // The element is drawn 4 pixels larger on each side while the clipping holds to the real
    // rectangle. Its outer edge falls outside, and only the inner fill shows.
    InflateRect(&big, 4, 4);
    PaintThemedElement(canvas, big, TSbThemedElement{L"tooltip", 1, 1});
    RestoreDC(dc, saved);
    return;
  }
  canvas->FillRect(r);
}

// The result says whether the control still exists, not whether something was painted. After false
// the caller must not touch the control.
bool DrawParentBackground(TControl* control, HDC dc, const RECT& r) {
  TWinControl* parent = control ? control->Parent() : nullptr;
  if (!parent) {
    HBRUSH b = GetSysColorBrush(COLOR_BTNFACE);
    ::FillRect(dc, &r, b);
    return true;
  }
  if (!parent->HandleAllocated()) return true;
  // Set up before any call that can run the parent's handlers, since one of them may free the
  // control.
  const TFreedWatch watch{control};
  auto* windowed = dynamic_cast<TWinControl*>(control);
  // The theme call needs a windowed control with a handle and a parent that is not double
  // buffered. Other cases ask the parent to erase itself into this context.
  if (!parent->DoubleBuffered() && windowed && windowed->HandleAllocated() && GetSkinManager()->ThemesActive() &&
      Api().DrawParentBackground) {
    Api().DrawParentBackground(windowed->Handle(), dc, &r);
    return !watch.Freed();
  }
  POINT old;
  GetWindowOrgEx(dc, &old);
  // Shifts the origin so that the parent, drawing in its own coordinates, hits the right spot: for
  // a control at left 20, the parent's x = 20 lands on the control's x = 0.
  SetWindowOrgEx(dc, old.x + control->Left(), old.y + control->Top(), nullptr);
  SendMessageA(parent->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(dc));
  // The message is sent, not posted, so the parent has finished by now. Only locals are used here,
  // as the control may be gone.
  SetWindowOrgEx(dc, old.x, old.y, nullptr);
  return !watch.Freed();
}

// ---- TSbFontSettings -----------------------------------------------------------------------------

void TSbFontSettings::Changed() {
  if (OnChange) OnChange(this);
}

void TSbFontSettings::SetColor(TColor v) {
  if (v == color_) return;
  color_ = v;
  Changed();
}

void TSbFontSettings::SetName(const AnsiString& v) {
  if (v == name_) return;
  name_ = v;
  Changed();
}

void TSbFontSettings::SetSize(int v) {
  // The size is a percentage. It is clamped before the comparison, so asking for 10 when it is
  // already 25 raises no change.
  v = std::clamp(v, 25, 1000);
  if (v == size_) return;
  size_ = v;
  Changed();
}

void TSbFontSettings::SetStyle(TFontStyles v) {
  if (v == style_) return;
  style_ = v;
  Changed();
}

void TSbFontSettings::Apply(TFont* font) const {
  font->SetCharset(DEFAULT_CHARSET);
  font->SetColor(color_);
  // Scales the font's present size and rounds to the nearest: 9 at 150 gives (1350 + 50) / 100 =
  // 14. Start from a fresh base font each time, because a second call scales the result again.
  if (size_ != 100) font->SetSize((font->Size() * size_ + 50) / 100);
  // An empty name and a style of 0 leave the font's own values alone, while colour and character
  // set are always replaced.
  if (!name_.empty()) font->SetName(name_);
  if (style_ != 0) font->SetStyle(style_);
}

void TSbFontSettings::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TSbFontSettings*>(source)) {
    color_ = s->color_;
    name_ = s->name_;
    size_ = s->size_;
    style_ = s->style_;
    // Copies the fields directly so that listeners get one notice for the whole set, even when
    // nothing differs. The source's OnChange is not copied.
    Changed();
    return;
  }
  // Sources of another type are left to the base class.
  TPersistent::Assign(source);
}

}  // namespace kelnor
