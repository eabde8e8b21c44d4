// The skinned MDI tabs bar: one tab per MDI child of the main form, with
// close buttons, drag reordering, the child's system menu on a right click,
// and two arrow buttons that list all children and the hidden ones.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "skin/controls/SkinCtrls.h"
#include "skin/data/SkinData.h"

namespace kelnor {

class TskSkinnedForm;
class TskSkinMDITabsBar;
struct TskTabsRetiredState;
class TskSkinMenuSpeedButton;
class TskSkinPopupMenu;

enum TskSkinMDITabKind { sptkTab, sptkButton };

class TskMDITab : public TObject {
  KELNOR_CLASS(TskMDITab, TObject)
 public:
  TskMDITab(TskSkinMDITabsBar* bar, TCustomForm* child) : Bar(bar), Child(child) {}
  // Draws the tab at its TabRect; nothing for a tab without width. False
  // when a draw handler freed the bar (and the tab with it) meanwhile.
  bool Draw(TCanvas* canvas);

  TskSkinMDITabsBar* Bar;
  TCustomForm* Child;  // not owned
  RECT TabRect{};
  bool IsActive = false;
  bool IsMouseIn = false;
  bool IsShown = false;
  RECT CloseRect{};  // relative to the tab's top-left
  bool CloseMouseIn = false;
  bool CloseDown = false;
  // Out of the bar's list (its child freed by a handler): the tab waits to
  // be freed until no call into the bar is running, and does nothing more.
  bool Retired = false;

 private:
  bool DrawButtonLook(TCanvas* canvas);
  bool DrawStretchedLook(TCanvas* canvas);
  bool DrawFixedLook(TCanvas* canvas);
  bool DrawText(TCanvas* canvas, RECT r, bool callEvent);
  void SetTabFont(TCanvas* canvas, TColor color);
  // The skin's character set, or the bar's default font's without a skin.
  TFontCharset TabCharset() const;
  void PaintTabCloseButton(TCanvas* canvas, const RECT& area);
};

using TskMDITabMouseEnterEvent = TEvent<void(TskMDITab* Tab)>;
using TskMDITabMouseLeaveEvent = TEvent<void(TskMDITab* Tab)>;
using TskMDITabMouseDownEvent = TEvent<void(TMouseButton Button, TShiftState Shift, TskMDITab* Tab)>;
using TskMDITabMouseUpEvent = TEvent<void(TMouseButton Button, TShiftState Shift, TskMDITab* Tab)>;
using TskMDITabGetDrawParamsEvent = TEvent<void(TskMDITab* Tab, TCanvas* Canvas)>;

class TskSkinMDITabsBar : public TskSkinControl {
  KELNOR_CLASS(TskSkinMDITabsBar, TskSkinControl)
 public:
  explicit TskSkinMDITabsBar(TComponent* owner = nullptr);
  ~TskSkinMDITabsBar() override;

  bool ShowCloseButtons = false;
  TskSkinMDITabKind TabKind() const { return tabKind_; }
  void SetTabKind(TskSkinMDITabKind value);
  TskSkinnedForm* SkinnedForm() const { return skinnedForm_; }
  void SetSkinnedForm(TskSkinnedForm* value);
  bool SupportChildMenus = true;
  bool UseSkinSize = true;
  bool UseSkinFont = true;
  bool MoveTabs = true;
  int DefaultHeight() const { return defaultHeight_; }
  void SetDefaultHeight(int value);
  TFont* DefaultFont() const { return defaultFont_; }
  void SetDefaultFont(TFont* value);
  int DefaultTabWidth = 100;
  int MinTabWidth = 0;
  TskMDITabMouseEnterEvent OnTabMouseEnter;
  TskMDITabMouseLeaveEvent OnTabMouseLeave;
  TskMDITabMouseDownEvent OnTabMouseDown;
  TskMDITabMouseUpEvent OnTabMouseUp;
  TskMDITabGetDrawParamsEvent OnTabGetDrawParamsEvent;

  // ---- Tabs ----
  void AddTab(TCustomForm* child);
  void RemoveTab(TCustomForm* child);
  void CheckActiveTab();
  // A call into the bar's tabs that calls out to a caller's handler runs
  // inside one: tabs removed meanwhile are freed when the outermost scope
  // ends, not under the code that called out.
  class TTabsScope {
   public:
    explicit TTabsScope(const TskSkinMDITabsBar* bar);
    ~TTabsScope();
    TTabsScope(const TTabsScope&) = delete;
    TTabsScope& operator=(const TTabsScope&) = delete;

   private:
    std::shared_ptr<TskTabsRetiredState> state_;
  };
  // Tabs removed but not yet freed.
  int RetiredTabCount() const;
  int TabCount() const { return static_cast<int>(tabList_.size()); }
  TskMDITab* Tab(int i) const { return tabList_[static_cast<size_t>(i)]; }
  int TabIndexAt(int x, int y) const;
  // The tab's place in the list, or -1.
  int IndexOfTab(const TskMDITab* tab) const;
  TskMDITab* TabAt(int x, int y) const;
  // The first tab of child, or null.
  TskMDITab* FindTab(TCustomForm* child) const;
  void ClearTabs();
  void CalcTabRects();
  int FindDropIndex() const;
  void TestActive(int x, int y);

  // ---- State ----
  int HiddenTabCount() const { return hiddenTabCount_; }
  int CloseButtonSize() const { return closeButtonSize_; }
  int BottomStripHeight() const { return bottomStripHeight_; }
  int MouseInIndex = -1, OldMouseInIndex = -1;
  bool MouseDownOnTab = false;
  int DragIndex = -1;
  int DragStartX = 0, DragOffset = 0;
  bool DragInProgress = false;
  TskSkinMenuSpeedButton* ListButton() const { return listButton_; }
  TskSkinMenuSpeedButton* MoreButton() const { return moreButton_; }
  TskSkinPopupMenu* ListMenu() const { return listMenu_; }
  TskSkinPopupMenu* MoreMenu() const { return moreMenu_; }
  // A skin record is in use.
  bool SkinInUse() const;
  // The "tab" record, or null.
  TskDataSkinTabControl* TabRecord() const;
  TBitmap* SkinPicture() const { return skinPicture_; }
  // The tab height (the bar less the bottom strip in tab kind).
  int TabHeight() const;

  // The list menus rebuilt as their buttons open them.
  void BuildListMenu(TObject* sender = nullptr);
  void BuildMoreMenu(TObject* sender = nullptr);
  void ListItemClick(TObject* sender);

  // The mouse, as the control's handlers run it.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

  void SetSkinData(TskSkinData* value) override;
  void GetSkinData() override;
  void ChangeSkinData() override;
  void CreateControlDefaultImage(TBitmap* bitmap) override;
  void CreateControlSkinImage(TBitmap* bitmap) override;

  // Draws one tab at once on the bar; false when a draw handler freed the
  // bar meanwhile.
  bool RedrawTab(TskMDITab* tab);

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void AdjustClientRect(RECT& rect) override;
  void Paint() override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(WM_SKINBACKGROUNDCHANGED, WMBackgroundChanged)
    KELNOR_MESSAGE(WM_MOVE, WMMove))
  void CMMouseLeave(TMessage& m);
  void WMBackgroundChanged(TMessage& m);
  void WMMove(TMessage& m);

 private:
  friend class TskMDITab;
  void DrawTabs(TCanvas* canvas);
  void DrawInsertionMark(TCanvas* canvas, int x);
  void CreateListButton();
  void FreeListButton();
  void FillMenu(TskSkinPopupMenu* menu, bool hiddenOnly, const char* suffix);
  bool TransparentBar() const;

  std::vector<TskMDITab*> tabList_;  // owned
  std::shared_ptr<TskTabsRetiredState> retired_;
  void RetireTab(TskMDITab* tab);
  TskSkinMDITabKind tabKind_ = sptkTab;
  TskSkinnedForm* skinnedForm_ = nullptr;
  int defaultHeight_ = 21;
  TFont* defaultFont_;
  TskSkinMenuSpeedButton* listButton_ = nullptr;
  TskSkinMenuSpeedButton* moreButton_ = nullptr;
  TskSkinPopupMenu* listMenu_;
  TskSkinPopupMenu* moreMenu_;
  int hiddenTabCount_ = 0;
  int closeButtonSize_ = 14;
  int bottomStripHeight_ = 0;
  // From the "tab" record.
  TBitmap* skinPicture_ = nullptr;  // the skin's, not owned
  RECT tabRect_{}, activeTabRect_{}, mouseInTabRect_{}, tabsBgRect_{};
  int tabLeftOffset_ = 0, tabRightOffset_ = 0;
  AnsiString fontName_;
  TFontStyles fontStyle_{};
  int fontHeight_ = 0;
  TColor fontColor_ = clBtnText, focusFontColor_ = clBtnText, mouseInFontColor_ = clBtnText;
  bool tabStretchEffect_ = false;
  RECT closeButtonRect_{}, closeButtonActiveRect_{}, closeButtonDownRect_{};
  bool buttonTransparent_ = false;
  TColor buttonTransparentColor_ = clFuchsia;
  RECT skinRect_{};
  POINT leftTopPoint_{}, rightTopPoint_{};
  int activeExtraHeight_ = 0;
};

}  // namespace kelnor
