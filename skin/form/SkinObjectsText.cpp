// The text objects of a skinned frame: labels in a skin font or of symbol
// pictures, the frame's main-menu items and the caption.
#include <cstring>
#include <functional>
#include <memory>

#include "skin/data/SPUtils.h"
#include "skin/form/SkinHint.h"
#include "skin/form/SkinMenus.h"
#include "skin/form/SkinObjects.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

// Draws the text-bearing parts of a skinned frame and turns skin records into live frame objects.
// Each object copies its look from a record, composes a bitmap from the skin pictures with the
// text on top, and blits it at its ObjectRect; where two looks exist, MorphFactor blends them. The
// menu items lay themselves out from left to right, each starting where the one before it in the
// form's object list ends, so they have to be drawn in list order. The caption has two paths: Draw
// paints a complete image or plain text, while DrawObjectContent adds text and buttons to a
// layered frame whose alpha must survive. Drawing the quick buttons also stores the rectangles
// that the caption's mouse handlers test later.
KELNOR_IMPLEMENT(TskSkinLabelObject, TskActiveSkinObject)
KELNOR_IMPLEMENT(TskSkinBitLabelObject, TskActiveSkinObject)
KELNOR_IMPLEMENT(TskSkinMainMenuItem, TskActiveSkinObject)
KELNOR_IMPLEMENT(TskSkinCaptionObject, TskActiveSkinObject)

namespace {

// Negative sizes are clamped to 0, so a reversed rectangle gives an empty bitmap. The caller owns
// the result.
std::unique_ptr<TBitmap> NewBitmap(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(SkinIntMax(w, 0), SkinIntMax(h, 0));
  return b;
}

// The width of a text in a font, measured on a memory DC.
int MeasureText(TFont* font, const WideString& text) {
  TBitmap b;
  MakeMeasuringBitmap(b);
  b.Canvas()->SetFont(font);
  return WideTextWidth(b.Canvas(), text);
}

// Runs paint on a copy of the part of frame inside rect, gives every pixel
// of the copy the alpha the frame had there, and writes the copy into the
// frame. paint draws in frame coordinates moved by (dx, dy).
void DrawKeepingAlpha(TskBitmap* frame, const RECT& rect, const std::function<void(TCanvas*, int dx, int dy)>& paint) {
  RECT r;
  const RECT bounds{0, 0, frame->Width(), frame->Height()};
  // Nothing outside the frame has memory behind it, so the rectangle is clipped first. If nothing
  // is left, paint is not called at all.
  if (frame->Empty() || !IntersectRect(&r, &rect, &bounds)) return;
  const int w = RectWidth(r), h = RectHeight(r);
  TskBitmap copy;
  copy.Allocate(w, h);
  if (copy.Empty()) return;
  // GDI may batch its drawing calls. Without the flush, the direct memory reads below could miss
  // drawing that is still pending on the frame.
  GdiFlush();
  for (int y = 0; y < h; ++y)
    std::memcpy(copy.ScanLine(y), frame->PixelAddress(r.left, r.top + y), static_cast<size_t>(w) * 4);
  // The offsets turn frame coordinates into coordinates of the copy: with r.left = 40, dx is -40,
  // and something drawn at frame x 45 lands at 5 in the copy.
  paint(copy.Canvas(), -r.left, -r.top);
  // What paint drew has to be in memory before the rows are read back.
  GdiFlush();
  for (int y = 0; y < h; ++y) {
    uint32_t* target = frame->PixelAddress(r.left, r.top + y);
    const uint32_t* drawn = copy.ScanLine(y);
    // The low 24 bits bring the drawn colour, the high 8 bits stay the frame's alpha: drawn
    // 0x00FF8040 over target 0x80102030 gives 0x80FF8040.
    for (int x = 0; x < w; ++x) target[x] = (drawn[x] & 0x00FFFFFFu) | (target[x] & 0xFF000000u);
  }
}

}  // namespace

// ---- Label ------------------------------------------------------------------------------

TskSkinLabelObject::TskSkinLabelObject(TskFormHost* skinForm, TskDataSkinLabel* record)
    : TskActiveSkinObject(skinForm, record) {
  if (!record) return;
  TextValue = record->TextValue;
  FontName = record->FontName;
  FontStyle = record->FontStyle;
  FontHeight = record->FontHeight;
  FontColor = record->FontColor;
  ActiveFontColor = record->ActiveFontColor;
  Alignment = record->Alignment;
}

// Renders one complete look of the label, background and text, at the size of ObjectRect. Draw
// calls it once for a still look and twice for a morph, so both images have the same size and can
// be blended.
void TskSkinLabelObject::MakeTextImage(TBitmap* b, TBitmap* picture, const RECT& r, TColor color) {
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  b->SetPixelFormat(pf24bit);
  b->SetSize(SkinIntMax(w, 0), SkinIntMax(h, 0));
  // The bitmap is left empty here, and Draw checks its size before morphing.
  if (w <= 0 || h <= 0) return;
  TCanvas* c = b->Canvas();
  CopyPictureRect(c, RECT{0, 0, w, h}, picture, r);
  c->Font()->SetName(FontName);
  c->Font()->SetStyle(FontStyle);
  c->Font()->SetHeight(FontHeight);
  c->Font()->SetColor(color);
  // A clear brush keeps the text from filling its box over the background just copied.
  c->Brush()->SetStyle(bsClear);
  const int tw = c->TextWidth(TextValue), th = c->TextHeight(TextValue);
  int x = 0;
  if (Alignment == taRightJustify) x = w - tw;
  // With w = 100 and tw = 41, x is 50 - 20 = 30. A text wider than the label gives a negative x,
  // so centring cuts it at both ends, and right alignment cuts its start.
  if (Alignment == taCenter) x = w / 2 - tw / 2;
  c->TextRect(RECT{0, 0, w, h}, x, h / 2 - th / 2, TextValue);
}

void TskSkinLabelObject::Draw(TCanvas* canvas, bool) {
  if (!HasSkin()) return;
  TBitmap b;
  // Without an ActiveRect the active state borrows the normal background and differs in font
  // colour alone.
  const bool activeLook = !IsNullRect(ActiveRect);
  TBitmap* activePicture = activeLook ? HoverPicture : FramePicture;
  const RECT activeRect = activeLook ? ActiveRect : NormalRect;
  // If both background and colour are the same in the two states there is nothing to blend, so the
  // morph branch is skipped.
  const bool morphing = CanMorph() && IsMorphing() && (activeLook || FontColor != ActiveFontColor);
  if (morphing) {
    MakeTextImage(&b, FramePicture, NormalRect, FontColor);
    TBitmap a;
    MakeTextImage(&a, activePicture, activeRect, ActiveFontColor);
    // The blend ends up in b, the bitmap that is drawn below; a is just the second input.
    if (b.Width() > 0 && b.Height() > 0) MorphSkinBitmaps(&b, &a, MorphFactor, MorphEffect);
  } else if (Highlighted) {
    if (!activeLook && ActiveFontColor == FontColor) return;
    MakeTextImage(&b, activePicture, activeRect, ActiveFontColor);
  } else {
    MakeTextImage(&b, FramePicture, NormalRect, FontColor);
  }
  canvas->Draw(ObjectRect.left, ObjectRect.top, &b);
}

void TskSkinLabelObject::MouseEnter() {
  MouseOver = Highlighted = true;
  // The same test as in Draw: a morph is started when the active state differs from the normal one
  // in background or colour.
  if (!IsNullRect(ActiveRect) || FontColor != ActiveFontColor) StartMorph();
  SkinForm->DoMouseEnterEvent(IDName);
}

void TskSkinLabelObject::MouseLeave() {
  MouseOver = Highlighted = false;
  if (!IsNullRect(ActiveRect) || FontColor != ActiveFontColor) StartMorph();
  SkinForm->DoMouseLeaveEvent(IDName);
}

// ---- Bit label ------------------------------------------------------------------------------

TskSkinBitLabelObject::TskSkinBitLabelObject(TskFormHost* skinForm, TskDataSkinBitLabel* record)
    : TskActiveSkinObject(skinForm, record) {
  // This label has no second look to fade to. Its ActiveRect marks where the symbol sheet lies in
  // HoverPicture, as Draw shows.
  MorphEnabled = false;
  if (!record) return;
  TextValue = record->TextValue;
  SymbolWidth = record->SymbolWidth;
  SymbolHeight = record->SymbolHeight;
  Symbols = record->Symbols;
  Transparent = record->Transparent;
  TransparentColor = record->TransparentColor;
}

// Builds the text from fixed-size cells. Symbols describes the sheet: string j lists the
// characters of row j, and a character's position in that string is its column.
void TskSkinBitLabelObject::Draw(TCanvas* canvas, bool) {
  if (!HasSkin()) return;
  const int w = RectWidth(NormalRect), h = RectHeight(NormalRect);
  auto b = NewBitmap(w, h);
  if (w <= 0 || h <= 0) return;
  CopyPictureRect(b->Canvas(), RECT{0, 0, w, h}, FramePicture, NormalRect);
  if (Symbols && SymbolWidth > 0 && SymbolHeight > 0) {
    for (size_t i = 0; i < TextValue.size(); ++i) {
      const char ch = TextValue[i];
      for (int j = 0; j < Symbols->Count(); ++j) {
        const size_t p = Symbols->Strings(j).find(ch);
        // A character that no row contains leaves its cell showing the background, but still takes
        // up a cell's width. If several rows contain it, the first one wins.
        if (p == AnsiString::npos) continue;
        const int x = static_cast<int>(i) * SymbolWidth;
        // The last cell is cut to the room left: with w = 25 and SymbolWidth = 10, the cell at x =
        // 20 gets 5 pixels. The source is cut by the same amount, so the symbol isn't squeezed.
        const int cw = SkinIntMin(SymbolWidth, w - x);
        if (cw <= 0) break;
        // With cells of 10 by 12, a character at position 2 of string 1 comes from ActiveRect.left
        // + 20, ActiveRect.top + 12.
        const int sx = ActiveRect.left + SymbolWidth * static_cast<int>(p), sy = ActiveRect.top + SymbolHeight * j;
        CopyPictureRect(b->Canvas(), RECT{x, 0, x + cw, SymbolHeight}, HoverPicture,
                        RECT{sx, sy, sx + cw, sy + SymbolHeight});
        break;
      }
      // The next cell would begin at or past the right edge, so the rest of the text can't be
      // seen.
      if (static_cast<int>(i + 1) * SymbolWidth >= w) break;
    }
  }
  // Pixels of TransparentColor let the skin's main picture show through. The two layers are joined
  // off screen, and the canvas receives one finished image.
  if (Transparent) {
    TskSkinData* d = SkinForm->SkinData();
    auto back = NewBitmap(w, h);
    CopyPictureRect(back->Canvas(), RECT{0, 0, w, h}, d ? d->Picture : nullptr, NormalRect);
    b->SetTransparentColor(TransparentColor);
    b->SetTransparent(true);
    back->Canvas()->Draw(0, 0, b.get());
    canvas->Draw(ObjectRect.left, ObjectRect.top, back.get());
  } else {
    canvas->Draw(ObjectRect.left, ObjectRect.top, b.get());
  }
}

// ---- Main-menu item -------------------------------------------------------------------------------

TskSkinMainMenuItem::TskSkinMainMenuItem(TskFormHost* skinForm, TskDataSkinMainMenuItem* record,
                                         TMenuItem* menuItem)
    : TskActiveSkinObject(skinForm, record), MenuItem(menuItem) {
  if (menuItem) {
    // The object takes the menu item's name, which CloseOtherItem compares and MouseLeave passes
    // to the form's event.
    IDName = menuItem->Name();
    ObjectEnabled = menuItem->Enabled();
  }
  // Draw disables an item that doesn't fit in the bar; this is the state it gives back once the
  // item fits again.
  SavedEnabled = ObjectEnabled;
  if (record) {
    FontName = record->FontName;
    FontHeight = record->FontHeight;
    FontStyle = record->FontStyle;
    UnenabledFontColor = record->UnenabledFontColor;
    FontColor = record->FontColor;
    ActiveFontColor = record->ActiveFontColor;
    DownFontColor = record->DownFontColor;
    TextArea = record->TextRect;
    PressedRect = record->DownRect;
    ItemLeftOffset = record->ItemLeftOffset;
    ItemRightOffset = record->ItemRightOffset;
  }
  // The pressed look falls back to the active one, then to the normal one. SetMenuOpen can
  // therefore count on a rectangle even if the skin defines no pressed look.
  if (IsNullRect(PressedRect)) PressedRect = IsNullRect(ActiveRect) ? NormalRect : ActiveRect;
  if (IsNullRect(ActiveRect)) MorphEnabled = false;
}

void TskSkinMainMenuItem::SetFont(TCanvas* canvas) const {
  canvas->Font()->SetName(FontName);
  canvas->Font()->SetHeight(FontHeight);
  canvas->Font()->SetStyle(FontStyle);
}

// Works out the item's place from its neighbours: it starts at the right edge of the last menu
// item ahead of it in the form's list. That item's ObjectRect must be up to date, so drawing out
// of list order would lay items out from stale edges.
RECT TskSkinMainMenuItem::CalcItemRect(TCanvas*, bool upDate) {
  TFont font;
  font.SetName(FontName);
  font.SetHeight(FontHeight);
  font.SetStyle(FontStyle);
  const int captionWidth = MenuItem ? MeasureText(&font, MenuItem->WideCaption()) : 0;
  const RECT menuRect = SkinForm->MainMenuRect();
  int left = 0;
  for (int i = 0; i < SkinForm->ObjectCount(); ++i) {
    TskActiveSkinObject* o = SkinForm->Object(i);
    if (o == this) break;
    if (dynamic_cast<TskSkinMainMenuItem*>(o)) left = o->ObjectRect.right;
  }
  // Zero stands for no item before this one, so the item starts at the bar's left edge.
  if (left == 0) left = menuRect.left;
  // The picture's width without its text area, plus the caption and 2 spare pixels: a 60 wide
  // picture with a 40 wide text area and a 55 wide caption gives 60 - 40 + 55 + 2 = 77.
  RECT r{left, menuRect.top, left + RectWidth(NormalRect) - RectWidth(TextArea) + captionWidth + 2,
         menuRect.top + RectHeight(NormalRect)};
  // A non-null SavedObjectRect tells Draw that the item was moved for drawing, so the value from
  // the previous pass must go first.
  ClearRect(SavedObjectRect);
  const RECT client = SkinForm->FrameClientRect();
  if (SkinForm->SupportNCArea() && !upDate && r.top > client.bottom) {
    // Drawn into the bottom part of the frame, whose top is the client's bottom.
    SavedObjectRect = r;
    // With client.bottom = 400, an item at top 410 is drawn at 10, while SavedObjectRect keeps 410
    // for Draw to restore.
    OffsetRect(&r, 0, -client.bottom);
  }
  return r;
}

// Composes the item from the part r of HoverPicture: the two ends keep their width and the middle
// is tiled, so that one picture serves captions of different lengths.
void TskSkinMainMenuItem::MakeItemImage(TBitmap* b, const RECT& r, bool active) {
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  b->SetPixelFormat(pf24bit);
  b->SetSize(SkinIntMax(w, 0), SkinIntMax(h, 0));
  if (w <= 0 || h <= 0 || !HoverPicture) return;
  TCanvas* c = b->Canvas();
  const int lw = ItemLeftOffset, rw = ItemRightOffset;
  // With w = 77, a left offset of 10 and a right offset of 12, the ends cover 0 to 10 and 65 to
  // 77, and the middle tiles fill 10 to 65.
  CopyPictureRect(c, RECT{0, 0, lw, h}, HoverPicture, RECT{r.left, r.top, r.left + lw, r.bottom});
  CopyPictureRect(c, RECT{w - rw, 0, w, h}, HoverPicture, RECT{r.right - rw, r.top, r.right, r.bottom});
  const RECT middle{r.left + lw, r.top, r.right - rw, r.bottom};
  TileSkinPiece(c, HoverPicture->Canvas(), middle, true, lw, w - rw, 0);
  // The font must be set before the text is measured below. It has the same name, height and style
  // that CalcItemRect used for the item's width.
  SetFont(c);
  // The later assignment wins: the colour of an open menu goes over the active one, and that over
  // the enabled or disabled one.
  TColor color = MenuItem && MenuItem->Enabled() ? FontColor : UnenabledFontColor;
  if (active) color = ActiveFontColor;
  if (MenuOpen) color = DownFontColor;
  c->Font()->SetColor(color);
  c->Brush()->SetStyle(bsClear);
  const WideString text = MenuItem ? MenuItem->WideCaption() : WideString();
  RECT tr = TextArea;
  // The box grows with the caption by the same formula as the item's width in CalcItemRect, so the
  // margins around the text area stay as the skin drew them.
  tr.right = tr.left + WideTextWidth(c, text) + 2;
  DrawWideText(c, text, tr, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Places the item and then draws one look, chosen in the order open, morphing, highlighted,
// normal. An item that would reach past the right end of the menu bar is disabled and left
// undrawn.
void TskSkinMainMenuItem::Draw(TCanvas* canvas, bool upDate) {
  if (IsNullRect(NormalRect) || IsNullRect(TextArea)) return;
  ObjectRect = CalcItemRect(canvas, upDate);
  const RECT right = SavedObjectRect.right ? SavedObjectRect : ObjectRect;
  if (right.right > SkinForm->MainMenuRect().right) {
    // The state is saved on the first pass that doesn't fit. Without this test a second such pass
    // would save the false set here, and the item would stay disabled for good.
    if (Fits) {
      SavedEnabled = ObjectEnabled;
      ObjectEnabled = false;
      Fits = false;
    }
    // The item keeps its unshifted place even when it isn't drawn, because the next item's layout
    // reads ObjectRect.
    if (!IsNullRect(SavedObjectRect)) ObjectRect = SavedObjectRect;
    return;
  }
  if (!Fits) {
    Fits = true;
    ObjectEnabled = SavedEnabled;
  }
  TBitmap b;
  if (MenuOpen) {
    MakeItemImage(&b, PressedRect, true);
  } else if (CanMorph() && IsMorphing()) {
    MakeItemImage(&b, NormalRect, false);
    TBitmap a;
    MakeItemImage(&a, ActiveRect, true);
    if (b.Width() > 0 && b.Height() > 0) MorphSkinBitmaps(&b, &a, MorphFactor, MorphEffect);
  } else if (Highlighted) {
    MakeItemImage(&b, IsNullRect(ActiveRect) ? NormalRect : ActiveRect, true);
  } else {
    MakeItemImage(&b, NormalRect, false);
  }
  canvas->Draw(ObjectRect.left, ObjectRect.top, &b);
  // The shifted rectangle was for drawing alone. Layout of the next item and ShowMenu need the
  // place in the form's own coordinates.
  if (!IsNullRect(SavedObjectRect)) ObjectRect = SavedObjectRect;
}

// Opening shows the pressed look and the menu; closing drops the highlight and fades back to
// normal. MenuOpen is set first because both Draw and MakeItemImage choose their look by it.
void TskSkinMainMenuItem::SetMenuOpen(bool value) {
  MenuOpen = value;
  if (value) {
    // The item is redrawn as pressed before the menu comes up.
    Redraw();
    ShowMenu();
    if (!SkinForm->MainMenuMode()) SkinForm->EnterMainMenuModeFromItem();
  } else {
    Highlighted = false;
    // 1 is the fully active end of the blend, so the fade starts from there.
    if (CanMorph()) MorphFactor = 1;
    StartMorph();
  }
}

// Opens the item's submenu next to its ObjectRect, which has to be in unshifted form coordinates
// at this point. Draw puts them back before it returns.
void TskSkinMainMenuItem::ShowMenu() {
  if (!MenuItem) return;
  SkinForm->MenuOpening();
  TskSkinMenu* menu = SkinForm->SkinMenu();
  if (!menu) return;
  const RECT r = SkinForm->FrameToScreen(ObjectRect);
  // A separate skin for menus takes precedence; otherwise the menu uses the form's own skin.
  TskSkinData* data = SkinForm->MenusSkinData() ? SkinForm->MenusSkinData() : SkinForm->SkinData();
  const bool up = SkinForm->SkinData() && SkinForm->SkinData()->FormInfo->MainMenuPopupUp;
  menu->Popup(SkinForm->OwnerForm(), data, 0, r, MenuItem, up);
}

// An item with subitems opens its menu; one without acts as a command. Items that Draw disabled
// for lack of room ignore the click.
void TskSkinMainMenuItem::MouseDown(int x, int y, TMouseButton button) {
  if (!ObjectEnabled) return;
  if (button == mbLeft) {
    if (MenuItem && MenuItem->Count() > 0) {
      SetMenuOpen(true);
    } else {
      // The open state is cleared before the command runs, since afterwards this object may be
      // gone.
      SetMenuOpen(false);
      SkinForm->SetSkinMenuOpen(false);
      // The command may rebuild the form's menu, and so this item, or free
      // the form: nothing of the item is read then.
      const auto alive = Alive.Watch();
      if (MenuItem) MenuItem->Click();
      if (!*alive) return;
    }
  }
  TskActiveSkinObject::MouseDown(x, y, button);
}

// Closes the first other item whose menu is open and reports whether there was one. MouseEnter
// takes the answer as the sign that this item should open its own menu.
bool TskSkinMainMenuItem::CloseOtherItem() {
  for (int i = 0; i < SkinForm->ObjectCount(); ++i) {
    auto* m = dynamic_cast<TskSkinMainMenuItem*>(SkinForm->Object(i));
    if (m && m != this && m->IDName != IDName && m->MenuOpen) {
      m->SetMenuOpen(false);
      return true;
    }
  }
  return false;
}

// Stops after the first highlighted item, relying on at most one other being highlighted at a
// time; MouseEnter keeps to that by calling it before it sets its own highlight.
void TskSkinMainMenuItem::LeaveOtherItems() {
  for (int i = 0; i < SkinForm->ObjectCount(); ++i) {
    auto* m = dynamic_cast<TskSkinMainMenuItem*>(SkinForm->Object(i));
    if (m && m != this && m->Highlighted) {
      m->MouseLeave();
      return;
    }
  }
}

void TskSkinMainMenuItem::MouseEnter() {
  if (CloseOtherItem()) {
    // Moving along the bar with a menu open moves the open menu.
    Highlighted = MouseOver = true;
    // The pressed look is drawn without a fade, so the factor goes straight to its end value.
    if (CanMorph()) MorphFactor = 1;
    SetMenuOpen(true);
    return;
  }
  LeaveOtherItems();
  MouseOver = Highlighted = true;
  StartMorph();
}

void TskSkinMainMenuItem::MouseLeave() {
  Highlighted = MouseOver = false;
  // While the menu is open Draw shows the pressed look, so there is no active look to fade from
  // and the factor goes back to its start.
  if (CanMorph() && MenuOpen) MorphFactor = 0;
  StartMorph();
  SkinForm->DoMouseLeaveEvent(IDName);
}

// ---- Caption ----------------------------------------------------------------------------------

TskSkinCaptionObject::TskSkinCaptionObject(TskFormHost* skinForm, TskDataSkinCaption* record)
    : TskActiveSkinObject(skinForm, record) {
  if (!record) return;
  FontName = record->FontName;
  FontStyle = record->FontStyle;
  FontHeight = record->FontHeight;
  CaptionFontColor = record->FontColor;
  CaptionActiveFontColor = record->ActiveFontColor;
  ShadowColor = record->ShadowColor;
  ActiveShadowColor = record->ActiveShadowColor;
  Shadow = record->Shadow;
  // The alignment becomes a number that TextPass tests: 0 for left, 1 for right, 2 for centre.
  Alignment = record->Alignment == taRightJustify ? 1 : record->Alignment == taCenter ? 2 : 0;
  TextArea = record->TextRect;
  UseFormCaption = record->DefaultCaption;
  FrameRect = record->FrameRect;
  ActiveFrameRect = record->ActiveFrameRect;
  FrameLeftOffset = record->FrameLeftOffset;
  FrameRightOffset = record->FrameRightOffset;
  FrameTextRect = record->FrameTextRect;
  CaptionLightColor = record->LightColor;
  CaptionActiveLightColor = record->ActiveLightColor;
  Light = record->Light;
  StretchMiddle = record->StretchEffect;
  AnimationRect = record->AnimateSkinRect;
  AnimationFrameCount = record->FrameCount;
  AnimationInterval = record->AnimateInterval;
  ReverseAnimation = record->InactiveAnimation;
  FullFrame = record->FullFrame;
  VistaGlowEffect = record->VistaGlowEffect;
  VistaGlowInActiveEffect = record->VistaGlowInactiveEffect;
  GlowEffect = record->GlowEffect;
  GlowInActiveEffect = record->GlowInactiveEffect;
  GlowSize = record->GlowSize;
  GlowColor = record->GlowColor;
  GlowActiveColor = record->GlowActiveColor;
  GlowOffset = record->GlowOffset;
  ReflectionEffect = record->ReflectionEffect;
  ReflectionColor = record->ReflectionColor;
  ReflectionActiveColor = record->ReflectionActiveColor;
  ReflectionOffset = record->ReflectionOffset;
  DividerRect = record->DividerRect;
  DividerTransparent = record->DividerTransparent;
  DividerTransparentColor = record->DividerTransparentColor;
}

// The text given here is shown when UseFormCaption is off and the form doesn't support the
// system's frame area; in other cases PassText and the layered path take the owner form's caption.
void TskSkinCaptionObject::SetCaptionText(const WideString& text) {
  CaptionText = text;
  Redraw();
}

// Shared by Draw and AnimationTick, so that frames aren't counted on when they can't be shown.
bool TskSkinCaptionObject::AnimationAvailable() const {
  TskSkinData* d = SkinForm->SkinData();
  return d && d->EnableSkinEffects && !d->EmptySkin && !IsNullRect(AnimationRect);
}

// A true result also guarantees that the item list and the image list exist. Callers use both
// without a further null check.
bool TskSkinCaptionObject::QuickButtonsShown() const {
  TskQuickButtonItems* q = SkinForm->QuickButtonItems();
  return SkinForm->SupportNCArea() && q && q->Count() > 0 && SkinForm->QuickImages();
}

// Tells how the caption was stretched against its place in the skin: 0 not at all, 1 along the top
// edge, 2 along the bottom, 3 down the left side, 4 for the rest, which Background handles as the
// right side. With both upper corner points at y = 30, a caption from 4 to 26 is kind 1.
int TskSkinCaptionObject::PlacementKind() const {
  if (RectWidth(ObjectRect) == RectWidth(NormalRect) && RectHeight(ObjectRect) == RectHeight(NormalRect)) return 0;
  TskSkinData* d = SkinForm->SkinData();
  if (!d) return 0;
  const TskSkinFormInfo* f = d->FormInfo;
  if (NormalRect.top <= f->LeftTopPoint.y && NormalRect.bottom < f->RightTopPoint.y) return 1;
  if (NormalRect.top >= f->LeftBottomPoint.y && NormalRect.bottom > f->RightBottomPoint.y) return 2;
  if (NormalRect.top <= f->LeftTopPoint.y && NormalRect.bottom > f->LeftBottomPoint.y) return 3;
  return 4;
}

// Fills b with the caption's background at its current size. Parts beyond the skin's corner points
// keep their size, and the piece between them takes up the growth: across for kinds 1 and 2, down
// for 3 and 4.
void TskSkinCaptionObject::Background(TBitmap* b, TBitmap* picture, const RECT& source, bool horizontalOnly) {
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  b->SetPixelFormat(pf24bit);
  b->SetSize(SkinIntMax(w, 0), SkinIntMax(h, 0));
  if (w <= 0 || h <= 0) return;
  TskSkinData* d = SkinForm->SkinData();
  const int kind = PlacementKind();
  if (d && kind != 0) {
    const TskSkinFormInfo* f = d->FormInfo;
    // If the right bottom point shares an x or y with the left top point, there is no middle piece
    // to stretch, and the whole source is copied instead.
    const bool stretchable =
        f->RightBottomPoint.x != f->LeftTopPoint.x && f->RightBottomPoint.y != f->LeftTopPoint.y;
    if (stretchable && (kind == 1 || kind == 2)) {
      // The fixed ends are what NormalRect has beyond the corner points: for 5 to 295 with corners
      // at 40 and 260, both ends are 35 wide. A corner that lies outside NormalRect gives 0.
      const int left = SkinIntMax((kind == 1 ? f->LeftTopPoint.x : f->LeftBottomPoint.x) - NormalRect.left, 0);
      const int right = SkinIntMax(NormalRect.right - (kind == 1 ? f->RightTopPoint.x : f->RightBottomPoint.x), 0);
      if (left != 0 || right != 0) {
        ComposeHorzSkinImage(left, right, b, picture, source, w, h, StretchMiddle);
        return;
      }
    } else if (stretchable && !horizontalOnly) {
      // The same split as above, measured downwards, with the corner points of the side the
      // caption is on.
      const int top = SkinIntMax((kind == 3 ? f->LeftTopPoint.y : f->RightTopPoint.y) - NormalRect.top, 0);
      const int bottom =
          SkinIntMax(NormalRect.bottom - (kind == 3 ? f->LeftBottomPoint.y : f->RightBottomPoint.y), 0);
      if (top != 0 || bottom != 0) {
        ComposeVertSkinImage(top, bottom, b, picture, source, w, h, StretchMiddle);
        return;
      }
    }
  }
  CopyPictureRect(b->Canvas(), RECT{0, 0, w, h}, picture, source);
}

// Gives the room for the text relative to the caption's own top left corner; TextPass adds the
// position on the canvas.
RECT TskSkinCaptionObject::TextRect() {
  RECT tr = TextArea;
  if (!IsNullRect(TextArea)) {
    if (QuickButtonsShown()) {
      // Each button takes its image width plus 8, as laid out in DrawQuickButtons: three 16 pixel
      // images need 3 * 24 + 5 = 77, and a 2 pixel divider adds 8 more. A change to the spacing
      // there must be made here and in DrawObjectContent too.
      int shift = SkinForm->QuickButtonItems()->Count() * (SkinForm->QuickImages()->Width() + 8) + 5;
      if (!IsNullRect(DividerRect)) shift += RectWidth(DividerRect) + 6;
      tr.left += shift;
    }
    // The right edge moves by as much as the caption has grown: a caption of 300 in the skin shown
    // at 500 gains 200.
    tr.right += RectWidth(ObjectRect) - RectWidth(NormalRect);
  }
  if (!IsNullRect(FrameRect)) {
    // Leaves room for the decoration's margins around the text: in a frame 60 wide whose text part
    // runs from 10 to 48, the left edge moves in by 10 and the right edge by 12.
    tr.left += FrameTextRect.left;
    tr.top += FrameTextRect.top;
    tr.right += FrameTextRect.right - RectWidth(FrameRect);
  }
  return tr;
}

void TskSkinCaptionObject::SetFont(TCanvas* canvas, TColor color) const {
  TFont* f = canvas->Font();
  f->SetName(FontName);
  f->SetStyle(FontStyle);
  f->SetHeight(FontHeight);
  f->SetColor(color);
  // The skin's string resources decide the character set if there are any, then the form's default
  // caption font. With neither, the canvas font keeps its own.
  TskSkinData* d = SkinForm->SkinData();
  if (d && d->ResourceStrData())
    f->SetCharset(d->ResourceStrData()->CharSet());
  else if (TFont* def = SkinForm->DefCaptionFont())
    f->SetCharset(def->Charset());
}

WideString TskSkinCaptionObject::PassText() {
  TCustomForm* owner = SkinForm->OwnerForm();
  WideString text = owner ? owner->WideCaption() : WideString();
  if (!UseFormCaption && !SkinForm->SupportNCArea()) text = CaptionText;
  // A maximized MDI child is added in brackets, as in "Editor - [Notes]".
  if (SkinForm->IsMDIChildMaximized()) text += L" - [" + SkinForm->MaximizedChildCaption() + L"]";
  return text;
}

// Draws the caption's decoration and text. tr is relative to the caption, and x and y move it onto
// the canvas: 0, 0 for an off-screen image, the corner of ObjectRect for direct drawing. The order
// is decoration, light, shadow, then the text itself, so that each covers the ones before it. A
// non-null layered marks a frame whose alpha must be kept.
void TskSkinCaptionObject::TextPass(TCanvas* canvas, const RECT& tr, int x, int y, bool active, TColor color,
                                    TskBitmap* layered) {
  // A handler that returns true has painted the caption itself, so nothing more is drawn here.
  if (SkinForm->DoCaptionPaint(canvas, ObjectRect, active)) return;
  WideString text;
  if (layered) {
    // A layered frame always shows the form's own caption.
    TCustomForm* owner = SkinForm->OwnerForm();
    if (owner) text = owner->WideCaption();
    if (SkinForm->IsMDIChildMaximized()) text += L" - [" + SkinForm->MaximizedChildCaption() + L"]";
  } else {
    text = PassText();
  }
  if (text.empty() || IsNullRect(TextArea)) return;
  SetFont(canvas, color);
  // The text is shortened in the font just set; measuring before SetFont would cut it at the wrong
  // place.
  text = FitWideTextWithEllipsis(canvas, text, RectWidth(tr));
  LastDrawnText = text;
  const int tw = WideTextWidth(canvas, text), th = WideTextHeight(canvas, text);
  int ty = tr.top + RectHeight(tr) / 2 - th / 2;
  int tx = tr.left;
  // Next to quick buttons the text is centred, whatever the skin's alignment.
  const int align = QuickButtonsShown() ? 2 : Alignment;
  if (align == 1) tx = tr.right - tw;
  // In a box from 85 to 485, a text 121 wide starts at 85 + 200 - 60 = 225.
  if (align == 2) tx = tr.left + RectWidth(tr) / 2 - tw / 2;
  tx += x;
  ty += y;
  canvas->Brush()->SetStyle(bsClear);
  // On a layered frame the system's drawing would wipe the frame's alpha
  // (a translucent caption would turn opaque, or its text vanish): each
  // drawing goes onto a copy of its region, which takes the frame's alpha
  // back before it is written into the frame.
  auto draw = [&](const RECT& region, const std::function<void(TCanvas*, int, int)>& paint) {
    if (!layered) {
      paint(canvas, 0, 0);
      return;
    }
    DrawKeepingAlpha(layered, region, [&](TCanvas* c, int dx, int dy) {
      // The copy has a canvas of its own, so the current font goes across with each drawing. This
      // is how the colour changes for light and shadow below reach it.
      c->Font()->Assign(canvas->Font());
      c->Brush()->SetStyle(bsClear);
      paint(c, dx, dy);
    });
  };
  if (!IsNullRect(FrameRect) && HoverPicture) {
    const RECT deco = active && !IsNullRect(ActiveFrameRect) ? ActiveFrameRect : FrameRect;
    TskSkinData* d = SkinForm->SkinData();
    const int offset = d ? d->FormInfo->ButtonsOffset : 0;
    int width, left;
    if (FullFrame) {
      width = RectWidth(ObjectRect) - 2 * offset;
      left = ObjectRect.left + offset;
    } else {
      // The decoration grows with the text: a frame of 60 with a text part of 38, around a text
      // 121 wide, becomes 60 + 121 - 38 = 143. Its left edge is then set so that the text falls
      // into its text part.
      width = RectWidth(FrameRect) + tw - RectWidth(FrameTextRect);
      left = tx - FrameTextRect.left;
    }
    if (width > 0) {
      TBitmap b;
      ComposeHorzSkinImage(FrameLeftOffset, FrameRightOffset, &b, HoverPicture, deco, width, RectHeight(deco), false);
      const int top = ty - FrameTextRect.top;
      draw(RECT{left, top, left + b.Width(), top + b.Height()},
           [&](TCanvas* c, int dx, int dy) { c->Draw(left + dx, top + dy, &b); });
    }
  }
  const RECT r{tx, ty, tx + tw, ty + th};
  LastTextRect = r;
  auto moved = [](RECT a, int dx, int dy) {
    OffsetRect(&a, dx, dy);
    return a;
  };
  // The text's region is the rectangle it is laid out in, and for glow
  // and reflection 6 pixels more on each side.
  const RECT region = moved(tr, x, y);
  RECT around = region;
  InflateRect(&around, 6, 6);
  auto plainText = [&](const RECT& at) {
    // The region is the same for the shifted light and shadow texts. It matters on a layered
    // frame; elsewhere draw ignores it and paints straight onto the canvas.
    draw(region, [&](TCanvas* c, int dx, int dy) {
      RECT t = moved(at, dx, dy);
      DrawWideText(c, text, t, DT_SINGLELINE | DT_NOPREFIX);
    });
  };
  // The light copy sits one pixel up and left, the shadow copy one pixel down and right. Both put
  // the font colour back, since the main text is drawn with whatever the canvas font holds.
  if (Light) {
    canvas->Font()->SetColor(active ? CaptionActiveLightColor : CaptionLightColor);
    plainText(moved(r, -1, -1));
    canvas->Font()->SetColor(color);
  }
  if (Shadow) {
    canvas->Font()->SetColor(active ? ActiveShadowColor : ShadowColor);
    plainText(moved(r, 1, 1));
    canvas->Font()->SetColor(color);
  }
  // One branch draws the main text: reflection goes before the Vista glow, that before the blurred
  // glow, and plain text is the fallback. A glow on an inactive form needs its own flag unless the
  // frame is layered.
  if (ReflectionEffect) {
    draw(around, [&](TCanvas* c, int dx, int dy) {
      DrawReflectedText(c, moved(r, dx, dy), text, DT_SINGLELINE | DT_NOPREFIX, ReflectionOffset,
                        active ? ReflectionActiveColor : ReflectionColor);
    });
  } else if (VistaGlowEffect && (layered || active || VistaGlowInActiveEffect)) {
    // A layered frame uses the smaller glow, and glows whatever its activity.
    draw(around, [&](TCanvas* c, int dx, int dy) {
      if (layered)
        DrawGlowTextSmall(c, moved(r, dx, dy), text, DT_SINGLELINE | DT_NOPREFIX, active ? GlowActiveColor : GlowColor);
      else
        DrawGlowTextLarge(c, moved(r, dx, dy), text, DT_SINGLELINE | DT_NOPREFIX, active ? GlowActiveColor : GlowColor);
    });
  } else if (GlowEffect && (layered || active || GlowInActiveEffect)) {
    draw(around, [&](TCanvas* c, int dx, int dy) {
      DrawBlurGlowText(c, moved(r, dx, dy), text, DT_SINGLELINE | DT_NOPREFIX, GlowOffset,
                       active ? GlowActiveColor : GlowColor, GlowSize);
    });
  } else {
    plainText(r);
  }
}

// Makes a full image of the caption for one state, with the text drawn at 0, 0 because the
// bitmap's origin is the caption's corner. An empty caption gives an empty bitmap and no text.
void TskSkinCaptionObject::DrawImage(TBitmap* b, TBitmap* picture, const RECT& source, const RECT& tr, bool active,
                                     TColor color, bool horizontalOnly) {
  Background(b, picture, source, horizontalOnly);
  if (b->Width() > 0 && b->Height() > 0) TextPass(b->Canvas(), tr, 0, 0, active, color);
}

// Draws the divider and the visible buttons, and stores each button's ItemRect. UpdateHotButton
// tests the mouse against these rectangles, so hit testing is as current as the last drawing.
void TskSkinCaptionObject::DrawQuickButtons(TCanvas* canvas, TskBitmap* layered) {
  const bool divider = !IsNullRect(DividerRect) && HoverPicture;
  if (divider && QuickButtonsShown()) {
    const int h = RectHeight(TextArea);
    // The divider stands 3 pixels in from the left and is centred on the height of the text area.
    const int x = ObjectRect.left + 3, y = ObjectRect.top + h / 2 - RectHeight(DividerRect) / 2;
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(RectWidth(DividerRect), RectHeight(DividerRect));
    CopyPictureRect(b.Canvas(), RECT{0, 0, b.Width(), b.Height()}, HoverPicture, DividerRect);
    if (DividerTransparent) {
      b.SetTransparentColor(DividerTransparentColor);
      b.SetTransparent(true);
    }
    if (layered)
      DrawKeepingAlpha(layered, RECT{x, y, x + b.Width(), y + b.Height()},
                       [&](TCanvas* c, int dx, int dy) { c->Draw(x + dx, y + dy, &b); });
    else
      canvas->Draw(x, y, &b);
  }
  if (!QuickButtonsShown()) return;
  TskQuickButtonItems* items = SkinForm->QuickButtonItems();
  TCustomImageList* images = SkinForm->QuickImages();
  const int iw = images->Width(), ih = images->Height();
  // The buttons begin behind the divider when there is one: for a 2 pixel divider at 5 + 2 + 6 =
  // 13 from the caption's left edge.
  int x = ObjectRect.left + 5 + (divider ? RectWidth(DividerRect) + 6 : 0);
  const int y = ObjectRect.top + RectHeight(ObjectRect) / 2 - ih / 2 - 2;
  TskSkinData* d = SkinForm->SkinData();
  for (int i = 0; i < items->Count(); ++i) {
    TskQuickButtonItem* q = items->Items(i);
    // A hidden button leaves no gap. Its ItemRect keeps its old value, which is harmless because
    // UpdateHotButton checks Visible as well.
    if (!q->Visible()) continue;
    // The cell has a margin of 2 pixels around the image: 16 pixel images give cells 20 wide, one
    // every 24 pixels, with 4 between them.
    q->ItemRect = RECT{x, y, x + iw + 4, y + ih + 4};
    x += iw + 8;
    if (q->Hot && d) {
      // The hot background comes from the skin's own control for these buttons, or else from the
      // resize tool button. If the skin has neither, the image is drawn without a background.
      int index = d->FindSkinControlIndex("officequickbutton");
      if (index < 0) index = d->FindSkinControlIndex("resizetoolbutton");
      if (index >= 0) {
        TskDataSkinControl* rec = d->SkinControl(index);
        // The index comes from the skin data, so it is checked against the picture list before
        // use.
        TBitmap* picture = rec->PictureIndex >= 0 && rec->PictureIndex < d->ActivePictures->Count()
                               ? d->ActivePicture(rec->PictureIndex)
                               : nullptr;
        RECT look = rec->SkinRect;
        if (auto* b = dynamic_cast<TskDataSkinButtonControl*>(rec)) {
          // A pressed button uses the down look if the skin has one, else the active look, else
          // the control's normal look.
          if (q->Pressed && !IsNullRect(b->DownSkinRect))
            look = b->DownSkinRect;
          else if (!IsNullRect(b->ActiveSkinRect))
            look = b->ActiveSkinRect;
        }
        if (layered) {
          // On a layered frame the button's background is opaque.
          TBitmap b;
          b.SetPixelFormat(pf24bit);
          b.SetSize(RectWidth(q->ItemRect), RectHeight(q->ItemRect));
          CopyPictureRect(b.Canvas(), RECT{0, 0, b.Width(), b.Height()}, picture, look);
          TskBitmap opaque;
          opaque.Assign(&b);
          opaque.Draw(canvas, q->ItemRect.left, q->ItemRect.top);
        } else {
          CopyPictureRect(canvas, q->ItemRect, picture, look);
        }
      }
    }
    if (layered) {
      // The image goes onto the key colour, which then lets the frame through;
      // its own pixels are opaque.
      TskBitmap image;
      image.Allocate(iw, ih);
      image.FillRect(RECT{0, 0, iw, ih}, SkinKeyColor);
      images->Draw(image.Canvas(), 0, 0, q->ImageIndex(), q->Enabled());
      // The image must have reached memory before its pixels are changed directly.
      GdiFlush();
      image.SetAlpha(255);
      image.MarkTransparentColor(SkinKeyColor);
      image.Draw(canvas, q->ItemRect.left + 2, q->ItemRect.top + 2);
    } else {
      images->Draw(canvas, q->ItemRect.left + 2, q->ItemRect.top + 2, q->ImageIndex(), q->Enabled());
    }
  }
}

// Picks one of three ways to paint: a frame of the animation, the active look with or without a
// morph, or the normal look. The quick buttons go on last, over whichever was drawn.
void TskSkinCaptionObject::Draw(TCanvas* canvas, bool upDate) {
  if (!HasSkin()) return;
  // The caption's paint handler may free the form, and this object with
  // it: nothing of it is drawn then.
  const auto alive = Alive.Watch();
  // For the caption this flag follows the form's activity, not the mouse; AnimationTick and
  // RestartAnimation read the value set here.
  Highlighted = SkinForm->IsFormActive();
  const RECT tr = TextRect();
  const int w = RectWidth(ObjectRect), h = RectHeight(ObjectRect);
  TskSkinData* d = SkinForm->SkinData();
  const bool inactiveEffect = SkinForm->UseInactiveImageRendering() && !Highlighted;
  // Frames 1 to AnimationFrameCount can be drawn. 0 and AnimationFrameCount + 1 are the resting
  // positions before and after the animation, where the still looks below take over.
  if (AnimationAvailable() && AnimationFrameCount > 0 && AnimFrame >= 1 && AnimFrame <= AnimationFrameCount) {
    RECT s = AnimationRect;
    // A strip taller than the caption holds its frames one below the other, otherwise side by
    // side. With a height of 120 and 4 frames, frame 3 covers 60 to 90 from the strip's top.
    if (RectHeight(AnimationRect) > RectHeight(NormalRect)) {
      const int fh = RectHeight(AnimationRect) / AnimationFrameCount;
      s.top = AnimationRect.top + (AnimFrame - 1) * fh;
      s.bottom = s.top + fh;
    } else {
      const int fw = RectWidth(AnimationRect) / AnimationFrameCount;
      s.left = AnimationRect.left + (AnimFrame - 1) * fw;
      s.right = s.left + fw;
    }
    TBitmap b;
    // The text keeps the look of the state the form is leaving.
    // In the system's frame area the animation keeps its ends only along the width.
    DrawImage(&b, HoverPicture, s, tr, !Highlighted, Highlighted ? CaptionFontColor : CaptionActiveFontColor,
              SkinForm->SupportNCArea());
    if (!*alive) return;
    canvas->Draw(ObjectRect.left, ObjectRect.top, &b);
  } else {
    // In the system's frame area without an active look no caption image is made: the last branch
    // writes the text straight onto what the canvas already shows.
    const bool first = !SkinForm->SupportNCArea() || !IsNullRect(ActiveRect);
    // The active look is also needed on an inactive form while it is still fading out.
    if (first && !IsNullRect(ActiveRect) && (Highlighted || (MorphFactor != 0 && CanMorph()))) {
      TBitmap active;
      DrawImage(&active, HoverPicture, ActiveRect, tr, true, CaptionActiveFontColor);
      if (!*alive) return;
      // At either of these points the active image is complete by itself, so the normal one need
      // not be built: no morph is possible on an active form, or the morph has reached its end.
      if ((Highlighted && MorphFactor == 0 && !CanMorph()) || MorphFactor == 1) {
        canvas->Draw(ObjectRect.left, ObjectRect.top, &active);
      } else {
        TBitmap normal;
        DrawImage(&normal, FramePicture, NormalRect, tr, false, CaptionFontColor);
        if (!*alive) return;
        if (w > 0 && h > 0) {
          // The blend goes into normal, so the inactive effect below works on the finished mix.
          MorphSkinBitmaps(&normal, &active, MorphFactor, MorphEffect);
          if (inactiveEffect && d) ApplyInactiveEffect(&normal, d->FormInfo->InactiveEffect);
        }
        canvas->Draw(ObjectRect.left, ObjectRect.top, &normal);
      }
    } else if (upDate && first) {
      TBitmap normal;
      DrawImage(&normal, FramePicture, NormalRect, tr, Highlighted,
                Highlighted ? CaptionActiveFontColor : CaptionFontColor);
      if (!*alive) return;
      if (inactiveEffect && d && w > 0 && h > 0) ApplyInactiveEffect(&normal, d->FormInfo->InactiveEffect);
      canvas->Draw(ObjectRect.left, ObjectRect.top, &normal);
    } else {
      TextPass(canvas, tr, ObjectRect.left, ObjectRect.top, Highlighted,
               Highlighted ? CaptionActiveFontColor : CaptionFontColor);
      if (!*alive) return;
    }
  }
  // This reads members of the object, which is why each branch above returns first if the paint
  // handler freed it.
  DrawQuickButtons(canvas);
}

void TskSkinCaptionObject::DrawObjectContent(TCanvas* canvas, TskBitmap* frameImage) {
  // The frame picture of the layered border already shows the caption's
  // background: only the quick buttons and the text go onto it.
  Highlighted = SkinForm->IsFormActive();
  // The rectangle is relative to the caption, as TextPass expects; the position is passed
  // separately.
  RECT r{0, 0, RectWidth(ObjectRect), RectHeight(ObjectRect)};
  if (QuickButtonsShown()) {
    r.left += SkinForm->QuickButtonItems()->Count() * (SkinForm->QuickImages()->Width() + 8) + 5;
    if (!IsNullRect(DividerRect)) r.left += RectWidth(DividerRect) + 6;
    DrawQuickButtons(canvas, frameImage);
  }
  // TextPass widens the glow's region by 6 on each side. Taking 6 off here first keeps the glow
  // within the caption's width: 0 to 400 becomes 6 to 394, and the region is 0 to 400 again.
  if (VistaGlowEffect)
    InflateRect(&r, -6, 0);
  else if (GlowEffect)
    InflateRect(&r, -3, 0);
  TextPass(canvas, r, ObjectRect.left, ObjectRect.top, Highlighted,
           Highlighted ? CaptionActiveFontColor : CaptionFontColor, frameImage);
}

// Moves the animation one timer step on, forwards on an active form and backwards on an inactive
// one. The result tells the caller whether further ticks are needed.
bool TskSkinCaptionObject::AnimationTick() {
  if (!AnimationAvailable()) return false;
  // Nothing left to play: the timer may stop.
  if (Highlighted ? AnimFrame > AnimationFrameCount : AnimFrame <= 0) return false;
  // The waiting time is counted in steps of 25. With an interval of 100 and a start at 25, three
  // calls bring it to 100 and the fourth changes the frame.
  if (AnimElapsed < AnimationInterval) {
    AnimElapsed += 25;
    return true;
  }
  bool changed = false;
  if (Highlighted && AnimFrame <= AnimationFrameCount) {
    // The count may go one past the last frame. Draw then shows the still active look, and the
    // next tick reports the end.
    ++AnimFrame;
    changed = true;
  } else if (!Highlighted && AnimFrame > 0) {
    --AnimFrame;
    changed = true;
  }
  if (changed) {
    Redraw();
    AnimElapsed = 25;
  }
  return changed;
}

void TskSkinCaptionObject::RestartAnimation() {
  AnimElapsed = 25;
  // An active form starts at the first frame. An inactive one plays back from the last frame if
  // the skin asks for it; otherwise it starts at 0, and the next tick stops at once.
  AnimFrame = Highlighted ? 1 : (ReverseAnimation ? AnimationFrameCount : 0);
}

void TskSkinCaptionObject::RepaintCaption() {
  if (SkinForm->LayerFullBorderShown())
    StartMorph();
  else
    SkinForm->RepaintFrame();
}

// Finds the button under the point, updates the Hot flags to match, and repaints the caption if
// something changed. Disabled and hidden buttons can't become hot.
void TskSkinCaptionObject::UpdateHotButton(int x, int y) {
  TskQuickButtonItems* items = SkinForm->QuickButtonItems();
  if (!items || items->Count() == 0) return;
  OldHotButton = HotButton;
  HotButton = -1;
  const POINT p{x, y};
  for (int i = 0; i < items->Count(); ++i) {
    TskQuickButtonItem* q = items->Items(i);
    if (q->Enabled() && q->Visible() && PtInRect(&q->ItemRect, p)) {
      HotButton = i;
      break;
    }
  }
  // Comparing indexes alone isn't enough: MouseLeave resets both of them before calling here, and
  // the change then shows up only in the Hot flags of the buttons.
  bool flagChanged = false;
  for (int i = 0; i < items->Count(); ++i) {
    TskQuickButtonItem* q = items->Items(i);
    const bool hot = i == HotButton;
    if (q->Hot != hot) flagChanged = true;
    q->Hot = hot;
  }
  if (HotButton != OldHotButton || flagChanged) RepaintCaption();
  TskSkinHint* hint = SkinForm->ObjectSkinHint();
  if (hint && SkinForm->ShowQuickHints()) {
    if (HotButton != OldHotButton && HotButton >= 0 && !items->Items(HotButton)->Hint.empty())
      hint->ShowDelayedHint(items->Items(HotButton)->Hint);
    else if (flagChanged && HotButton < 0)
      hint->HideDelayedHint();
  }
}

void TskSkinCaptionObject::MouseDown(int x, int y, TMouseButton button) {
  // Dragging is started here when the form handles its own frame and isn't maximized.
  if (!SkinForm->SupportNCArea() && SkinForm->SkinWindowState() != wsMaximizedState) SkinForm->StartDrag(x, y);
  SkinForm->DoMouseDownEvent(IDName, x, y, ObjectRect, button);
  if (QuickButtonsShown()) {
    UpdateHotButton(x, y);
    if (HotButton >= 0 && button == mbLeft) {
      TskQuickButtonItems* items = SkinForm->QuickButtonItems();
      for (int i = 0; i < items->Count(); ++i) {
        // A press leaves exactly one button marked as pressed, even if an earlier press was never
        // released over the caption.
        items->Items(i)->Pressed = i == HotButton;
        if (i != HotButton) items->Items(i)->Hot = false;
      }
      RepaintCaption();
    }
  }
  if (SkinForm->ShowQuickHints())
    if (TskSkinHint* hint = SkinForm->ObjectSkinHint()) hint->HideDelayedHint();
}

// Completes a click on a quick button or opens the system menu. Both belong to forms that support
// the system's frame area; the others just end the drag and report the event.
void TskSkinCaptionObject::MouseUp(int x, int y, TMouseButton button) {
  if (!SkinForm->SupportNCArea()) SkinForm->StopDrag();
  SkinForm->DoMouseUpEvent(IDName, x, y, ObjectRect, button);
  if (!SkinForm->SupportNCArea()) return;
  if (QuickButtonsShown())
    UpdateHotButton(x, y);
  else
    HotButton = -1;
  // The click goes to the button under the mouse at release, as UpdateHotButton has just found it.
  if (HotButton >= 0 && button == mbLeft) {
    TskQuickButtonItems* items = SkinForm->QuickButtonItems();
    for (int i = 0; i < items->Count(); ++i) items->Items(i)->Pressed = false;
    RepaintCaption();
    TskQuickButtonItem* q = items->Items(HotButton);
    // The buttons are already released and repainted, and nothing of the caption is read after the
    // handler returns.
    if (q->OnClick) q->OnClick(this);
  } else if (SkinForm->LayerFullBorderShown() && button == mbRight) {
    // A right click on a quick button belongs to the button, not to the system menu.
    if (!SkinForm->DisableSystemMenu() && HotButton < 0) {
      // The menu needs screen coordinates, so the cursor's position is read anew instead of using
      // x and y.
      POINT p;
      GetCursorPos(&p);
      SkinForm->PopupSystemMenuAt(p.x, p.y);
    }
  }
}

void TskSkinCaptionObject::MouseMove(int x, int y) {
  TskActiveSkinObject::MouseMove(x, y);
  if (QuickButtonsShown()) UpdateHotButton(x, y);
}

void TskSkinCaptionObject::MouseEnter() {
  // Highlighted is left alone, because Draw sets it by the form's activity.
  MouseOver = true;
  SkinForm->DoMouseEnterEvent(IDName);
}

void TskSkinCaptionObject::MouseLeave() {
  MouseOver = false;
  SkinForm->DoMouseLeaveEvent(IDName);
  if (QuickButtonsShown()) {
    // The mouse is gone, so no button is hot. The call with -1, -1 then clears the Hot flags and
    // triggers the repaint.
    HotButton = OldHotButton = -1;
    UpdateHotButton(-1, -1);
  }
}

// ---- Factory -----------------------------------------------------------------------------------

TskActiveSkinObject* CreateSkinObject(TskFormHost* form, TskDataSkinObject* record) {
  // Menu records are turned away here. A main-menu item also needs the TMenuItem it stands for,
  // which this function isn't given.
  if (!record || dynamic_cast<TskDataSkinMainMenuItem*>(record) || dynamic_cast<TskDataSkinMenuItem*>(record) ||
      dynamic_cast<TskDataSkinMainMenuBarButton*>(record))
    return nullptr;
  // dynamic_cast also accepts derived classes, so the order of these tests counts: a record class
  // that derives from another one in the list has to be tested before its base, or it would get
  // the base's object.
  if (auto* r = dynamic_cast<TskDataSkinGauge*>(record)) return new TskSkinGaugeObject(form, r);
  if (auto* r = dynamic_cast<TskDataSkinStdButton*>(record)) return new TskSkinStdButtonObject(form, r);
  if (auto* r = dynamic_cast<TskDataSkinButton*>(record)) return new TskSkinButtonObject(form, r);
  if (auto* r = dynamic_cast<TskDataSkinCaption*>(record)) return new TskSkinCaptionObject(form, r);
  if (dynamic_cast<TskDataUserObject*>(record)) return new TskUserObject(form, record);
  if (dynamic_cast<TskDataSkinSwitch*>(record)) return new TskSkinSwitchObject(form, record);
  if (auto* r = dynamic_cast<TskDataSkinTrackBar*>(record)) return new TskSkinTrackBarObject(form, r);
  if (auto* r = dynamic_cast<TskDataSkinLabel*>(record)) return new TskSkinLabelObject(form, r);
  if (auto* r = dynamic_cast<TskDataSkinAnimate*>(record)) return new TskSkinAnimateObject(form, r);
  if (auto* r = dynamic_cast<TskDataSkinBitLabel*>(record)) return new TskSkinBitLabelObject(form, r);
  if (auto* r = dynamic_cast<TskDataSkinFrameRegulatorObject*>(record)) return new TskSkinFrameRegulatorObject(form, r);
  if (auto* r = dynamic_cast<TskDataSkinFrameGaugeObject*>(record)) return new TskSkinFrameGaugeObject(form, r);
  return nullptr;
}

}  // namespace kelnor
