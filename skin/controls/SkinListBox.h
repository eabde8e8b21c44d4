// The skinned list box: an outer skinned control with an optional caption
// bar and caption buttons, skinned scroll bars made while they are needed,
// and an inner platform list box that keeps the items, the selection and
// the scroll state but is drawn entirely by the outer control's rules.
#pragma once

#include <vector>

#include "framework/ui/ImgList.h"
#include "framework/ui/StdCtrls.h"
#include "skin/controls/SkinCtrls.h"
#include "unicode/UniStdCtrls.h"

namespace kelnor {

class TskSkinCustomListBox;

// Draws an item of the list box in place of the built-in drawing: the
// canvas of a bitmap of itemWidth x itemHeight, the text rectangle in it.
using TskDrawSkinItemEvent = TEvent<void(TCanvas* Cnvs, int Index, int ItemWidth, int ItemHeight, RECT TextRect,
                                         TOwnerDrawState State)>;

// The tab stop an entry of TabWidths stands for: a number made of digits
// only; an empty entry or one with any other character gives 0.
int ParseTabStop(const AnsiString& entry);
// Draws text with tab stops from the first ten tabWidths entries at
// rect.left + offset + 2, centred vertically in rect.
void DrawTabbedText(const WideString& text, TStrings* tabWidths, int offset, const RECT& rect, TCanvas* canvas);

// The inner list: a platform list box with owner-drawn rows of one height
// that forwards its mouse, keys and messages to the list box that owns it.
// Its own scroll bars are never shown: they only model the scroll state.
class TskListBox : public TUniCustomListBox {
  KELNOR_CLASS(TskListBox, TUniCustomListBox)
 public:
  explicit TskListBox(TComponent* owner = nullptr);

  TskSkinCustomListBox* OwnerListBox() const { return ownerListBox_; }
  void SetOwnerListBox(TskSkinCustomListBox* value) { ownerListBox_ = value; }
  // How far item contents are scrolled to the left, in pixels.
  int HorizontalOffset() const { return horizontalOffset_; }
  void SetHorizontalOffset(int value) { horizontalOffset_ = value; }

  void SetBounds(int left, int top, int width, int height) override;
  // Paints the rows (and the rest of the list) into dc.
  void PaintWindow(HDC dc) override;
  void PaintBackground(HDC dc);
  // The state an item is drawn in: selected, and focused with the focus.
  TOwnerDrawState ItemDrawState(int index);
  // Fires the list's click as a click on the list would.
  void Click() override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void WndProc(TMessage& m) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyUp(WORD& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void DblClick() override;
  void DoEnter() override;
  void DoExit() override;

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_NCCALCSIZE, WMNCCalcSize)
    KELNOR_MESSAGE(WM_NCHITTEST, WMNCHitTest)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_PAINT, WMPaint)
    KELNOR_MESSAGE(WM_PRINTCLIENT, WMPrintClient)
    KELNOR_MESSAGE(CN_DRAWITEM, CNDrawItem)
    KELNOR_MESSAGE(LB_ADDSTRING, LBItemsChanged)
    KELNOR_MESSAGE(LB_INSERTSTRING, LBItemsChanged)
    KELNOR_MESSAGE(LB_DELETESTRING, LBItemsChanged)
    KELNOR_MESSAGE(LB_RESETCONTENT, LBItemsChanged)
    KELNOR_MESSAGE(WM_MOUSEWHEEL, WMMouseWheel)
    KELNOR_MESSAGE(48202, WMPaintEmpty)
    KELNOR_MESSAGE(45513, WMProbe))
  void WMNCCalcSize(TMessage& m) { m.Result = 0; }
  void WMNCHitTest(TMessage& m) { m.Result = HTCLIENT; }
  void WMEraseBkgnd(TMessage& m);
  void WMPaint(TMessage& m);
  void WMPrintClient(TMessage& m);
  void CNDrawItem(TMessage& m);
  void LBItemsChanged(TMessage& m);
  void WMMouseWheel(TMessage& m);
  void WMPaintEmpty(TMessage& m);
  void WMProbe(TMessage& m) { m.Result = 12851; }

 private:
  void DrawRow(TCanvas* canvas, int index, const RECT& rect, TOwnerDrawState state);
  TskSkinCustomListBox* ownerListBox_ = nullptr;
  int horizontalOffset_ = 0;
  bool movingItems_ = false;
};

// The copy of a list-box record that the list box keeps between skin changes.
struct TskListBoxRecord {
  RECT ItemRect{}, ActiveItemRect{}, FocusItemRect{};
  int ItemLeftOffset = 0, ItemRightOffset = 0;
  RECT ItemTextRect{};
  AnsiString FontName;
  int FontHeight = 0;
  TFontStyles FontStyle = 0;
  TColor FontColor = clWindowText, ActiveFontColor = clWindowText, FocusFontColor = clWindowText;
  RECT CaptionRect{};
  AnsiString CaptionFontName;
  int CaptionFontHeight = 0;
  TFontStyles CaptionFontStyle = 0;
  TColor CaptionFontColor = clBtnText;
  RECT UpButtonRect{}, ActiveUpButtonRect{}, DownUpButtonRect{};
  RECT DownButtonRect{}, ActiveDownButtonRect{}, DownDownButtonRect{};
  RECT CheckButtonRect{}, ActiveCheckButtonRect{}, DownCheckButtonRect{};
  AnsiString VScrollBarName, HScrollBarName, BothHScrollBarName;
  bool ShowFocus = false;
  RECT DisabledButtonsRect{}, ButtonsArea{};
  // The copy of r, with the empty rectangles that stand for another filled in.
  void CopyFrom(const TskDataSkinListBox& r);
};

// One caption button of the list box: its rectangle and state.
struct TskListBoxCaptionButton {
  RECT R{};
  bool MouseIn = false;
  bool Down = false;
};

// All the behaviour of the skinned list box, drawn from the record
// "listbox" or in its default look.
class TskSkinCustomListBox : public TskSkinCustomControl {
  KELNOR_CLASS(TskSkinCustomListBox, TskSkinCustomControl)
 public:
  explicit TskSkinCustomListBox(TComponent* owner = nullptr);
  ~TskSkinCustomListBox() override;

  // The rows: wide, every letter of a caller's text kept and drawn; and
  // their narrowed form for ANSI callers (an item added there is widened).
  TUniStrings* WideItems() const { return innerList_->Items(); }
  TStrings* Items() const { return innerList_->TCustomListBox::Items(); }
  void SetItems(TStrings* value);
  int ItemIndex() const { return innerList_->ItemIndex(); }
  void SetItemIndex(int value);
  int Columns() const { return columns_; }
  void SetColumns(int value);
  int RowCount() const { return rowCount_; }
  void SetRowCount(int value);
  bool MultiSelect() const { return innerList_->MultiSelect(); }
  void SetMultiSelect(bool value) { innerList_->SetMultiSelect(value); }
  bool ExtandedSelect() const { return innerList_->ExtendedSelect(); }
  void SetExtandedSelect(bool value) { innerList_->SetExtendedSelect(value); }
  bool Sorted() const { return innerList_->Sorted(); }
  void SetSorted(bool value);
  bool Selected(int index) const { return innerList_->Selected(index); }
  void SetSelected(int index, bool value) { innerList_->SetSelected(index, value); }
  int SelCount() const { return innerList_->SelCount(); }
  int TopIndex() const { return innerList_->TopIndex(); }
  void SetTopIndex(int value);
  TStrings* TabWidths() const { return tabWidths_; }
  void SetTabWidths(TStrings* value);
  bool HorizontalExtent() const { return horizontalExtent_; }
  void SetHorizontalExtent(bool value);
  bool UseSkinItemHeight() const { return useSkinItemHeight_; }
  void SetUseSkinItemHeight(bool value) { useSkinItemHeight_ = value; }
  int DefaultItemHeight() const { return defaultItemHeight_; }
  void SetDefaultItemHeight(int value);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  bool CaptionMode() const { return captionMode_; }
  void SetCaptionMode(bool value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  int DefaultCaptionHeight() const { return defaultCaptionHeight_; }
  void SetDefaultCaptionHeight(int value);
  TFont* DefaultCaptionFont() const { return defaultCaptionFont_; }
  void SetDefaultCaptionFont(TFont* value) { defaultCaptionFont_->Assign(value); }
  bool ShowCaptionButtons() const { return showCaptionButtons_; }
  void SetShowCaptionButtons(bool value);
  TBitmap* Glyph() const { return glyph_; }
  void SetGlyph(TBitmap* value);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int value);
  TFont* ListBoxFont() const { return innerList_->Font(); }
  void SetListBoxFont(TFont* value) { innerList_->Font()->Assign(value); }
  int ListBoxTabOrder() const { return innerList_->TabOrder(); }
  void SetListBoxTabOrder(int value) { innerList_->SetTabOrder(value); }
  bool ListBoxTabStop() const { return innerList_->TabStop(); }
  void SetListBoxTabStop(bool value) { innerList_->SetTabStop(value); }
  TPopupMenu* ListBoxPopupMenu() const { return innerList_->PopupMenu(); }
  void SetListBoxPopupMenu(TPopupMenu* value) { innerList_->SetPopupMenu(value); }
  // The inner list's drag settings and its own drag events: a drag starts
  // in, and is dropped on, the inner list (the sender of these events).
  TDragMode ListBoxDragMode() const { return innerList_->DragMode(); }
  void SetListBoxDragMode(TDragMode value) { innerList_->SetDragMode(value); }
  TDragKind ListBoxDragKind() const { return innerList_->DragKind(); }
  void SetListBoxDragKind(TDragKind value) { innerList_->SetDragKind(value); }
  TCursor ListBoxDragCursor() const { return innerList_->DragCursor(); }
  void SetListBoxDragCursor(TCursor value) { innerList_->SetDragCursor(value); }
  const TDragDropEvent& OnListBoxDragDrop() const { return innerList_->OnDragDrop; }
  void SetOnListBoxDragDrop(const TDragDropEvent& value) { innerList_->OnDragDrop = value; }
  const TDragOverEvent& OnListBoxDragOver() const { return innerList_->OnDragOver; }
  void SetOnListBoxDragOver(const TDragOverEvent& value) { innerList_->OnDragOver = value; }
  const TStartDragEvent& OnListBoxStartDrag() const { return innerList_->OnStartDrag; }
  void SetOnListBoxStartDrag(const TStartDragEvent& value) { innerList_->OnStartDrag = value; }
  const TEndDragEvent& OnListBoxEndDrag() const { return innerList_->OnEndDrag; }
  void SetOnListBoxEndDrag(const TEndDragEvent& value) { innerList_->OnEndDrag = value; }

  TskDrawSkinItemEvent OnDrawItem;
  TNotifyEvent OnUpButtonClick;
  TNotifyEvent OnDownButtonClick;
  TNotifyEvent OnCheckButtonClick;
  TNotifyEvent OnListBoxClick;
  TNotifyEvent OnListBoxDblClick;
  TMouseEvent OnListBoxMouseDown;
  TMouseMoveEvent OnListBoxMouseMove;
  TMouseEvent OnListBoxMouseUp;
  TKeyEvent OnListBoxKeyDown;
  TKeyPressEvent OnListBoxKeyPress;
  TKeyEvent OnListBoxKeyUp;

  // The parts, for callers that place or drive them (and for tests).
  TskListBox* InnerList() const { return innerList_; }
  TskSkinScrollBar* ListScrollBar() const { return listScrollBar_; }
  TskSkinScrollBar* ExtentScrollBar() const { return extentScrollBar_; }
  const TskListBoxCaptionButton& CaptionButton(int i) const { return buttons_[i]; }
  int ActiveButton() const { return activeButton_; }
  int PressedButton() const { return pressedButton_; }
  // 0 none, 1 up, 2 down.
  int RepeatDirection() const { return repeatDirection_; }
  // The caption-button repeat (500 ms first, then 100 ms; 50 ms on coming back).
  TskClockTimer* RepeatTimer() const { return timer_; }
  RECT InnerListRect() const { return innerListRect_; }
  RECT ListArea() const { return listArea_; }
  // The height of n rows with the frame and caption.
  int RowsHeight(int n);
  // The row height of the inner list.
  int ItemHeight() { return innerList_->ItemHeight(); }

  void AlignContent();
  void SyncScrollBars();
  void SetBounds(int left, int top, int width, int height) override;
  void GetSkinData() override;
  void CreateControlDefaultImage(TBitmap* bitmap) override;
  void CreateControlSkinImage(TBitmap* bitmap) override;
  void ChangeSkinData() override;
  void DefaultFontChanged() override;
  // The list record copy of the last lookup, or null.
  const TskListBoxRecord* ListRecord() const { return hasListRecord_ && skinRecordIndex_ != -1 ? &rec_ : nullptr; }

  // Slots the inner list forwards to.
  virtual int GetItemWidth(int index, TCanvas* canvas);
  virtual void DoListBoxMouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoListBoxMouseMove(TShiftState shift, int x, int y);
  virtual void DoListBoxMouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void DoListBoxClick();
  virtual void DoListBoxDblClick();
  virtual void DoListBoxKeyDown(WORD& key, TShiftState shift);
  virtual void DoListBoxKeyUp(WORD& key, TShiftState shift);
  virtual void DoListBoxKeyPress(char& key);
  virtual void DoListBoxEnter() {}
  virtual void DoListBoxExit() {}
  // Every message of the inner list; handled false drops it.
  virtual void ListBoxWndProc(TMessage& m, bool& handled) { handled = true; }
  virtual void ListBoxCreateWnd() {}

  // Item drawing (canvas of the item's device context).
  void DrawDefaultListItem(TCanvas* canvas, int index, TOwnerDrawState state, const RECT& rect);
  void DrawSkinListItem(TCanvas* canvas, int index, TOwnerDrawState state, const RECT& rect);
  void DrawSkinListItemSized(TCanvas* canvas, int index, TOwnerDrawState state, const RECT& rect);
  // The client picture of the record tiled over width x height at (x, y).
  void TileClientPicture(TCanvas* canvas, int width, int height, int x, int y);

 protected:
  void CreateParams(TCreateParams& params) override;
  void Notification(TComponent* component, TOperation operation) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

  // After every change of size (the fields already hold the new one).
  void Resize() override;

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(WM_FREERETIREDBARS, WMFreeRetiredBars))
  void CMTextChanged(TMessage& m);
  void WMFreeRetiredBars(TMessage& m) { FreeRetiredBars(); }
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);

 private:
  friend class TskListBox;
  void TimerTick(TObject*);
  void UpdateButtonHover(int x, int y);
  void DrawCaptionButton(TCanvas* canvas, int i);
  // The caption buttons of the default look at the current width; their size.
  int PlaceDefaultCaptionButtons();
  void DrawCaptionContent(TCanvas* canvas, const RECT& textRect, int y, bool skinned);
  void CaptionFontChanged(TObject*);
  void ListScrollBarChange(TObject*);
  void ExtentScrollBarChange(TObject*);
  void MakeListScrollBar();
  void MakeExtentScrollBar();
  void RemoveListScrollBar();
  void RemoveExtentScrollBar();
  // A bar no longer needed while the list paints is hidden and freed after
  // the paint: a paint of this control may be walking its children.
  void RetireBar(TskSkinScrollBar* bar);
  void FreeRetiredBars();
  static constexpr UINT WM_FREERETIREDBARS = WM_USER + 0x4C1;
  void SetItemFont(TCanvas* canvas, bool fromRecord);
  void DrawItemContent(TCanvas* canvas, int index, TOwnerDrawState state, const RECT& textRect, int width,
                       int height);
  bool CaptionButtonsShown() const { return captionMode_ && showCaptionButtons_; }
  int ClampedNumGlyphs() const { return numGlyphs_ < 1 ? 1 : numGlyphs_; }

  TskListBox* innerList_;
  TskSkinScrollBar* listScrollBar_ = nullptr;
  TskSkinScrollBar* extentScrollBar_ = nullptr;
  TskListBoxCaptionButton buttons_[3];
  int activeButton_ = -1, oldActiveButton_ = -1, pressedButton_ = -1;
  int repeatDirection_ = 0;
  bool firstRepeatTick_ = false;
  TskClockTimer* timer_;
  bool updatingSkin_ = false;
  int listPainting_ = 0;
  std::vector<TskSkinScrollBar*> retiredBars_;
  RECT listArea_{}, innerListRect_{}, captionTextRect_{};

  int columns_ = 0;
  int rowCount_ = 0;
  TStringList* tabWidths_;
  bool horizontalExtent_ = false;
  bool useSkinItemHeight_ = true;
  int defaultItemHeight_ = 20;
  TCustomImageList* images_ = nullptr;
  int imageIndex_ = -1;
  bool captionMode_ = false;
  TAlignment alignment_ = taLeftJustify;
  int defaultCaptionHeight_ = 20;
  TFont* defaultCaptionFont_;
  bool showCaptionButtons_ = true;
  TBitmap* glyph_;
  int numGlyphs_ = 1;
  int spacing_ = 2;

  TskListBoxRecord rec_;
  bool hasListRecord_ = false;
};

class TskSkinListBox : public TskSkinCustomListBox {
  KELNOR_CLASS(TskSkinListBox, TskSkinCustomListBox)
 public:
  explicit TskSkinListBox(TComponent* owner = nullptr) : TskSkinCustomListBox(owner) {}
};

}  // namespace kelnor
