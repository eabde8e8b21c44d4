// A report list whose texts are path texts (see framework/base/Files.h): a
// name outside the code page shows its own letters, not its "<U+hex>"
// stand-ins. The window hands its text requests over in UTF-16, which the
// list answers with the real names. The program's lists of file names
// (a backup's listing, the duplicate finder's rows) are such lists.
#pragma once

#include "framework/ui/ComCtrls.h"

namespace kelnor {

class TPathListView : public TListView {
  KELNOR_CLASS(TPathListView, TListView)
 public:
  using TListView::TListView;

 protected:
  void CreateWnd() override;
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CN_NOTIFY, CNNotify))
  void CNNotify(TMessage& m);
};

}  // namespace kelnor
