#include "support/PageControlEx.h"

namespace kelnor {

KELNOR_IMPLEMENT(TPageControlEx, TPageControl)

void TPageControlEx::WndProc(TMessage& m) {
  TPageControl::WndProc(m);
  if (m.Msg == TCM_ADJUSTRECT && m.LParam) {
    // Either direction of the request: the page takes the whole client
    // area below the tabs, reaching two pixels into the tab row's border.
    auto* r = reinterpret_cast<RECT*>(m.LParam);
    r->left = 0;
    r->top -= 2;
    r->right = ClientWidth();
    r->bottom = ClientHeight();
  }
}

}  // namespace kelnor
