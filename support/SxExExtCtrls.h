// The extension layer under the library's picture control: framework
// notifications become overridable operations, plus mouse-enter and
// mouse-leave tracking and a per-control hint colour.
#pragma once

#include "framework/ui/ExtCtrls2.h"
#include "support/SxExStdCtrls.h"

namespace kelnor {

// Everything beyond the shared part of the layer is the picture control's
// own: no clipboard filter, no highlight border.
class TSxExImage : public TSxExControl<TImage> {
  KELNOR_CLASS(TSxExImage, TImage)
 public:
  explicit TSxExImage(TComponent* owner = nullptr);

  void WndProc(TMessage& m) override;
};

}  // namespace kelnor
