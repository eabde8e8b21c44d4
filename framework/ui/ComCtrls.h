// The common controls: list view, page and tab controls, progress bar,
// track bar, up-down, status bar and a rich edit. Each is the system class
// of the common controls under our window procedure; its notifications
// (WM_NOTIFY) come back to it reflected as CN_NOTIFY.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "framework/ui/ImgList.h"
#include "framework/ui/StdCtrls.h"

namespace kelnor {

// Loads the common control classes once.
void InitCommonControl(DWORD classes);

// ---- List view ----------------------------------------------------------------------------

class TCustomListView;
class TListItems;
class TListItem;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
// When the list keeps its items sorted (with OnCompare, or by caption when
// it is not set): never, when an item's Data changes, when its caption
// changes, or both.
enum TSortType { stNone, stData, stText, stBoth };
enum TItemChange { ctText, ctImage, ctState };
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
// Custom-draw item state (CDIS_ flags).
enum : unsigned {
  cdsSelected = 1, cdsGrayed = 2, cdsDisabled = 4, cdsChecked = 8, cdsFocused = 16, cdsDefault = 32,
  cdsHot = 64, cdsMarked = 128, cdsIndeterminate = 256,
};
using TCustomDrawState = unsigned;

class TListColumn : public TPersistent {
  KELNOR_CLASS(TListColumn, TPersistent)
 public:
  explicit TListColumn(TCustomListView* owner) : owner_(owner) {}
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v);
  int Width();
  void SetWidth(int v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  // Image of the header (from the list view's SmallImages); -1: none.
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  int Index() const;
  int Tag = 0;

 private:
  friend class TCustomListView;
  friend class TListColumns;
  void Update();
  TCustomListView* owner_;
  AnsiString caption_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  int imageIndex_ = -1;
};

class TListColumns : public TPersistent {
  KELNOR_CLASS(TListColumns, TPersistent)
 public:
  explicit TListColumns(TCustomListView* owner) : owner_(owner) {}
  ~TListColumns() override;
  TListColumn* Add();
  int Count() const { return static_cast<int>(items_.size()); }
  TListColumn* Items(int i) const { return items_.at(static_cast<size_t>(i)); }
  TListColumn* operator[](int i) const { return Items(i); }
  void Delete(int i);
  void Clear();
  int IndexOf(const TListColumn* c) const;

 private:
  friend class TCustomListView;
  TCustomListView* owner_;
  std::vector<TListColumn*> items_;
};

class TListItem : public TPersistent {
  KELNOR_CLASS(TListItem, TPersistent)
 public:
  explicit TListItem(TListItems* owner);
  ~TListItem() override;
  TListItems* Owner() const { return owner_; }
  TCustomListView* ListView() const;
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v);
  TStrings* SubItems() const { return subItems_; }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  // Image of sub-item index (0 = the second column) from the small images;
  // -1: none, also for a sub-item the item does not have. The image stays
  // with its sub-item when sub-items are inserted, deleted or moved; a
  // sub-item added later starts without one.
  int SubItemImages(int index) const;
  // EListError when the item has no sub-item index.
  void SetSubItemImages(int index, int v);
  // Indent level of the item's first column (0 = none; negative values are
  // kept as 0).
  int Indent() const { return indent_; }
  void SetIndent(int v);
  void* Data() const { return data_; }
  void SetData(void* v);
  // Position in the list (the row in the window).
  int Index() const;
  bool Selected() const;
  void SetSelected(bool v);
  bool Focused() const;
  void SetFocused(bool v);
  RECT DisplayRect(int code = LVIR_BOUNDS) const;
  void MakeVisible(bool partialOk = false);
  void Update();
  void Delete();

 private:
  friend class TListItems;
  friend class TCustomListView;
  void SubItemsChanged(TObject* sender);
  TListItems* owner_;
  AnsiString caption_;
  TStringList* subItems_;  // a TListSubItems, which keeps the sub-items' images
  int imageIndex_ = -1;
  int indent_ = 0;
  void* data_ = nullptr;
  int virtualIndex_ = -1;  // the row a transient item of a virtual list stands for
};

class TListItems : public TPersistent {
  KELNOR_CLASS(TListItems, TPersistent)
 public:
  explicit TListItems(TCustomListView* owner) : owner_(owner) {}
  ~TListItems() override;
  TCustomListView* Owner() const { return owner_; }
  TListItem* Add();
  TListItem* Insert(int index);
  TListItem* AddItem(TListItem* item, int index = -1);
  int Count() const;
  // Row count of a virtual (OwnerData) list view.
  void SetCount(int v);
  TListItem* Item(int i) const;
  TListItem* operator[](int i) const { return Item(i); }
  void Delete(int i);
  void Clear();
  int IndexOf(const TListItem* item) const;
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

 private:
  friend class TCustomListView;
  friend class TListItem;
  TCustomListView* owner_;
  std::vector<TListItem*> items_;  // in the window's order
  int updateCount_ = 0;
};

using TLVNotifyEvent = TEvent<void(TObject* Sender, TListItem* Item)>;
using TLVDataEvent = TEvent<void(TObject* Sender, TListItem* Item)>;
using TLVColumnClickEvent = TEvent<void(TObject* Sender, TListColumn* Column)>;
using TLVEditingEvent = TEvent<void(TObject* Sender, TListItem* Item, bool& AllowEdit)>;
using TLVEditedEvent = TEvent<void(TObject* Sender, TListItem* Item, AnsiString& S)>;
using TLVChangeEvent = TEvent<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVSelectItemEvent = TEvent<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVCompareEvent = TEvent<void(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare)>;
using TLVCustomDrawEvent = TEvent<void(TCustomListView* Sender, const RECT& ARect, bool& DefaultDraw)>;
using TLVCustomDrawItemEvent =
    TEvent<void(TCustomListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw)>;
using TLVCustomDrawSubItemEvent =
    TEvent<void(TCustomListView* Sender, TListItem* Item, int SubItem, TCustomDrawState State, bool& DefaultDraw)>;
// A compare function for CustomSort: two items and the caller's value.
using TLVCompare = int(CALLBACK*)(LPARAM item1, LPARAM item2, LPARAM data);

class TCustomListView : public TWinControl {
  KELNOR_CLASS(TCustomListView, TWinControl)
 public:
  explicit TCustomListView(TComponent* owner = nullptr);
  ~TCustomListView() override;

  TListColumns* Columns() const { return columns_; }
  TListItems* Items() const { return items_; }
  TViewStyle ViewStyle() const { return viewStyle_; }
  void SetViewStyle(TViewStyle v);
  // Virtual mode: rows are counted (Items->SetCount) and asked for with OnData.
  bool OwnerData() const { return ownerData_; }
  void SetOwnerData(bool v);
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool v);
  bool RowSelect() const { return rowSelect_; }
  void SetRowSelect(bool v);
  bool GridLines() const { return gridLines_; }
  void SetGridLines(bool v);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool v);
  bool ShowColumnHeaders() const { return showColumnHeaders_; }
  void SetShowColumnHeaders(bool v);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  // Setting a sort type other than stNone sorts at once.
  TSortType SortType() const { return sortType_; }
  void SetSortType(TSortType v);
  // The item under the mouse is highlighted and, after the hover time, selected.
  bool HotTrack() const { return hotTrack_; }
  void SetHotTrack(bool v);
  bool FlatScrollBars() const { return flatScrollBars_; }
  void SetFlatScrollBars(bool v);
  TCustomImageList* SmallImages() const { return smallImages_; }
  void SetSmallImages(TCustomImageList* v);
  TCustomImageList* LargeImages() const { return largeImages_; }
  void SetLargeImages(TCustomImageList* v);

  // The (first) selected item; null when none. Setting selects only that item.
  TListItem* Selected();
  void SetSelected(TListItem* item);
  int ItemIndex();
  void SetItemIndex(int v);
  TListItem* ItemFocused();
  void SetItemFocused(TListItem* item);
  int SelCount();
  void SelectAll();
  void ClearSelection();
  TListItem* GetItemAt(int x, int y);
  TListItem* TopItem();
  int VisibleRowCount();
  void Scroll(int dx, int dy);
  HWND HeaderHandle();
  TCanvas* Canvas() const { return canvas_; }
  // Sorts with OnCompare (or by caption when it is not set).
  bool AlphaSort();
  // Sorts with compare (item pointers as LPARAM); null compare: as AlphaSort.
  bool CustomSort(TLVCompare compare, LPARAM data);
  // Redraws rows first..last (a virtual list asks OnData again).
  void UpdateItems(int first, int last);

  TLVDataEvent OnData;
  TLVColumnClickEvent OnColumnClick;
  TLVEditingEvent OnEditing;
  TLVEditedEvent OnEdited;
  TLVChangeEvent OnChange;
  TLVSelectItemEvent OnSelectItem;
  TLVCompareEvent OnCompare;
  TLVCustomDrawEvent OnCustomDraw;
  TLVCustomDrawItemEvent OnCustomDrawItem;
  TLVCustomDrawSubItemEvent OnCustomDrawSubItem;
  TLVNotifyEvent OnDeletion;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Notification(TComponent* c, TOperation op) override;
  // A transient item filled by OnData for row index of a virtual list.
  virtual TListItem* VirtualItem(int index);
  virtual int CompareItems(TListItem* a, TListItem* b);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_NOTIFY, CNNotify))
  void CNNotify(TMessage& m);

 private:
  friend class TListColumn;
  friend class TListColumns;
  friend class TListItem;
  friend class TListItems;
  static int CALLBACK DefaultCompare(LPARAM a, LPARAM b, LPARAM self);
  void InsertColumnWnd(int index);
  void InsertItemWnd(int index, TListItem* item);
  void UpdateExStyle();
  void ApplyImageLists();
  void SyncItemOrder();
  // An item's caption (text) or Data changed, or an item came in: sorts when
  // the sort type asks for it, or at the end of an update of the items.
  void ItemSortKeyChanged(bool text);
  LRESULT CustomDraw(NMLVCUSTOMDRAW* cd);
  void DeleteItemsData();

  TListColumns* columns_;
  TListItems* items_;
  TListItem* temp_;       // the transient item of virtual mode
  TControlCanvas* canvas_;
  TViewStyle viewStyle_ = vsIcon;
  bool ownerData_ = false;
  bool multiSelect_ = false;
  bool rowSelect_ = false;
  bool gridLines_ = false;
  bool readOnly_ = false;
  bool hideSelection_ = true;
  bool showColumnHeaders_ = true;
  TBorderStyle borderStyle_ = bsSingle;
  TSortType sortType_ = stNone;
  bool sortPending_ = false;
  bool hotTrack_ = false;
  bool flatScrollBars_ = false;
  TCustomImageList* smallImages_ = nullptr;
  TCustomImageList* largeImages_ = nullptr;
  int virtualCount_ = 0;
  std::vector<int> savedSelection_;
  bool canvasFontChanged_ = false;
};

class TListView : public TCustomListView {
  KELNOR_CLASS(TListView, TCustomListView)
 public:
  using TCustomListView::TCustomListView;
};

// ---- Page control and tab control ---------------------------------------------------------

class TPageControl;

class TTabSheet : public TWinControl {
  KELNOR_CLASS(TTabSheet, TWinControl)
 public:
  explicit TTabSheet(TComponent* owner = nullptr);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* pc);
  // A sheet whose tab is hidden is still a page: the code can show it.
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool v);
  int PageIndex() const;
  void SetPageIndex(int v);
  // Position of the tab among the visible tabs; -1 when hidden.
  int TabIndex() const;
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged))
  void CMTextChanged(TMessage& m);

 private:
  friend class TPageControl;
  TPageControl* pageControl_ = nullptr;
  bool tabVisible_ = true;
  int imageIndex_ = -1;
};

using TTabChangingEvent = TEvent<void(TObject* Sender, bool& AllowChange)>;

// The common part of page and tab controls: the system tab control.
class TCustomTabControl : public TWinControl {
  KELNOR_CLASS(TCustomTabControl, TWinControl)
 public:
  explicit TCustomTabControl(TComponent* owner = nullptr);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* v);
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool v);
  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void AdjustClientRect(RECT& rect) override;
  void Notification(TComponent* c, TOperation op) override;
  virtual bool CanChange();
  virtual void Change();
  // Puts the tab captions into the window.
  virtual void UpdateTabs() = 0;
  void SetTabsWnd(const std::vector<std::pair<WideString, int>>& tabs);
  int CurSelWnd();
  void SetCurSelWnd(int v);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_NOTIFY, CNNotify))
  void CNNotify(TMessage& m);

 protected:
  TCustomImageList* images_ = nullptr;
  bool multiLine_ = false;
};

class TPageControl : public TCustomTabControl {
  KELNOR_CLASS(TPageControl, TCustomTabControl)
 public:
  explicit TPageControl(TComponent* owner = nullptr);
  ~TPageControl() override;
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int i) const { return pages_.at(static_cast<size_t>(i)); }
  TTabSheet* ActivePage() const { return activePage_; }
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int v);
  TTabSheet* FindNextPage(TTabSheet* cur, bool goForward, bool checkTabVisible);
  void SelectNextPage(bool goForward, bool checkTabVisible = true);

 protected:
  void UpdateTabs() override;
  void Change() override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void ShowActive();
  std::vector<TTabSheet*> pages_;
  TTabSheet* activePage_ = nullptr;
};

class TTabControl : public TCustomTabControl {
  KELNOR_CLASS(TTabControl, TCustomTabControl)
 public:
  explicit TTabControl(TComponent* owner = nullptr);
  ~TTabControl() override;
  TStrings* Tabs() const { return tabs_; }
  void SetTabs(TStrings* s) { tabs_->Assign(s); }
  int TabIndex();
  void SetTabIndex(int v);

 protected:
  void UpdateTabs() override;
  void CreateWnd() override;
  void DestroyWnd() override;

 private:
  void TabsChanged(TObject* sender);
  TStringList* tabs_;
  int tabIndex_ = -1;
};

// ---- Progress bar, track bar, up-down -------------------------------------------------------

enum TProgressBarOrientation { pbHorizontal, pbVertical };

class TProgressBar : public TWinControl {
  KELNOR_CLASS(TProgressBar, TWinControl)
 public:
  explicit TProgressBar(TComponent* owner = nullptr);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position();
  void SetPosition(int v);
  int Step() const { return step_; }
  void SetStep(int v);
  void StepIt();
  void StepBy(int delta);
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool v);
  TProgressBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TProgressBarOrientation v);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;

 private:
  int min_ = 0, max_ = 100, position_ = 0, step_ = 10;
  bool smooth_ = false;
  TProgressBarOrientation orientation_ = pbHorizontal;
};

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

class TTrackBar : public TWinControl {
  KELNOR_CLASS(TTrackBar, TWinControl)
 public:
  explicit TTrackBar(TComponent* owner = nullptr);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position();
  void SetPosition(int v);
  int Frequency() const { return frequency_; }
  void SetFrequency(int v);
  int PageSize() const { return pageSize_; }
  void SetPageSize(int v);
  int LineSize() const { return lineSize_; }
  void SetLineSize(int v);
  TTrackBarOrientation Orientation() const { return orientation_; }
  void SetOrientation(TTrackBarOrientation v);
  // Where the ticks are, and whether the control places them itself
  // (every Frequency-th position) or not at all.
  TTickMark TickMarks() const { return tickMarks_; }
  void SetTickMarks(TTickMark v);
  TTickStyle TickStyle() const { return tickStyle_; }
  void SetTickStyle(TTickStyle v);
  // The selected range shown in the channel (a window made while SelEnd
  // lies above SelStart offers the range).
  int SelStart() const { return selStart_; }
  void SetSelStart(int v);
  int SelEnd() const { return selEnd_; }
  void SetSelEnd(int v);
  bool SliderVisible() const { return sliderVisible_; }
  void SetSliderVisible(bool v);
  TNotifyEvent OnChange;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  virtual void Changed();

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_HSCROLL, CNScroll)
    KELNOR_MESSAGE(CN_VSCROLL, CNScroll))
  void CNScroll(TMessage& m);

 private:
  int min_ = 0, max_ = 10, position_ = 0, frequency_ = 1, pageSize_ = 2, lineSize_ = 1;
  TTrackBarOrientation orientation_ = trHorizontal;
  TTickMark tickMarks_ = tmBottomRight;
  TTickStyle tickStyle_ = tsAuto;
  int selStart_ = 0, selEnd_ = 0;
  bool sliderVisible_ = true;
};

enum TUDBtnType { btNext, btPrev };
enum TUDAlignButton { udLeft, udRight };
enum TUDOrientation { udHorizontal, udVertical };
using TUDClickEvent = TEvent<void(TObject* Sender, TUDBtnType Button)>;
using TUDChangingEvent = TEvent<void(TObject* Sender, bool& AllowChange)>;

class TUpDown : public TWinControl {
  KELNOR_CLASS(TUpDown, TWinControl)
 public:
  explicit TUpDown(TComponent* owner = nullptr);
  int Min() const { return min_; }
  void SetMin(int v);
  int Max() const { return max_; }
  void SetMax(int v);
  int Position();
  void SetPosition(int v);
  int Increment() const { return increment_; }
  void SetIncrement(int v);
  bool Wrap() const { return wrap_; }
  void SetWrap(bool v);
  bool ArrowKeys() const { return arrowKeys_; }
  void SetArrowKeys(bool v);
  bool Thousands() const { return thousands_; }
  void SetThousands(bool v);
  TUDAlignButton AlignButton() const { return alignButton_; }
  void SetAlignButton(TUDAlignButton v);
  TUDOrientation Orientation() const { return orientation_; }
  void SetOrientation(TUDOrientation v);
  // The control (usually an edit) whose text shows the position.
  TWinControl* Associate() const { return associate_; }
  void SetAssociate(TWinControl* v);
  TUDClickEvent OnClick;
  TUDChangingEvent OnChanging;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Notification(TComponent* c, TOperation op) override;
  virtual bool CanChange();
  virtual void Click(TUDBtnType button);

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_NOTIFY, CNNotify)
    KELNOR_MESSAGE(CN_HSCROLL, CNScroll)
    KELNOR_MESSAGE(CN_VSCROLL, CNScroll))
  void CNNotify(TMessage& m);
  void CNScroll(TMessage& m);

 private:
  int min_ = 0, max_ = 100, position_ = 0, increment_ = 1;
  bool wrap_ = false, arrowKeys_ = true, thousands_ = true;
  TUDAlignButton alignButton_ = udRight;
  TUDOrientation orientation_ = udVertical;
  TWinControl* associate_ = nullptr;
};

// ---- Status bar -----------------------------------------------------------------------------

enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };

class TStatusBar;

class TStatusPanel : public TPersistent {
  KELNOR_CLASS(TStatusPanel, TPersistent)
 public:
  explicit TStatusPanel(TStatusBar* owner) : owner_(owner) {}
  const AnsiString& Text() const { return text_; }
  void SetText(const AnsiString& v);
  int Width() const { return width_; }
  void SetWidth(int v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment v);
  TStatusPanelStyle Style() const { return style_; }
  void SetStyle(TStatusPanelStyle v);
  TStatusPanelBevel Bevel() const { return bevel_; }
  void SetBevel(TStatusPanelBevel v);
  int Index() const;

 private:
  TStatusBar* owner_;
  AnsiString text_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
  TStatusPanelStyle style_ = psText;
  TStatusPanelBevel bevel_ = pbLowered;
};

class TStatusPanels : public TPersistent {
  KELNOR_CLASS(TStatusPanels, TPersistent)
 public:
  explicit TStatusPanels(TStatusBar* owner) : owner_(owner) {}
  ~TStatusPanels() override;
  TStatusPanel* Add();
  int Count() const { return static_cast<int>(items_.size()); }
  TStatusPanel* Items(int i) const { return items_.at(static_cast<size_t>(i)); }
  TStatusPanel* operator[](int i) const { return Items(i); }
  void Delete(int i);
  void Clear();
  int IndexOf(const TStatusPanel* p) const;

 private:
  TStatusBar* owner_;
  std::vector<TStatusPanel*> items_;
};

using TDrawPanelEvent = TEvent<void(TStatusBar* StatusBar, TStatusPanel* Panel, const RECT& Rect)>;

class TStatusBar : public TWinControl {
  KELNOR_CLASS(TStatusBar, TWinControl)
 public:
  explicit TStatusBar(TComponent* owner = nullptr);
  ~TStatusBar() override;
  TStatusPanels* Panels() const { return panels_; }
  // One panel over the whole bar showing SimpleText.
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool v);
  const AnsiString& SimpleText() const { return simpleText_; }
  void SetSimpleText(const AnsiString& v);
  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool v);
  TCanvas* Canvas() const { return canvas_; }
  // Puts panels and texts into the window.
  void UpdatePanels();
  void UpdatePanel(int index);
  TDrawPanelEvent OnDrawPanel;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_DRAWITEM, CNDrawItem)
    KELNOR_MESSAGE(WM_SIZE, WMSize))
  void CNDrawItem(TMessage& m);
  void WMSize(TMessage& m);

 private:
  TStatusPanels* panels_;
  TControlCanvas* canvas_;
  bool simplePanel_ = false;
  bool sizeGrip_ = true;
  AnsiString simpleText_;
};

// ---- Rich edit ------------------------------------------------------------------------------

class TCustomRichEdit : public TCustomMemo {
  KELNOR_CLASS(TCustomRichEdit, TCustomMemo)
 public:
  explicit TCustomRichEdit(TComponent* owner = nullptr);
  // Replaces the content with rich text (RTF) or plain text.
  void SetRTF(const AnsiString& rtf);
  AnsiString RTF();
  // Lays out (and with render, draws) the text from firstChar into rect of
  // dc; returns the first character that did not fit (the length when all did).
  int FormatRange(HDC dc, const RECT& rect, int firstChar, bool render);
  // Height in pixels the text needs at a width, laid out for dc.
  int TextHeightAt(HDC dc, int width);

 protected:
  void CreateParams(TCreateParams& params) override;
};

class TRichEdit : public TCustomRichEdit {
  KELNOR_CLASS(TRichEdit, TCustomRichEdit)
 public:
  using TCustomRichEdit::TCustomRichEdit;
};

}  // namespace kelnor
