// Waits for the picture the preview's worker process draws: the pane shows
// it (or says why it does not) once the window's loop has run its timer.
#pragma once

#include <windows.h>

#include "app/PreviewPane.h"
#include "framework/ui/Forms.h"

namespace kelnor::test {

// Pumps the application's messages until the pane has no picture pending;
// false when one never came (the bound of tries only ends such a run).
inline bool WaitForPreviewPicture(const kelnor::TPreviewPane* pane) {
  for (int i = 0; i < 12000 && pane->PicturePending(); ++i) {
    kelnor::Application->ProcessMessages();
    if (pane->PicturePending()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return !pane->PicturePending();
}

}  // namespace kelnor::test
