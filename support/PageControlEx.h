// A page control whose pages fill its client area, without the page border.
#pragma once

#include "framework/ui/ComCtrls.h"

namespace kelnor {

class TPageControlEx : public TPageControl {
  KELNOR_CLASS(TPageControlEx, TPageControl)
 public:
  using TPageControl::TPageControl;

  void WndProc(TMessage& m) override;
};

}  // namespace kelnor
