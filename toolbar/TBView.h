// Views and item viewers: a view shows one level of an item tree in one
// window (a toolbar row or a menu column) and keeps one viewer per shown
// child; the viewer measures, paints and answers the mouse and keyboard
// for its item. The view follows the tree through its change callbacks,
// lays its viewers out, tracks the selection and paints.
#pragma once

#include <climits>
#include <vector>

#include <windows.h>

#include "framework/ui/Controls.h"
#include "toolbar/TBItem.h"

namespace kelnor {

class TTBView;

// Viewer flags.
enum : unsigned char { vfRepaintPending = 1, vfRowBreak = 2 };

// The accessibility object of a view or viewer (toolbar/TBAccessibility.h):
// declared only, so that the units that lay out and paint views do not
// parse the accessibility interfaces.
class TTBBaseAccObject;

class TTBItemViewer : public TObject {
  KELNOR_CLASS(TTBItemViewer, TObject)
 public:
  TTBItemViewer(TTBView* view, TTBCustomItem* item, int nestLevel);
  ~TTBItemViewer() override;

  RECT Bounds{};
  bool ScrolledOut = false;
  int NestLevel = 0;
  bool Overflowed = false;
  bool Placed = false;
  unsigned char ViewerFlags = 0;

  TTBCustomItem* ShownItem() const { return item_; }
  TTBView* OwnerView() const { return view_; }
  // Short names the toolbar classes use.
  TTBCustomItem* Item() const { return item_; }
  TTBView* View() const { return view_; }
  TTBBaseAccObject* AccObject() const { return accObject_; }

  // ---- Virtual operations, in this order ----
  virtual void MeasureSize(TCanvas* canvas, int& width, int& height);
  virtual bool RecordClick();
  virtual void DrawCaptionText(TCanvas* canvas, RECT r, const WideString& text, bool useDisabledShadow, UINT format);
  virtual void NotifySelectionGained();
  virtual int GetAccRole();
  virtual bool GetAccValue(WideString& value) { return false; }
  // The caption before a tab, wide: what the viewer shows.
  virtual WideString GetCaptionText();
  virtual void GetCursor(POINT p, HCURSOR& cursor) {}
  virtual bool IsPtInButtonPart(int x, int y);
  virtual void HandleKeyDown(WORD& key, TShiftState shift) {}
  virtual void NotifySelectionLost();
  virtual void Invalidate();
  virtual void HandleMouseDown(TShiftState shift, int x, int y, bool& mouseDownOnMenu);
  virtual void HandleMouseMove(int x, int y) {}
  virtual void HandleMouseUp(int x, int y, bool mouseWasDownOnMenu);
  virtual void HandleMouseWheel(int wheelDelta, int x, int y) {}
  virtual void Paint(TCanvas* canvas, const RECT& clientAreaRect, bool isSelected, bool isPushed,
                     bool useDisabledShadow);
  virtual bool SharesWidestWidth();
  virtual bool ShowsCaption();

  // ---- Other operations ----
  int IndexInView() const;
  bool IsToolbarStyle() const;
  bool IsToolbarSize() const;
  bool IsAccVisible() const { return Placed || Overflowed || ScrolledOut; }
  void Execute(bool givePriority);
  POINT ScreenToViewer(POINT p) const;
  // The item's hint (or its caption), as the framework's hint machinery
  // takes it: the narrowed form of BuildWideHint.
  AnsiString BuildHint();
  // The hint with every letter: hint windows show it (THintInfo::HintWideStr).
  WideString BuildWideHint();
  bool ShowsImage();
  TCustomImageList* FindImageList();
  bool UsesVerticalLayout();
  // The viewer's accessibility object, made on first request when the
  // accessibility library is there (null otherwise); not counted.
  TTBBaseAccObject* EnsureAccObject();
  void QueueAccAction(WPARAM arg) { PostDeferredClick(this, arg); }
  void RunQueuedAccAction(bool arg);

 protected:
  TTBView* view_;
  TTBCustomItem* item_;
  TTBBaseAccObject* accObject_ = nullptr;
  friend class TTBItemViewerAccObject;
};

class TTBSeparatorItemViewer : public TTBItemViewer {
  KELNOR_CLASS(TTBSeparatorItemViewer, TTBItemViewer)
 public:
  using TTBItemViewer::TTBItemViewer;
  void MeasureSize(TCanvas* canvas, int& width, int& height) override;
  void Paint(TCanvas* canvas, const RECT& clientAreaRect, bool isSelected, bool isPushed,
             bool useDisabledShadow) override;
  bool SharesWidestWidth() override { return false; }
};

enum TTBViewDirection : unsigned char { vdHorizontal, vdVertical, vdFloating };

// View state flags.
enum : unsigned char {
  vsfModal = 1, vsfMouseInWindow = 2, vsfFirstPaint = 4, vsfOpensLeft = 8, vsfIgnoreFirstMouseUp = 0x10,
  vsfAccelsShown = 0x20, vsfDropDownMode = 0x40, vsfNoAnimation = 0x80,
};
// View style flags.
enum : unsigned char { vstMenuBar = 1, vstKeyboardCues = 2, vstAlwaysShowHints = 4 };

enum TTBMenuOutcomeKind : unsigned char { okNone, okCancel, okClickItem, okSystemMenu, okHelp };

struct TTBMenuOutcome {
  TTBMenuOutcomeKind Kind = okNone;
  TTBCustomItem* ChosenItem = nullptr;
  bool WithSound = false;
  HWND MenuWnd = nullptr;
  WCHAR MenuKey = 0;
  int HelpTopic = 0;
};

// The loop's last pointer position; X is MinInt when it must be read again.
extern POINT TBLastPointerPos;

class TTBView : public TComponent {
  KELNOR_CLASS(TTBView, TComponent)
 public:
  TTBView(TComponent* owner, TTBView* upperView, TTBCustomItem* sourceItem, TWinControl* hostWindow,
          bool isToolbar, bool designMode, bool usePriority);
  ~TTBView() override;

  // ---- Virtual operations, in this order ----
  virtual void ResizeWindowToContent(int width, int height) {}
  virtual void CalculatePositions(POINT& size);
  virtual TTBCustomItem* FindChevronItem() { return nullptr; }
  virtual void QueryMargins(TTBViewDirection direction, RECT& margins);
  virtual TTBCustomItem* FindMDIButtonsItem() { return nullptr; }
  virtual TTBCustomItem* FindMDISystemMenuItem() { return nullptr; }
  virtual void HandleKey(WORD& key, TShiftState shift);
  virtual TFont* ResolveFont();
  virtual void InvalidatePositions();
  // The size of one viewer in the layout; the viewer measures itself
  // unless the view's host measures its items its own way.
  virtual void MeasureViewer(TTBItemViewer* v, TCanvas* canvas, int& width, int& height) {
    v->MeasureSize(canvas, width, height);
  }

  // ---- Fields ----
  TColor BackColor = clDefault;
  POINT NaturalSize{0, 0};
  bool HasCapture = false;
  HWND ModalWnd = nullptr;
  int ChevronLimit = 0;
  TTBView* ChevronSourceView = nullptr;
  int ChevronRoom = 0;
  bool DesignMode = false;
  TTBMenuOutcome Outcome;
  int TrailingInternal = 0;
  int LeadingInternal = 0;
  bool InPopup = false;
  bool IsToolbar = false;
  int HeightLimit = 0;
  RECT MonitorArea{};
  bool MouseOnSelection = false;
  bool NewViewersFirst = true;
  TTBViewDirection Direction = vdHorizontal;
  int ScrollPos = 0;
  bool SelectedByMouse = false;
  bool DownArrowShown = false;
  bool UpArrowShown = false;
  unsigned char StateFlags = 0;
  unsigned char ViewStyle = 0;
  int WrapLimit = 0;
  unsigned RunningTimers = 0;

  TTBCustomItem* SourceItem() const { return sourceItem_; }
  TTBCustomItem* ShownParent() const { return shownParent_; }
  TTBView* UpperView() const { return upperView_; }
  TWinControl* HostWindow() const { return hostWindow_; }
  TTBItemViewer* SelectedViewer() const { return selected_; }
  TTBItemViewer* SubmenuViewer() const { return submenuViewer_; }
  TTBView* SubmenuView() const { return submenuView_; }
  TObject* SubmenuWindow() const { return submenuWindow_; }
  // Called by the popup that opens from this view.
  void SetOpenSubmenu(TTBItemViewer* viewer, TTBView* view, TObject* window);
  bool UsePriority() const { return priorityOrder_ != nullptr || usePriority_; }
  void SetUsePriority(bool v);
  bool LayoutValid() const { return layoutValid_; }
  int UpdateDepth() const { return updateDepth_; }
  const std::vector<TTBItemViewer*>* PriorityOrder() const { return priorityOrder_; }

  // ---- Viewers ----
  int ViewerCount() const { return static_cast<int>(viewers_.size()); }
  // Raises ETBItemError "Toolbar item index out of range" outside the list.
  TTBItemViewer* ViewerAt(int index) const;
  TTBItemViewer* Viewers(int index) const { return ViewerAt(index); }
  int IndexOfViewer(TTBItemViewer* v) const;
  // Raises ETBItemError when the item has no viewer here.
  TTBItemViewer* FindViewerOfItem(TTBCustomItem* item) const;
  // The viewer of an item, or null.
  TTBItemViewer* Find(TTBCustomItem* item) const;
  TTBItemViewer* ViewerAtPoint(POINT clientPoint);
  void ValidatePositions();
  void RecalcPositions();
  void InvalidateViewer(TTBItemViewer* v);
  void BeginUpdate() { ++updateDepth_; }
  void EndUpdate();
  void RebuildViewers();
  void CollectOverflowedControls(std::vector<TWinControl*>& list);

  // ---- Layout ----
  bool LayoutViewers(bool apply, TTBViewDirection direction, int wrapLimit, int chevronLimit, int chevronRoom,
                     POINT& naturalSize, POINT& totalSize, int& lineCount);

  // ---- Selection and keyboard ----
  void SelectViewer(TTBItemViewer* v) { SetSelection(v, false); }
  void SetSelection(TTBItemViewer* v, bool byMouse);
  TTBItemViewer* NextSelectableViewer(TTBItemViewer* v, bool forward);
  TTBItemViewer* FirstSelectableViewer();
  bool OpenSubmenuOfSelection(bool selectFirst);
  void CloseSubmenus();
  void LeaveDropDown();
  void TrackPointer(POINT screenPoint, bool allowNewSelection);
  void ActivateSelection(bool givePriority);
  void StepSelection(bool forward);
  void ScrollByRow(bool down);
  void BringSelectionIntoView();
  void PromoteViewer(TTBItemViewer* v);
  TTBItemViewer* TopPriorityViewer();
  void UpdateAccelUnderlines(bool show);
  void AbortMenus();
  // The accelerator match of a character from start; isOnly when it is
  // the only one (or disabled), so that choosing it ends the menu.
  TTBItemViewer* FindAccelViewer(TTBItemViewer* start, wchar_t key, bool& isOnly, bool primaryOnly);

  // ---- Outcome of a menu loop (held by the root view) ----
  void FinishCancel();
  void FinishWithClick(TTBItemViewer* v);
  void FinishWithHelp(int topic);
  void FinishWithSystemMenu(HWND wnd, WCHAR key);
  bool OutcomePending();
  TTBView* TopmostView();
  TTBView* NearestToolbarView();
  void GrabCapture() { HasCapture = true; }
  void ReleaseViewCapture();

  // ---- Timers (run on a popup window only) ----
  void ArmTimer(int kind, int interval);
  void DisarmTimer(int kind);
  void DisarmAllTimers();

  // ---- Painting, hints, accessibility ----
  void PaintAllViewers(TCanvas* canvas);
  void PaintViewer(TTBItemViewer* v, TCanvas* canvas, bool offscreen);
  void AnswerHintShow(THintInfo& hintInfo);
  // WM_GETOBJECT for the client area: the view's accessibility object, or
  // 0 to leave the message to the system.
  LRESULT AnswerGetObject(TMessage& message);
  // Tells assistive tools which viewer has the focus of a running loop.
  void AnnounceFocus();
  // The view's accessibility object, made on first request when the
  // library is there; the view keeps one reference.
  TTBBaseAccObject* EnsureAccObject();
  TTBBaseAccObject* AccObject() const { return accObject_; }

 protected:
  void Notification(TComponent* c, TOperation op) override;
  // The window that runs this view's timers; none unless a popup window
  // says so.
  virtual HWND TimerWindow() { return nullptr; }
  bool layoutValid_ = false;

 private:
  void ShownParentChanged(TTBCustomItem* sender, bool relayed, TTBItemChangedAction action, int index,
                          TTBCustomItem* item);
  void SourceItemChanged(TTBCustomItem* sender, bool relayed, TTBItemChangedAction action, int index,
                         TTBCustomItem* item);
  void RelinkShownParent();
  int AddViewersForItem(int index, TTBCustomItem* item, bool atFront, bool addToPriority, int level);
  void HandleItemInserted(TTBCustomItem* sender, int index, TTBCustomItem* item);
  void HandleItemDeleting(TTBCustomItem* item);
  void DropViewer(TTBItemViewer* v);
  void ReplaceViewer(TTBItemViewer* old, TTBItemViewer* replacement);
  void ValidateUnlessBusy();
  void RefreshLayout();
  void FreeViewers();
  void ForgetViewer(TTBItemViewer* v);

  std::vector<TTBItemViewer*> viewers_;
  std::vector<TTBItemViewer*>* priorityOrder_ = nullptr;
  bool usePriority_ = false;
  TTBCustomItem* sourceItem_ = nullptr;
  TTBCustomItem* shownParent_ = nullptr;
  TTBView* upperView_ = nullptr;
  TWinControl* hostWindow_ = nullptr;
  TTBItemViewer* selected_ = nullptr;
  TTBItemViewer* submenuViewer_ = nullptr;
  TTBView* submenuView_ = nullptr;
  TObject* submenuWindow_ = nullptr;
  int updateDepth_ = 0;
  TTBBaseAccObject* accObject_ = nullptr;
  friend class TTBViewAccObject;
  friend class TViewLayoutPass;
};

}  // namespace kelnor
