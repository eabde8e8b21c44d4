/*
 * Extends the common open dialog while it is on screen, reaching its window through the parent of
 * the component's own handle. TaskModalDialog resets the per-run state and runs the dialog. DoShow
 * then records the window and its sizes, and AdjustOnFirstShow applies view style, focus and
 * placement as soon as the file list exists. On the older systems MakeResizable also subclasses
 * the dialog window, and LayoutControls then moves the controls by the size change since its
 * previous run. The subclass finds its object through a window property, so property and window
 * procedure must be installed and removed together.
 */
#include "support/SxDialogs.h"

#include <commdlg.h>

#include <algorithm>

#include "framework/base/Startup.h"
#include "framework/ui/Forms.h"
#include "support/SysInfo.h"

namespace kelnor {

namespace {

const char kSizingProp[] = "KelnorSxOpenDialog";
constexpr UINT kDetailsViewCommand = 28716;  // 0x702C: the shell view's details view
constexpr int kFileTypeLabel = 1089;

HMODULE g_msacm = nullptr;

// Tells how one dialog control reacts to a size change: the move flags shift it by the change in
// width or height, and the grow flags stretch it by the same amount. A control the dialog lacks is
// skipped by LayoutControls.
struct LayoutRule {
  int id;
  bool moveX, moveY, growX, growY;
};
constexpr LayoutRule kLayoutRules[] = {
    {1, true, true, false, false},     {2, true, true, false, false},     {1038, true, true, false, false},
    {1152, false, true, true, false},  {1136, false, true, true, false},  {1040, false, true, false, false},
    {1089, false, true, false, false}, {1090, false, true, false, false}, {1137, false, false, true, false},
    {1120, false, false, true, true},  {1121, false, false, true, true},
};

}  // namespace

// Clearing the handle makes a second call harmless and lets TaskModalDialog load the library
// again.
void ReleaseDialogLibraries() {
  if (g_msacm) FreeLibrary(g_msacm);
  g_msacm = nullptr;
}

void RegisterSxDialogsUnit() { RegisterUnit("support.SxDialogs", urApplication - 1, nullptr, &ReleaseDialogLibraries); }

KELNOR_IMPLEMENT(TSxOpenDialog, TOpenDialog)
KELNOR_IMPLEMENT(TSxSaveDialog, TSxOpenDialog)

TSxOpenDialog::TSxOpenDialog(TComponent* owner) : TOpenDialog(owner) {
  TWindowsVersion v = ClassifyWindowsVersion();
  oldSystem_ = v == wvWin95 || v == wvWin95OSR2 || v == wvWinNT4;
}

TSxOpenDialog::~TSxOpenDialog() {
  // If the window outlives this object, its procedure and property would still lead to freed
  // memory, so both are taken back here.
  if (dialog_ && oldDialogProc_ && IsWindow(dialog_)) {
    SetWindowLongPtrA(dialog_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(oldDialogProc_));
    RemovePropA(dialog_, kSizingProp);
  }
}

void TSxOpenDialog::SetDefBtnCaption(const AnsiString& v) {
  defBtnCaption_ = v;
  ApplyCaptions();
}

void TSxOpenDialog::SetFilterLabelCaption(const AnsiString& v) {
  filterLabelCaption_ = v;
  ApplyCaptions();
}

void TSxOpenDialog::ApplyCaptions() {
  // Captions set before the dialog opens are only stored; DoShow calls this again once the window
  // exists.
  if (!dialog_) return;
  // The dialog runs wide, so it takes its control texts wide.
  if (!defBtnCaption_.empty())
    SendMessageW(dialog_, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>(AnsiToWide(defBtnCaption_).c_str()));
  // An empty caption leaves the dialog's present text alone, so clearing one while the dialog is
  // open does not bring the default text back.
  if (!filterLabelCaption_.empty())
    SendMessageW(dialog_, CDM_SETCONTROLTEXT, kFileTypeLabel,
                 reinterpret_cast<LPARAM>(AnsiToWide(filterLabelCaption_).c_str()));
}

bool TSxOpenDialog::TaskModalDialog(TDialogRequest& request) {
  shown_ = false;
  dialog_ = nullptr;
  if (ClassifyWindowsVersion() >= wvWin2000 && activeStyle_ == asReport && IsWindows2000() && !g_msacm) {
    // Windows 2000's details view loads this library late and slowly; keep one copy.
    UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    g_msacm = LoadLibraryA("msacm32.dll");
    SetErrorMode(oldMode);
  }
  bool ok = TOpenDialog::TaskModalDialog(request);
  // A plain cancel also ends in false, and CommDlgExtendedError then gives 0, so handlers must
  // expect that code.
  if (!ok && OnError) OnError(this, CommDlgExtendedError());
  return ok;
}

void TSxOpenDialog::DoShow() {
  // The handle belongs to a child window inside the dialog; the frame and the standard controls
  // belong to its parent.
  dialog_ = handle_ ? GetParent(handle_) : nullptr;
  if (dialog_) {
    GetClientRect(dialog_, &lastClient_);
    RECT wr;
    GetWindowRect(dialog_, &wr);
    initialWidth_ = wr.right - wr.left;
    initialHeight_ = wr.bottom - wr.top;
    // The dialog's own size is the lower limit: a stored width of 300 against an initial 420
    // becomes 420, while 600 stays.
    width_ = std::max(width_, initialWidth_);
    height_ = std::max(height_, initialHeight_);
    if (oldSystem_ && (Options() & ofEnableSizing)) MakeResizable();
    ApplyCaptions();
  }
  TOpenDialog::DoShow();
}

void TSxOpenDialog::DoFolderChange() {
  AdjustOnFirstShow();
  TOpenDialog::DoFolderChange();
}

// Runs on folder changes and idle messages until the shell's list view is found, then marks itself
// done so that later calls don't override what the user has changed.
void TSxOpenDialog::AdjustOnFirstShow() {
  if (shown_ || !dialog_) return;
  HWND view = FindWindowExA(dialog_, nullptr, "SHELLDLL_DefView", nullptr);
  HWND list = view ? FindWindowExA(view, nullptr, "SysListView32", nullptr) : nullptr;
  if (!view || !list) return;  // the next occasion tries again
  if (activeStyle_ == asReport) SendMessageA(view, WM_COMMAND, kDetailsViewCommand, 0);
  if (activeControl_ == acListView) {
    SetFocus(list);
    // Posted rather than sent, so the list handles the key only after the current message has been
    // dealt with.
    PostMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
  }
  shown_ = true;
  if (!useUserSize_) return;
  TMonitor monitor;
  if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
    monitor = Screen->MonitorFromWindow(Application->MainForm()->Handle());
  else
    monitor = Screen->Monitors(0);
  // Centred across, but with only a third of the spare height above: on a 1920 by 1080 monitor at
  // 0,0, an 800 by 600 dialog goes to 560,160.
  int left = monitor.Left() + (monitor.Width() - width_) / 2;
  int top = monitor.Top() + (monitor.Height() - height_) / 3;
  SetWindowPos(dialog_, nullptr, left, top, width_, height_, SWP_NOACTIVATE | SWP_NOZORDER);
}

void TSxOpenDialog::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(m.LParam);
      if (hdr && hdr->code == static_cast<UINT>(CDN_SHAREVIOLATION) && OnShareViolation) {
        // A handler that leaves this untouched accepts the name.
        bool canClose = true;
        OnShareViolation(this, canClose);
        // 2 takes the name despite the violation, 1 refuses it without a message.
        LRESULT answer = canClose ? 2 : 1;
        m.Result = answer;
        // A dialog procedure hands its answer to a notification back through DWLP_MSGRESULT, so
        // setting the message result alone would not reach the dialog.
        if (handle_) SetWindowLongPtrA(handle_, DWLP_MSGRESULT, answer);
        return;
      }
      break;
    }
    case WM_ENTERIDLE:
      AdjustOnFirstShow();
      break;
    case WM_NCDESTROY:
      dialog_ = nullptr;
      break;
    default:
      break;
  }
  TOpenDialog::WndProc(m);
}

// ---- resizing on systems whose dialog cannot be resized ------------------------------------

void TSxOpenDialog::MakeResizable() {
  SetWindowLongPtrA(dialog_, GWL_STYLE, GetWindowLongPtrA(dialog_, GWL_STYLE) | WS_THICKFRAME);
  // Windows caches the frame, so the new border style takes effect only with SWP_FRAMECHANGED.
  SetWindowPos(dialog_, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // Prefers the main window's own Size text, which is already in the system's language, and falls
  // back to the English word.
  char caption[51] = "Size";
  if (Application && Application->MainForm() && Application->MainForm()->HandleAllocated()) {
    char own[51] = {};
    if (GetMenuStringA(GetSystemMenu(Application->MainForm()->Handle(), FALSE), SC_SIZE, own, sizeof own,
                       MF_BYCOMMAND) > 0)
      lstrcpynA(caption, own, sizeof caption);
  }
  InsertMenuA(GetSystemMenu(dialog_, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_SIZE, caption);
  // The property has to be there before the procedure is swapped, because SizingWndProc finds its
  // object through it.
  SetPropA(dialog_, kSizingProp, this);
  oldDialogProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(dialog_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TSxOpenDialog::SizingWndProc)));
  LayoutControls();
}

LRESULT CALLBACK TSxOpenDialog::SizingWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = static_cast<TSxOpenDialog*>(GetPropA(wnd, kSizingProp));
  if (!self || !self->oldDialogProc_) return DefWindowProcA(wnd, msg, wp, lp);
  // Kept in a local because WM_NCDESTROY clears the member before the last call to the old
  // procedure.
  WNDPROC old = self->oldDialogProc_;
  try {
    switch (msg) {
      case WM_PAINT:
        self->PaintSizeGrip();
        return CallWindowProcA(old, wnd, msg, wp, lp);
      case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        info->ptMinTrackSize = POINT{self->initialWidth_, self->initialHeight_};
        return CallWindowProcA(old, wnd, msg, wp, lp);
      }
      case WM_NCDESTROY:
        SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropA(wnd, kSizingProp);
        self->oldDialogProc_ = nullptr;
        return CallWindowProcA(old, wnd, msg, wp, lp);
      default: {
        LRESULT r = CallWindowProcA(old, wnd, msg, wp, lp);
        // The controls are laid out after the old procedure has handled the new size; the whole
        // client area is invalidated because the grip moves with the corner.
        if (msg == WM_SIZE) {
          InvalidateRect(wnd, nullptr, FALSE);
          self->LayoutControls();
        }
        return r;
      }
    }
  } catch (...) {
    if (Application) Application->HandleException(self);
  }
  return 0;
}

void TSxOpenDialog::PaintSizeGrip() {
  HWND wnd = GetPropA(dialog_, kSizingProp) ? dialog_ : nullptr;
  if (!wnd) return;
  RECT r;
  GetClientRect(wnd, &r);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ oldPen = SelectObject(dc, shadow);
  // Each diagonal stripe repeats every 4 pixels: offsets 0 and 1 from the corner are shadow, 2 is
  // light and 3 stays bare. For i = 1 that means shadow at 4 and 5 and light at 6.
  for (int i = 0; i <= 3; ++i) {
    MoveToEx(dc, r.right, r.bottom - 4 * i, nullptr);
    LineTo(dc, r.right - 4 * i, r.bottom);
    MoveToEx(dc, r.right, r.bottom - 4 * i - 1, nullptr);
    LineTo(dc, r.right - 4 * i - 1, r.bottom);
  }
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOW));
  SelectObject(dc, light);
  for (int i = 0; i <= 3; ++i) {
    MoveToEx(dc, r.right, r.bottom - 4 * i - 2, nullptr);
    LineTo(dc, r.right - 4 * i - 2, r.bottom);
  }
  // A pen must not be deleted while it is selected into a device context.
  SelectObject(dc, oldPen);
  DeleteObject(light);
  DeleteObject(shadow);
  EndPaint(wnd, &ps);
}

void TSxOpenDialog::LayoutControls() {
  if (!dialog_) return;
  RECT client;
  GetClientRect(dialog_, &client);
  // Measured against the previous layout, not the initial size: going from 400 to 450 wide gives
  // 50, so right-hand buttons move by 50 and the growing controls widen by 50.
  int dx = (client.right - client.left) - (lastClient_.right - lastClient_.left);
  int dy = (client.bottom - client.top) - (lastClient_.bottom - lastClient_.top);
  lastClient_ = client;
  // Room for the eleven rules and the toolbar.
  HDWP batch = BeginDeferWindowPos(12);
  auto place = [&](HWND w, bool moveX, bool moveY, bool growX, bool growY) {
    if (!w || !batch) return;
    RECT r;
    GetWindowRect(w, &r);
    // Window rectangles come in screen coordinates, but child windows are placed in the dialog's
    // client coordinates.
    MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&r), 2);
    int x = r.left + (moveX ? dx : 0);
    int y = r.top + (moveY ? dy : 0);
    int cw = (r.right - r.left) + (growX ? dx : 0);
    int ch = (r.bottom - r.top) + (growY ? dy : 0);
    batch = DeferWindowPos(batch, w, nullptr, x, y, cw, ch, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  for (const LayoutRule& rule : kLayoutRules)
    place(GetDlgItem(dialog_, rule.id), rule.moveX, rule.moveY, rule.growX, rule.growY);
  place(FindWindowExA(dialog_, nullptr, "ToolbarWindow32", nullptr), true, false, false, false);
  if (batch) EndDeferWindowPos(batch);
}

}  // namespace kelnor
