/*
 * Keeps a hidden window in the clipboard-viewer chain and turns its messages into OnChange. Loaded
 * creates the window and joins, HandleMessage serves the chain, and the destructor leaves it.
 * Notices must be handed on to nextViewer_, or the viewers behind this one would miss them.
 */
#include "support/PBClipBoard.h"

#include "support/UtilityWindow.h"

namespace kelnor {

KELNOR_IMPLEMENT(TPBClipBoard, TComponent)

TPBClipBoard::TPBClipBoard(TComponent* owner) : TComponent(owner) {}

TPBClipBoard::~TPBClipBoard() {
  if (window_) {
    // Leaves the chain while the window still exists, since its handle names the link to remove.
    ChangeClipboardChain(window_->Handle(), nextViewer_);
    delete window_;
    window_ = nullptr;
  }
}

TClipboard* TPBClipBoard::GetClipboard() { return Clipboard(); }

HWND TPBClipBoard::WindowHandle() const { return window_ ? window_->Handle() : nullptr; }

void TPBClipBoard::Loaded() {
  TComponent::Loaded();
  if ((ComponentState() & csDesigning) || window_) return;
  window_ = new TUtilityWindow([this](TMessage& m) { return HandleMessage(m); });
  // Windows tells the new viewer at once (WM_DRAWCLIPBOARD) while it joins.
  nextViewer_ = SetClipboardViewer(window_->Handle());
}

bool TPBClipBoard::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
    case WM_CHANGECBCHAIN:
      if (reinterpret_cast<HWND>(msg.WParam) == nextViewer_)
        nextViewer_ = reinterpret_cast<HWND>(msg.LParam);
      else if (nextViewer_)
        SendMessageA(nextViewer_, msg.Msg, msg.WParam, msg.LParam);
      return true;
    case WM_DRAWCLIPBOARD:
      if (OnChange) OnChange(this);
      // Still null for the notice that arrives during joining.
      if (nextViewer_) SendMessageA(nextViewer_, msg.Msg, msg.WParam, msg.LParam);
      return true;
    default:
      return false;
  }
}

}  // namespace kelnor
