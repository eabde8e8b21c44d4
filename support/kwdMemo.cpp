/*
 * Asks the edit control itself where the selection starts.
 */
#include "support/kwdMemo.h"

namespace kelnor {

KELNOR_IMPLEMENT(TkwdMemo, TSxMemo)

int TkwdMemo::CursorRow() {
  return static_cast<int>(SendMessageA(Handle(), EM_LINEFROMCHAR, static_cast<WPARAM>(SelStart()), 0));
}

int TkwdMemo::CursorCol() {
  int start = SelStart();
  // Start 12 on a line beginning at 10 gives column 3.
  LRESULT first = SendMessageA(Handle(), EM_LINEINDEX, static_cast<WPARAM>(CursorRow()), 0);
  return start - static_cast<int>(first) + 1;
}

}  // namespace kelnor
