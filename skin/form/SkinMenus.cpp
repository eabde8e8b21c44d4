#include "skin/form/SkinMenus.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "framework/base/FreedWatch.h"
#include "framework/base/Startup.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/ShortCut.h"
#include "skin/data/SPUtils.h"
#include "skin/controls/SkinBoxCtrls.h"
#include "skin/data/skEffBmp.h"
#include "skin/form/SkinObjects.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

struct TskMenuReleaseState {
  int depth = 0;
  std::vector<TskSkinPopupWindow*> released;
};

namespace {

constexpr int kMarkerHeight = 10;

TBitmap* PictureOf(TskSkinData* data, int index) {
  if (!data || index < 0 || index >= data->ActivePictures->Count()) return nullptr;
  return data->ActivePicture(index);
}

// The skin's item record: "MENUITEM", else "menuitem" (names compare with case).
TskDataSkinMenuItem* FindItemRecord(TskSkinData* data, const char* first, const char* second) {
  if (!data || data->EmptySkin) return nullptr;
  int i = data->FindSkinObjectIndex(first);
  if (i < 0) i = data->FindSkinObjectIndex(second);
  return i < 0 ? nullptr : dynamic_cast<TskDataSkinMenuItem*>(data->SkinObject(i));
}

template <class R>
R* FindControlRecord(TskSkinData* data, const char* name) {
  if (!data || data->EmptySkin) return nullptr;
  const int i = data->FindSkinControlIndex(name);
  return i < 0 ? nullptr : dynamic_cast<R*>(data->SkinControl(i));
}

// The caption as the menu shows it: "&&" is an ampersand, a single "&"
// marks the accelerator and is not shown.
WideString DisplayCaption(const WideString& caption) {
  WideString s;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == L'&' && i + 1 < caption.size()) {
      ++i;
      s += caption[i];
    } else if (caption[i] != L'&') {
      s += caption[i];
    }
  }
  return s;
}

WideString ShortCutText(TMenuItem* item) { return AnsiToWide(ShortCutToText(item->ShortCut())); }

// What an item needs room for: its caption, every letter of it, and its
// shortcut.
WideString ItemText(TMenuItem* item) {
  WideString s = DisplayCaption(item->WideCaption());
  if (item->ShortCut() != 0) s += L"  " + ShortCutText(item);
  return s;
}

int MenuTextWidth(TCanvas* c, const WideString& text) {
  RECT r{0, 0, 0, 0};
  DrawWideText(c, text, r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  return RectWidth(r);
}

// A header's caption "-Text-" without its dashes.
WideString HeaderText(TMenuItem* item) {
  const WideString& caption = item->WideCaption();
  return caption.size() >= 2 ? caption.substr(1, caption.size() - 2) : WideString();
}

std::unique_ptr<TBitmap> NewBitmap(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(std::max(w, 1), std::max(h, 1));
  return b;
}

void DrawTransparentPiece(TCanvas* canvas, TBitmap* picture, const RECT& source, int x, int y) {
  if (!picture || IsNullRect(source)) return;
  auto piece = NewBitmap(RectWidth(source), RectHeight(source));
  piece->Canvas()->CopyRect(RECT{0, 0, RectWidth(source), RectHeight(source)}, picture->Canvas(), source);
  piece->SetTransparent(true);
  canvas->Draw(x, y, piece.get());
}

// Right-to-left reading when the owner form's window reads that way.
UINT BidiFlags(TCustomForm* form) {
  if (!form || !form->HandleAllocated()) return 0;
  return (GetWindowLongA(form->Handle(), GWL_EXSTYLE) & WS_EX_RTLREADING) ? DT_RTLREADING : 0;
}


}  // namespace

bool IsMenuCloseMessage(UINT msg) {
  switch (msg) {
    case WM_MOVE: case WM_SIZE: case WM_ACTIVATE: case WM_KILLFOCUS: case WM_CANCELMODE: case WM_MOUSEACTIVATE:
    case WM_NCLBUTTONDOWN: case WM_NCRBUTTONDOWN: case WM_NCMBUTTONDOWN: case WM_LBUTTONDOWN: case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: case WM_PARENTNOTIFY:
      return true;
    default:
      return false;
  }
}

void SendMenuMessage(TControl* control, UINT msg) {
  if (!control) return;
  auto* w = dynamic_cast<TWinControl*>(control);
  if (w && w->HandleAllocated())
    SendMessageA(w->Handle(), msg, 0, 0);
  else
    control->Perform(msg, 0, 0);
}

void RunWaitingMessagesBeforeFade() {
  if (!Application) return;
  // The code that opens a menu may sit on any form (an MDI child's menu
  // opens in its main form's chain), so every form holds its release.
  std::vector<std::unique_ptr<TFormReleaseHold>> holds;
  if (Screen)
    for (int i = 0; i < Screen->FormCount(); ++i) holds.push_back(std::make_unique<TFormReleaseHold>(Screen->Forms(i)));
  Application->ProcessMessages();
}

// ---- Menu item -------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinMenuItem, TObject)

TskSkinMenuItem::TskSkinMenuItem(TskSkinPopupWindow* window, TMenuItem* menuItem)
    : Window(window), MenuItem(menuItem) {
  ItemRecord = window->ItemRecord;
  if (ItemRecord) {
    ItemPicture = PictureOf(window->SkinData, ItemRecord->ActivePictureIndex);
    if (!ItemPicture) {
      ClearRect(ItemRecord->SkinRect);
      ClearRect(ItemRecord->ActiveSkinRect);
    }
  }
}

bool TskSkinMenuItem::IsSeparator() const { return MenuItem->Caption() == "-"; }

bool TskSkinMenuItem::IsHeader() const {
  const AnsiString& c = MenuItem->Caption();
  return !MenuItem->Enabled() && c.size() >= 2 && c.front() == '-' && c.back() == '-';
}

bool TskSkinMenuItem::Selectable() const { return MenuItem->Enabled() && !IsSeparator(); }

bool TskSkinMenuItem::HasSubmenu() const { return MenuItem->Count() > 0; }

int TskSkinMenuItem::ItemHeight() const { return Window->ItemHeightOf(MenuItem); }

bool TskSkinMenuItem::CanAnimate() const {
  TskSkinData* d = Window->SkinData;
  return ItemRecord && !IsNullRect(ItemRecord->AnimateSkinRect) && d && !d->EmptySkin && d->EnableSkinEffects;
}

bool TskSkinMenuItem::CanMorph() const {
  TskSkinData* d = Window->SkinData;
  return ItemRecord && ItemRecord->Morphing && d && d->EnableSkinEffects;
}

void TskSkinMenuItem::ActivateItem(bool keyboard) {
  Highlighted = true;
  if (CanAnimate()) AnimFrame = 0;
  for (auto* other : Window->Items) {
    if (other != this && other->SubmenuOpen) {
      other->SubmenuOpen = false;
      other->StartItemEffect();
    }
  }
  if (SelectedByKey && !keyboard) {
    StartItemEffect();
  } else if (SubmenuOpen) {
    const int next = Window->SkinMenu->IndexOfWindow(Window) + 1;
    if (next < Window->SkinMenu->WindowCount()) Window->SkinMenu->Window(next)->CloseSubmenus();
  } else {
    StartItemEffect();
    Window->SkinMenu->CheckItem(Window, this, false, keyboard);
  }
  Window->SetHint(MenuItem->WideHint());
}

void TskSkinMenuItem::DeactivateItem() {
  SelectedByKey = false;
  Highlighted = false;
  if (CanAnimate()) AnimFrame = ItemRecord->FrameCount + 1;
  if (!SubmenuOpen) StartItemEffect();
  TskSkinMenu* chain = Window->SkinMenu;
  if (chain->PendingItem == this) {
    chain->SubmenuTimer->Stop();
    chain->PendingItem = nullptr;
  }
}

void TskSkinMenuItem::Execute() {
  SelectedByKey = false;
  if (!SubmenuOpen && MenuItem->Enabled()) Window->SkinMenu->CheckItem(Window, this, true, false);
}

void TskSkinMenuItem::StartItemEffect() {
  if (CanAnimate()) {
    if (Highlighted || ItemRecord->InactiveAnimation) {
      Window->EffectTimer->Start(static_cast<unsigned>(std::max(ItemRecord->AnimateInterval, 1)));
    } else {
      AnimFrame = 0;
      Redraw();
    }
  } else if (CanMorph()) {
    Window->EffectTimer->Start(20);
  } else {
    Redraw();
  }
}

bool TskSkinMenuItem::IsMorphing() {
  const bool a = Highlighted || SubmenuOpen;
  if (!InView) {
    if (MorphFactor != 0) {
      Highlighted = SubmenuOpen = false;
      MorphFactor = 0;
    }
    return false;
  }
  return (a && MorphFactor < 1) || (!a && MorphFactor > 0);
}

void TskSkinMenuItem::MorphStep() {
  const bool a = Highlighted || SubmenuOpen;
  MorphFactor = std::clamp(MorphFactor + (a ? 0.2 : -0.2), 0.0, 1.0);
  // Steps of 0.2 in binary floating point end a hair off the ends.
  if (MorphFactor > 0.999) MorphFactor = 1;
  if (MorphFactor < 0.001) MorphFactor = 0;
  Redraw();
}

void TskSkinMenuItem::Redraw() {
  if (!Window->HandleAllocated() || !InView) return;
  HDC dc = GetDC(Window->Handle());
  TCanvas canvas;
  canvas.SetHandle(dc);
  DrawItem(&canvas);
  canvas.SetHandle(nullptr);
  ReleaseDC(Window->Handle(), dc);
}

void TskSkinMenuItem::DrawItem(TCanvas* canvas) {
  if (!InView) return;
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  if (w <= 0 || h <= 0) return;
  auto b = NewBitmap(w, h);
  if (!ItemRecord) {
    DrawDefault(b->Canvas());
  } else if (IsSeparator()) {
    ComposeHorzSkinImage(ItemRecord->DividerLeftOffset, ItemRecord->DividerRightOffset, b.get(), ItemPicture,
                         ItemRecord->DividerRect, w, h, ItemRecord->DividerStretchEffect);
  } else {
    const bool a = Highlighted || SubmenuOpen;
    if (CanAnimate() && AnimFrame >= 1 && AnimFrame <= ItemRecord->FrameCount) {
      DrawItemImage(b.get(), a, AnimFrame);
    } else if (!CanMorph() || MorphFactor == (a ? 1.0 : 0.0) || (MorphFactor == 0 && !a) ||
               (MorphFactor == 1 && a)) {
      DrawItemImage(b.get(), a, 0);
    } else {
      auto active = NewBitmap(w, h);
      DrawItemImage(b.get(), false, 0);
      DrawItemImage(active.get(), true, 0);
      MorphSkinBitmaps(b.get(), active.get(), MorphFactor, ItemRecord->MorphKind);
    }
  }
  Window->BlendWithScreen(b.get(), ObjectRect.left, ObjectRect.top);
  canvas->Draw(ObjectRect.left, ObjectRect.top, b.get());
}

void TskSkinMenuItem::DrawItemImage(TBitmap* b, bool active, int frame) {
  TskDataSkinMenuItem* rec = ItemRecord;
  TskSkinMenu* chain = Window->SkinMenu;
  TCanvas* c = b->Canvas();
  const int w = b->Width(), h = b->Height();
  // 1. Background.
  RECT source = active ? rec->ActiveSkinRect : rec->SkinRect;
  bool stretch = active ? rec->StretchEffect : rec->InactiveStretchEffect;
  if (frame > 0) {
    const RECT& anim = rec->AnimateSkinRect;
    const int fh = RectHeight(rec->SkinRect), fw = RectWidth(rec->SkinRect);
    if (RectHeight(anim) > fh) {
      const int step = RectHeight(anim) / std::max(rec->FrameCount, 1);
      source = RECT{anim.left, anim.top + (frame - 1) * step, anim.right, anim.top + frame * step};
    } else {
      const int step = RectWidth(anim) / std::max(rec->FrameCount, 1);
      source = RECT{anim.left + (frame - 1) * step, anim.top, anim.left + frame * step, anim.bottom};
      (void)fw;
    }
    if (!rec->InactiveStretchEffect) stretch = rec->StretchEffect;
  }
  if (!active && rec->InactiveTransparent && Window->ItemsBackground) {
    c->CopyRect(RECT{0, 0, w, h}, Window->ItemsBackground->Canvas(), ObjectRect);
  } else if (ItemPicture && !IsNullRect(source)) {
    ComposeHorzSkinImage(rec->ItemLeftOffset, rec->ItemRightOffset, b, ItemPicture, source, w, h, stretch);
  } else {
    // A record without a usable picture: the window's colours.
    c->Brush()->SetColor(active ? TColor(13811126) : clWindow);
    c->FillRect(RECT{0, 0, w, h});
  }
  // 2. Image column and text rectangle.
  int column = Window->Images ? Window->ImageColumnWidth : 16;
  if (!IsNullRect(rec->ImageRect)) column = 0;
  RECT t = rec->TextRect;
  t.right += w - RectWidth(rec->SkinRect);
  if (IsNullRect(rec->TextRect)) t = RECT{0, 0, w, h};
  // 3. Font and colour.
  if (chain->UseSkinFont && !rec->FontName.empty()) {
    c->Font()->SetName(rec->FontName);
    c->Font()->SetStyle(rec->FontStyle);
    c->Font()->SetHeight(rec->FontHeight);
  } else {
    c->Font()->Assign(chain->DefMenuItemFont);
  }
  if (Window->SkinData && Window->SkinData->ResourceStrData())
    c->Font()->SetCharset(Window->SkinData->ResourceStrData()->CharSet());
  TColor color = active ? rec->ActiveFontColor : (MenuItem->Enabled() ? rec->FontColor : rec->UnenabledFontColor);
  c->Font()->SetColor(color);
  c->Brush()->SetStyle(bsClear);
  // 4. A handler of the menu item draws the rest itself.
  if (MenuItem->OnDrawItem) {
    MenuItem->OnDrawItem(this, c, t, active);
    return;
  }
  // 5. A header.
  if (IsHeader()) {
    DrawHeader(c, w, h);
    return;
  }
  // 6. Caption and shortcut.
  RECT tr{t.left + column, t.top, t.right - 16, t.bottom};
  const UINT bidi = BidiFlags(chain->OwnerForm);
  DrawWideText(c, MenuItem->WideCaption(), tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | bidi);
  if (MenuItem->ShortCut() != 0) {
    RECT sr{t.left + column, t.top, t.right - 16, t.bottom};
    DrawWideText(c, ShortCutText(MenuItem), sr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  }
  // 7. Submenu arrow.
  if (HasSubmenu()) {
    const RECT& ar = active && !IsNullRect(rec->ActiveArrowImageRect) ? rec->ActiveArrowImageRect : rec->ArrowImageRect;
    if (!IsNullRect(ar) && ItemPicture) {
      const int left = t.right - RectWidth(ar) - 5;
      DrawTransparentPiece(c, ItemPicture, ar, left + (t.right - left - RectWidth(ar)) / 2,
                           t.top + (RectHeight(t) - RectHeight(ar)) / 2);
    } else {
      DrawArrow(c, RECT{t.right - 7, (t.top + t.bottom) / 2 - 4, t.right - 3, (t.top + t.bottom) / 2 + 4}, color, 2);
    }
  }
  // 8. Image colour.
  if (rec->UseImageColor) color = active ? rec->ActiveImageColor : rec->ImageColor;
  // 9. Image.
  int iw = 0, ih = 0;
  if (ImageSize(iw, ih)) {
    int x = t.left + 2, y = t.top + (RectHeight(t) - ih) / 2;
    if (!IsNullRect(rec->ImageRect)) {
      x = rec->ImageRect.left + (RectWidth(rec->ImageRect) - iw) / 2;
      y = rec->ImageRect.top + (RectHeight(rec->ImageRect) - ih) / 2;
    }
    if (MenuItem->Checked()) {
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(color);
      c->FrameRect(RECT{x - 1, y - 1, x + iw + 1, y + ih + 1});
    }
    DrawImage(c, x, y);
    return;
  }
  // 10. Marks.
  RECT markArea = IsNullRect(rec->ImageRect) ? RECT{t.left + 2, t.top, t.left + 16, t.bottom} : rec->ImageRect;
  const int mx = IsNullRect(rec->ImageRect) ? t.left + 2 : (rec->ImageRect.left + rec->ImageRect.right) / 2 - 4;
  const int my = IsNullRect(rec->ImageRect) ? (t.top + t.bottom) / 2 - 4 : (rec->ImageRect.top + rec->ImageRect.bottom) / 2 - 4;
  const AnsiString& name = MenuItem->Name();
  if (name == "DSF_CLOSE" || name == "TRAY_DSF_CLOSE") return DrawCloseGlyph(c, mx, my, color);
  if (name == "DSF_MINITEM") return DrawMinimizeGlyph(c, mx, my, color);
  if (name == "DSF_MAXITEM") return DrawMaximizeGlyph(c, mx, my, color);
  if (name == "DSF_RESTORE" || name == "TRAY_DSF_RESTORE") return DrawRestoreGlyph(c, mx, my, color);
  if (name == "DSF_ROLLUP") return DrawRollUpGlyph(c, mx, my, color);
  if (name == "DSF_MINTOTRAY") return DrawMinToTrayGlyph(c, mx, my, color);
  if (!MenuItem->Checked()) return;
  const RECT& mark = MenuItem->RadioItem()
                         ? (active && !IsNullRect(rec->ActiveRadioImageRect) ? rec->ActiveRadioImageRect
                                                                              : rec->RadioImageRect)
                         : (active && !IsNullRect(rec->ActiveCheckImageRect) ? rec->ActiveCheckImageRect
                                                                              : rec->CheckImageRect);
  if (!IsNullRect(mark) && ItemPicture) {
    DrawTransparentPiece(c, ItemPicture, mark, markArea.left + (RectWidth(markArea) - RectWidth(mark)) / 2,
                         markArea.top + (RectHeight(markArea) - RectHeight(mark)) / 2);
  } else if (MenuItem->RadioItem()) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(color);
    c->Pen()->SetColor(color);
    c->Ellipse(mx + 1, my + 1, mx + 7, my + 7);
  } else {
    DrawCheckMark(c, mx, my, color);
  }
}

bool TskSkinMenuItem::ImageSize(int& width, int& height) const {
  if (MenuItem->HasBitmap()) {
    width = MenuItem->Bitmap()->Width();
    height = MenuItem->Bitmap()->Height();
    return true;
  }
  TCustomImageList* images = Window->Images;
  if (!images || MenuItem->ImageIndex() < 0 || MenuItem->ImageIndex() >= images->Count()) return false;
  width = images->Width();
  height = images->Height();
  return true;
}

void TskSkinMenuItem::DrawImage(TCanvas* c, int x, int y) {
  if (!MenuItem->HasBitmap()) {
    Window->Images->Draw(c, x, y, MenuItem->ImageIndex(), MenuItem->Enabled());
    return;
  }
  // The item's own picture, its bottom-left colour transparent; a disabled
  // item shows it greyed as the image lists grey theirs.
  TBitmap* picture = MenuItem->Bitmap();
  if (MenuItem->Enabled()) {
    TBitmap copy;
    copy.Assign(picture);
    copy.SetTransparent(true);
    c->Draw(x, y, &copy);
    return;
  }
  TImageList list;
  list.SetSize(picture->Width(), picture->Height());
  list.AddMasked(picture, picture->TransparentColor());
  list.Draw(c, x, y, 0, false);
}

void TskSkinMenuItem::DrawHeader(TCanvas* c, int w, int h) {
  const WideString text = HeaderText(MenuItem);
  TskSkinData* data = Window->SkinData;
  auto* rec = FindControlRecord<TskDataSkinCustomControl>(data, "menuheader");
  if (!rec) rec = FindControlRecord<TskDataSkinCustomControl>(data, "label");
  TBitmap* picture = rec ? PictureOf(data, rec->PictureIndex) : nullptr;
  if (!picture || IsNullRect(rec->SkinRect)) {
    RECT r{0, 0, w, h};
    DrawWideText(c, text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return;
  }
  // The header picture at the item's width, its ends kept, with the text
  // in its text area; the whole centred in the item's height.
  const int sw = RectWidth(rec->SkinRect), hh = RectHeight(rec->SkinRect);
  auto header = NewBitmap(w, hh);
  ComposeHorzSkinImage(rec->LeftTopPoint.x, sw - rec->RightTopPoint.x, header.get(), picture, rec->SkinRect, w, hh,
                       rec->StretchEffect);
  TCanvas* hc = header->Canvas();
  hc->Font()->Assign(c->Font());
  if (auto* label = dynamic_cast<TskDataSkinLabelControl*>(rec)) {
    if (!label->FontName.empty()) hc->Font()->SetName(label->FontName);
    if (label->FontHeight != 0) hc->Font()->SetHeight(label->FontHeight);
    hc->Font()->SetColor(label->FontColor);
  }
  hc->Font()->SetCharset(c->Font()->Charset());
  hc->Brush()->SetStyle(bsClear);
  RECT area = rec->ClientRect;
  if (IsNullRect(area))
    area = RECT{0, 0, w, hh};
  else
    area.right += w - sw;
  DrawWideText(hc, text, area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  c->Draw(0, (h - hh) / 2, header.get());
}

void TskSkinMenuItem::DrawDefault(TCanvas* c) {
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  TskSkinMenu* chain = Window->SkinMenu;
  const int column = Window->Images ? Window->ImageColumnWidth : 19;
  c->Font()->Assign(chain->DefMenuItemFont);
  if (Window->SkinData && Window->SkinData->ResourceStrData())
    c->Font()->SetCharset(Window->SkinData->ResourceStrData()->CharSet());
  const bool a = (Highlighted || SubmenuOpen) && !IsSeparator();
  TColor text = clWindowText;
  if (a) {
    c->Brush()->SetColor(TColor(13811126));
    c->FillRect(RECT{0, 0, w, h});
    c->Brush()->SetColor(TColor(8388608));
    c->FrameRect(RECT{0, 0, w, h});
  } else {
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(RECT{0, 0, column, h});
    c->Brush()->SetColor(clWindow);
    c->FillRect(RECT{column, 0, w, h});
    if (!MenuItem->Enabled()) text = clBtnShadow;
  }
  if (IsSeparator()) {
    c->Pen()->SetColor(clBtnShadow);
    c->MoveTo(column + 2, h / 2);
    c->LineTo(w, h / 2);
    return;
  }
  RECT r{2, 2, w - 2, h - 2};
  c->Font()->SetColor(text);
  c->Brush()->SetStyle(bsClear);
  if (IsHeader()) {
    RECT hr{0, 0, w, h};
    DrawWideText(c, HeaderText(MenuItem), hr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return;
  }
  RECT tr{r.left + column, r.top, r.right - 19, r.bottom};
  const UINT bidi = BidiFlags(chain->OwnerForm);
  DrawWideText(c, MenuItem->WideCaption(), tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | bidi);
  if (MenuItem->ShortCut() != 0) DrawWideText(c, ShortCutText(MenuItem), tr, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  const int my = (r.top + r.bottom) / 2 - 4;
  if (HasSubmenu()) {
    // The arrow: four vertical lines of a triangle pointing right.
    c->Pen()->SetColor(text);
    for (int i = 0; i < 4; ++i) {
      c->MoveTo(r.right - 10 + i, my + i);
      c->LineTo(r.right - 10 + i, my + 8 - i - 1);
    }
  }
  int iw = 0, ih = 0;
  if (ImageSize(iw, ih)) {
    const int x = r.left + 2, y = (h - ih) / 2;
    if (MenuItem->Checked()) {
      c->Brush()->SetStyle(bsSolid);
      c->Brush()->SetColor(text);
      c->FrameRect(RECT{x - 1, y - 1, x + iw + 1, y + ih + 1});
    }
    DrawImage(c, x, y);
    return;
  }
  const AnsiString& name = MenuItem->Name();
  const int mx = r.left + 2;
  if (name == "DSF_CLOSE" || name == "TRAY_DSF_CLOSE") return DrawCloseGlyph(c, mx, my, text);
  if (name == "DSF_MINITEM") return DrawMinimizeGlyph(c, mx, my, text);
  if (name == "DSF_MAXITEM") return DrawMaximizeGlyph(c, mx, my, text);
  if (name == "DSF_RESTORE" || name == "TRAY_DSF_RESTORE") return DrawRestoreGlyph(c, mx, my, text);
  if (name == "DSF_ROLLUP") return DrawRollUpGlyph(c, mx, my, text);
  if (name == "DSF_MINTOTRAY") return DrawMinToTrayGlyph(c, mx, my, text);
  if (!MenuItem->Checked()) return;
  if (MenuItem->RadioItem()) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(text);
    c->Pen()->SetColor(text);
    c->Ellipse(r.left + 3, my + 1, r.left + 9, my + 7);
  } else {
    DrawCheckMark(c, mx, my, text);
  }
}

// ---- Popup window -----------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinPopupWindow, TCustomControl)

TskSkinPopupWindow::TskSkinPopupWindow(TskSkinMenu* skinMenu)
    : TCustomControl(skinMenu), SkinMenu(skinMenu), releaseState_(skinMenu->release_) {
  visible_ = false;
  AlphaBlend = skinMenu->AlphaBlend;
  AlphaBlendValue = skinMenu->AlphaBlendValue;
  AlphaBlendAnimation = skinMenu->AlphaBlendAnimation;
  MouseTimer = new TskClockTimer(this);
  MouseTimer->OnTick = TNotifyEvent(this, &TskSkinPopupWindow::MouseTimerTick);
  EffectTimer = new TskClockTimer(this);
  EffectTimer->OnTick = TNotifyEvent(this, &TskSkinPopupWindow::EffectTimerTick);
  ScrollTimer = new TskClockTimer(this);
  ScrollTimer->OnTick = TNotifyEvent(this, &TskSkinPopupWindow::ScrollTimerTick);
  ShowTimer = new TskClockTimer(this);
  ShowTimer->OnTick = TNotifyEvent(this, &TskSkinPopupWindow::ShowTimerTick);
}

TskSkinPopupWindow::~TskSkinPopupWindow() {
  *alive_ = false;
  Destroying();
  MouseTimer->Stop();
  EffectTimer->Stop();
  ScrollTimer->Stop();
  ShowTimer->Stop();
  for (auto* item : Items) delete item;
  Items.clear();
  delete ItemsBackground;
  delete ScreenEffect;
  delete ScreenCapture;
  // The region, once handed to the window, belongs to the system.
}

void TskSkinPopupWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style = WS_POPUP;
  params.ExStyle = WS_EX_TOOLWINDOW;
  params.WndParent = nullptr;
  params.WindowClass.style |= CS_SAVEBITS;
  if (SkinIsWindowsXPOrLater()) params.WindowClass.style |= CS_DROPSHADOW;
}

void TskSkinPopupWindow::WMMouseActivate(TMessage& m) { m.Result = MA_NOACTIVATE; }

void TskSkinPopupWindow::WMEraseBkgnd(TMessage& m) {
  DrawWindow(reinterpret_cast<HDC>(m.WParam));
  m.Result = 1;
}

void TskSkinPopupWindow::PaintWindow(HDC dc) { DrawWindow(dc); }

void TskSkinPopupWindow::WndProc(TMessage& m) {
  // Every message of the window runs as a handler of its chain: a window
  // closed meanwhile (by a caller's handler called from here) is freed
  // only once the message has been handled. The scope holds the chain's
  // state itself, which outlives a chain freed meanwhile.
  TskSkinMenu::THandlerScope scope(releaseState_);
  TCustomControl::WndProc(m);
}

int TskSkinPopupWindow::ItemHeightOf(TMenuItem* item) const {
  const bool separator = item->Caption() == "-";
  if (ItemRecord && !IsNullRect(separator ? ItemRecord->DividerRect : ItemRecord->SkinRect))
    return RectHeight(separator ? ItemRecord->DividerRect : ItemRecord->SkinRect);
  return separator ? 4 : SkinMenu->DefMenuItemHeight;
}

void TskSkinPopupWindow::AddChildren(TMenuItem* item, int& skip) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* child = item->Items(i);
    if (skip > 0) {
      --skip;
      continue;
    }
    if (!child->Visible() || child->LineReduced()) continue;
    Items.push_back(new TskSkinMenuItem(this, child));
    SkinMenu->WatchItem(child);
  }
}

void TskSkinPopupWindow::TakeSkin() {
  // Taken when the items are built, after any waiting messages ran: one of
  // them may have freed the skin or loaded another into it.
  SkinData = SkinMenu->SkinData;
  PopupRecord = SkinData && !SkinData->EmptySkin ? SkinData->PopupWindow : nullptr;
  WindowPicture = MaskPicture = nullptr;
  if (PopupRecord) {
    WindowPicture = PictureOf(SkinData, PopupRecord->WindowPictureIndex);
    MaskPicture = PictureOf(SkinData, PopupRecord->MaskPictureIndex);
    // A frame picture beyond the picture list: the default look.
    if (!WindowPicture) PopupRecord = nullptr;
  }
}

bool TskSkinPopupWindow::StillOpen() const {
  return SkinMenu->IndexOfWindow(const_cast<TskSkinPopupWindow*>(this)) < SkinMenu->WindowCount();
}

bool TskSkinPopupWindow::BuildItems(TMenuItem* first, TMenuItem* second, int startIndex) {
  // 0. The items' actions bring them up to date first. Their handlers may
  // change the menu: what is listed is read afterwards, and a handler that
  // freed the items listed, or closed the menu, leaves nothing to show.
  {
    const TFreedWatch parents{first, second};
    for (TMenuItem* parent : {first, second}) {
      if (!parent || parents.Freed()) continue;
      std::vector<TMenuItem*> children;
      for (int i = 0; i < parent->Count(); ++i) children.push_back(parent->Items(i));
      TFreedWatch gone;
      for (TMenuItem* child : children) gone.Watch(child);
      for (TMenuItem* child : children) {
        if (parents.Freed() || gone.Freed(child)) continue;
        if (child->Visible()) child->InitiateAction();
      }
    }
    if (parents.Freed()) {
      if (StillOpen()) SkinMenu->CloseFrom(SkinMenu->IndexOfWindow(this));
      return false;
    }
    if (!StillOpen()) return false;
  }
  TakeSkin();
  // 1. Item record and font.
  TskDataSkinMenuItem* rec = FindItemRecord(SkinData, "MENUITEM", "menuitem");
  // A skin with an item record but no usable window record still draws
  // its items from the record, in the plain window.
  ItemRecord = rec;
  if (PopupRecord && rec && SkinMenu->UseSkinFont && !rec->FontName.empty()) {
    Canvas()->Font()->SetName(rec->FontName);
    Canvas()->Font()->SetHeight(rec->FontHeight);
    Canvas()->Font()->SetStyle(rec->FontStyle);
    Canvas()->Font()->SetCharset(SkinMenu->DefMenuItemFont->Charset());
  } else {
    Canvas()->Font()->Assign(SkinMenu->DefMenuItemFont);
  }
  // 2. Redundant separators go, then the images of the owning menu.
  ShownParents[0] = first;
  ShownParents[1] = second;
  SkinMenu->WatchItem(first);
  SkinMenu->WatchItem(second);
  TMenu* menu = first->GetParentMenu();
  if (menu && menu->AutoLineReduction() == maAutomatic) {
    first->RethinkLines();
    if (second) second->RethinkLines();
  }
  Images = menu ? menu->Images() : nullptr;
  // The window draws with the image list until it closes: the chain
  // follows it and closes the menu when it is freed.
  SkinMenu->WatchDrawnWith(Images);
  ImageColumnWidth = Images ? Images->Width() + 5 : 16;
  // 3. Items.
  for (auto* item : Items) delete item;
  Items.clear();
  int skip = startIndex;
  AddChildren(first, skip);
  if (second) AddChildren(second, skip);
  // 4. Size.
  ScrollIndex = 0;
  VisibleCount = ItemCount();
  Scrolling = ScrollByMaxItems = false;
  int textWidth = 0;
  {
    // Measured on a memory canvas: the window may have no handle yet.
    TBitmap measure;
    MakeMeasuringBitmap(measure);
    measure.Canvas()->Font()->Assign(Canvas()->Font());
    for (auto* item : Items)
      textWidth = std::max(textWidth, MenuTextWidth(measure.Canvas(), ItemText(item->MenuItem)) + 2);
  }
  int w = textWidth + ImageColumnWidth + 16;
  int frameHeight = 6;
  if (PopupRecord && ItemRecord) {
    w += WindowPicture->Width() + ItemRecord->TextRect.left + RectWidth(ItemRecord->SkinRect) -
         ItemRecord->TextRect.right + PopupRecord->ItemsRect.left - PopupRecord->ItemsRect.right;
    frameHeight = WindowPicture->Height() + PopupRecord->ItemsRect.top - PopupRecord->ItemsRect.bottom;
  } else if (PopupRecord) {
    // A skinned frame without an item record: default-look items inside it.
    w += 10 + WindowPicture->Width() + PopupRecord->ItemsRect.left - PopupRecord->ItemsRect.right;
    frameHeight = WindowPicture->Height() + PopupRecord->ItemsRect.top - PopupRecord->ItemsRect.bottom;
  } else {
    // The default-look items draw their text 2 + 19 pixels in from each
    // side of the 3-pixel frame: room for that too, so no caption is cut.
    w += 10 + 6;
  }
  int h = 0;
  const int maxItems = SkinMenu->MaxMenuItemsInWindow;
  if (maxItems > 0 && maxItems < ItemCount()) {
    const int itemHeight = ItemRecord && !IsNullRect(ItemRecord->SkinRect) ? RectHeight(ItemRecord->SkinRect)
                                                                           : SkinMenu->DefMenuItemHeight;
    h = maxItems * itemHeight + frameHeight + 2 * kMarkerHeight;
    Scrolling = ScrollByMaxItems = true;
  } else {
    for (auto* item : Items) h += item->ItemHeight();
    h += frameHeight;
  }
  const RECT& area = SkinMenu->ScreenArea;
  if (h > RectHeight(area)) {
    h = RectHeight(area);
    Scrolling = true;
  }
  SetBounds(Left(), Top(), w, h);
  // 5. Corner points and the items rectangle for this size.
  if (PopupRecord) {
    const int dw = w - WindowPicture->Width(), dh = h - WindowPicture->Height();
    NewLTPoint = PopupRecord->LeftTopPoint;
    NewRTPoint = POINT{PopupRecord->RightTopPoint.x + dw, PopupRecord->RightTopPoint.y};
    NewLBPoint = POINT{PopupRecord->LeftBottomPoint.x, PopupRecord->LeftBottomPoint.y + dh};
    NewRBPoint = POINT{PopupRecord->RightBottomPoint.x + dw, PopupRecord->RightBottomPoint.y + dh};
    ItemsRect = PopupRecord->ItemsRect;
    ItemsRect.right += dw;
    ItemsRect.bottom += dh;
  } else {
    ItemsRect = RECT{3, 3, w - 3, h - 3};
  }
  // 6. Layout and region.
  LayoutItems();
  if (MaskPicture) MakeRegion();
  return true;
}

void TskSkinPopupWindow::LayoutItems() {
  VisibleCount = 0;
  int y = ItemsRect.top + (Scrolling ? kMarkerHeight : 0);
  const int bottom = ItemsRect.bottom - (Scrolling ? kMarkerHeight : 0);
  int last = ScrollIndex - 1;
  for (int i = ScrollIndex; i < ItemCount(); ++i) {
    TskSkinMenuItem* item = Item(i);
    const int h = item->ItemHeight();
    item->ObjectRect = RECT{ItemsRect.left, y, ItemsRect.right, y + h};
    if (y + h > bottom) break;
    item->InView = true;
    ++VisibleCount;
    last = i;
    y += h;
  }
  if (Scrolling) {
    for (int i = 0; i < ItemCount(); ++i)
      if (i < ScrollIndex || i > last) Item(i)->InView = false;
  }
}

bool TskSkinPopupWindow::LastItemInView() const { return ItemCount() == 0 || Item(ItemCount() - 1)->InView; }

int TskSkinPopupWindow::LastTopIndex() const {
  const int room = ItemsRect.bottom - ItemsRect.top - (Scrolling ? 2 * kMarkerHeight : 0);
  int used = 0, top = ItemCount();
  while (top > 0 && used + Item(top - 1)->ItemHeight() <= room) {
    used += Item(top - 1)->ItemHeight();
    --top;
  }
  return std::min(top, std::max(ItemCount() - 1, 0));
}

void TskSkinPopupWindow::MakeRegion() {
  const TskDataSkinPopupWindow* r = PopupRecord;
  HRGN rgn = CreateSkinFormRegion(r->LeftTopPoint, r->RightTopPoint, r->LeftBottomPoint, r->RightBottomPoint,
                                  r->ItemsRect, NewLTPoint, NewRTPoint, NewLBPoint, NewRBPoint, ItemsRect,
                                  MaskPicture, Width(), Height());
  // The window takes the region over (and deletes the one it had): it is
  // the system's from here on and never deleted by us.
  SetWindowRgn(Handle(), rgn, TRUE);
  region_ = rgn;
}

void TskSkinPopupWindow::CalcPosition(const RECT& r, bool isSubMenu, bool openUpward) {
  const RECT& a = SkinMenu->ScreenArea;
  const int w = Width(), h = Height();
  const bool free = Scrolling && !ScrollByMaxItems;
  bool moved = false;
  int y;
  const bool upperHalf = r.top < a.top + RectHeight(a) / 2;
  if (free) {
    y = a.top;
  } else if (isSubMenu) {
    y = r.top - ItemsRect.top;
    if (y + h > a.bottom) {
      y = upperHalf ? a.bottom - h : std::max(static_cast<int>(r.bottom - h + ItemsRect.top), static_cast<int>(a.top));
    }
  } else if (openUpward) {
    if (r.top - h >= a.top) {
      y = r.top - h;
    } else if (upperHalf) {
      y = r.bottom;
      if (y + h > a.bottom) {
        y = a.bottom - h;
        moved = true;
      }
    } else {
      y = a.top;
      moved = true;
    }
  } else {
    if (r.bottom + h <= a.bottom) {
      y = r.bottom;
    } else if (upperHalf) {
      y = a.bottom - h;
      moved = true;
    } else {
      y = r.top - h;
      if (y < a.top) {
        y = a.top;
        moved = true;
      }
    }
  }
  int x;
  if (isSubMenu || free || moved) {
    x = r.right + 1;
    if (r.right + w + 1 > a.right) x = r.left - w - 1;
  } else {
    x = r.left;
    if (x + w > a.right)
      x = a.right - w;
    else if (x < a.left)
      x = a.left;
  }
  PopupPos = POINT{x, y};
  SetBounds(x, y, w, h);
}

bool TskSkinPopupWindow::FadesIn() {
  return IsWindows2000OrLater() && AlphaBlend && AlphaBlendAnimation && SkinMenu->IndexOfWindow(this) == 0;
}

bool TskSkinPopupWindow::RunWaitingMessagesIfFading(TMenuItem* first, TMenuItem* second) {
  if (!FadesIn()) return true;
  // The waiting messages run before the items are built: one among them
  // may free a menu item, which an item built before would still point to.
  const std::shared_ptr<bool> alive = alive_;
  const TFreedWatch parents{first, second};
  RunWaitingMessagesBeforeFade();
  // A message among them closed this menu, or opened another in its
  // place: this window is freed, or waits to be.
  if (!*alive || SkinMenu->IndexOfWindow(this) >= SkinMenu->WindowCount()) return false;
  // It freed the item whose children the menu was to list: nothing is
  // left to show.
  if (parents.Freed()) {
    SkinMenu->Hide();
    return false;
  }
  return true;
}

void TskSkinPopupWindow::Show(const RECT& r, bool isSubMenu, bool openUpward) {
  const bool layered = IsWindows2000OrLater();
  const bool fade = FadesIn();
  // Nothing to show (every item hidden, or the waiting messages took them
  // all away): no window, and for the first level no menu.
  if (ItemCount() == 0) {
    const int index = SkinMenu->IndexOfWindow(this);
    if (index == 0)
      SkinMenu->Hide();
    else
      SkinMenu->CloseFrom(index);
    return;
  }
  CalcPosition(r, isSubMenu, openUpward);
  if (AlphaBlend && !layered) {
    // The screen is captured once the menus beneath have had time to draw.
    ShowTimer->Start(100);
    return;
  }
  if (PopupRecord && PopupRecord->CursorIndex != -1 && SkinData)
    SetCursor(static_cast<TCursor>(static_cast<int16_t>(SkinData->StartCursorIndex + PopupRecord->CursorIndex)));
  HWND wnd = Handle();
  if (layered && AlphaBlend) {
    SetWindowLongA(wnd, GWL_EXSTYLE, GetWindowLongA(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    SetWindowAlpha(wnd, fade ? 0 : AlphaBlendValue);
  }
  ShowAndActivate(fade);
}

void TskSkinPopupWindow::ShowAndActivate(bool fade) {
  HWND wnd = Handle();
  SetWindowPos(wnd, HWND_TOPMOST, PopupPos.x, PopupPos.y, Width(), Height(),
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  visible_ = true;
  if (fade) {
    const int step = std::max(AlphaBlendValue / 15, 1);
    for (int alpha = step; alpha < AlphaBlendValue; alpha += step) {
      SetWindowAlpha(wnd, alpha);
      UpdateWindow(wnd);
      Sleep(5);
    }
    SetWindowAlpha(wnd, AlphaBlendValue);
  }
  MouseTimer->Start(50);
  ActiveIndex = -1;
  for (int i = 0; i < ItemCount(); ++i) {
    if (Item(i)->Selectable()) {
      Item(i)->SelectedByKey = true;
      ActiveIndex = i;
      Item(i)->ActivateItem(true);
      break;
    }
  }
}

void TskSkinPopupWindow::ShowTimerTick(TObject*) {
  TskSkinMenu::THandlerScope scope(SkinMenu);
  ShowTimer->Stop();
  // What the screen shows under the window, one pixel more each way.
  delete ScreenEffect;
  ScreenEffect = nullptr;
  if (!ScreenCapture) ScreenCapture = new TBitmap;
  ScreenCapture->SetPixelFormat(pf24bit);
  ScreenCapture->SetSize(Width() + 1, Height() + 1);
  HDC screen = GetDC(nullptr);
  BitBlt(ScreenCapture->Canvas()->Handle(), 0, 0, Width() + 1, Height() + 1, screen, PopupPos.x, PopupPos.y,
         SRCCOPY);
  ReleaseDC(nullptr, screen);
  ScreenEffect = new TskEffectBmp(ScreenCapture->Handle());
  if (PopupRecord && PopupRecord->CursorIndex != -1 && SkinData)
    SetCursor(static_cast<TCursor>(static_cast<int16_t>(SkinData->StartCursorIndex + PopupRecord->CursorIndex)));
  ShowAndActivate(false);
}

void TskSkinPopupWindow::BlendWithScreen(TBitmap* b, int x, int y) {
  if (!ScreenEffect) return;
  TskEffectBmp picture(b->Handle());
  const int w = std::min(b->Width(), ScreenEffect->Width() - x), h = std::min(b->Height(), ScreenEffect->Height() - y);
  if (x < 0 || y < 0 || w <= 0 || h <= 0) return;
  picture.MorphRect(ScreenEffect, RECT{0, 0, w, h}, 1.0 - AlphaBlendValue / 255.0, x, y);
  picture.Draw(b->Canvas()->Handle(), 0, 0);
}

void TskSkinPopupWindow::PopupAtRect(const RECT& r, TMenuItem* menuItem, int startIndex, bool isSubMenu,
                                     bool openUpward) {
  TskSkinMenu::THandlerScope scope(SkinMenu);
  if (!RunWaitingMessagesIfFading(menuItem, nullptr)) return;
  if (!BuildItems(menuItem, nullptr, startIndex)) return;
  Show(r, isSubMenu, openUpward);
}

void TskSkinPopupWindow::PopupAtRect2(const RECT& r, TMenuItem* firstItem, TMenuItem* secondItem, int startIndex,
                                      bool isSubMenu, bool openUpward) {
  TskSkinMenu::THandlerScope scope(SkinMenu);
  if (!RunWaitingMessagesIfFading(firstItem, secondItem)) return;
  if (!BuildItems(firstItem, secondItem, startIndex)) return;
  if (SkinData && SkinData->ResourceStrData())
    Canvas()->Font()->SetCharset(SkinData->ResourceStrData()->CharSet());
  else
    Canvas()->Font()->SetCharset(SkinMenu->DefMenuItemFont->Charset());
  Show(r, isSubMenu, openUpward);
}

// ---- Painting ---------------------------------------------------------------------------

void TskSkinPopupWindow::MakeBackground(TBitmap* b) {
  const int w = b->Width(), h = b->Height();
  if (PopupRecord) {
    const TskDataSkinPopupWindow* r = PopupRecord;
    ComposeSkinImage(r->LeftTopPoint, r->RightTopPoint, r->LeftBottomPoint, r->RightBottomPoint, r->ItemsRect,
                     NewLTPoint, NewRTPoint, NewLBPoint, NewRBPoint, ItemsRect, b, WindowPicture,
                     RECT{0, 0, WindowPicture->Width(), WindowPicture->Height()}, w, h, true, r->LeftStretch,
                     r->TopStretch, r->RightStretch, r->BottomStretch, r->StretchEffect, r->StretchType);
  } else {
    TCanvas* c = b->Canvas();
    const int column = Images ? ImageColumnWidth + 3 : 22;
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(RECT{0, 0, column, h});
    c->Brush()->SetColor(clWindow);
    c->FillRect(RECT{column, 0, w, h});
    c->Brush()->SetColor(clBtnShadow);
    c->FrameRect(RECT{0, 0, w, h});
    c->Brush()->SetColor(clWindow);
    c->FrameRect(RECT{1, 1, w - 1, h - 1});
  }
  // Items that let the background show through take it unblended: the
  // item picture is blended with the screen once, as a whole.
  if (ItemRecord && ItemRecord->InactiveTransparent) {
    if (!ItemsBackground) ItemsBackground = new TBitmap;
    ItemsBackground->Assign(b);
  }
  BlendWithScreen(b, 0, 0);
}

RECT TskSkinPopupWindow::UpMarkerRect() const {
  if (!PopupRecord) return RECT{3, 3, Width() - 3, 13};
  return RECT{ItemsRect.left, ItemsRect.top, ItemsRect.right, ItemsRect.top + kMarkerHeight};
}

RECT TskSkinPopupWindow::DownMarkerRect() const {
  if (!PopupRecord) return RECT{3, Height() - 10, Width() - 3, Height() - 3};
  return RECT{ItemsRect.left, ItemsRect.bottom - kMarkerHeight, ItemsRect.right, ItemsRect.bottom};
}

void TskSkinPopupWindow::DrawItemsStrip(TCanvas* canvas, const RECT& r) {
  TskDataSkinMenuItem* rec = FindItemRecord(SkinData, "menuitem", "MENUITEM");
  if (!PopupRecord || !rec || IsNullRect(r)) return;
  if (rec->InactiveTransparent && ItemsBackground) {
    canvas->CopyRect(r, ItemsBackground->Canvas(), r);
    return;
  }
  TBitmap* picture = PictureOf(SkinData, rec->ActivePictureIndex);
  if (!picture || IsNullRect(rec->SkinRect)) return;
  auto b = NewBitmap(RectWidth(r), RectHeight(r));
  ComposeHorzSkinImage(rec->ItemLeftOffset, rec->ItemRightOffset, b.get(), picture, rec->SkinRect, RectWidth(r),
                       RectHeight(r), rec->InactiveStretchEffect);
  canvas->Draw(r.left, r.top, b.get());
}

void TskSkinPopupWindow::DrawScrollMarkers(TCanvas* canvas) {
  const RECT up = UpMarkerRect(), down = DownMarkerRect();
  for (int kind : {1, 2}) {
    const RECT& r = kind == 1 ? up : down;
    TColor color;
    if (PopupRecord) {
      DrawItemsStrip(canvas, r);
      color = ScrollMode == kind ? PopupRecord->ScrollMarkerActiveColor : PopupRecord->ScrollMarkerColor;
    } else {
      canvas->Brush()->SetColor(clWindow);
      canvas->FillRect(r);
      color = ScrollMode == kind ? clBtnText : clBtnShadow;
    }
    DrawArrow(canvas, r, color, kind == 1 ? 3 : 4);
  }
}

void TskSkinPopupWindow::DrawWindow(HDC dc) {
  if (Width() <= 0 || Height() <= 0) return;
  // An item's drawing handler may free menu items: the menu then closes,
  // and this window, kept until its message has been handled, draws no
  // more.
  auto b = NewBitmap(Width(), Height());
  MakeBackground(b.get());
  int lastBottom = ItemsRect.top + (Scrolling ? kMarkerHeight : 0);
  for (auto* item : Items) {
    if (!item->InView || !item->MenuItem) continue;
    item->DrawItem(b->Canvas());
    if (!StillOpen()) return;
    lastBottom = item->ObjectRect.bottom;
  }
  if (Scrolling) {
    DrawScrollMarkers(b->Canvas());
    const RECT down = DownMarkerRect();
    RECT gap{ItemsRect.left, lastBottom, ItemsRect.right, down.top};
    if (PopupRecord)
      DrawItemsStrip(b->Canvas(), gap);
    else if (!IsNullRect(gap)) {
      b->Canvas()->Brush()->SetColor(clWindow);
      b->Canvas()->FillRect(gap);
    }
  }
  BitBlt(dc, 0, 0, Width(), Height(), b->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TskSkinPopupWindow::RedrawNow() {
  if (!HandleAllocated()) return;
  HDC dc = GetDC(Handle());
  DrawWindow(dc);
  ReleaseDC(Handle(), dc);
}

// ---- Scrolling ---------------------------------------------------------------------------

void TskSkinPopupWindow::ScrollUp(bool wrap) {
  if (ScrollIndex > 0)
    --ScrollIndex;
  else if (wrap)
    ScrollIndex = LastTopIndex();
  LayoutItems();
  RedrawNow();
}

void TskSkinPopupWindow::ScrollDown(bool wrap) {
  if (!LastItemInView())
    ++ScrollIndex;
  else if (wrap)
    ScrollIndex = 0;
  LayoutItems();
  RedrawNow();
}

void TskSkinPopupWindow::StartScroll(int mode) {
  ScrollMode = mode;
  ShowTimer->Stop();
  RedrawNow();
  CloseSubmenus();
  ScrollTimer->Start(100);
}

void TskSkinPopupWindow::StopScroll() {
  ScrollMode = 0;
  ScrollTimer->Stop();
  RedrawNow();
}

void TskSkinPopupWindow::ScrollTimerTick(TObject*) {
  TskSkinMenu::THandlerScope scope(SkinMenu);
  // The mouse timer ends the scroll when the cursor leaves the markers;
  // each tick here scrolls one item until no further scroll is possible.
  if (ScrollMode == 1 && ScrollIndex > 0)
    ScrollUp(false);
  else if (ScrollMode == 2 && !LastItemInView())
    ScrollDown(false);
  if ((ScrollMode == 1 && ScrollIndex == 0) || (ScrollMode == 2 && LastItemInView()) || ScrollMode == 0) StopScroll();
}

// ---- Mouse -------------------------------------------------------------------------------

int TskSkinPopupWindow::ItemAt(int x, int y) const {
  const POINT p{x, y};
  for (int i = 0; i < ItemCount(); ++i)
    if (Item(i)->InView && PtInRect(&Item(i)->ObjectRect, p)) return i;
  return -1;
}

void TskSkinPopupWindow::MouseTimerTick(TObject*) {
  TskSkinMenu::THandlerScope scope(SkinMenu);
  POINT screen;
  GetCursorPos(&screen);
  POINT p = screen;
  ::ScreenToClient(Handle(), &p);
  if (p.x == LastMousePos.x && p.y == LastMousePos.y) return;
  HWND under = WindowFromPoint(screen);
  if (under == Handle()) {
    MouseMoveAt(p.x, p.y);
  } else if (Scrolling && ScrollMode != 0) {
    StopScroll();
  }
  LastMousePos = p;
}

void TskSkinPopupWindow::MouseMoveAt(int x, int y) {
  TskSkinMenu::THandlerScope scope(SkinMenu);
  const POINT p{x, y};
  if (Scrolling) {
    const RECT up = UpMarkerRect(), down = DownMarkerRect();
    if (ScrollMode == 0) {
      if (PtInRect(&up, p) && ScrollIndex > 0)
        StartScroll(1);
      else if (PtInRect(&down, p) && !LastItemInView())
        StartScroll(2);
    } else if (!PtInRect(&up, p) && !PtInRect(&down, p)) {
      StopScroll();
    }
  }
  const int index = ItemAt(x, y);
  if (index < 0) return;
  if (index == ActiveIndex) {
    TskSkinMenuItem* item = Item(index);
    if (item->SelectedByKey) {
      item->SelectedByKey = false;
      if (item->HasSubmenu()) item->ActivateItem(false);
    }
    return;
  }
  OldActiveIndex = ActiveIndex;
  ActiveIndex = index;
  if (OldActiveIndex >= 0 && Item(OldActiveIndex)->Selectable()) Item(OldActiveIndex)->DeactivateItem();
  if (Item(index)->Selectable()) Item(index)->ActivateItem(false);
}

void TskSkinPopupWindow::MouseUpAt(TMouseButton button, int x, int y) {
  TskSkinMenu::THandlerScope scope(SkinMenu);
  MouseMoveAt(x, y);
  if (button != mbLeft || ItemAt(x, y) < 0) return;
  TskSkinMenuItem* item = ActiveItem();
  if (item && !item->IsSeparator()) item->Execute();
}

void TskSkinPopupWindow::MouseUp(TMouseButton button, TShiftState, int x, int y) { MouseUpAt(button, x, y); }

// ---- Keys ---------------------------------------------------------------------------------

void TskSkinPopupWindow::KeyDown(WORD key) {
  if (!HandleAllocated() || !IsWindowVisible(Handle())) return;
  TskSkinMenu::THandlerScope scope(SkinMenu);
  // 1. Accelerator.
  if (const wchar_t ch = CharOfKey(key)) {
    for (int i = 0; i < ItemCount(); ++i) {
      if (!IsAccelChar(ch, Item(i)->MenuItem->WideCaption())) continue;
      if (ActiveIndex != i) {
        if (ActiveIndex >= 0) Item(ActiveIndex)->DeactivateItem();
        OldActiveIndex = ActiveIndex;
        ActiveIndex = i;
        Item(i)->ActivateItem(false);
      }
      Item(i)->Execute();
      return;
    }
  }
  TskSkinMenu* chain = SkinMenu;
  switch (key) {
    case VK_RETURN:
      if (ActiveItem()) ActiveItem()->Execute();
      break;
    case VK_ESCAPE:
    case VK_LEFT:
      if (chain->WindowCount() >= 2) {
        TskSkinPopupWindow* before = chain->Window(chain->WindowCount() - 2);
        if (TskSkinMenuItem* item = before->ActiveItem()) {
          item->SubmenuOpen = false;
          item->StartItemEffect();
        }
        chain->CloseFrom(chain->WindowCount() - 1);
      } else if (key == VK_ESCAPE) {
        chain->Hide();
      }
      break;
    case VK_UP:
      SelectPrev();
      break;
    case VK_DOWN:
      SelectNextItem();
      break;
    case VK_RIGHT:
      if (ActiveItem() && ActiveItem()->HasSubmenu()) ActiveItem()->Execute();
      break;
    default:
      break;
  }
}

void TskSkinPopupWindow::SelectNextItem() {
  if (ItemCount() == 0) return;
  if (Scrolling && ScrollMode == 0 && ActiveItem() && ActiveItem()->InView &&
      (ActiveIndex + 1 >= ItemCount() || !Item(ActiveIndex + 1)->InView) && !LastItemInView())
    ScrollDown(true);
  const int from = (ActiveIndex < 0 || ActiveIndex >= ItemCount() - 1) ? 0 : ActiveIndex + 1;
  int found = -1;
  for (int i = from; i < ItemCount(); ++i) {
    if (Item(i)->Selectable()) {
      found = i;
      break;
    }
  }
  if (found < 0 || found == ActiveIndex) return;
  if (Scrolling) {
    // Bring the new item into view, wrapping to the top when it lies above.
    if (found < ScrollIndex) {
      ScrollIndex = 0;
      LayoutItems();
    }
    while (!Item(found)->InView && !LastItemInView()) {
      ++ScrollIndex;
      LayoutItems();
    }
    RedrawNow();
  }
  OldActiveIndex = ActiveIndex;
  ActiveIndex = found;
  Item(found)->SelectedByKey = true;
  Item(found)->ActivateItem(true);
  if (OldActiveIndex >= 0) Item(OldActiveIndex)->DeactivateItem();
}

void TskSkinPopupWindow::SelectPrev() {
  if (ItemCount() == 0) return;
  const int from = (ActiveIndex <= 0) ? ItemCount() - 1 : ActiveIndex - 1;
  int found = -1;
  for (int i = from; i >= 0; --i) {
    if (Item(i)->Selectable()) {
      found = i;
      break;
    }
  }
  if (found < 0 || found == ActiveIndex) return;
  if (Scrolling) {
    if (found > ScrollIndex && !Item(found)->InView) {
      ScrollIndex = LastTopIndex();
      LayoutItems();
    }
    while (!Item(found)->InView && ScrollIndex > 0) {
      --ScrollIndex;
      LayoutItems();
    }
    RedrawNow();
  }
  OldActiveIndex = ActiveIndex;
  ActiveIndex = found;
  Item(found)->SelectedByKey = true;
  Item(found)->ActivateItem(true);
  if (OldActiveIndex >= 0) Item(OldActiveIndex)->DeactivateItem();
}

void TskSkinPopupWindow::CloseSubmenus() {
  const int index = SkinMenu->IndexOfWindow(this);
  if (index < SkinMenu->WindowCount()) SkinMenu->CloseFrom(index + 1);
  for (auto* item : Items) {
    if (!item->SubmenuOpen) continue;
    item->SubmenuOpen = false;
    if (item->CanAnimate() && !item->ItemRecord->InactiveAnimation) {
      item->AnimFrame = 0;
      item->Redraw();
    } else {
      item->StartItemEffect();
    }
  }
}

void TskSkinPopupWindow::EffectTimerTick(TObject*) {
  if (!PopupRecord) {
    EffectTimer->Stop();
    return;
  }
  TskSkinMenu::THandlerScope scope(SkinMenu);
  bool changed = false;
  for (auto* item : Items) {
    if (item->CanMorph() && item->IsMorphing()) {
      item->MorphStep();
      changed = true;
    } else if (item->CanAnimate()) {
      if (item->Highlighted && item->AnimFrame <= item->ItemRecord->FrameCount) {
        ++item->AnimFrame;
        item->Redraw();
        changed = true;
      } else if (!item->Highlighted && item->AnimFrame > 0) {
        --item->AnimFrame;
        item->Redraw();
        changed = true;
      }
    }
  }
  if (!changed) EffectTimer->Stop();
}

// ---- Chain ---------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinMenu, TComponent)

namespace {
void FreeReleasedOf(TskMenuReleaseState& state) {
  // Freed only once no window handler is on the stack.
  if (state.depth > 0) return;
  auto list = std::move(state.released);
  state.released.clear();
  for (auto* w : list) delete w;
}
}  // namespace

TskSkinMenu::THandlerScope::THandlerScope(TskSkinMenu* menu) : THandlerScope(menu->release_) {}

TskSkinMenu::THandlerScope::THandlerScope(std::shared_ptr<TskMenuReleaseState> state) : state_(std::move(state)) {
  ++state_->depth;
}

TskSkinMenu::THandlerScope::~THandlerScope() {
  --state_->depth;
  FreeReleasedOf(*state_);
}

int TskSkinMenu::PendingReleaseCount() const { return static_cast<int>(release_->released.size()); }

TskSkinMenu::TskSkinMenu(TComponent* skinForm, TCustomForm* ownerForm)
    : TComponent(skinForm), OwnerForm(ownerForm), release_(std::make_shared<TskMenuReleaseState>()) {
  DefMenuItemFont = new TFont;
  DefMenuItemFont->SetName("Arial");
  DefMenuItemFont->SetHeight(14);
  DefMenuItemFont->SetStyle(TFontStyles{});
  SubmenuTimer = new TskClockTimer(this);
  SubmenuTimer->OnTick = TNotifyEvent(this, &TskSkinMenu::SubmenuTimerTick);
  // The form is told of closes and asked for its monitor and reading
  // order while a menu is open: followed, in case the chain outlives it.
  if (ownerForm) ownerForm->FreeNotification(this);
}

TskSkinMenu::~TskSkinMenu() {
  Destroying();
  SubmenuTimer->Stop();
  PendingItem = nullptr;
  CloseFrom(0);
  // Freed by a handler of one of its windows (its form freed in a click):
  // the windows outlive the chain until that handler has returned, and
  // are then freed by the outermost scope, no longer owned by the chain.
  for (auto* w : release_->released) RemoveComponent(w);
  FreeReleasedOf(*release_);
  delete DefMenuItemFont;
}

void TskSkinMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == OpenerControl) OpenerControl = nullptr;
  if (component == ClosedControl) ClosedControl = nullptr;
  if (component == OwnerForm) OwnerForm = nullptr;
  if (component == SkinData) {
    // The open windows draw with its records and pictures: they close.
    SkinData = nullptr;
    if (!Windows.empty()) Hide();
  }
  // An image list an open window draws with: the windows forget it, and
  // the menu closes rather than draw without it.
  bool images = false;
  for (TskSkinPopupWindow* w : Windows)
    if (w->Images == component) {
      w->Images = nullptr;
      images = true;
    }
  if (images && !TearingDown()) Hide();
  // Told by the component part of the item: its class is gone by now.
  ItemFreed(component);
}

void TskSkinMenu::WatchItem(TMenuItem* item) {
  if (item) item->FreeNotification(this);
}

void TskSkinMenu::WatchDrawnWith(TComponent* component) {
  if (component) component->FreeNotification(this);
}

void TskSkinMenu::SkinDataChanging(TskSkinData* data) { SkinChanging(data); }

bool TskSkinMenu::Shows(const TComponent* item) const {
  if (!item) return false;
  for (TskSkinPopupWindow* w : Windows) {
    if (w->ShownParents[0] == item || w->ShownParents[1] == item) return true;
    for (TskSkinMenuItem* i : w->Items)
      if (i->MenuItem == item) return true;
  }
  return false;
}

void TskSkinMenu::ItemFreed(const TComponent* item) {
  // A menu item an open window lists, or whose children it lists, freed
  // while the menu is open (a waiting message, a handler): the menu
  // closes rather than draw or run what is gone.
  if (TearingDown() || !Shows(item)) return;
  for (TskSkinPopupWindow* w : Windows) {
    if (w->ShownParents[0] == item) w->ShownParents[0] = nullptr;
    if (w->ShownParents[1] == item) w->ShownParents[1] = nullptr;
    for (TskSkinMenuItem* i : w->Items)
      if (i->MenuItem == item) i->MenuItem = nullptr;
  }
  if (PendingItem && !PendingItem->MenuItem) {
    SubmenuTimer->Stop();
    PendingItem = nullptr;
  }
  Hide();
}

void TskSkinMenu::SkinChanging(TskSkinData* data) {
  // The records and pictures the open windows draw with are about to go.
  if (data && data == SkinData && !Windows.empty()) Hide();
}

int TskSkinMenu::IndexOfWindow(TskSkinPopupWindow* window) const {
  for (size_t i = 0; i < Windows.size(); ++i)
    if (Windows[i] == window) return static_cast<int>(i);
  return WindowCount();
}

void TskSkinMenu::OpenFirst(TControl* opener, TskSkinData* skinData, const RECT&, bool,
                            const std::function<void(TskSkinPopupWindow*)>& show) {
  (void)opener;
  (void)skinData;
  TskSkinPopupWindow* w = new TskSkinPopupWindow(this);
  Windows.push_back(w);
  show(w);
  FirstWindow = false;
}

void TskSkinMenu::WatchControls(TControl* opener, TControl* closed) {
  // One control can be both the opener and the one that opened the menu
  // that closed last (a button that opens its menu a second time): it keeps
  // its free notice while either field still names it, or its command could
  // free it and leave the chain sending to it.
  for (TControl* old : {OpenerControl, ClosedControl})
    if (old && old != opener && old != closed && old != OwnerForm) old->RemoveFreeNotification(this);
  OpenerControl = opener;
  ClosedControl = closed;
  for (TControl* c : {opener, closed})
    if (c) c->FreeNotification(this);
}

bool TskSkinMenu::BeginPopup(TControl* opener, TskSkinData* skinData, const TFreedWatch& watch) {
  FirstWindow = !Opened;
  if (!Windows.empty()) {
    // A menu still open closes first: its close handler may free the
    // chain or what this one is to show, which then shows nothing.
    CloseFrom(0);
    if (watch.Freed(this)) return false;
    if (watch.Freed()) {
      Hide();
      return false;
    }
  }
  WatchControls(opener, ClosedControl);
  ScreenArea = RECT{};
  GetMonitorWorkArea(OwnerForm && OwnerForm->HandleAllocated() ? OwnerForm->Handle() : nullptr, true, ScreenArea);
  if (SkinData) SkinData->RemoveFreeNotification(this);
  SkinData = skinData;
  if (skinData) skinData->FreeNotification(this);
  return true;
}

void TskSkinMenu::Popup(TControl* opener, TskSkinData* skinData, int startIndex, const RECT& r, TMenuItem* item,
                        bool openUpward) {
  THandlerScope scope(this);
  const TFreedWatch watch{this, item, opener, skinData};
  if (!BeginPopup(opener, skinData, watch)) return;
  // Nothing to open: the close is reported at once, so that the opener
  // comes up and the menu's close handler runs for this menu.
  if (!item || startIndex >= item->Count()) {
    Hide();
    return;
  }
  Opened = true;
  OpenFirst(opener, skinData, r, openUpward, [&](TskSkinPopupWindow* w) {
    w->PopupAtRect(r, item, startIndex, false, openUpward);
  });
}

void TskSkinMenu::Popup2(TControl* opener, TskSkinData* skinData, int startIndex, const RECT& r,
                         TMenuItem* firstItem, TMenuItem* secondItem, bool openUpward) {
  THandlerScope scope(this);
  const TFreedWatch watch{this, firstItem, secondItem, opener, skinData};
  if (!BeginPopup(opener, skinData, watch)) return;
  const int total = (firstItem ? firstItem->Count() : 0) + (secondItem ? secondItem->Count() : 0);
  if (!firstItem || firstItem->Count() == 0 || startIndex >= total) {
    Hide();
    return;
  }
  Opened = true;
  OpenFirst(opener, skinData, r, openUpward, [&](TskSkinPopupWindow* w) {
    w->PopupAtRect2(r, firstItem, secondItem, startIndex, false, openUpward);
  });
}

void TskSkinMenu::CheckItem(TskSkinPopupWindow* window, TskSkinMenuItem* item, bool execute, bool keyboard) {
  THandlerScope scope(this);
  TMenuItem* menuItem = item->MenuItem;
  if (!menuItem) return;
  if (menuItem->Count() == 0) {
    SubmenuTimer->Stop();
    PendingItem = nullptr;
    if (!execute) {
      CloseFrom(IndexOfWindow(window) + 1);
      return;
    }
    // The close handler may free the item chosen (a menu made for one
    // use, or rebuilt on close) or the chain with its form: the command
    // runs only on an item still there, and nothing of a freed chain is
    // read afterwards.
    const TFreedWatch watch{menuItem, this};
    Hide();
    if (watch.Freed(this)) return;
    if (!watch.Freed(menuItem)) menuItem->Click();
    if (watch.Freed(this)) return;
    if (ClosedControl) SendMenuMessage(ClosedControl, WM_AFTERDISPATCH);
    return;
  }
  if (!execute) {
    if (keyboard) return;
    CloseFrom(IndexOfWindow(window) + 1);
    PendingItem = item;
    SubmenuTimer->Start(500);
    return;
  }
  SubmenuTimer->Stop();
  PendingItem = nullptr;
  // The item's handler may rebuild the menu: freeing the item (the menu
  // then closes, see ItemFreed) or the window's other items, or closing
  // the menu, or free the chain with its form. Nothing of them is read
  // after it but through the chain.
  const TFreedWatch chain{this};
  menuItem->Click();
  if (chain.Freed()) return;
  const int index = IndexOfWindow(window);
  if (index >= WindowCount()) return;
  if (std::find(window->Items.begin(), window->Items.end(), item) == window->Items.end() || !item->MenuItem) return;
  CloseFrom(index + 1);
  item->SubmenuOpen = true;
  RECT r = item->ObjectRect;
  OffsetRect(&r, window->PopupPos.x, window->PopupPos.y);
  auto* w = new TskSkinPopupWindow(this);
  Windows.push_back(w);
  w->PopupAtRect(r, menuItem, 0, true, false);
  // Every child hidden: no window opened, and the item shows no open submenu.
  if (IndexOfWindow(w) >= WindowCount()) item->SubmenuOpen = false;
}

void TskSkinMenu::SubmenuTimerTick(TObject*) {
  TskSkinMenuItem* item = PendingItem;
  SubmenuTimer->Stop();
  if (item) CheckItem(item->Window, item, true, false);
}

void TskSkinMenu::ReleaseWindow(TskSkinPopupWindow* w) {
  w->MouseTimer->Stop();
  w->EffectTimer->Stop();
  w->ScrollTimer->Stop();
  w->ShowTimer->Stop();
  if (w->HandleAllocated()) ShowWindow(w->Handle(), SW_HIDE);
  release_->released.push_back(w);
}

void TskSkinMenu::CloseFrom(int index) {
  THandlerScope scope(this);
  if (index < 0) index = 0;
  while (WindowCount() > index) {
    TskSkinPopupWindow* w = Windows.back();
    Windows.pop_back();
    if (PendingItem && PendingItem->Window == w) PendingItem = nullptr;
    ReleaseWindow(w);
  }
  if (index != 0) return;
  SubmenuTimer->Stop();
  Opened = false;
  TControl* opener = OpenerControl;
  WatchControls(nullptr, opener);
  // A chain freed with its form tells nobody.
  if (TearingDown()) return;
  // The opener's answer may free the chain with its form.
  const TFreedWatch chain{this};
  if (opener) SendMenuMessage(opener, WM_CLOSESKINMENU);
  if (chain.Freed()) return;
  if (OnMenuClose) {
    TNotifyEvent event = OnMenuClose;
    OnMenuClose = TNotifyEvent();
    event(this);
  }
}

void TskSkinMenu::Hide() {
  // The close handler may free the chain with its form.
  const TFreedWatch chain{this};
  CloseFrom(0);
  if (chain.Freed()) return;
  SubmenuTimer->Stop();
  PendingItem = nullptr;
  if (OwnerForm) SendMenuMessage(OwnerForm, WM_CLOSESKINMENU);
}

// ---- Popup menu ------------------------------------------------------------------------------

KELNOR_IMPLEMENT(TskSkinPopupMenu, TPopupMenu)

TskSkinPopupMenu::TskSkinPopupMenu(TComponent* owner) : TPopupMenu(owner) {}

void TskSkinPopupMenu::SetSkinData(TskSkinData* value) {
  if (skinData_ == value) return;
  if (skinData_) skinData_->RemoveFreeNotification(this);
  skinData_ = value;
  if (value) value->FreeNotification(this);
}

void TskSkinPopupMenu::SetHostForm(TComponent* value) {
  if (hostForm_ == value) return;
  if (hostForm_) hostForm_->RemoveFreeNotification(this);
  hostForm_ = value;
  if (value) value->FreeNotification(this);
}

void TskSkinPopupMenu::Notification(TComponent* component, TOperation operation) {
  TPopupMenu::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == skinData_) skinData_ = nullptr;
  if (component == hostForm_) hostForm_ = nullptr;
}

TskSkinnedForm* TskSkinPopupMenu::FindSkinForm() {
  TskSkinnedForm* form = nullptr;
  if (hostForm_) {
    form = FindSkinFormComponent(hostForm_);
  } else if (dynamic_cast<TCustomForm*>(Owner())) {
    form = FindSkinFormComponent(Owner());
  } else if (Owner() && dynamic_cast<TCustomForm*>(Owner()->Owner())) {
    form = FindSkinFormComponent(Owner()->Owner());
  }
  if (form && form->OwnerForm() && form->OwnerForm()->FormStyle() == fsMDIChild && Application->MainForm())
    form = FindSkinFormComponent(Application->MainForm());
  return form;
}

bool TskSkinPopupMenu::Show(TControl* opener, const RECT& r, bool openUpward, bool needSkinData) {
  // The popup handler, and the close handlers of a menu still open, may
  // free this menu, the opener or the skinned form: each is read after
  // them only while still there.
  TFreedWatch watch{this, opener};
  if (OnPopup) OnPopup(this);
  if (watch.Freed(this)) return false;
  if (watch.Freed(opener)) opener = nullptr;
  TskSkinnedForm* form = FindSkinForm();
  TskSkinData* data = skinData_;
  if (!data && form) data = form->MenusSkinData() ? form->MenusSkinData() : form->SkinData();
  if (!form || (needSkinData && !data)) {
    // Nothing opens: the close is reported at once, to the control that
    // opened it and to the menu's own close handler.
    SendMenuMessage(opener, WM_CLOSESKINMENU);
    if (!watch.Freed(this) && OnMenuClose) OnMenuClose(this);
    return false;
  }
  if (form->SkinMenu()->Opened) {
    watch.Watch(form);
    if (data) watch.Watch(data);
    form->CloseAllMenus();
    if (watch.Freed(this) || watch.Freed(form) || watch.Freed(data)) return false;
    if (watch.Freed(opener)) opener = nullptr;
  }
  form->MenuOpening();
  popupPoint_ = POINT{r.left, r.top};
  TskSkinMenu* chain = form->SkinMenu();
  // Handed over before the menu opens: a menu that fades in runs the
  // waiting messages, and one of them may close it at once. Always: a
  // handler left from an earlier menu never runs for this one.
  chain->OnMenuClose = OnMenuClose;
  chain->Popup(opener, data, 0, r, Items(), openUpward);
  return true;
}

void TskSkinPopupMenu::Popup(int x, int y) { Show(nullptr, RECT{x, y, x, y}, false, false); }

void TskSkinPopupMenu::PopupFromButton(TControl* button, const RECT& r, bool openUpward) {
  Show(button, r, openUpward, false);
}

void TskSkinPopupMenu::PopupFromEdit(TControl* edit, int x, int y) { Show(edit, RECT{x, y, x, y}, false, true); }

void TskSkinPopupMenu::PopupFromRect(const RECT& r, bool openUpward) { Show(nullptr, r, openUpward, false); }

// ---- Context menus of the skinned edits ------------------------------------------------

namespace {

class TEditMenuHookImpl : public TskEditMenuHook {
 public:
  TskSkinData* FormSkinData(TCustomForm* form) override {
    TskSkinnedForm* f = FindSkinFormComponent(form);
    return f ? f->SkinData() : nullptr;
  }
  TPopupMenu* NewSkinPopupMenu(TComponent* owner, TCustomForm* form) override {
    auto* menu = new TskSkinPopupMenu(owner);
    menu->SetHostForm(form);
    return menu;
  }
  void PopupFromEdit(TPopupMenu* menu, TCustomForm*, POINT screen) override {
    // The edit owns its menu and is the control the chain reports to.
    if (auto* m = dynamic_cast<TskSkinPopupMenu*>(menu))
      m->PopupFromEdit(dynamic_cast<TControl*>(menu->Owner()), screen.x, screen.y);
  }
};

TEditMenuHookImpl gEditMenuHookImpl;

}  // namespace

void InstallEditMenuHook() { SetEditMenuHook(&gEditMenuHookImpl); }
void RemoveEditMenuHook() {
  if (EditMenuHook() == &gEditMenuHookImpl) SetEditMenuHook(nullptr);
}

void RegisterSkinMenusUnit() { RegisterUnit("SkinMenus", urSkins, &InstallEditMenuHook, &RemoveEditMenuHook); }

}  // namespace kelnor
