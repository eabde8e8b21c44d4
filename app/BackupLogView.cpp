#include "app/BackupLogView.h"

#include <algorithm>
#include <queue>
#include <vector>

#include <usp10.h>

#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/Clipbrd.h"

namespace kelnor {

KELNOR_IMPLEMENT(TBackupLogMemo, TCustomControl)

namespace {
// Room left of the text, as an edit control leaves it.
constexpr int kMargin = 2;
// The lines measured before the log is shown: the longest ones by their
// length in characters. Any wider line found while drawing widens the
// scroll range then.
constexpr size_t kMeasuredLines = 64;
// Menu commands of the context menu.
constexpr UINT kCmdCopy = 1;
constexpr UINT kCmdSelectAll = 2;

// A line laid out as the system's edit control lays it out: with the
// fallback fonts for letters the window's font lacks (a modifier letter in
// a transliterated name), so every name shows as it did in the edit.
class TLineLayout {
 public:
  TLineLayout(HDC dc, const WideString& text) {
    if (text.empty()) return;
    const int n = static_cast<int>(text.size());
    if (FAILED(ScriptStringAnalyse(dc, text.c_str(), n, n * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK | SSA_LINK, -1,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, &ssa_)))
      ssa_ = nullptr;
  }
  ~TLineLayout() {
    if (ssa_) ScriptStringFree(&ssa_);
  }
  TLineLayout(const TLineLayout&) = delete;
  TLineLayout& operator=(const TLineLayout&) = delete;
  int Width() const {
    const SIZE* size = ssa_ ? ScriptString_pSize(ssa_) : nullptr;
    return size ? size->cx : 0;
  }
  // Draws in the DC's text colour, clipped to the rectangle.
  void Draw(int x, int y, const RECT& clip) const {
    if (ssa_) ScriptStringOut(ssa_, x, y, ETO_CLIPPED, &clip, 0, 0, FALSE);
  }

 private:
  SCRIPT_STRING_ANALYSIS ssa_ = nullptr;
};

int TextExtent(HDC dc, const WideString& text) { return TLineLayout(dc, text).Width(); }

// Where the thumb is being dragged, in 32 bits: a log may have more lines
// than a scroll message's 16 bits hold.
int TrackPos(HWND wnd, int bar) {
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_TRACKPOS;
  GetScrollInfo(wnd, bar, &si);
  return si.nTrackPos;
}
}  // namespace

TBackupLogMemo::TBackupLogMemo(TComponent* owner) : TCustomControl(owner) {
  unicodeWindow_ = true;
  tabStop_ = true;
  SetColor(clWindow);
  lines_ = new TStringList();
  lines_->OnChange = TNotifyEvent(this, &TBackupLogMemo::LinesChanged);
}

TBackupLogMemo::~TBackupLogMemo() {
  Destroying();
  lines_->OnChange = nullptr;
  DestroyHandle();
  delete lines_;
}

void TBackupLogMemo::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style |= WS_VSCROLL | WS_HSCROLL | WS_TABSTOP;
  p.ExStyle |= WS_EX_CLIENTEDGE;
  // The window keeps no copy of the log: its text requests are answered
  // from the lines.
  p.Caption = "";
  p.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TBackupLogMemo::CreateWnd() {
  TCustomControl::CreateWnd();
  layoutDirty_ = true;
  Layout();
}

// The window's text is read and set as an edit control's: the lines with a
// line break between them, and only CR LF breaks a line.
WideString TBackupLogMemo::GetText() {
  const int n = lines_->Count();
  size_t size = 0;
  for (int i = 0; i < n; ++i) size += lines_->At(i).size() + 2;
  AnsiString text;
  text.reserve(size);
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += "\r\n";
    text += lines_->At(i);
  }
  return WidePathOf(text);
}

void TBackupLogMemo::SetTextValue(const WideString& s) {
  const AnsiString text = PathTextOf(s);
  TUpdateGuard update(lines_);
  lines_->Clear();
  if (text.empty()) return;
  size_t from = 0;
  for (size_t at = text.find("\r\n"); at != AnsiString::npos; at = text.find("\r\n", from)) {
    lines_->Add(text.substr(from, at - from));
    from = at + 2;
  }
  lines_->Add(text.substr(from));
}

void TBackupLogMemo::TakeLines(std::vector<AnsiString>&& texts, std::vector<AnsiString>& old) {
  TUpdateGuard update(lines_);
  lines_->MoveTextsTo(old);
  lines_->AppendOrdered(std::move(texts));
}

void TBackupLogMemo::LinesChanged(TObject*) {
  // A new log shows from its start, nothing selected.
  top_ = left_ = 0;
  anchor_ = caret_ = -1;
  textWidth_ = 0;
  laidOut_ = 0;
  linesRead_ = 0;
  ++changes_;
  layoutDirty_ = true;
  if (HandleAllocated()) Invalidate();
}

int TBackupLogMemo::LineHeight() {
  if (lineHeight_ > 0) return lineHeight_;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  lineHeight_ = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
  return lineHeight_;
}

int TBackupLogMemo::VisibleLines() {
  if (!HandleAllocated()) return 1;
  RECT r;
  GetClientRect(handle_, &r);
  return std::max(1, static_cast<int>(r.bottom - r.top) / LineHeight());
}

int TBackupLogMemo::TextWidth() {
  Layout();
  return textWidth_;
}

int TBackupLogMemo::MeasureLine(HDC dc, int index) { return TextExtent(dc, WidePathOf(lines_->At(index))); }

void TBackupLogMemo::Layout() {
  if (!layoutDirty_ || inLayout_ || !HandleAllocated()) return;
  inLayout_ = true;
  layoutDirty_ = false;
  // One pass over the lines keeps the longest few by length; only those
  // are measured, so a long log costs no more than reading its lengths.
  using Entry = std::pair<size_t, int>;  // length, line
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> longest;
  const int n = lines_->Count();
  linesRead_ += n;
  for (int i = 0; i < n; ++i) {
    const size_t len = lines_->At(i).size();
    if (longest.size() < kMeasuredLines) {
      longest.push({len, i});
    } else if (len > longest.top().first) {
      longest.pop();
      longest.push({len, i});
    }
  }
  HDC dc = GetDC(handle_);
  HGDIOBJ old = SelectObject(dc, Font()->Handle());
  int width = 0;
  for (; !longest.empty(); longest.pop()) {
    width = std::max(width, MeasureLine(dc, longest.top().second));
    ++laidOut_;
  }
  SelectObject(dc, old);
  ReleaseDC(handle_, dc);
  textWidth_ = width;
  UpdateScrollBars();
  inLayout_ = false;
}

void TBackupLogMemo::UpdateScrollBars() {
  if (!HandleAllocated()) return;
  RECT r;
  GetClientRect(handle_, &r);
  const int visible = VisibleLines();
  const int n = lines_->Count();
  top_ = std::clamp(top_, 0, std::max(0, n - visible));
  const int clientWidth = std::max(1, static_cast<int>(r.right - r.left));
  const int fullWidth = textWidth_ + 2 * kMargin;
  left_ = std::clamp(left_, 0, std::max(0, fullWidth - clientWidth));
  // Both bars stay, greyed while the log fits.
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = std::max(0, n - 1);
  si.nPage = static_cast<UINT>(visible);
  si.nPos = top_;
  SetScrollInfo(handle_, SB_VERT, &si, TRUE);
  si.nMax = std::max(0, fullWidth - 1);
  si.nPage = static_cast<UINT>(clientWidth);
  si.nPos = left_;
  SetScrollInfo(handle_, SB_HORZ, &si, TRUE);
}

void TBackupLogMemo::Resize() {
  TCustomControl::Resize();
  if (!layoutDirty_) UpdateScrollBars();
}

void TBackupLogMemo::CMFontChanged(TMessage& m) {
  TCustomControl::CMFontChanged(m);
  lineHeight_ = 0;
  layoutDirty_ = true;
  if (HandleAllocated()) Invalidate();
}

void TBackupLogMemo::Paint() {
  Layout();
  TCanvas* canvas = Canvas();
  HDC dc = canvas->Handle();
  SelectObject(dc, Font()->Handle());
  RECT client;
  GetClientRect(handle_, &client);
  const int lh = LineHeight();
  const int n = lines_->Count();
  const bool focused = GetFocus() == handle_;
  const COLORREF back = ColorToRGB(Color());
  const COLORREF fore = ColorToRGB(Font()->Color());
  const COLORREF selBack = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
  const COLORREF selFore = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
  const int first = SelFirst(), last = SelLast();
  int widest = textWidth_;
  int y = 0;
  for (int i = top_; i < n && y < client.bottom; ++i, y += lh) {
    RECT row{0, y, client.right, y + lh};
    const bool selected = i >= first && i <= last && first >= 0;
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, selected ? selBack : back);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &row, nullptr, 0, nullptr);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, selected ? selFore : fore);
    const TLineLayout line(dc, WidePathOf(lines_->At(i)));
    line.Draw(kMargin - left_, y, row);
    widest = std::max(widest, line.Width());
    ++laidOut_;
    if (focused && i == caret_) DrawFocusRect(dc, &row);
  }
  if (y < client.bottom) {
    RECT rest{0, y, client.right, client.bottom};
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, back);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rest, nullptr, 0, nullptr);
  }
  // A line wider than the ones measured widens the scroll range.
  if (widest > textWidth_) {
    textWidth_ = widest;
    UpdateScrollBars();
  }
}

void TBackupLogMemo::ScrollTo(int top, int left) {
  Layout();
  const int oldTop = top_, oldLeft = left_;
  top_ = top;
  left_ = left;
  UpdateScrollBars();  // clamps both
  if ((top_ != oldTop || left_ != oldLeft) && HandleAllocated()) Invalidate();
}

void TBackupLogMemo::SetTopLine(int line) { ScrollTo(line, left_); }

int TBackupLogMemo::LineAt(int y) {
  const int n = lines_->Count();
  if (n == 0) return -1;
  const int row = y < 0 ? -1 - (-y - 1) / LineHeight() : y / LineHeight();
  return std::clamp(top_ + row, 0, n - 1);
}

int TBackupLogMemo::SelFirst() const { return anchor_ < 0 ? -1 : std::min(anchor_, caret_); }
int TBackupLogMemo::SelLast() const { return anchor_ < 0 ? -1 : std::max(anchor_, caret_); }

void TBackupLogMemo::Select(int anchor, int caret) {
  const int n = lines_->Count();
  if (n == 0 || anchor < 0) {
    anchor_ = caret_ = -1;
  } else {
    anchor_ = std::clamp(anchor, 0, n - 1);
    caret_ = std::clamp(caret, 0, n - 1);
  }
  if (HandleAllocated()) Invalidate();
}

void TBackupLogMemo::SelectAll() {
  if (lines_->Count() == 0) return;
  Select(0, lines_->Count() - 1);
}

// The caret to a line, the selection going with it or growing from its
// anchor, and the line brought into sight.
void TBackupLogMemo::MoveCaret(int line, bool extend) {
  const int n = lines_->Count();
  if (n == 0) return;
  line = std::clamp(line, 0, n - 1);
  Select(extend && anchor_ >= 0 ? anchor_ : line, line);
  const int visible = VisibleLines();
  if (line < top_)
    ScrollTo(line, left_);
  else if (line >= top_ + visible)
    ScrollTo(line - visible + 1, left_);
}

WideString TBackupLogMemo::SelectedText() const {
  const int first = SelFirst(), last = SelLast();
  if (first < 0) return WideString();
  // Joined first and turned wide in one piece: one conversion, not one a line.
  size_t size = 0;
  for (int i = first; i <= last; ++i) size += lines_->At(i).size() + 2;
  AnsiString text;
  text.reserve(size);
  for (int i = first; i <= last; ++i) {
    if (i > first) text += "\r\n";
    text += lines_->At(i);
  }
  return WidePathOf(text);
}

void TBackupLogMemo::CopyToClipboard() {
  if (SelFirst() < 0) return;
  const WideString text = SelectedText();
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!mem) throw Exception("Te weinig geheugen voor het klembord");
  auto* p = static_cast<wchar_t*>(GlobalLock(mem));
  std::copy(text.begin(), text.end(), p);
  p[text.size()] = L'\0';
  GlobalUnlock(mem);
  // The clipboard owns the memory once it took it; the system makes the
  // ANSI form for programs that ask for that.
  TClipboard* clipboard = Clipboard();
  clipboard->Open();
  auto close = ScopeExit([&] { clipboard->Close(); });
  clipboard->SetAsHandle(CF_UNICODETEXT, mem);
}

void TBackupLogMemo::KeyDown(WORD& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  if (key == 0) return;  // taken by the control's own key handler
  const bool extend = (shift & ssShift) != 0;
  const bool ctrl = (shift & ssCtrl) != 0;
  const int page = std::max(1, VisibleLines() - 1);
  const int at = caret_ < 0 ? top_ : caret_;
  int clientWidth = 1;
  if (HandleAllocated()) {
    RECT r;
    GetClientRect(handle_, &r);
    clientWidth = std::max<int>(1, r.right);
  }
  switch (key) {
    case VK_UP: MoveCaret(at - 1, extend); break;
    case VK_DOWN: MoveCaret(caret_ < 0 ? top_ : at + 1, extend); break;
    case VK_PRIOR: MoveCaret(at - page, extend); break;
    case VK_NEXT: MoveCaret(at + page, extend); break;
    case VK_HOME:
      if (ctrl)
        MoveCaret(0, extend);
      else
        ScrollTo(top_, 0);
      break;
    case VK_END:
      if (ctrl)
        MoveCaret(lines_->Count() - 1, extend);
      else
        ScrollTo(top_, TextWidth());
      break;
    case VK_LEFT: ScrollTo(top_, left_ - (ctrl ? clientWidth : LineHeight())); break;
    case VK_RIGHT: ScrollTo(top_, left_ + (ctrl ? clientWidth : LineHeight())); break;
    case 'A':
      if (!ctrl) return;
      SelectAll();
      break;
    case 'C':
    case VK_INSERT:
      if (!ctrl) return;
      CopyToClipboard();
      break;
    default: return;
  }
  key = 0;
}

void TBackupLogMemo::WMGetDlgCode(TMessage& m) { m.Result = DLGC_WANTARROWS; }

void TBackupLogMemo::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (CanFocus() && GetFocus() != handle_) SetFocus();
  if (button == mbLeft) {
    const int line = LineAt(y);
    if (line >= 0) {
      Select((shift & ssShift) && anchor_ >= 0 ? anchor_ : line, line);
      dragging_ = true;
      SetCapture(handle_);
    }
  } else if (button == mbRight) {
    // A right click outside the selection selects the line under it, so the
    // context menu's copy takes what was pointed at.
    const int line = LineAt(y);
    if (line >= 0 && (line < SelFirst() || line > SelLast())) Select(line, line);
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TBackupLogMemo::MouseMove(TShiftState shift, int x, int y) {
  if (dragging_) {
    // Beyond the top or bottom edge the log scrolls along.
    const int visible = VisibleLines();
    const int line = LineAt(y);
    if (line >= 0) {
      caret_ = line;
      if (line < top_)
        ScrollTo(line, left_);
      else if (line >= top_ + visible)
        ScrollTo(line - visible + 1, left_);
      Invalidate();
    }
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TBackupLogMemo::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && dragging_) {
    dragging_ = false;
    if (GetCapture() == handle_) ReleaseCapture();
  }
  TCustomControl::MouseUp(button, shift, x, y);
}

bool TBackupLogMemo::DoMouseWheel(TShiftState shift, int delta, POINT pos) {
  if (TCustomControl::DoMouseWheel(shift, delta, pos)) return true;
  UINT perNotch = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
  const int lines = perNotch == WHEEL_PAGESCROLL ? std::max(1, VisibleLines() - 1) : static_cast<int>(perNotch);
  ScrollTo(top_ - delta * lines / WHEEL_DELTA, left_);
  return true;
}

void TBackupLogMemo::DoContextPopup(POINT mousePos, bool& handled) {
  TCustomControl::DoContextPopup(mousePos, handled);
  if (handled || PopupMenu() || !HandleAllocated()) return;
  handled = true;
  HMENU menu = CreatePopupMenu();
  if (!menu) return;
  auto destroy = ScopeExit([&] { DestroyMenu(menu); });
  AppendMenuW(menu, MF_STRING | (SelFirst() < 0 ? MF_GRAYED : 0), kCmdCopy, L"&Kopi\u00ebren");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING | (lines_->Count() == 0 ? MF_GRAYED : 0), kCmdSelectAll, L"&Alles selecteren");
  const POINT screen = ClientToScreen(mousePos);
  const UINT cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, screen.x, screen.y, 0,
                                  handle_, nullptr);
  if (cmd == kCmdCopy) CopyToClipboard();
  if (cmd == kCmdSelectAll) SelectAll();
}

void TBackupLogMemo::WMVScroll(TMessage& m) {
  m.Result = 0;
  const int page = std::max(1, VisibleLines() - 1);
  int top = top_;
  switch (LOWORD(m.WParam)) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= page; break;
    case SB_PAGEDOWN: top += page; break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = lines_->Count(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: top = TrackPos(handle_, SB_VERT); break;
    default: return;
  }
  ScrollTo(top, left_);
}

void TBackupLogMemo::WMHScroll(TMessage& m) {
  m.Result = 0;
  RECT r;
  GetClientRect(handle_, &r);
  const int page = std::max<int>(1, r.right);
  const int step = LineHeight();
  int left = left_;
  switch (LOWORD(m.WParam)) {
    case SB_LINELEFT: left -= step; break;
    case SB_LINERIGHT: left += step; break;
    case SB_PAGELEFT: left -= page; break;
    case SB_PAGERIGHT: left += page; break;
    case SB_LEFT: left = 0; break;
    case SB_RIGHT: left = TextWidth(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: left = TrackPos(handle_, SB_HORZ); break;
    default: return;
  }
  ScrollTo(top_, left);
}

void TBackupLogMemo::WMGetText(TMessage& m) {
  auto* buffer = reinterpret_cast<wchar_t*>(m.LParam);
  const size_t room = static_cast<size_t>(m.WParam);
  m.Result = 0;
  if (!buffer || room == 0) return;
  const WideString text = GetText();
  const size_t n = std::min(text.size(), room - 1);
  std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(n), buffer);
  buffer[n] = L'\0';
  m.Result = static_cast<LRESULT>(n);
}

void TBackupLogMemo::WMGetTextLength(TMessage& m) { m.Result = static_cast<LRESULT>(GetText().size()); }

void TBackupLogMemo::WMGetFont(TMessage& m) { m.Result = reinterpret_cast<LRESULT>(Font()->Handle()); }

void TBackupLogMemo::WMFocus(TMessage& m) {
  // The selection shows in the highlight colour only while the log has the
  // focus.
  if (m.Msg == WM_SETFOCUS)
    TCustomControl::WMSetFocus(m);
  else
    TCustomControl::WMKillFocus(m);
  if (HandleAllocated()) Invalidate();
}

}  // namespace kelnor
