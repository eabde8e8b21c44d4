// The about box: program name and version, the maker's links, and the
// credits of the free components the program is built with.
#pragma once

#include "framework/ui/ComCtrls.h"
#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "support/RTFLabel.h"
#include "support/RbLabel.h"
#include "support/WebLabel.h"

namespace kelnor {

class TAboutBoxForm : public TForm {
  KELNOR_CLASS(TAboutBoxForm, TForm)
 public:
  explicit TAboutBoxForm(TComponent* owner = nullptr);
  void FormActivate(TObject* sender);

  AnsiString MyNewApp;
  TPageControl* PageControl1;
  TTabSheet *tabInfo, *tabFreeware;
  TRbLabel *Label1, *Label2;
  TLabel* Label3;
  TWebLabel *WebLabel1, *WebLabel2, *WebLabel3;
  TpsvRTFLabel* psvRTFLabel;  // the credits; the box shows them still (not rising)
  TButton* OKButton;
};

}  // namespace kelnor
