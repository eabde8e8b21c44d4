// The backup page's log: a read-only view of the run log that lays out and
// draws only the lines in sight. A restore of a hundred thousand files
// leaves a log of as many lines; the system's edit control lays out its
// whole text whenever it is set, which kept the window from answering for
// seconds. Here showing a log costs one pass over its lines (to size the
// horizontal scroll bar), and scrolling or painting costs only what is on
// the screen.
//
// The lines are path texts (names outside the code page kept as their
// escapes) and show with their own letters. Lines never wrap; both scroll
// bars show when the log needs them. The selection is a range of whole
// lines: the mouse (click, Shift+click, drag), the arrow and page keys
// with Shift, and Ctrl+A select; Ctrl+C, Ctrl+Insert and the context
// menu's "Kopiëren" copy the selected lines, CR LF between them.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Strings.h"
#include "framework/ui/Controls.h"

namespace kelnor {

class TBackupLogMemo : public TCustomControl {
  KELNOR_CLASS(TBackupLogMemo, TCustomControl)
 public:
  explicit TBackupLogMemo(TComponent* owner = nullptr);
  ~TBackupLogMemo() override;

  // The log's lines; a change shows at the next paint.
  TStrings* Lines() const { return lines_; }
  // Puts texts in the place of the lines as one change, without copying
  // them; the lines before are moved to the end of old, for the caller to
  // free where it suits it (a long log takes a while).
  void TakeLines(std::vector<AnsiString>&& texts, std::vector<AnsiString>& old);

  // The selected lines, first and last (both -1 without a selection).
  int SelFirst() const;
  int SelLast() const;
  void Select(int anchor, int caret);
  void SelectAll();
  // Puts the selected lines on the clipboard as text.
  void CopyToClipboard();
  // The selected lines as the clipboard gets them.
  WideString SelectedText() const;

  // The first line in sight, and how far the lines are scrolled to the left
  // (pixels).
  int TopLine() const { return top_; }
  int LeftOffset() const { return left_; }
  // Scrolls so that the line is the top one (as far as the log reaches).
  void SetTopLine(int line);
  int LineHeight();
  // How many whole lines fit in the window.
  int VisibleLines();
  // The width of the widest line found so far (pixels), which sets the
  // horizontal scroll range.
  int TextWidth();
  // How many lines were measured or drawn since the lines last changed:
  // the work of showing a log, which depends on the window, not the log.
  int LaidOutLines() const { return laidOut_; }
  // How often the lines changed, and how many lines the sizing passes read
  // since the lines last changed: a hand-over of a log is one change and
  // one read of each line, whatever its length.
  int LineChanges() const { return changes_; }
  int64_t LinesRead() const { return linesRead_; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void Paint() override;
  void Resize() override;
  WideString GetText() override;
  void SetTextValue(const WideString& s) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  bool DoMouseWheel(TShiftState shift, int delta, POINT pos) override;
  void DoContextPopup(POINT mousePos, bool& handled) override;

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_VSCROLL, WMVScroll)
    KELNOR_MESSAGE(WM_HSCROLL, WMHScroll)
    KELNOR_MESSAGE(WM_GETDLGCODE, WMGetDlgCode)
    KELNOR_MESSAGE(WM_GETTEXT, WMGetText)
    KELNOR_MESSAGE(WM_GETTEXTLENGTH, WMGetTextLength)
    KELNOR_MESSAGE(WM_GETFONT, WMGetFont)
    KELNOR_MESSAGE(WM_SETFOCUS, WMFocus)
    KELNOR_MESSAGE(WM_KILLFOCUS, WMFocus)
    KELNOR_MESSAGE(CM_FONTCHANGED, CMFontChanged))
  void WMVScroll(TMessage& m);
  void WMHScroll(TMessage& m);
  void WMGetDlgCode(TMessage& m);
  void WMGetText(TMessage& m);
  void WMGetTextLength(TMessage& m);
  void WMGetFont(TMessage& m);
  void WMFocus(TMessage& m);
  void CMFontChanged(TMessage& m);

 private:
  void LinesChanged(TObject* sender);
  // Sizes the scroll bars for the current lines and window (once per change).
  void Layout();
  void UpdateScrollBars();
  int MeasureLine(HDC dc, int index);
  void ScrollTo(int top, int left);
  void MoveCaret(int line, bool extend);
  int LineAt(int y);

  TStringList* lines_;
  int top_ = 0;
  int left_ = 0;
  int anchor_ = -1;      // where the selection began
  int caret_ = -1;       // the line the keys move; the selection's other end
  int textWidth_ = 0;
  int lineHeight_ = 0;
  int laidOut_ = 0;
  int changes_ = 0;
  int64_t linesRead_ = 0;
  bool layoutDirty_ = true;
  bool dragging_ = false;
  bool inLayout_ = false;
};

}  // namespace kelnor
