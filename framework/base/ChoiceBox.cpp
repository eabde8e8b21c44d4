#include "ChoiceBox.h"

#include <algorithm>
#include <cstdint>

namespace kelnor {

namespace {

constexpr int kChoiceIconId = 10;

struct TChoiceBoxData {
  const WideString* text;
  int buttons;
  int defaultButton;
};

// The dialog template is built in memory: WORDs, with every item on a
// DWORD boundary. Places and sizes are set in pixels once the dialog's
// font is known (WM_INITDIALOG), so the template gives none.
class TChoiceTemplate {
 public:
  void Word(uint16_t w) { words_.push_back(w); }
  void Dword(uint32_t d) {
    Word(static_cast<uint16_t>(d & 0xFFFF));
    Word(static_cast<uint16_t>(d >> 16));
  }
  void Text(const WideString& s) {
    for (wchar_t c : s) Word(static_cast<uint16_t>(c));
    Word(0);
  }
  void Align() {
    if (words_.size() & 1) Word(0);
  }
  void Item(uint32_t style, uint16_t id, uint16_t atom, const WideString& title) {
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);                             // extended style
    for (int i = 0; i < 4; ++i) Word(0);  // x, y, cx, cy
    Word(id);
    Word(0xFFFF);
    Word(atom);
    Text(title);
    Word(0);  // no creation data
  }
  const DLGTEMPLATE* Get() {
    Align();
    return reinterpret_cast<const DLGTEMPLATE*>(words_.data());
  }

 private:
  std::vector<uint16_t> words_;
};

constexpr uint16_t kButtonAtom = 0x0080, kStaticAtom = 0x0082;

SIZE ChoiceTextExtent(HDC dc, const WideString& s) {
  SIZE size{};
  GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &size);
  return size;
}

// The label without its key marks, as it is drawn.
WideString ChoiceLabelShown(const WideString& label) {
  WideString shown;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == L'&' && i + 1 < label.size()) ++i;
    shown += label[i];
  }
  return shown;
}

void LayOutChoiceBox(HWND dlg, const TChoiceBoxData& d) {
  HDC dc = GetDC(dlg);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const int line = std::max<int>(tm.tmHeight, 8);
  const int margin = line, gap = line / 2, icon = GetSystemMetrics(SM_CXICON);
  // Wide enough for a long path on two or three lines, never wider than
  // most of the screen.
  HMONITOR monitor =
      MonitorFromWindow(GetWindow(dlg, GW_OWNER) ? GetWindow(dlg, GW_OWNER) : dlg, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  GetMonitorInfoW(monitor, &mi);
  const RECT work = mi.rcWork;
  const int screenW = work.right - work.left;
  const int textMax = std::max(200, std::min(line * 36, screenW * 3 / 4 - 2 * margin - icon - margin));
  RECT textRect{0, 0, textMax, 0};
  DrawTextW(dc, d.text->c_str(), static_cast<int>(d.text->size()), &textRect,
            DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS);
  // Buttons as wide as their longest label, at least a message box's.
  int buttonW = line * 6;
  for (int i = 0; i < d.buttons; ++i) {
    wchar_t label[256] = {};
    GetDlgItemTextW(dlg, kChoiceBoxFirstButtonId + i, label, 256);
    buttonW = std::max<int>(buttonW, ChoiceTextExtent(dc, ChoiceLabelShown(label)).cx + 2 * line);
  }
  const int buttonH = line * 7 / 4 + 2;
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);

  const int rowW = d.buttons * buttonW + (d.buttons - 1) * gap;
  const int textW = textRect.right, textH = std::max<int>(textRect.bottom, icon);
  const int clientW = std::max(margin + icon + margin + textW + margin, margin + rowW + margin);
  const int clientH = margin + textH + margin + buttonH + margin;
  SetWindowPos(GetDlgItem(dlg, kChoiceIconId), nullptr, margin, margin, icon, icon, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(GetDlgItem(dlg, kChoiceBoxTextId), nullptr, margin + icon + margin,
               margin + std::max(0, (icon - static_cast<int>(textRect.bottom)) / 2), textW, textRect.bottom,
               SWP_NOZORDER | SWP_NOACTIVATE);
  int x = (clientW - rowW) / 2;
  for (int i = 0; i < d.buttons; ++i, x += buttonW + gap)
    SetWindowPos(GetDlgItem(dlg, kChoiceBoxFirstButtonId + i), nullptr, x, margin + textH + margin, buttonW, buttonH,
                 SWP_NOZORDER | SWP_NOACTIVATE);

  RECT frame{0, 0, clientW, clientH};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dlg, GWL_EXSTYLE)));
  const int w = frame.right - frame.left, h = frame.bottom - frame.top;
  // Centred on the owner, or on the screen, and kept on the screen.
  RECT around = work;
  if (HWND owner = GetWindow(dlg, GW_OWNER); owner && IsWindowVisible(owner) && !IsIconic(owner))
    GetWindowRect(owner, &around);
  int left = (around.left + around.right - w) / 2, top = (around.top + around.bottom - h) / 2;
  left = std::max<int>(work.left, std::min<int>(left, work.right - w));
  top = std::max<int>(work.top, std::min<int>(top, work.bottom - h));
  SetWindowPos(dlg, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// When the box showing now was made (the message clock): the keys and
// clicks given before it cannot be answers to it. A long run leaves the
// user's input in the queue to be handled after it; a question in the
// middle of the run would otherwise take a key typed before it came up
// (an Enter, a letter of a button) for its answer.
thread_local DWORD choiceBoxShownAt = 0;
thread_local bool choiceBoxShown = false;

bool IsUserInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

LRESULT CALLBACK ChoiceBoxInputFilter(int code, WPARAM wParam, LPARAM lParam) {
  if (code == MSGF_DIALOGBOX && choiceBoxShown) {
    const MSG* m = reinterpret_cast<const MSG*>(lParam);
    if (IsUserInput(m->message) && static_cast<LONG>(m->time - choiceBoxShownAt) <= 0) return 1;  // dropped
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

INT_PTR CALLBACK ChoiceBoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      const auto& d = *reinterpret_cast<const TChoiceBoxData*>(lParam);
      // IDI_QUESTION, whose macro is the narrow form here.
      HICON question = LoadIconW(nullptr, MAKEINTRESOURCEW(32514));
      SendDlgItemMessageW(dlg, kChoiceIconId, STM_SETICON, reinterpret_cast<WPARAM>(question), 0);
      // No exception goes back into Windows: a box that cannot be laid out
      // is closed without an answer.
      try {
        LayOutChoiceBox(dlg, d);
      } catch (...) {
        EndDialog(dlg, 0);
        return TRUE;
      }
      choiceBoxShownAt = ::GetTickCount();  // the clock of the messages, not the seam's
      choiceBoxShown = true;
      SendMessageW(dlg, DM_SETDEFID, kChoiceBoxFirstButtonId + d.defaultButton, 0);
      SetFocus(GetDlgItem(dlg, kChoiceBoxFirstButtonId + d.defaultButton));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // The result is the button's index plus one: 0 is closed without one.
      if (id == IDCANCEL)
        EndDialog(dlg, 0);
      else if (id >= kChoiceBoxFirstButtonId && id < kChoiceBoxFirstButtonId + 64)
        EndDialog(dlg, id - kChoiceBoxFirstButtonId + 1);
      return TRUE;
    }
    case WM_CLOSE: EndDialog(dlg, 0); return TRUE;
  }
  return FALSE;
}

}  // namespace

int ShowChoiceBox(HWND owner, const WideString& text, const WideString& caption, const std::vector<WideString>& buttons,
                  int defaultButton) {
  if (buttons.empty() || buttons.size() > 64) return -1;
  TChoiceBoxData d{&text, static_cast<int>(buttons.size()),
                   std::clamp(defaultButton, 0, static_cast<int>(buttons.size()) - 1)};
  TChoiceTemplate t;
  // Shown as soon as it is made: a modal loop shows a hidden box only once
  // the queue runs empty, which in the middle of a run it may never do.
  t.Dword(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  t.Dword(0);
  t.Word(static_cast<uint16_t>(2 + buttons.size()));
  for (int i = 0; i < 4; ++i) t.Word(0);  // placed once the font is known
  t.Word(0);                              // no menu
  t.Word(0);                              // the dialog class
  t.Text(caption);
  t.Word(8);
  t.Text(L"MS Shell Dlg");
  t.Item(SS_ICON, kChoiceIconId, kStaticAtom, L"");
  t.Item(SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, kChoiceBoxTextId, kStaticAtom, text);
  for (size_t i = 0; i < buttons.size(); ++i)
    t.Item((static_cast<int>(i) == d.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP |
               (i == 0 ? WS_GROUP : 0),
           static_cast<uint16_t>(kChoiceBoxFirstButtonId + i), kButtonAtom, buttons[i]);
  HHOOK filter = SetWindowsHookExW(WH_MSGFILTER, ChoiceBoxInputFilter, nullptr, GetCurrentThreadId());
  const INT_PTR r =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.Get(), owner, ChoiceBoxProc, reinterpret_cast<LPARAM>(&d));
  choiceBoxShown = false;
  if (filter) UnhookWindowsHookEx(filter);
  return r >= 1 ? static_cast<int>(r - 1) : -1;
}

}  // namespace kelnor
