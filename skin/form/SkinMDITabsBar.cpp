/*
 * Keeps a strip of tabs that stand for MDI child forms, and lets the mouse show, close and reorder
 * them. Skin values are copied from the tab record into the bar's fields, CalcTabRects places the
 * tabs, and each visible tab then draws itself on a bitmap of its own in one of three looks. Event
 * handlers may free a child, or the bar itself, in the middle of drawing or mouse work. For that
 * reason a removed tab is first retired and is deleted once no TTabsScope is open, and the draw
 * methods return false when the bar is gone, after which the caller must return without reading
 * it.
 */
#include "skin/form/SkinMDITabsBar.h"

#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "skin/controls/SkinMenuSpeedButton.h"
#include "skin/data/SPUtils.h"
#include "skin/form/SkinMenus.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

// Tabs that have left the list but may still be in use further up the call stack. depth counts the
// open scopes, and the tabs are deleted when it is zero. The state is held through a shared_ptr,
// apart from the bar, because a scope may close after a handler has freed the bar.
struct TskTabsRetiredState {
  int depth = 0;
  std::vector<TskMDITab*> tabs;
};

KELNOR_IMPLEMENT(TskMDITab, TObject)
KELNOR_IMPLEMENT(TskSkinMDITabsBar, TskSkinControl)

namespace {

// Added to a child's name to name its menu item: Form2 becomes Form2_DSFCHILDITEMBAR in the full
// list. The two menus need different suffixes because the bar owns the items of both, and
// component names must be unique within one owner. ListItemClick cuts the suffix off again.
constexpr const char* kListSuffix = "_DSFCHILDITEMBAR";
constexpr const char* kMoreSuffix = "_DSFCHILDITEMBARHIDE";

// Negative sizes become 0, so a tab rectangle that has collapsed still yields a valid, empty
// bitmap.
std::unique_ptr<TBitmap> Picture(int w, int h) {
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(pf24bit);
  b->SetSize(SkinIntMax(w, 0), SkinIntMax(h, 0));
  return b;
}

// Gives null for no skin, an empty skin, an unknown name or a record of another type, so callers
// need a single null test.
TskDataSkinButtonControl* ButtonRecord(TskSkinData* d, const char* name) {
  if (!d || d->EmptySkin) return nullptr;
  const int index = d->FindSkinControlIndex(name);
  return index < 0 ? nullptr : dynamic_cast<TskDataSkinButtonControl*>(d->SkinControl(index));
}

// The last choice is returned even when it is empty too.
RECT FirstNonEmpty(const RECT& a, const RECT& b, const RECT& c) {
  if (!IsNullRect(a)) return a;
  if (!IsNullRect(b)) return b;
  return c;
}

// A button record's look at w x h in its state: pressed takes the down
// picture, hot the active one, and the font colour follows the same state.
std::unique_ptr<TBitmap> ComposeButtonState(TskSkinData* d, TskDataSkinButtonControl* r, TBitmap* picture, bool down,
                                            bool hot, int w, int h, TskSkinGeometry& geo, TColor& color) {
  RECT source = r->SkinRect;
  color = r->FontColor;
  if (down) {
    source = FirstNonEmpty(r->DownSkinRect, r->ActiveSkinRect, r->SkinRect);
    color = r->DownFontColor;
  } else if (hot) {
    source = FirstNonEmpty(r->ActiveSkinRect, r->SkinRect, r->SkinRect);
    color = r->ActiveFontColor;
  }
  // geo is filled here for the caller as well: DrawButtonLook reads its ResizeMode afterwards. Fit
  // works on copies of the size, so the picture stays w by h.
  geo.Copy(r, d, false);
  int fitW = w, fitH = h;
  geo.Fit(fitW, fitH, true);
  auto b = Picture(w, h);
  geo.Compose(b.get(), picture, source, w, h, false);
  return b;
}

}  // namespace

// ---- One tab -----------------------------------------------------------------------------

// The skinned looks write the caption in the skin's font (or the bar's
// default one) with the skin's character set.
void TskMDITab::SetTabFont(TCanvas* c, TColor color) {
  TskSkinMDITabsBar* bar = Bar;
  if (bar->UseSkinFont) {
    c->Font()->SetName(bar->fontName_);
    c->Font()->SetStyle(bar->fontStyle_);
    c->Font()->SetHeight(bar->fontHeight_);
  } else {
    c->Font()->Assign(bar->defaultFont_);
  }
  // Character set and colour come last, since Assign would overwrite them with those of the
  // default font.
  c->Font()->SetCharset(TabCharset());
  c->Font()->SetColor(color);
}

TFontCharset TskMDITab::TabCharset() const {
  TskSkinData* d = Bar->SkinData();
  return d && d->ResourceStrData() ? d->ResourceStrData()->CharSet() : Bar->defaultFont_->Charset();
}

// Returns false if the handler freed the bar, and the caller must then drop everything, this tab
// included. If the handler freed just the child, the tab is retired with a null Child but stays
// allocated through the scope of DrawTabs or RedrawTab, and the caption is drawn as empty text.
bool TskMDITab::DrawText(TCanvas* c, RECT r, bool callEvent) {
  if (callEvent && Bar->OnTabGetDrawParamsEvent) {
    // The handler may free the bar, and this tab with it.
    const TFreedWatch bar{Bar};
    Bar->OnTabGetDrawParamsEvent(this, c);
    if (bar.Freed()) return false;
  }
  c->Brush()->SetStyle(bsClear);
  const WideString text = FitWideTextWithEllipsis(c, Child ? Child->WideCaption() : WideString(), RectWidth(r));
  DrawWideText(c, text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  return true;
}

// Draws on the tab's own bitmap, so area and CloseRect count from the tab's top left corner, not
// the bar's. The mouse methods subtract TabRect's origin before they test CloseRect. The rectangle
// is set while drawing, so a tab that has not been drawn has no up-to-date hit area.
void TskMDITab::PaintTabCloseButton(TCanvas* c, const RECT& area) {
  TskSkinMDITabsBar* bar = Bar;
  if (!bar->SkinInUse()) {
    // The box is 14 by 14, centred vertically: an area 21 high from 0 gives m = 10 and a box from
    // 3 to 17.
    const int m = area.top + RectHeight(area) / 2;
    CloseRect = RECT{area.left, m - 7, area.left + 14, m + 7};
    DrawCloseGlyph(c, CloseRect.left + 2, CloseRect.top + 2, CloseMouseIn ? clWhite : clBlack);
    return;
  }
  // The tab record has no close picture, so the button is put together from a general button
  // record with a glyph on top. closeButtonSize_ is 14 in this case, which puts the glyph at 14 /
  // 2 - 5 = 2, the same inset as in the unskinned look.
  if (IsNullRect(bar->closeButtonRect_)) {
    TskDataSkinButtonControl* r = ButtonRecord(bar->SkinData(), "resizetoolbutton");
    if (!r) return;
    TBitmap* picture = SkinActivePicture(bar->SkinData(), r->PictureIndex);
    if (!picture) return;
    const int s = bar->closeButtonSize_;
    TskSkinGeometry geo;
    TColor color;
    // The pressed look needs the pointer to be over the button as well as CloseDown.
    auto b = ComposeButtonState(bar->SkinData(), r, picture, CloseDown && CloseMouseIn, CloseMouseIn, s, s, geo, color);
    DrawCloseGlyph(b->Canvas(), b->Width() / 2 - 5, b->Height() / 2 - 5, color);
    const int top = area.top + (RectHeight(area) - b->Height()) / 2;
    CloseRect = RECT{area.left, top, area.left + b->Width(), top + b->Height()};
    c->Draw(CloseRect.left, CloseRect.top, b.get());
    return;
  }
  RECT source = bar->closeButtonRect_;
  if (CloseDown && CloseMouseIn)
    source = bar->closeButtonDownRect_;
  else if (CloseMouseIn)
    source = bar->closeButtonActiveRect_;
  const int w = RectWidth(source), h = RectHeight(source);
  const int top = area.top + (RectHeight(area) - h) / 2;
  // Set before the picture is tested, so the button keeps its hit area even when there is nothing
  // to draw.
  CloseRect = RECT{area.left, top, area.left + w, top + h};
  TBitmap* picture = bar->skinPicture_;
  if (!picture) return;
  if (!bar->buttonTransparent_) {
    c->CopyRect(CloseRect, picture->Canvas(), source);
    return;
  }
  // The transparent colour takes effect when a whole bitmap is drawn, not in CopyRect, so the
  // piece is first cut out into a bitmap of its own.
  auto b = Picture(w, h);
  b->Canvas()->CopyRect(RECT{0, 0, w, h}, picture->Canvas(), source);
  b->SetTransparentColor(bar->buttonTransparentColor_);
  b->SetTransparent(true);
  c->Draw(CloseRect.left, CloseRect.top, b.get());
}

// Look for the button kind under a skin. A missing record or picture draws nothing and still
// returns true, because false is kept for a bar that has been freed.
bool TskMDITab::DrawButtonLook(TCanvas* canvas) {
  TskSkinMDITabsBar* bar = Bar;
  const int w = RectWidth(TabRect), h = RectHeight(TabRect);
  TskDataSkinButtonControl* r = ButtonRecord(bar->SkinData(), "resizebutton");
  if (!r) return true;
  TBitmap* picture = SkinActivePicture(bar->SkinData(), r->PictureIndex);
  if (!picture) return true;
  TskSkinGeometry geo;
  TColor color;
  // The active tab wears the record's pressed look, and the tab under the mouse its active look.
  auto b = ComposeButtonState(bar->SkinData(), r, picture, IsActive, IsMouseIn, w, h, geo, color);
  TCanvas* c = b->Canvas();
  SetTabFont(c, color);
  RECT text = geo.ResizeMode == 1 ? geo.NewClRect : RECT{0, 0, w, h};
  if (geo.ResizeMode == 1) {
    // The text area grows by as much as the tab outgrows the record, which keeps the margins. With
    // a record 40 wide, a client right of 35 and a tab 100 wide, the right edge becomes 35 + 60 =
    // 95.
    text = r->ClientRect;
    text.right += w - RectWidth(r->SkinRect);
    text.bottom += h - RectHeight(r->SkinRect);
  }
  if (bar->ShowCloseButtons) {
    // Takes the button and a gap of 3 off the text's right end. With a right edge of 95 and a size
    // of 14 the text ends at 78, and the button fills 78 to 92.
    text.right -= bar->closeButtonSize_ + 3;
    PaintTabCloseButton(c, RECT{text.right, 0, text.right + bar->closeButtonSize_ + 3, h});
  }
  // A text area lower than one line would cut the caption, so it is replaced by a line centred in
  // the tab. For a height of 21 and a line of 16 it runs from 2 to 18.
  const int th = WideTextHeight(c, L"Wg");
  if (RectHeight(text) < th) {
    text.top = (h - th) / 2;
    text.bottom = text.top + th;
  }
  if (!DrawText(c, text, true)) return false;
  canvas->Draw(TabRect.left, TabRect.top, b.get());
  return true;
}

// Look without a skin, and with one when UseSkinSize is set. The skin picture keeps its left and
// right ends and is fitted to the width between them.
bool TskMDITab::DrawStretchedLook(TCanvas* canvas) {
  TskSkinMDITabsBar* bar = Bar;
  const int w = RectWidth(TabRect), h = RectHeight(TabRect);
  const bool skin = bar->SkinInUse();
  auto b = Picture(w, h);
  TCanvas* c = b->Canvas();
  RECT text{2, 0, w - 2, h};
  if (!skin) {
    c->Brush()->SetColor(IsActive ? TColor(RGB(133, 147, 181))
                                  : IsMouseIn ? TColor(RGB(182, 189, 210)) : clBtnFace);
    c->FillRect(RECT{0, 0, w, h});
    c->Font()->Assign(bar->defaultFont_);
    c->Font()->SetCharset(TabCharset());
  } else {
    RECT source = bar->tabRect_;
    TColor color = bar->fontColor_;
    if (IsActive) {
      source = bar->activeTabRect_;
      color = bar->focusFontColor_;
    } else if (IsMouseIn) {
      source = bar->mouseInTabRect_;
      color = bar->mouseInFontColor_;
    }
    if (bar->skinPicture_)
      ComposeHorzSkinImage(bar->tabLeftOffset_, bar->tabRightOffset_, b.get(), bar->skinPicture_, source, w, h,
                           bar->tabStretchEffect_);
    SetTabFont(c, color);
    text = RECT{bar->tabLeftOffset_, 0, w - bar->tabRightOffset_, h};
  }
  if (bar->ShowCloseButtons) {
    // Replaces the text area chosen above, skin offsets included. For a tab 100 wide and a button
    // of 14 the text runs from 2 to 81, and the button starts at 81, which leaves 5 free at the
    // right.
    text = RECT{2, 0, w - bar->closeButtonSize_ - 5, h};
    PaintTabCloseButton(c, RECT{text.right, 0, w, h});
  }
  // In this look the draw event is raised just for the unskinned case, where it lets a handler
  // change the font set above.
  if (!DrawText(c, text, !skin)) return false;
  canvas->Draw(TabRect.left, TabRect.top, b.get());
  return true;
}

// Look for a skinned bar whose height is not taken from the skin: the picture is stretched both
// ways around a fixed border.
bool TskMDITab::DrawFixedLook(TCanvas* canvas) {
  TskSkinMDITabsBar* bar = Bar;
  const int w = RectWidth(TabRect), h = RectHeight(TabRect);
  // An active picture taller than the normal one makes the active tab reach below TabRect. With
  // pictures 24 and 21 high it is drawn 3 pixels deeper. TabRect, and so the hit test and the
  // text, keep the normal height.
  const int bh = h + (IsActive ? bar->activeExtraHeight_ : 0);
  RECT source = bar->tabRect_;
  TColor color = bar->fontColor_;
  if (IsActive) {
    source = bar->activeTabRect_;
    color = bar->focusFontColor_;
  } else if (IsMouseIn) {
    if (!IsNullRect(bar->mouseInTabRect_)) source = bar->mouseInTabRect_;
    color = bar->mouseInFontColor_;
  }
  auto b = Picture(w, bh);
  if (bar->skinPicture_ && !IsNullRect(source)) {
    const int q = RectHeight(bar->tabRect_) / 4;
    // inner is measured from source's corner and marks the part that may stretch. With a normal
    // tab picture 20 high, q is 5, so the top and bottom 5 rows keep their shape.
    const RECT inner{bar->tabLeftOffset_, q, RectWidth(source) - bar->tabRightOffset_, RectHeight(source) - q};
    ComposeStretchedSkinImage(b.get(), bar->skinPicture_, source, inner, true);
  }
  TCanvas* c = b->Canvas();
  SetTabFont(c, color);
  RECT text{2, 0, w - 2, h};
  if (bar->ShowCloseButtons) {
    text = RECT{2, 0, w - bar->closeButtonSize_ - 5, h};
    PaintTabCloseButton(c, RECT{text.right, 0, w, h});
  }
  if (!DrawText(c, text, true)) return false;
  canvas->Draw(TabRect.left, TabRect.top, b.get());
  return true;
}

// Chooses the look. The result is false when a handler freed the bar during the call, and neither
// the bar nor this tab may be touched after that. An empty rectangle, which hidden tabs have,
// counts as drawn.
bool TskMDITab::Draw(TCanvas* canvas) {
  if (RectWidth(TabRect) <= 0 || RectHeight(TabRect) <= 0) return true;
  const bool skin = Bar->SkinInUse();
  if (Bar->TabKind() == sptkButton && skin) return DrawButtonLook(canvas);
  if (!skin || Bar->UseSkinSize) return DrawStretchedLook(canvas);
  return DrawFixedLook(canvas);
}

// ---- The bar ----------------------------------------------------------------------------

TskSkinMDITabsBar::TskSkinMDITabsBar(TComponent* owner)
    : TskSkinControl(owner), retired_(std::make_shared<TskTabsRetiredState>()) {
  SetSkinDataName("tab");
  defaultFont_ = new TFont;
  defaultFont_->SetName("Arial");
  defaultFont_->SetHeight(14);
  defaultFont_->SetStyle(TFontStyles{});
  listMenu_ = new TskSkinPopupMenu(this);
  moreMenu_ = new TskSkinPopupMenu(this);
  SetBounds(Left(), Top(), 150, 21);
}

TskSkinMDITabsBar::~TskSkinMDITabsBar() {
  Destroying();
  // The form's link is cleared just when it still names this bar, since another bar may have taken
  // its place.
  if (skinnedForm_) {
    if (skinnedForm_->MDITabsBar() == this) skinnedForm_->SetMDITabsBarLink(nullptr);
    skinnedForm_->RemoveFreeNotification(this);
  }
  // If a scope is still open further up the stack, the tabs are retired here and deleted when that
  // scope closes.
  ClearTabs();
  delete defaultFont_;
  delete listMenu_;
  delete moreMenu_;
  FreeListButton();
  delete moreButton_;
  moreButton_ = nullptr;
}

// Drops each pointer to a component that is being freed. The tab loop runs backwards because
// RemoveTab erases from the list, and it tests the index again because the leave handler called
// there may remove further tabs.
void TskSkinMDITabsBar::Notification(TComponent* component, TOperation operation) {
  // Worked out before the base call, after which SkinData() may no longer name the leaving
  // component.
  const bool skinGone = operation == opRemove && component != nullptr && component == SkinData();
  TskSkinControl::Notification(component, operation);
  if (operation != opRemove) return;
  if (skinGone && !TearingDown()) ChangeSkinData();
  if (component == skinnedForm_) skinnedForm_ = nullptr;
  if (component == listButton_) listButton_ = nullptr;
  if (component == moreButton_) moreButton_ = nullptr;
  // The child is half destroyed by now: it is only compared, never used.
  for (size_t i = tabList_.size(); i-- > 0;)
    if (i < tabList_.size() && static_cast<TComponent*>(tabList_[i]->Child) == component)
      RemoveTab(tabList_[i]->Child);
}

// The old form is unlinked completely before the new one is stored, so two forms never point to
// this bar through this method. Null is allowed and leaves the bar and its menus without a host.
void TskSkinMDITabsBar::SetSkinnedForm(TskSkinnedForm* value) {
  if (skinnedForm_ == value) return;
  if (skinnedForm_) {
    skinnedForm_->RemoveFreeNotification(this);
    if (skinnedForm_->MDITabsBar() == this) skinnedForm_->SetMDITabsBarLink(nullptr);
  }
  skinnedForm_ = value;
  if (value) {
    value->FreeNotification(this);
    value->SetMDITabsBarLink(this);
  }
  listMenu_->SetHostForm(value);
  moreMenu_->SetHostForm(value);
}

void TskSkinMDITabsBar::SetTabKind(TskSkinMDITabKind value) {
  tabKind_ = value;
  if (SkinInUse()) Repaint();
}

// Acts at once just on an unskinned bar. ChangeSkinData also applies the value to a skinned one
// when UseSkinSize is off. Zero or less leaves the height as it is.
void TskSkinMDITabsBar::SetDefaultHeight(int value) {
  defaultHeight_ = value;
  if (!SkinInUse() && value > 0) SetHeight(value);
}

void TskSkinMDITabsBar::SetDefaultFont(TFont* value) { defaultFont_->Assign(value); }

// Looks the record up anew on each call rather than keeping a pointer, because the skin can be
// emptied or replaced while the index stays behind. SkinInUse rests on this test.
TskDataSkinTabControl* TskSkinMDITabsBar::TabRecord() const {
  TskSkinData* d = SkinData();
  if (skinRecordIndex_ < 0 || !d || d->EmptySkin || skinRecordIndex_ >= d->SkinControls->Count()) return nullptr;
  return dynamic_cast<TskDataSkinTabControl*>(d->SkinControl(skinRecordIndex_));
}

bool TskSkinMDITabsBar::SkinInUse() const { return TabRecord() != nullptr; }

// In the tab kind the skin's strip lies under the tabs: a bar 26 high with a strip of 5 leaves 21
// for them. Buttons use the full height.
int TskSkinMDITabsBar::TabHeight() const {
  return tabKind_ == sptkButton ? Height() : Height() - (SkinInUse() ? bottomStripHeight_ : 0);
}

bool TskSkinMDITabsBar::TransparentBar() const {
  TskSkinData* d = SkinData();
  // SkinInUse has to come first, as it shows that d is not null.
  return SkinInUse() && d->FormInfo->MDITabsTransparent;
}

void TskSkinMDITabsBar::SetSkinData(TskSkinData* value) {
  TskSkinControl::SetSkinData(value);
  // The base reads only a loaded skin: going without one is applied here.
  if ((!value || value->EmptySkin) && !Designing()) ChangeSkinData();
}

void TskSkinMDITabsBar::GetSkinData() {
  TskSkinControl::GetSkinData();
  TskDataSkinTabControl* r = TabRecord();
  // Without a record the other skin fields keep their old values, skinPicture_ among them, so code
  // must ask SkinInUse() before it reads them.
  if (!r) {
    bottomStripHeight_ = 0;
    return;
  }
  TskSkinData* d = SkinData();
  skinPicture_ = (r->PictureIndex >= 0 && r->PictureIndex < d->ActivePictures->Count())
                     ? d->ActivePicture(r->PictureIndex)
                     : nullptr;
  tabRect_ = r->TabRect;
  // Missing active and hover pictures fall back to the normal tab, so the drawing code gets a
  // usable source.
  activeTabRect_ = IsNullRect(r->ActiveTabRect) ? r->TabRect : r->ActiveTabRect;
  mouseInTabRect_ = IsNullRect(r->MouseInTabRect) ? r->TabRect : r->MouseInTabRect;
  tabsBgRect_ = r->TabsBgRect;
  tabLeftOffset_ = r->TabLeftOffset;
  tabRightOffset_ = r->TabRightOffset;
  fontName_ = r->FontName;
  fontStyle_ = r->FontStyle;
  fontHeight_ = r->FontHeight;
  fontColor_ = r->FontColor;
  focusFontColor_ = r->FocusFontColor;
  mouseInFontColor_ = r->MouseInFontColor;
  tabStretchEffect_ = r->TabStretchEffect;
  // These fallbacks are written into the skin's own record, so other users of it see them too. The
  // order matters: the pressed picture falls back to the active one, which has just been filled
  // from the normal one.
  if (IsNullRect(r->CloseButtonActiveRect)) r->CloseButtonActiveRect = r->CloseButtonRect;
  if (IsNullRect(r->CloseButtonDownRect)) r->CloseButtonDownRect = r->CloseButtonActiveRect;
  closeButtonRect_ = r->CloseButtonRect;
  closeButtonActiveRect_ = r->CloseButtonActiveRect;
  closeButtonDownRect_ = r->CloseButtonDownRect;
  buttonTransparent_ = r->ButtonTransparent;
  buttonTransparentColor_ = r->ButtonTransparentColor;
  skinRect_ = r->SkinRect;
  leftTopPoint_ = r->LeftTopPoint;
  rightTopPoint_ = r->RightTopPoint;
  // Uses the rectangle after its fallback, so a skin without an active picture gives 0.
  activeExtraHeight_ = RectHeight(activeTabRect_) - RectHeight(r->TabRect);
  // The top margin of the record's client area serves as the height of the strip drawn at the
  // bar's lower edge.
  bottomStripHeight_ = r->ClientRect.top;
}

// Applies a new, changed or missing skin. GetSkinData must run first, because the height below
// uses the strip height it reads: a tab of 21 and a strip of 5 make a bar of 26 in the tab kind.
// Realign then refits the list buttons.
void TskSkinMDITabsBar::ChangeSkinData() {
  GetSkinData();
  TskDataSkinTabControl* r = TabRecord();
  closeButtonSize_ = !r || IsNullRect(r->CloseButtonRect) ? 14 : RectWidth(r->CloseButtonRect);
  if (r && UseSkinSize)
    SetHeight(RectHeight(r->TabRect) + (tabKind_ == sptkTab ? bottomStripHeight_ : 0));
  else if (defaultHeight_ > 0)
    SetHeight(defaultHeight_);
  if (listButton_) listButton_->SetSkinData(SkinData());
  if (ShowCloseButtons) Repaint();
  Realign();
}

void TskSkinMDITabsBar::AdjustClientRect(RECT& rect) {
  TskSkinControl::AdjustClientRect(rect);
  // Keeps the aligned list buttons off the strip under the tabs.
  if (tabKind_ == sptkTab && SkinInUse()) rect.bottom -= bottomStripHeight_;
}

// ---- Tabs ----------------------------------------------------------------------------------

void TskSkinMDITabsBar::AddTab(TCustomForm* child) {
  if (!child) return;
  // A child freed without hiding first still takes its tab away.
  child->FreeNotification(this);
  // The bar owns the tab but not the child. The list button exists just while there are tabs, so
  // the first one brings it in.
  tabList_.push_back(new TskMDITab(this, child));
  if (!listButton_) CreateListButton();
  Repaint();
}

// The leave handler runs first, while the tab still has its child, and the hover indexes are
// cleared before it so that they do not name a tab about to go. The search starts afterwards from
// the beginning, as the handler may have changed the list. The scope keeps the tab allocated for
// callers further up that still hold it.
void TskSkinMDITabsBar::RemoveTab(TCustomForm* child) {
  TTabsScope scope(this);
  if (MouseInIndex >= 0 && MouseInIndex < TabCount() && Tab(MouseInIndex)->Child == child) {
    TskMDITab* leaving = Tab(MouseInIndex);
    MouseInIndex = OldMouseInIndex = -1;
    if (OnTabMouseLeave) OnTabMouseLeave(leaving);
  }
  for (size_t i = 0; i < tabList_.size(); ++i) {
    if (tabList_[i]->Child != child) continue;
    RetireTab(tabList_[i]);
    tabList_.erase(tabList_.begin() + static_cast<std::ptrdiff_t>(i));
    // The hover indexes keep naming the same tab.
    const int removed = static_cast<int>(i);
    // Indexes behind the removed tab move down by one: with the hover on 3, removing tab 1 makes
    // it 2.
    if (MouseInIndex > removed) --MouseInIndex;
    if (OldMouseInIndex > removed) --OldMouseInIndex;
    // Losing the dragged tab itself ends the drag.
    if (DragIndex == removed) {
      DragIndex = -1;
      DragInProgress = MouseDownOnTab = false;
    } else if (DragIndex > removed) {
      --DragIndex;
    }
    break;
  }
  if (tabList_.empty()) FreeListButton();
  if (!TearingDown()) Repaint();
}

namespace {
// The list is moved out before anything is deleted, so the state is already empty if a deletion
// leads back here.
void FreeRetiredTabs(TskTabsRetiredState& state) {
  if (state.depth > 0) return;
  auto list = std::move(state.tabs);
  state.tabs.clear();
  for (auto* t : list) delete t;
}
}  // namespace

// Scopes nest, and just the outermost one frees the retired tabs. Code inside a scope may keep a
// tab pointer across a handler, but must test Retired before using its Child.
TskSkinMDITabsBar::TTabsScope::TTabsScope(const TskSkinMDITabsBar* bar) : state_(bar->retired_) { ++state_->depth; }

TskSkinMDITabsBar::TTabsScope::~TTabsScope() {
  --state_->depth;
  FreeRetiredTabs(*state_);
}

int TskSkinMDITabsBar::RetiredTabCount() const { return static_cast<int>(retired_->tabs.size()); }

// The caller takes the tab out of tabList_. Child is cleared because the form may already be half
// destroyed. With no scope open the tab is deleted right here, so a caller that still needs the
// pointer must hold a scope.
void TskSkinMDITabsBar::RetireTab(TskMDITab* tab) {
  tab->Retired = true;
  tab->Child = nullptr;
  retired_->tabs.push_back(tab);
  FreeRetiredTabs(*retired_);
}

// Compares pointers without reading the tab, and gives -1 for one no longer in the list.
int TskSkinMDITabsBar::IndexOfTab(const TskMDITab* tab) const {
  for (size_t i = 0; i < tabList_.size(); ++i)
    if (tabList_[i] == tab) return static_cast<int>(i);
  return -1;
}

TskMDITab* TskSkinMDITabsBar::FindTab(TCustomForm* child) const {
  for (TskMDITab* t : tabList_)
    if (t->Child == child) return t;
  return nullptr;
}

void TskSkinMDITabsBar::CheckActiveTab() {
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  TCustomForm* active = main ? main->ActiveMDIChild() : nullptr;
  // With no active child the marks stay as they were.
  if (!active) return;
  for (TskMDITab* t : tabList_) t->IsActive = t->Child == active;
  Repaint();
}

void TskSkinMDITabsBar::ClearTabs() {
  // Without the scope each tab would be deleted inside the loop while the list still pointed to
  // it.
  TTabsScope scope(this);
  for (TskMDITab* t : tabList_) RetireTab(t);
  tabList_.clear();
}

// Both edges count as inside, so neighbours share a border pixel and the left one gets it: with
// tabs at 15 to 115 and 115 to 215, x = 115 gives tab 0. Hidden tabs are skipped because their
// empty rectangle would match the point 0, 0.
int TskSkinMDITabsBar::TabIndexAt(int x, int y) const {
  for (int i = 0; i < TabCount(); ++i) {
    const TskMDITab* t = Tab(i);
    if (t->IsShown && x >= t->TabRect.left && x <= t->TabRect.right && y >= t->TabRect.top &&
        y <= t->TabRect.bottom)
      return i;
  }
  return -1;
}

TskMDITab* TskSkinMDITabsBar::TabAt(int x, int y) const {
  const int i = TabIndexAt(x, y);
  return i < 0 ? nullptr : Tab(i);
}

// Shares the width among the tabs, up to DefaultTabWidth each. The 15 pixels at the left are for
// the list button. A bar 415 wide with 3 tabs gives 400 / 3 = 133 each if the default is larger.
// The empty list is turned away first, as the count is a divisor.
void TskSkinMDITabsBar::CalcTabRects() {
  if (tabList_.empty()) return;
  hiddenTabCount_ = 0;
  const int n = TabCount();
  const int th = TabHeight();
  const int w = SkinIntMin((Width() - 15) / n, DefaultTabWidth);
  int right = Width();
  if (MinTabWidth != 0 && w < MinTabWidth) {
    // The tabs would be too narrow, so as many as fit get MinTabWidth and the rest are hidden,
    // with 15 pixels kept at each end for the two buttons. Width 415, minimum 80 and 6 tabs give
    // 400 / 6 = 66, which is too small, so 385 / 80 = 4 are shown and 2 hidden.
    const int visible = (Width() - 30) / MinTabWidth;
    int x = 15;
    for (int i = 0; i < n; ++i) {
      TskMDITab* t = Tab(i);
      if (i < visible) {
        t->TabRect = RECT{x, 0, x + MinTabWidth, th};
        t->IsShown = true;
        x += MinTabWidth;
      } else {
        t->TabRect = RECT{};
        t->IsShown = false;
        ++hiddenTabCount_;
      }
    }
    right = Width() - 15;
  } else {
    int x = 15;
    for (int i = 0; i < n; ++i) {
      Tab(i)->TabRect = RECT{x, 0, x + w, th};
      Tab(i)->IsShown = true;
      x += w;
    }
    // The last tab takes up what the division left over: three tabs of 133 end at 414 and the last
    // is stretched to 415.
    if (w < DefaultTabWidth) Tab(n - 1)->TabRect.right = Width();
  }
  // The dragged tab is moved after the layout, so its neighbours keep their places and
  // FindDropIndex can compare against them. The left limit is applied last and wins if both are
  // crossed.
  if (DragInProgress && DragIndex >= 0 && DragIndex < n) {
    RECT& r = Tab(DragIndex)->TabRect;
    OffsetRect(&r, DragOffset, 0);
    if (r.right > right) OffsetRect(&r, right - r.right, 0);
    if (r.left < 0) OffsetRect(&r, -r.left, 0);
  }
}

// Returns the farthest shown tab whose centre the leading edge of the dragged tab has passed, or
// -1. It relies on the rectangles CalcTabRects left during the drag. With tabs 100 wide from 15,
// dragging tab 0 by 60 puts its right edge at 175, past the centre of tab 1 at 165 but not that of
// tab 2 at 265, so the result is 1.
int TskSkinMDITabsBar::FindDropIndex() const {
  if (tabList_.empty() || DragOffset == 0 || DragIndex < 0 || DragIndex >= TabCount()) return -1;
  const RECT& dragged = Tab(DragIndex)->TabRect;
  auto centre = [](const RECT& r) { return r.left + RectWidth(r) / 2; };
  int found = -1;
  if (DragOffset > 0) {
    for (int i = DragIndex + 1; i < TabCount(); ++i)
      if (Tab(i)->IsShown && centre(Tab(i)->TabRect) < dragged.right) found = i;
  } else {
    for (int i = DragIndex - 1; i >= 0; --i)
      if (Tab(i)->IsShown && centre(Tab(i)->TabRect) > dragged.left) found = i;
  }
  return found;
}

// ---- Drawing ---------------------------------------------------------------------------------

void TskSkinMDITabsBar::DrawInsertionMark(TCanvas* c, int x) {
  const int h = Height();
  // Inverting the pixels keeps the mark visible on any background. The pen mode is put back at the
  // end because the canvas is shared with other drawing.
  c->Pen()->SetMode(pmNot);
  c->Brush()->SetStyle(bsClear);
  for (int dx = -1; dx <= 1; ++dx) {
    c->MoveTo(x + dx, 0);
    c->LineTo(x + dx, h);
  }
  const POINT right[] = {{x + 2, h / 2}, {x + 5, h / 2 - 3}, {x + 5, h / 2 + 3}, {x + 2, h / 2}};
  const POINT left[] = {{x - 2, h / 2}, {x - 5, h / 2 - 3}, {x - 5, h / 2 + 3}, {x - 2, h / 2}};
  Polyline(c->Handle(), right, 4);
  Polyline(c->Handle(), left, 4);
  c->Pen()->SetMode(pmCopy);
}

void TskSkinMDITabsBar::DrawTabs(TCanvas* canvas) {
  if (tabList_.empty()) return;
  CalcTabRects();
  // A tab's drawing handler may free children and so their tabs.
  TTabsScope scope(this);
  // Works on a copy of the list, since a handler that frees a child erases from tabList_ during
  // the loop. Such tabs stay allocated through the scope and are skipped by their Retired mark.
  const std::vector<TskMDITab*> tabs = tabList_;
  for (size_t i = 0; i < tabs.size(); ++i)
    if (!tabs[i]->Retired && tabs[i]->IsShown && !(DragInProgress && static_cast<int>(i) == DragIndex) &&
        !tabs[i]->Draw(canvas))
      return;
  if (!DragInProgress || DragIndex < 0 || DragIndex >= TabCount()) return;
  // The dragged tab is drawn after the others so that it lies on top of them.
  if (!Tab(DragIndex)->Draw(canvas)) return;
  const int target = FindDropIndex();
  if (target < 0) return;
  const RECT& r = Tab(target)->TabRect;
  // The mark stands on the side of the target where MouseUp will put the tab: before it when
  // moving left, after it when moving right.
  DrawInsertionMark(canvas, DragOffset < 0 ? r.left : r.right);
}

void TskSkinMDITabsBar::CreateControlDefaultImage(TBitmap* bitmap) {
  TCanvas* c = bitmap->Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(RECT{0, 0, bitmap->Width(), bitmap->Height()});
  DrawTabs(c);
}

// Paints from back to front: background, bottom strip, then the tabs. The tabs must come last
// because an active tab in the fixed look may reach into the strip.
void TskSkinMDITabsBar::CreateControlSkinImage(TBitmap* bitmap) {
  if (!SkinInUse()) {
    CreateControlDefaultImage(bitmap);
    return;
  }
  TCanvas* c = bitmap->Canvas();
  const int th = TabHeight();
  if (TransparentBar()) {
    PaintParentBackground(this, c);
  } else if (skinPicture_ && !IsNullRect(tabsBgRect_)) {
    // The background piece is stretched to the size of a normal tab picture and then repeated
    // across the bar at the piece's own width.
    auto tile = Picture(RectWidth(tabRect_), RectHeight(tabRect_));
    tile->Canvas()->CopyRect(RECT{0, 0, tile->Width(), tile->Height()}, skinPicture_->Canvas(), tabsBgRect_);
    const int tw = RectWidth(tabsBgRect_);
    for (int x = 0; x < Width() + tw; x += tw) c->StretchDraw(RECT{x, 0, x + tw, th}, tile.get());
  } else {
    // Without a background tile the strip behind the tabs is plain.
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(RECT{0, 0, Width(), th});
  }
  if (tabKind_ == sptkTab && !IsNullRect(skinRect_) && skinPicture_ && bottomStripHeight_ > 0) {
    auto strip = Picture(Width(), bottomStripHeight_);
    // Takes the top rows of the skin's frame between its two top corner points. The ends keep
    // their width and the middle is fitted to the bar.
    const RECT source{skinRect_.left + leftTopPoint_.x, skinRect_.top, skinRect_.left + rightTopPoint_.x,
                      skinRect_.top + bottomStripHeight_};
    ComposeHorzSkinImage(leftTopPoint_.x, RectWidth(skinRect_) - rightTopPoint_.x, strip.get(), skinPicture_,
                         source, Width(), bottomStripHeight_, false);
    c->Draw(0, Height() - bottomStripHeight_, strip.get());
  }
  DrawTabs(c);
}

void TskSkinMDITabsBar::Paint() {
  // A tab's draw handler may free the bar: nothing of it is read then.
  const TFreedWatch self{this};
  TskSkinControl::Paint();
  if (self.Freed()) return;
  // Decided after the base has painted, because CalcTabRects updates hiddenTabCount_ during the
  // drawing.
  if (hiddenTabCount_ > 0 && !moreButton_) {
    moreButton_ = new TskSkinMenuSpeedButton(this);
    moreButton_->SetParent(this);
    moreButton_->SetWidth(15);
    moreButton_->SetAlign(alRight);
    moreButton_->SetSkinDataName("resizetoolbutton");
    moreButton_->SetSkinData(SkinData());
    moreButton_->SetSkinPopupMenu(moreMenu_);
    moreButton_->ArrowMode = true;
    moreButton_->ArrowKind = 2;
    moreButton_->OnShowTrackMenu = TNotifyEvent(this, &TskSkinMDITabsBar::BuildMoreMenu);
    moreButton_->Repaint();
  } else if (hiddenTabCount_ == 0 && moreButton_) {
    TskSkinMenuSpeedButton* b = moreButton_;
    // The field is cleared before the delete, so code reached from it finds no button rather than
    // one half destroyed.
    moreButton_ = nullptr;
    delete b;
  }
}

bool TskSkinMDITabsBar::RedrawTab(TskMDITab* tab) {
  // A draw handler may free the tab's child, whose tab then waits for the
  // scope's end.
  TTabsScope scope(this);
  // A tab that is hidden, or a bar without a window, needs no drawing and counts as success. False
  // has the same meaning as in Draw: the bar is gone and the caller must return.
  return !HandleAllocated() || !tab->IsShown || tab->Draw(Canvas());
}

// ---- List buttons -------------------------------------------------------------------------

void TskSkinMDITabsBar::CreateListButton() {
  listButton_ = new TskSkinMenuSpeedButton(this);
  listButton_->SetParent(this);
  listButton_->SetWidth(15);
  listButton_->SetAlign(alLeft);
  listButton_->SetSkinDataName("resizetoolbutton");
  listButton_->SetSkinData(SkinData());
  listButton_->SetSkinPopupMenu(listMenu_);
  listButton_->ArrowMode = true;
  listButton_->ArrowKind = 4;
  // The menu is filled by this event when it is needed, so adding or removing tabs does not have
  // to update it.
  listButton_->OnShowTrackMenu = TNotifyEvent(this, &TskSkinMDITabsBar::BuildListMenu);
}

void TskSkinMDITabsBar::FreeListButton() {
  if (!listButton_) return;
  TskSkinMenuSpeedButton* b = listButton_;
  // Cleared first, as in Paint, so that nothing reached from hiding or deleting the button uses
  // it.
  listButton_ = nullptr;
  b->SetVisible(false);
  delete b;
}

void TskSkinMDITabsBar::FillMenu(TskSkinPopupMenu* menu, bool hiddenOnly, const char* suffix) {
  // The old items must go before new ones are made, because the same names would otherwise occur
  // twice under one owner.
  TMenuItem* items = menu->Items();
  while (items->Count() > 0) delete items->Items(items->Count() - 1);
  for (TskMDITab* t : tabList_) {
    if (hiddenOnly && t->IsShown) continue;
    auto* item = new TMenuItem(this);
    // The item carries the child's name rather than a pointer, so it cannot point to a form freed
    // after the menu was filled.
    item->SetName(t->Child->Name() + suffix);
    item->SetCaption(t->Child->WideCaption());
    item->SetRadioItem(true);
    item->SetGroupIndex(0);
    item->SetChecked(t->IsActive);
    item->OnClick = TNotifyEvent(this, &TskSkinMDITabsBar::ListItemClick);
    items->Add(item);
  }
}

void TskSkinMDITabsBar::BuildListMenu(TObject*) { FillMenu(listMenu_, false, kListSuffix); }
void TskSkinMDITabsBar::BuildMoreMenu(TObject*) { FillMenu(moreMenu_, true, kMoreSuffix); }

// Finds the child through the item's name, which undoes what FillMenu did:
// Form2_DSFCHILDITEMBARHIDE gives Form2. One suffix at most is removed, so a child whose own name
// ends in such text keeps it.
void TskSkinMDITabsBar::ListItemClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || !skinnedForm_) return;
  AnsiString name = item->Name();
  for (const char* suffix : {kMoreSuffix, kListSuffix}) {
    const AnsiString s(suffix);
    if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
      name.resize(name.size() - s.size());
      break;
    }
  }
  TCustomForm* main = skinnedForm_->OwnerForm();
  if (!main) return;
  // The child is searched for at the time of the click, so one that has gone since is simply not
  // found. A minimised child is restored before it is shown.
  for (int i = main->MDIChildCount() - 1; i >= 0; --i) {
    TCustomForm* child = main->MDIChildren(i);
    if (!child || child->Name() != name) continue;
    TskSkinnedForm* s = FindSkinFormComponent(child);
    if (s && s->SkinWindowState() == wsMinimizedState) s->SetSkinWindowState(wsNormalState);
    child->Show();
  }
}

// ---- Mouse --------------------------------------------------------------------------------------

void TskSkinMDITabsBar::TestActive(int x, int y) {
  // Moves the hover to the tab under the point, then updates the close button marks. The old tab
  // is redrawn and told first, the new one after it. A point outside the tabs gives -1 and just
  // ends the old hover.
  TTabsScope scope(this);
  MouseInIndex = TabIndexAt(x, y);
  const bool changed = MouseInIndex != OldMouseInIndex;
  if (changed) {
    // Both taken first: a handler may free children, and their tabs go.
    TskMDITab* old = OldMouseInIndex >= 0 && OldMouseInIndex < TabCount() ? Tab(OldMouseInIndex) : nullptr;
    TskMDITab* t = MouseInIndex >= 0 ? Tab(MouseInIndex) : nullptr;
    // A handler may free the bar with its form: nothing of it is read then.
    const TFreedWatch self{this};
    if (old && old->IsShown) {
      old->IsMouseIn = false;
      if (!RedrawTab(old)) return;
      if (!old->Retired && OnTabMouseLeave) OnTabMouseLeave(old);
      if (self.Freed()) return;
    }
    if (t && !t->Retired && t->IsShown) {
      t->IsMouseIn = true;
      if (!RedrawTab(t)) return;
      if (!t->Retired && OnTabMouseEnter) OnTabMouseEnter(t);
      if (self.Freed()) return;
    }
    // The hover names the tab by its place in the list as it is now.
    MouseInIndex = t && !t->Retired ? IndexOfTab(t) : -1;
    OldMouseInIndex = MouseInIndex;
  }
  if (!ShowCloseButtons) return;
  if (MouseInIndex >= 0 && MouseInIndex < TabCount()) {
    TskMDITab* t = Tab(MouseInIndex);
    // CloseRect counts from the tab's corner, so the point is shifted to match.
    const POINT p{x - t->TabRect.left, y - t->TabRect.top};
    const bool in = PtInRect(&t->CloseRect, p) != 0;
    if (in && !t->CloseMouseIn) {
      t->CloseMouseIn = true;
      if (!RedrawTab(t)) return;
    } else if (!in && t->CloseMouseIn) {
      // Moving off the button also drops its pressed state.
      t->CloseMouseIn = t->CloseDown = false;
      if (!RedrawTab(t)) return;
    }
  }
  // The pointer may have jumped from one tab's close button straight to another tab, so marks left
  // on the others are cleared here with a single repaint.
  if (changed) {
    bool any = false;
    for (int i = 0; i < TabCount(); ++i)
      if (i != MouseInIndex && Tab(i)->CloseMouseIn) {
        Tab(i)->CloseMouseIn = Tab(i)->CloseDown = false;
        any = true;
      }
    if (any) Repaint();
  }
}

void TskSkinMDITabsBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TskSkinControl::MouseDown(button, shift, x, y);
  const int index = TabIndexAt(x, y);
  if (index < 0) return;
  // Keeps t readable after the handlers below, even when they free its child. The bar itself is
  // watched separately.
  TTabsScope scope(this);
  TskMDITab* t = Tab(index);
  if (button == mbLeft) {
    // The child's handlers (showing it) and the caller's may free the
    // child, and with it the tab, or its skinned form.
    TskSkinnedForm* s = FindSkinFormComponent(t->Child);
    const TFreedWatch watch{s, this};
    t->Child->Show();
    if (t->Retired) return;
    if (s && !watch.Freed(s) && s->SkinWindowState() == wsMinimizedState) s->SetSkinWindowState(wsNormalState);
    if (t->Retired || watch.Freed(this)) return;
    MouseDownOnTab = true;
    // The index is looked up again because showing the child may have changed the list. MouseMove
    // starts no drag while DragIndex is -1.
    if (MoveTabs) DragIndex = IndexOfTab(t);
    DragStartX = x;
    DragOffset = 0;
    if (OnTabMouseDown) OnTabMouseDown(button, shift, t);
    if (t->Retired || watch.Freed(this) || !ShowCloseButtons) return;
    const POINT p{x - t->TabRect.left, y - t->TabRect.top};
    if (PtInRect(&t->CloseRect, p)) {
      // A press on the close button must not turn into a drag, and MouseMove asks for this flag.
      MouseDownOnTab = false;
      t->CloseMouseIn = t->CloseDown = true;
      RedrawTab(t);  // the branch ends here
    } else {
      t->CloseMouseIn = t->CloseDown = false;
    }
    return;
  }
  if (button == mbRight) {
    TskSkinnedForm* s = FindSkinFormComponent(t->Child);
    if (SupportChildMenus && s && skinnedForm_ && skinnedForm_->SkinMenu()) {
      TMenuItem* items = s->GetSystemMenuItems();
      skinnedForm_->MenuOpening();
      // The menu wants screen coordinates, and the rectangle without size makes it open at the
      // pointer.
      POINT p{x, y};
      if (HandleAllocated()) ::ClientToScreen(Handle(), &p);
      TskSkinData* data = skinnedForm_->MenusSkinData() ? skinnedForm_->MenusSkinData() : skinnedForm_->SkinData();
      skinnedForm_->SkinMenu()->Popup(Parent(), data, 0, RECT{p.x, p.y, p.x, p.y}, items, false);
    }
    if (!t->Retired && OnTabMouseDown) OnTabMouseDown(button, shift, t);
  }
}

void TskSkinMDITabsBar::MouseMove(TShiftState shift, int x, int y) {
  TskSkinControl::MouseMove(shift, x, y);
  // A press becomes a drag with the first sideways movement. From then on the hover is left alone
  // and each move repaints, which lays the tabs out again: pressed at 40 and now at 100, the tab
  // is shifted by 60.
  if (MouseDownOnTab && DragIndex != -1 && !DragInProgress && x != DragStartX) DragInProgress = true;
  if (DragInProgress) {
    DragOffset = x - DragStartX;
    Repaint();
  } else {
    TestActive(x, y);
  }
}

void TskSkinMDITabsBar::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TskSkinControl::MouseUp(button, shift, x, y);
  TTabsScope scope(this);
  MouseDownOnTab = false;
  if (DragInProgress) {
    DragInProgress = false;
    // Must be read before the offset and the index are reset below, and before the layout is
    // restored.
    const int target = FindDropIndex();
    if (target != -1 && target != DragIndex && DragIndex >= 0 && DragIndex < TabCount()) {
      TskMDITab* t = Tab(DragIndex);
      // The tab takes the target's place in either direction. Of A B C D, moving 0 to 2 gives B C
      // A D, and moving 3 to 1 gives A D B C. No correction for the erased entry is needed,
      // because the target is the final position.
      tabList_.erase(tabList_.begin() + DragIndex);
      tabList_.insert(tabList_.begin() + target, t);
    }
    DragIndex = -1;
    DragStartX = DragOffset = 0;
    // The tabs go back to their places before the close button is tested.
    CalcTabRects();
    Repaint();
  } else {
    DragIndex = -1;
    if (TskMDITab* t = TabAt(x, y); t && OnTabMouseUp) OnTabMouseUp(button, shift, t);
  }
  if (button != mbLeft || !ShowCloseButtons) return;
  // Looked up again, since the order may have changed or the handler may have removed tabs.
  TskMDITab* t = TabAt(x, y);
  if (!t || t->Retired) return;
  const POINT p{x - t->TabRect.left, y - t->TabRect.top};
  if (PtInRect(&t->CloseRect, p)) {
    t->CloseMouseIn = true;
    t->CloseDown = false;
    if (!RedrawTab(t) || t->Retired) return;
    // Comes last because closing may free the child and retire the tab.
    t->Child->Close();
  } else {
    t->CloseMouseIn = t->CloseDown = false;
  }
}

void TskSkinMDITabsBar::CMMouseLeave(TMessage& m) {
  TskSkinControl::CMMouseLeave(m);
  // A point outside the bar hits no tab, so this ends the hover and raises the leave event.
  TestActive(-1, -1);
}

void TskSkinMDITabsBar::WMBackgroundChanged(TMessage& m) {
  // A transparent bar shows its parent's background, so it must be redrawn when that changes.
  if (TransparentBar()) Repaint();
  TskSkinControl::WMBackgroundChanged(m);
}

void TskSkinMDITabsBar::WMMove(TMessage& m) {
  TskSkinControl::WMMove(m);
  // After a move a transparent bar lies over another part of the parent's background, and the old
  // picture would no longer match.
  if (Align() == alNone && TransparentBar()) Repaint();
}

}  // namespace kelnor
