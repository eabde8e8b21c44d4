// THtmlListView: a report-style list view whose cells may hold list cell
// markup, rich text or a progress bar (drawn by the control when the list is
// owner-drawn), with delimited-file loading, sorting by any column with
// comparison styles and header glyphs, an owner-drawn header, stretching and
// saving of column widths, single-cell selection and editing, moving items
// by dragging, clipboard keys, a detail line under each item and cell hints.
#pragma once

#include <vector>

#include "framework/base/Strings.h"
#include "framework/ui/ComCtrls.h"
#include "framework/ui/Forms.h"
#include "listview/HtmlMarkup.h"
#include "listview/PictureContainer.h"

namespace kelnor {

enum TSortDirection { sdAscending, sdDescending };
enum TSortIndicator { siLeft, siRight };
enum TVAlignment { vtaCenter, vtaTop, vtaBottom };
enum TSortStyle {
  ssAutomatic, ssAlphabetic, ssNumeric, ssDate, ssAlphaNoCase, ssAlphaCase, ssShortDateEU, ssShortDateUS,
  ssCustom, ssFinancial, ssRaw,
};
enum TPrintPosition { ppNone, ppTopLeft, ppTopRight, ppTopCenter, ppBottomLeft, ppBottomRight, ppBottomCenter };
// Scoped: the progress bar's orientation names two of these values already.
enum class TPrintBorders { pbNoborder, pbSingle, pbDouble, pbVertical, pbHorizontal };
enum TFitToPage { fpNever, fpGrow, fpShrink, fpAlways, fpCustom };
enum TSizeStorage { stInifile, stRegistry };

class THtmlListView;

// Column stretching and the saving of column widths.
class TColumnSize : public TPersistent {
  KELNOR_CLASS(TColumnSize, TPersistent)
 public:
  explicit TColumnSize(THtmlListView* owner = nullptr) : owner_(owner) {}
  bool Save() const { return save_; }
  void SetSave(bool v) { save_ = v; }
  const AnsiString& Key() const { return key_; }
  void SetKey(const AnsiString& v) { key_ = v; }
  const AnsiString& Section() const { return section_; }
  void SetSection(const AnsiString& v) { section_ = v; }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  TSizeStorage Storage() const { return storage_; }
  void SetStorage(TSizeStorage v) { storage_ = v; }

 private:
  THtmlListView* owner_;
  bool save_ = false;
  AnsiString key_, section_;
  bool stretch_ = false;
  TSizeStorage storage_ = stInifile;
};

// The detail line under each owner-drawn item; every change repaints.
class TDetails : public TPersistent {
  KELNOR_CLASS(TDetails, TPersistent)
 public:
  explicit TDetails(THtmlListView* owner = nullptr);
  ~TDetails() override;
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  int Column() const { return column_; }
  void SetColumn(int v);
  TFont* Font() const { return font_; }
  int Height() const { return height_; }
  void SetHeight(int v);
  int Indent() const { return indent_; }
  void SetIndent(int v);
  bool SplitLine() const { return splitLine_; }
  void SetSplitLine(bool v);

 private:
  void Changed(TObject* = nullptr);
  THtmlListView* owner_;
  bool visible_ = false;
  int column_ = 0;
  TFont* font_;
  int height_ = 16;
  int indent_ = 0;
  bool splitLine_ = false;
};

class TProgressSettings : public TPersistent {
  KELNOR_CLASS(TProgressSettings, TPersistent)
 public:
  TColor ColorFrom() const { return colorFrom_; }
  void SetColorFrom(TColor v) { colorFrom_ = v; Changed(); }
  TColor ColorTo() const { return colorTo_; }
  void SetColorTo(TColor v) { colorTo_ = v; Changed(); }
  TColor FontColorFrom() const { return fontColorFrom_; }
  void SetFontColorFrom(TColor v) { fontColorFrom_ = v; Changed(); }
  TColor FontColorTo() const { return fontColorTo_; }
  void SetFontColorTo(TColor v) { fontColorTo_ = v; Changed(); }
  bool ShowValue() const { return showValue_; }
  void SetShowValue(bool v) { showValue_ = v; Changed(); }
  const AnsiString& ValueFormat() const { return valueFormat_; }
  void SetValueFormat(const AnsiString& v) { valueFormat_ = v; Changed(); }
  // Copies the colours and ShowValue, not the value format.
  void Assign(TPersistent* source) override;
  TNotifyEvent OnChange;

 private:
  void Changed() { if (OnChange) OnChange(this); }
  TColor colorFrom_ = clSilver, colorTo_ = clWhite, fontColorFrom_ = clBlack, fontColorTo_ = clGray;
  bool showValue_ = true;
  AnsiString valueFormat_ = "%d%%";
};

// Print settings: kept and streamed only.
class TPrintsettings : public TPersistent {
  KELNOR_CLASS(TPrintsettings, TPersistent)
 public:
  TPrintsettings();
  ~TPrintsettings() override;
  TPrintPosition Time = ppNone, Date = ppNone, PageNr = ppNone, Title = ppNone;
  AnsiString DateFormat = "dd/mm/yyyy", PageNumSep = "/";
  AnsiString TitleText, PagePrefix, PageSuffix, JobName;
  TFont* Font;
  TFont* HeaderFont;
  TFont* FooterFont;
  TPrintBorders Borders = TPrintBorders::pbNoborder;
  int BorderStyle = PS_SOLID;
  bool Centered = false, RepeatHeaders = false, UseFixedHeight = false, UseFixedWidth = false;
  int FooterSize = 0, HeaderSize = 0, LeftSize = 0, RightSize = 0, ColumnSpacing = 0, RowSpacing = 0;
  int FixedWidth = 0, FixedHeight = 0;
  int Orientation = 0;  // portrait
  TFitToPage FitToPage = fpNever;
};

// HTML export settings: kept and streamed only.
class THTMLSettings : public TPersistent {
  KELNOR_CLASS(THTMLSettings, TPersistent)
 public:
  bool SaveColor = true, SaveFonts = true;
  int BorderSize = 1, CellSpacing = 0, Width = 100;
  AnsiString FooterFile, HeaderFile, TableStyle, PrefixTag, SuffixTag;
};

// The line reader of the loader: the whole file as lines and a position.
class TFileStringList : public TStringList {
  KELNOR_CLASS(TFileStringList, TStringList)
 public:
  AnsiString ReadLine();
  bool AtEnd() const { return pos_ >= Count(); }
  void ResetPosition() { pos_ = 0; }

 private:
  int pos_ = 0;
};

using TAnchorClickEvent = TEvent<void(TObject* Sender, const AnsiString& Anchor)>;
using TCanEditCellEvent = TEvent<void(TObject* Sender, int iItem, int iSubItem, bool& Allow)>;
using TCheckboxClickEvent = TEvent<void(TObject* Sender, int iItem, bool State)>;
using TColumnEvent = TEvent<void(TObject* Sender, int Column)>;
using TStartColumnTrackEvent = TEvent<void(TObject* Sender, int Column, bool& Allow)>;
using TSortStartEvent = TEvent<void(TObject* Sender, int Column, bool& Enable)>;
using TCustomCompareEvent =
    TEvent<void(TObject* Sender, int ACol, const AnsiString& str1, const AnsiString& str2, int& res)>;
using TRawCompareEvent = TEvent<void(TObject* Sender, int Col, int Row1, int Row2, int& res)>;
using TGetFormatEvent =
    TEvent<void(TObject* Sender, int ACol, TSortStyle& AStyle, AnsiString& aPrefix, AnsiString& aSuffix)>;
using THtmlDrawItemEvent =
    TEvent<void(TObject* Sender, TCanvas* aCanvas, int itemindex, const RECT& Rect, unsigned State)>;
using TDrawItemPropEvent = TEvent<void(TObject* Sender, int ItemIndex, int SubitemIndex, unsigned AState,
                                       TBrush* ABrush, TFont* AFont, const AnsiString& ItemText)>;
using TDrawDetailPropEvent = TEvent<void(TObject* Sender, int ItemIndex, unsigned AState, TBrush* ABrush,
                                         TFont* AFont, const AnsiString& ItemText)>;
using TFilterEvent = TEvent<void(TObject* Sender, int iItem)>;
using TClickCellEvent = TEvent<void(TObject* Sender, int iItem, int iSubItem)>;
using TURLClickEvent = TEvent<void(TObject* Sender, int iItem, const AnsiString& URL, bool& Handled)>;
using TRearrangeEvent = TEvent<void(TObject* Sender, int SwapFrom, int SwapTo)>;
// The list's hint text for an item, which the handler may change.
using TLVInfoTipEvent = TEvent<void(TObject* Sender, TListItem* Item, AnsiString& InfoTip)>;
// Printing events: the list keeps its print settings but does not print
// itself, so nothing raises these.
using TPrintPageEvent = TEvent<void(TObject* Sender, TCanvas* Canvas, int PageNr, bool& Continue)>;
using TPrintNewPageEvent = TEvent<void(TObject* Sender, int PageNr)>;
using TFitToPageEvent = TEvent<void(TObject* Sender, int& ScaleFactor, bool& Allow)>;
using TPrintColumnWidthEvent = TEvent<void(TObject* Sender, int Column, int& Width)>;

// Owner-draw item state (ODS_ flags) as DrawItem receives it.
using TOwnerDrawState = unsigned;

// Draws an owner-drawn list's check box in the visual style of the list's
// window; false when the style gives none (the classic box is drawn then).
// Replaceable.
extern bool (*ListThemedCheckBox)(HWND wnd, HDC dc, const RECT& box, bool checked);

class THtmlListView : public TCustomListView {
  KELNOR_CLASS(THtmlListView, TCustomListView)
 public:
  explicit THtmlListView(TComponent* owner = nullptr);
  ~THtmlListView() override;

  // ---- Loading
  // The field separator of the next load; 0 asks the loader to detect it.
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char v) { delimiter_ = v; }
  bool LoadHeader() const { return loadHeader_; }
  void SetLoadHeader(bool v) { loadHeader_ = v; }
  bool SaveHeader() const { return saveHeader_; }
  void SetSaveHeader(bool v) { saveHeader_ = v; }
  void LoadFromDelimitedFile(const AnsiString& fileName) { ReadDelimitedFile(fileName, false); }
  // Raises EFOpenError before anything changes when the file cannot be read.
  void ReadDelimitedFile(const AnsiString& fileName, bool append);
  // Removes all items and all columns.
  void Clear();

  // ---- Cells
  AnsiString CellText(int column, int item);
  void SetCellText(int column, int item, const AnsiString& text);
  // Item and column under a client point (-1, -1: none).
  void CellAt(int x, int y, int& item, int& column);
  void MoveItem(int fromIndex, int toIndex);
  void DeleteItems(bool selectedOnly);
  void CopyToClipboard(bool selectedOnly);
  void CutToClipboard();
  void PasteFromClipboard();

  // ---- Sorting
  void Sort(int column);
  // The comparison of two cell texts by a style, before the caption fallback.
  static int CompareTexts(TSortStyle style, const AnsiString& a, const AnsiString& b);
  bool SortShow() const { return sortShow_; }
  void SetSortShow(bool v) { sortShow_ = v; }
  int SortColumn() const { return sortColumn_; }
  void SetSortColumn(int v) { sortColumn_ = v; }
  TSortDirection SortDirection() const { return sortDirection_; }
  void SetSortDirection(TSortDirection v) { sortDirection_ = v; }
  TSortIndicator SortIndicator() const { return sortIndicator_; }
  void SetSortIndicator(TSortIndicator v) { sortIndicator_ = v; }
  TBitmap* SortUpGlyph() const { return sortUpGlyph_; }
  TBitmap* SortDownGlyph() const { return sortDownGlyph_; }
  TBitmap* CheckTrueGlyph() const { return checkTrueGlyph_; }
  TBitmap* CheckFalseGlyph() const { return checkFalseGlyph_; }

  // ---- Header and columns
  bool HeaderOwnerDraw() const { return headerOwnerDraw_; }
  void SetHeaderOwnerDraw(bool v);
  int HeaderHeight() const { return headerHeight_; }
  void SetHeaderHeight(int v);
  TColor HeaderColor() const { return headerColor_; }
  void SetHeaderColor(TColor v);
  TFont* HeaderFont() const { return headerFont_; }
  bool HeaderHotTrack() const { return headerHotTrack_; }
  void SetHeaderHotTrack(bool v);
  bool HeaderDragDrop() const { return headerDragDrop_; }
  void SetHeaderDragDrop(bool v);
  bool HeaderFlatStyle() const { return headerFlatStyle_; }
  void SetHeaderFlatStyle(bool v);
  TCustomImageList* HeaderImages() const { return headerImages_; }
  void SetHeaderImages(TCustomImageList* v);
  bool FilterBar() const { return filterBar_; }
  void SetFilterBar(bool v);
  int FilterTimeOut() const { return filterTimeOut_; }
  void SetFilterTimeOut(int v);
  int HoverTime() const { return hoverTime_; }
  void SetHoverTime(int v);
  TColumnSize* ColumnSize() const { return columnSize_; }
  bool StretchColumn() const { return columnSize_->Stretch(); }
  void SetStretchColumn(bool v) { columnSize_->SetStretch(v); }
  void StretchLastColumn();
  void SaveColumnSizes();
  // True while the header's visual theme is switched off (tall header).
  bool HeaderThemeOff() const { return headerThemeOff_; }
  TFont* HeaderDrawFont() const { return headerDrawFont_; }

  // ---- Drawing
  bool OwnerDraw() const { return ownerDraw_; }
  void SetOwnerDraw(bool v);
  int ItemHeight() const { return itemHeight_; }
  // The control's cursor as it was when loading ended.
  TCursor NormalCursor() const { return normalCursor_; }
  void SetItemHeight(int v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v) { wordWrap_ = v; Invalidate(); }
  bool URLShow() const { return urlShow_; }
  void SetURLShow(bool v) { urlShow_ = v; Invalidate(); }
  bool URLFull() const { return urlFull_; }
  void SetURLFull(bool v) { urlFull_ = v; Invalidate(); }
  TColor URLColor() const { return urlColor_; }
  void SetURLColor(TColor v) { urlColor_ = v; Invalidate(); }
  TColor SelectionColor() const { return selectionColor_; }
  void SetSelectionColor(TColor v) { selectionColor_ = v; Invalidate(); }
  TColor SelectionTextColor() const { return selectionTextColor_; }
  void SetSelectionTextColor(TColor v) { selectionTextColor_ = v; Invalidate(); }
  bool SelectionRTFKeep() const { return selectionRTFKeep_; }
  void SetSelectionRTFKeep(bool v) { selectionRTFKeep_ = v; }
  TVAlignment VAlignment() const { return vAlignment_; }
  void SetVAlignment(TVAlignment v);
  bool SubImages() const { return subImages_; }
  void SetSubImages(bool v);
  bool Checkboxes() const { return checkboxes_; }
  void SetCheckboxes(bool v);
  bool ItemChecked(int index);
  void SetItemChecked(int index, bool v);
  // The background tiled from the client's top-left corner; cells of
  // unselected items are left unfilled so that it shows through.
  TBitmap* Wallpaper() const { return wallpaper_; }
  // Tiles the wallpaper over rect of a client DC; false when there is none.
  bool PaintWallpaper(HDC dc, const RECT& rect);
  TDetails* DetailView() const { return detailView_; }
  TProgressSettings* ProgressSettings() const { return progressSettings_; }
  TPrintsettings* PrintSettings() const { return printSettings_; }
  THTMLSettings* HTMLSettings() const { return htmlSettings_; }
  TPictureContainer* PictureContainer() const { return pictureContainer_; }
  void SetPictureContainer(TPictureContainer* v);
  THTMLPictureCache* PictureCache() const { return pictureCache_; }
  TCanvas* DrawCanvas() const { return drawCanvas_; }

  // ---- Interaction
  bool SubItemEdit() const { return subItemEdit_; }
  void SetSubItemEdit(bool v) { subItemEdit_ = v; }
  bool SubItemSelect() const { return subItemSelect_; }
  void SetSubItemSelect(bool v) { subItemSelect_ = v; }
  bool ClipboardEnable() const { return clipboardEnable_; }
  void SetClipboardEnable(bool v) { clipboardEnable_ = v; }
  bool ReArrangeItems() const { return reArrangeItems_; }
  void SetReArrangeItems(bool v) { reArrangeItems_ = v; }
  bool AutoHint() const { return autoHint_; }
  void SetAutoHint(bool v) { autoHint_ = v; }
  bool HTMLHint() const { return htmlHint_; }
  void SetHTMLHint(bool v) { htmlHint_ = v; }
  bool ScrollHint() const { return scrollHint_; }
  void SetScrollHint(bool v) { scrollHint_ = v; }
  // The window that shows the top item's caption while the thumb is dragged.
  THintWindow* ScrollHintWindow() const { return scrollHintWindow_; }
  bool SizeWithForm() const { return sizeWithForm_; }
  void SetSizeWithForm(bool v) { sizeWithForm_ = v; }
  int CurrentSubItem() const { return currentSubItem_; }
  void SetCurrentSubItem(int v) { currentSubItem_ = v; }
  int DraggedItem() const { return draggedItem_; }
  bool ScrollTimerRunning() const { return scrollTimer_ != -1; }
  const AnsiString& LastAnchor() const { return lastAnchor_; }
  // The hint text of a cell, as AutoHint shows it.
  AnsiString CellHint(int item, int column, int x, int y);
  // The anchor under a client point ("" when none).
  AnsiString AnchorAt(int x, int y);

  AnsiString Version() const { return "1.6.9.10"; }
  void SetVersion(const AnsiString&) {}
  unsigned GetVersionNr() const { return (1u << 24) | (6u << 16) | (9u << 8) | 10u; }
  AnsiString GetVersionString() const { return "1.6.9.10 Apr, 2014"; }
  int CommonControlsVersion() const { return commonControlsVersion_; }

  // ---- Virtual operations
  virtual void DrawItem(int index, const RECT& rect, TOwnerDrawState state);
  virtual void ItemSelected(int index) {}
  virtual void LeftClickCell(int item, int subItem);
  virtual void RightClickCell(int item, int subItem);
  virtual void DrawItemProp(int item, int subItem, const AnsiString& text, TFont* font, TBrush* brush,
                            TOwnerDrawState state);

  // ---- Events
  TRearrangeEvent OnRearrange;
  TDrawItemPropEvent OnDrawItemProp;
  TDrawDetailPropEvent OnDrawDetailProp;
  THtmlDrawItemEvent OnDrawItem;
  TGetFormatEvent OnGetFormat;
  TCustomCompareEvent OnCustomCompare;
  TRawCompareEvent OnRawCompare;
  TSortStartEvent OnSortStart;
  TColumnEvent OnSortDone;
  TColumnEvent OnColumnSized;
  TColumnEvent OnColumnRClick;
  TColumnEvent OnEndColumnTrack;
  TStartColumnTrackEvent OnStartColumnTrack;
  TClickCellEvent OnRightClickCell;
  TClickCellEvent OnLeftClickCell;
  TCheckboxClickEvent OnCheckboxClick;
  TCanEditCellEvent OnCanEditCell;
  TAnchorClickEvent OnAnchorClick;
  TAnchorClickEvent OnAnchorEnter;
  TAnchorClickEvent OnAnchorExit;
  TFilterEvent OnFilterChange;
  TFilterEvent OnFilterBtnClick;
  TURLClickEvent OnURLClick;
  TPrintPageEvent OnPrintPage;
  TPrintNewPageEvent OnPrintNewPage;
  TFitToPageEvent OnFitToPage;
  TPrintColumnWidthEvent OnPrintSetColumnWidth;
  // With AutoHint: may change the hint of the cell under the mouse.
  TLVInfoTipEvent OnInfoTip;

  // The hand cursor's number in the application's cursor list.
  static constexpr int crURLCursor = 8019;
  static constexpr int ScrollTimerId = 1222;

 protected:
  // Handlers of the messages the control answers itself.
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_DRAWITEM, CNDrawItem)
    KELNOR_MESSAGE(CN_MEASUREITEM, CNMeasureItem)
    KELNOR_MESSAGE(CN_NOTIFY, CNNotify))
  void CNDrawItem(TMessage& m);
  void CNMeasureItem(TMessage& m);
  void CNNotify(TMessage& m);

  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Loaded() override;
  void WndProc(TMessage& m) override;
  void Notification(TComponent* c, TOperation op) override;
  virtual void ColClick(int column);

 private:
  friend class TColumnSize;
  friend class TDetails;
  static int CALLBACK SortCompare(LPARAM a, LPARAM b, LPARAM data);
  int CompareItemsBy(TListItem* a, TListItem* b);
  std::vector<int> ColumnOrder();
  RECT CellRect(const RECT& itemRect, int column, const std::vector<int>& order);
  void DrawCell(TCanvas* canvas, int item, int column, const AnsiString& text, RECT r, TOwnerDrawState state,
                bool firstColumn);
  void DrawProgress(TCanvas* canvas, const RECT& cell, int value);
  void DrawRichText(TCanvas* canvas, const RECT& cell, const AnsiString& rtf, bool selected);
  void DrawHeaderItem(DRAWITEMSTRUCT* d);
  void ApplyHeaderOwnerDraw();
  void ApplyHeaderStyle();
  void ApplyListExStyle();
  void SetSortGlyph(int column, bool on);
  // Sets every header item's owner-draw flag and alignment from the view and
  // its columns again, and the sort column's glyph.
  void RefreshHeaderFormats();
  // Sizes the window one pixel higher and back, so that the list measures
  // its items again.
  void NudgeHeight();
  TMarkupOptions MarkupOptions(int hitX, int hitY, bool hitTestOnly);
  void StartCellEdit();
  void HoldCellEditor(HWND edit, int item);
  RECT CellEditRect() const;
  static LRESULT CALLBACK CellEditorProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  bool HandleClipboardKey(WORD key);
  bool HandleHeaderNotify(TMessage& m);
  bool KeyDown(WORD key);
  bool MouseDown(int x, int y);
  void MouseUp(int x, int y);
  void MouseMove(int x, int y);
  void NoteCheckPress(int x, int y);
  void ReportCheckChange();
  bool OverLink(int x, int y);
  void ScrollTimerTick();
  void ApplyBackground();
  void ShowScrollHint();

  char delimiter_ = 0;
  AnsiString lastAnchor_;
  bool inAnchor_ = true;
  bool headerDrawUpdating_ = false;
  bool columnTracking_ = false;
  TCustomImageList* headerImages_ = nullptr;
  TFont* headerFont_;
  TFont* headerDrawFont_;
  int headerDrawHeight_ = 13;
  TCanvas* drawCanvas_;
  bool headerHotTrack_ = false, headerDragDrop_ = false, headerFlatStyle_ = false, headerOwnerDraw_ = false;
  TColor headerColor_ = clNone;
  int headerHeight_ = 13;
  bool headerThemeOff_ = false;
  TPrintsettings* printSettings_;
  THTMLSettings* htmlSettings_;
  bool htmlHint_ = false, subImages_ = false;
  TBitmap* wallpaper_;
  TCustomRichEdit* richEdit_ = nullptr;
  int currentSubItem_ = 0;
  int currentItem_ = -1;
  AnsiString savedCaption_;
  bool subItemEdit_ = false, subItemSelect_ = false, cellEditing_ = false;
  int cellEditItem_ = -1;
  bool filterBar_ = false, clipboardEnable_ = false;
  TSortDirection sortDirection_ = sdAscending;
  bool sortShow_ = false;
  int sortColumnShown_ = -2;
  TSortIndicator sortIndicator_ = siLeft;
  TBitmap* sortUpGlyph_;
  TBitmap* sortDownGlyph_;
  TBitmap* checkTrueGlyph_;
  TBitmap* checkFalseGlyph_;
  int itemHeight_ = 13;
  int sortColumn_ = -1;
  bool saveHeader_ = false, loadHeader_ = false;
  int hoverTime_ = -1;
  int filterTimeOut_ = 500;
  bool wordWrap_ = false, urlShow_ = false, urlFull_ = false;
  TColor urlColor_ = clBlue;
  TColumnSize* columnSize_;
  bool scrollHint_ = false;
  THintWindow* scrollHintWindow_;
  int hintItem_ = -1, hintColumn_ = -1;
  bool sizeWithForm_ = false;
  TVAlignment vAlignment_ = vtaCenter;
  UINT vAlignFlag_ = DT_VCENTER;
  bool autoHint_ = false;
  TColor selectionColor_ = clHighlight, selectionTextColor_ = clHighlightText;
  bool selectionRTFKeep_ = false;
  int draggedItem_ = -1;
  bool reArrangeItems_ = false;
  int scrollTimer_ = -1;
  TDetails* detailView_;
  int commonControlsVersion_ = -1;
  TPictureContainer* pictureContainer_ = nullptr;
  THTMLPictureCache* pictureCache_;
  // Paints the view again when the drawing worker answered for a picture.
  int pictureListener_ = 0;
  int lastChangedItem_ = -1;
  int headerUpdateCount_ = 0;
  TProgressSettings* progressSettings_;
  bool selectingGuard_ = false;
  bool ownerDraw_ = false;
  bool checkboxes_ = false;
  // A press on an item of a list with check boxes: the item (-1: none), its
  // check state before the platform's handling, and whether that state is
  // the one the owner-drawn list set itself and keeps.
  int checkPressItem_ = -1;
  bool checkPressState_ = false;
  bool checkPressHeld_ = false;
  bool loading_ = false;
  TCursor normalCursor_ = crDefault;  // the cursor as loaded
};

}  // namespace kelnor
