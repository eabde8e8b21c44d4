// Skinned items: every entry of a skinned menu, toolbar, status bar, title
// bar or tab row. They add wide captions and hints, font settings, caption
// alignment, wrapping and glow, custom and minimum sizes, a linked control
// and drawing events to the item tree's items, and their viewers measure
// and paint them in the current skin. The other kinds (submenu, colour,
// label, spacer, separator, radio group, skin group, system menu) follow.
#pragma once

#include "framework/base/Alignment.h"
#include "framework/base/Collection.h"
#include "framework/base/Strings.h"
#include "framework/graphics/Graphics.h"
#include "skinned_toolbar/SbControl.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbSkinPaint.h"
#include "skinned_toolbar/SbTextDraw.h"
#include "skinned_toolbar/SbTextObjects.h"
#include "toolbar/TBItem.h"
#include "toolbar/TBView.h"
#include "unicode/UniClasses.h"
#include "unicode/UniStringList.h"

namespace kelnor {

class TSbToolbar;
class TSbPopupWindow;
class TSbItemViewer;

using TSbPopupEvent = TEvent<void(TObject* Sender, TTBView* PopupView)>;
using TSbDrawItemEvent = TEvent<void(TObject* Sender, TCanvas* ACanvas, const RECT& ARect,
                                     const TSbMenuItemInfo& ItemInfo, TSbPaintStage PaintStage, bool& PaintDefault)>;
using TSbDrawTextEvent =
    TEvent<void(TObject* Sender, TCanvas* ACanvas, const RECT& ClientAreaRect, TSbSkinStatesType State,
                WideString& ACaption, RECT& CaptionRect, UINT& CaptionFormat, bool IsTextRotated,
                TSbPaintStage PaintStage, bool& PaintDefault)>;
using TSbDrawImageEvent =
    TEvent<void(TObject* Sender, TCanvas* ACanvas, TSbSkinStatesType State, TSbPaintStage PaintStage,
                TCustomImageList*& AImageList, int& AImageIndex, RECT& ARect, bool& PaintDefault)>;
using TSbDrawHintEvent = TEvent<void(TObject* Sender, TBitmap* AHintBitmap, WideString& AHint, bool& PaintDefault)>;

// What a viewer measures and paints of its caption.
struct TSbTextInfo {
  WideString Text;
  int TextAngle = 0;  // 0 level, 2 turned by 270 degrees
  UINT TextDrawFlags = 0;
  SIZE TextSize{0, 0};
  bool IsCaptionShown = false;
  bool IsTextRotated = false;
};

class TSbCustomItem : public TTBCustomItem {
  KELNOR_CLASS(TSbCustomItem, TTBCustomItem)
 public:
  explicit TSbCustomItem(TComponent* owner = nullptr);
  ~TSbCustomItem() override;


  TSbGlowDirection CaptionGlow() const { return captionGlow_; }
  void SetCaptionGlow(TSbGlowDirection v);
  TColor CaptionGlowColor() const { return captionGlowColor_; }
  void SetCaptionGlowColor(TColor v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  bool Anchored() const { return anchored_; }
  void SetAnchored(bool v) { anchored_ = v; }
  // A control whose visibility the item toggles and shows in Checked.
  TControl* Control() const { return control_; }
  void SetControl(TControl* v);
  // -1: measured; anything below -1 reads back as -1.
  int CustomWidth() const { return customWidth_; }
  void SetCustomWidth(int v);
  int CustomHeight() const { return customHeight_; }
  void SetCustomHeight(int v);
  TSbFontSettings* FontSettings() const { return fontSettings_; }
  void SetFontSettings(TSbFontSettings* v) { fontSettings_->Assign(v); }
  int Margins() const { return margins_; }
  void SetMargins(int v);
  int MinHeight() const { return minHeight_; }
  void SetMinHeight(int v);
  int MinWidth() const { return minWidth_; }
  void SetMinWidth(int v);
  bool MatchLineSize() const { return matchLineSize_; }
  void SetMatchLineSize(bool v);
  bool ToolbarStylePopup() const { return toolbarStylePopup_; }
  void SetToolbarStylePopup(bool v) { toolbarStylePopup_ = v; }
  bool ToolBoxPopup() const { return toolBoxPopup_; }
  void SetToolBoxPopup(bool v);
  TTextWrapping Wrapping() const { return wrapping_; }
  void SetWrapping(TTextWrapping v);

  TNotifyEvent OnClosePopup;
  TSbPopupEvent OnInitPopup;
  TSbDrawTextEvent OnDrawCaption;
  TSbDrawHintEvent OnDrawHint;
  TSbDrawItemEvent OnDrawItem;
  TSbDrawImageEvent OnDrawImage;

  // The part of the caption after its first tab, else the shortcut's name.
  WideString GetShortCutText() const;

  // ---- Overrides ----
  TTBItemViewerClass ViewerClass(TTBView* view) override;
  TTBPopupWindowClass PopupWindowClass() override;
  void PerformClick() override;
  void UpdateFromAction() override;
  TTBCustomItemActionLinkClass ActionLinkClass() override;

  // ---- New, in this order ----
  virtual bool HandleDialogChar(int charCode) { return false; }
  virtual void AdjustFont(TFont* font, TSbSkinStatesType state) {}
  virtual void FireDrawHint(TBitmap* hintBitmap, WideString& hint, bool& paintDefault);
  virtual void FireDrawItem(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info, TSbPaintStage stage,
                            bool& paintDefault);
  virtual void FireDrawCaption(TCanvas* canvas, const RECT& clientAreaRect, TSbSkinStatesType state,
                               WideString& caption, RECT& captionRect, UINT& captionFormat, bool isTextRotated,
                               TSbPaintStage stage, bool& paintDefault);
  virtual void FireDrawImage(TCanvas* canvas, TSbSkinStatesType state, TSbPaintStage stage,
                             TCustomImageList*& imageList, int& imageIndex, RECT& r, bool& paintDefault);
  // Opening: OnInitPopup with the popup's view; closing: OnClosePopup.
  virtual void FirePopupEvents(TObject* popupWindow, bool opening);
  virtual void ToggleControlVisible();
  virtual void SyncCheckedWithControl();

 protected:
  void DefineProperties(TFiler* filer) override;
  void Notification(TComponent* c, TOperation op) override;

 private:
  void FontSettingsChanged(TObject* sender) { NotifyChanged(true); }
  TSbGlowDirection captionGlow_ = gldNone;
  TColor captionGlowColor_ = 65535;
  TAlignment alignment_ = taCenter;
  bool anchored_ = false;
  TControl* control_ = nullptr;
  int customWidth_ = -1;
  int customHeight_ = -1;
  TSbFontSettings* fontSettings_;
  int margins_ = 0;
  int minHeight_ = 0;
  int minWidth_ = 0;
  bool matchLineSize_ = true;
  bool toolbarStylePopup_ = false;
  bool toolBoxPopup_ = false;
  TTextWrapping wrapping_ = twWrap;
};

class TSbItem : public TSbCustomItem {
  KELNOR_CLASS(TSbItem, TSbCustomItem)
 public:
  using TSbCustomItem::TSbCustomItem;
};

// The action link of skinned items: wide actions give wide texts.
class TSbCustomItemActionLink : public TTBCustomItemActionLink {
  KELNOR_CLASS(TSbCustomItemActionLink, TTBCustomItemActionLink)
 public:
  // The item tree's link already passes the action's wide caption and hint.
  explicit TSbCustomItemActionLink(TTBCustomItem* client) : TTBCustomItemActionLink(client) {}
};

class TSbItemViewer : public TTBItemViewer {
  KELNOR_CLASS(TSbItemViewer, TTBItemViewer)
 public:
  TSbItemViewer(TTBView* view, TTBCustomItem* item, int nestLevel);
  // Added to the length of an anchored item (the toolbar's anchoring).
  int AnchorOffset = 0;

  TSbCustomItem* SbItem() const { return static_cast<TSbCustomItem*>(item_); }

  void MeasureSize(TCanvas* canvas, int& width, int& height) override;
  void NotifySelectionGained() override;
  void Paint(TCanvas* canvas, const RECT& clientAreaRect, bool isSelected, bool isPushed,
             bool useDisabledShadow) override;
  bool ShowsCaption() override;

  // ---- New, in this order ----
  virtual void ApplyFont(TFont* font, TSbSkinStatesType state);
  virtual void FireDrawItem(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info, TSbPaintStage stage,
                            bool& paintDefault);
  virtual void FireDrawCaption(TCanvas* canvas, const RECT& clientAreaRect, TSbSkinStatesType state,
                               WideString& caption, RECT& captionRect, UINT& captionFormat, bool isTextRotated,
                               TSbPaintStage stage, bool& paintDefault);
  virtual void FireDrawImage(TCanvas* canvas, TSbSkinStatesType state, TSbPaintStage stage,
                             TCustomImageList*& imageList, int& imageIndex, RECT& r, bool& paintDefault);
  virtual void FireDrawHint(TBitmap* hintBitmap, WideString& hint, bool& paintDefault);
  virtual bool IsImageShown();
  virtual SIZE GetImageSize();
  virtual SIZE GetRightImageSize() { return SIZE{0, 0}; }
  virtual TColor GetTextColor(TSbSkinStatesType state);
  virtual void DrawItemImage(TCanvas* canvas, const RECT& r, int imageIndex, const TSbMenuItemInfo& info);
  virtual void DrawItemRightImage(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info) {}
  virtual void HandleToolbarMouseMove(TShiftState shift, POINT p) {}
  virtual WideString GetWideCaptionText();
  virtual WideString GetWideHintText();

  // ---- Measuring and painting ----
  // withLineSize: on a skinned toolbar the item takes at least the row's
  // thickest item's thickness.
  void MeasureItem(TCanvas* canvas, bool withLineSize, int& width, int& height);
  void GetTextInfo(TCanvas* canvas, TSbSkinStatesType state, TSbTextInfo& info);
  TSbSkinStatesType CurrentState();
  bool UsesToolbarStyle();
  bool IsOnToolBoxPopup();
  TSbToolbar* OwnerToolbar();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_HINTSHOW, CMHintShow))
  void CMHintShow(TMessage& m);
};

// Fills the painting record of an item viewer (any viewer; the image sizes
// come from skinned viewers only).
void FillMenuItemInfo(TCanvas* canvas, TTBItemViewer* viewer, TSbMenuItemInfo& info);

// ---- Item kinds ------------------------------------------------------------------

// An item whose children open as a submenu.
class TSbSubmenuItem : public TSbItem {
  KELNOR_CLASS(TSbSubmenuItem, TSbItem)
 public:
  explicit TSbSubmenuItem(TComponent* owner = nullptr);
  // A submenu without items opens as an empty 0 x 0 popup unless set.
  bool HideEmptyPopup() const { return hideEmptyPopup_; }
  void SetHideEmptyPopup(bool v) { hideEmptyPopup_ = v; }
  // The split-button style.
  bool DropdownCombo() const { return (itemStyle_ & isfSplitButton) != 0; }
  void SetDropdownCombo(bool v);

 private:
  bool hideEmptyPopup_ = false;
};

// A colour swatch with a caption.
class TSbColorItem : public TSbCustomItem {
  KELNOR_CLASS(TSbColorItem, TSbCustomItem)
 public:
  explicit TSbColorItem(TComponent* owner = nullptr);
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TTBItemViewerClass ViewerClass(TTBView* view) override;

 private:
  TColor color_ = clWhite;
};

class TSbColorItemViewer : public TSbItemViewer {
  KELNOR_CLASS(TSbColorItemViewer, TSbItemViewer)
 public:
  using TSbItemViewer::TSbItemViewer;
  bool IsImageShown() override;
  SIZE GetImageSize() override;
  void FireDrawImage(TCanvas* canvas, TSbSkinStatesType state, TSbPaintStage stage, TCustomImageList*& imageList,
                     int& imageIndex, RECT& r, bool& paintDefault) override;
};

// A caption that is not selectable; its Control is a focus target.
class TSbCustomLabelItem : public TSbCustomItem {
  KELNOR_CLASS(TSbCustomLabelItem, TSbCustomItem)
 public:
  explicit TSbCustomLabelItem(TComponent* owner = nullptr);
  bool HandleDialogChar(int charCode) override;
  void FireDrawItem(TCanvas* canvas, const RECT& r, const TSbMenuItemInfo& info, TSbPaintStage stage,
                    bool& paintDefault) override;
  void ToggleControlVisible() override {}
  void SyncCheckedWithControl() override {}
  TTBItemViewerClass ViewerClass(TTBView* view) override;
};

class TSbLabelItem : public TSbCustomLabelItem {
  KELNOR_CLASS(TSbLabelItem, TSbCustomLabelItem)
 public:
  using TSbCustomLabelItem::TSbCustomLabelItem;
};

class TSbLabelItemViewer : public TSbItemViewer {
  KELNOR_CLASS(TSbLabelItemViewer, TSbItemViewer)
 public:
  using TSbItemViewer::TSbItemViewer;
  void MeasureSize(TCanvas* canvas, int& width, int& height) override;
  bool RecordClick() override { return false; }
};

// Fills the free length of a stretched row (the toolbar sets its width).
class TSbRightAlignSpacerItem : public TSbCustomLabelItem {
  KELNOR_CLASS(TSbRightAlignSpacerItem, TSbCustomLabelItem)
 public:
  using TSbCustomLabelItem::TSbCustomLabelItem;
};

class TSbSeparatorItem : public TTBSeparatorItem {
  KELNOR_CLASS(TSbSeparatorItem, TTBSeparatorItem)
 public:
  using TTBSeparatorItem::TTBSeparatorItem;
  TTBItemViewerClass ViewerClass(TTBView* view) override;
};

class TSbSeparatorItemViewer : public TTBSeparatorItemViewer {
  KELNOR_CLASS(TSbSeparatorItemViewer, TTBSeparatorItemViewer)
 public:
  using TTBSeparatorItemViewer::TTBSeparatorItemViewer;
  void MeasureSize(TCanvas* canvas, int& width, int& height) override;
  void Paint(TCanvas* canvas, const RECT& clientAreaRect, bool isSelected, bool isPushed,
             bool useDisabledShadow) override;
};

using TSbRadioGroupFillStringsEvent = TEvent<void(TObject* Sender, TUniStringList* Strings)>;

// One radio item per string; generated items have GroupIndex 8888 and
// their string's index as Tag.
class TSbRadioGroupItem : public TTBGroupItem {
  KELNOR_CLASS(TSbRadioGroupItem, TTBGroupItem)
 public:
  static constexpr int GeneratedGroupIndex = 8888;
  explicit TSbRadioGroupItem(TComponent* owner = nullptr);
  ~TSbRadioGroupItem() override;
  // The string whose item is clicked when the items are built.
  int DefaultIndex() const { return defaultIndex_; }
  void SetDefaultIndex(int v) { defaultIndex_ = v; }
  TUniStringList* Strings() const { return strings_; }
  // Builds the items again (loading does it; code that makes the group
  // calls it once its handlers are set).
  void RebuildItems();
  void Loaded() override;

  TNotifyEvent OnClick;
  TSbRadioGroupFillStringsEvent OnFillStrings;
  TNotifyEvent OnUpdate;

  virtual void ItemClick(TObject* sender);
  virtual void FireGroupClick(TTBCustomItem* item);
  virtual void FillStrings();

 protected:
  TUniStringList* strings_;
  int defaultIndex_ = 0;
};

// The registered skins as radio items ("Default" first, then sorted); the
// current skin is checked, a click selects that skin.
class TSbSkinGroupItem : public TSbRadioGroupItem {
  KELNOR_CLASS(TSbSkinGroupItem, TSbRadioGroupItem)
 public:
  explicit TSbSkinGroupItem(TComponent* owner = nullptr);
  ~TSbSkinGroupItem() override;
  void FillStrings() override;
  void FireGroupClick(TTBCustomItem* item) override;
  virtual void SkinChanged();
  TNotifyEvent OnSkinChange;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(SkinChangedMessage, SkinChangedMessageHandler))
  void SkinChangedMessageHandler(TMessage& m);
};

// Mirrors a form's system menu as its submenu, rebuilt at each opening.
class TSbSystemMenuItem : public TSbCustomItem {
  KELNOR_CLASS(TSbSystemMenuItem, TSbCustomItem)
 public:
  explicit TSbSystemMenuItem(TComponent* owner = nullptr);
  bool MDISystemMenu() const { return mdiSystemMenu_; }
  void SetMDISystemMenu(bool v) { mdiSystemMenu_ = v; }
  bool ShowSize() const { return showSize_; }
  void SetShowSize(bool v) { showSize_ = v; }
  TTBItemViewerClass ViewerClass(TTBView* view) override;
  void PerformClick() override;
  TCustomForm* GetSystemMenuForm();

 private:
  void EntryClick(TObject* sender);
  bool mdiSystemMenu_ = false;
  bool showSize_ = true;
};

class TSbSystemMenuItemViewer : public TSbItemViewer {
  KELNOR_CLASS(TSbSystemMenuItemViewer, TSbItemViewer)
 public:
  using TSbItemViewer::TSbItemViewer;
  void MeasureSize(TCanvas* canvas, int& width, int& height) override;
  void Paint(TCanvas* canvas, const RECT& clientAreaRect, bool isSelected, bool isPushed,
             bool useDisabledShadow) override;
};

// Remembered items and sizes of a toolbar's stretching controls or a tab
// row's hidden tabs.
class TTBDock;
class TSbItemCache : public TCollectionItem {
  KELNOR_CLASS(TSbItemCache, TCollectionItem)
 public:
  using TCollectionItem::TCollectionItem;
  TTBDock* Dock = nullptr;
  TTBCustomItem* Item = nullptr;
  int Width = 0, Height = 0, ParentWidth = 0, ParentHeight = 0;
  AnsiString Name() const;
  void SetName(const AnsiString& v) { name_ = v; }
  void Assign(TPersistent* source) override;
  // The sizes as streamed (a tab row's hidden tabs are kept in its form).
  int CachedWidth() const { return Width; }
  void SetCachedWidth(int v) { Width = v; }
  int CachedHeight() const { return Height; }
  void SetCachedHeight(int v) { Height = v; }
  int CachedParentWidth() const { return ParentWidth; }
  void SetCachedParentWidth(int v) { ParentWidth = v; }
  int CachedParentHeight() const { return ParentHeight; }
  void SetCachedParentHeight(int v) { ParentHeight = v; }

 protected:
  void DeclareProperties(TPropTable& t) override;

 private:
  AnsiString name_;
};

class TSbItemCacheCollection : public TCollection {
  KELNOR_CLASS(TSbItemCacheCollection, TCollection)
 public:
  TSbItemCacheCollection();
  int Add(TTBCustomItem* item);
  TSbItemCache* Items(int index) const;
  int IndexOf(TTBCustomItem* item) const;
};

// The text colour of an item viewer's caption: the item's own font colour,
// outside toolbar style the skin's menu item colour, else the colour its
// toolbar gives its items or the skin's toolbar item colour.
TColor ItemViewerTextColor(TTBItemViewer* viewer, bool toolbarStyle, TSbSkinStatesType state);
// Measures any viewer in the canvas's font: a skinned viewer as the
// skinned items are measured (withLineSize as MeasureItem), others as the
// library measures them.
void MeasureAnyViewer(TTBItemViewer* viewer, TCanvas* canvas, bool withLineSize, int& width, int& height);

// ---- Spacers and the system menu ----
TTBItemViewer* LastRightAlignSpacer(TTBView* view);
TTBItemViewer* GetRightAlignInfo(TTBView* view, std::vector<TTBItemViewer*>* list, bool vertical, int& total,
                                 int& fromSpacer);
WideString GetMenuItemText(HMENU menu, int index);
bool BuildSystemMenuItems(HMENU menu, TTBCustomItem* parent);
void MirrorSystemMenu(TCustomForm* form, TTBCustomItem* parent, bool showSize, bool showMinimize,
                      bool showMaximize, bool showClose, const TNotifyEvent& click);

// ---- Shared objects ----
TFont* SmallCaptionFont();
// A marker list: items whose Images is this list draw caption-button
// glyphs by code (0 close, 1 maximise, 2 minimise, 3 restore).
TCustomImageList* CaptionButtonGlyphs();
void RegisterSbItemUnits();

}  // namespace kelnor
