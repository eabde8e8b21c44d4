/*
 * Gives toolbar and menu items a skinned look: the item holds the settings, and the viewer that
 * its factory makes for a view measures and paints it. A changed setting goes through
 * NotifyChanged, after which measuring and painting read the new value from the item. MeasureItem
 * and Paint both begin with GetTextInfo, which also sets up the canvas font, and the room that one
 * reserves for arrows, images and shortcuts is what the other draws into, so their numbers must
 * change together. Paint first gathers the item's state in a TSbMenuItemInfo and offers each stage
 * to the item's draw handlers, which may change or replace the default drawing.
 */
#include "skinned_toolbar/SbItems.h"

#include <algorithm>

#include "framework/base/FreedWatch.h"
#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/ActnList.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "skinned_toolbar/SbBitmapHint.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbItemUtils.h"
#include "skinned_toolbar/SbToolbar.h"
#include "skinned_toolbar/SbToolbarPaint.h"
#include "toolbar/TBUtils.h"
#include "unicode/UniActnList.h"
#include "unicode/UniForms.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbCustomItem, TTBCustomItem)
KELNOR_IMPLEMENT(TSbItem, TSbCustomItem)
KELNOR_IMPLEMENT(TSbCustomItemActionLink, TTBCustomItemActionLink)
KELNOR_IMPLEMENT(TSbItemViewer, TTBItemViewer)

namespace {

TSbSkinKind Kind() { return GetSkinManager()->GetSkinKind(); }

int RectWidth(const RECT& r) { return r.right - r.left; }
int RectHeight(const RECT& r) { return r.bottom - r.top; }

// One instance per viewer type gives a plain function that can serve as a view's factory;
// ViewerClass hands out its address.
template <class V>
TTBItemViewer* MakeViewer(TTBView* view, TTBCustomItem* item, int nestLevel) {
  return new V(view, item, nestLevel);
}

// Declared ahead because PopupWindowClass takes its address; the body stands at the end, in the
// same unnamed namespace.
TObject* MakeSbPopupWindow(TComponent* owner);

}  // namespace

// ---- Item ----------------------------------------------------------------------

TSbCustomItem::TSbCustomItem(TComponent* owner) : TTBCustomItem(owner), fontSettings_(new TSbFontSettings) {
  fontSettings_->OnChange = TNotifyEvent(this, &TSbCustomItem::FontSettingsChanged);
}

TSbCustomItem::~TSbCustomItem() {
  // Disconnected before the delete, so that nothing the settings do while going away can call back
  // into an item that is already being destroyed.
  fontSettings_->OnChange = nullptr;
  delete fontSettings_;
  fontSettings_ = nullptr;
}

// Setters whose value does not enter MeasureItem's result pass false to NotifyChanged; those that
// can change the item's size pass true. A new setter has to pick the same way.
void TSbCustomItem::SetCaptionGlow(TSbGlowDirection v) {
  if (captionGlow_ == v) return;
  captionGlow_ = v;
  NotifyChanged(false);
}

void TSbCustomItem::SetCaptionGlowColor(TColor v) {
  if (captionGlowColor_ == v) return;
  captionGlowColor_ = v;
  NotifyChanged(false);
}

void TSbCustomItem::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  NotifyChanged(false);
}

// Passes false although GetTextInfo reads the wrapping: the flags it leads to are masked out when
// the caption is measured, so the item's size stays the same.
void TSbCustomItem::SetWrapping(TTextWrapping v) {
  if (wrapping_ == v) return;
  wrapping_ = v;
  NotifyChanged(false);
}

// Any negative value is stored as -1, meaning no fixed width, while 0 is a real width. Setting -5
// and then -1 therefore notifies at most once. MeasureItem tests for >= 0.
void TSbCustomItem::SetCustomWidth(int v) {
  v = std::max(v, -1);
  if (customWidth_ == v) return;
  customWidth_ = v;
  NotifyChanged(true);
}

void TSbCustomItem::SetCustomHeight(int v) {
  v = std::max(v, -1);
  if (customHeight_ == v) return;
  customHeight_ = v;
  NotifyChanged(true);
}

// MeasureItem adds this to the width alone, after the minimum width. In a layout without rotated
// text a custom width then replaces the sum, margins included.
void TSbCustomItem::SetMargins(int v) {
  if (margins_ == v) return;
  margins_ = v;
  NotifyChanged(true);
}

void TSbCustomItem::SetMinHeight(int v) {
  if (minHeight_ == v) return;
  minHeight_ = v;
  NotifyChanged(true);
}

void TSbCustomItem::SetMinWidth(int v) {
  if (minWidth_ == v) return;
  minWidth_ = v;
  NotifyChanged(true);
}

void TSbCustomItem::SetMatchLineSize(bool v) {
  if (matchLineSize_ == v) return;
  matchLineSize_ = v;
  NotifyChanged(true);
}

// Keeps tboToolbarStyle in step with the flag on every call, even when the flag itself does not
// change, so an option altered separately is brought back in line.
void TSbCustomItem::SetToolBoxPopup(bool v) {
  toolBoxPopup_ = v;
  SetOptions(v ? Options() | tboToolbarStyle : Options() & ~tboToolbarStyle);
}

// The item does not own the control. The free notification lets Notification drop the pointer when
// the control is destroyed first; the old control is released from it before the pointer is
// replaced.
void TSbCustomItem::SetControl(TControl* v) {
  if (control_ == v) return;
  if (control_) control_->RemoveFreeNotification(this);
  control_ = v;
  if (control_) control_->FreeNotification(this);
  SyncCheckedWithControl();
}

void TSbCustomItem::Notification(TComponent* c, TOperation op) {
  TTBCustomItem::Notification(c, op);
  // Only the pointer is cleared. Checked keeps its last value, since there is no visibility left
  // to follow.
  if (op == opRemove && c == control_) control_ = nullptr;
}

void TSbCustomItem::DefineProperties(TFiler* filer) {
  TTBCustomItem::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

// A text after a tab in the caption wins over the ShortCut property: "Open\tCtrl+O" gives
// "Ctrl+O". A tab at the very end has nothing behind it, so "Open\t" falls back to ShortCut, and
// without one the result is empty.
WideString TSbCustomItem::GetShortCutText() const {
  const WideString c = WideCaption();
  const size_t tab = c.find(L'\t');
  if (tab != WideString::npos && tab + 1 < c.size()) return c.substr(tab + 1);
  if (ShortCut() != 0) return AnsiToWide(ShortCutToText(ShortCut()));
  return WideString();
}

TTBItemViewerClass TSbCustomItem::ViewerClass(TTBView*) { return &MakeViewer<TSbItemViewer>; }

TTBPopupWindowClass TSbCustomItem::PopupWindowClass() { return &MakeSbPopupWindow; }

// The control is switched before the base handles the click, so whatever the base calls already
// sees the new visibility.
void TSbCustomItem::PerformClick() {
  if (control_) ToggleControlVisible();
  TTBCustomItem::PerformClick();
}

void TSbCustomItem::UpdateFromAction() {
  TTBCustomItem::UpdateFromAction();
  // Runs after the base, so that for an item with a control the control's visibility decides
  // Checked, whatever the action update has set.
  SyncCheckedWithControl();
}

TTBCustomItemActionLinkClass TSbCustomItem::ActionLinkClass() {
  return [](TTBCustomItem* client) -> TTBCustomItemActionLink* { return new TSbCustomItemActionLink(client); };
}

// The Fire methods leave their arguments untouched when no handler is assigned. Callers start
// paintDefault as true, so the default drawing then goes ahead.
void TSbCustomItem::FireDrawHint(TBitmap* hintBitmap, WideString& hint, bool& paintDefault) {
  if (OnDrawHint) OnDrawHint(this, hintBitmap, hint, paintDefault);
}

void TSbCustomItem::FireDrawItem(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info, TSbPaintStage stage,
                                 bool& paintDefault) {
  if (OnDrawItem) OnDrawItem(this, canvas, r, info, stage, paintDefault);
}

void TSbCustomItem::FireDrawCaption(TCanvas* canvas, const RECT& clientAreaRect, TSbSkinStatesType state,
                                    WideString& caption, RECT& captionRect, UINT& captionFormat, bool isTextRotated,
                                    TSbPaintStage stage, bool& paintDefault) {
  if (OnDrawCaption)
    OnDrawCaption(this, canvas, clientAreaRect, state, caption, captionRect, captionFormat, isTextRotated, stage,
                  paintDefault);
}

void TSbCustomItem::FireDrawImage(TCanvas* canvas, TSbSkinStatesType state, TSbPaintStage stage,
                                  TCustomImageList*& imageList, int& imageIndex, RECT& r, bool& paintDefault) {
  if (OnDrawImage) OnDrawImage(this, canvas, state, stage, imageList, imageIndex, r, paintDefault);
}

// Does nothing for a window that is not a TTBPopupWindow. The opening handler gets the popup's
// view, the closing handler only the item.
void TSbCustomItem::FirePopupEvents(TObject* popupWindow, bool opening) {
  auto* wnd = dynamic_cast<TTBPopupWindow*>(popupWindow);
  if (!wnd) return;
  if (opening) {
    if (OnInitPopup) OnInitPopup(this, wnd->View());
  } else if (OnClosePopup) {
    OnClosePopup(this);
  }
}

void TSbCustomItem::ToggleControlVisible() {
  if (!control_) return;
  control_->SetVisible(!control_->Visible());
  // Checked shows the control's visibility at once, not only when an
  // action next updates the item.
  SyncCheckedWithControl();
}

// Skipped while loading, when the control may not have its final visibility yet, while destroying,
// and at design time, so that the stored Checked value is not overwritten.
void TSbCustomItem::SyncCheckedWithControl() {
  if (control_ && !(ComponentState() & (csLoading | csDestroying | csDesigning))) SetChecked(control_->Visible());
}

// ---- Action link ---------------------------------------------------------------

// ---- Painting record -----------------------------------------------------------

void FillMenuItemInfo(TCanvas* canvas, TTBItemViewer* viewer, TSbMenuItemInfo& info) {
  // Starts from a cleared record, so fields that a branch below does not set, such as the menu
  // metrics of a toolbar-style item, hold their defaults and nothing from an earlier item.
  info = TSbMenuItemInfo{};
  TTBView* view = viewer->View();
  TTBCustomItem* item = viewer->Item();
  auto* sb = dynamic_cast<TSbItemViewer*>(viewer);
  const TTBItemStyleFlags style = item->ItemStyle();
  const bool split = (style & isfSubmenu) && (style & isfSplitButton);
  const bool toolbarStyle = sb ? sb->UsesToolbarStyle() : viewer->IsToolbarStyle();
  const bool open = view->SubmenuViewer() == viewer;
  // Items look enabled in the designer even when their Enabled property is false.
  info.Enabled = item->Enabled() || view->DesignMode;
  info.HotTrack = view->SelectedViewer() == viewer;
  // Only the selected item can be pushed. An open submenu pushes it in either style, but a held
  // mouse button does so only for toolbar-style items; a menu item under a pressed mouse just
  // stays hot.
  info.Pushed = info.HotTrack && (open || (view->MouseOnSelection && view->HasCapture && toolbarStyle));
  // With its submenu open, a split button shows the arrow part as pressed through ComboState
  // below, so the main part must not look pressed too.
  if (split && open && !view->HasCapture) info.Pushed = false;
  info.Checked = item->Checked();
  info.HasArrow = (item->ResolvedOptions() & tboDropdownArrow) || split;
  if (sb) {
    info.ImageSize = sb->GetImageSize();
    info.RightImageSize = sb->GetRightImageSize();
    info.ImageShown = sb->IsImageShown() && info.ImageSize.cx >= 1 && info.ImageSize.cy >= 1;
    info.IsOnToolBoxPopup = sb->IsOnToolBoxPopup();
  } else if (TCustomImageList* list = viewer->FindImageList()) {
    // The sizes stay zero for a plain viewer; its image still counts only
    // when the list's images are at least 1 x 1.
    info.ImageShown = viewer->ShowsImage() && list->Width() >= 1 && list->Height() >= 1;
  }
  // A checked menu item without an image still uses the image column, for its check or radio mark.
  // Toolbar-style items show the checked state in other ways and get no mark.
  info.ImageOrCheckShown = info.ImageShown || (info.Checked && !toolbarStyle);
  info.IsDesigning = view->DesignMode;
  info.IsOnMenuBar = (view->ViewStyle & vstMenuBar) != 0;
  info.ThemeHandlesOpen = open;
  info.IsSplit = split;
  info.IsSunkenCaption = false;
  info.IsVertical = view->Direction == vdVertical && !split;
  info.ToolbarStyle = toolbarStyle;
  if (toolbarStyle) {
    info.ComboPart = split ? 2 : info.HasArrow ? 1 : 0;
  } else {
    int imageWidth = info.ImageSize.cx;
    // In a popup the column is sized by the popup's maximum image size and not by this item's
    // image, so the captions of items with and without images line up. MeasureItem does the same.
    if (auto* pw = dynamic_cast<TSbPopupWindow*>(view->HostWindow())) imageWidth = pw->MaxImageSize().cx;
    CurrentSkin()->GetMenuItemMetrics(canvas, imageWidth, info.MenuMargins);
  }
  // An item that lets clicks through can look enabled or disabled, but never hot, pushed or
  // checked.
  if (style & isfClicksTransparent)
    info.State = TSbSkinOptions::GetState(info.Enabled, false, false, false);
  else
    info.State = TSbSkinOptions::GetState(info.Enabled, info.Pushed, info.HotTrack, info.Checked);
  // The arrow part of a split button has a state of its own. With the main part pressed
  // (sknsPushed) the arrow is only hot; a checked main part leaves the arrow normal; an open
  // submenu without mouse capture makes it pushed. Other states are shared by both parts.
  info.ComboState = sknsNormal;
  if (split) {
    if (open && !view->HasCapture)
      info.ComboState = sknsPushed;
    else if (info.State == sknsPushed || info.State == sknsCheckedAndHotTrack)
      info.ComboState = sknsHotTrack;
    else if (info.State == sknsChecked)
      info.ComboState = sknsNormal;
    else
      info.ComboState = info.State;
  }
  info.SkinType = static_cast<uint8_t>(Kind());
  // A sunken caption makes the contents shift with the pressed look. That applies to the classic
  // style, and to themes except on a menu bar; skins keep the contents in place.
  if (toolbarStyle && (info.Pushed || info.Checked)) {
    switch (Kind()) {
      case skkNone: info.IsSunkenCaption = true; break;
      case skkThemes: info.IsSunkenCaption = !info.IsOnMenuBar; break;
      case skkSkin: info.IsSunkenCaption = false; break;
    }
  }
}

// ---- Viewer --------------------------------------------------------------------

TSbItemViewer::TSbItemViewer(TTBView* view, TTBCustomItem* item, int nestLevel)
    : TTBItemViewer(view, item, nestLevel) {}

// Null when the view is hosted by something other than a TSbToolbar, such as a popup window, so
// callers have to test it.
TSbToolbar* TSbItemViewer::OwnerToolbar() { return dynamic_cast<TSbToolbar*>(view_->HostWindow()); }

bool TSbItemViewer::UsesToolbarStyle() {
  bool tb = IsToolbarStyle();
  auto* it = dynamic_cast<TSbCustomItem*>(item_);
  // SetToolBoxPopup puts tboToolbarStyle on the item itself. Inside a popup that must not turn the
  // item into a button: it stays a menu item unless its parent's resolved options ask for the
  // toolbar style.
  if (tb && it && it->ToolBoxPopup() && !view_->IsToolbar) {
    TTBCustomItem* parent = item_->ParentNode();
    if (!parent || !(parent->ResolvedOptions() & tboToolbarStyle)) tb = false;
  }
  return tb;
}

// Looks at the item whose children the view shows, not at this viewer's own item. A root item
// answers through its ToolBox setting.
bool TSbItemViewer::IsOnToolBoxPopup() {
  TTBCustomItem* parent = view_->SourceItem();
  if (auto* sp = dynamic_cast<TSbCustomItem*>(parent)) return sp->ToolBoxPopup();
  if (auto* root = dynamic_cast<TSbRootItem*>(parent)) return root->ToolBox();
  return false;
}

// A shorter form of the state in FillMenuItemInfo, used when measuring. It ignores design mode,
// split buttons and click-through items, so for those it can differ from the state that Paint
// uses.
TSbSkinStatesType TSbItemViewer::CurrentState() {
  const bool pushed = view_->SubmenuViewer() == this || (view_->MouseOnSelection && view_->HasCapture);
  const bool selected = view_->SelectedViewer() == this;
  return TSbSkinOptions::GetState(item_->Enabled(), selected && pushed, selected, item_->Checked());
}

bool TSbItemViewer::ShowsCaption() {
  if (TSbToolbar* tb = OwnerToolbar()) {
    // Image-only mode hides the caption only if an image is shown, so an item without one leaves
    // the decision to the base and is not left blank by this mode.
    if (tb->DisplayMode() == tbdmImageOnly && IsImageShown()) return false;
    if (tb->DisplayMode() == tbdmTextOnly) return true;
  }
  return TTBItemViewer::ShowsCaption();
}

bool TSbItemViewer::IsImageShown() {
  if (TSbToolbar* tb = OwnerToolbar())
    if (tb->DisplayMode() == tbdmTextOnly) return false;
  // Says only that the settings ask for an image. There may still be no image list or an empty
  // size, which callers check through GetImageSize, and DrawItemImage checks the index against the
  // list.
  const TTBItemDisplayMode mode = item_->DisplayMode();
  return item_->ImageIndex() >= 0 && (mode == nbdmDefault || mode == nbdmImageAndText ||
                                      (mode == nbdmTextOnlyInMenus && UsesToolbarStyle()));
}

SIZE TSbItemViewer::GetImageSize() {
  TCustomImageList* list = FindImageList();
  return list ? SIZE{list->Width(), list->Height()} : SIZE{0, 0};
}

TColor TSbItemViewer::GetTextColor(TSbSkinStatesType state) {
  return ItemViewerTextColor(this, UsesToolbarStyle(), state);
}

// A free function so that viewers of other classes can use it too. A colour set on the item itself
// comes first and applies in every state; menu-style items then take the skin's menu colour and
// never reach the toolbar.
TColor ItemViewerTextColor(TTBItemViewer* viewer, bool toolbarStyle, TSbSkinStatesType state) {
  auto* it = dynamic_cast<TSbCustomItem*>(viewer->Item());
  if (it && it->FontSettings()->Color() != clNone) return it->FontSettings()->Color();
  if (!toolbarStyle) return CurrentSkin()->GetTextColor(skncMenuItem, state);
  // A toolbar without a colour of its own for its items (clNone) leaves
  // them the skin's toolbar item colour.
  if (auto* tb = dynamic_cast<TSbToolbar*>(viewer->View()->HostWindow())) {
    const TColor c = tb->GetItemsTextColor(state);
    if (c != clNone) return c;
  }
  return CurrentSkin()->GetTextColor(skncToolbarItem, state);
}

// The order matters: the item's font settings first, then bold for a default item, then a colour
// only if the font still has clNone, and last AdjustFont, which can override all of it. The font
// passed in is changed directly.
void TSbItemViewer::ApplyFont(TFont* font, TSbSkinStatesType state) {
  auto* it = dynamic_cast<TSbCustomItem*>(item_);
  if (it) it->FontSettings()->Apply(font);
  if (item_->ResolvedOptions() & tboDefault) font->SetStyle(font->Style() | fsBold);
  if (font->Color() == clNone) font->SetColor(GetTextColor(state));
  if (it) it->AdjustFont(font, state);
}

// This and the other viewer-side Fire methods do nothing for an item that is not a TSbCustomItem,
// so such an item gets the default drawing.
void TSbItemViewer::FireDrawItem(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info, TSbPaintStage stage,
                                 bool& paintDefault) {
  if (auto* it = dynamic_cast<TSbCustomItem*>(item_)) it->FireDrawItem(canvas, r, info, stage, paintDefault);
}

void TSbItemViewer::FireDrawCaption(TCanvas* canvas, const RECT& clientAreaRect, TSbSkinStatesType state,
                                    WideString& caption, RECT& captionRect, UINT& captionFormat, bool isTextRotated,
                                    TSbPaintStage stage, bool& paintDefault) {
  if (auto* it = dynamic_cast<TSbCustomItem*>(item_))
    it->FireDrawCaption(canvas, clientAreaRect, state, caption, captionRect, captionFormat, isTextRotated, stage,
                        paintDefault);
}

void TSbItemViewer::FireDrawImage(TCanvas* canvas, TSbSkinStatesType state, TSbPaintStage stage,
                                  TCustomImageList*& imageList, int& imageIndex, RECT& r, bool& paintDefault) {
  if (auto* it = dynamic_cast<TSbCustomItem*>(item_))
    it->FireDrawImage(canvas, state, stage, imageList, imageIndex, r, paintDefault);
}

void TSbItemViewer::FireDrawHint(TBitmap* hintBitmap, WideString& hint, bool& paintDefault) {
  if (auto* it = dynamic_cast<TSbCustomItem*>(item_)) it->FireDrawHint(hintBitmap, hint, paintDefault);
}

// The counterpart of GetShortCutText: "Open\tCtrl+O" gives "Open", and a caption without a tab is
// returned whole.
WideString TSbItemViewer::GetWideCaptionText() {
  const WideString c = item_->DisplayCaption();
  const size_t tab = c.find(L'\t');
  return tab == WideString::npos ? c : c.substr(0, tab);
}

WideString TSbItemViewer::GetWideHintText() {
  const WideString full = item_->WideHint();
  // Takes the short hint, the part before '|'. Without a '|' find returns npos and substr keeps
  // the whole text.
  WideString hint = full.substr(0, full.find(L'|'));
  const TTBItemStyleFlags style = item_->ItemStyle();
  // A missing hint is made from the caption, unless tboNoAutoHint forbids it. A plain submenu item
  // whose caption is visible gets none, as the hint would only repeat what is already on screen.
  if (hint.empty() && !(item_->ResolvedOptions() & tboNoAutoHint) &&
      (!(style & isfSubmenu) || (style & isfSplitButton) || !ShowsCaption()))
    hint = StripAccelerators(StripTrailingPunctuation(GetWideCaptionText()));
  // The action's hint handler sees the 8-bit form: its answer, or no hint.
  // A hint it lets through unchanged keeps the characters the 8-bit form lacks.
  if (auto* action = dynamic_cast<TCustomAction*>(item_->Action()); action && action->OnHint) {
    const AnsiString before = WideToAnsi(hint);
    AnsiString narrow = before;
    if (!action->DoHint(narrow))
      hint.clear();
    else if (narrow != before)
      hint = AnsiToWide(narrow);
  }
  // Added after the action's handler, which therefore does not see the shortcut. A hint that is
  // empty by now stays empty instead of becoming a bare " (Ctrl+O)".
  if (!hint.empty() && Application && Application->HintShortCuts() && item_->ShortCut() != 0)
    hint += L" (" + AnsiToWide(ShortCutToText(item_->ShortCut())) + L")";
  return hint;
}

void TSbItemViewer::NotifySelectionGained() {
  TTBItemViewer::NotifySelectionGained();
  // For popups only, and with the full hint, including the part after '|' that GetWideHintText
  // cuts off.
  if (!view_->IsToolbar && UniApplication) {
    UniApplication->SetWideHint(item_->WideHint());
  }
}

void TSbItemViewer::GetTextInfo(TCanvas* canvas, TSbSkinStatesType state, TSbTextInfo& info) {
  info = TSbTextInfo{};
  // The canvas keeps this font after the call. Paint reads the text colour from it and MeasureItem
  // takes its text metrics from it, so both rely on calling this method first.
  if (TFont* f = view_->ResolveFont()) canvas->Font()->Assign(f);
  ApplyFont(canvas->Font(), state);
  // Hides the accelerator underlines, but still treats '&' as a prefix, until the view is told to
  // show them.
  if (!AreMenuUnderlinesShown() && (view_->ViewStyle & vstKeyboardCues) && !(view_->StateFlags & vsfAccelsShown))
    info.TextDrawFlags = DT_HIDEPREFIX;
  info.TextDrawFlags |= DT_VCENTER;
  auto* it = dynamic_cast<TSbCustomItem*>(item_);
  switch (it ? it->Wrapping() : twNone) {
    case twEndEllipsis: info.TextDrawFlags |= DT_SINGLELINE | DT_END_ELLIPSIS; break;
    case twPathEllipsis: info.TextDrawFlags |= DT_SINGLELINE | DT_PATH_ELLIPSIS; break;
    case twWrap: info.TextDrawFlags |= DT_WORDBREAK; break;
    default: break;
  }
  info.IsCaptionShown = ShowsCaption();
  if (info.IsCaptionShown) {
    info.Text = GetWideCaptionText();
    info.IsTextRotated = UsesVerticalLayout();
    // Rotated captions and menu captions stay on one line whatever the wrapping setting says.
    if (info.IsTextRotated || !UsesToolbarStyle()) info.TextDrawFlags |= DT_SINGLELINE;
    // Measured without the ellipsis, single-line and word-break flags, so the result is the full
    // natural size and line breaks in the caption count. An empty caption gets a zero size instead
    // of one line's height.
    RECT m{0, 0, 1, 1};
    if (!info.Text.empty())
      DrawTextWithEffect(canvas, info.Text, m,
                         (info.TextDrawFlags & ~(DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_SINGLELINE | DT_WORDBREAK)) |
                             DT_CALCRECT,
                         gldNone, clNone, sbtoLevel);
    else
      m = RECT{0, 0, 0, 0};
    info.TextSize = SIZE{m.right - m.left, m.bottom - m.top};
    // The text is measured level, so a rotated caption swaps its sides: 80 x 13 becomes 13 x 80.
    if (info.IsTextRotated) std::swap(info.TextSize.cx, info.TextSize.cy);
  }
  info.TextAngle = info.IsTextRotated ? 2 : 0;
}

void TSbItemViewer::MeasureSize(TCanvas* canvas, int& width, int& height) { MeasureItem(canvas, true, width, height); }

// Plain viewers have no measurement without the line size, so withLineSize has an effect on
// skinned viewers only.
void MeasureAnyViewer(TTBItemViewer* viewer, TCanvas* canvas, bool withLineSize, int& width, int& height) {
  if (auto* sb = dynamic_cast<TSbItemViewer*>(viewer))
    sb->MeasureItem(canvas, withLineSize, width, height);
  else
    viewer->MeasureSize(canvas, width, height);
}

// Computes the size in stages: contents, minimums, margins, custom sizes, the anchor offset,
// minimums again and finally the toolbar's limit. With withLineSize false, an item that matches
// the line size reports its own size and not the stretched one.
void TSbItemViewer::MeasureItem(TCanvas* canvas, bool withLineSize, int& width, int& height) {
  auto* it = dynamic_cast<TSbCustomItem*>(item_);
  const TSbSkinStatesType state = CurrentState();
  TSbMenuItemMargins margins;
  CurrentSkin()->GetMenuItemMargins(margins);
  TSbTextInfo ti;
  GetTextInfo(canvas, state, ti);
  // An image with either side missing counts as none, so the tests below need only look at cx.
  SIZE image = IsImageShown() ? GetImageSize() : SIZE{0, 0};
  if (image.cx <= 0 || image.cy <= 0) image = SIZE{0, 0};
  SIZE right = GetRightImageSize();
  if (right.cx <= 0 || right.cy <= 0) right = SIZE{0, 0};
  const bool vertical = view_->Direction == vdVertical;
  const TTBItemOptions o = item_->ResolvedOptions();
  const TTBItemStyleFlags style = item_->ItemStyle();
  int W = 0, H = 0;
  if (UsesToolbarStyle()) {
    // Example for a level caption of 40 x 13 with a 16 x 16 image beside it: the width is 6 + 40 +
    // 4 + 16 + 1 = 67 and the height max(6 + 13, 16 + 6) = 22.
    W = 6;
    H = 6;
    if (ti.IsCaptionShown) {
      W += ti.TextSize.cx;
      H += ti.TextSize.cy;
      (ti.IsTextRotated ? H : W) += 4;
    }
    if (image.cx > 0) {
      if (!(o & tboImageAboveCaption)) {
        if (!ti.IsTextRotated) {
          W += image.cx + 1;
          H = std::max<int>(H, image.cy + 6);
        } else {
          H += image.cy + 1;
          W = std::max<int>(W, image.cx + 6);
        }
      } else {
        // With the image above, the heights add up and the wider part sets the width: the same
        // caption and image give max(50, 16 + 7) = 50 by 6 + 13 + 16 = 35.
        H += image.cy;
        W = std::max<int>(W, image.cx + 7);
      }
    }
    if (right.cx > 0) {
      if (vertical)
        H += right.cy + 4;
      else
        W += right.cx + 4;
    }
    if ((style & isfSubmenu) && (style & isfSplitButton)) {
      // Added to the width even in a vertical view, because Paint puts the split part at the right
      // edge in both directions.
      W += margins.SplitArrowWidth;
    } else if (o & tboDropdownArrow) {
      // Here the arrow stands beside the image, above the caption, so it needs room only if image
      // and arrow outgrow the rest. A 16-pixel image needs 16 + 8 + 2 + 7 = 33, which a width of
      // 50 already covers. In the other cases the arrow adds its 8 pixels along the row.
      if ((o & tboImageAboveCaption) && image.cx > 0 && !ti.IsTextRotated) {
        if (vertical)
          H = std::max<int>(H, image.cy + 8 + 2 + 7);
        else
          W = std::max<int>(W, image.cx + 8 + 2 + 7);
      } else {
        (vertical ? H : W) += 8;
      }
    }
    if ((style & isfSubmenu) && (view_->ViewStyle & vstMenuBar)) W += 6;
    // Stretches the item across the row to the line size and never shrinks it. Only views with
    // more than two viewers take part.
    if (withLineSize && it && it->MatchLineSize())
      if (auto* tv = dynamic_cast<TSbToolbarView*>(view_))
        if (tv->ViewerCount() > 2) (vertical ? W : H) = std::max(vertical ? W : H, tv->LineSize);
  } else {
    TEXTMETRICA tm{};
    GetTextMetricsA(SbTextDC(canvas), &tm);
    W = ti.TextSize.cx;
    H = ti.TextSize.cy + tm.tmExternalLeading;
    // Without an image the row still has room for the 16 x 16 check or radio mark that Paint may
    // draw.
    H = std::max<int>(H, image.cy > 0 ? image.cy : 16);
    int imageWidth = image.cx;
    if (auto* pw = dynamic_cast<TSbPopupWindow*>(view_->HostWindow())) imageWidth = pw->MaxImageSize().cx;
    TSbMenuItemMetrics m;
    CurrentSkin()->GetMenuItemMetrics(canvas, imageWidth, m);
    W += m.MarginLeft + m.MarginRight;
    H += m.MarginTop + m.MarginBottom;
    // The image column and gaps are the ones from which Paint works out where the caption starts.
    W += m.ImageColumnSize + m.TextGap + 2 * m.ImageGap;
    const WideString sc = it ? it->GetShortCutText() : item_->WideShortCutDisplayText();
    // Besides the shortcut's own width, H - 6 keeps it apart from the caption.
    if (!sc.empty()) W += GetWideTextSize(SbTextDC(canvas), sc, true).cx + H - 6;
    // One row height at the right end holds the submenu arrow; Paint ends the shortcut text that
    // far from the edge.
    W += H;
  }
  const int minW = it ? it->MinWidth() : 0, minH = it ? it->MinHeight() : 0;
  W = std::max(W, minW);
  H = std::max(H, minH);
  W += it ? it->Margins() : 0;
  // Length along the row and thickness across it.
  const bool exchange = vertical && ti.IsTextRotated;
  // These are references, so changes below go straight into W and H. With rotated text in a
  // vertical view the row runs downwards, and CustomWidth then sets the height and CustomHeight
  // the width.
  int& length = exchange ? H : W;
  int& thickness = exchange ? W : H;
  if (it && it->CustomWidth() >= 0) length = it->CustomWidth();
  if (it && it->CustomHeight() >= 0) thickness = it->CustomHeight();
  // Comes after the custom width, so an anchored item of fixed width grows as well.
  if (UsesToolbarStyle() && it && it->Anchored()) length += AnchorOffset;
  // The minimums apply again because a custom size may be smaller: a custom width of 10 with a
  // minimum of 20 gives 20.
  length = std::max(length, minW);
  thickness = std::max(thickness, minH);
  if (TSbToolbar* tb = OwnerToolbar()) {
    if (auto* tv = dynamic_cast<TSbToolbarView*>(view_)) {
      // The limit covers the whole toolbar, so its non-client part comes off first: a limit of 30
      // with 4 pixels of frame cuts a thickness of 40 to 26. A negative limit means none. As the
      // last step it can go below the minimum height.
      const int limit = tv->ItemSizeLimit() - tb->NonClientHeight();
      if (tv->ItemSizeLimit() >= 0 && limit >= 0 && limit < thickness) thickness = limit;
    }
  }
  width = W;
  height = H;
}

void TSbItemViewer::DrawItemImage(TCanvas* canvas, const RECT& r0, int imageIndex, const TSbMenuItemInfo& info) {
  TCustomImageList* list = FindImageList();
  RECT r = r0;
  bool paintDefault = true;
  const TFreedWatch watch{item_, view_->HostWindow()};
  // The handler gets the list, the index and the rectangle by reference and may replace them; the
  // drawing below uses its answers.
  FireDrawImage(canvas, info.State, pstPrePaint, list, imageIndex, r, paintDefault);
  // A plain return here does not tell the caller that the item is gone, so Paint has to check its
  // own watch after this call.
  if (watch.Freed()) return;
  if (paintDefault && list) {
    // These glyphs are drawn in the text colour instead of being painted as list images, so they
    // follow the item's state.
    if (list == CaptionButtonGlyphs()) {
      TColor c = GetTextColor(info.State);
      if (info.Enabled && !info.ToolbarStyle && Kind() != skkSkin) c = clMenuText;
      DrawWindowGlyph(canvas, r, imageIndex, c);
    } else if (imageIndex >= 0 && imageIndex < list->Count()) {
      // An index outside the list draws nothing, but the post-paint event is still fired.
      PaintItemImage(canvas, r, info, imageIndex, list);
    }
  }
  FireDrawImage(canvas, info.State, pstPostPaint, list, imageIndex, r, paintDefault);
}

// Draws in the order background, arrow, caption, shortcut, image or mark, right image. After each
// handler the watch is tested before the item or viewer is touched again. r stays the whole item,
// while content shrinks to what the frame, arrow and margins leave.
void TSbItemViewer::Paint(TCanvas* canvas, const RECT& clientAreaRect, bool, bool, bool) {
  auto* it = dynamic_cast<TSbCustomItem*>(item_);
  HDC dc = canvas->Handle();
  TSbMenuItemMargins margins;
  CurrentSkin()->GetMenuItemMargins(margins);
  TSbMenuItemInfo info;
  FillMenuItemInfo(canvas, this, info);
  TSbTextInfo ti;
  GetTextInfo(canvas, info.State, ti);
  // Kept because handlers and the disabled-text drawing can change the canvas font's colour; the
  // caption and the shortcut each set it again.
  const TColor fontColor = canvas->Font()->Color();
  const TTBItemOptions o = item_->ResolvedOptions();
  const TTBItemStyleFlags style = item_->ItemStyle();
  const bool vertical = view_->Direction == vdVertical;
  const SIZE image = info.ImageSize;
  const bool dropDown = info.HasArrow;
  const bool sideArrow = dropDown && !info.IsSplit && view_->IsToolbar && (o & tboImageAboveCaption) &&
                         image.cx > 0 && !ti.IsTextRotated && !ti.Text.empty();
  RECT r = clientAreaRect;
  RECT content = r;
  bool paintDefault = true;
  // The item's draw handlers may free the item, or the toolbar with its
  // view and this viewer: nothing of either is read then.
  const TFreedWatch watch{it, view_->HostWindow()};
  SetBkMode(dc, TRANSPARENT);
  if (info.ToolbarStyle) {
    RECT arrow{};
    if (dropDown) {
      if (info.IsSplit) {
        // The arrow part is a strip at the right edge. Content ends where it begins, so the main
        // part's background and caption stay out of it, and the painter gets the strip as
        // ComboRect.
        arrow = RECT{r.right - margins.SplitArrowWidth, r.top, r.right, r.bottom};
        content.right = arrow.left;
        info.ComboRect = arrow;
      } else if (sideArrow) {
        // Centres image and arrow as a pair above the caption. For an item 50 wide and 35 high
        // with a 16 x 16 image and text 13 high, the arrow spans (50 + 16 + 12) / 2 - 8 = 31 to 39
        // across and 2 to 18 down.
        arrow.right = (r.left + r.right + image.cx + 8 + 4) / 2;
        arrow.left = arrow.right - 8;
        arrow.top = (r.top + r.bottom - image.cy - ti.TextSize.cy - 2) / 2;
        arrow.bottom = arrow.top + image.cy;
      } else if (vertical) {
        arrow = RECT{r.left, r.bottom - 3 - 8, r.right, r.bottom - 3};
      } else {
        arrow = RECT{r.right - 3 - 8, r.top, r.right - 3, r.bottom};
      }
    }
    FireDrawItem(canvas, r, info, pstPrePaint, paintDefault);
    if (watch.Freed()) return;
    if (paintDefault) PaintItemBackground(canvas, info.IsSplit ? content : r, info);
    FireDrawItem(canvas, r, info, pstPostPaint, paintDefault);
    if (watch.Freed()) return;
    // Tested after the post-paint event, so a handler can still suppress the arrow at that stage.
    if (paintDefault && dropDown) {
      if (!(info.IsSplit && Kind() == skkThemes)) {
        TColor c = fontColor;
        // The split arrow takes the colour of its own state, which can differ from that of the
        // main part.
        if (info.IsSplit && info.Enabled) c = GetTextColor(info.ComboState);
        int x = (arrow.left + arrow.right) / 2, y = (arrow.top + arrow.bottom) / 2;
        // Moves the arrow by one pixel together with the sunken caption.
        if (info.IsSunkenCaption) {
          ++x;
          ++y;
        }
        if (vertical && !info.IsSplit)
          DrawTriangleArrow(canvas, x - 1, y, 2, false, false, c);
        else
          DrawTriangleArrow(canvas, x, y - 1, 2, false, true, c);
      }
      // Gives back the 8 pixels that MeasureItem added for the arrow. A split item has already
      // lost its strip, and a side arrow shares the image's row, so neither is narrowed here.
      if (!info.IsSplit && !sideArrow) (vertical ? content.bottom : content.right) -= 8;
    }
    InflateRect(&content, -4, -4);
  } else {
    FireDrawItem(canvas, r, info, pstPrePaint, paintDefault);
    if (watch.Freed()) return;
    if (paintDefault) PaintItemBackground(canvas, r, info);
    FireDrawItem(canvas, r, info, pstPostPaint, paintDefault);
    if (watch.Freed()) return;
    if (paintDefault && (style & isfSubmenu))
      DrawTriangleArrow(canvas, r.right - 10, (r.top + r.bottom) / 2, 3, false, false, fontColor);
    // A click-through menu item uses its whole rectangle, without the menu margins.
    if (!(style & isfClicksTransparent)) {
      content.left += info.MenuMargins.MarginLeft;
      content.top += info.MenuMargins.MarginTop;
      content.right -= info.MenuMargins.MarginRight;
      content.bottom -= info.MenuMargins.MarginBottom;
    }
  }

  // All three start empty. If the layout gives the image or the right image no place, the empty
  // rectangle selects a fallback further down.
  RECT textRect{}, imageRect{}, rightRect{};
  if (ti.IsCaptionShown) {
    UINT format = ti.TextDrawFlags;
    int align = sbaLeft;
    if (info.ToolbarStyle) {
      // The caption's rectangle comes from the layout call below, so vertical centring is dropped
      // from the drawing flags.
      format &= ~DT_VCENTER;
      TAlignment a = it ? it->Alignment() : taCenter;
      // A right image overrides the item's alignment and keeps the caption at the left. Items that
      // are not TSbCustomItem are centred otherwise.
      if (info.RightImageSize.cx > 0) a = taLeftJustify;
      if (a == taRightJustify) {
        format |= DT_RIGHT;
        align = sbaRight;
      } else if (a == taCenter) {
        align = sbaCenter;
        if (o & tboImageAboveCaption) format |= DT_CENTER;
      }
      if (style & isfClicksTransparent) {
        format |= DT_CENTER;
        textRect = content;
        LayoutCaptionAndImages(canvas, content, ti.Text, align, format, info.ImageShown ? image : SIZE{0, 0},
                               info.RightImageSize, (o & tboImageAboveCaption) ? ghlGlyphTop : ghlGlyphLeft, false,
                               textRect, imageRect, rightRect, ti.IsTextRotated);
      } else {
        LayoutCaptionAndImages(canvas, content, ti.Text, align, format, info.ImageShown ? image : SIZE{0, 0},
                               info.RightImageSize, (o & tboImageAboveCaption) ? ghlGlyphTop : ghlGlyphLeft,
                               info.IsSunkenCaption, textRect, imageRect, rightRect, ti.IsTextRotated);
      }
    } else {
      format |= DT_VCENTER | DT_SINGLELINE;
      const TSbMenuItemMetrics& m = info.MenuMargins;
      // Uses the same column and gaps as MeasureItem, so the caption starts at the same place in
      // every row of the popup.
      textRect = RECT{r.left + m.ImageColumnSize + m.TextGap + m.ImageGap, content.top, 0, content.bottom};
      textRect.right = textRect.left + ti.TextSize.cx;
      if (r.bottom - content.bottom == m.MarginBottom && content.bottom - content.top == ti.TextSize.cy) --textRect.bottom;
      TEXTMETRICA tm{};
      GetTextMetricsA(SbTextDC(canvas), &tm);
      // Starts the text below the external leading that MeasureItem added to the height.
      textRect.top += tm.tmExternalLeading;
    }
    canvas->Font()->SetColor(fontColor);
    WideString caption = ti.Text;
    bool def = true;
    // The handler may change the text, rectangle and format, and the default drawing below uses
    // the changed values.
    FireDrawCaption(canvas, r, info.State, caption, textRect, format, ti.IsTextRotated, pstPrePaint, def);
    if (watch.Freed()) return;
    if (def) {
      // Disabled classic text looks engraved: a highlight copy one pixel down and to the right,
      // then the grey text over it, so the order counts. A selected menu item is left out and
      // drawn once in its normal colour.
      if (Kind() == skkNone && !item_->Enabled() && !(info.HotTrack && !info.ToolbarStyle)) {
        RECT shadow = textRect;
        OffsetRect(&shadow, 1, 1);
        canvas->Font()->SetColor(clBtnHighlight);
        DrawTextWithEffect(canvas, caption, shadow, format, gldNone, clNone, ti.IsTextRotated ? sbtoDown : sbtoLevel);
        canvas->Font()->SetColor(clGrayText);
      }
      DrawTextWithEffect(canvas, caption, textRect, format, it ? it->CaptionGlow() : gldNone,
                         it ? it->CaptionGlowColor() : clNone, ti.IsTextRotated ? sbtoDown : sbtoLevel);
    }
    FireDrawCaption(canvas, r, info.State, caption, textRect, format, ti.IsTextRotated, pstPostPaint, def);
    if (watch.Freed()) return;
  } else if (info.ToolbarStyle) {
    // Without a caption the layout still runs, with an empty text, to place the images.
    LayoutCaptionAndImages(canvas, content, WideString(), sbaCenter, 0, info.ImageShown ? image : SIZE{0, 0},
                           info.RightImageSize, (o & tboImageAboveCaption) ? ghlGlyphTop : ghlGlyphLeft,
                           info.IsSunkenCaption, textRect, imageRect, rightRect, false);
  }
  if (!info.ToolbarStyle) {
    WideString sc = it ? it->GetShortCutText() : item_->WideShortCutDisplayText();
    if (!sc.empty()) {
      // Ends one row height before the right edge, leaving the submenu arrow its place. The format
      // has DT_NOPREFIX, so an '&' in the shortcut is drawn as it is.
      RECT sr{r.left, content.top, r.right - RectHeight(r), content.bottom};
      UINT format = DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
      canvas->Font()->SetColor(fontColor);
      bool def = true;
      // The shortcut goes through the same event as the caption, so a caption handler is called
      // for both on a menu item that has a shortcut.
      FireDrawCaption(canvas, r, info.State, sc, sr, format, false, pstPrePaint, def);
      if (watch.Freed()) return;
      if (def) DrawTextWithEffect(canvas, sc, sr, format, gldNone, clNone, sbtoLevel);
      FireDrawCaption(canvas, r, info.State, sc, sr, format, false, pstPostPaint, def);
      if (watch.Freed()) return;
    }
  }
  if (info.ImageShown || (info.ImageOrCheckShown && !info.ToolbarStyle)) {
    RECT ir;
    if (info.ToolbarStyle) {
      ir = IsRectEmpty(&imageRect) ? content : imageRect;
      // Moves the image left to make room for the arrow drawn beside it.
      if (sideArrow) OffsetRect(&ir, -3, 0);
    } else {
      ir = RECT{r.left, r.top, r.left + info.MenuMargins.ImageColumnSize, r.bottom};
    }
    if (info.ImageShown) {
      DrawItemImage(canvas, CenterRect(ir, image.cx, image.cy), item_->ImageIndex(), info);
      if (watch.Freed()) return;
    } else if (!info.ToolbarStyle && info.Checked) {
      // Reached only without an image: a checked menu item that has one shows the image and no
      // separate mark.
      RECT mark = CenterRect(ir, 16, 16);
      if (item_->RadioItem())
        CurrentSkin()->PaintRadioMark(canvas, mark, true, true, info.State);
      else
        CurrentSkin()->PaintCheckMark(canvas, mark, true, false, true, info.State);
    }
  }
  if (info.ToolbarStyle && info.RightImageSize.cx > 0) {
    RECT rr = rightRect;
    // Without a place from the layout, the right image goes to the right edge of the content,
    // centred vertically.
    if (IsRectEmpty(&rr)) {
      rr = CenterRectVertically(content, info.RightImageSize.cy);
      rr.left = rr.right - info.RightImageSize.cx;
    }
    DrawItemRightImage(canvas, rr, info);
  }
}

// Draws the whole hint into a bitmap beforehand and passes it to the hint window class through
// HintData. The canvas font must be set before measuring, because the bitmap's size follows from
// the text.
void TSbItemViewer::CMHintShow(TMessage& m) {
  auto* hi = reinterpret_cast<THintInfo*>(m.LParam);
  if (!hi) return;
  WideString hint = GetWideHintText();
  hi->CursorRect = Bounds;
  hi->HintStr = WideToAnsi(hint);
  hi->HintWindowClass = TBitmapHint::StaticClass();
  TBitmap* bmp = HintBitmap();
  hi->HintData = bmp;
  // In milliseconds, so the hint may stay for one minute.
  hi->HideTimeout = 60000;
  TCanvas* c = bmp->Canvas();
  if (Screen) c->Font()->Assign(Screen->HintFont());
  c->Font()->SetColor(clInfoText);
  c->Pen()->SetColor(clBlack);
  c->Brush()->SetColor(clInfoBk);
  // Sizes the bitmap to the text plus a border and paints the background anew, which wipes
  // anything drawn before. A text of 60 x 13 gives a bitmap of 68 x 17.
  auto measure = [&](RECT& tr) {
    tr = RECT{0, 0, 1, 1};
    DrawTextWithEffect(c, hint, tr, DT_CALCRECT | DT_NOPREFIX, gldNone, clNone, sbtoLevel);
    bmp->SetWidth(RectWidth(tr) + 8);
    bmp->SetHeight(RectHeight(tr) + 4);
    PaintHintBackground(c, RECT{0, 0, bmp->Width(), bmp->Height()});
  };
  RECT tr;
  measure(tr);
  bool paintDefault = true;
  const WideString before = hint;
  FireDrawHint(bmp, hint, paintDefault);
  // The handler has drawn the hint itself, so the bitmap stays as it left it; a text it changed is
  // not copied to HintStr in this case.
  if (!paintDefault) return;
  // A changed text needs a new bitmap size and background, and HintStr has to follow it. If the
  // text is unchanged, what the handler drew stays beneath the default text.
  if (hint != before) {
    measure(tr);
    hi->HintStr = WideToAnsi(hint);
  }
  // For the 68 x 17 bitmap the text starts at (68 - 60) / 2 - 2 = 2 from the left and (17 - 13) /
  // 2 = 2 from the top.
  OffsetRect(&tr, (bmp->Width() - RectWidth(tr)) / 2 - 2, (bmp->Height() - RectHeight(tr)) / 2);
  // A clear brush keeps the text from filling its own box over the background just painted.
  c->Brush()->SetStyle(bsClear);
  DrawTextWithEffect(c, hint, tr, DT_NOPREFIX, gldNone, clNone, sbtoLevel);
}

namespace {
TObject* MakeSbPopupWindow(TComponent* owner) { return new TSbPopupWindow(owner); }
}  // namespace

}  // namespace kelnor
