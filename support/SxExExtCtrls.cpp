#include "support/SxExExtCtrls.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSxExImage, TImage)

TSxExImage::TSxExImage(TComponent* owner) : TSxExControl<TImage>(owner) { hintColor_ = clDefault; }

// Every message the layer does not turn into an operation, window messages
// included, gets the picture control's own handling.
void TSxExImage::WndProc(TMessage& m) {
  if (DispatchDesignMessage(this, m)) return;
  if (!DispatchSharedMessage(m)) TImage::WndProc(m);
}

}  // namespace kelnor
