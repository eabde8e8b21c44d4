/*
 * Paints the backgrounds of toolbar and menu items, separators, popups, status and title bars,
 * floating frames, docks and toolbars. The painters ask the skin manager for the current kind and
 * branch on it: classic Windows drawing, skin components or system themes, with older looks for
 * some themed pieces before NT6. PaintItemBackground splits an item into parts and layers them
 * through PaintItemPart and PaintMenuItemHighlight, while PaintPopupBackground adds PaintGutter on
 * top. PaintToolbarFrame first draws what lies behind the toolbar, then fires its handlers around
 * PaintToolbarBackground. Nothing is cached here, so a change of skin shows at the next paint.
 */
#include "skinned_toolbar/SbToolbarPaint.h"

#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbItemUtils.h"
#include "skinned_toolbar/SbToolbar.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

namespace {

TSbSkinKind Kind() { return GetSkinManager()->GetSkinKind(); }
TSbSkinOptions* Skin() { return CurrentSkin(); }

void Theme(TCanvas* canvas, const RECT& r, const wchar_t* cls, int part, int state) {
  TSbThemedElement e;
  e.ClassName = cls;
  e.Part = part;
  e.State = state;
  PaintThemedElement(canvas, r, e);
}

void DesignBorder(TCanvas* canvas, const RECT& r) { DrawTwoRingBorder(canvas, r, 2, clBtnShadow, clBtnShadow, clNone, clNone); }

// PaintItemBackground gives the main half of a split item ComboPart 2 and the arrow half 3. The
// sides where the halves meet are drawn square, right for the main half and left for the arrow;
// other values leave no side square.
TSbSquareSides SquareSidesOf(const TSbMenuItemInfo& info) {
  if (info.ComboPart == 2) return sqsRight;
  if (info.ComboPart == 3) return sqsLeft;
  return 0;
}

// clNone is the marker for "no border colour", so this tells whether a component draws an outer
// border in that state.
bool HasBorderColor1(TSbSkinComponentsType c, TSbSkinStatesType s) {
  return Skin()->Options(c, s)->Borders()->Color1() != clNone;
}

}  // namespace

// ---- Items ------------------------------------------------------------------

void PaintItemPart(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info) {
  switch (Kind()) {
    case skkNone: {
      TSbSkinStatesType state = info.State;
      // A checked item shows the checked look unless it is hot, when its own state wins. The
      // exception is a disabled item in toolbar style, which stays checked-looking even under the
      // mouse.
      if (info.Checked && (!info.HotTrack || (!info.Enabled && info.ToolbarStyle))) state = sknsChecked;
      if (state != sknsNormal)
        PaintToolbarItemBackground(canvas, r, state, info.ComboPart);
      else if (info.IsDesigning) {
        // Reached only in the normal state, which otherwise paints nothing; the edge keeps idle
        // items visible in the designer. DrawEdge takes a writable rectangle, hence the copy.
        RECT e = r;
        DrawEdge(canvas->Handle(), &e, BDR_RAISEDINNER, BF_RECT);
      }
      break;
    }
    case skkSkin:
      // An open item with this look is painted two pixels taller, so a bottom of 22 becomes 24,
      // and the break skips both the design border and the usual item background.
      if (info.ThemeHandlesOpen && Skin()->HasOpenToolbarItemLook()) {
        RECT o = r;
        o.bottom += 2;
        Skin()->PaintComponentBackground(canvas, o, skncOpenToolbarItem, sknsNormal, true, true);
        break;
      }
      if (info.IsDesigning) DesignBorder(canvas, r);
      if (!info.IsOnMenuBar)
        PaintToolbarItemBackground(canvas, r, info.State, info.ComboPart);
      else
        Skin()->PaintComponentBackground(canvas, r, skncMenuBarItem, info.State, true, true, false,
                                         SquareSidesOf(info));
      break;
    case skkThemes:
      if (info.IsDesigning) DesignBorder(canvas, r);
      if (info.IsOnMenuBar) {
        if (IsNT6OrLater()) {
          // The normal state paints nothing and lets the menu bar show through. The chain maps
          // disabled to 4, pushed to 3 and hot to 2; whatever is left, such as checked, becomes 1.
          if (info.State != sknsNormal)
            Theme(canvas, r, L"menu", 8,
                  info.State == sknsDisabled ? 4 : info.State == sknsPushed ? 3 : info.State == sknsHotTrack ? 2 : 1);
        } else if (info.State == sknsHotTrack || info.State == sknsPushed || info.State == sknsChecked ||
                   info.State == sknsCheckedAndHotTrack) {
          // Before NT6 hot, pushed and checked items get a flat highlight, while normal and
          // disabled ones are left unpainted.
          FillRectColor(canvas, r, clHighlight);
        }
      } else {
        PaintToolbarItemBackground(canvas, r, info.State, info.ComboPart);
      }
      break;
  }
}

void PaintMenuItemHighlight(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info) {
  // Paints unconditionally: whether an item deserves a highlight, and how far left it reaches, is
  // settled by PaintItemBackground.
  switch (Kind()) {
    case skkSkin:
      Skin()->PaintComponentBackground(canvas, r, skncMenuItem, sknsHotTrack, true, true);
      break;
    case skkThemes:
      if (IsNT6OrLater()) {
        PaintThemedComponent(canvas, r, skncMenuItem, info.Enabled, false, info.HotTrack, false);
        break;
      }
      // Themed menus before NT6 share the flat highlight of the classic look.
      [[fallthrough]];
    default:
      FillRectColor(canvas, r, clHighlight);
      break;
  }
}

// Toolbar style paints one part, or two for a split item. Menu style works in layers whose order
// matters: the row highlight, then the image box over it, then the split line.
void PaintItemBackground(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info) {
  const TSbSkinKind kind = Kind();
  if (info.ToolbarStyle) {
    if (info.IsSplit) {
      if (info.ThemeHandlesOpen && kind == skkSkin && Skin()->HasOpenToolbarItemLook()) {
        // An open split item is painted as one shape across both halves: with r.right 40 and
        // ComboRect.right 52 the rectangle runs to 52. The arrow half must not be painted
        // afterwards, or it would cut the shape, so the method returns.
        RECT whole = r;
        whole.right = std::max(whole.right, info.ComboRect.right);
        PaintItemPart(canvas, whole, info);
        return;
      }
      TSbMenuItemInfo main = info;
      RECT mr = r;
      // The main half is widened by two pixels and painted first. Where ComboRect begins at
      // r.right, the arrow half then covers that overlap, so swapping the two calls would change
      // the seam.
      if (kind == skkSkin || info.IsDesigning) mr.right += 2;
      main.ComboPart = 2;
      PaintItemPart(canvas, mr, main);
      // Both halves work on copies, leaving the caller's info untouched. The arrow takes
      // ComboState, so one half can look pressed or hot while the other does not.
      TSbMenuItemInfo arrow = info;
      arrow.ComboPart = 3;
      arrow.State = info.ComboState;
      PaintItemPart(canvas, info.ComboRect, arrow);
    } else {
      PaintItemPart(canvas, r, info);
    }
    return;
  }
  // Menu style.
  bool imageBox;
  // Decides whether the image column gets its own box. Classic drawing boxes a check or an image
  // even on a disabled item; the other kinds need an enabled item. Skins and NT6 themes box only
  // checked items, while older themes also box a plain image.
  if (kind == skkNone)
    imageBox = info.Checked || info.ImageOrCheckShown;
  else if (kind == skkSkin || IsNT6OrLater())
    imageBox = info.Enabled && info.Checked;
  else
    imageBox = info.Enabled && (info.Checked || info.ImageOrCheckShown);
  const int column = info.MenuMargins.ImageColumnSize;
  // A disabled item is highlighted only when the skin's office menu style is off.
  if (info.HotTrack && (info.Enabled || !Skin()->UseOfficeMenu())) {
    RECT h = r;
    // The highlight starts beside the box instead of under it: with r.left 0 and a column of 22 it
    // begins at 23. A skin does this only if its checked-and-hot state has a border colour, and
    // leaves three more pixels, giving 26. Otherwise the highlight spans the row and the box is
    // painted over it.
    if (imageBox && kind == skkNone) h.left = r.left + column + 1;
    if (imageBox && kind == skkSkin && HasBorderColor1(skncMenuItem, sknsCheckedAndHotTrack))
      h.left = r.left + column + 1 + 3;
    PaintMenuItemHighlight(canvas, h, info);
  }
  if (imageBox) {
    RECT ib{r.left, r.top, r.left + column, r.bottom};
    if (kind == skkSkin)
      Skin()->PaintComponentBackground(canvas, ib, skncMenuItem, info.State, true, true);
    else if (kind == skkThemes && IsNT6OrLater())
      Theme(canvas, ib, L"menu", 12, !info.Enabled ? 1 : info.ImageShown ? 3 : 2);
    else
      PaintItemPart(canvas, ib, info);
  }
  // Marks off the arrow area 14 pixels from the right edge. A skin colours the line by ComboState,
  // so it follows the arrow's state and not the item's.
  if (info.IsSplit) {
    const int x = r.right - 14;
    const TColor c = kind == skkSkin ? Skin()->Options(skncMenuItem, info.ComboState)->Borders()->Color1() : clBtnShadow;
    DrawLineColor(canvas, x, r.top + 1, x, r.bottom - 1, c);
  }
}

// ---- Separators, gutters, popups --------------------------------------------

void PaintSeparator(TCanvas* canvas, const RECT& r, bool inMenu, bool verticalLine) {
  const TSbSkinKind kind = Kind();
  if (kind == skkSkin) {
    TSbSkinOptionEntry* body = Skin()->NormalOptions(skncSeparator)->Body();
    // Two adjacent lines in Color1 and Color2 form the separator. For left 10 and right 16 they
    // stand at x 13 and 14, kept three pixels from both ends; a horizontal one runs the full
    // width.
    if (verticalLine) {
      const int x = (r.left + r.right) / 2;
      DrawLineColor(canvas, x, r.top + 3, x, r.bottom - 3, body->Color1());
      DrawLineColor(canvas, x + 1, r.top + 3, x + 1, r.bottom - 3, body->Color2());
    } else {
      const int y = (r.top + r.bottom) / 2;
      DrawLineColor(canvas, r.left, y, r.right, y, body->Color1());
      DrawLineColor(canvas, r.left, y + 1, r.right, y + 1, body->Color2());
    }
    return;
  }
  if (kind == skkThemes) {
    if (inMenu && IsNT6OrLater()) {
      TSbThemedElement e;
      e.ClassName = L"menu";
      e.Part = 15;
      e.State = 32;
      const SIZE s = GetThemePartSizeOf(canvas, e);
      // The theme's own part height is used, centred in r; when it reports zero or less, three
      // pixels stand in so the line does not vanish.
      RECT line = CenterRectVertically(r, s.cy > 0 ? s.cy : 3);
      PaintThemedElement(canvas, line, e);
      return;
    }
    if (!inMenu) {
      Theme(canvas, r, L"toolbar", verticalLine ? 5 : 6, 0);
      return;
    }
  }
  if (verticalLine) {
    // A two-pixel rectangle around the middle, of which only one side is drawn, gives a single
    // etched line instead of a box. With left 0 and right 8 it spans 3 to 5.
    RECT e{(r.left + r.right) / 2 - 1, r.top, (r.left + r.right) / 2 + 1, r.bottom};
    DrawEdge(canvas->Handle(), &e, EDGE_ETCHED, BF_LEFT);
  } else {
    RECT e{r.left, (r.top + r.bottom) / 2 - 1, r.right, (r.top + r.bottom) / 2 + 1};
    DrawEdge(canvas->Handle(), &e, EDGE_ETCHED, BF_TOP);
  }
}

// Paints nothing for the classic look and for themes before NT6, so the popup background stays
// visible there.
void PaintGutter(TCanvas* canvas, const RECT& r) {
  const TSbSkinKind kind = Kind();
  if (kind == skkThemes && IsNT6OrLater()) {
    PaintThemedComponent(canvas, r, skncGutter, true, false, false, false);
  } else if (kind == skkSkin) {
    TSbSkinOptionCategory* g = Skin()->NormalOptions(skncGutter);
    PaintSkinBody(canvas, r, g->Body(), false);
    // This line sits on column r.right, just outside the rectangle by the Windows convention, so a
    // caller must leave room for it. The optional Color1 line takes the last column inside.
    DrawLineColor(canvas, r.right, r.top, r.right, r.bottom, g->Borders()->Color2());
    if (g->Borders()->Color1() != clNone)
      DrawLineColor(canvas, r.right - 1, r.top, r.right - 1, r.bottom, g->Borders()->Color1());
  }
}

void PaintPopupBackground(TCanvas* canvas, const RECT& r, const RECT& opener, int imageSize, bool withGutter) {
  const TSbSkinKind kind = Kind();
  auto classic = [&] {
    if (AreFlatMenusEnabled()) {
      FillRectColor(canvas, r, clMenu, clBtnShadow);
    } else {
      RECT e = r;
      // BF_ADJUST shrinks e to the area inside the edge, so the fill that follows does not cover
      // the edge just drawn.
      DrawEdge(canvas->Handle(), &e, EDGE_RAISED, BF_RECT | BF_ADJUST);
      FillRectColor(canvas, e, clBtnFace);
    }
  };
  TSbMenuItemMetrics m;
  // The metrics are filled in only when a gutter is wanted, so m may be read only under
  // withGutter. An image size of zero or less counts as 16.
  if (withGutter) Skin()->GetMenuItemMetrics(canvas, imageSize <= 0 ? 16 : imageSize, m);
  if (kind == skkSkin) {
    Skin()->PaintComponentBackground(canvas, r, skncPopup, sknsNormal, true, false);
    // Body and border are painted in separate passes so that the clipping touches only the border.
    // If the opener lies above the popup, the top border row is left open beneath it, one pixel in
    // from each side: an opener from 0 to 60 excludes 1 to 59. Restoring the DC lifts the clip
    // before the gutter is painted.
    const int saved = SaveDC(canvas->Handle());
    if (!IsRectEmpty(&opener) && opener.top < 0)
      ExcludeClipRect(canvas->Handle(), opener.left + 1, r.top, opener.right - 1, r.top + 1);
    Skin()->PaintComponentBackground(canvas, r, skncPopup, sknsNormal, false, true);
    RestoreDC(canvas->Handle(), saved);
    if (withGutter && !Skin()->NormalOptions(skncGutter)->IsEmpty()) {
      RECT g = r;
      InflateRect(&g, -1, -1);
      // For a popup starting at 0, an image column of 22 and a gap of 3, the gutter runs from 1 to
      // 27, inside the one-pixel inset.
      g.right = g.left + m.ImageColumnSize + m.ImageGap + 1;
      PaintGutter(canvas, g);
    }
  } else if (kind == skkThemes && IsNT6OrLater()) {
    Theme(canvas, r, L"menu", 9, 18);
    const int saved = SaveDC(canvas->Handle());
    // The interior is excluded so the second part paints only a two-pixel ring and leaves the
    // background beneath it intact. The clip must be gone again before the gutter, which lies
    // inside.
    ExcludeClipRect(canvas->Handle(), r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
    Theme(canvas, r, L"menu", 10, 19);
    RestoreDC(canvas->Handle(), saved);
    if (withGutter) {
      RECT g{r.left + 1, r.top + 4, 0, r.bottom - 4};
      g.right = g.left + m.ImageColumnSize + m.ImageGap + 5;
      PaintGutter(canvas, g);
    }
  } else {
    classic();
  }
}

// ---- Status bar, title bar, floating frame, dock ----------------------------

void PaintStatusBarBackground(TCanvas* canvas, const RECT& bar, const RECT& grip) {
  // The bar and the grip are independent: an empty rectangle skips that piece, so a caller can
  // repaint either one alone.
  switch (Kind()) {
    case skkNone:
      if (!IsRectEmpty(&bar)) {
        FillRectColor(canvas, bar, clBtnFace);
        // Shadow on the left and top with the window colour on the right and bottom makes the bar
        // look sunken.
        DrawLineColor(canvas, bar.left, bar.bottom - 1, bar.left, bar.top, clBtnShadow);
        DrawLineColor(canvas, bar.left, bar.top, bar.right, bar.top, clBtnShadow);
        DrawLineColor(canvas, bar.right - 1, bar.top, bar.right - 1, bar.bottom, clWindow);
        DrawLineColor(canvas, bar.left, bar.bottom - 1, bar.right, bar.bottom - 1, clWindow);
      }
      if (!IsRectEmpty(&grip)) {
        RECT g{grip.left, grip.top + 1, grip.right, grip.bottom - 1};
        DrawFrameControl(canvas->Handle(), &g, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
      }
      break;
    case skkSkin:
      if (!IsRectEmpty(&bar)) Skin()->PaintComponentBackground(canvas, bar, skncStatusBar, sknsNormal, true, true);
      if (!IsRectEmpty(&grip)) {
        TSbSkinOptionEntry* body = Skin()->NormalOptions(skncStatusBarGrip)->Body();
        // Rows are built from the bottom up, each four pixels high and 12, 8 and 4 wide, all
        // ending at the right edge. Together they form the triangular grip in the lower right
        // corner.
        for (int row = 0; row < 3; ++row) {
          const int w = 12 - 4 * row;
          RECT d{grip.right - w, grip.bottom - 4 * (row + 1), grip.right, grip.bottom - 4 * row};
          DrawDotGrip(canvas, d, body->Color1(), body->Color2());
        }
      }
      break;
    case skkThemes:
      if (!IsRectEmpty(&bar)) PaintThemedComponent(canvas, bar, skncStatusBar, true, false, false, false);
      if (!IsRectEmpty(&grip)) PaintThemedComponent(canvas, grip, skncStatusBarGrip, true, false, false, false);
      break;
  }
}

void PaintTitleBarBackground(TCanvas* canvas, const RECT& r, bool active, bool borders) {
  // The active flag affects the classic and themed captions only, and borders affects the skin
  // only.
  switch (Kind()) {
    case skkNone: {
      // Starts as FALSE so that a failed query simply yields a caption without gradient.
      BOOL gradient = FALSE;
      SystemParametersInfoA(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0);
      UINT flags = DC_TEXT | (active ? DC_ACTIVE : 0) | (gradient ? DC_GRADIENT : 0);
      RECT rr = r;
      DrawCaption(nullptr, canvas->Handle(), &rr, flags);
      break;
    }
    case skkSkin:
      Skin()->PaintComponentBackground(canvas, r, skncWindowTitleBar, sknsNormal, true, borders);
      break;
    case skkThemes:
      PaintThemedComponent(canvas, r, skncWindowTitleBar, active, false, false, false);
      break;
  }
}

// frameSize is the thickness of the frame: x for the side bands, y for the top and bottom. The
// classic branch takes its colour from the canvas's current brush, so that must be set before the
// call.
void PaintFloatingFrame(TCanvas* canvas, const RECT& r, bool active, bool fill, POINT frameSize) {
  HDC dc = canvas->Handle();
  switch (Kind()) {
    case skkNone: {
      if (fill) FillRectColor(canvas, r, canvas->Brush()->Color());
      const int saved = SaveDC(dc);
      // Clipping out the interior confines the second fill and the edge to the frame ring, so the
      // contents survive when fill is false.
      ExcludeClipRect(dc, r.left + frameSize.x, r.top + frameSize.y, r.right - frameSize.x, r.bottom - frameSize.y);
      FillRectColor(canvas, r, canvas->Brush()->Color());
      RECT e = r;
      DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
      RestoreDC(dc, saved);
      break;
    }
    case skkSkin:
      Skin()->PaintWindowFrame(canvas, r, active, fill, frameSize.x);
      break;
    case skkThemes: {
      const int st = active ? 1 : 2;
      const int w = frameSize.x, h = frameSize.y;
      // The side bands stop short by h at both ends, because the bottom and top bands span the
      // full width including the corners.
      Theme(canvas, RECT{r.left, r.top + h, r.left + w, r.bottom - h}, L"window", 10, st);
      Theme(canvas, RECT{r.right - w, r.top + h, r.right, r.bottom - h}, L"window", 11, st);
      Theme(canvas, RECT{r.left, r.bottom - h, r.right, r.bottom}, L"window", 12, st);
      // The top band is the bottom band turned upside down.
      const int bw = r.right - r.left;
      // An empty band has nothing to mirror, and this keeps zero-sized bitmaps out of the copy.
      if (bw > 0 && h > 0) {
        TBitmap bmp;
        bmp.SetWidth(bw);
        bmp.SetHeight(h);
        Theme(bmp.Canvas(), RECT{0, 0, bw, h}, L"window", 12, st);
        // The negative height makes StretchBlt mirror vertically, starting at the band's last row
        // and working up. With h 4, source row 0 lands on r.top + 3 and row 3 on r.top, hence the
        // minus one.
        StretchBlt(dc, r.left, r.top + h - 1, bw, -h, bmp.Canvas()->Handle(), 0, 0, bw, h, SRCCOPY);
      }
      break;
    }
  }
}

void PaintDockBackground(TCanvas* canvas, const RECT& r, bool vertical) {
  switch (Kind()) {
    case skkNone:
      FillRectColor(canvas, r, clBtnFace);
      break;
    case skkSkin:
      Skin()->PaintComponentBackground(canvas, r, skncDock, sknsNormal, true, true, vertical);
      break;
    case skkThemes: {
      RECT rr = r;
      // A vertical dock is painted one pixel past its bottom. The plain fill goes first so that it
      // shows wherever the themed part leaves pixels unpainted.
      if (vertical) ++rr.bottom;
      FillRectColor(canvas, rr, clBtnFace);
      PaintThemedComponent(canvas, rr, skncDock, true, false, false, false);
      break;
    }
  }
}

// ---- Toolbars ------------------------------------------------------------------

void PaintToolbarBackground(TCanvas* canvas, const RECT& r, bool docked, TSbSkinComponentsType component,
                            bool borders, bool body, bool vertical, bool floating) {
  // Classic and themed toolbars get only a border here, and only when docked; their surface is
  // whatever PaintToolbarFrame has already drawn behind. A skinned toolbar that is neither docked
  // nor floating paints nothing.
  switch (Kind()) {
    case skkNone:
      if (docked && borders) {
        RECT e = r;
        DrawEdge(canvas->Handle(), &e, BDR_RAISEDINNER, BF_RECT);
      }
      break;
    case skkSkin:
      if (docked || floating) {
        // A floating toolbar has no dock behind it, so when its component has no body of its own
        // the dock's body is borrowed. Borders are left off while floating.
        if (floating && Skin()->NormalOptions(component)->Body()->IsEmpty())
          Skin()->PaintComponentBackground(canvas, r, skncDock, sknsNormal, true, false);
        else
          Skin()->PaintComponentBackground(canvas, r, component, sknsNormal, body, borders && !floating, vertical);
      }
      break;
    case skkThemes:
      if (docked && borders) {
        // Both edge colours derive from the button face, so they follow the system colours:
        // lighter on the left and top, darker on the right and bottom, for a raised look.
        const TColor light = LightenColor(clBtnFace, 24), dark = LightenColor(clBtnFace, -32);
        DrawLineColor(canvas, r.left, r.bottom - 1, r.left, r.top, light);
        DrawLineColor(canvas, r.left, r.top, r.right, r.top, light);
        DrawLineColor(canvas, r.right - 1, r.top, r.right - 1, r.bottom, dark);
        DrawLineColor(canvas, r.left, r.bottom - 1, r.right, r.bottom - 1, dark);
      }
      break;
  }
}

void PaintToolbarFrame(TSbToolbar* toolbar, TCanvas* canvas, const RECT& r, TSbSkinComponentsType component,
                       bool borders, bool clientOnly) {
  // Works in four steps: what lies behind the toolbar, the pre-paint handler, the default
  // background, the post-paint handler. The DC is fetched up front so that it can still be
  // restored without touching the toolbar.
  HDC dc = canvas->Handle();
  TTBDock* dock = toolbar->Docked() ? toolbar->CurrentDock() : nullptr;
  // The dock's, the parent's and the toolbar's own draw handlers may free
  // the toolbar (and the dock with it): nothing of either is read then.
  const TFreedWatch watch{toolbar, dock};
  if (dock) {
    // The dock's picture continues behind the toolbar: its origin is where
    // the dock's client origin lies in the toolbar's window (clientOnly:
    // the rectangle is the whole window) or client coordinates.
    POINT origin{0, 0};
    if (toolbar->HandleAllocated() && dock->HandleAllocated()) {
      RECT wr;
      GetWindowRect(toolbar->Handle(), &wr);
      // If the reference point is at screen (110, 205) and the dock's client area starts at (100,
      // 200), origin becomes (10, 5). Shifting the window origin by that much puts the dock's
      // pixel (10, 5) at the toolbar's (0, 0). Without window handles the toolbar's Left and Top
      // serve instead.
      POINT ref = clientOnly ? POINT{wr.left, wr.top} : toolbar->ClientToScreen(POINT{0, 0});
      ScreenToClient(dock->Handle(), &ref);
      origin = ref;
    } else {
      origin = POINT{toolbar->Left(), toolbar->Top()};
    }
    POINT org;
    GetWindowOrgEx(dc, &org);
    SetWindowOrgEx(dc, org.x + origin.x, org.y + origin.y, nullptr);
    RECT dr = dock->ClientRect();
    dock->DrawBackground(dc, dr);
    // The origin goes back before the freed check, so the canvas is left as it was found even when
    // the method gives up here.
    SetWindowOrgEx(dc, org.x, org.y, nullptr);
    if (watch.Freed()) return;
  } else if (toolbar->Floating()) {
    // With a skin nothing is filled at this point, because PaintToolbarBackground supplies the
    // body of a floating toolbar.
    if (Kind() != skkSkin) FillRectColor(canvas, r, toolbar->Color() == clNone ? clBtnFace : toolbar->Color());
  } else if (toolbar->Parent() && toolbar->HandleAllocated()) {
    // A false result ends the painting before the toolbar is read again.
    if (!DrawParentBackground(toolbar, dc, r)) return;
  }
  // The pre-paint handler can clear this flag to replace the default background; the post-paint
  // handler is fired either way.
  bool paintDefault = true;
  toolbar->FireDrawBackground(canvas, r, pstPrePaint, paintDefault);
  if (watch.Freed()) return;
  if (paintDefault) {
    // An explicit toolbar colour replaces the whole default look, borders included, since
    // PaintToolbarBackground is then not called.
    if (toolbar->Color() != clNone && toolbar->Color() != clDefault) {
      FillRectColor(canvas, r, toolbar->Color());
    } else {
      TSbSkinComponentsType c = toolbar->MenuBar() ? skncMenuBar : component;
      // A component without a body falls back to the plain toolbar look; a menu bar always keeps
      // its own component.
      if (!toolbar->MenuBar() && Skin()->NormalOptions(c)->Body()->IsEmpty()) c = skncToolbar;
      const bool vertical = dock && dock->IsVertical();
      // When the dock extends its background onto toolbars, the body is suppressed so that the
      // dock picture drawn earlier is not covered.
      PaintToolbarBackground(canvas, r, dock != nullptr, c, borders, !(dock && dock->BackgroundOnToolbars()),
                             vertical, toolbar->Floating());
    }
  }
  // This must stay the last statement, because the handler may free the toolbar and no check
  // follows.
  toolbar->FireDrawBackground(canvas, r, pstPostPaint, paintDefault);
}

void PaintToolbarDragHandle(TSbToolbar* toolbar, TCanvas* canvas, const RECT& r) {
  const int size = GetDragHandleSize(toolbar);
  if (size < 1) return;
  const bool vertical = IsVerticalDock(toolbar);
  // The handle lies across the top in a vertical dock and down the left side otherwise, inset by
  // two pixels at both ends of its length.
  RECT strip = vertical ? RECT{r.left + 2, r.top, r.right - 2, r.top + size}
                        : RECT{r.left, r.top + 2, r.left + size, r.bottom - 2};
  const bool close = toolbar->CloseButtonWhenDocked();
  RECT button{};
  if (close) {
    const int s = vertical ? strip.bottom - strip.top : strip.right - strip.left;
    button = RECT{strip.left, strip.top, strip.left + s, strip.top + s};
    if (vertical) {
      const int bs = std::min<int>(size, strip.right - strip.left);
      button = RECT{strip.right - bs, strip.top, strip.right, strip.top + bs};
      strip.right = button.left;
    } else {
      // The button takes a square off the top of the strip, or off its right end in a vertical
      // dock, and the strip is shortened so the grip does not run beneath it. With size 14 and a
      // strip from 2 to 24, the button covers 2 to 16 and the grip starts at 16. The later inset
      // shrinks only the button, to 4 to 14.
      const int bs = std::min<int>(size, strip.bottom - strip.top);
      button = RECT{strip.left, strip.top, strip.left + bs, strip.top + bs};
      strip.top = button.bottom;
    }
    InflateRect(&button, -2, -2);
  }
  const TSbSkinKind kind = Kind();
  HDC dc = canvas->Handle();
  // dhNone drops only the grip; the close button is still painted below.
  if (toolbar->DragHandleStyle() != dhNone) {
    switch (kind) {
      case skkNone: {
        const int lines = toolbar->DragHandleStyle() == dhDouble ? 2 : 1;
        for (int i = 0; i < lines; ++i) {
          // Each raised bar is three pixels thick and follows the previous one directly: the first
          // covers offsets 3 to 6, the second 6 to 9.
          RECT g = vertical ? RECT{strip.left, strip.top + 3 + 3 * i, strip.right, strip.top + 6 + 3 * i}
                            : RECT{strip.left + 3 + 3 * i, strip.top, strip.left + 6 + 3 * i, strip.bottom};
          DrawEdge(dc, &g, BDR_RAISEDINNER, BF_RECT);
          SetPixel(dc, g.left, g.bottom - 1, ColorToRGB(clBtnHighlight));
        }
        break;
      }
      case skkSkin: {
        TSbSkinOptionEntry* body = Skin()->NormalOptions(skncToolbarGrip)->Body();
        RECT g = vertical ? CenterRectVertically(strip, 4) : CenterRectHorizontally(strip, 4);
        if (vertical) {
          g.left += 3;
          g.right -= 3;
        } else {
          g.top += 3;
          g.bottom -= 3;
        }
        DrawDotGrip(canvas, g, body->Color1(), body->Color2());
        break;
      }
      case skkThemes: {
        RECT g = vertical ? CenterRectVertically(strip, 6) : CenterRectHorizontally(strip, 6);
        // Rounds the near edge down to a multiple of four, so 7 becomes 4. The far edge stays put,
        // which lets the gripper grow by up to three pixels.
        if (vertical)
          g.top -= g.top % 4;
        else
          g.left -= g.left % 4;
        Theme(canvas, g, L"rebar", vertical ? 2 : 1, 1);
        break;
      }
    }
  }
  if (close) {
    const bool pushed = toolbar->ClosePressed(), hot = toolbar->CloseHot();
    TColor glyph = clBtnText;
    if (kind == skkNone) {
      RECT e = button;
      if (pushed)
        DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
      else if (hot)
        DrawEdge(dc, &e, BDR_RAISEDINNER, BF_RECT);
    } else if (kind == skkSkin) {
      // Pressed takes precedence over hot, as in the classic and themed branches. The glyph takes
      // the skin's text colour for that same state, so it matches the background behind it.
      const TSbSkinStatesType s = pushed ? sknsPushed : hot ? sknsHotTrack : sknsNormal;
      Skin()->PaintComponentBackground(canvas, button, skncToolbarItem, s, true, true);
      glyph = Skin()->GetTextColor(skncToolbarItem, s);
    } else {
      Theme(canvas, button, L"toolbar", 1, pushed ? 3 : hot ? 2 : 1);
    }
    static const unsigned char kClose[] = {0x00, 0, 0xCC, 0, 0x78, 0, 0x30, 0, 0x78, 0, 0xCC, 0, 0x00, 0};
    RECT gr = button;
    // Only the glyph moves by a pixel while pressed; the button's background keeps its place.
    if (pushed) OffsetRect(&gr, 1, 1);
    DrawPatternGlyph(dc, gr, 7, glyph, kClose, 7);
  }
}

}  // namespace kelnor
