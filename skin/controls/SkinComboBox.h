// The skinned combo box: a control drawn entirely by the program that
// shows the chosen item and a drop-down button, with a popup list of its
// own; in edit style an inner edit lies over the item area and completes
// typed text from the items. Without skin data it draws its default look.
#pragma once

#include <memory>

#include "framework/ui/ImgList.h"
#include "framework/ui/StdCtrls.h"
#include "skin/controls/SkinBoxCtrls.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/controls/SkinListBox.h"

namespace kelnor {

enum TskSkinCustomComboBoxStyle { spcbEditStyle, spcbFixedStyle };


// The drop-down list of the combo box: the skinned list box as a popup
// window that never takes the activation. Its rows, bars, caption bar and
// caption buttons are the list box's; it adds the showing and hiding.
class TskPopupListBox : public TskSkinListBox {
  KELNOR_CLASS(TskPopupListBox, TskSkinListBox)
 public:
  explicit TskPopupListBox(TComponent* owner = nullptr);
  ~TskPopupListBox() override;

  // The inner list, which the combo box drives.
  TskListBox* ListBox() const { return InnerList(); }
  // The check button of the caption bar (empty without caption buttons).
  RECT CheckButtonRect() const { return CaptionButton(2).R; }

  // The window state last given to the popup window.
  bool LayeredApplied = false;
  BYTE AppliedAlpha = 0;
  // Places the window at a screen point and shows it without activating it;
  // false when the control went away during the fade-in.
  bool ShowPopup(POINT screen);
  void HidePopup();
  bool PopupShown() const { return shown_; }

 protected:
  void CreateParams(TCreateParams& params) override;

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_MOUSEACTIVATE, WMMouseActivate))
  void WMMouseActivate(TMessage& m) { m.Result = MA_NOACTIVATE; }

 private:
  bool shown_ = false;
  // Cleared by the destructor: a fade-in loop that pumps messages holds a
  // copy and stops when the list went away under it.
  std::shared_ptr<bool> alive_;
};

// The combo box. All behaviour lives here; TskSkinComboBox publishes it.
class TskSkinCustomComboBox : public TskSkinCustomControl {
  KELNOR_CLASS(TskSkinCustomComboBox, TskSkinCustomControl)
 public:
  explicit TskSkinCustomComboBox(TComponent* owner = nullptr);
  ~TskSkinCustomComboBox() override;

  TskSkinCustomComboBoxStyle Style() const { return style_; }
  // Setting the style it already has does nothing.
  void SetStyle(TskSkinCustomComboBoxStyle value);
  TStrings* Items() const { return list_->Items(); }
  TUniStrings* WideItems() const { return list_->WideItems(); }
  void SetItems(TStrings* value) { list_->SetItems(value); }
  int ItemIndex() { return list_->ItemIndex(); }
  // Selects, takes the item's text, repaints, then OnClick and Change
  // (also for a refused index; not while loading or designing).
  void SetItemIndex(int value);
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int value) {
    if (value > 0) dropDownCount_ = value;
  }
  bool Sorted() const { return list_->Sorted(); }
  void SetSorted(bool value) { list_->SetSorted(value); }
  bool AutoComplete() const { return autoComplete_; }
  void SetAutoComplete(bool value) { autoComplete_ = value; }
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool value);
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase value);
  TColor DefaultColor() const { return defaultColor_; }
  void SetDefaultColor(TColor value);
  bool UseSkinSize() const { return useSkinSize_; }
  void SetUseSkinSize(bool value) { useSkinSize_ = value; }
  bool ToolButtonStyle() const { return toolButtonStyle_; }
  void SetToolButtonStyle(bool value);
  TCustomImageList* Images() const { return list_->Images(); }
  void SetImages(TCustomImageList* value);
  int ImageIndex() const { return list_->ImageIndex(); }
  void SetImageIndex(int value);
  TStrings* TabWidths() const { return list_->TabWidths(); }
  void SetTabWidths(TStrings* value) { list_->SetTabWidths(value); }
  bool HorizontalExtent() const { return list_->HorizontalExtent(); }
  void SetHorizontalExtent(bool value) { list_->SetHorizontalExtent(value); }
  int ListBoxWidth() const { return listBoxWidth_; }
  void SetListBoxWidth(int value) { listBoxWidth_ = value; }
  AnsiString ListBoxCaption() { return list_->Caption(); }
  void SetListBoxCaption(const AnsiString& value) { list_->SetCaption(value); }
  bool ListBoxCaptionMode() const { return list_->CaptionMode(); }
  void SetListBoxCaptionMode(bool value) { list_->SetCaptionMode(value); }
  TAlignment ListBoxCaptionAlignment() const { return list_->Alignment(); }
  void SetListBoxCaptionAlignment(TAlignment value) { list_->SetAlignment(value); }
  bool ListBoxUseSkinFont() const { return list_->UseSkinFont(); }
  void SetListBoxUseSkinFont(bool value) { list_->SetUseSkinFont(value); }
  bool ListBoxUseSkinItemHeight() const { return list_->UseSkinItemHeight(); }
  void SetListBoxUseSkinItemHeight(bool value) { list_->SetUseSkinItemHeight(value); }
  TFont* ListBoxDefaultFont() const { return list_->DefaultFont(); }
  void SetListBoxDefaultFont(TFont* value) { list_->SetDefaultFont(value); }
  TFont* ListBoxDefaultCaptionFont() const { return list_->DefaultCaptionFont(); }
  void SetListBoxDefaultCaptionFont(TFont* value) { list_->SetDefaultCaptionFont(value); }
  int ListBoxDefaultItemHeight() const { return list_->DefaultItemHeight(); }
  void SetListBoxDefaultItemHeight(int value) { list_->SetDefaultItemHeight(value); }
  bool ListBoxAlphaBlend() const { return listAlphaBlend_; }
  void SetListBoxAlphaBlend(bool value) { listAlphaBlend_ = value; }
  bool ListBoxAlphaBlendAnimation() const { return listAlphaBlendAnimation_; }
  void SetListBoxAlphaBlendAnimation(bool value) { listAlphaBlendAnimation_ = value; }
  BYTE ListBoxAlphaBlendValue() const { return listAlphaBlendValue_; }
  void SetListBoxAlphaBlendValue(BYTE value) { listAlphaBlendValue_ = value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TskDrawSkinItemEvent OnComboBoxDrawItem;
  // Set on the list's OnDrawItem as well.
  void SetOnListBoxDrawItem(const TskDrawSkinItemEvent& value);
  const TskDrawSkinItemEvent& OnListBoxDrawItem() const { return onListBoxDrawItem_; }

  // ---- State ----
  TskPopupListBox* DropDownList() const { return list_; }
  TskCustomEdit* InnerEdit() const { return edit_; }
  bool UseNumericEdit() const { return useNumericEdit_; }
  const RECT& ItemArea() const { return itemArea_; }
  const RECT& ButtonArea() const { return buttonArea_; }
  bool ButtonMouseIn() const { return buttonMouseIn_; }
  bool ButtonDown() const { return buttonDown_; }
  bool MouseInControl() const { return mouseInControl_; }
  bool DroppedDown() const { return droppedDown_; }
  int SavedItemIndex() const { return savedItemIndex_; }
  bool TrackingList() const { return trackingList_; }
  bool ListEntered() const { return listEntered_; }
  int AutoScrollDirection() const { return autoScrollDirection_; }
  // The auto-scroll timer (25 ms); tests poll it.
  TskClockTimer* AutoScrollTimer() const { return scrollTimer_; }

  // ---- Operations ----
  void OpenList();
  void CloseList(bool accept);
  void CalcRects();
  // Selects the row the typed letters start (with AutoComplete, the
  // letters typed within half a second of each other).
  void SearchItem(const WideString& s);
  void SelectPriorItem(bool notify);
  void SelectNextItem(bool notify);
  void PagePrior(bool notify);
  void PageNext(bool notify);
  TColor GetDisabledTextColor();
  TFontCharset GetTextCharset();
  void EditSelectPrior(bool update);
  void EditSelectNext(bool update);
  void FreeEdit();
  void EditChange(TObject* sender);
  void AutoCompleteEdit();
  // One auto-scroll step (the timer's handler).
  void AutoScrollStep(TObject* sender = nullptr);
  void ListMouseMove(TObject* sender, TShiftState shift, int x, int y);

  // The filter every message of the inner edit passes through.
  virtual void EditWindowProc(TMessage& m);
  // Called after an item was chosen or the edit changed the text.
  virtual void Change() {}

  void Invalidate() override;
  void GetSkinData() override;
  void CreateControlDefaultImage(TBitmap* bitmap) override;
  void CreateControlSkinImage(TBitmap* bitmap) override;
  void ChangeSkinData() override;
  // Also hands a missing or empty skin on to the drop-down list, which
  // ChangeSkinData would not reach.
  void SetSkinData(TskSkinData* value) override;
  void DefaultFontChanged() override;
  void FitSkinSize(int& w, int& h) override;
  void SetControlRegion() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void Resize() override;
  bool Loading() const { return (ComponentState() & csLoading) != 0; }

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_SIZE, WMSize)
    KELNOR_MESSAGE(WM_SETFOCUS, WMSetFocus)
    KELNOR_MESSAGE(WM_KILLFOCUS, WMKillFocus)
    KELNOR_MESSAGE(WM_MOUSEWHEEL, WMMouseWheel)
    KELNOR_MESSAGE(WM_CHAR, WMChar)
    KELNOR_MESSAGE(CM_CANCELMODE, CMCancelMode)
    KELNOR_MESSAGE(CM_WANTSPECIALKEY, CMWantSpecialKey)
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged)
    KELNOR_MESSAGE(CM_ENABLEDCHANGED, CMEnabledChanged)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave))
  void WMEraseBkgnd(TMessage& m);
  void WMSize(TMessage& m);
  void WMSetFocus(TMessage& m);
  void WMKillFocus(TMessage& m);
  void WMMouseWheel(TMessage& m);
  void WMChar(TMessage& m);
  void CMCancelMode(TMessage& m);
  void CMWantSpecialKey(TMessage& m);
  void CMTextChanged(TMessage& m);
  void CMEnabledChanged(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);

 private:
  friend class TskPopupListBox;
  void CreateEdit();
  void ListWindowProc(TMessage& m);
  void TrackListMouse(int x, int y);
  void StartAutoScroll();
  void StopAutoScroll();
  void CheckButtonClick(TObject*) { CloseList(true); }
  bool IsOwnPart(TControl* c) const;
  // The first item starting with text from start (-1: from the top), any case; -1 when none.
  int FindPrefix(int start, const WideString& text);
  int ShownIndex();
  // The row's wide text: what the list and the box show.
  WideString ItemText(int index);
  int AdjustEditHeight();
  bool HasActiveSkinRect() const;
  bool ActiveLook();
  TColor EditFontColor();
  void SetEditColor(TColor c);
  void ApplyEditFont();
  // The chosen item, images and text, in the text rectangle.
  void DrawItemContent(TCanvas* c, int index, RECT text);
  void DrawDefaultItem(TBitmap* bitmap);
  void DrawDefaultButton(TCanvas* c);
  void DrawDefaultToolButton(TBitmap* bitmap);
  void DrawSkinButton(TCanvas* c);
  void DrawSkinButtonFixed(TCanvas* c);
  void DrawSkinItem(TBitmap* bitmap, bool fixed);
  void DrawSkinToolButton(TBitmap* bitmap);
  TskDataSkinButtonControl* FindButtonRecord(std::initializer_list<const char*> names);
  void EditCancelMode(TControl* causing);
  void EditKeyDown(TObject*, WORD& key, TShiftState shift);
  void EditKeyPress(TObject*, char& key);
  void EditKeyUp(TObject*, WORD& key, TShiftState shift);

  TskSkinCustomComboBoxStyle style_ = spcbFixedStyle;
  TskPopupListBox* list_ = nullptr;
  TskCustomEdit* edit_ = nullptr;
  bool useNumericEdit_ = false;
  int dropDownCount_ = 8;
  bool autoComplete_ = true;
  bool hideSelection_ = true;
  TEditCharCase charCase_ = ecNormal;
  TColor defaultColor_ = clWindow;
  bool useSkinSize_ = true;
  bool toolButtonStyle_ = false;
  int listBoxWidth_ = 0;
  bool listAlphaBlend_ = false;
  bool listAlphaBlendAnimation_ = false;
  BYTE listAlphaBlendValue_ = 200;
  TskDrawSkinItemEvent onListBoxDrawItem_;

  RECT itemArea_{}, buttonArea_{};
  bool buttonMouseIn_ = false, buttonDown_ = false, mouseInControl_ = false;
  bool droppedDown_ = false;
  int savedItemIndex_ = -1;
  bool trackingList_ = false, listEntered_ = false;
  int autoScrollDirection_ = 0;
  WideString searchBuffer_;
  // The character of the WM_CHAR being handled, whole (the key handlers
  // see it as an 8-bit character).
  wchar_t typedChar_ = 0;
  DWORD lastSearchTime_ = 0;
  bool updatingFromEdit_ = false;
  TskClockTimer* scrollTimer_;
  TWndMethod oldListProc_;
  TWndMethod oldEditProc_;

  // The copy of the "combobox" record.
  bool hasComboRecord_ = false;
  RECT activeSkinRect_{}, itemRect_{}, activeItemRect_{}, focusItemRect_{}, itemTextRect_{};
  int itemLeftOffset_ = 0, itemRightOffset_ = 0;
  AnsiString fontName_;
  int fontHeight_ = 0;
  TFontStyles fontStyle_ = 0;
  TColor fontColor_ = clWindowText, focusFontColor_ = clHighlightText, activeFontColor_ = clWindowText;
  RECT buttonRect_{}, activeButtonRect_{}, downButtonRect_{}, unenabledButtonRect_{};
  AnsiString listBoxName_;
  bool itemStretchEffect_ = false, focusItemStretchEffect_ = false, showFocus_ = false;
};

class TskSkinComboBox : public TskSkinCustomComboBox {
  KELNOR_CLASS(TskSkinComboBox, TskSkinCustomComboBox)
 public:
  explicit TskSkinComboBox(TComponent* owner = nullptr) : TskSkinCustomComboBox(owner) {}
};

}  // namespace kelnor
