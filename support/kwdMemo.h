// The memo that tells the caret's line and column.
#pragma once

#include "support/SxMemo.h"

namespace kelnor {

class TkwdMemo : public TSxMemo {
  KELNOR_CLASS(TkwdMemo, TSxMemo)
 public:
  using TSxMemo::TSxMemo;
  // Zero-based line of the selection start.
  int CursorRow();
  // Column of the selection start in its line; the first column is 1.
  int CursorCol();
};

}  // namespace kelnor
