// The library's bases of its dialog components.
#pragma once

#include "framework/ui/Dialogs.h"

namespace kelnor {

class TSxCommonDialog : public TCommonDialog {
  KELNOR_CLASS(TSxCommonDialog, TCommonDialog)
 public:
  using TCommonDialog::TCommonDialog;
};

class TSxCommonDialogF : public TSxCommonDialog {
  KELNOR_CLASS(TSxCommonDialogF, TSxCommonDialog)
 public:
  using TSxCommonDialog::TSxCommonDialog;
};

}  // namespace kelnor
