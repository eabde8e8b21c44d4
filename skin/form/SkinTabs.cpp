// The skin routines of skinned page controls and tab controls.
#include "skin/form/SkinTabs.h"

#include <commctrl.h>

#include <memory>

#include "framework/base/Startup.h"
#include "skin/data/SPUtils.h"

namespace kelnor {

namespace {

// Dresses page controls and tab controls in a skin's tab record and manages the scroller that
// stands in for the platform's. The routines share the control's TskSkinTabState: a re-skin
// refreshes its copy of the record, then sets the font and tab size from it, and rebuilds a
// scroller that was already there. Scroller limits come from the platform's own tab rectangles,
// and scroller changes go back to the platform as scroll messages. A hook, installed when the unit
// starts, paints the page area of skinned tab controls.
TPageControl* AsPageControl(TCustomTabControl* c) { return dynamic_cast<TPageControl*>(c); }

// The tabs the platform control shows (for a page control, its pages with a visible tab).
int ShownTabCount(TCustomTabControl* c) {
  if (TPageControl* p = AsPageControl(c)) {
    int n = 0;
    // Only visible pages have a tab in the platform control, so the count matches the indexes
    // GetTabItemRect takes.
    for (int i = 0; i < p->PageCount(); ++i)
      if (p->Pages(i)->TabVisible()) ++n;
    return n;
  }
  if (auto* t = dynamic_cast<TTabControl*>(c)) return t->Tabs()->Count();
  return 0;
}

void FreeScroller(TskSkinTabState& s) {
  TskSkinUpDown* scroller = s.TabScroller;
  // The pointer is cleared before the delete, so a call that arrives during destruction, such as
  // TabScrollerChange, finds no scroller.
  s.TabScroller = nullptr;
  delete scroller;
}

// Needs an existing scroller. It goes to the right edge, at the top for top tabs and at the bottom
// for the other positions.
void PlaceScroller(TCustomTabControl* c, TskSkinTabState& s) {
  TskSkinUpDown* u = s.TabScroller;
  const int top = s.TabPosition != tpTop ? c->Height() - u->Height() : 0;
  u->SetBounds(c->Width() - u->Width(), top, u->Width(), u->Height());
}


}  // namespace

// Only the record's copy is reset; the settings and the scroller in the rest of the state survive.
// SkinRecordIndex is -1 afterwards if there is no usable record, and callers test that.
void ReadTabSkinData(TskSkinTabState& s) {
  // Nothing of an earlier skin's record stays: the picture it names may be
  // gone with that skin.
  static_cast<TskTabSkinCopy&>(s) = TskTabSkinCopy{};
  s.SkinRecordIndex = (!s.SkinData || s.SkinData->EmptySkin) ? -1 : s.SkinData->FindSkinControlIndex(s.SkinDataName);
  if (s.SkinRecordIndex == -1) return;
  auto* r = dynamic_cast<TskDataSkinTabControl*>(s.SkinData->SkinControl(s.SkinRecordIndex));
  if (!r) {
    // A record of another kind under that name gives no tab look.
    s.SkinRecordIndex = -1;
    return;
  }
  s.Picture = SkinActivePicture(s.SkinData, r->PictureIndex);
  s.SkinRect = r->SkinRect;
  s.ClRect = r->ClientRect;
  s.TabRect = r->TabRect;
  // A missing active look falls back to the plain tab, and a missing focus look to the active one,
  // so the active rectangle must be settled first.
  s.ActiveTabRect = IsNullRect(r->ActiveTabRect) ? r->TabRect : r->ActiveTabRect;
  s.FocusTabRect = IsNullRect(r->FocusTabRect) ? s.ActiveTabRect : r->FocusTabRect;
  s.MouseInTabRect = r->MouseInTabRect;
  s.TabsBgRect = r->TabsBgRect;
  s.LTPoint = r->LeftTopPoint;
  s.RTPoint = r->RightTopPoint;
  s.LBPoint = r->LeftBottomPoint;
  s.RBPoint = r->RightBottomPoint;
  s.TabLeftOffset = r->TabLeftOffset;
  s.TabRightOffset = r->TabRightOffset;
  s.FontName = r->FontName;
  s.FontHeight = r->FontHeight;
  s.FontStyle = r->FontStyle;
  s.FontColor = r->FontColor;
  s.ActiveFontColor = r->ActiveFontColor;
  s.FocusFontColor = r->FocusFontColor;
  s.MouseInFontColor = r->MouseInFontColor;
  s.UpDown = r->UpDown;
  s.BgPictureIndex = r->BgPictureIndex;
  s.TabStretchEffect = r->TabStretchEffect;
  s.ShowFocus = r->ShowFocus;
  s.FocusOffsetX = r->FocusOffsetX;
  s.FocusOffsetY = r->FocusOffsetY;
  s.LeftStretch = r->LeftStretch;
  s.TopStretch = r->TopStretch;
  s.RightStretch = r->RightStretch;
  s.BottomStretch = r->BottomStretch;
  s.StretchEffect = r->StretchEffect;
  s.StretchType = r->StretchType;
  s.CloseButtonRect = r->CloseButtonRect;
  s.CloseButtonActiveRect = r->CloseButtonActiveRect;
  s.CloseButtonDownRect = r->CloseButtonDownRect;
  s.ButtonTransparent = r->ButtonTransparent;
  s.ButtonTransparentColor = r->ButtonTransparentColor;
}

int CloseButtonExtra(const TskSkinTabState& s) {
  // Without a record or a button picture, 14 pixels are kept.
  if (s.SkinRecordIndex == -1 || IsNullRect(s.CloseButtonRect)) return 14;
  return RectWidth(s.CloseButtonRect);
}

RECT GetTabItemRect(TCustomTabControl* c, int i) {
  RECT r{};
  // Without a window there is nothing to ask, and the rectangle stays empty. HiddenTabCount would
  // count such a tab as hidden.
  if (!c->HandleAllocated()) return r;
  SendMessageA(c->Handle(), TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
  if (i == 0 && !c->MultiLine()) ++r.left;
  return r;
}

// A tab counts as hidden if its right edge passes the limit or lies at or left of 0. In a control
// 203 wide the limit is 200, so a tab ending at 210 is hidden. For a tab control, a scroller 36
// wide lowers that limit to 164.
int HiddenTabCount(TCustomTabControl* c, const TskSkinTabState& s) {
  int limit = c->Width() - 3;
  if (!AsPageControl(c) && s.TabScroller) limit -= s.TabScroller->Width();
  int n = 0;
  const int count = ShownTabCount(c);
  for (int i = 0; i < count; ++i) {
    const RECT r = GetTabItemRect(c, i);
    if (r.right > limit || r.right <= 0) ++n;
  }
  return n;
}

// The result also serves as the scroller's position, one unit for each tab scrolled out.
int HiddenLeftTabCount(TCustomTabControl* c, const TskSkinTabState&) {
  int n = 0;
  const int count = ShownTabCount(c);
  for (int i = 0; i < count; ++i)
    if (GetTabItemRect(c, i).right <= 0) ++n;
  return n;
}

void CheckTabScroller(TCustomTabControl* c, TskSkinTabState& s) {
  if (!c->HandleAllocated()) return;
  // The platform's own up-down child is destroyed on each check, so that only the skinned one
  // shows.
  if (HWND platform = FindWindowExA(c->Handle(), nullptr, "msctls_updown32", nullptr)) DestroyWindow(platform);
  const int n = HiddenTabCount(c, s);
  if (s.TabScroller && (n == 0 || (AsPageControl(c) && c->MultiLine())))
    FreeScroller(s);
  else if (!s.TabScroller && n > 0)
    CreateTabScroller(c, s);
  // Tested again because the branch above may have freed the scroller, and CreateTabScroller may
  // decline to make one.
  if (s.TabScroller) {
    s.TabScroller->SetMax(n);
    PlaceScroller(c, s);
  }
}

void CreateTabScroller(TCustomTabControl* c, TskSkinTabState& s) {
  if (AsPageControl(c) && s.NoTabScroller) return;
  auto* u = new TskSkinUpDown(c);
  u->SetParent(c);
  if (AsPageControl(c))
    u->SetBounds(0, 0, 2 * s.DefaultTabHeight, s.DefaultTabHeight);
  else
    u->SetBounds(0, 0, 36, 18);
  // Stored before the count below, which takes the scroller's width off the room of a tab control.
  s.TabScroller = u;
  u->SetMin(0);
  u->SetMax(HiddenTabCount(c, s));
  u->SetPosition(HiddenLeftTabCount(c, s));
  u->SetIncrement(1);
  // Attached after the position is set, so the starting position sends no scroll message. The
  // handler keeps the control and a reference to its state, so both must outlive the scroller.
  u->OnChange = [c, &s](TObject*) { TabScrollerChange(c, s); };
  PlaceScroller(c, s);
  u->SetSkinDataName(s.UpDown);
  u->SetSkinData(s.SkinData);
  u->SetVisible(true);
}

void TabScrollerChange(TCustomTabControl* c, TskSkinTabState& s) {
  if (!s.TabScroller) return;
  s.TabScroller->SetMax(HiddenTabCount(c, s));
  // The high word carries the new position.
  if (c->HandleAllocated())
    SendMessageA(c->Handle(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, s.TabScroller->Position()), 0);
}

namespace {

void ReskinTabs(TCustomTabControl* c, TskSkinTabState& s) {
  ReadTabSkinData(s);
  if (s.CloseButtonsShown && s.TabImages) {
    const bool across = s.TabPosition == tpTop || s.TabPosition == tpBottom;
    // Swaps the old room for the new in the image size: a width of 30 with 14 added becomes 34
    // when the new room is 18. CloseButtonExtra must match what the images carry, or the error
    // would grow with each re-skin.
    const int extra = CloseButtonExtra(s);
    if (across)
      s.TabImages->SetWidth(s.TabImages->Width() - s.CloseButtonExtra + extra);
    else
      s.TabImages->SetHeight(s.TabImages->Height() - s.CloseButtonExtra + extra);
    s.CloseButtonExtra = extra;
  }
  TFont* f = c->Font();
  int height;
  // Stays null when the skin data has no string resources; the font then keeps the default font's
  // character set, if there is one.
  const TFontCharset* charset = nullptr;
  TFontCharset resourceCharset = DEFAULT_CHARSET;
  if (s.SkinData && s.SkinData->ResourceStrData()) {
    resourceCharset = s.SkinData->ResourceStrData()->CharSet();
    charset = &resourceCharset;
  }
  if (s.SkinRecordIndex == -1) {
    if (s.DefaultFont) f->Assign(s.DefaultFont);
    // Follows Assign, which copies the default font's character set too.
    if (charset) f->SetCharset(*charset);
    height = s.TabHeight > 0 ? s.TabHeight : s.DefaultTabHeight;
  } else {
    if (s.UseSkinFont) {
      f->SetName(s.FontName);
      f->SetHeight(s.FontHeight);
      f->SetStyle(s.FontStyle);
    } else if (s.DefaultFont) {
      f->Assign(s.DefaultFont);
    }
    if (charset)
      f->SetCharset(*charset);
    else if (s.DefaultFont)
      f->SetCharset(s.DefaultFont->Charset());
    f->SetColor(s.FontColor);
    // A TabHeight set on the control wins over the skin's tab height.
    height = s.TabHeight > 0 ? s.TabHeight : RectHeight(s.TabRect);
  }
  if (c->HandleAllocated())
    SendMessageA(c->Handle(), TCM_SETITEMSIZE, 0, MAKELPARAM(s.TabWidth, height));
  if (s.TabScroller) {
    s.TabScroller->SetPosition(HiddenLeftTabCount(c, s));
    c->Invalidate();
  }
  // Comes after the new item size, since the tab height decides the room left for the pages.
  c->Realign();
}

}  // namespace

void ReskinSkinPageControl(TPageControl* c, TskSkinTabState& s) {
  if (!c) return;
  ReskinTabs(c, s);
  // The scroller takes its skin and size only when it is created, so an existing one is replaced.
  // CheckTabScroller makes a new one only if tabs are still hidden.
  if (s.TabScroller) {
    FreeScroller(s);
    CheckTabScroller(c, s);
  }
  if (c->ActivePage()) c->ActivePage()->Repaint();
}

void ReskinSkinTabControl(TTabControl* c, TskSkinTabState& s) {
  if (!c) return;
  ReskinTabs(c, s);
  c->Repaint();
  if (s.TabScroller) {
    FreeScroller(s);
    CheckTabScroller(c, s);
  }
}

void DrawTabSheetBackground(TTabControl* c, HDC dc) {
  auto* host = dynamic_cast<TskSkinTabHost*>(c);
  if (!c || !host || !dc) return;
  const int w = c->Width(), h = c->Height();
  if (w < 1 || h < 1) return;
  TskSkinTabState& s = host->SkinTabState();
  // Read again at each paint, so the picture pointer is current even if the skin changed since the
  // last re-skin.
  ReadTabSkinData(s);
  TCanvas canvas;
  canvas.SetHandle(dc);
  const RECT area{0, 0, w, h};
  TBitmap* background = s.BgPictureIndex == -1 ? nullptr : SkinActivePicture(s.SkinData, s.BgPictureIndex);
  // Three cases: without a record the area gets the button face colour; with a record but no
  // background picture, the client part of the tab picture; otherwise the background picture.
  if (s.SkinRecordIndex == -1 || !background) {
    if (s.SkinRecordIndex == -1) {
      canvas.Brush()->SetColor(clBtnFace);
      canvas.FillRect(area);
    } else {
      FillSkinClientArea(&canvas, area, s.Picture, s.SkinRect, s.ClRect, s.StretchEffect, s.StretchType);
    }
  } else {
    // Passed as both outer and client rectangle, so the whole picture counts as the area to fill
    // from.
    const RECT whole{0, 0, background->Width(), background->Height()};
    FillSkinClientArea(&canvas, area, background, whole, whole, s.StretchEffect, s.StretchType);
  }
  // The canvas only borrows dc and lets go of it before it is destroyed.
  canvas.SetHandle(nullptr);
}

namespace {

class TTabSheetBackgroundHookImpl : public TskTabSheetBackgroundHook {
 public:
  bool IsSkinTabControl(TWinControl* parent) override {
    // Both are needed: a plain tab control keeps no skin state, and a skinned page control is not
    // painted here.
    return dynamic_cast<TTabControl*>(parent) && dynamic_cast<TskSkinTabHost*>(parent);
  }
  void DrawTabSheetBackground(TWinControl* parent, HDC dc) override {
    // The qualified name picks the free function; without it the member would call itself.
    kelnor::DrawTabSheetBackground(dynamic_cast<TTabControl*>(parent), dc);
  }
};

TTabSheetBackgroundHookImpl gTabSheetHookImpl;

}  // namespace

void InstallTabSheetBackgroundHook() { SetTabSheetBackgroundHook(&gTabSheetHookImpl); }
void RemoveTabSheetBackgroundHook() {
  // Clears the hook only while this one is installed, so another hook set later stays.
  if (TabSheetBackgroundHook() == &gTabSheetHookImpl) SetTabSheetBackgroundHook(nullptr);
}

void RegisterSkinTabsUnit() {
  RegisterUnit("SkinTabs", urSkins, &InstallTabSheetBackgroundHook, &RemoveTabSheetBackgroundHook);
}

}  // namespace kelnor
