// The skinned item kinds beyond the plain item (submenu, colour, label,
// spacer, separator, radio group, skin group, system menu), the item cache
// and the objects every skinned item shares.
#include <algorithm>

#include "framework/base/Startup.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/Forms.h"
#include "framework/ui/ImgList.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbItemUtils.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbToolbar.h"
#include "skinned_toolbar/SbToolbarPaint.h"
#include "toolbar/TBUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbSubmenuItem, TSbItem)
KELNOR_IMPLEMENT(TSbColorItem, TSbCustomItem)
KELNOR_IMPLEMENT(TSbColorItemViewer, TSbItemViewer)
KELNOR_IMPLEMENT(TSbCustomLabelItem, TSbCustomItem)
KELNOR_IMPLEMENT(TSbLabelItem, TSbCustomLabelItem)
KELNOR_IMPLEMENT(TSbLabelItemViewer, TSbItemViewer)
KELNOR_IMPLEMENT(TSbRightAlignSpacerItem, TSbCustomLabelItem)
KELNOR_IMPLEMENT(TSbSeparatorItem, TTBSeparatorItem)
KELNOR_IMPLEMENT(TSbSeparatorItemViewer, TTBSeparatorItemViewer)
KELNOR_IMPLEMENT(TSbRadioGroupItem, TTBGroupItem)
KELNOR_IMPLEMENT(TSbSkinGroupItem, TSbRadioGroupItem)
KELNOR_IMPLEMENT(TSbSystemMenuItem, TSbCustomItem)
KELNOR_IMPLEMENT(TSbSystemMenuItemViewer, TSbItemViewer)
KELNOR_IMPLEMENT(TSbItemCache, TCollectionItem)
KELNOR_IMPLEMENT(TSbItemCacheCollection, TCollection)

namespace {

TSbSkinKind Kind() { return GetSkinManager()->GetSkinKind(); }

// Wraps a viewer's constructor in a plain function, because the address of a constructor can't be
// taken. Each ViewerClass override returns the address of one instantiation, and calling that
// function creates a viewer the caller then holds.
template <class V>
TTBItemViewer* MakeViewer(TTBView* view, TTBCustomItem* item, int nestLevel) {
  return new V(view, item, nestLevel);
}

// Both shared objects are created on first request by their accessor functions and deleted by the
// finaliser in RegisterSbItemUnits. Callers borrow the pointers and must not delete them.
TFont* g_smallCaptionFont = nullptr;
TCustomImageList* g_captionButtonGlyphs = nullptr;

}  // namespace

// ---- Submenu item ----------------------------------------------------------------

TSbSubmenuItem::TSbSubmenuItem(TComponent* owner) : TSbItem(owner) { itemStyle_ |= isfSubmenu | isfSubitemsEditable; }

// The setting is kept as the isfSplitButton bit of itemStyle_. The early return means that
// assigning the current value sends no change notification.
void TSbSubmenuItem::SetDropdownCombo(bool v) {
  if (DropdownCombo() == v) return;
  if (v)
    itemStyle_ |= isfSplitButton;
  else
    itemStyle_ &= ~static_cast<unsigned>(isfSplitButton);
  NotifyChanged(true);
}

// ---- Colour item -------------------------------------------------------------------

TSbColorItem::TSbColorItem(TComponent* owner) : TSbCustomItem(owner) {}

void TSbColorItem::SetColor(TColor v) {
  if (color_ == v) return;
  color_ = v;
  NotifyChanged(false);
}

TTBItemViewerClass TSbColorItem::ViewerClass(TTBView*) { return &MakeViewer<TSbColorItemViewer>; }

// Decides whether the colour swatch, which takes the place of an image, is shown. With
// nbdmTextOnlyInMenus the swatch still appears on a toolbar but not in a menu.
bool TSbColorItemViewer::IsImageShown() {
  const TTBItemDisplayMode mode = item_->DisplayMode();
  return mode == nbdmDefault || mode == nbdmImageAndText || (mode == nbdmTextOnlyInMenus && UsesToolbarStyle());
}

SIZE TSbColorItemViewer::GetImageSize() { return UsesToolbarStyle() ? SIZE{12, 12} : SIZE{16, 16}; }

// Paints the swatch during the pre-paint stage, then hands over to the inherited method in every
// stage. Since r is a reference, the adjustments made here also reach the inherited call and the
// caller.
void TSbColorItemViewer::FireDrawImage(TCanvas* canvas, TSbSkinStatesType state, TSbPaintStage stage,
                                       TCustomImageList*& imageList, int& imageIndex, RECT& r, bool& paintDefault) {
  if (stage == pstPrePaint) {
    const TColor color = static_cast<TSbColorItem*>(item_)->Color();
    if (state == sknsDisabled) {
      ++r.right;
      ++r.bottom;
      RECT e = r;
      DrawEdge(canvas->Handle(), &e, EDGE_ETCHED, BF_RECT);
    } else {
      // A menu swatch gets two pixels less on each side, so a 16x16 menu rectangle shrinks to
      // 12x12, the size used on toolbars. The shadow fill and the one-pixel inset below then leave
      // a 10x10 coloured centre in both cases.
      if (!UsesToolbarStyle()) InflateRect(&r, -2, -2);
      // clNone means there is no colour to show, so neither the frame nor the fill is drawn and r
      // keeps its size.
      if (color != clNone) {
        FillRectColor(canvas, r, clBtnShadow);
        InflateRect(&r, -1, -1);
        FillRectColor(canvas, r, color);
      }
    }
  }
  TSbItemViewer::FireDrawImage(canvas, state, stage, imageList, imageIndex, r, paintDefault);
}

// ---- Label items ---------------------------------------------------------------------

TSbCustomLabelItem::TSbCustomLabelItem(TComponent* owner) : TSbCustomItem(owner) {
  // A label is passive: it can't be selected, doesn't redraw on hover or selection, and lets
  // clicks through. The mask clears those bits first and the OR then adds the new one, leaving the
  // other inherited style bits alone.
  itemStyle_ = (itemStyle_ & ~static_cast<unsigned>(isfSelectable | isfRedrawOnSelChange | isfRedrawOnMouseOver)) |
               isfClicksTransparent;
  SetAlignment(taLeftJustify);
  SetMatchLineSize(false);
  SetDisplayMode(nbdmImageAndText);
}

// Typing the label's accelerator moves focus to the associated control, as with an ordinary dialog
// label. CanFocusControl returns false for a control that already has focus, so in that case the
// key goes on to the inherited handler.
bool TSbCustomLabelItem::HandleDialogChar(int charCode) {
  auto* w = dynamic_cast<TWinControl*>(Control());
  if (Enabled() && Visible() && w) {
    if (IsAccelChar(static_cast<wchar_t>(charCode), WideCaption()) && CanFocusControl(w)) {
      w->SetFocus();
      return true;
    }
  }
  return TSbCustomItem::HandleDialogChar(charCode);
}

void TSbCustomLabelItem::FireDrawItem(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info,
                                      TSbPaintStage stage, bool& paintDefault) {
  // The inherited call starts with paintDefault set to true, and whatever it leaves there is then
  // overwritten. The caller therefore gets false at both stages, whatever a draw handler chose.
  paintDefault = true;
  TSbCustomItem::FireDrawItem(canvas, r, info, stage, paintDefault);
  paintDefault = false;
}

TTBItemViewerClass TSbCustomLabelItem::ViewerClass(TTBView*) { return &MakeViewer<TSbLabelItemViewer>; }

void TSbLabelItemViewer::MeasureSize(TCanvas* canvas, int& width, int& height) {
  TSbItemViewer::MeasureSize(canvas, width, height);
  // In a menu, a label with a caption and no custom height is exactly as tall as its font,
  // replacing the height the inherited method computed. A CustomHeight of zero or more keeps the
  // inherited result.
  if (!UsesToolbarStyle() && !GetWideCaptionText().empty() && SbItem()->CustomHeight() < 0) {
    TEXTMETRICA tm{};
    GetTextMetricsA(SbTextDC(canvas), &tm);
    height = tm.tmHeight;
  }
}

// ---- Separator -----------------------------------------------------------------------

TTBItemViewerClass TSbSeparatorItem::ViewerClass(TTBView*) { return &MakeViewer<TSbSeparatorItemViewer>; }

// In a popup only the height is set, so width keeps whatever value the caller passed in.
void TSbSeparatorItemViewer::MeasureSize(TCanvas*, int& width, int& height) {
  if (IsToolbarStyle()) {
    width = 6;
    height = 6;
  } else {
    height = CurrentSkin()->UseOfficeMenu() ? 4 : 10;
  }
}

void TSbSeparatorItemViewer::Paint(TCanvas* canvas, const RECT& clientAreaRect, bool, bool, bool) {
  auto* sep = dynamic_cast<TTBSeparatorItem*>(item_);
  if (sep && sep->Blank()) return;
  // A toolbar that draws its own separators would otherwise have them painted twice.
  if (auto* row = dynamic_cast<TSbToolbar*>(view_->HostWindow()))
    if (row->DrawsOwnSeparators()) return;
  RECT r = clientAreaRect;
  const bool inPopup = !view_->IsToolbar;
  bool vertical;
  if (inPopup) {
    vertical = false;
    const bool toolbarStyle = (item_->ResolvedOptions() & tboToolbarStyle) != 0;
    // Without a skin the line is inset by 12 pixels at each end. With a skin it starts to the
    // right of the image column instead, provided the system is NT6 or later or the skin defines a
    // gutter.
    if (Kind() == skkNone) {
      if (!toolbarStyle) InflateRect(&r, -12, 0);
    } else if (!toolbarStyle && (IsNT6OrLater() || !CurrentSkin()->NormalOptions(skncGutter)->IsEmpty())) {
      int imageWidth = 0;
      if (auto* pw = dynamic_cast<TSbPopupWindow*>(view_->HostWindow())) imageWidth = pw->MaxImageSize().cx;
      TSbMenuItemMetrics m;
      CurrentSkin()->GetMenuItemMetrics(canvas, imageWidth, m);
      // The left edge is assigned, not added to, so it counts from the canvas origin and not from
      // the client rectangle. With an image column of 24, a right gap of 5 and an image gap of 4,
      // the line starts at 29 on NT6 or later and at 33 before that.
      r.left = m.ImageColumnSize + m.RightGap + (IsNT6OrLater() ? 0 : m.ImageGap);
    }
  } else {
    // A separator runs across the flow of items, so it is a vertical line unless the toolbar
    // itself is vertical.
    vertical = view_->Direction != vdVertical;
  }
  PaintSeparator(canvas, r, inPopup, vertical);
}

// ---- Radio group ---------------------------------------------------------------------

TSbRadioGroupItem::TSbRadioGroupItem(TComponent* owner) : TTBGroupItem(owner), strings_(new TUniStringList) {}

TSbRadioGroupItem::~TSbRadioGroupItem() {
  delete strings_;
  strings_ = nullptr;
}

// Entries are generated only at run time, so a group open in the designer doesn't gain generated
// children.
void TSbRadioGroupItem::Loaded() {
  TTBGroupItem::Loaded();
  if (!(ComponentState() & csDesigning)) RebuildItems();
}

// Replaces the generated entries with one item per string. FillStrings has to run before the loop
// because an override may set defaultIndex_ as well as the strings, and the loop uses both.
void TSbRadioGroupItem::RebuildItems() {
  strings_->Clear();
  // Runs backwards so that deleting a child doesn't shift the ones still to be checked. Only items
  // carrying GeneratedGroupIndex are removed, and children added by other means stay.
  for (int i = CountChildren() - 1; i >= 0; --i)
    if (ChildAt(i)->GroupIndex() == GeneratedGroupIndex) DeleteChild(i);  // stays owned by the group
  FillStrings();
  for (int i = 0; i < strings_->Count(); ++i) {
    auto* item = new TSbItem(this);
    item->SetCaption(strings_->Strings(i));
    item->SetAutoCheck(false);
    item->SetGroupIndex(GeneratedGroupIndex);
    // The tag holds the entry's index in strings_, which ItemClick and FireGroupClick use to get
    // back to the string.
    item->SetTag(i);
    item->OnClick = TNotifyEvent(this, &TSbRadioGroupItem::ItemClick);
    // Inserting at i keeps generated entries ahead of other children, in string order.
    // TSbSkinGroupItem::SkinChanged depends on this when it uses a string index as a child index.
    InsertChild(i, item);
    // The default entry is clicked, not merely checked, so the group's click handling runs for it
    // as well. The handler, tag and insertion must already be in place at this point, and a
    // defaultIndex_ of -1 clicks nothing.
    if (i == defaultIndex_) item->PerformClick();
  }
  if (OnUpdate) OnUpdate(this);
}

void TSbRadioGroupItem::ItemClick(TObject* sender) {
  auto* item = dynamic_cast<TTBCustomItem*>(sender);
  // Ignoring an entry that is already checked makes repeated clicks harmless. Because the item is
  // checked before FireGroupClick runs, a nested click on the same entry also stops here. The tag
  // test rejects indexes outside the current string list.
  if (!item || item->Checked() || item->Tag() < 0 || item->Tag() >= strings_->Count()) return;
  item->SetChecked(true);
  FireGroupClick(item);
}

void TSbRadioGroupItem::FireGroupClick(TTBCustomItem* item) {
  if (OnClick) OnClick(item);
}

void TSbRadioGroupItem::FillStrings() {
  if (OnFillStrings) OnFillStrings(this, strings_);
}

// ---- Skin group ----------------------------------------------------------------------

TSbSkinGroupItem::TSbSkinGroupItem(TComponent* owner) : TSbRadioGroupItem(owner) {
  // The destructor makes the matching UnregisterControl call, so the manager isn't left with a
  // destroyed group.
  GetSkinManager()->RegisterControl(this);
}

TSbSkinGroupItem::~TSbSkinGroupItem() { GetSkinManager()->UnregisterControl(this); }

// Builds the list from the installed skin names, sorted but with "Default" first. Alpha, Default,
// Zeta gives d = 1 and becomes Default, Alpha, Zeta. With d = 0 it is already in front, and with d
// = -1 it doesn't exist, so neither case moves anything.
void TSbSkinGroupItem::FillStrings() {
  TStringList names;
  GetSkinManager()->SkinsList()->GetSkinNames(&names);
  names.Sort();
  const int d = names.IndexOf("Default");
  if (d > 0) {
    names.Delete(d);
    names.Insert(0, "Default");
  }
  strings_->Clear();
  for (int i = 0; i < names.Count(); ++i) strings_->Add(AnsiToWide(names.Get(i)));
  // The inherited method lets the OnFillStrings handler edit the finished list. The default index
  // is looked up only afterwards, so it fits the edited order. It is -1 when the current skin
  // isn't listed.
  TSbRadioGroupItem::FillStrings();
  defaultIndex_ = strings_->IndexOf(AnsiToWide(GetSkinManager()->CurrentSkinName()));
}

void TSbSkinGroupItem::FireGroupClick(TTBCustomItem* item) {
  // The skin is selected before the inherited call raises OnClick, so handlers run after the
  // switch has been requested.
  GetSkinManager()->SelectSkin(WideToAnsi(strings_->Strings(static_cast<int>(item->Tag()))));
  TSbRadioGroupItem::FireGroupClick(item);
}

// Brings the checked entry into line when the skin was changed elsewhere. The click passes through
// ItemClick, which does nothing if that entry is already checked. OnSkinChange fires even when the
// skin isn't in the list.
void TSbSkinGroupItem::SkinChanged() {
  const int i = strings_->IndexOf(AnsiToWide(GetSkinManager()->CurrentSkinName()));
  if (i >= 0 && i < CountChildren()) ChildAt(i)->PerformClick();
  if (OnSkinChange) OnSkinChange(this);
}

void TSbSkinGroupItem::SkinChangedMessageHandler(TMessage&) { SkinChanged(); }

// ---- System menu -----------------------------------------------------------------------

TSbSystemMenuItem::TSbSystemMenuItem(TComponent* owner) : TSbCustomItem(owner) {
  // The ampersand makes the hyphen the mnemonic, matching the Alt+hyphen shortcut that Windows
  // uses for the system menu of an MDI child.
  SetCaption(L"&-");
  itemStyle_ = (itemStyle_ | isfSubmenu | isfSkipOnSelectFirst) &
               ~static_cast<unsigned>(isfRedrawOnSelChange | isfRedrawOnMouseOver);
}

TTBItemViewerClass TSbSystemMenuItem::ViewerClass(TTBView*) { return &MakeViewer<TSbSystemMenuItemViewer>; }

TCustomForm* TSbSystemMenuItem::GetSystemMenuForm() {
  TComponent* owner = nullptr;
  // Climbs to the root and keeps the last owner found, so the outermost tree owner wins. The form
  // holding that owner is preferred. The main form, or its active MDI child if mdiSystemMenu_ is
  // set, is only the fallback, and the result can be null.
  for (TTBCustomItem* p = this; p; p = p->ParentNode())
    if (p->TreeOwner()) owner = p->TreeOwner();
  if (auto* c = dynamic_cast<TControl*>(owner))
    if (TCustomForm* f = GetParentForm(c)) return f;
  TCustomForm* main = Application ? Application->MainForm() : nullptr;
  if (!main) return nullptr;
  if (mdiSystemMenu_) return main->ActiveMDIChild();
  return main;
}

// Rebuilds the children from the window's real menu on every click, so their enabled and checked
// states are current. The delete loop relies on a destroyed child removing itself from its parent.
// With no form found, the submenu stays empty.
void TSbSystemMenuItem::PerformClick() {
  TSbCustomItem::PerformClick();
  while (CountChildren() > 0) delete ChildAt(CountChildren() - 1);
  if (TCustomForm* f = GetSystemMenuForm())
    MirrorSystemMenu(f, this, showSize_, true, true, true, TNotifyEvent(this, &TSbSystemMenuItem::EntryClick));
}

void TSbSystemMenuItem::EntryClick(TObject* sender) {
  TCustomForm* f = GetSystemMenuForm();
  auto* item = dynamic_cast<TTBCustomItem*>(sender);
  if (!f || !item) return;
  // Maximising goes through the form's own window state. Every other command is posted to the
  // window procedure as WM_SYSCOMMAND through SendMessage, with the item's tag as the command.
  if (item->Tag() == SC_MAXIMIZE) {
    f->SetWindowState(wsMaximized);
    return;
  }
  // GetMessagePos packs the screen x and y into the low and high words, which is the layout
  // WM_SYSCOMMAND expects in lParam.
  const DWORD pos = GetMessagePos();
  SendMessageA(f->Handle(), WM_SYSCOMMAND, static_cast<WPARAM>(item->Tag()), static_cast<LPARAM>(pos));
}

// The two extra pixels are the one-pixel margin Paint takes off each side, so a 16-pixel small
// icon is measured as 18 and drawn at 16.
void TSbSystemMenuItemViewer::MeasureSize(TCanvas*, int& width, int& height) {
  width = GetSystemMetrics(SM_CXSMICON) + 2;
  height = GetSystemMetrics(SM_CYSMICON) + 2;
}

void TSbSystemMenuItemViewer::Paint(TCanvas* canvas, const RECT& clientAreaRect, bool, bool, bool) {
  RECT r = clientAreaRect;
  InflateRect(&r, -1, -1);
  // Looks for an icon in the form first, then in the application, then falls back to the stock
  // Windows one, so an empty form icon still leaves something to draw.
  HICON icon = nullptr;
  if (TCustomForm* main = Application ? Application->MainForm() : nullptr) {
    TCustomForm* f = static_cast<TSbSystemMenuItem*>(item_)->MDISystemMenu() ? main->ActiveMDIChild() : main;
    if (f && f->Icon() && !f->Icon()->Empty()) icon = f->Icon()->Handle();
  }
  if (!icon && Application && Application->Icon() && !Application->Icon()->Empty())
    icon = Application->Icon()->Handle();
  if (!icon) icon = LoadIconA(nullptr, IDI_APPLICATION);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // LR_COPYFROMRESOURCE lets Windows reload the size closest to the target from the icon's
  // resource instead of stretching the current bitmap. Only this copy belongs to the method and is
  // destroyed, while the source icon stays with its owner.
  HICON copy = static_cast<HICON>(CopyImage(icon, IMAGE_ICON, w, h, LR_COPYFROMRESOURCE));
  if (!copy) return;
  DrawIconEx(canvas->Handle(), r.left, r.top, copy, w, h, 0, nullptr, DI_NORMAL);
  DestroyIcon(copy);
}

WideString GetMenuItemText(HMENU menu, int index) {
  // The buffer is zeroed and one character longer than the limit passed on, so a failed call gives
  // an empty string and an overlong caption is cut short.
  wchar_t buf[261] = {};
  GetMenuStringW(menu, static_cast<UINT>(index), buf, 260, MF_BYPOSITION);
  return WideString(buf);
}

// Appends one item per entry of the native menu to parent without clearing it first. Only the top
// level is copied: an entry with a submenu becomes a TSbSubmenuItem with no children. It returns
// false, adding nothing, when the parent is null or the menu isn't valid.
bool BuildSystemMenuItems(HMENU menu, TTBCustomItem* parent) {
  if (!parent || !menu || !IsMenu(menu)) return false;
  const int count = GetMenuItemCount(menu);
  const UINT defaultId = GetMenuDefaultItem(menu, FALSE, 0);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof(mi);
    mi.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mi)) continue;
    if (mi.fType & MFT_SEPARATOR) {
      parent->AppendChild(new TSbSeparatorItem(parent));
      continue;
    }
    TSbCustomItem* item = mi.hSubMenu ? static_cast<TSbCustomItem*>(new TSbSubmenuItem(parent))
                                      : static_cast<TSbCustomItem*>(new TSbItem(parent));
    item->SetCaption(GetMenuItemText(menu, i));
    // The command ID travels in the tag, where MirrorSystemMenu recognises standard commands and
    // EntryClick reads what to send.
    item->SetTag(mi.wID);
    item->SetEnabled(!(mi.fState & (MFS_GRAYED | MFS_DISABLED)));
    item->SetChecked((mi.fState & MFS_CHECKED) != 0);
    // GetMenuDefaultItem returns -1 when there is no default, and the second test stops an entry
    // whose ID has that same value from being marked.
    if (mi.wID == defaultId && defaultId != static_cast<UINT>(-1)) item->SetOptions(item->Options() | tboDefault);
    parent->AppendChild(item);
  }
  return true;
}

void MirrorSystemMenu(TCustomForm* form, TTBCustomItem* parent, bool showSize, bool showMinimize,
                      bool showMaximize, bool showClose, const TNotifyEvent& click) {
  if (!form || !form->HandleAllocated()) return;
  // FALSE asks for the window's own copy of the system menu, whereas TRUE would reset the menu to
  // its default state.
  if (!BuildSystemMenuItems(GetSystemMenu(form->Handle(), FALSE), parent)) return;
  const TWindowState state = form->WindowState();
  for (int i = 0; i < parent->CountChildren(); ++i) {
    TTBCustomItem* item = parent->ChildAt(i);
    item->OnClick = click;
    // Windows uses the low four bits of system commands internally, so they are masked off before
    // comparing. For example, 0xF012 becomes 0xF010, which is SC_MOVE.
    switch (item->Tag() & 0xFFF0) {
      case SC_SIZE:
        item->SetVisible(showSize);
        item->SetEnabled(state != wsMaximized);
        break;
      case SC_MOVE:
        item->SetEnabled(state != wsMaximized);
        break;
      case SC_MINIMIZE:
        item->SetVisible(showMinimize);
        item->SetEnabled(state != wsMinimized);
        // The glyph positions used in this switch are 0 for close, 1 for maximise, 2 for minimise
        // and 3 for restore. The image list must keep that order.
        item->SetImages(CaptionButtonGlyphs());
        item->SetImageIndex(2);
        break;
      case SC_MAXIMIZE:
        item->SetVisible(showMaximize);
        item->SetEnabled(state != wsMaximized);
        item->SetImages(CaptionButtonGlyphs());
        item->SetImageIndex(1);
        break;
      case SC_CLOSE:
        item->SetVisible(showClose);
        item->SetOptions(item->Options() | tboDefault);
        item->SetImages(CaptionButtonGlyphs());
        item->SetImageIndex(0);
        break;
      case SC_RESTORE:
        // Restore has no switch of its own and follows showMaximize, so the two entries appear or
        // disappear together.
        item->SetVisible(showMaximize);
        item->SetEnabled(state != wsNormal);
        item->SetImages(CaptionButtonGlyphs());
        item->SetImageIndex(3);
        break;
      default:
        break;
    }
  }
}

// ---- Right-align spacers -------------------------------------------------------------

TTBItemViewer* LastRightAlignSpacer(TTBView* view) {
  // Searching from the end finds the last visible spacer, whereas GetRightAlignInfo works from the
  // first placed one.
  for (int i = view->ViewerCount() - 1; i >= 0; --i) {
    TTBItemViewer* v = view->ViewerAt(i);
    if (v->Item()->Visible() && dynamic_cast<TSbRightAlignSpacerItem*>(v->Item())) return v;
  }
  return nullptr;
}

// Adds up the extents of all visible, placed viewers in total, and of those from the first spacer
// onwards, spacer included, in fromSpacer. Widths of 20, 30, a spacer of 10 and 40 give 100 and
// 50. The list, if given, is appended to and not cleared. Without a spacer the result is null and
// fromSpacer is 0.
TTBItemViewer* GetRightAlignInfo(TTBView* view, std::vector<TTBItemViewer*>* list, bool vertical, int& total,
                                 int& fromSpacer) {
  total = fromSpacer = 0;
  TTBItemViewer* spacer = nullptr;
  for (int i = 0; i < view->ViewerCount(); ++i) {
    TTBItemViewer* v = view->ViewerAt(i);
    if (!v->Item()->Visible() || !v->Placed) continue;
    const int extent = vertical ? v->Bounds.bottom - v->Bounds.top : v->Bounds.right - v->Bounds.left;
    total += extent;
    if (!spacer && dynamic_cast<TSbRightAlignSpacerItem*>(v->Item())) spacer = v;
    if (spacer) {
      fromSpacer += extent;
      if (list) list->push_back(v);
    }
  }
  return spacer;
}

// ---- Item cache --------------------------------------------------------------------------

AnsiString TSbItemCache::Name() const { return Item ? Item->Name() : name_; }

// The item is identified by name in the stored properties, next to its cached size and that of its
// parent. Dock isn't declared here.
void TSbItemCache::DeclareProperties(TPropTable& t) {
  TCollectionItem::DeclareProperties(t);
  t.String("Name", &TSbItemCache::Name, &TSbItemCache::SetName);
  t.Int("Width", &TSbItemCache::CachedWidth, &TSbItemCache::SetCachedWidth, 0);
  t.Int("Height", &TSbItemCache::CachedHeight, &TSbItemCache::SetCachedHeight, 0);
  t.Int("ParentWidth", &TSbItemCache::CachedParentWidth, &TSbItemCache::SetCachedParentWidth, 0);
  t.Int("ParentHeight", &TSbItemCache::CachedParentHeight, &TSbItemCache::SetCachedParentHeight, 0);
}

// Copies the item and dock as pointers, so both entries then refer to the same objects. Any other
// kind of source is left to the inherited method.
void TSbItemCache::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TSbItemCache*>(source)) {
    Dock = s->Dock;
    Item = s->Item;
    Width = s->Width;
    Height = s->Height;
    ParentWidth = s->ParentWidth;
    ParentHeight = s->ParentHeight;
    return;
  }
  TCollectionItem::Assign(source);
}

TSbItemCacheCollection::TSbItemCacheCollection() : TCollection(TSbItemCache::StaticClass()) {}

int TSbItemCacheCollection::Add(TTBCustomItem* item) {
  auto* e = static_cast<TSbItemCache*>(TCollection::Add());
  e->Item = item;
  return Count() - 1;
}

TSbItemCache* TSbItemCacheCollection::Items(int index) const {
  return static_cast<TSbItemCache*>(TCollection::Items(index));
}

int TSbItemCacheCollection::IndexOf(TTBCustomItem* item) const {
  // An entry may have no item, so without this test a null argument would match such an entry.
  if (!item) return -1;
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Item == item) return i;
  return -1;
}

// ---- Shared objects --------------------------------------------------------------------

TFont* SmallCaptionFont() {
  if (!g_smallCaptionFont) {
    g_smallCaptionFont = new TFont;
    NONCLIENTMETRICSA m{};
    m.cbSize = sizeof(m);
    // If the metrics can't be read, the font keeps the defaults of a new TFont, and the caller
    // still gets a usable object.
    if (GetNonClientMetrics(m)) {
      HFONT f = CreateFontIndirectA(&m.lfSmCaptionFont);
      g_smallCaptionFont->SetHandle(f);
      DeleteObject(f);
    }
  }
  return g_smallCaptionFont;
}

TCustomImageList* CaptionButtonGlyphs() {
  if (!g_captionButtonGlyphs) g_captionButtonGlyphs = new TImageList(nullptr);
  return g_captionButtonGlyphs;
}

void RegisterSbItemUnits() {
  // Start-up creates both shared objects ahead of their first use. Shutdown also resets the
  // pointers, so a later accessor call would build a new object instead of returning a deleted
  // one.
  RegisterUnit(
      "SbItems", urSkins + 21,
      [] {
        SmallCaptionFont();
        CaptionButtonGlyphs();
      },
      [] {
        delete g_smallCaptionFont;
        g_smallCaptionFont = nullptr;
        delete g_captionButtonGlyphs;
        g_captionButtonGlyphs = nullptr;
      });
}

}  // namespace kelnor
