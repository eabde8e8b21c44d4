/*
 * Builds and runs the window shown during an export. The form creates its controls in code, then
 * FormCreate adds the animation and hooks the application's activation events, which move the
 * window in and out of the topmost band. Cancel and closing both only set Cancelled; nothing here
 * stops the export, so its loop has to look at the flag. The destructor unhooks the events again.
 */
#include "DseProcess.h"

#include <commctrl.h>

namespace kelnor {

KELNOR_IMPLEMENT(TDseAnimate, TWinControl)
KELNOR_IMPLEMENT(TfrmDseProcess, TForm)

// The copy-files clip among the shell's own resources.
constexpr int ShellCopyFilesAnimation = 160;

TDseAnimate::TDseAnimate(TComponent* owner) : TWinControl(owner) {}

void TDseAnimate::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  // The window class becomes the system's animation control, which is what understands the ACM
  // messages sent below.
  CreateSubClass(p, ANIMATE_CLASSA);
  p.Style |= ACS_TRANSPARENT;
}

void TDseAnimate::CreateWnd() {
  TWinControl::CreateWnd();
  // A system without the clip shows an empty area; the export goes on.
  HMODULE shell = GetModuleHandleA("shell32.dll");
  if (!shell) shell = LoadLibraryA("shell32.dll");
  if (shell) {
    SendMessageA(Handle(), ACM_OPENA, reinterpret_cast<WPARAM>(shell),
                 reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(ShellCopyFilesAnimation)));
  }
  // SetActive may have been called before there was a window; the remembered state starts the clip
  // now. A count of -1 repeats without end, and frames 0 to -1 mean the first to the last.
  if (active_) SendMessageA(Handle(), ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, -1));
}

void TDseAnimate::SetActive(bool v) {
  active_ = v;
  if (!HandleAllocated()) return;
  if (v)
    SendMessageA(Handle(), ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, -1));
  else
    SendMessageA(Handle(), ACM_PLAY, 1, MAKELONG(stopFrame_, stopFrame_));
}

TfrmDseProcess::TfrmDseProcess(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  Font()->SetName("MS Sans Serif");
  Font()->SetSize(8);
  SetClientSize(442, 87);

  Bevel = new TBevel(this);
  Bevel->SetParent(this);
  Bevel->SetBounds(0, 0, 442, 87);
  Bevel->SetShape(bsFrame);
  Bevel->SetStyle(bsRaised);

  lblStatus = new TLabel(this);
  lblStatus->SetParent(this);
  lblStatus->SetAutoSize(false);
  lblStatus->SetTransparent(true);
  lblStatus->SetBounds(8, 56, 339, 13);

  ProgressBar = new TProgressBar(this);
  ProgressBar->SetParent(this);
  ProgressBar->SetBounds(10, 70, 337, 10);
  ProgressBar->SetMin(0);
  ProgressBar->SetMax(100);

  btnCancel = new TButton(this);
  btnCancel->SetParent(this);
  btnCancel->SetBounds(355, 55, 75, 25);
  btnCancel->SetCaption("&Cancel");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetCursor(crArrow);
  btnCancel->OnClick = TNotifyEvent(this, &TfrmDseProcess::btnCancelClick);

  OnClose = TCloseEvent(this, &TfrmDseProcess::FormClose);
  OnActivate = TNotifyEvent(this, &TfrmDseProcess::FormActivate);
  // Called directly and last, when the form's other controls exist.
  FormCreate();
}

void TfrmDseProcess::FormCreate() {
  Animation = new TDseAnimate(this);
  Animation->SetParent(this);
  Animation->SetBounds(8, 4, 427, 45);
  Animation->SetStopFrame(34);
  Animation->SetParentColor(true);
  Cancelled = false;
  if (Application) {
    savedAppActivate_ = Application->OnActivate;
    savedAppDeactivate_ = Application->OnDeactivate;
    // The old handlers must be saved before this, or the window would later call itself.
    Application->OnActivate = TNotifyEvent(this, &TfrmDseProcess::ApplicationActivated);
    Application->OnDeactivate = TNotifyEvent(this, &TfrmDseProcess::ApplicationDeactivated);
  }
}

TfrmDseProcess::~TfrmDseProcess() {
  if (Application) {
    // Put back only while the hook is still this window's own, so that a handler set since then is
    // not overwritten.
    if (Application->OnActivate == TNotifyEvent(this, &TfrmDseProcess::ApplicationActivated))
      Application->OnActivate = savedAppActivate_;
    if (Application->OnDeactivate == TNotifyEvent(this, &TfrmDseProcess::ApplicationDeactivated))
      Application->OnDeactivate = savedAppDeactivate_;
  }
  Destroying();
}

void TfrmDseProcess::btnCancelClick(TObject*) { Cancelled = true; }

void TfrmDseProcess::FormClose(TObject*, TCloseAction&) { Cancelled = true; }

void TfrmDseProcess::PlaceInTopBand(bool onTop) {
  if (!HandleAllocated()) return;
  SetWindowPos(Handle(), onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void TfrmDseProcess::FormActivate(TObject*) { PlaceInTopBand(true); }

void TfrmDseProcess::ApplicationActivated(TObject* Sender) {
  // The earlier handler runs first, whether or not this window is visible.
  if (savedAppActivate_) savedAppActivate_(Sender);
  if (Visible()) PlaceInTopBand(true);
}

void TfrmDseProcess::ApplicationDeactivated(TObject* Sender) {
  if (savedAppDeactivate_) savedAppDeactivate_(Sender);
  if (Visible()) PlaceInTopBand(false);
}

}  // namespace kelnor
